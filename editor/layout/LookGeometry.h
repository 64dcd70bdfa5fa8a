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
    int16_t positions = 0;  // 0: continuous
    bool horizontal = false;
    bool clickStep = false;
};

inline constexpr std::array<SliderLook, std::size_t(SliderLookId::Count)> kSliderLooks{{
    {.handle = BitmapId::EffectHandle, .glow = BitmapId::EffectGlow, .width = 17, .height = 81, .handleWidth = 17,
     .handleHeight = 13, .travel = 68},
    {.handle = BitmapId::TuneHandle, .glow = BitmapId::TuneGlow, .width = 82, .height = 21, .handleWidth = 17,
     .handleHeight = 21, .travel = 65, .horizontal = true},
    {.handle = BitmapId::TuneHandle, .glow = BitmapId::TuneGlow, .width = 67, .height = 21, .handleWidth = 17,
     .handleHeight = 21, .travel = 50, .horizontal = true},
    {.handle = BitmapId::AmountHandle, .glow = BitmapId::AmountGlow, .width = 18, .height = 78, .handleWidth = 18,
     .handleHeight = 18, .travel = 60},
    {.handle = BitmapId::NarrowAmountHandle, .glow = BitmapId::NarrowAmountGlow, .width = 16, .height = 79,
     .handleWidth = 16, .handleHeight = 19, .travel = 60},
    {.handle = BitmapId::EnvelopeHandle, .glow = BitmapId::EnvelopeGlow, .width = 17, .height = 78, .handleWidth = 17,
     .handleHeight = 18, .travel = 60},
    {.handle = BitmapId::LfoHandle, .glow = BitmapId::LfoGlow, .width = 17, .height = 86, .handleWidth = 17,
     .handleHeight = 18, .travel = 68},
    {.handle = BitmapId::StepHandleAmberB, .glow = BitmapId::StepGlowAmberB, .width = 17, .height = 86,
     .handleWidth = 17, .handleHeight = 18, .travel = 68},
    {.handle = BitmapId::StepHandleAmberA, .glow = BitmapId::StepGlowAmberA, .width = 17, .height = 86,
     .handleWidth = 17, .handleHeight = 18, .travel = 68},
    {.handle = BitmapId::StepHandleBlueB, .glow = BitmapId::StepGlowBlueB, .width = 21, .height = 86,
     .handleWidth = 21, .handleHeight = 18, .travel = 68},
    {.handle = BitmapId::StepHandleBlueA, .glow = BitmapId::StepGlowBlueA, .width = 21, .height = 86,
     .handleWidth = 21, .handleHeight = 18, .travel = 68},
    {.handle = BitmapId::SequencerHandle, .glow = BitmapId::SequencerGlow, .width = 12, .height = 86,
     .handleWidth = 12, .handleHeight = 18, .travel = 68},
    {.handle = BitmapId::SideLeverTip, .glow = BitmapId::SideLeverTipGlow, .width = 14, .height = 9,
     .handleWidth = 11, .handleHeight = 9, .travel = 4, .positions = 2, .horizontal = true, .clickStep = true},
    {.handle = BitmapId::LeverTip, .glow = BitmapId::LeverTipGlow, .width = 18, .height = 14, .handleWidth = 9,
     .handleHeight = 11, .travel = 6, .positions = 2, .clickStep = true},
    {.handle = BitmapId::LeverTip, .glow = BitmapId::LeverTipGlow, .width = 22, .height = 40, .handleWidth = 9,
     .handleHeight = 11, .travel = 28, .positions = 5},
    {.handle = BitmapId::SideSelectorTip, .glow = BitmapId::SideSelectorTipGlow, .width = 14, .height = 9,
     .handleWidth = 11, .handleHeight = 9, .travel = 4, .positions = 2, .horizontal = true, .clickStep = true},
    {.handle = BitmapId::SelectorTip, .glow = BitmapId::SelectorTipGlow, .width = 18, .height = 18, .handleWidth = 9,
     .handleHeight = 11, .travel = 6, .positions = 2, .clickStep = true},
    {.handle = BitmapId::SelectorTip, .glow = BitmapId::SelectorTipGlow, .width = 18, .height = 36, .handleWidth = 9,
     .handleHeight = 11, .travel = 21, .positions = 3, .clickStep = true},
    {.handle = BitmapId::SelectorTip, .glow = BitmapId::SelectorTipGlow, .width = 18, .height = 38, .handleWidth = 9,
     .handleHeight = 11, .travel = 27, .positions = 3, .clickStep = true},
    {.handle = BitmapId::SelectorTip, .glow = BitmapId::SelectorTipGlow, .width = 15, .height = 40, .handleWidth = 9,
     .handleHeight = 11, .travel = 28, .positions = 5, .clickStep = true},
}};

struct KnobLook {
    BitmapId strip;
    BitmapId second = BitmapId::None;  // shadow strip of the same geometry, or BitmapId::None
    int16_t frameWidth;
    int16_t frameHeight;
    int16_t frames;
    bool springBack = false;  // returns to 0.5 on release
    bool rotary = true;       // false: always linear dragging
    bool reversed = false;    // frames drawn from the last
    bool clickStep = false;
};

inline constexpr std::array<KnobLook, std::size_t(KnobLookId::Count)> kKnobLooks{{
    {.strip = BitmapId::LargeKnob, .second = BitmapId::LargeKnobShadow, .frameWidth = 47, .frameHeight = 38,
     .frames = 64},
    {.strip = BitmapId::MediumKnob, .second = BitmapId::MediumKnobShadow, .frameWidth = 27, .frameHeight = 24,
     .frames = 64},
    {.strip = BitmapId::SmallKnob, .second = BitmapId::SmallKnobShadow, .frameWidth = 24, .frameHeight = 23,
     .frames = 64},
    {.strip = BitmapId::TinyKnob, .second = BitmapId::TinyKnobShadow, .frameWidth = 22, .frameHeight = 22,
     .frames = 64},
    {.strip = BitmapId::BendWheel, .frameWidth = 46, .frameHeight = 39, .frames = 64, .springBack = true},
    {.strip = BitmapId::BendRangeWheel, .frameWidth = 22, .frameHeight = 40, .frames = 64, .rotary = false,
     .reversed = true},
    {.strip = BitmapId::GlideWheel, .frameWidth = 25, .frameHeight = 59, .frames = 64, .rotary = false},
    {.strip = BitmapId::ToggleLever, .frameWidth = 16, .frameHeight = 24, .frames = 2, .rotary = false,
     .clickStep = true},
}};

// Switches, lamps and kick buttons.
struct SwitchLook {
    BitmapId strip;
    BitmapId second = BitmapId::None;
    int16_t width;
    int16_t height;
    int16_t positions;
    bool reversed = false;  // position n drawn from frame positions - 1 - n
};

inline constexpr std::array<SwitchLook, std::size_t(SwitchLookId::Count)> kSwitchLooks{{
    {.strip = BitmapId::RoundPush, .second = BitmapId::RoundPushShadow, .width = 24, .height = 33, .positions = 2,
     .reversed = true},
    {.strip = BitmapId::RedLed, .width = 11, .height = 11, .positions = 2},
    {.strip = BitmapId::AmberLed, .width = 11, .height = 11, .positions = 2},
    {.strip = BitmapId::ToggleLever, .width = 16, .height = 24, .positions = 2},
    {.strip = BitmapId::RedSquarePush, .width = 12, .height = 13, .positions = 2},
    {.strip = BitmapId::GreenSquarePush, .width = 12, .height = 13, .positions = 2},
    {.strip = BitmapId::BlueSquarePush, .width = 12, .height = 13, .positions = 2},
    {.strip = BitmapId::WhiteSquarePush, .width = 12, .height = 13, .positions = 2},
    {.strip = BitmapId::SlideSwitch, .width = 21, .height = 5, .positions = 2},
    {.strip = BitmapId::SmallRoundPush, .width = 13, .height = 13, .positions = 2, .reversed = true},
    {.strip = BitmapId::InvertLever, .width = 17, .height = 26, .positions = 2},
    {.strip = nthOf(BitmapId::InvertLever, 1), .width = 17, .height = 26, .positions = 2},
    {.strip = nthOf(BitmapId::InvertLever, 2), .width = 17, .height = 26, .positions = 2},
}};

struct JackLook {
    BitmapId bitmap = BitmapId::None;  // BitmapId::None: the socket is painted in the skin
    BitmapId second = BitmapId::None;  // keyed marker over an input whose default wiring is bypassed
    int16_t width;
    int16_t height;
    int16_t frames;
};

inline constexpr std::array<JackLook, std::size_t(JackLookId::Count)> kJackLooks{{
    {.width = 19, .height = 19, .frames = 1},
    {.second = BitmapId::BypassMarker, .width = 19, .height = 19, .frames = 1},
    {.bitmap = BitmapId::ModulationJack, .width = 20, .height = 20, .frames = 64},
}};

struct ButtonLook {
    BitmapId strip;
    int16_t frameWidth;  // -1: the bitmap's width
    int16_t frameHeight;  // -1: half the bitmap's height
    BitmapId disabled = BitmapId::None;  // picture shown while disabled, or none
};

inline constexpr std::array<ButtonLook, std::size_t(ButtonLookId::Count)> kButtonLooks{{
    {.strip = BitmapId::CurveButton, .frameWidth = -1, .frameHeight = -1},
    {.strip = BitmapId::CurveSelect, .frameWidth = 20, .frameHeight = 20},
    {.strip = nthOf(BitmapId::CurveSelect, 1), .frameWidth = 20, .frameHeight = 20},
    {.strip = nthOf(BitmapId::CurveSelect, 2), .frameWidth = 20, .frameHeight = 20},
    {.strip = nthOf(BitmapId::CurveSelect, 3), .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::ToolFree, .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::ToolEraser, .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::ToolLine, .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::ToolParable, .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::ToolNoise, .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::ToolSine, .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::ToolSquare, .frameWidth = 20, .frameHeight = 20},
    {.strip = BitmapId::Undo, .frameWidth = 20, .frameHeight = 20, .disabled = BitmapId::UndoDisabled},
    {.strip = BitmapId::Redo, .frameWidth = 20, .frameHeight = 20, .disabled = BitmapId::RedoDisabled},
}};

// The tracking-curve buttons' strip is 12 x 40: two frames of 12 x 20.
inline constexpr int16_t kCurveButtonWidth = 12;
inline constexpr int16_t kCurveButtonHeight = 20;

} // namespace morvox::looks
