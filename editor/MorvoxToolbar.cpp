#include "MorvoxToolbar.h"

#include "BitmapCache.h"
#include "Clock.h"
#include "MorvoxInterface.h"
#include "PanelLayout.h"
#include "SoundMapSupport.h"
#include "SoundMapWindow.h"
#include "UserDialogs.h"
#include "WindowRefresh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace morvox {

namespace {

constexpr CColor kFieldGreen{0, 255, 0, 255};
constexpr const char* kRenameTitle = "Unable to rename";

void warn(const char* message) { userDialogs().showMessage(UserDialogs::Icon::Warning, kRenameTitle, message); }

bool allowedNameCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '&' || c == '(' || c == ')'
        || c == '+' || c == '-' || c == '.' || c == '_';
}

void styleField(CParamDisplay* field)
{
    CFontDesc* font = new CFontDesc("Default", 11);
    field->setFont(font);
    font->forget();
    field->setFontColor(kFieldGreen);
}

} // namespace

// The Sound MAP button as the window drives it: lit while the window shows.
struct MorvoxToolbar::SoundMapLink final : MapButtonControl
{
    explicit SoundMapLink(COnOffButton* b) : button(b) { window.setMapButton(this); }
    ~SoundMapLink() { window.setMapButton(nullptr); }
    void setValue(float value) override
    {
        button->setValue(value);
        button->setDirty();
    }

    COnOffButton* button;
    SMToolbarSupport window;
};

MorvoxToolbar::MorvoxToolbar(const CRect& size, CFrame* frame, CBitmap* background, MorvoxInterface* interface,
                             MorvoxGuiInterface* gui)
    : CViewContainer(size), interface_(interface), gui_(gui),
      learnModel_([interface] { return interface->getControlManager(); }), learnMenu_(this), background_(background)
{
    if (frame != nullptr && frame->getTooltipSupport() == nullptr) {
        tooltips_ = std::make_unique<CTooltipSupport>(frame, 1000);
        frame->setTooltipSupport(tooltips_.get());
    }
    createControls();
    gui_->registerReceptor(TagChannel, this);
    gui_->registerReceptor(TagPolyphony, this);
    gui_->registerReceptor(TagSoundMap, this);
    // The skin menu follows the panel's skin, which a stored preference may have put out of range.
    gui_->registerReceptor(TagSkin, this);
    interface_->addPresetTreeListener(this);
    gui_->setPresetModifListener(this);
}

MorvoxToolbar::~MorvoxToolbar()
{
    interface_->removePresetTreeListener(this);
    gui_->setPresetModifListener(nullptr);
    gui_->unregisterReceptor(TagChannel, this);
    gui_->unregisterReceptor(TagPolyphony, this);
    gui_->unregisterReceptor(TagSoundMap, this);
    gui_->unregisterReceptor(TagSkin, this);
    // The window goes before the button it lights.
    soundMap_->window.closeWindow();
    soundMap_.reset();
    removeControls();
    if (tooltips_ != nullptr && frame_ != nullptr && frame_->getTooltipSupport() == tooltips_.get())
        frame_->setTooltipSupport(nullptr);
}

template <typename T>
T* MorvoxToolbar::place(T* control, const std::string& tooltip)
{
    control->setTooltipText(tooltip);
    addView(control);
    return control;
}

void MorvoxToolbar::createControls()
{
    auto bitmap = [](int32_t id) { return BitmapCache::getBitmap(id); };
    const CCoord x = size_.left;
    const CCoord y = size_.top;
    auto at = [&](CCoord l, CCoord t, CCoord r, CCoord b) { return CRect(x + l, y + t, x + r, y + b); };
    auto atRect = [&](const layout::Rect& r) { return at(r.left, r.top, r.right, r.bottom); };

    save_ = place(new CKickButton(at(3, 1, 34, 23), this, TagSave, 21, bitmap(129)), "Save");
    bankField_ = place(new ToolbarTextEdit(at(90, 3, 169, 20), this, TagBankName, "Bank", bitmap(134)), "Current Bank");
    subBankField_ = place(new ToolbarTextEdit(at(191, 3, 270, 20), this, TagSubBankName, "SubBank", bitmap(134)),
                          "Current Sub-bank");
    presetField_ = place(new ToolbarTextEdit(at(292, 3, 379, 20), this, TagPresetName, "Preset", bitmap(134)),
                         "Current Preset");
    for (ToolbarTextEdit* field : {bankField_, subBankField_, presetField_})
        styleField(field);
    rebuildPresetMenus();
    refreshNames();
    place(new CKickButton(at(386, 3, 401, 12), this, TagPrevious, 9, bitmap(147)));
    place(new CKickButton(at(386, 12, 401, 19), this, TagNext, 7, bitmap(146)));
    lamp_ = place(new CMovieBitmap(atRect(layout::kToolbarMidiLamp), this, TagLamp, 2, 10, bitmap(148)));
    place(new CKickButton(at(414, 1, 442, 23), this, TagImport, 21, bitmap(139)), "Import Bank");
    COptionMenu* exportMenu =
        place(new COptionMenu(atRect(layout::kToolbarExportMenu), this, TagExport, bitmap(140), bitmap(141)), "Export Bank/Subbank/Preset...");
    for (const char* entry : {"Bank", "Subbank", "Preset"})
        exportMenu->addEntry(entry);

    channelMenu_ = place(new COptionMenu(atRect(layout::kToolbarChannelMenu), this, TagChannel, bitmap(134)), "Midi Channel...");
    channelMenu_->addEntry("All");
    for (int c = 1; c <= 16; ++c) {
        char text[8];
        std::snprintf(text, sizeof text, "%2d", c);
        channelMenu_->addEntry(text);
    }
    channelMenu_->setValue(std::clamp(std::round(interface_->getParameter(TagChannel)), 0.0f, 16.0f));
    polyphonyMenu_ = place(new COptionMenu(atRect(layout::kToolbarVoicesMenu), this, TagPolyphony, bitmap(134)), "Polyphony...");
    for (const char* entry : {"1", "2", "3", "4", "5", "6", "7", "8", "16", "32"})
        polyphonyMenu_->addEntry(entry);
    polyphonyMenu_->setValue(std::clamp(std::round(interface_->getParameter(TagPolyphony)), 0.0f, 9.0f));
    skinMenu_ = place(new COptionMenu(atRect(layout::kToolbarSkinMenu), this, TagSkin, bitmap(134)), "User Interface Skin...");
    for (const char* entry : {"1", "2", "3"})
        skinMenu_->addEntry(entry);
    skinMenu_->setValue(0.0f);
    for (COptionMenu* menu : {channelMenu_, polyphonyMenu_, skinMenu_})
        styleField(menu);

    soundMap_ = std::make_unique<SoundMapLink>(
        place(new COnOffButton(at(662, 1, 699, 23), this, TagSoundMap, bitmap(202)), "Open/Close Sound Map Window"));
    soundMap_->window.setPendingPreset(pendingPresetId_);
    soundMap_->window.setPresetName(presetField_->getText());
    animation_ = place(new COnOffButton(at(706, 1, 730, 23), this, TagAnimation, bitmap(149)),
                       "Activate/Deactivate Patch Cable Animation");
    animation_->setValue(interface_->getParameter(TagAnimation) > 0.0f ? 1.0f : 0.0f);
    pages_[0] = place(new CKickButton(at(786, 1, 823, 23), this, TagPageTop, 22, bitmap(150)), "Show Top (Synth Controls)");
    pages_[1] = place(new CKickButton(at(824, 1, 861, 23), this, TagPageBottom, 22, bitmap(151)),
                      "Show Bottom (Sequencer and Keyboard)");
    pages_[2] = place(new CKickButton(at(861, 1, 898, 23), this, TagPageAll, 22, bitmap(152)),
                      "Show All (Scroll with Mouse-Wheel)");
    place(new CKickButton(at(899, 0, 918, 11), this, TagShorter, 11, bitmap(201)), "Decrease Window Size");
    place(new CKickButton(at(899, 11, 918, 22), this, TagTaller, 11, bitmap(200)), "Increase Window Size");
    learnMenu_.create(at(769, 0, 781, 24), at(735, 0, 769, 24), this, this, learnModel_);
}

void MorvoxToolbar::removeControls()
{
    learnMenu_.detach();
    removeMenus();
    removeAll(true);
}

void MorvoxToolbar::draw(CDrawContext* context)
{
    if (background_ != nullptr)
        background_->draw(context, size_, CPoint(0, 0));
    CViewContainer::draw(context);
}

CControl* MorvoxToolbar::control(int32_t tag) const
{
    for (CView* view : children_)
        if (auto* c = dynamic_cast<CControl*>(view); c != nullptr && c->getTag() == tag)
            return c;
    return nullptr;
}

const std::string& MorvoxToolbar::presetFieldText() const { return presetField_->getText(); }

// --- Names ----------------------------------------------------------------------------------

bool MorvoxToolbar::isValidName(const std::string& text, bool showMessage)
{
    if (text.size() > 32)
        return false;
    // An empty name fails at its terminator.
    const bool allowed = !text.empty() && std::all_of(text.begin(), text.end(), allowedNameCharacter);
    if (!allowed) {
        if (showMessage)
            warn("This name contains invalid characters");
        return false;
    }
    return text.size() < 32;
}

void MorvoxToolbar::refreshNames()
{
    interface_->getSaveNames(bankSaveName_, subBankSaveName_, presetSaveName_);
    bankField_->setText(bankSaveName_);
    subBankField_->setText(subBankSaveName_);
    presetField_->setText(isModified() ? std::string("* ") + presetSaveName_ : std::string(presetSaveName_));
    for (CView* view : {static_cast<CView*>(bankField_), static_cast<CView*>(subBankField_),
                        static_cast<CView*>(presetField_)})
        view->setDirty();
    for (int32_t tag : {TagTaller, TagShorter})
        if (CControl* c = control(tag))
            c->setDirty();
    pendingPresetId_ = mapPresetId();
    if (soundMap_ != nullptr) { // null while the controls are being made
        soundMap_->window.setPendingPreset(pendingPresetId_);
        soundMap_->window.setPresetName(presetField_->getText());
    }
}

int32_t MorvoxToolbar::mapPresetId() const
{
    const int32_t bank = interface_->currentBankIndex(), subBank = interface_->currentSubBankIndex();
    const int32_t preset = interface_->currentPresetIndex();
    const int32_t aggregate = interface_->bankCount() - 1;
    if (bank != aggregate)
        return encodePresetId(bank, subBank, preset);
    // The map knows the real banks only: the aggregate's entry is the preset of that name in the
    // sub-bank of that name of the first bank that holds one.
    const std::string subBankName = interface_->subBankName(bank, subBank);
    const std::string presetName = interface_->presetName(bank, subBank, preset);
    for (int32_t i = 0; i < aggregate; ++i)
        for (int32_t j = 0; j < interface_->subBankCount(i); ++j) {
            if (interface_->subBankName(i, j) != subBankName)
                continue;
            for (int32_t k = 0; k < interface_->presetCount(i, j); ++k)
                if (interface_->presetName(i, j, k) == presetName)
                    return encodePresetId(i, j, k);
        }
    return encodePresetId(bank, subBank, preset);
}

void MorvoxToolbar::presetModified()
{
    if (!modified_.exchange(true, std::memory_order_acq_rel))
        namesPending_.store(true, std::memory_order_release);
}

void MorvoxToolbar::modificationCleared()
{
    clearAfterNotices_ = true;
    if (modified_.exchange(false, std::memory_order_acq_rel))
        refreshNames();
}

void MorvoxToolbar::noticesDelivered()
{
    if (std::exchange(clearAfterNotices_, false))
        presetLoadedElsewhere();
}

void MorvoxToolbar::presetLoadedElsewhere()
{
    modified_.store(false, std::memory_order_release);
    namesPending_.store(true, std::memory_order_release);
}

void MorvoxToolbar::learnModeEnded() { interface_->closeMidiLearnWindow(); }

void MorvoxToolbar::nameEdited(int32_t tag, const std::string& text)
{
    const int32_t bank = interface_->currentBankIndex();
    if (!interface_->isUserBank(bank)) {
        warn("You cannot rename factory presets");
        return;
    }
    // An unchanged name is no rename; a bad one is refused before asking who uses it.
    const std::string current = tag == TagBankName ? bankSaveName_ : tag == TagSubBankName ? subBankSaveName_ : presetSaveName_;
    if (text == current || !isValidName(text))
        return;
    const int32_t subBank = interface_->currentSubBankIndex();
    const bool used = tag == TagBankName      ? interface_->isBankLoaded(text)
                      : tag == TagSubBankName ? interface_->isSubBankNameUsed(text, bank)
                                              : interface_->isPresetNameUsed(text, bank, subBank);
    if (used) {
        warn("This name is already taken. Please choose another one.");
        return;
    }
    interface_->setSaveNames(tag == TagBankName ? text : bankSaveName_, tag == TagSubBankName ? text : subBankSaveName_,
                             tag == TagPresetName ? text : presetSaveName_);
    interface_->saveAndClear();
    menusPending_ = true;
}

// --- Idle and notices -----------------------------------------------------------------------

void MorvoxToolbar::idle()
{
    if (redrawPending_) {
        setDirty(true);
        for (CView* view : children_)
            view->setDirty(true);
        redrawPending_ = false;
    }
    const int64_t now = currentTimeMs();
    if (interface_->takeMidiActivity()) {
        if (!lampLit_) {
            lampLit_ = true;
            lamp_->setValue(1.0f);
            lamp_->setDirty();
            lampOffTime_ = now + kLampHoldMs;
        }
    } else if (lampLit_ && now > lampOffTime_) {
        lampLit_ = false;
        lamp_->setValue(0.0f);
        lamp_->setDirty();
    }
    if (namesPending_.exchange(false, std::memory_order_acq_rel)) {
        refreshNames();
        // A preset loaded elsewhere (the map, a program change) may lie in another sub-bank: the
        // menus then list and tick the sub-bank the fields name.
        if (encodePresetId(interface_->currentBankIndex(), interface_->currentSubBankIndex(), interface_->currentPresetIndex())
            != menusShowPresetId_)
            menusPending_ = true;
    }
    // Not under an open popup: the rebuild would take its menu away from under the pointer.
    const auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (menusPending_ && (modal == nullptr || modal->getNumModalComponents() == 0)) {
        rebuildPresetMenus();
        refreshNames();
        menusPending_ = false;
    }
    soundMap_->window.syncBrowser();
}

void MorvoxToolbar::parameterChanged(int32_t id, float value)
{
    auto shown = [](float v, float last) { return std::isfinite(v) ? std::clamp(std::round(v), 0.0f, last) : 0.0f; };
    switch (id) {
    case TagPolyphony:
        polyphonyMenu_->setValue(shown(value, 9.0f));
        polyphonyMenu_->setDirty();
        break;
    case TagChannel:
        channelMenu_->setValue(shown(value, 16.0f));
        channelMenu_->setDirty();
        break;
    case TagSkin:
        skinMenu_->setValue(shown(value, 2.0f));
        skinMenu_->setDirty();
        break;
    case TagSoundMap:
        // The notice carries the button's new state. Notices of one id coalesce between two idles,
        // so a toggle per notice would lose one of two quick clicks; the state never does. The
        // button then follows the window's visibility.
        if (ISoundMapSupport* support = interface_->soundMapSupport()) {
            const CPresetBrowserWindow* window = soundMap_->window.window();
            const bool shown = window != nullptr && window->isVisible();
            if (shown != (value > 0.5f)) {
                soundMap_->window.toggleWindow(*support, editorOnScreen(), editorOnScreen().withHeight(int(size_.height())));
                SelfPaintedWindow::othersMayHaveOpened();
            } else
                soundMap_->setValue(shown ? 1.0f : 0.0f);
        }
        break;
    default:
        break;
    }
}

juce::Rectangle<int> MorvoxToolbar::editorOnScreen() const
{
    CCoord x = 0, y = 0;
    if (frame_ == nullptr || !frame_->isOpen() || !frame_->getPosition(x, y))
        return {};
    return {int(x), int(y), int(frame_->getWidth()), int(frame_->getHeight())};
}

void MorvoxToolbar::closeSoundMapWindow() { soundMap_->window.closeWindow(); }

CPresetBrowserWindow* MorvoxToolbar::soundMapWindow() const { return soundMap_->window.window(); }

void MorvoxToolbar::updatePageButtons(int32_t page)
{
    for (int i = 0; i < 3; ++i) {
        const bool lit = page == i || (i == 2 && page != 0 && page != 1);
        pages_[i]->setValue(lit ? 1.0f : 0.0f);
        pages_[i]->setDirty();
    }
}

void MorvoxToolbar::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    const float value = control->getValue();
    switch (tag) {
    case TagSave:
        if (value > 0.5f && interface_->isUserBank(interface_->currentBankIndex()))
            interface_->saveCurrentPreset();
        break;
    case TagBankName:
    case TagSubBankName:
    case TagPresetName:
        nameEdited(tag, static_cast<CTextEdit*>(control)->getText());
        break;
    case TagPrevious:
        if (value > 0.5f) {
            interface_->selectPreviousPreset();
            menusPending_ = true;
        }
        break;
    case TagNext:
        if (value > 0.5f) {
            interface_->selectNextPreset();
            menusPending_ = true;
        }
        break;
    case TagImport:
        if (value > 0.5f) {
            interface_->importBank();
            menusPending_ = true;
        }
        break;
    case TagExport:
        if (value == 0.0f)
            interface_->exportBank();
        else if (value == 1.0f)
            interface_->exportSubBank();
        else if (value == 2.0f)
            interface_->exportPreset();
        break;
    case TagPolyphony:
    case TagChannel:
    case TagSkin:
    case TagSoundMap:
        if (value >= 0.0f)
            interface_->setParameterAutomated(tag, value);
        break;
    case TagAnimation:
        interface_->setParameterAutomated(tag, value > 0.0f ? 1.0f : 0.0f);
        break;
    case TagPageTop:
    case TagPageBottom:
    case TagPageAll:
    case TagTaller:
    case TagShorter:
        if (value < 0.5f)
            interface_->setParameterAutomated(tag, 1.0f);
        updatePageButtons(tag - TagPageTop);
        break;
    case TagBankMenu:
    case TagSubBankMenu:
    case TagPresetMenu:
    case TagSaveAs:
    case TagSaveAsSubBank:
    case TagSaveAsPreset:
        menuChosen(static_cast<COptionMenu*>(control));
        break;
    default:
        learnMenu_.valueChanged(control, learnModel_);
        break;
    }
    refreshNames();
}

// --- Preset menus ---------------------------------------------------------------------------

COptionMenu* MorvoxToolbar::newMenu(const CRect& rect, int32_t tag, int32_t bitmap, int32_t secondBitmap, int32_t style)
{
    const CRect r(size_.left + rect.left, size_.top + rect.top, size_.left + rect.right, size_.top + rect.bottom);
    auto* menu = new COptionMenu(r, this, tag, BitmapCache::getBitmap(bitmap), BitmapCache::getBitmap(secondBitmap), style);
    actions_[menu];
    return menu;
}

void MorvoxToolbar::addAction(COptionMenu* menu, const std::string& text, MenuAction action)
{
    menu->addEntry(text);
    if (text == "-")
        menu->setEntryEnabled(menu->getNbEntries() - 1, false);
    actions_[menu].push_back(action);
}

void MorvoxToolbar::addAction(COptionMenu* menu, const std::string& text) { addAction(menu, text, MenuAction{}); }

void MorvoxToolbar::addSubMenu(COptionMenu* menu, COptionMenu* submenu, const std::string& title)
{
    menu->addEntry(submenu, title);
    submenu->forget(); // the parent menu holds it now
    actions_[menu].push_back({});
}

const MorvoxToolbar::MenuAction* MorvoxToolbar::actionOf(const COptionMenu* menu, int32_t index) const
{
    const auto found = actions_.find(menu);
    if (found == actions_.end() || index < 0 || index >= int32_t(found->second.size()))
        return nullptr;
    return &found->second[size_t(index)];
}

void MorvoxToolbar::placeMenu(COptionMenu* menu)
{
    if (menu == nullptr)
        return;
    menu->remember();
    addView(menu);
    placedMenus_.push_back(menu);
}

void MorvoxToolbar::removeMenus()
{
    for (COptionMenu* menu : placedMenus_)
        removeView(menu, true);
    placedMenus_.clear();
    actions_.clear();
    if (saveAsMenu_ != nullptr)
        saveAsMenu_->forget();
    if (bankMenu_ != nullptr)
        bankMenu_->forget();
    saveAsMenu_ = bankMenu_ = shownSubBankMenu_ = shownPresetMenu_ = nullptr;
}

void MorvoxToolbar::rebuildPresetMenus()
{
    using A = MenuAction;
    removeMenus();
    bankMenu_ = newMenu(CRect(80, 3, 90, 20), TagBankMenu, 132, 133, 3073);
    saveAsMenu_ = newMenu(CRect(37, 1, 68, 23), TagSaveAs, 130, 131, 2048);
    saveAsMenu_->setTooltipText("Save As...");

    const int32_t banks = interface_->bankCount();
    const int32_t aggregate = banks - 1; // listed last, never a user bank
    const int32_t currentBank = interface_->currentBankIndex();
    const int32_t currentSubBank = interface_->currentSubBankIndex();
    const int32_t currentPreset = interface_->currentPresetIndex();
    menusShowPresetId_ = encodePresetId(currentBank, currentSubBank, currentPreset);
    int32_t userBanks = 0;
    int32_t shownBankEntry = 0;
    bool userSeparator = false;
    char text[96];

    for (int32_t i = 0; i < banks; ++i) {
        const bool user = i != aggregate && interface_->isUserBank(i);
        COptionMenu* subBankMenu = newMenu(CRect(181, 3, 191, 20), TagSubBankMenu, 135, 136, 3073);
        COptionMenu* saveAsSubBankMenu = user ? newMenu(CRect(181, 3, 191, 20), TagSaveAsSubBank, 135, 135, 2048) : nullptr;
        const int32_t subBanks = interface_->subBankCount(i);
        for (int32_t j = 0; j < subBanks; ++j) {
            COptionMenu* presetMenu = newMenu(CRect(282, 3, 292, 20), TagPresetMenu, 137, 138, 3073);
            COptionMenu* saveAsPresetMenu = user ? newMenu(CRect(282, 3, 292, 20), TagSaveAsPreset, 137, 137, 2048) : nullptr;
            const int32_t presets = interface_->presetCount(i, j);
            const bool current = i == currentBank && j == currentSubBank;
            for (int32_t k = 0; k < presets; ++k) {
                const std::string name = interface_->presetName(i, j, k);
                addAction(presetMenu, name, {A::SelectPreset, i, j, k});
                if (user)
                    addAction(saveAsPresetMenu, name, {A::SaveAt, i, j, k});
            }
            if (user) {
                addAction(presetMenu, "-");
                addAction(presetMenu, "New preset ...", {A::NewPreset, i, j, 0});
                addAction(saveAsPresetMenu, "-");
                addAction(saveAsPresetMenu, "New preset ...", {A::SaveAt, i, j, presets});
                if (current && presets > 1) {
                    std::snprintf(text, sizeof text, "Delete preset \"%s\"", interface_->presetName(i, j, currentPreset).c_str());
                    addAction(presetMenu, "-");
                    addAction(presetMenu, text, {A::DeletePreset, i, j, currentPreset});
                }
            }
            if (current) {
                presetMenu->setValue(float(currentPreset));
                shownPresetMenu_ = presetMenu;
            }
            const std::string subBankName = interface_->subBankName(i, j);
            addSubMenu(subBankMenu, presetMenu, subBankName);
            if (user)
                addSubMenu(saveAsSubBankMenu, saveAsPresetMenu, subBankName);
        }
        if (user) {
            addAction(subBankMenu, "-");
            addAction(subBankMenu, "New subbank ...", {A::NewSubBank, i, 0, 0});
            addAction(saveAsSubBankMenu, "-");
            addAction(saveAsSubBankMenu, "New subbank ...", {A::SaveAt, i, subBanks, 0});
            if (i == currentBank && subBanks > 1) {
                std::snprintf(text, sizeof text, "Delete sub bank \"%s\"", interface_->subBankName(i, currentSubBank).c_str());
                addAction(subBankMenu, "-");
                addAction(subBankMenu, text, {A::DeleteSubBank, i, currentSubBank, 0});
            }
            if (!userSeparator) {
                addAction(bankMenu_, "-");
                userSeparator = true;
            }
        }
        if (i == aggregate)
            addAction(bankMenu_, "-");
        if (i == currentBank) {
            subBankMenu->setValue(float(currentSubBank));
            shownSubBankMenu_ = subBankMenu;
            shownBankEntry = bankMenu_->getNbEntries();
        }
        const std::string bankName = interface_->bankName(i);
        addSubMenu(bankMenu_, subBankMenu, bankName);
        if (user) {
            addSubMenu(saveAsMenu_, saveAsSubBankMenu, bankName);
            ++userBanks;
        }
    }
    addAction(bankMenu_, "-");
    addAction(bankMenu_, "New bank ...", {A::NewBank, 0, 0, 0});
    addAction(saveAsMenu_, "-");
    addAction(saveAsMenu_, "New bank ...", {A::SaveAt, banks, 0, 0});
    if (interface_->isUserBank(currentBank) && currentBank != aggregate && userBanks >= 2) {
        std::snprintf(text, sizeof text, "Delete bank \"%s\"", interface_->bankName(currentBank).c_str());
        addAction(bankMenu_, "-");
        addAction(bankMenu_, text, {A::DeleteBank, currentBank, 0, 0});
    }
    bankMenu_->setValue(float(shownBankEntry));

    placeMenu(saveAsMenu_);
    placeMenu(bankMenu_);
    placeMenu(shownSubBankMenu_);
    placeMenu(shownPresetMenu_);
}

void MorvoxToolbar::menuChosen(COptionMenu* menu)
{
    const MenuAction* action = actionOf(menu, int32_t(menu->getValue()));
    if (action == nullptr || action->kind == MenuAction::None)
        return;
    const MenuAction a = *action; // the rebuild at idle replaces the table
    switch (a.kind) {
    case MenuAction::SelectPreset:
        if (a.bank == interface_->currentBankIndex() && a.subBank == interface_->currentSubBankIndex()
            && a.preset == interface_->currentPresetIndex())
            return;
        interface_->selectPreset(a.bank, a.subBank, a.preset);
        break;
    case MenuAction::NewBank: interface_->newBank(); break;
    case MenuAction::DeleteBank: interface_->deleteBank(a.bank); break;
    case MenuAction::NewSubBank: interface_->newSubBank(a.bank); break;
    case MenuAction::DeleteSubBank: interface_->deleteSubBank(a.bank, a.subBank); break;
    case MenuAction::NewPreset: interface_->newPreset(a.bank, a.subBank); break;
    case MenuAction::DeletePreset: interface_->deletePreset(a.bank, a.subBank, a.preset); break;
    case MenuAction::SaveAt: interface_->saveAtPosition(a.bank, a.subBank, a.preset); break;
    case MenuAction::None: break;
    }
    menusPending_ = true;
}

} // namespace morvox
