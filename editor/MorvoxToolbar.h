#pragma once
// The strip across the top of the editor window: save, the three save names, the preset-tree
// menus, previous/next, bank import and export, the MIDI channel, polyphony and skin menus, the
// Sound MAP and cable-animation switches, the page and size buttons, the MIDI lamp and the
// MIDI-learn controls. Everything it changes goes out through MorvoxInterface. It owns the
// "Sound MAP" window, which closes with it.
//
// Threads [message thread], except presetModified, which only sets flags (the names follow at idle).
#include "ControlManagerLearnModel.h"
#include "LearnMenuSupport.h"
#include "MorvoxGuiInterface.h"
#include "PresetBankStore.h"
#include "PresetInterface.h"
#include "PresetPlace.h"
#include "Receptors.h"
#include "ToolbarLayout.h"
#include "Views.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvox {

class CPresetBrowserWindow;
class MorvoxInterface;

// The name fields: a text edit that reports the edited text when editing ends.
class ToolbarTextEdit final : public CTextEdit
{
public:
    using CTextEdit::CTextEdit;
};

class MorvoxToolbar : public CViewContainer,
                      public CControlListener,
                      public AParameterReceptor,
                      public PresetTreeListener,
                      public MorvoxPresetModifListener,
                      public LearnMenuSupportListener
{
public:
    // The controls' tags, one per row of the toolbar's layout.
    using Tag = layout::ToolbarTag;
    using enum layout::ToolbarTag;

    static constexpr int64_t kLampHoldMs = 500;

    // What choosing a preset-menu entry does.
    struct MenuAction
    {
        enum Kind { None, SelectPreset, NewBank, DeleteBank, NewSubBank, DeleteSubBank, NewPreset, DeletePreset, SaveAt };
        Kind kind = None;
        int32_t bank = 0;
        int32_t subBank = 0;
        int32_t preset = 0;
        // A selection, deletion or save acts on the entry of these names (or makes one in the bank
        // or sub-bank named), wherever another instance's or process's edit moved it since the
        // menu was built.
        PresetNames names{};
        // A selection's own preset: through "All", the names of the preset the entry lists.
        PresetNames own{};
    };

    MorvoxToolbar(const CRect& size, CFrame* frame, CBitmap* background, MorvoxInterface* interface,
                  MorvoxGuiInterface* gui);
    ~MorvoxToolbar() override;

    void valueChanged(CControl* control) override;
    // The editor's slow idle tick.
    void idle();

    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float) override {}
    void banksChanged() override { menusPending_ = true; }
    void subBanksChanged() override { menusPending_ = true; }
    void presetsChanged() override { menusPending_ = true; }
    // [any thread] Flags only; the names are refreshed at idle.
    void presetModified() override;
    // [message thread]
    void modificationCleared() override;
    void learnModeEnded() override;

    // The program was replaced from outside the editor: as stored, names at the next idle.
    void presetLoadedElsewhere();
    // The editor delivered the parameter notices of its idle: those a load re-sent have arrived,
    // and a clear asked for since the last delivery holds over them.
    void noticesDelivered();

    // 1 to 31 of the characters & ( ) + - . 0-9 A-Z a-z _; invalid characters are reported, with
    // the set that is allowed.
    static constexpr const char* kInvalidNameText =
        "This name contains invalid characters. A name may use only letters, digits and & ( ) + - . _ "
        "(no spaces).";
    static bool isValidName(const std::string& text, bool showMessage = true);
    void updatePageButtons(int32_t page);
    void refreshNames();
    void rebuildPresetMenus();

    void draw(CDrawContext* context) override;

    // For tests and the sound-map link.
    bool isModified() const { return modified_.load(std::memory_order_acquire); }
    COptionMenu* bankMenu() const { return bankMenu_; }
    COptionMenu* saveAsMenu() const { return saveAsMenu_; }
    COptionMenu* shownSubBankMenu() const { return shownSubBankMenu_; }
    COptionMenu* shownPresetMenu() const { return shownPresetMenu_; }
    const MenuAction* actionOf(const COptionMenu* menu, int32_t index) const;
    CControl* control(int32_t tag) const;
    const std::string& presetFieldText() const;
    int32_t pendingPresetId() const { return pendingPresetId_; }

    // The sound map asked for its window to close: the next press builds a fresh one.
    void closeSoundMapWindow();
    // The open (or hidden) "Sound MAP" window, null when there is none.
    CPresetBrowserWindow* soundMapWindow() const;

private:
    // The window and the button it lights; kept out of this header, whose users need not see the map.
    struct SoundMapLink;

    void createControls();
    void removeControls();
    void removeMenus();
    void nameEdited(int32_t tag, const std::string& text);
    void menuChosen(COptionMenu* menu);
    template <typename T>
    T* place(T* control, const std::string& tooltip = std::string());
    // The controls of the toolbar's rows, placed.
    CRect placeOf(const layout::ToolbarControl& row) const;
    CKickButton* placeKick(Tag tag);
    COnOffButton* placeOnOff(Tag tag);
    ToolbarTextEdit* placeNameField(Tag tag);
    COptionMenu* placeOptionMenu(Tag tag);
    // A preset-tree menu of the row of tag, not yet placed.
    COptionMenu* newMenu(Tag tag);
    void addAction(COptionMenu* menu, const std::string& text, MenuAction action);
    void addAction(COptionMenu* menu, const std::string& text);
    void addSubMenu(COptionMenu* menu, COptionMenu* submenu, const std::string& title);
    // A separator, then the entry «what "name"», cut to 95 characters.
    void addDeleteAction(COptionMenu* menu, const char* what, const std::string& name, MenuAction action);
    // The menus of one bank: a preset menu per sub-bank and, in a user bank (saveAs... not null),
    // their save-as twins and the entries that add or delete. shown is the current preset.
    void addSubBankMenus(int32_t bank, const PresetPlace& shown, COptionMenu* subBankMenu, COptionMenu* saveAsSubBankMenu);
    void addPresetEntries(int32_t bank, int32_t subBank, const PresetPlace& shown, COptionMenu* presetMenu,
                          COptionMenu* saveAsPresetMenu);
    void placeMenu(COptionMenu* menu);
    // The current preset as the sound map names it: its id in a real bank.
    int32_t mapPresetId() const;
    // The open editor's window on the screen; empty while the frame has no window.
    juce::Rectangle<int> editorOnScreen() const;

    MorvoxInterface* interface_;
    MorvoxGuiInterface* gui_;
    std::unique_ptr<CTooltipSupport> tooltips_;
    ControlManagerLearnModel learnModel_;
    LearnMenuSupport learnMenu_;
    std::atomic<bool> modified_{false};
    std::atomic<bool> namesPending_{false};
    bool clearAfterNotices_ = false;
    std::atomic<bool> menusPending_ = false; // set also by a reload on the ready copy's worker
    int32_t menusShowPresetId_ = -1;  // the preset the menus were built around

    char bankSaveName_[32] = {};
    char subBankSaveName_[32] = {};
    char presetSaveName_[32] = {};

    CKickButton* save_ = nullptr;
    ToolbarTextEdit* bankField_ = nullptr;
    ToolbarTextEdit* subBankField_ = nullptr;
    ToolbarTextEdit* presetField_ = nullptr;

    COptionMenu* saveAsMenu_ = nullptr;
    COptionMenu* bankMenu_ = nullptr;
    COptionMenu* shownSubBankMenu_ = nullptr;
    COptionMenu* shownPresetMenu_ = nullptr;
    std::vector<COptionMenu*> placedMenus_;
    // Per menu, one action per entry (separators and titles do nothing).
    std::map<const COptionMenu*, std::vector<MenuAction>> actions_;

    COptionMenu* channelMenu_ = nullptr;
    COptionMenu* polyphonyMenu_ = nullptr;
    COptionMenu* skinMenu_ = nullptr;
    CMovieBitmap* lamp_ = nullptr;
    bool lampLit_ = false;
    int64_t lampOffTime_ = 0;
    std::unique_ptr<SoundMapLink> soundMap_;
    COnOffButton* animation_ = nullptr;
    CKickButton* pages_[3] = {};
    CBitmap* background_;
    bool redrawPending_ = true;
    int32_t pendingPresetId_ = 0;
};

} // namespace morvox
