#pragma once
// The content of the "Sound MAP" window: the bar, the map in its viewport with the navigator and
// the zoom controls, the preset list, the type filter and the morph pad, with the browsing
// history, the current preset and the four snapshot slots. Every part reports to it; it is the
// only one that asks the plug-in to load a preset. [message thread]
#include "BrowserParts.h"
#include "Morpher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace morvox {

class SliderExt final : public juce::Slider
{
public:
    juce::String getTextFromValue(double value) override;
};

class CPresetBrowser final : public juce::Component,
                             public juce::ChangeListener,
                             public juce::ActionListener,
                             public IPresetSelector,
                             public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    static constexpr int kWidth = 641;
    static constexpr int kHeight = 542;
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 5.0;

    explicit CPresetBrowser(ISoundMapSupport& support);
    ~CPresetBrowser() override;

    virtual void setCurrentPreset(const PresetMapRecord* record, bool alreadyLoaded);
    // A preset change made outside the browser: it becomes current without being loaded again.
    virtual void syncToPreset(const PresetMapRecord* record);
    void syncToPresetId(int presetId);

    void selectPreset(const PresetMapRecord* record) override;
    void closeBrowser() override;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void actionListenerCallback(const juce::String& action) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    // True while a rebuild started from the map runs its progress window.
    bool isRebuilding() const { return map_->isRebuilding(); }
    // On OK the four weights are stored.
    bool editMapWeights();

    const PresetMapRecord* current() const { return current_; }
    const std::vector<const PresetMapRecord*>& backHistory() const { return back_; }
    const std::vector<const PresetMapRecord*>& forwardHistory() const { return forward_; }
    const SnapshotSlots& snapshots() const { return snapshots_; }
    int filledSnapshots() const;

    CPresetMapComponent& map() { return *map_; }
    ObservableViewport& viewport() { return *viewport_; }
    CMapNavigator& navigator() { return *navigator_; }
    CPresetListComponent& list() { return *list_; }
    CInstSelectorComponent& typeFilter() { return *typeFilter_; }
    CMorpherComponent& morpher() { return *morpher_; }
    CPresetBrowserBar& bar() { return *bar_; }
    SliderExt& zoomSlider() { return *zoomSlider_; }
    juce::ImageButton& zoomButton(int i) { return *zoomButtons_[std::size_t(i)]; }

private:
    // A new place in the history: the old one goes back, the forward list is dropped.
    void moveToPreset(const PresetMapRecord* record, bool alreadyLoaded);
    void storeSnapshot(int slot);
    void recallSnapshot(int slot);
    void showView(juce::Component& view);
    void runTool(int item);
    void updateHistoryButtons();
    void refuseWithTooFewSnapshots(const char* what);

    ISoundMapSupport& support_;
    std::vector<const PresetMapRecord*> back_, forward_;
    const PresetMapRecord* current_ = nullptr;
    SnapshotSlots snapshots_ {};
    int busy_ = 0;

    std::unique_ptr<CPresetListComponent> list_;
    std::unique_ptr<CMorpherComponent> morpher_;
    std::unique_ptr<ObservableViewport> viewport_;
    CPresetMapComponent* map_ = nullptr; // owned by the viewport
    std::unique_ptr<CInstSelectorComponent> typeFilter_;
    std::unique_ptr<CMapNavigator> navigator_;
    std::unique_ptr<SliderExt> zoomSlider_;
    std::unique_ptr<CPresetBrowserBar> bar_;
    std::array<std::unique_ptr<juce::ImageButton>, 4> zoomButtons_;
};

} // namespace morvox
