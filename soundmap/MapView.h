#pragma once
// The map view: one marker per preset over the background picture, zoomed 0.5 to 5 times inside
// the browser's viewport, filtered by instrument type, with the current preset highlighted; and
// the navigator beside it, a thumbnail of the whole map with the visible rectangle to drag.
// [message thread]
#include "MapGlobals.h"
#include "Morpher.h"
#include "PresetMapData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace morvox {

// The bright colour of each instrument type at the centre of a marker, alpha 0.7.
extern const std::array<juce::Colour, kInstrumentTypeCount> instrumentTypeHighlights;

// How the browser hears of the user's picks on the map and in the list.
class IPresetSelector
{
public:
    virtual void selectPreset(const PresetMapRecord* record) = 0;
    virtual void closeBrowser() {}

protected:
    ~IPresetSelector() = default;
};

// One marker: the shape and colours of an instrument type; red outline when toggled on.
class PresetMapButton final : public juce::ShapeButton
{
public:
    PresetMapButton(const PresetMapRecord* record, int type);
    explicit PresetMapButton(const juce::String& name);

    const PresetMapRecord* record() const { return record_; }
    // The type drawn: the record's, else the button's own; a type outside 0..11 draws as 0.
    int type() const;
    void setType(int type) { type_ = type; }

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isDown) override;

private:
    void setupLook();

    const PresetMapRecord* record_ = nullptr;
    int type_ = 0;
};

// Paints a marker of a type into an area, as a marker button of that size would look.
void paintPresetMarker(juce::Graphics& g, juce::Rectangle<float> area, int type, bool toggled, bool isMouseOver,
                       bool isDown);

class ViewportListener
{
public:
    virtual ~ViewportListener() = default;
    virtual void viewedComponentChanged(juce::Viewport* viewport, juce::Component* component) = 0;
    virtual void visibleAreaChanged(juce::Viewport* viewport, int x, int y, int width, int height) = 0;
};

class ObservableViewport final : public juce::Viewport
{
public:
    using juce::Viewport::Viewport;
    void setViewportListener(ViewportListener* listener) { listener_ = listener; }
    ViewportListener* viewportListener() const { return listener_; }

    void visibleAreaChanged(const juce::Rectangle<int>& area) override;
    void viewedComponentChanged(juce::Component* component) override;

private:
    ViewportListener* listener_ = nullptr;
};

class ViewportNavigator : public juce::Component,
                          public ViewportListener,
                          public juce::ComponentListener,
                          public juce::Timer
{
public:
    static constexpr int kThumbnailDelayMs = 500;

    explicit ViewportNavigator(ObservableViewport* viewport = nullptr);
    ~ViewportNavigator() override;

    void setViewport(ObservableViewport* viewport);
    // While held, resizes of the viewed component (a zoom) keep the thumbnail: it shows the whole
    // map at any zoom.
    void holdThumbnail(bool held) { thumbnailHeld_ = held; }

    void updateThumbnail();
    void updateVisibleArea();
    const juce::Image& thumbnail() const { return thumbnail_; }
    // fx, fy, fw, fh: the visible rectangle as fractions of the viewed component.
    juce::Rectangle<float> visibleFraction() const { return { fx_, fy_, fw_, fh_ }; }

    void resized() override;
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void viewedComponentChanged(juce::Viewport* viewport, juce::Component* component) override;
    void visibleAreaChanged(juce::Viewport* viewport, int x, int y, int width, int height) override;

    // The drag, in navigator pixels: press inside the rectangle, then move by a distance.
    bool pressAt(juce::Point<float> point);
    void dragBy(juce::Point<float> distance);
    void release();

private:
    juce::Rectangle<float> rectangleInPixels() const;
    void updateCursor(juce::Point<float> point);
    void detach();

    ObservableViewport* viewport_ = nullptr;
    juce::Component* viewed_ = nullptr; // the viewed component this listens to
    juce::Image thumbnail_;
    float fx_ = 0.0f, fy_ = 0.0f, fw_ = 0.0f, fh_ = 0.0f;
    float ax_ = -1.0f, ay_ = -1.0f;
    bool thumbnailHeld_ = false;
};

class CMapNavigator final : public ViewportNavigator
{
public:
    static constexpr int kMarkerSize = 9;

    explicit CMapNavigator(ObservableViewport* viewport);
    ~CMapNavigator() override;

    void setCurrentPreset(const PresetMapRecord* record);
    PresetMapButton& marker() { return *marker_; }

private:
    std::unique_ptr<PresetMapButton> marker_;
};

// The four nearest visible markers of a pick, each with its marker's centre in map pixels.
struct NearestPresets
{
    std::array<const PresetMapRecord*, kMorphSlots> records {};
    std::array<juce::Point<float>, kMorphSlots> centres {};
    std::array<float, kMorphSlots> distances {};

    int count() const;
};

class CPresetMapComponent final : public juce::Component, public juce::Button::Listener, public CMorpherUtil
{
public:
    static constexpr juce::uint32 kFillColour = 0xffdadae1;
    static constexpr int kMarkerSize = 16;
    static constexpr int kLargestMarker = 32;

    // Reads the cache and the background picture of the support's data folder.
    explicit CPresetMapComponent(ISoundMapSupport& support);
    ~CPresetMapComponent() override;

    void setSelector(IPresetSelector* selector) { selector_ = selector; }
    const PresetMapData& data() const { return data_; }
    const PresetMapRecord* findById(int presetId) const { return data_.findById(presetId); }
    PresetMapButton& marker(std::size_t i) { return *markers_[i]; }
    std::size_t markerCount() const { return markers_.size(); }
    const juce::Image& background() const { return background_; }
    float zoom() const { return zoom_; }
    // True while the rebuild's progress window runs from this map's menu.
    bool isRebuilding() const { return rebuilding_; }

    void setZoom(float zoom);
    void applyTypeFilter(int mask);
    // Toggles on exactly the markers of the given records; with reveal they are shown as well.
    void highlightPresets(const PresetMapRecord* const* records, int count, bool reveal);
    NearestPresets findNearestPresets(float x, float y) const;

    // The pick of a left click at a point of the map: false when fewer than two presets are near.
    bool pickAndMorph(juce::Point<float> point);
    // The right-click menu and what it leads to.
    void offerRebuild();

    void paint(juce::Graphics& g) override;
    void buttonClicked(juce::Button* button) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

private:
    ISoundMapSupport& mapSupport_;
    PresetMapData data_;
    std::vector<std::unique_ptr<PresetMapButton>> markers_;
    juce::Image background_;
    IPresetSelector* selector_ = nullptr;
    float zoom_ = 1.0f;
    bool rebuilding_ = false;
};

} // namespace morvox
