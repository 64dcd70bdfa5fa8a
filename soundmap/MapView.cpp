/*
 * Shows the preset map with its markers, and a small navigator that scrolls it.
 * CPresetMapComponent makes a marker for each cached record; a click on a marker selects its
 * preset, a press on the map starts a morph between the nearest visible ones, and a right click
 * offers a rebuild. ViewportNavigator stores the viewport's area as fractions of the map: dragging
 * moves the viewport, whose change notice then updates the fractions. Markers point into data_, so
 * its records must stay in place while the markers exist.
 */
#include "MapView.h"

#include "ImageFiles.h"
#include "MapGlobals.h"
#include "MapUiServices.h"
#include "UserDialogs.h"

#include <algorithm>
#include <cmath>

namespace morvox {

namespace {

juce::Colour highlight(juce::uint8 red, juce::uint8 green, juce::uint8 blue)
{
    return juce::Colour(red, green, blue, juce::uint8(179));
}

int drawnType(int type) { return type >= 0 && type < kInstrumentTypeCount ? type : 0; }

// A marker at its record's place, pulled in where it would reach past the map's right or bottom
// edge: the places run to the last map unit, the marker reaches its size beyond, and a map shown
// whole ("fit") must show every marker whole.
juce::Rectangle<int> markerBounds(const PresetMapRecord& record, float zoom, int size, int mapSize)
{
    // On a 1024 pixel map a 16 pixel marker at 1020 moves to 1008, one at 500.7 to 500. The inner
    // max keeps the upper bound from falling below 0, which std::clamp does not allow.
    const auto place = [&](float at) { return std::clamp(int(zoom * at), 0, std::max(mapSize - size, 0)); };
    return { place(record.x), place(record.y), size, size };
}

constexpr juce::uint32 kMarkerOutline = 0xff4c4c4c;
constexpr juce::uint32 kMarkerToggled = 0xffff0000;

} // namespace

const std::array<juce::Colour, kInstrumentTypeCount> instrumentTypeHighlights {
    highlight(50, 50, 50),  highlight(0, 255, 0),   highlight(0, 0, 255),   highlight(255, 0, 0),
    highlight(0, 255, 255), highlight(0, 255, 128), highlight(0, 128, 255), highlight(255, 255, 0),
    highlight(255, 128, 0), highlight(128, 255, 0), highlight(25, 0, 255),  highlight(25, 0, 128),
};

// ---------------------------------------------------------------------------------------------

PresetMapButton::PresetMapButton(const PresetMapRecord* record, int type)
    : juce::ShapeButton({}, juce::Colours::black, juce::Colours::black, juce::Colours::black), record_(record),
      type_(type)
{
    setupLook();
}

PresetMapButton::PresetMapButton(const juce::String& name)
    : juce::ShapeButton(name, juce::Colours::black, juce::Colours::black, juce::Colours::black)
{
    setupLook();
}

// A record's type takes precedence; type_ counts only for a marker without a record, such as the
// navigator's.
int PresetMapButton::type() const { return drawnType(record_ != nullptr ? record_->instrumentType : type_); }

void PresetMapButton::setupLook()
{
    setSize(16, 16);
    if (record_ != nullptr)
        setTooltip(juce::String(record_->name));
    const int t = type();
    // The first flag resizes the button to the outline, so owners set its size afterwards.
    // Painting goes through paintButton, which looks up the outline by type() each time and so
    // follows a later type change.
    setShape(presetMarkerShapes[std::size_t(t % kPresetMarkerShapeCount)], true, true, false);
    setOutline(juce::Colour(kMarkerOutline), 2.0f);
    setColours(instrumentTypeColours[std::size_t(t)], juce::Colours::white, instrumentTypeColours[std::size_t(t)]);
}

void paintPresetMarker(juce::Graphics& g, juce::Rectangle<float> area, int type, bool toggled, bool isMouseOver,
                       bool isDown)
{
    const int t = drawnType(type);
    const float w = area.getWidth(), h = area.getHeight();
    const juce::Colour dark = instrumentTypeColours[std::size_t(t)];
    // Hovering overrides the type's colour. Below one pixel there is no room for a gradient, and
    // the plain dark colour is used.
    if (isMouseOver)
        g.setColour(juce::Colours::white);
    else if (w >= 1.0f)
        g.setGradientFill(juce::ColourGradient(instrumentTypeHighlights[std::size_t(t)], area.getX() + w / 2.0f,
                                               area.getY() + h / 2.0f, dark, area.getX() + 1.1f * w,
                                               area.getY() + 1.1f * h, true));
    else
        g.setColour(dark);
    // An eighth of the width up to 2 pixels: 8 wide gives 1, 16 and more give 2.
    const float outline = std::min(w / 8.0f, 2.0f);
    // Only the left and top edges move with the inset; the right edge of the fit stays at w -
    // outline. A 16 pixel marker spans 1 to 14, pressed 2.5 to 14, which looks pushed in.
    const float inset = outline / 2.0f + (isDown ? 1.5f : 0.0f);
    const juce::Path& shape = presetMarkerShapes[std::size_t(t % kPresetMarkerShapeCount)];
    const juce::Rectangle<float> fit(area.getX() + inset, area.getY() + inset, w - inset - outline, h - inset - outline);
    const juce::AffineTransform transform = shape.getTransformToScaleToFit(fit, true, juce::Justification::centred);
    g.fillPath(shape, transform);
    if (outline > 0.0f) {
        g.setColour(juce::Colour(toggled ? kMarkerToggled : kMarkerOutline));
        g.strokePath(shape, juce::PathStrokeType(outline, juce::PathStrokeType::beveled, juce::PathStrokeType::butt),
                     transform);
    }
}

void PresetMapButton::paintButton(juce::Graphics& g, bool isMouseOver, bool isDown)
{
    if (!isEnabled())
        isMouseOver = isDown = false;
    paintPresetMarker(g, getLocalBounds().toFloat(), type(), getToggleState(), isMouseOver, isDown);
}

// ---------------------------------------------------------------------------------------------

void ObservableViewport::visibleAreaChanged(const juce::Rectangle<int>& area)
{
    if (listener_ != nullptr)
        listener_->visibleAreaChanged(this, area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

void ObservableViewport::viewedComponentChanged(juce::Component* component)
{
    if (listener_ != nullptr)
        listener_->viewedComponentChanged(this, component);
}

// ---------------------------------------------------------------------------------------------

ViewportNavigator::ViewportNavigator(ObservableViewport* viewport)
{
    setOpaque(true);
    setWantsKeyboardFocus(false);
    setViewport(viewport);
}

ViewportNavigator::~ViewportNavigator()
{
    // Timer and listeners are stopped first, so no callback reaches a half-destroyed navigator.
    stopTimer();
    detach();
}

void ViewportNavigator::detach()
{
    if (viewed_ != nullptr)
        viewed_->removeComponentListener(this);
    viewed_ = nullptr;
    if (viewport_ != nullptr) {
        viewport_->removeComponentListener(this);
        // Another listener may have been set since; only our own is cleared.
        if (viewport_->viewportListener() == this)
            viewport_->setViewportListener(nullptr);
    }
    viewport_ = nullptr;
}

// Takes null to let go of the viewport. The refresh is then still scheduled once, so the red
// rectangle disappears; going from none to none does nothing.
void ViewportNavigator::setViewport(ObservableViewport* viewport)
{
    const bool hadViewport = viewport_ != nullptr;
    detach();
    viewport_ = viewport;
    if (viewport_ != nullptr) {
        viewed_ = viewport_->getViewedComponent();
        if (viewed_ != nullptr)
            viewed_->addComponentListener(this);
        viewport_->addComponentListener(this);
        viewport_->setViewportListener(this);
    }
    if (viewport_ != nullptr || hadViewport)
        resized();
}

// Each call restarts the countdown, so a run of navigator size changes costs one snapshot at its
// end.
void ViewportNavigator::resized() { startTimer(kThumbnailDelayMs); }

void ViewportNavigator::timerCallback()
{
    // JUCE timers repeat; stopping here makes it a single shot.
    stopTimer();
    updateThumbnail();
    updateVisibleArea();
    repaint();
}

// With nothing to snapshot the last thumbnail stays. A 256 pixel navigator over a 4096 pixel map
// snapshots at scale 0.0625.
void ViewportNavigator::updateThumbnail()
{
    if (viewport_ == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    juce::Component* viewed = viewport_->getViewedComponent();
    if (viewed == nullptr || viewed->getWidth() <= 0 || viewed->getHeight() <= 0)
        return;
    // Taken at the navigator's own scale: the same picture once stretched, without a full-size
    // image of a zoomed map.
    const float scale = std::min(1.0f, float(getWidth()) / float(viewed->getWidth()));
    thumbnail_ = viewed->createComponentSnapshot(viewed->getLocalBounds(), true, scale);
}

// A view 512 wide at x = 256 on a 1024 wide map gives fx_ 0.25 and fw_ 0.5. Being fractions, they
// need no update when the navigator itself is resized.
void ViewportNavigator::updateVisibleArea()
{
    if (viewport_ == nullptr)
        return;
    juce::Component* viewed = viewport_->getViewedComponent();
    if (viewed == nullptr || viewed->getWidth() <= 0 || viewed->getHeight() <= 0)
        return;
    const juce::Rectangle<int> view = viewport_->getViewArea();
    const float w = float(viewed->getWidth()), h = float(viewed->getHeight());
    fx_ = float(view.getX()) / w;
    fy_ = float(view.getY()) / h;
    fw_ = float(view.getWidth()) / w;
    fh_ = float(view.getHeight()) / h;
}

juce::Rectangle<float> ViewportNavigator::rectangleInPixels() const
{
    const float w = float(getWidth()), h = float(getHeight());
    return { fx_ * w, fy_ * h, fw_ * w, fh_ * h };
}

void ViewportNavigator::paint(juce::Graphics& g)
{
    if (thumbnail_.isValid())
        g.drawImage(thumbnail_, getLocalBounds().toFloat());
    else
        g.fillAll(juce::Colours::black);
    if (viewport_ != nullptr) {
        g.setColour(juce::Colour(0xffff0000).withAlpha(0.55f));
        g.drawRect(rectangleInPixels(), 2.0f);
    }
}

// Remembers where the rectangle stood as the start of a drag. A press outside sets no anchor, and
// after release() the negative ax_ tells dragBy to ignore the movement.
bool ViewportNavigator::pressAt(juce::Point<float> point)
{
    const juce::Rectangle<float> r = rectangleInPixels();
    if (point.x < r.getX() || point.x > r.getRight() || point.y < r.getY() || point.y > r.getBottom())
        return false;
    ax_ = fx_;
    ay_ = fy_;
    return true;
}

// distance is the whole way since the press, added to the anchor, so rounding does not build up.
// With an anchor of 0.25 and fw_ 0.5, 50 pixels on a 200 pixel navigator give 0.5, or position 512
// on a 1024 map. The limit 1 - fw_ keeps the rectangle inside, and the outer max lets 0 win.
void ViewportNavigator::dragBy(juce::Point<float> distance)
{
    if (ax_ < 0.0f || viewport_ == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;
    juce::Component* viewed = viewport_->getViewedComponent();
    if (viewed == nullptr)
        return;
    const float nx = std::max(std::min(distance.x / float(getWidth()) + ax_, 1.0f - fw_), 0.0f);
    const float ny = std::max(std::min(distance.y / float(getHeight()) + ay_, 1.0f - fh_), 0.0f);
    viewport_->setViewPosition(int(float(viewed->getWidth()) * nx), int(float(viewed->getHeight()) * ny));
}

void ViewportNavigator::release()
{
    ax_ = -1.0f;
    ay_ = -1.0f;
}

void ViewportNavigator::updateCursor(juce::Point<float> point)
{
    // The half pixel makes the cursor agree with pressAt, which includes the right and bottom
    // edges that contains() leaves out.
    setMouseCursor(rectangleInPixels().expanded(0.5f).contains(point) ? juce::MouseCursor::DraggingHandCursor
                                                                      : juce::MouseCursor::NormalCursor);
}

void ViewportNavigator::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown() && pressAt(e.position))
        setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void ViewportNavigator::mouseDrag(const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        dragBy(e.position - e.mouseDownPosition);
}

void ViewportNavigator::mouseMove(const juce::MouseEvent& e) { updateCursor(e.position); }

void ViewportNavigator::mouseUp(const juce::MouseEvent& e)
{
    release();
    updateCursor(e.position);
}

void ViewportNavigator::componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized)
{
    if (wasResized) {
        // A resize of the map itself needs a new picture; scrolling merely moves it. While
        // thumbnailHeld_ is set the snapshot is skipped, but the rectangle still follows.
        if (&component == viewed_ && !thumbnailHeld_)
            updateThumbnail();
        updateVisibleArea();
    }
    if (wasMoved || wasResized)
        repaint();
}

void ViewportNavigator::viewedComponentChanged(juce::Viewport*, juce::Component* component)
{
    if (viewed_ != nullptr)
        viewed_->removeComponentListener(this);
    viewed_ = component;
    if (viewed_ != nullptr)
        viewed_->addComponentListener(this);
    resized();
}

void ViewportNavigator::visibleAreaChanged(juce::Viewport*, int, int, int, int)
{
    updateVisibleArea();
    repaint();
}

// ---------------------------------------------------------------------------------------------

CMapNavigator::CMapNavigator(ObservableViewport* viewport) : ViewportNavigator(viewport)
{
    marker_ = std::make_unique<PresetMapButton>(juce::String());
    marker_->setSize(kMarkerSize, kMarkerSize);
    marker_->setToggleState(true, juce::dontSendNotification);
    // Clicks pass through to the navigator, so the rectangle can be dragged where the marker
    // covers it.
    marker_->setInterceptsMouseClicks(false, false);
    addChildComponent(*marker_);
}

CMapNavigator::~CMapNavigator() = default;

// The place is computed from the present size and the record is not kept: on a 200 pixel navigator
// x = 512 of 1024 gives 100, the marker's left edge. Null hides the marker.
void CMapNavigator::setCurrentPreset(const PresetMapRecord* record)
{
    marker_->setVisible(record != nullptr);
    if (record == nullptr)
        return;
    marker_->setType(record->instrumentType);
    marker_->repaint();
    marker_->setTopLeftPosition(int(float(getWidth()) * record->x / float(kMapSize)),
                                int(float(getHeight()) * record->y / float(kMapSize)));
}

// ---------------------------------------------------------------------------------------------

int NearestPresets::count() const
{
    return int(std::count_if(records.begin(), records.end(), [](const auto* r) { return r != nullptr; }));
}

CPresetMapComponent::CPresetMapComponent(ISoundMapSupport& support) : mapSupport_(support)
{
    // A damaged cache of far more records than the library has presets gives no more markers.
    data_.load(support.getPresetCachePath(), *support.folderConfig(), countWalkPresets(support));
    markers_.reserve(data_.size());
    for (const PresetMapRecord& record : data_.records()) {
        auto marker = std::make_unique<PresetMapButton>(&record, 0);
        marker->setBounds(markerBounds(record, 1.0f, kMarkerSize, kMapSize));
        marker->addListener(this);
        addAndMakeVisible(*marker);
        markers_.push_back(std::move(marker));
    }
    init(*this, support);
    setSize(kMapSize, kMapSize);
    const std::string path = support.getMapBackgroundPath(true);
    // A damaged or oversized picture leaves the background invalid, like a missing one.
    if (!path.empty())
        background_ = readImageFile(juce::File(juce::String(path))).image;
}

CPresetMapComponent::~CPresetMapComponent()
{
    for (auto& marker : markers_)
        marker->removeListener(this);
}

void CPresetMapComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kFillColour));
    if (background_.isValid())
        g.drawImage(background_, getLocalBounds().toFloat());
    paintOverlay(g);
}

// Places come from the records and not from current bounds, so repeated zooming adds no rounding
// error. The markers and zoom_ are set before setSize, because its resize notice can make the
// navigator take its snapshot.
void CPresetMapComponent::setZoom(float zoom)
{
    const int size = std::min(int(float(kMarkerSize) * zoom), kLargestMarker);
    const int mapSize = int(float(kMapSize) * zoom);
    for (auto& marker : markers_)
        marker->setBounds(markerBounds(*marker->record(), zoom, size, mapSize));
    zoom_ = zoom;
    setSize(mapSize, mapSize);
    repaint();
}

// Bit n shows type n: mask 10 shows types 1 and 3. The & 31 keeps the shift within an int whatever
// type was stored.
void CPresetMapComponent::applyTypeFilter(int mask)
{
    for (auto& marker : markers_)
        marker->setVisible(((mask >> (marker->record()->instrumentType & 31)) & 1) != 0);
}

// Replaces the earlier highlight: a marker whose record is absent from the list is switched off.
// Null entries match no marker, a negative count means an empty list, and reveal can show a
// filtered marker but hides none.
void CPresetMapComponent::highlightPresets(const PresetMapRecord* const* records, int count, bool reveal)
{
    for (auto& marker : markers_) {
        const bool on = std::find(records, records + std::max(count, 0), marker->record()) != records + std::max(count, 0);
        if (marker->getToggleState() != on)
            marker->setToggleState(on, juce::dontSendNotification);
        if (on && reveal)
            marker->setVisible(true);
    }
}

// Keeps up to kMorphSlots visible markers, in no sorted order; slots left over stay empty.
// Distances are squared map units to the marker's centre, while centres are in component pixels.
NearestPresets CPresetMapComponent::findNearestPresets(float x, float y) const
{
    NearestPresets nearest;
    const float z = zoom_;
    int h = 0;
    float hz = 0.0f;
    int filled = 0;
    for (const auto& marker : markers_) {
        if (!marker->isVisible())
            continue;
        // The markers share one size, so the first visible one serves for all. hz is half a marker
        // in map units: at zoom 2 with 32 pixel markers, h is 16 and hz 8, and a point at x = 400
        // is -2 from a record at 190.
        if (h == 0) {
            h = std::max(marker->getWidth() / 2, 1);
            hz = float(h) / z;
        }
        const PresetMapRecord* record = marker->record();
        const float dy = record->y - y / z + hz;
        const float dx = record->x - x / z + hz;
        const float d = dy * dy + dx * dx;
        const juce::Point<float> centre(float(h + marker->getX()), float(h + marker->getY()));
        int slot = -1;
        if (filled < kMorphSlots) {
            slot = filled++;
        } else {
            // Looks for the farthest slot that is farther than this marker: with 9, 25 and 16 held
            // and d = 10, 25 gives way. Equal distances replace nothing, so the earlier marker
            // stays.
            for (int i = 0; i < kMorphSlots; ++i)
                if (nearest.distances[std::size_t(i)] > d
                    && (slot < 0 || nearest.distances[std::size_t(i)] > nearest.distances[std::size_t(slot)]))
                    slot = i;
        }
        if (slot < 0)
            continue;
        nearest.records[std::size_t(slot)] = record;
        nearest.centres[std::size_t(slot)] = centre;
        nearest.distances[std::size_t(slot)] = d;
    }
    return nearest;
}

// records and centres are overwritten even when fewer than two markers are visible and no morph
// starts.
bool CPresetMapComponent::pickAndMorph(juce::Point<float> point)
{
    const NearestPresets nearest = findNearestPresets(point.x, point.y);
    records = nearest.records;
    centres = nearest.centres;
    if (nearest.count() < 2)
        return false;
    for (int i = 0; i < kMorphSlots; ++i) {
        const PresetMapRecord* record = records[std::size_t(i)];
        if (record == nullptr)
            continue;
        // Each program is read as the current one, so the preset must be selected first; the last
        // one picked is still selected when the loop ends.
        mapSupport_.selectPresetById(record->presetId);
        sources[std::size_t(i)] = mapSupport_.getCurrentProgram();
    }
    highlightPresets(records.data(), kMorphSlots, true);
    beginMorphAt(point);
    return true;
}

void CPresetMapComponent::offerRebuild()
{
    juce::PopupMenu menu;
    menu.addItem(1, "Rebuild map...");
    if (mapUiServices().showMenu(menu) != 1)
        return;
    if (!userDialogs().confirm(UserDialogs::Icon::Question, "Rebuild Preset Map",
                               "This will recalculate the preset locations on the map, and is the only way to see "
                               "recently added preset.This operation may take a long time (10-30 min.), are you sure "
                               "you want to proceed now ?",
                               "OK", "Cancel"))
        return;
    // The progress window's modal loop may deliver anything, the window's deletion included.
    const juce::Component::SafePointer<CPresetMapComponent> self(this);
    rebuilding_ = true;
    // Stands if the services decline to run, and then no message is shown.
    MapBuildOutcome outcome = MapBuildOutcome::Cancelled;
    const bool finished = mapUiServices().runMapBuilder(mapSupport_, outcome);
    // If the component is gone, not even rebuilding_ may be written.
    if (self == nullptr)
        return;
    rebuilding_ = false;
    if (finished && outcome == MapBuildOutcome::Completed)
        userDialogs().showMessage(UserDialogs::Icon::Info, "Rebuild complete",
                                  "The Preset Map window will close now, and the updated map will be available next "
                                  "time you open the Preset Map.");
    else if (outcome == MapBuildOutcome::FileError)
        userDialogs().showMessage(UserDialogs::Icon::Warning, "Rebuild failed",
                                  "The preset map files could not be written; the previous map is kept.");
    // Reached after a cancelled or failed run too, so the browser closes whatever the outcome.
    if (selector_ != nullptr)
        selector_->closeBrowser(); // may delete this at once: nothing follows
}

void CPresetMapComponent::buttonClicked(juce::Button* button)
{
    if (selector_ == nullptr)
        return;
    for (auto& marker : markers_)
        if (marker.get() == button) {
            selector_->selectPreset(marker->record());
            return;
        }
}

void CPresetMapComponent::mouseDown(const juce::MouseEvent& event)
{
    // Presses on a marker go to that button instead, so this sees only the free map; position is
    // already in this component's pixels.
    if (event.mods.isRightButtonDown())
        offerRebuild();
    else
        pickAndMorph(event.position);
}

// Called after a press that began no morph as well, so dragMorph and endMorph have to allow for
// that.
void CPresetMapComponent::mouseDrag(const juce::MouseEvent& event) { dragMorph(event); }
void CPresetMapComponent::mouseUp(const juce::MouseEvent& event) { endMorph(event); }

} // namespace morvox
