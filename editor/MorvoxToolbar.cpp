/*
 * Builds the toolbar from layout rows and carries traffic both ways between its controls and the
 * interface. Clicks enter at valueChanged and become preset operations or automated parameters;
 * parameter notices, preset marks and the activity lamp come back through the callbacks and idle.
 * Rebuilding the preset menus is left to idle by way of menusPending_, since a menu must not
 * vanish inside its own callback or popup. Each preset menu has a parallel table of actions
 * holding its entries' names, so a choice is matched against the library as it is when the choice
 * is made.
 */
#include "MorvoxToolbar.h"

#include "EditorArtwork.h"
#include "Clock.h"
#include "EditFailures.h"
#include "MorvoxInterface.h"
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

// The aggregate bank is listed last, so its index is the count less one.
bool onAll(const MorvoxInterface& in) { return in.currentBankIndex() == in.bankCount() - 1; }

// "All" lists the presets of every bank and holds none of its own: a save or a rename there is
// refused, naming the bank that holds the preset shown.
void refuseOnAll(const MorvoxInterface& in, bool save)
{
    const int32_t bank = in.currentBankIndex(), subBank = in.currentSubBankIndex(), preset = in.currentPresetIndex();
    // Empty when the place shown lists no preset; then no bank can be named and the general advice
    // is given instead.
    const auto own = in.ownBankOf(bank, subBank, preset);
    const char* title = save ? "Unable to save" : kRenameTitle;
    if (!own) {
        userDialogs().showMessage(UserDialogs::Icon::Warning, title,
                                  std::string("\"All\" gathers the presets of every bank and is not one of them. "
                                              "Choose a bank, then ")
                                      + (save ? "save." : "type the name."));
        return;
    }
    std::string text;
    text.append("\"").append(in.presetName(bank, subBank, preset));
    text.append("\" is listed in \"All\", which gathers the presets of every bank. ");
    const std::string ownBank = in.bankName(*own);
    if (!in.isUserBank(*own))
        text.append("Its own bank, \"").append(ownBank).append("\", is a factory bank: ")
            .append(save ? "its presets are not saved over. Save As... stores the sound in a user bank."
                         : "you cannot rename factory presets.");
    else
        text.append(save ? "A preset is saved in its own bank, \"" : "Its names are changed in its own bank, \"")
            .append(ownBank)
            .append(save ? "\": choose it in the bank menu, then save." : "\": choose it in the bank menu, then type the name.");
    userDialogs().showMessage(UserDialogs::Icon::Warning, title, text);
}

// ASCII letters, digits and a few signs only. Neither a space nor an asterisk passes, so the "* "
// mark of a modified preset cannot become part of a name typed here.
bool allowedNameCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '&' || c == '(' || c == ')'
        || c == '+' || c == '-' || c == '.' || c == '_';
}

void styleField(CParamDisplay* field)
{
    CFontDesc* font = new CFontDesc("Default", 11);
    field->setFont(font);
    // The field keeps its own reference to the font; this gives up the one that came with new.
    font->forget();
    field->setFontColor(kFieldGreen);
}

} // namespace

// The Sound MAP button as the window drives it: lit while the window shows.
struct MorvoxToolbar::SoundMapLink final : MapButtonControl
{
    explicit SoundMapLink(COnOffButton* b) : button(b) { window.setMapButton(this); }
    // Runs before the member window is destroyed, so the window cannot reach a link that is
    // already half gone.
    ~SoundMapLink() { window.setMapButton(nullptr); }
    void setValue(float value) override
    {
        button->setValue(value);
        button->setDirty();
    }

    COnOffButton* button;
    SMToolbarSupport window;
};

// The learn model is given a function instead of a pointer, so it asks the interface for the
// control manager when it needs one. Controls are made before the registrations at the end,
// because the callbacks use the menus and fields without testing them for null.
MorvoxToolbar::MorvoxToolbar(const CRect& size, CFrame* frame, CBitmap* background, MorvoxInterface* interface,
                             MorvoxGuiInterface* gui)
    : CViewContainer(size), interface_(interface), gui_(gui),
      learnModel_([interface] { return interface->getControlManager(); }), learnMenu_(this), background_(background)
{
    // A frame that already has tooltip support keeps it; tooltips_ then stays null and the
    // destructor leaves the frame's support alone.
    if (frame != nullptr && frame->getTooltipSupport() == nullptr) {
        tooltips_ = std::make_unique<CTooltipSupport>(frame, 1000);
        frame->setTooltipSupport(tooltips_.get());
    }
    createControls();
    soundMap_->window.setBoxOwner(frame); // the map's boxes are the editor window's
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
    // Every registration is undone before a control goes, so no notice can arrive at a menu or
    // field that has been freed.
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
    // tooltips_ is destroyed with the members after this body, so the frame has to drop its
    // pointer now. The comparison spares a support that someone else set in the meantime.
    if (tooltips_ != nullptr && frame_ != nullptr && frame_->getTooltipSupport() == tooltips_.get())
        frame_->setTooltipSupport(nullptr);
}

// Sets the tooltip and hands the control to the container, which owns it from then on. The
// concrete type is returned so that callers can keep a typed pointer without a cast.
template <typename T>
T* MorvoxToolbar::place(T* control, const std::string& tooltip)
{
    control->setTooltipText(tooltip);
    addView(control);
    return control;
}

// Layout rectangles count from the toolbar's corner, views from their parent's. A row at left 10
// in a toolbar whose left is 5 lands at 15.
CRect MorvoxToolbar::placeOf(const layout::ToolbarControl& row) const
{
    return CRect(size_.left + row.rect.left, size_.top + row.rect.top, size_.left + row.rect.right,
                 size_.top + row.rect.bottom);
}

CKickButton* MorvoxToolbar::placeKick(Tag tag)
{
    const auto& row = layout::toolbarControl(tag);
    return place(new CKickButton(placeOf(row), this, tag, row.imageHeight, editorBitmap(row.bitmap)), row.tooltip);
}

COnOffButton* MorvoxToolbar::placeOnOff(Tag tag)
{
    const auto& row = layout::toolbarControl(tag);
    return place(new COnOffButton(placeOf(row), this, tag, editorBitmap(row.bitmap)), row.tooltip);
}

ToolbarTextEdit* MorvoxToolbar::placeNameField(Tag tag)
{
    const auto& row = layout::toolbarControl(tag);
    auto* field = place(new ToolbarTextEdit(placeOf(row), this, tag, row.text, editorBitmap(row.bitmap)), row.tooltip);
    styleField(field);
    return field;
}

COptionMenu* MorvoxToolbar::placeOptionMenu(Tag tag)
{
    const auto& row = layout::toolbarControl(tag);
    // None means that the row has no separate pressed picture; the menu then gets null.
    CBitmap* pressed = row.pressed == BitmapId::None ? nullptr : editorBitmap(row.pressed);
    return place(new COptionMenu(placeOf(row), this, tag, editorBitmap(row.bitmap), pressed), row.tooltip);
}

void MorvoxToolbar::createControls()
{
    save_ = placeKick(TagSave);
    bankField_ = placeNameField(TagBankName);
    subBankField_ = placeNameField(TagSubBankName);
    presetField_ = placeNameField(TagPresetName);
    rebuildPresetMenus();
    // Needs the three name fields above. The sound map link does not exist yet, so the id computed
    // here is handed to it further down.
    refreshNames();
    placeKick(TagPrevious);
    placeKick(TagNext);
    const auto& lamp = layout::toolbarControl(TagLamp);
    lamp_ = place(new CMovieBitmap(placeOf(lamp), this, TagLamp, 2, lamp.imageHeight, editorBitmap(lamp.bitmap)));
    placeKick(TagImport);
    COptionMenu* exportMenu = placeOptionMenu(TagExport);
    for (const char* entry : {"Bank", "Subbank", "Preset"})
        exportMenu->addEntry(entry);

    channelMenu_ = placeOptionMenu(TagChannel);
    channelMenu_->addEntry("All");
    // Entry 0 is "All" and entry c is channel c, so the parameter's value is the entry's index
    // without conversion. Single digits are padded to the width of two.
    for (int c = 1; c <= 16; ++c) {
        char text[8];
        std::snprintf(text, sizeof text, "%2d", c);
        channelMenu_->addEntry(text);
    }
    channelMenu_->setValue(std::clamp(std::round(interface_->getParameter(TagChannel)), 0.0f, 16.0f));
    polyphonyMenu_ = placeOptionMenu(TagPolyphony);
    for (const char* entry : {"1", "2", "3", "4", "5", "6", "7", "8", "16", "32"})
        polyphonyMenu_->addEntry(entry);
    // The parameter holds the entry's index, not the number shown: 7 selects "8", 8 selects "16"
    // and 9 selects "32".
    polyphonyMenu_->setValue(std::clamp(std::round(interface_->getParameter(TagPolyphony)), 0.0f, 9.0f));
    skinMenu_ = placeOptionMenu(TagSkin);
    for (const char* entry : {"1", "2", "3"})
        skinMenu_->addEntry(entry);
    // Only a starting value; the notice for TagSkin brings the panel's skin once the receptor is
    // registered.
    skinMenu_->setValue(0.0f);
    for (COptionMenu* menu : {channelMenu_, polyphonyMenu_, skinMenu_})
        styleField(menu);

    soundMap_ = std::make_unique<SoundMapLink>(placeOnOff(TagSoundMap));
    // Makes up for the refreshNames call above, which found no link to pass the preset and its
    // name to.
    soundMap_->window.setPendingPreset(pendingPresetId_);
    soundMap_->window.setPresetName(presetField_->getText());
    animation_ = placeOnOff(TagAnimation);
    animation_->setValue(interface_->getParameter(TagAnimation) > 0.0f ? 1.0f : 0.0f);
    // The order top, bottom, all is what updatePageButtons counts on when it compares a page
    // number with the index.
    pages_[0] = placeKick(TagPageTop);
    pages_[1] = placeKick(TagPageBottom);
    pages_[2] = placeKick(TagPageAll);
    placeKick(TagShorter);
    placeKick(TagTaller);
    learnMenu_.create(placeOf(layout::toolbarControl(TagLearnMenu)), placeOf(layout::toolbarControl(TagLearnButton)),
                      this, this, learnModel_);
}

void MorvoxToolbar::removeControls()
{
    // The learn menu and the preset menus let go of their views first; removeAll then releases
    // what is left. Control pointers kept as members are stale afterwards.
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

// Looks through the toolbar's direct children for the first control with the tag. Menus nested
// inside another menu are found only if they were placed as views too. Null when there is none, as
// happens during createControls for buttons not yet placed.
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
    // A valid name has 1 to 31 characters, which with the terminator fills the 32-byte save
    // buffers. Names that are too long are refused without a message; at exactly 32 the characters
    // are still checked first, so a forbidden one is reported.
    if (text.size() > 32)
        return false;
    // An empty name fails at its terminator.
    const bool allowed = !text.empty() && std::all_of(text.begin(), text.end(), allowedNameCharacter);
    if (!allowed) {
        if (showMessage)
            warn(kInvalidNameText);
        return false;
    }
    return text.size() < 32;
}

void MorvoxToolbar::refreshNames()
{
    // The interface's names are the ones that count: text typed into a field and not accepted is
    // overwritten here.
    interface_->getSaveNames(bankSaveName_, subBankSaveName_, presetSaveName_);
    bankField_->setText(bankSaveName_);
    subBankField_->setText(subBankSaveName_);
    // The mark is put on the field's text only. presetSaveName_ stays plain, so it can be compared
    // with a typed name and passed on to a save.
    presetField_->setText(isModified() ? std::string("* ") + presetSaveName_ : std::string(presetSaveName_));
    for (CView* view : {static_cast<CView*>(bankField_), static_cast<CView*>(subBankField_),
                        static_cast<CView*>(presetField_)})
        view->setDirty();
    // The first refresh runs inside createControls, before these two buttons are placed, hence the
    // null test.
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
    // The map knows the real banks only: the aggregate's entry is the preset it lists, in its own
    // bank, as the menus and the refusals on "All" take it.
    if (const auto real = interface_->realPlace(bank, subBank, preset))
        return encodePresetId(real->bank, real->subBank, real->preset);
    // Reached when the aggregate's entry lists no preset; its own position is encoded as it
    // stands.
    return encodePresetId(bank, subBank, preset);
}

void MorvoxToolbar::presetModified()
{
    // Only the step from unmodified to modified asks for a refresh, so a knob drag with hundreds
    // of changes costs one. No control is touched here: the flag is atomic and idle does the
    // drawing.
    if (!modified_.exchange(true, std::memory_order_acq_rel))
        namesPending_.store(true, std::memory_order_release);
}

void MorvoxToolbar::modificationCleared()
{
    // Parameter notices of the same change may still be waiting and would mark the program as
    // modified again. The flag makes noticesDelivered clear the mark once more after them.
    clearAfterNotices_ = true;
    if (modified_.exchange(false, std::memory_order_acq_rel))
        refreshNames();
}

void MorvoxToolbar::noticesDelivered()
{
    // The exchange makes this happen once per clearing; later deliveries leave a genuine
    // modification marked.
    if (std::exchange(clearAfterNotices_, false))
        presetLoadedElsewhere();
}

// Sets atomics only and leaves the fields and menus to the next idle, unlike modificationCleared,
// which refreshes the fields at once.
void MorvoxToolbar::presetLoadedElsewhere()
{
    modified_.store(false, std::memory_order_release);
    namesPending_.store(true, std::memory_order_release);
}

void MorvoxToolbar::learnModeEnded() { interface_->closeMidiLearnWindow(); }

void MorvoxToolbar::nameEdited(int32_t tag, const std::string& text)
{
    // An unchanged name is no rename, shown with the modified mark or not; a bad one is refused
    // before asking who uses it.
    const std::string current = tag == TagBankName ? bankSaveName_ : tag == TagSubBankName ? subBankSaveName_ : presetSaveName_;
    if (text == current || (tag == TagPresetName && text == "* " + current))
        return;
    const int32_t bank = interface_->currentBankIndex();
    // Asked before isUserBank: the aggregate is never a user bank and would otherwise get the
    // message about factory presets.
    if (onAll(*interface_)) {
        refuseOnAll(*interface_, false);
        return;
    }
    if (!interface_->isUserBank(bank)) {
        warn("You cannot rename factory presets");
        return;
    }
    if (!isValidName(text))
        return;
    const int32_t subBank = interface_->currentSubBankIndex();
    // Names must be unique only among their siblings: a bank among the loaded banks, a sub-bank
    // within its bank, a preset within its sub-bank. The same preset name in two sub-banks is
    // accepted.
    const bool used = tag == TagBankName      ? interface_->isBankLoaded(text)
                      : tag == TagSubBankName ? interface_->isSubBankNameUsed(text, bank)
                                              : interface_->isPresetNameUsed(text, bank, subBank);
    if (used) {
        warn("This name is already taken. Please choose another one.");
        return;
    }
    // The three names are set together, so the two that were not edited are passed on unchanged.
    // The save that follows then stores the program under them.
    interface_->setSaveNames(tag == TagBankName ? text : bankSaveName_, tag == TagSubBankName ? text : subBankSaveName_,
                             tag == TagPresetName ? text : presetSaveName_);
    interface_->saveAndClear();
    // The menus show the old name until idle rebuilds them.
    menusPending_ = true;
}

// --- Idle and notices -----------------------------------------------------------------------

void MorvoxToolbar::idle()
{
    // A full repaint was asked for: the container and each child are marked, and the request is
    // used up.
    if (redrawPending_) {
        setDirty(true);
        for (CView* view : children_)
            view->setDirty(true);
        redrawPending_ = false;
    }
    const int64_t now = currentTimeMs();
    if (interface_->takeMidiActivity()) {
        // The off time is set when the lamp lights and is not moved by further activity. While
        // notes keep coming the other branch is not reached, so the lamp stays lit and goes out at
        // the first quiet idle past the off time.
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
    // Taken before the refresh, so a mark set while the fields are being written survives until
    // the next idle.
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
    // No manager means that nothing modal was ever shown. While something is open the flag stays
    // set, and the rebuild is tried again at each idle.
    if (menusPending_ && (modal == nullptr || modal->getNumModalComponents() == 0)) {
        rebuildPresetMenus();
        refreshNames();
        menusPending_ = false;
    }
    soundMap_->window.syncBrowser();
}

void MorvoxToolbar::parameterChanged(int32_t id, float value)
{
    // Turns a value into a menu index within 0 to last: a polyphony of 12 shows entry 9.
    // Infinities and NaN show entry 0; clamp would let NaN through.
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
            // The window is null until it has been opened, which counts as hidden. It is toggled
            // only when its visibility differs from the state asked for; otherwise the button is
            // just set to match it.
            const CPresetBrowserWindow* window = soundMap_->window.window();
            const bool shown = window != nullptr && window->isVisible();
            if (shown != (value > 0.5f)) {
                // The second rectangle is the editor's area cut down to the toolbar's height.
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
    // An empty rectangle when the toolbar is in no open window or the position cannot be had.
    if (frame_ == nullptr || !frame_->isOpen() || !frame_->getPosition(x, y))
        return {};
    return {int(x), int(y), int(frame_->getWidth()), int(frame_->getHeight())};
}

void MorvoxToolbar::closeSoundMapWindow() { soundMap_->window.closeWindow(); }

CPresetBrowserWindow* MorvoxToolbar::soundMapWindow() const { return soundMap_->window.window(); }

void MorvoxToolbar::updatePageButtons(int32_t page)
{
    for (int i = 0; i < 3; ++i) {
        // Exactly one button is lit: page 0 the first, page 1 the second, and any other number, 5
        // or -3 alike, the third.
        const bool lit = page == i || (i == 2 && page != 0 && page != 1);
        pages_[i]->setValue(lit ? 1.0f : 0.0f);
        pages_[i]->setDirty();
    }
}

// A kick button reports 1 when pressed and 0 when released, so a test for more than 0.5 acts once
// per click. Whatever the control was, the name fields are refreshed at the end, which also puts
// back a name that was refused.
void MorvoxToolbar::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    const float value = control->getValue();
    switch (tag) {
    case TagSave:
        // A factory bank's Save does nothing; on "All" it says where the preset is saved.
        if (value > 0.5f && interface_->isUserBank(interface_->currentBankIndex()))
            interface_->saveCurrentPreset();
        else if (value > 0.5f && onAll(*interface_))
            refuseOnAll(*interface_, true);
        break;
    case TagBankName:
    case TagSubBankName:
    case TagPresetName:
        nameEdited(tag, static_cast<CTextEdit*>(control)->getText());
        break;
    case TagPrevious:
        if (value > 0.5f) {
            interface_->selectPreviousPreset();
            // The ticks in the menus still name the preset left behind; idle moves them.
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
        // The values are the entry indices from createControls: bank, sub-bank, preset. Another
        // value exports nothing.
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
        // A negative value is no entry's index and is not passed on.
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
        // These act on the 0 that ends the click, not on the press, and announce 1.0 whichever
        // button it was.
        if (value < 0.5f)
            interface_->setParameterAutomated(tag, 1.0f);
        // Uses the tags as numbers: TagPageTop gives page 0, and TagPageBottom has to follow it
        // directly to give 1. The taller and shorter buttons thus light the third button.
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
        // Tags not listed above are left to the learn menu, which has its controls report to this
        // toolbar.
        learnMenu_.valueChanged(control, learnModel_);
        break;
    }
    refreshNames();
}

// --- Preset menus ---------------------------------------------------------------------------

COptionMenu* MorvoxToolbar::newMenu(Tag tag)
{
    const auto& row = layout::toolbarControl(tag);
    auto* menu = new COptionMenu(placeOf(row), this, tag, editorBitmap(row.bitmap), editorBitmap(row.pressed), row.style);
    menu->setTooltipText(row.tooltip);
    // Gives the menu an empty action list. The reference that came with new passes to the caller,
    // who must hand it to addSubMenu or keep the menu in a member that removeMenus forgets.
    actions_[menu];
    return menu;
}

// Entry and action are added together: the action at index i belongs to entry i of the menu.
// Separators therefore take a slot as well, with an action that does nothing, and are disabled so
// they cannot be chosen.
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
    // An empty action for the title, which keeps the later indices in step with the entries.
    actions_[menu].push_back({});
}

// Null for a menu without a table and for an index outside it, negative ones included. The pointer
// holds only until the next rebuild, which clears the table.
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
    // removeView gives up one reference later; this adds it, so the menu outlives its time as a
    // view and its other holder, a member or the parent menu, can still release it.
    menu->remember();
    addView(menu);
    placedMenus_.push_back(menu);
}

void MorvoxToolbar::removeMenus()
{
    // Views go first, then the table keyed by menu pointers, then the two top menus, which take
    // their nested menus with them. The shown sub-bank and preset menus belong to the bank menu,
    // so they are cleared without a forget.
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
    bankMenu_ = newMenu(TagBankMenu);
    saveAsMenu_ = newMenu(TagSaveAs);

    const int32_t banks = interface_->bankCount();
    const int32_t aggregate = banks - 1; // listed last, never a user bank
    const PresetPlace shown{interface_->currentBankIndex(), interface_->currentSubBankIndex(),
                            interface_->currentPresetIndex()};
    // Idle compares this with the current place to see whether the menus still tick the right
    // preset.
    menusShowPresetId_ = encodePresetId(shown.bank, shown.subBank, shown.preset);
    int32_t userBanks = 0;
    int32_t shownBankEntry = 0;
    bool userSeparator = false;
    for (int32_t i = 0; i < banks; ++i) {
        // Save As lists user banks only, so just these get a second set of menus.
        const bool user = i != aggregate && interface_->isUserBank(i);
        COptionMenu* subBankMenu = newMenu(TagSubBankMenu);
        COptionMenu* saveAsSubBankMenu = user ? newMenu(TagSaveAsSubBank) : nullptr;
        addSubBankMenus(i, shown, subBankMenu, saveAsSubBankMenu);
        if (user && !userSeparator) {
            addAction(bankMenu_, "-");
            userSeparator = true;
        }
        if (i == aggregate)
            addAction(bankMenu_, "-");
        if (i == shown.bank) {
            subBankMenu->setValue(float(shown.subBank));
            shownSubBankMenu_ = subBankMenu;
            // Counted before the bank is added, so it is the index the bank is about to get,
            // separators included. With two factory banks, the separator takes 2 and the first
            // user bank 3.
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
    // Carries no names at all, which menuChosen and saveAt take as a request for a new bank.
    addAction(saveAsMenu_, "New bank ...", {A::SaveAt, banks, 0, 0});
    // Deleting is offered for the bank shown and only while another user bank remains, since the
    // last one must stay.
    if (interface_->isUserBank(shown.bank) && shown.bank != aggregate && userBanks >= 2)
        addDeleteAction(bankMenu_, "Delete bank", interface_->bankName(shown.bank),
                        {A::DeleteBank, shown.bank, 0, 0, {interface_->bankName(shown.bank), {}, {}}});
    bankMenu_->setValue(float(shownBankEntry));

    placeMenu(saveAsMenu_);
    placeMenu(bankMenu_);
    // These two are submenus of the bank menu and views of the toolbar at once. Both are null when
    // the tree lists nothing at the current place, and placeMenu skips null.
    placeMenu(shownSubBankMenu_);
    placeMenu(shownPresetMenu_);
}

void MorvoxToolbar::addSubBankMenus(int32_t bank, const PresetPlace& shown, COptionMenu* subBankMenu,
                                    COptionMenu* saveAsSubBankMenu)
{
    using A = MenuAction;
    // A missing Save As menu is how the caller marks a factory bank or the aggregate: no entry
    // that changes the library is then added.
    const bool user = saveAsSubBankMenu != nullptr;
    const int32_t subBanks = interface_->subBankCount(bank);
    for (int32_t j = 0; j < subBanks; ++j) {
        COptionMenu* presetMenu = newMenu(TagPresetMenu);
        COptionMenu* saveAsPresetMenu = user ? newMenu(TagSaveAsPreset) : nullptr;
        addPresetEntries(bank, j, shown, presetMenu, saveAsPresetMenu);
        const std::string subBankName = interface_->subBankName(bank, j);
        addSubMenu(subBankMenu, presetMenu, subBankName);
        if (user)
            addSubMenu(saveAsSubBankMenu, saveAsPresetMenu, subBankName);
    }
    if (!user)
        return;
    addAction(subBankMenu, "-");
    addAction(subBankMenu, "New subbank ...", {A::NewSubBank, bank, 0, 0, {interface_->bankName(bank), {}, {}}});
    addAction(saveAsSubBankMenu, "-");
    // Only the bank is named, so the save goes into a new sub-bank of it.
    addAction(saveAsSubBankMenu, "New subbank ...", {A::SaveAt, bank, subBanks, 0, {interface_->bankName(bank), {}, {}}});
    if (bank == shown.bank && subBanks > 1)
        addDeleteAction(subBankMenu, "Delete sub bank", interface_->subBankName(bank, shown.subBank),
                        {A::DeleteSubBank, bank, shown.subBank, 0,
                         {interface_->bankName(bank), interface_->subBankName(bank, shown.subBank), {}}});
}

void MorvoxToolbar::addPresetEntries(int32_t bank, int32_t subBank, const PresetPlace& shown, COptionMenu* presetMenu,
                                     COptionMenu* saveAsPresetMenu)
{
    using A = MenuAction;
    const bool user = saveAsPresetMenu != nullptr;
    const bool current = bank == shown.bank && subBank == shown.subBank;
    const int32_t presets = interface_->presetCount(bank, subBank);
    const std::string bankName = interface_->bankName(bank);
    const std::string subBankName = interface_->subBankName(bank, subBank);
    // Under "All" the own names are looked up for each entry; elsewhere an entry's names already
    // are its own.
    const bool aggregate = bank == interface_->bankCount() - 1;
    for (int32_t k = 0; k < presets; ++k) {
        const std::string name = interface_->presetName(bank, subBank, k);
        const PresetNames names{bankName, subBankName, name};
        // Names repeat in "All": its entries are told apart by the presets they list.
        addAction(presetMenu, name,
                  {A::SelectPreset, bank, subBank, k, names, aggregate ? interface_->ownNamesAt({bank, subBank, k}) : names});
        if (user)
            addAction(saveAsPresetMenu, name, {A::SaveAt, bank, subBank, k, {bankName, subBankName, name}});
    }
    if (user) {
        addAction(presetMenu, "-");
        addAction(presetMenu, "New preset ...", {A::NewPreset, bank, subBank, 0, {bankName, subBankName, {}}});
        addAction(saveAsPresetMenu, "-");
        // The missing preset name makes this a new preset after the existing ones, where the
        // entries above save over a preset.
        addAction(saveAsPresetMenu, "New preset ...", {A::SaveAt, bank, subBank, presets, {bankName, subBankName, {}}});
        if (current && presets > 1)
            addDeleteAction(presetMenu, "Delete preset", interface_->presetName(bank, subBank, shown.preset),
                            {A::DeletePreset, bank, subBank, shown.preset,
                             {bankName, subBankName, interface_->presetName(bank, subBank, shown.preset)}});
    }
    if (current) {
        // Presets come first in the menu, ahead of separators and commands, so the preset's index
        // is also its entry's index.
        presetMenu->setValue(float(shown.preset));
        shownPresetMenu_ = presetMenu;
    }
}

void MorvoxToolbar::addDeleteAction(COptionMenu* menu, const char* what, const std::string& name, MenuAction action)
{
    // The longest label with a name of 31 characters needs 50 bytes. A longer name would be cut in
    // the menu only, as the action carries the full names.
    char text[96];
    std::snprintf(text, sizeof text, "%s \"%s\"", what, name.c_str());
    addAction(menu, "-");
    addAction(menu, text, action);
}

void MorvoxToolbar::menuChosen(COptionMenu* menu)
{
    const MenuAction* action = actionOf(menu, int32_t(menu->getValue()));
    if (action == nullptr || action->kind == MenuAction::None)
        return;
    const MenuAction a = *action; // the rebuild at idle replaces the table
    // Set even if the choice is refused below, so the menus catch up with the library either way.
    menusPending_ = true;
    // An entry that went since the menu was built is refused, and said.
    auto gone = [&](LibraryEdit edit, const std::string& what) { reportEditFailure(edit, kEntryGone, what); };
    if (a.kind == MenuAction::SelectPreset) {
        // Looks at the listed place first and then for the entry elsewhere, the own names telling
        // equal names under "All" apart. Choosing the preset that is already current does not load
        // it again.
        const auto at = interface_->placeOfEntry({a.bank, a.subBank, a.preset}, a.names, a.own);
        if (!at)
            gone(LibraryEdit::Load, a.names.preset);
        else if (*at != PresetPlace{interface_->currentBankIndex(), interface_->currentSubBankIndex(),
                                    interface_->currentPresetIndex()})
            interface_->selectPreset(at->bank, at->subBank, at->preset);
        return;
    }
    // The positions of the names now; none when the entry went meanwhile.
    const std::optional<PresetPlace> named = interface_->placeOfNames(a.names);
    // Three choices go on without a match: a new bank and a save into a new bank name nothing to
    // look for, and deletePresetByNames itself reports a preset that is gone.
    const bool needsNamed = a.kind != MenuAction::NewBank && a.kind != MenuAction::DeletePreset
                         && !(a.kind == MenuAction::SaveAt && a.names.bank.empty());
    if (needsNamed && !named) {
        LibraryEdit edit = LibraryEdit::SaveAsNew; // a new entry in the bank or sub-bank named
        if (a.kind == MenuAction::DeleteBank || a.kind == MenuAction::DeleteSubBank)
            edit = LibraryEdit::Delete;
        else if (a.kind == MenuAction::SaveAt && !a.names.preset.empty())
            edit = LibraryEdit::Save;
        // Reports the most specific name the action holds: the preset, else the sub-bank, else the
        // bank.
        gone(edit, !a.names.preset.empty() ? a.names.preset : !a.names.subBank.empty() ? a.names.subBank : a.names.bank);
        return;
    }
    // Each edit carries the names into the library's edit, which finds the entry again there:
    // another thread or host may read the library again or change it before then.
    switch (a.kind) {
    case MenuAction::NewBank: interface_->newBank(); break;
    case MenuAction::DeleteBank: interface_->deleteBankByNames(a.names); break;
    case MenuAction::NewSubBank: interface_->newSubBankIn(a.names.bank); break;
    case MenuAction::DeleteSubBank: interface_->deleteSubBankByNames(a.names); break;
    case MenuAction::NewPreset: interface_->newPresetIn(a.names.bank, a.names.subBank); break;
    case MenuAction::DeletePreset: interface_->deletePresetByNames(a.names); break;
    case MenuAction::SaveAt:
        // Over the preset named, or into a new entry after the last of the bank or sub-bank named.
        interface_->saveAt(a.names);
        break;
    // Both returned earlier; they are listed so that the switch names every kind handled here.
    case MenuAction::SelectPreset:
    case MenuAction::None: break;
    }
}

} // namespace morvox
