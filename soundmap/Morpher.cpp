/*
 * Blends up to four stored programs by the pointer's distance to each slot's centre and hands the
 * blend to the plug-in. A slot counts once its record is non-null; its values come from the
 * program copied beside it. A press computes the blend and replaces the whole program, a drag
 * computes it afresh from the same sources, and the release leaves an arrow behind. init must come
 * before a press, since it supplies the host, the support and the arrows.
 */
#include "Morpher.h"

#include "MapGlobals.h"
#include "MapUiServices.h"
#include "MapView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace morvox {

namespace {

// Floor for the distance, so a pointer right on a centre gives the weight 1 / 0.000001 = 1000000
// instead of a division by zero.
constexpr float kNearestDistance = 0.000001f;
constexpr juce::uint32 kCaptionColour = 0xffdce0df;
constexpr const char* kSlotNames[kMorphSlots] = { "North", "East", "South", "West" };

void clearNameAndPath(ProgramRecord& program)
{
    program.name[0] = 0;
    program.path[0] = 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void CMorphEngine::morph(ProgramRecord& result, const ProgramRecord* sources, const float* weights, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += weights[i];
    // Written as a negation so that a NaN sum returns here too.
    if (!(sum > 0.0f) || support_ == nullptr)
        return;
    int steps = 0;
    // The walk starts from -1 and ends at a negative index; the step count ends it after 65536
    // visits if the support keeps returning indices.
    for (int p = support_->nextParameter(-1); p >= 0 && steps <= 0xFFFF; p = support_->nextParameter(p), ++steps) {
        float value = 0.0f;
        if (support_->isDiscreteParameter(p)) {
            float best = 0.0f;
            // Strictly greater, so weights 0.5, 2, 2 pick slot 1, and a slot of weight 0 is not
            // picked.
            for (int i = 0; i < count; ++i)
                if (weights[i] > best) {
                    best = weights[i];
                    value = support_->getProgramParameter(p, &sources[i]);
                }
        } else {
            for (int i = 0; i < count; ++i)
                if (weights[i] > 0.0f)
                    value += support_->getProgramParameter(p, &sources[i]) * weights[i];
            // The sum covers every weight passed in, so weights must not be negative. Values 0.2
            // and 0.6 at weights 1 and 3 give 2.0 / 4 = 0.5.
            value /= sum;
        }
        support_->setProgramParameter(p, &result, value);
    }
}

// ---------------------------------------------------------------------------------------------

void drawMorphArrow(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    const juce::Point<float> middle = from + (to - from) * 0.5f;
    g.drawArrow(juce::Line<float>(from, middle), thickness, 8.0f, 10.0f);
    // Starts just before the middle to overlap the tip of the head: on a 100 pixel line the head
    // ends at 50 and this part begins at 49.
    g.drawLine(juce::Line<float>(from + (to - from) * 0.49f, to), thickness);
}

void CMorpherArrowsComponent::attach(juce::Component& host, const std::array<juce::Point<float>, kMorphSlots>& centres)
{
    // Keeps the address, not a copy: the array must outlive this component's painting, and later
    // changes to it show at the next paint.
    centres_ = &centres;
    // Mouse events pass through to the host, whose handlers drive the morph.
    setInterceptsMouseClicks(false, false);
    host.addChildComponent(this);
}

void CMorpherArrowsComponent::show(juce::Point<float> point, int mask)
{
    // Taken anew at each press, so a resized host is covered in full and overlay coordinates equal
    // host coordinates.
    if (auto* host = getParentComponent())
        setBounds(host->getLocalBounds());
    start_ = pointer_ = point;
    mask_ = mask;
    setVisible(true);
    toFront(false);
    repaint();
}

void CMorpherArrowsComponent::setPointer(juce::Point<float> point)
{
    pointer_ = point;
    repaint();
}

void CMorpherArrowsComponent::paint(juce::Graphics& g)
{
    if (centres_ == nullptr)
        return;
    g.setColour(juce::Colour(0xffff0000));
    for (int i = 0; i < kMorphSlots; ++i)
        if ((mask_ >> i) & 1)
            drawMorphArrow(g, (*centres_)[std::size_t(i)], pointer_, 1.0f);
    g.setColour(juce::Colour(0xff008000));
    drawMorphArrow(g, start_, pointer_, 1.0f);
}

// ---------------------------------------------------------------------------------------------

juce::MouseCursor morphCursor()
{
    juce::Image picture(juce::Image::ARGB, 16, 16, true);
    juce::Graphics g(picture);
    g.setColour(juce::Colours::white);
    // The wider white ring leaves a rim on both sides of the black one, which keeps the cursor
    // visible on dark and light ground.
    g.drawEllipse(2.5f, 2.5f, 11.0f, 11.0f, 3.0f);
    g.setColour(juce::Colours::black);
    g.drawEllipse(2.5f, 2.5f, 11.0f, 11.0f, 1.0f);
    g.fillRect(7, 7, 2, 2);
    return juce::MouseCursor(picture, 8, 8);
}

CMorpherUtil::~CMorpherUtil() = default;

void CMorpherUtil::init(juce::Component& host, ISoundMapSupport& support)
{
    // Host and support are kept as plain pointers, so both must outlive the morphing.
    host_ = &host;
    support_ = &support;
    engine_.setSupport(&support);
    arrows_ = std::make_unique<CMorpherArrowsComponent>();
    arrows_->attach(host, centres);
    for (int slot = 0; slot < kMorphSlots; ++slot) {
        records[std::size_t(slot)] = nullptr;
        ProgramRecord& source = sources[std::size_t(slot)];
        // Gives an empty slot a valid program, though its null record keeps it out of the blend.
        source = support.getDefaultProgram();
        source.controlMapId = 0;
        clearNameAndPath(source);
    }
    clearNameAndPath(result_);
    host.setMouseCursor(morphCursor());
}

int CMorpherUtil::filledMask() const
{
    int mask = 0;
    // Bit i stands for slot i: North and South filled give 0b0101.
    for (int i = 0; i < kMorphSlots; ++i)
        if (records[std::size_t(i)] != nullptr)
            mask |= 1 << i;
    return mask;
}

juce::Point<float> CMorpherUtil::fractionOf(juce::Point<float> point) const
{
    // At least 1, so a host without a size does not divide by zero. Fractions let the finished
    // arrow follow a resize: x = 256 of 512 is 0.5, drawn at 400 when the host is 800 wide.
    const float w = float(std::max(1, host_->getWidth()));
    const float h = float(std::max(1, host_->getHeight()));
    return { point.x / w, point.y / h };
}

void CMorpherUtil::computeMorph(float x, float y)
{
    std::array<float, kMorphSlots> weights {};
    int first = -1;
    for (int i = 0; i < kMorphSlots; ++i) {
        if (records[std::size_t(i)] == nullptr)
            continue;
        const float dx = x - centres[std::size_t(i)].x;
        const float dy = y - centres[std::size_t(i)].y;
        // Inverse distance: sources 100 and 300 pixels away weigh 0.01 and 0.0033, so the nearer
        // one counts three times as much. Empty slots keep the weight 0.
        weights[std::size_t(i)] = 1.0f / std::max(std::sqrt(dx * dx + dy * dy), kNearestDistance);
        if (first < 0)
            first = i;
    }
    if (first < 0)
        return;
    // The lowest filled slot is the base: whatever the parameter walk does not visit keeps that
    // source's value. The copy must precede both the clearing of the name and the engine's writes.
    result_ = sources[std::size_t(first)];
    // A morph is no stored preset: it carries no preset's name or place.
    clearNameAndPath(result_);
    engine_.morph(result_, sources.data(), weights.data(), kMorphSlots);
}

void CMorpherUtil::applyMorph()
{
    // Held over both the read of the control map id and the replacement, and released on return.
    const ProcessLockGuard lock(*support_->processLock());
    // The MIDI control map is the user's choice, not part of a sound.
    result_.controlMapId = support_->getCurrentProgram().controlMapId;
    support_->setCurrentProgram(result_);
}

void CMorpherUtil::applyLiveParameters()
{
    int steps = 0;
    for (int p = support_->nextParameter(-1); p >= 0 && steps <= 0xFFFF; p = support_->nextParameter(p), ++steps)
        if (support_->isAutomatableParameter(p))
            support_->setProgramParameter(p, nullptr, support_->getProgramParameter(p, &result_));
}

void CMorpherUtil::beginMorphAt(juce::Point<float> point)
{
    // Nothing to morph between (a pad whose snapshots are gone): the program stays.
    const int mask = filledMask();
    // Checked before any state changes, so a refused press starts no drag and leaves the last
    // arrow in place.
    if (mask == 0 || host_ == nullptr)
        return;
    dragging_ = true;
    overlayShown_ = false;
    computeMorph(point.x, point.y);
    applyMorph();
    // Comes after applyMorph has replaced the program and let go of the process lock.
    support_->refreshEditor();
    arrows_->show(point, mask);
    press_ = last_ = fractionOf(point);
    host_->repaint();
}

void CMorpherUtil::dragMorphAt(juce::Point<float> point)
{
    if (!dragging_)
        return;
    computeMorph(point.x, point.y);
    applyLiveParameters();
    arrows_->setPointer(point);
    last_ = fractionOf(point);
}

void CMorpherUtil::endMorphNow()
{
    // Hidden even when no drag is running; the pointer is null until init has run.
    if (arrows_)
        arrows_->setVisible(false);
    if (!dragging_)
        return;
    dragging_ = false;
    overlayShown_ = true;
    if (host_ != nullptr)
        host_->repaint();
}

void CMorpherUtil::clearOverlay()
{
    if (!overlayShown_)
        return;
    overlayShown_ = false;
    if (host_ != nullptr)
        host_->repaint();
}

void CMorpherUtil::paintOverlay(juce::Graphics& g)
{
    if (!overlayShown_ || host_ == nullptr)
        return;
    const juce::Graphics::ScopedSaveState state(g);
    // Turns the stored fractions back into pixels of the host's present size.
    const float w = float(host_->getWidth()), h = float(host_->getHeight());
    g.setColour(juce::Colour(0xff00ffff));
    drawMorphArrow(g, { press_.x * w, press_.y * h }, { last_.x * w, last_.y * h }, 3.0f);
}

// ---------------------------------------------------------------------------------------------

namespace {

// One row of the pad's fixed layout, in pixels. centre is the point distances are measured from;
// button is a top left corner.
struct PadSlot
{
    const char* labelName;
    juce::Rectangle<int> label;
    const char* buttonName;
    juce::Point<int> button;
    const char* caption;
    juce::Rectangle<int> captionArea;
    const char* action;
    juce::Point<float> centre;
};

// The row index is the slot number: North, East, South, West. The digits in the names follow
// another order, so slot 1 is "snap4"; do not derive a slot from them.
const PadSlot padSlots[kMorphSlots] = {
    { "snap2", { 272, 72, 104, 16 }, "Preset Map btn2", { 240, 33 }, "Snap #2", { 295, 55, 57, 14 }, "FN", { 256, 32 } },
    { "snap4", { 360, 296, 104, 16 }, "Preset Map btn4", { 447, 240 }, "Snap #4", { 403, 276, 57, 14 }, "FE", { 480, 256 } },
    { "snap3", { 128, 440, 104, 16 }, "Preset Map btn3", { 240, 447 }, "Snap #3", { 151, 424, 57, 14 }, "FS", { 256, 480 } },
    { "snap1", { 40, 224, 104, 16 }, "Preset Map btn1", { 34, 240 }, "Snap #1", { 59, 204, 57, 14 }, "FW", { 32, 256 } },
};

juce::Image drawPad()
{
    juce::Image picture(juce::Image::RGB, CMorpherComponent::kSize, CMorpherComponent::kSize, true);
    juce::Graphics g(picture);
    g.fillAll(mapThemeDark);
    g.setColour(mapThemeLight.withAlpha(0.12f));
    // Four rings of radius 64, 128, 192 and 256 around the middle; the last one touches the edges.
    for (int r = 64; r <= 256; r += 64)
        g.drawEllipse(256.0f - float(r), 256.0f - float(r), 2.0f * float(r), 2.0f * float(r), 1.0f);
    g.drawLine(256.0f, 32.0f, 256.0f, 480.0f, 1.0f);
    g.drawLine(32.0f, 256.0f, 480.0f, 256.0f, 1.0f);
    g.setColour(mapThemeLight.withAlpha(0.3f));
    for (const auto& slot : padSlots)
        g.drawEllipse(slot.centre.x - 20.0f, slot.centre.y - 20.0f, 40.0f, 40.0f, 1.5f);
    return picture;
}

} // namespace

CMorpherComponent::CMorpherComponent(ISoundMapSupport& support) : pad_(drawPad())
{
    for (int slot = 0; slot < kMorphSlots; ++slot) {
        const PadSlot& layout = padSlots[slot];
        auto label = std::make_unique<juce::Label>(layout.labelName, kEmptyLabel);
        label->setFont(juce::Font(15.0f));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setEditable(false, false, false);
        label->setColour(juce::Label::textColourId, juce::Colour(kCaptionColour));
        label->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
        addAndMakeVisible(*label);
        labels_[std::size_t(slot)] = std::move(label);

        auto button = std::make_unique<PresetMapButton>(layout.buttonName);
        button->addListener(this);
        // Added hidden; storeSnapshot shows it once the slot is filled.
        addChildComponent(*button);
        buttons_[std::size_t(slot)] = std::move(button);
        centres[std::size_t(slot)] = layout.centre;
    }
    init(*this, support);
    // Must follow the loop: setting the size calls resized, which uses every label and button.
    setSize(kSize, kSize);
}

// Defined here because the header only declares PresetMapButton, and destroying the buttons needs
// the full type.
CMorpherComponent::~CMorpherComponent() = default;

void CMorpherComponent::storeSnapshot(const PresetMapRecord* record, int slot)
{
    if (slot < 0 || slot >= kMorphSlots || record == nullptr)
        return;
    const auto i = std::size_t(slot);
    // The record is kept by address, so its owner must keep it alive and in place while it fills
    // the slot.
    records[i] = record;
    labels_[i]->setText(juce::String(record->name), juce::sendNotificationAsync);
    buttons_[i]->setType(record->instrumentType);
    buttons_[i]->repaint();
    buttons_[i]->setVisible(true);
    // The sound is copied from the running program, not looked up through the record, so the
    // caller has to make the preset current first.
    sources[i] = support_->getCurrentProgram();
}

juce::String CMorpherComponent::comparisonText() const
{
    std::ostringstream text;
    text << "\n\n\nCouple, Dist. carte\n";
    // Visits each pair once, at most six, and skips those with an empty slot. Positions (0, 0) and
    // (300, 400) give 500.
    for (int i = 0; i < kMorphSlots - 1; ++i)
        for (int j = i + 1; j < kMorphSlots; ++j) {
            const PresetMapRecord* a = records[std::size_t(i)];
            const PresetMapRecord* b = records[std::size_t(j)];
            if (a == nullptr || b == nullptr)
                continue;
            const float dy = a->y - b->y, dx = a->x - b->x;
            text << kSlotNames[i] << "-" << kSlotNames[j] << ", " << std::sqrt(dy * dy + dx * dx) << "\n";
        }
    return juce::String(text.str());
}

void CMorpherComponent::comparePresetsToClipboard() { mapUiServices().copyTextToClipboard(comparisonText()); }

void CMorpherComponent::buttonClicked(juce::Button* button)
{
    for (int slot = 0; slot < kMorphSlots; ++slot)
        if (button == buttons_[std::size_t(slot)].get())
            sendActionMessage(padSlots[slot].action);
}

void CMorpherComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
    g.drawImage(pad_, getLocalBounds().toFloat().withSize(float(kSize), float(kSize)));
    g.setColour(juce::Colour(kCaptionColour));
    g.setFont(juce::Font(15.0f));
    for (const auto& slot : padSlots)
        g.drawText(slot.caption, slot.captionArea, juce::Justification::centred, false);
    // Last, so that the arrow lies over the pad and its captions.
    paintOverlay(g);
}

void CMorpherComponent::resized()
{
    for (int slot = 0; slot < kMorphSlots; ++slot) {
        labels_[std::size_t(slot)]->setBounds(padSlots[slot].label);
        buttons_[std::size_t(slot)]->setBounds(padSlots[slot].button.x, padSlots[slot].button.y, 32, 32);
    }
}

void CMorpherComponent::mouseDown(const juce::MouseEvent& event) { beginMorph(event); }
void CMorpherComponent::mouseDrag(const juce::MouseEvent& event) { dragMorph(event); }
void CMorpherComponent::mouseUp(const juce::MouseEvent& event) { endMorph(event); }

} // namespace morvox
