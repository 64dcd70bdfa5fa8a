#pragma once
// The "Sound MAP" window and the toolbar's hold on it.
//
// The window is deleted only from the message loop, never inside a call that came from it: a
// browser that asks to be closed (after a rebuild, or the placement tool) is still on the stack
// when it asks, and so may be a rebuild's progress window. Closing hides it and turns the toolbar
// button off at once; the deletion follows once every message already queued for it is delivered
// and no rebuild is running. [message thread]
#include "GuiSupport.h"
#include "PresetBrowser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace morvox {

class CPresetBrowserWindow final : public juce::DocumentWindow
{
public:
    static constexpr int kLeft = 20;
    static constexpr int kTop = 50;

    explicit CPresetBrowserWindow(ISoundMapSupport& support);
    ~CPresetBrowserWindow() override;

    // Hides; the browser's history, zoom and snapshots stay.
    void closeButtonPressed() override;
    CPresetBrowser& browser() { return *browser_; }

private:
    TooltipWindowHold tooltips_; // the browser's buttons and markers have tips
    CPresetBrowser* browser_; // the window's content, owned by it
};

// The toolbar's Sound MAP button as the window sees it: a value of 1 lights it. Setting the value
// tells no listener (the toolbar would toggle the window again).
class MapButtonControl
{
public:
    virtual void setValue(float value) = 0;

protected:
    ~MapButtonControl() = default;
};

class SMToolbarSupport : public juce::ComponentListener
{
public:
    SMToolbarSupport() = default;
    ~SMToolbarSupport() override;
    SMToolbarSupport(const SMToolbarSupport&) = delete;
    SMToolbarSupport& operator=(const SMToolbarSupport&) = delete;

    void setMapButton(MapButtonControl* button) { mapButton_ = button; }
    // Whose boxes the window's are (BoxOwnerScope): its editor's.
    void setBoxOwner(const void* owner) { boxOwner_ = owner; }

    // Creates the window at (20, 50) on the first call; then shows it when hidden, hides it when
    // shown. A window shown over the editor (its screen rectangle) moves beside it where the screen
    // has room, else off the editor's toolbar, so that both stay usable while the map is open.
    void toggleWindow(ISoundMapSupport& support, juce::Rectangle<int> editor = {}, juce::Rectangle<int> toolbar = {});
    void componentVisibilityChanged(juce::Component& component) override;
    // The preset the plug-in has selected; the browser follows at the next syncBrowser while shown.
    void setPendingPreset(int presetId);
    void syncBrowser();
    // The name the toolbar shows for what plays, its modified mark included: the browser's name
    // field shows the same, whether the program was loaded, edited or morphed.
    void setPresetName(const std::string& name);
    // The browser asked to be closed: the next toggle builds a fresh window from the map files.
    virtual void closeWindow();

    CPresetBrowserWindow* window() const { return window_.get(); }

private:
    void releaseWindow();

    std::unique_ptr<CPresetBrowserWindow> window_;
    MapButtonControl* mapButton_ = nullptr;
    const void* boxOwner_ = nullptr;
    bool pending_ = false;
    int pendingId_ = -1;
    std::string presetName_;
};

// Where a window of the given bounds leaves keepClear free: where it is when it does, else the
// first place beside keepClear (right, below, left, above, 8 pixels apart) that lies on the
// screen; none when there is no such place.
std::optional<juce::Point<int>> placeBeside(juce::Rectangle<int> window, juce::Rectangle<int> keepClear,
                                            juce::Rectangle<int> screen);

// Deletes a window from the message loop once no rebuild of its map is running and no box of its
// owner's is open (any box, without an owner). [message thread]
void deleteMapWindowLater(std::unique_ptr<CPresetBrowserWindow> window, const void* boxOwner = nullptr);

} // namespace morvox
