#pragma once
// Geometry and bitmap ids of the instrument's widget looks. The look tables the panels use and the
// artwork generator that paints the bitmaps and the skins both read these rows, so a handle, a
// knob strip or a jack socket is painted exactly where and as large as the widget draws it.
#include <array>
#include <cstddef>
#include <cstdint>

#include "BitmapIds.h"

namespace morvox::looks {

// The rows of the look tables by name, in table order.
enum class SliderLookId : int8_t {
    Effect,
    Tune,            // horizontal, across an oscillator
    ProcessorLevel,  // horizontal, shorter
    Amount,
    NarrowAmount,
    Envelope,
    Lfo,
    StepAmberB,  // sequencer steps: A for the first two of each four, B for the other two
    StepAmberA,
    StepBlueB,
    StepBlueA,
    Sequencer,
    SideLever,  // stepped, two positions across
    Lever,      // stepped, two positions
    Lever5,     // stepped, five positions
    SideSwitch,
    Toggle,
    ThreeWay,
    StepSwitch,  // the sequencer steps' three-way switches
    FiveWay,
    Count
};

enum class KnobLookId : int8_t { Large, Medium, Small, Tiny, BendWheel, BendRange, Glide, GlideSwitch, Count };

enum class SwitchLookId : int8_t {
    RoundPush,
    RedLed,
    AmberLed,
    Lever,
    RedSquare,
    GreenSquare,
    BlueSquare,
    WhiteSquare,
    Slide,
    SmallRoundPush,
    Invert,  // one per skin: Invert + skin
    Count = Invert + 3
};

enum class JackLookId : int8_t {
    Plain,      // a socket of the skin without a marker
    Normalled,  // the same, with the marker shown while its default wiring is bypassed
    Modulation,
    Count
};

enum class ButtonLookId : int8_t {
    Curve,
    CurveSelect,  // generators 1 to 4: CurveSelect + generator
    ToolFree = CurveSelect + 4,
    ToolEraser,
    ToolLine,
    ToolParable,
    ToolNoise,
    ToolSine,
    ToolSquare,
    Undo,
    Redo,
    Count
};

// The index a look's getter takes.
template <typename LookId>
constexpr int32_t lookIndex(LookId id)
{
    return static_cast<int32_t>(id);
}

struct SliderLook {
    BitmapId handle;
    BitmapId glow;  // drawn under the handle, same size
    int16_t width;
    int16_t height;
    int16_t handleWidth;
    int16_t handleHeight;
    int16_t travel;
    int16_t positions;  // 0: continuous
    bool horizontal;
    bool clickStep;
};

inline constexpr std::array<SliderLook, std::size_t(SliderLookId::Count)> kSliderLooks{{
    {BitmapId::EffectHandle, BitmapId::EffectGlow, 17, 81, 17, 13, 68, 0, false, false},
    {BitmapId::TuneHandle, BitmapId::TuneGlow, 82, 21, 17, 21, 65, 0, true, false},
    {BitmapId::TuneHandle, BitmapId::TuneGlow, 67, 21, 17, 21, 50, 0, true, false},
    {BitmapId::AmountHandle, BitmapId::AmountGlow, 18, 78, 18, 18, 60, 0, false, false},
    {BitmapId::NarrowAmountHandle, BitmapId::NarrowAmountGlow, 16, 79, 16, 19, 60, 0, false, false},
    {BitmapId::EnvelopeHandle, BitmapId::EnvelopeGlow, 17, 78, 17, 18, 60, 0, false, false},
    {BitmapId::LfoHandle, BitmapId::LfoGlow, 17, 86, 17, 18, 68, 0, false, false},
    {BitmapId::StepHandleAmberB, BitmapId::StepGlowAmberB, 17, 86, 17, 18, 68, 0, false, false},
    {BitmapId::StepHandleAmberA, BitmapId::StepGlowAmberA, 17, 86, 17, 18, 68, 0, false, false},
    {BitmapId::StepHandleBlueB, BitmapId::StepGlowBlueB, 21, 86, 21, 18, 68, 0, false, false},
    {BitmapId::StepHandleBlueA, BitmapId::StepGlowBlueA, 21, 86, 21, 18, 68, 0, false, false},
    {BitmapId::SequencerHandle, BitmapId::SequencerGlow, 12, 86, 12, 18, 68, 0, false, false},
    {BitmapId::SideLeverTip, BitmapId::SideLeverTipGlow, 14, 9, 11, 9, 4, 2, true, true},
    {BitmapId::LeverTip, BitmapId::LeverTipGlow, 18, 14, 9, 11, 6, 2, false, true},
    {BitmapId::LeverTip, BitmapId::LeverTipGlow, 22, 40, 9, 11, 28, 5, false, false},
    {BitmapId::SideSelectorTip, BitmapId::SideSelectorTipGlow, 14, 9, 11, 9, 4, 2, true, true},
    {BitmapId::SelectorTip, BitmapId::SelectorTipGlow, 18, 18, 9, 11, 6, 2, false, true},
    {BitmapId::SelectorTip, BitmapId::SelectorTipGlow, 18, 36, 9, 11, 21, 3, false, true},
    {BitmapId::SelectorTip, BitmapId::SelectorTipGlow, 18, 38, 9, 11, 27, 3, false, true},
    {BitmapId::SelectorTip, BitmapId::SelectorTipGlow, 15, 40, 9, 11, 28, 5, false, true},
}};

struct KnobLook {
    BitmapId strip;
    BitmapId second;  // shadow strip of the same geometry, or BitmapId::None
    int16_t frameWidth;
    int16_t frameHeight;
    int16_t frames;
    bool springBack;  // returns to 0.5 on release
    bool rotary;      // false: always linear dragging
    bool reversed;    // frames drawn from the last
    bool clickStep;
};

inline constexpr std::array<KnobLook, std::size_t(KnobLookId::Count)> kKnobLooks{{
    {BitmapId::LargeKnob, BitmapId::LargeKnobShadow, 47, 38, 64, false, true, false, false},
    {BitmapId::MediumKnob, BitmapId::MediumKnobShadow, 27, 24, 64, false, true, false, false},
    {BitmapId::SmallKnob, BitmapId::SmallKnobShadow, 24, 23, 64, false, true, false, false},
    {BitmapId::TinyKnob, BitmapId::TinyKnobShadow, 22, 22, 64, false, true, false, false},
    {BitmapId::BendWheel, BitmapId::None, 46, 39, 64, true, true, false, false},
    {BitmapId::BendRangeWheel, BitmapId::None, 22, 40, 64, false, false, true, false},
    {BitmapId::GlideWheel, BitmapId::None, 25, 59, 64, false, false, false, false},
    {BitmapId::ToggleLever, BitmapId::None, 16, 24, 2, false, false, false, true},
}};

// Switches, lamps and kick buttons.
struct SwitchLook {
    BitmapId strip;
    BitmapId second;
    int16_t width;
    int16_t height;
    int16_t positions;
    bool reversed;  // position n drawn from frame positions - 1 - n
};

inline constexpr std::array<SwitchLook, std::size_t(SwitchLookId::Count)> kSwitchLooks{{
    {BitmapId::RoundPush, BitmapId::RoundPushShadow, 24, 33, 2, true},
    {BitmapId::RedLed, BitmapId::None, 11, 11, 2, false},
    {BitmapId::AmberLed, BitmapId::None, 11, 11, 2, false},
    {BitmapId::ToggleLever, BitmapId::None, 16, 24, 2, false},
    {BitmapId::RedSquarePush, BitmapId::None, 12, 13, 2, false},
    {BitmapId::GreenSquarePush, BitmapId::None, 12, 13, 2, false},
    {BitmapId::BlueSquarePush, BitmapId::None, 12, 13, 2, false},
    {BitmapId::WhiteSquarePush, BitmapId::None, 12, 13, 2, false},
    {BitmapId::SlideSwitch, BitmapId::None, 21, 5, 2, false},
    {BitmapId::SmallRoundPush, BitmapId::None, 13, 13, 2, true},
    {BitmapId::InvertLever, BitmapId::None, 17, 26, 2, false},
    {nthOf(BitmapId::InvertLever, 1), BitmapId::None, 17, 26, 2, false},
    {nthOf(BitmapId::InvertLever, 2), BitmapId::None, 17, 26, 2, false},
}};

struct JackLook {
    BitmapId bitmap;  // BitmapId::None: the socket is painted in the skin
    BitmapId second;  // keyed marker over an input whose default wiring is bypassed
    int16_t width;
    int16_t height;
    int16_t frames;
};

inline constexpr std::array<JackLook, std::size_t(JackLookId::Count)> kJackLooks{{
    {BitmapId::None, BitmapId::None, 19, 19, 1},
    {BitmapId::None, BitmapId::BypassMarker, 19, 19, 1},
    {BitmapId::ModulationJack, BitmapId::None, 20, 20, 64},
}};

struct ButtonLook {
    BitmapId strip;
    int16_t frameWidth;  // -1: the bitmap's width
    int16_t frameHeight; // -1: half the bitmap's height
    BitmapId disabled;    // picture shown while disabled, or BitmapId::None
};

inline constexpr std::array<ButtonLook, std::size_t(ButtonLookId::Count)> kButtonLooks{{
    {BitmapId::CurveButton, -1, -1, BitmapId::None},
    {BitmapId::CurveSelect, 20, 20, BitmapId::None},
    {nthOf(BitmapId::CurveSelect, 1), 20, 20, BitmapId::None},
    {nthOf(BitmapId::CurveSelect, 2), 20, 20, BitmapId::None},
    {nthOf(BitmapId::CurveSelect, 3), 20, 20, BitmapId::None},
    {BitmapId::ToolFree, 20, 20, BitmapId::None},
    {BitmapId::ToolEraser, 20, 20, BitmapId::None},
    {BitmapId::ToolLine, 20, 20, BitmapId::None},
    {BitmapId::ToolParable, 20, 20, BitmapId::None},
    {BitmapId::ToolNoise, 20, 20, BitmapId::None},
    {BitmapId::ToolSine, 20, 20, BitmapId::None},
    {BitmapId::ToolSquare, 20, 20, BitmapId::None},
    {BitmapId::Undo, 20, 20, BitmapId::UndoDisabled},
    {BitmapId::Redo, 20, 20, BitmapId::RedoDisabled},
}};

// The tracking-curve buttons' strip is 12 x 40: two frames of 12 x 20.
inline constexpr int16_t kCurveButtonWidth = 12;
inline constexpr int16_t kCurveButtonHeight = 20;

} // namespace morvox::looks
