#pragma once
// Morphing: up to four source presets sit at points of a host component (the map view or the
// pad); the nearer the pointer is to a source, the more that source weighs in the program that is
// applied to the plug-in. The whole program is applied under the process lock on the press; while
// dragging only the automatable parameters are written, which reach the sound engine through the
// plug-in's own parameter path (its engine queue). [message thread]
#include "PresetMapData.h"
#include "ProgramRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace morvox {

inline constexpr int kMorphSlots = 4;

class PresetMapButton;

// The morph of every parameter the support's walk visits.
class CMorphEngine
{
public:
    explicit CMorphEngine(ISoundMapSupport* support = nullptr) : support_(support) {}
    virtual ~CMorphEngine() = default;
    void setSupport(ISoundMapSupport* support) { support_ = support; }

    // Continuous parameters: the weighted mean of the sources with a weight above 0. Choices (the
    // support's discrete parameters): the value of the source with the greatest weight, the lower
    // slot on a tie. Stored into result only. Nothing when the weights sum to 0.
    void morph(ProgramRecord& result, const ProgramRecord* sources, const float* weights, int count);

private:
    ISoundMapSupport* support_;
};

// Draws, while a morph is pressed, a red arrow from each source to the pointer and a green one from
// the press point to the pointer.
class CMorpherArrowsComponent final : public juce::Component
{
public:
    void attach(juce::Component& host, const std::array<juce::Point<float>, kMorphSlots>& centres);
    void show(juce::Point<float> point, int mask);
    void setPointer(juce::Point<float> point);
    void paint(juce::Graphics& g) override;

    int mask() const { return mask_; }

private:
    const std::array<juce::Point<float>, kMorphSlots>* centres_ = nullptr;
    juce::Point<float> start_, pointer_;
    int mask_ = 0;
};

// An arrow whose head sits in the middle of the line, pointing to the end.
void drawMorphArrow(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness);

class CMorpherUtil
{
public:
    virtual ~CMorpherUtil();

    void init(juce::Component& host, ISoundMapSupport& support);

    // The host's mouse handlers call these after their own handling; points in host pixels.
    void beginMorph(const juce::MouseEvent& event) { beginMorphAt(event.position); }
    void dragMorph(const juce::MouseEvent& event) { dragMorphAt(event.position); }
    void endMorph(const juce::MouseEvent&) { endMorphNow(); }
    void beginMorphAt(juce::Point<float> point);
    void dragMorphAt(juce::Point<float> point);
    void endMorphNow();

    void paintOverlay(juce::Graphics& g);
    // The browser clears the last drag's arrow when a new current preset is set.
    void clearOverlay();

    void computeMorph(float x, float y);

    const ProgramRecord& morphResult() const { return result_; }
    bool isDragging() const { return dragging_; }
    bool isOverlayShown() const { return overlayShown_; }
    const CMorpherArrowsComponent& arrows() const { return *arrows_; }

    // Written directly by the map's pick and the pad's snapshots.
    std::array<const PresetMapRecord*, kMorphSlots> records {};
    std::array<juce::Point<float>, kMorphSlots> centres {};
    std::array<ProgramRecord, kMorphSlots> sources {};

protected:
    ISoundMapSupport* support_ = nullptr;

private:
    void applyMorph();
    void applyLiveParameters();
    int filledMask() const;
    juce::Point<float> fractionOf(juce::Point<float> point) const;

    std::unique_ptr<CMorpherArrowsComponent> arrows_;
    ProgramRecord result_ {};
    CMorphEngine engine_;
    bool dragging_ = false;
    bool overlayShown_ = false;
    juce::Point<float> press_, last_;
    juce::Component* host_ = nullptr;
};

// The morph cursor: 16 x 16, hotspot in the middle.
juce::MouseCursor morphCursor();

// The morph pad: the browser's four snapshots at the middle of its edges (N, E, S, W).
class CMorpherComponent final : public juce::Component,
                                public CMorpherUtil,
                                public juce::ActionBroadcaster,
                                public juce::Button::Listener
{
public:
    static constexpr int kSize = 512;
    static constexpr const char* kEmptyLabel = "<no preset loaded>";

    explicit CMorpherComponent(ISoundMapSupport& support);
    ~CMorpherComponent() override;

    // Takes the plug-in's current program (unsaved changes included) as the slot's source.
    void storeSnapshot(const PresetMapRecord* record, int slot);
    // Pair distances of the snapshots on the map, as text on the clipboard.
    void comparePresetsToClipboard();
    juce::String comparisonText() const;

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

    juce::Label& label(int slot) { return *labels_[std::size_t(slot)]; }
    PresetMapButton& button(int slot) { return *buttons_[std::size_t(slot)]; }

private:
    std::array<std::unique_ptr<juce::Label>, kMorphSlots> labels_;
    std::array<std::unique_ptr<PresetMapButton>, kMorphSlots> buttons_;
    juce::Image pad_;
};

} // namespace morvox
