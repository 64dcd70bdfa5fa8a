/*
 * Builds the sound map window and keeps its parts in step when the current preset changes. Picks
 * on the map or in the list, and changes reported by the plug-in, go through moveToPreset, which
 * records history and then calls setCurrentPreset to load the sound if needed and update the
 * views. Back, forward and snapshot recall call setCurrentPreset directly, so they start no new
 * history branch. Bar and button commands arrive as short strings in actionListenerCallback, while
 * zooming goes through the slider, whose listener scales and scrolls the map.
 */
#include "PresetBrowser.h"

#include "MapGlobals.h"
#include "MapUiServices.h"
#include "ScalerEngine.h"
#include "UserDialogs.h"

#include <algorithm>
#include <cstdio>

namespace morvox {

namespace {

// The index in both tables is the snapshot slot. The two sets differ only in case, so the
// comparison in actionListenerCallback has to stay case-sensitive: "FS" recalls slot 2, "fs"
// stores into it.
constexpr const char* kRecallActions[kMorphSlots] = { "FN", "FE", "FS", "FW" };
constexpr const char* kStoreActions[kMorphSlots] = { "fn", "fe", "fs", "fw" };
constexpr const char* kZoomActions[4] = { "ZO", "ZI", "ZA", "ZF" };
constexpr const char* kZoomGlyphs[4] = { "-", "+", "1:1", "fit" };

// The values follow the order of the entries in the "T" menu, which numbers them from 1. Zero
// stays free because a dismissed JUCE menu returns it.
enum ToolItem { ToolCompare = 1, ToolFeatures, ToolInsert, ToolBackground, ToolMds, ToolInfos };

// The plate leaves a one-pixel transparent margin on each side. The buttons are 34 wide but placed
// 32 apart, so it is these margins that overlap.
juce::Image zoomPicture(const char* glyph, bool down)
{
    juce::Image picture(juce::Image::ARGB, 34, 23, true);
    juce::Graphics g(picture);
    g.setColour(down ? mapThemeLight.withAlpha(0.4f) : mapThemeDark);
    g.fillRoundedRectangle(1.0f, 1.0f, 32.0f, 21.0f, 3.0f);
    g.setColour(mapThemeLight);
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    g.drawText(glyph, picture.getBounds(), juce::Justification::centred, false);
    return picture;
}

} // namespace

// The slider has no step size, so its values can have many digits. Two decimals fit the narrow
// text box: 1.0 reads "1.00".
juce::String SliderExt::getTextFromValue(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%1.2f", value);
    return text;
}

CPresetBrowser::CPresetBrowser(ISoundMapSupport& support) : support_(support)
{
    setName("Preset Browser");
    list_ = std::make_unique<CPresetListComponent>();
    morpher_ = std::make_unique<CMorpherComponent>(support);
    viewport_ = std::make_unique<ObservableViewport>("map viewport");
    map_ = new CPresetMapComponent(support);
    // Passing true hands the map to the viewport, which deletes it. The raw pointer is valid for
    // as long as the viewport lives.
    viewport_->setViewedComponent(map_, true);
    typeFilter_ = std::make_unique<CInstSelectorComponent>();
    navigator_ = std::make_unique<CMapNavigator>(viewport_.get());

    zoomSlider_ = std::make_unique<SliderExt>();
    zoomSlider_->setSliderStyle(juce::Slider::LinearHorizontal);
    zoomSlider_->setRange(kMinZoom, kMaxZoom, 0.0);
    zoomSlider_->setTextBoxStyle(juce::Slider::TextBoxRight, true, 32, 20);
    zoomSlider_->setTooltip("Map Zoom Factor");
    zoomSlider_->setColour(juce::Slider::backgroundColourId, juce::Colour(0xff292b2a));
    zoomSlider_->setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0xff292b2a));
    zoomSlider_->setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffdce0df));
    zoomSlider_->addListener(this);

    bar_ = std::make_unique<CPresetBrowserBar>();
    for (int i = 0; i < 4; ++i) {
        auto button = std::make_unique<juce::ImageButton>(kZoomActions[i]);
        button->setImages(false, true, true, zoomPicture(kZoomGlyphs[i], false), 1.0f, juce::Colour(0x00000000), {},
                          0.8428f, juce::Colour(0x6c49dbab), zoomPicture(kZoomGlyphs[i], true), 1.0f,
                          juce::Colour(0x00000000));
        button->addListener(this);
        zoomButtons_[std::size_t(i)] = std::move(button);
    }

    typeFilter_->addChangeListener(this);
    bar_->addActionListener(this);
    morpher_->addActionListener(this);
    map_->setSelector(this);
    list_->setSelector(this);
    // The list works on the map's own records and on this object's slots through pointers, which
    // is why records can be compared by address throughout.
    list_->setRecords(&map_->data());
    list_->setSnapshots(&snapshots_);

    addAndMakeVisible(*bar_);
    addAndMakeVisible(*viewport_);
    // The list and the morph pad start hidden, leaving the map as the first view until showView
    // switches.
    addChildComponent(*list_);
    addChildComponent(*morpher_);
    addAndMakeVisible(*navigator_);
    addAndMakeVisible(*zoomSlider_);
    for (auto& button : zoomButtons_)
        addAndMakeVisible(*button);
    addAndMakeVisible(*typeFilter_);

    // The listener call is queued, so sliderValueChanged first runs after the constructor has
    // returned and the window has its layout.
    zoomSlider_->setValue(1.0, juce::sendNotificationAsync);
    updateHistoryButtons();
    // Must come after the children are created: setSize calls resized(), which dereferences all of
    // them.
    setSize(kWidth, kHeight);
}

CPresetBrowser::~CPresetBrowser()
{
    // The navigator listens to the viewport and the map: it goes first.
    navigator_.reset();
    // The list holds a pointer to the map's records, so it goes before the viewport that takes the
    // map with it.
    list_.reset();
    morpher_.reset();
    viewport_.reset();
    typeFilter_.reset();
    zoomSlider_.reset();
    bar_.reset();
    for (auto& button : zoomButtons_)
        button.reset();
}

void CPresetBrowser::paint(juce::Graphics& g) { g.fillAll(juce::Colours::white); }

void CPresetBrowser::resized()
{
    bar_->setBounds(0, 0, 640, 30);
    viewport_->setBounds(0, 30, 512, 512);
    // Map, list and morph pad share one rectangle; showView decides which of them is seen.
    list_->setBounds(0, 30, 512, 512);
    morpher_->setBounds(0, 30, 512, 512);
    navigator_->setBounds(512, 30, 128, 128);
    zoomSlider_->setBounds(512, 158, 128, 24);
    for (int i = 0; i < 4; ++i)
        zoomButtons_[std::size_t(i)]->setBounds(512 + 32 * i, 182, 34, 23);
    typeFilter_->setBounds(512, 205, 128, 336);
}

// Counts slots, not distinct presets: the same record stored in two slots counts as two.
int CPresetBrowser::filledSnapshots() const
{
    return int(std::count_if(snapshots_.begin(), snapshots_.end(), [](const auto* r) { return r != nullptr; }));
}

void CPresetBrowser::setCurrentPreset(const PresetMapRecord* record, bool alreadyLoaded)
{
    // A call that arrives while another is still in progress is dropped, so a part that reports
    // back during the update cannot start a second one. Null is dropped too, so once a preset is
    // current there is always one.
    if (busy_ != 0 || record == nullptr)
        return;
    busy_ = 1;
    if (!alreadyLoaded)
        support_.selectPresetById(record->presetId);
    current_ = record;
    support_.refreshEditor();
    map_->highlightPresets(&record, 1, true);
    map_->clearOverlay(); // the last morph's arrow belongs to the sound that was left
    map_->repaint();
    navigator_->setCurrentPreset(record);
    list_->setCurrentPreset(record);
    bar_->setPresetName(record->name);
    busy_ = 0;
}

void CPresetBrowser::moveToPreset(const PresetMapRecord* record, bool alreadyLoaded)
{
    // Choosing the current preset again neither reloads it nor adds a history entry.
    if (record == nullptr || record == current_)
        return;
    // The first preset of a session has no predecessor, so the back list stays empty.
    if (current_ != nullptr) {
        back_.push_back(current_);
        bar_->setButtonEnabled("<", true);
    }
    forward_.clear();
    bar_->setButtonEnabled(">", false);
    setCurrentPreset(record, alreadyLoaded);
}

void CPresetBrowser::syncToPreset(const PresetMapRecord* record)
{
    moveToPreset(record, true);
}

void CPresetBrowser::syncToPresetId(int presetId)
{
    // An id that is not on the map leaves the current preset and the history as they were.
    if (const PresetMapRecord* record = map_->findById(presetId))
        syncToPreset(record);
}

void CPresetBrowser::selectPreset(const PresetMapRecord* record)
{
    moveToPreset(record, false);
}

void CPresetBrowser::closeBrowser() { support_.closeMapWindow(); }

void CPresetBrowser::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != typeFilter_.get())
        return;
    const int mask = typeFilter_->getMask();
    map_->applyTypeFilter(mask);
    list_->setFilter(mask);
}

void CPresetBrowser::sliderValueChanged(juce::Slider* slider)
{
    if (slider != zoomSlider_.get())
        return;
    // The centre has to be taken with the old zoom, before setZoom changes the map's size. It is
    // kept as a fraction of the map's side, which does not depend on zoom.
    const float zoom = map_->zoom();
    const juce::Rectangle<int> view = viewport_->getViewArea();
    const int s0 = int(zoom * float(kMapSize));
    const double cx = (view.getX() + view.getWidth() * 0.5) / s0;
    const double cy = (view.getY() + view.getHeight() * 0.5) / s0;
    navigator_->holdThumbnail(true);
    map_->setZoom(float(zoomSlider_->getValue()));
    navigator_->holdThumbnail(false);
    const int s1 = int(map_->zoom() * float(kMapSize));
    const int limit = s1 - 512;
    // Keeps the view inside the map; zero is applied last, so it wins if the limit were negative.
    // With a 1024 map going from zoom 2 to 4 and a 512-wide view at x = 700, the centre is 956 /
    // 2048, which becomes 1912 of 4096, and the view moves to 1656, below the limit of 3584.
    auto place = [limit](double position) { return std::max(std::min(int(position), limit), 0); };
    viewport_->setViewPosition(place(s1 * cx - view.getWidth() / 2), place(s1 * cy - view.getHeight() / 2));
}

void CPresetBrowser::buttonClicked(juce::Button* button)
{
    for (int i = 0; i < 4; ++i)
        if (button == zoomButtons_[std::size_t(i)].get())
            actionListenerCallback(kZoomActions[i]);
}

void CPresetBrowser::updateHistoryButtons()
{
    bar_->setButtonEnabled("<", !back_.empty());
    bar_->setButtonEnabled(">", !forward_.empty());
}

void CPresetBrowser::showView(juce::Component& view)
{
    for (juce::Component* each : { static_cast<juce::Component*>(viewport_.get()),
                                   static_cast<juce::Component*>(list_.get()),
                                   static_cast<juce::Component*>(morpher_.get()) })
        each->setVisible(each == &view);
}

void CPresetBrowser::storeSnapshot(int slot)
{
    if (current_ == nullptr)
        return;
    // A filled slot is overwritten. The list sees the change through its pointer and just needs
    // the repaint below, while the morph pad is handed the record.
    snapshots_[std::size_t(slot)] = current_;
    bar_->showSnapshotFilled(kRecallActions[slot], true);
    morpher_->storeSnapshot(current_, slot);
    list_->table().repaint();
}

void CPresetBrowser::recallSnapshot(int slot)
{
    const PresetMapRecord* record = snapshots_[std::size_t(slot)];
    // Recalling an empty slot stores the current preset there instead, or does nothing when there
    // is none.
    if (record == nullptr) {
        storeSnapshot(slot);
        return;
    }
    // Bypasses moveToPreset, so both history lists survive a recall.
    setCurrentPreset(record, false);
    bar_->showSnapshotFilled(kRecallActions[slot], true);
}

void CPresetBrowser::refuseWithTooFewSnapshots(const char* what)
{
    userDialogs().showMessage(UserDialogs::Icon::Info, "Not Enough Snapshots",
                              std::string("You have to take at least two snapshots before ") + what);
}

void CPresetBrowser::actionListenerCallback(const juce::String& action)
{
    // The slider limits the value to its range, so a step in from 4.5 ends at 5.0. The map follows
    // when the queued notification is delivered.
    auto zoomBy = [this](double value) { zoomSlider_->setValue(value, juce::sendNotificationAsync); };
    if (action == "<") {
        if (!back_.empty()) {
            // The current preset changes sides before the switch. With A and B behind and C
            // current, a step back makes B current, leaves A behind and puts C in the forward
            // list.
            if (current_ != nullptr)
                forward_.push_back(current_);
            const PresetMapRecord* record = back_.back();
            back_.pop_back();
            setCurrentPreset(record, false);
        }
    } else if (action == ">") {
        if (!forward_.empty()) {
            if (current_ != nullptr)
                back_.push_back(current_);
            const PresetMapRecord* record = forward_.back();
            forward_.pop_back();
            setCurrentPreset(record, false);
        }
    } else if (action == "ZI") {
        zoomBy(zoomSlider_->getValue() + 1.0);
    } else if (action == "ZO") {
        zoomBy(zoomSlider_->getValue() - 1.0);
    } else if (action == "ZA") {
        zoomBy(1.0);
    } else if (action == "ZF") {
        zoomBy(0.5);
    } else if (action == "SM") {
        showView(*viewport_);
    } else if (action == "SL") {
        showView(*list_);
    } else if (action == "SMo") {
        if (filledSnapshots() < 2)
            refuseWithTooFewSnapshots("entering the morphing view");
        else
            showView(*morpher_);
    } else if (action == "T") {
        juce::PopupMenu menu;
        const char* items[] = { "Compare presets", "Build preset data for MDS", "Insert coordinates and save",
                                "Build background image", "MDS", "Show infos" };
        for (int i = 0; i < 6; ++i)
            menu.addItem(i + 1, items[i]);
        const int item = mapUiServices().showMenu(menu);
        if (item == ToolInsert)
            return;
        if (item == ToolMds) {
            // Returning here also skips updateHistoryButtons, which would touch members of a
            // browser that may be gone.
            runTool(item); // may delete this: nothing follows
            return;
        }
        runTool(item);
    } else {
        for (int slot = 0; slot < kMorphSlots; ++slot) {
            if (action == kRecallActions[slot])
                recallSnapshot(slot);
            else if (action == kStoreActions[slot])
                storeSnapshot(slot);
        }
    }
    updateHistoryButtons();
}

void CPresetBrowser::runTool(int item)
{
    if (item == ToolCompare) {
        if (filledSnapshots() < 2)
            refuseWithTooFewSnapshots("comparing presets");
        else
            morpher_->comparePresetsToClipboard();
    } else if (item == ToolBackground) {
        // Works on a separate copy read from the cache file, so the map on screen is not touched.
        PresetMapData data;
        if (data.load(support_.getPresetCachePath(), *support_.folderConfig(), countWalkPresets(support_)).opened)
            data.writeBackgroundImage(support_);
    } else if (item == ToolMds) {
        if (!editMapWeights())
            return;
        // Features are collected, turned into points by the scaler and saved with the presets. If
        // collecting fails nothing is saved, but the window is closed all the same.
        PresetMapData data;
        FeatureList features;
        if (data.collectFeatures(support_, features)) {
            MapPoints points;
            CMDSScalerEngine().run(points, features);
            data.insertCoordinatesAndSave(support_, points);
        }
        closeBrowser();
    }
}

bool CPresetBrowser::editMapWeights()
{
    // The dialog edits a copy, so cancelling leaves the stored weights unchanged.
    MapWeightSet weights = MapWeights::current();
    if (!mapUiServices().editWeights(*this, weights))
        return false;
    MapWeights::set("Inst", weights.instrument);
    MapWeights::set("Att", weights.attributes);
    MapWeights::set("Par", weights.parameters);
    MapWeights::set("Matx", weights.matrix);
    return true;
}

} // namespace morvox
