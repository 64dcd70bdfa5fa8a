#pragma once
// The front panel's layout: every widget of the synth, sequencer and keyboard panels with its look,
// binding and position, the module frames painted in the skins, the flaps and the keyboard strips.
// The panels build their widgets from these rows, and the artwork generator paints the sockets,
// slots, scales, frames and captions of the skins from the same rows, so the two cannot drift.
//
// Positions are in the module panel's own coordinates; the panels sit in the root panel at
// y 53 (synth), 543 (sequencer) and 823 (keyboard), and the root panel's row r is row r + 27 of
// a skin bitmap (the toolbar covers rows 0 to 26).
#include <array>
#include <cstdint>
#include <span>

#include "JackNames.h"
#include "LookGeometry.h"
#include "ParamTable.h"

namespace morvox::layout {

enum class Kind : uint8_t {
    Slider,
    Knob,
    Switch,
    Lamp,
    Kick,       // kick button, switch look
    Button,     // button look, bound to a tag
    Input,      // cable input, bound to its cable parameter
    Output,     // cable output, bound to its output index
    ModInput,   // cable input with an amount ring, bound to its cable and its level parameter
    CurveView,  // the small tracking-curve view
    Keyboard,   // the on-screen keyboard
    HitZone,    // invisible click area
};

// The lists a panel keeps besides its child list.
enum class Under : uint8_t {
    None,
    SkinLamp,    // lamp whose look follows the skin
    SkinSwitch,  // switch whose look is 10 + skin
    Effects,     // under the effects flap
    Tracking,    // under the tracking flap
};

struct Widget {
    Kind kind;
    int8_t look;     // index into the look table of the kind; -1 for none
    int16_t id;      // parameter, output index, lamp id or button tag
    int16_t level;   // modulation input: its level parameter; else -1
    int16_t x;
    int16_t y;
    int16_t width;   // 0: the look's size
    int16_t height;
    const char* label;    // jack name in the cable menus
    const char* caption;  // text painted beside the widget in the skins
    int8_t colour;        // rope colour index of an output
    Under list;
};

// A run of rows created together; jacks of a section share its group name.
struct Section {
    const char* title;
    const char* group;
    int16_t first;
    int16_t count;
};

struct Rect {
    int16_t left;
    int16_t top;
    int16_t right;   // exclusive
    int16_t bottom;  // exclusive
    constexpr int16_t width() const { return int16_t(right - left); }
    constexpr int16_t height() const { return int16_t(bottom - top); }
    constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    constexpr bool contains(const Rect& r) const
    {
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
};

// A module as the skins paint it: a framed plate with its title, printed at the top unless
// the widgets fill the top: then titleAt rows further down.
struct ModuleFrame {
    const char* title;
    Rect rect;
    int16_t titleAt = 0;
};

inline constexpr Rect kRootPanel{0, 0, 920, 1093};
inline constexpr Rect kSynthPanel{0, 53, 920, 543};
inline constexpr Rect kSequencerPanel{0, 543, 920, 823};
inline constexpr Rect kKeyboardPanel{0, 823, 920, 1093};
// Skin bitmap row of root-panel row 0.
inline constexpr int kSkinRowOffset = 27;

inline constexpr std::array<Widget, 207> kSynthWidgets{{
    {Kind::Lamp, 1, 0, -1, 40, 27, 0, 0, "", "", 0, Under::SkinLamp},
    {Kind::Knob, 0, ParamAmountExternalAudio, -1, 63, 19, 0, 0, "", "Input", 0, Under::None},
    {Kind::Output, 0, OUTPUT_EXTERNAL_AUDIO, -1, 111, 82, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Slider, 3, ParamAmountAudioEnvFollow, -1, 39, 165, 0, 0, "", "Level", 0, Under::None},
    {Kind::Input, 1, ParamInAudioEnvFollow, -1, 35, 252, 0, 0, "In", "In", 0, Under::None},
    {Kind::Output, 0, OUTPUT_ENV_FOLLOW, -1, 54, 195, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Slider, 3, ParamAmountAudio1Ringmod, -1, 76, 165, 0, 0, "", "In 1", 0, Under::None},
    {Kind::Slider, 3, ParamAmountAudio2Ringmod, -1, 114, 165, 0, 0, "", "In 2", 0, Under::None},
    {Kind::Input, 1, ParamInAudio1Ringmod, -1, 73, 252, 0, 0, "Audio1", "In 1", 0, Under::None},
    {Kind::Input, 1, ParamInAudio2Ringmod, -1, 110, 252, 0, 0, "Audio2", "In 2", 0, Under::None},
    {Kind::Output, 0, OUTPUT_RINGMOD, -1, 111, 116, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Slider, 19, ParamRangeOsc1, -1, 137, 74, 0, 0, "", "Range", 0, Under::None},
    {Kind::Slider, 15, ParamSynchroOsc1, -1, 179, 66, 0, 0, "", "Sync", 0, Under::None},
    {Kind::Slider, 1, ParamCoarseTuneOsc1, -1, 144, 16, 0, 0, "", "Tune", 0, Under::None},
    {Kind::Slider, 1, ParamFineTuneOsc1, -1, 144, 38, 0, 0, "", "Fine", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm1Osc1, -1, 141, 165, 0, 0, "", "FM1", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm2Osc1, -1, 162, 165, 0, 0, "", "FM2", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm3Osc1, -1, 183, 165, 0, 0, "", "FM3", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm4Osc1, -1, 204, 165, 0, 0, "", "FM4", 0, Under::None},
    {Kind::Input, 1, ParamInFm1Osc1, -1, 138, 252, 0, 0, "FM1", "FM1", 0, Under::None},
    {Kind::Input, 1, ParamInFm2Osc1, -1, 159, 252, 0, 0, "FM2", "FM2", 0, Under::None},
    {Kind::Input, 1, ParamInFm3Osc1, -1, 180, 252, 0, 0, "FM3", "FM3", 0, Under::None},
    {Kind::Input, 1, ParamInFm4Osc1, -1, 201, 252, 0, 0, "FM4", "FM4", 0, Under::None},
    {Kind::Output, 0, OUTPUT_SAW_OSC1, -1, 201, 100, 0, 0, "Saw", "Saw", 1, Under::None},
    {Kind::Output, 0, OUTPUT_SQUARE_OSC1, -1, 201, 134, 0, 0, "Square", "Sqr", 1, Under::None},
    {Kind::Slider, 19, ParamRangeOsc2, -1, 227, 74, 0, 0, "", "Range", 0, Under::None},
    {Kind::Slider, 1, ParamCoarseTuneOsc2, -1, 242, 16, 0, 0, "", "Tune", 0, Under::None},
    {Kind::Slider, 1, ParamFineTuneOsc2, -1, 242, 38, 0, 0, "", "Fine", 0, Under::None},
    {Kind::Slider, 1, ParamWidthOsc2, -1, 242, 60, 0, 0, "", "Width", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm1Osc2, -1, 231, 165, 0, 0, "", "FM1", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm2Osc2, -1, 252, 165, 0, 0, "", "FM2", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm3Osc2, -1, 273, 165, 0, 0, "", "FM3", 0, Under::None},
    {Kind::Slider, 3, ParamAmountFm4Osc2, -1, 294, 165, 0, 0, "", "FM4", 0, Under::None},
    {Kind::Slider, 3, ParamAmountPwmOsc2, -1, 316, 165, 0, 0, "", "PWM", 0, Under::None},
    {Kind::Input, 1, ParamInFm1Osc2, -1, 228, 252, 0, 0, "FM1", "FM1", 0, Under::None},
    {Kind::Input, 1, ParamInFm2Osc2, -1, 249, 252, 0, 0, "FM2", "FM2", 0, Under::None},
    {Kind::Input, 1, ParamInFm3Osc2, -1, 270, 252, 0, 0, "FM3", "FM3", 0, Under::None},
    {Kind::Input, 1, ParamInFm4Osc2, -1, 291, 252, 0, 0, "FM4", "FM4", 0, Under::None},
    {Kind::Input, 1, ParamInPwmOsc2, -1, 312, 252, 0, 0, "PWM", "PWM", 0, Under::None},
    {Kind::Output, 0, OUTPUT_TRIANGLE_OSC2, -1, 291, 100, 0, 0, "Tri", "Tri", 1, Under::None},
    {Kind::Output, 0, OUTPUT_SAW_OSC2, -1, 312, 100, 0, 0, "Saw", "Saw", 1, Under::None},
    {Kind::Output, 0, OUTPUT_SINE_OSC2, -1, 291, 134, 0, 0, "Sine", "Sine", 1, Under::None},
    {Kind::Output, 0, OUTPUT_SQUARE_OSC2, -1, 312, 134, 0, 0, "Square", "Sqr", 1, Under::None},
    {Kind::Slider, 19, ParamRangeOsc3, -1, 338, 74, 0, 0, "", "Range", 0, Under::None},
    {Kind::Slider, 1, ParamCoarseTuneOsc3, -1, 354, 16, 0, 0, "", "Tune", 0, Under::None},
    {Kind::Slider, 1, ParamFineTuneOsc3, -1, 354, 38, 0, 0, "", "Fine", 0, Under::None},
    {Kind::Slider, 1, ParamWidthOsc3, -1, 354, 60, 0, 0, "", "Width", 0, Under::None},
    {Kind::Slider, 4, ParamAmountFm1Osc3, -1, 345, 165, 0, 0, "", "FM1", 0, Under::None},
    {Kind::Slider, 4, ParamAmountFm2Osc3, -1, 366, 165, 0, 0, "", "FM2", 0, Under::None},
    {Kind::Slider, 4, ParamAmountFm3Osc3, -1, 387, 165, 0, 0, "", "FM3", 0, Under::None},
    {Kind::Slider, 4, ParamAmountFm4Osc3, -1, 408, 165, 0, 0, "", "FM4", 0, Under::None},
    {Kind::Slider, 4, ParamAmountPwmOsc3, -1, 429, 165, 0, 0, "", "PWM", 0, Under::None},
    {Kind::Input, 1, ParamInFm1Osc3, -1, 339, 252, 0, 0, "FM1", "FM1", 0, Under::None},
    {Kind::Input, 1, ParamInFm2Osc3, -1, 360, 252, 0, 0, "FM2", "FM2", 0, Under::None},
    {Kind::Input, 1, ParamInFm3Osc3, -1, 381, 252, 0, 0, "FM3", "FM3", 0, Under::None},
    {Kind::Input, 1, ParamInFm4Osc3, -1, 402, 252, 0, 0, "FM4", "FM4", 0, Under::None},
    {Kind::Input, 1, ParamInPwmOsc3, -1, 423, 252, 0, 0, "PWM", "PWM", 0, Under::None},
    {Kind::Output, 0, OUTPUT_TRIANGLE_OSC3, -1, 402, 100, 0, 0, "Tri", "Tri", 1, Under::None},
    {Kind::Output, 0, OUTPUT_SAW_OSC3, -1, 423, 100, 0, 0, "Saw", "Saw", 1, Under::None},
    {Kind::Output, 0, OUTPUT_SINE_OSC3, -1, 402, 134, 0, 0, "Sine", "Sine", 1, Under::None},
    {Kind::Output, 0, OUTPUT_SQUARE_OSC3, -1, 423, 134, 0, 0, "Square", "Sqr", 1, Under::None},
    {Kind::Slider, 19, ParamTypeFilter, -1, 570, 25, 0, 0, "", "Type", 0, Under::None},
    {Kind::Slider, 1, ParamCoarseTuneFilter, -1, 463, 16, 0, 0, "", "Tune", 0, Under::None},
    {Kind::Slider, 1, ParamFineTuneFilter, -1, 463, 38, 0, 0, "", "Fine", 0, Under::None},
    {Kind::Slider, 1, ParamResonanceFilter, -1, 463, 60, 0, 0, "", "Res", 0, Under::None},
    {Kind::Slider, 1, ParamNotchFreqFilter, -1, 463, 82, 0, 0, "", "Notch", 0, Under::None},
    {Kind::Slider, 4, ParamAmountAudio1Filter, -1, 456, 165, 0, 0, "", "In 1", 0, Under::None},
    {Kind::Slider, 4, ParamAmountAudio2Filter, -1, 477, 165, 0, 0, "", "In 2", 0, Under::None},
    {Kind::Slider, 4, ParamAmountAudio3Filter, -1, 498, 165, 0, 0, "", "In 3", 0, Under::None},
    {Kind::Slider, 4, ParamAmountAudio4Filter, -1, 519, 165, 0, 0, "", "In 4", 0, Under::None},
    {Kind::Slider, 4, ParamAmountAudio5Filter, -1, 540, 165, 0, 0, "", "In 5", 0, Under::None},
    {Kind::Slider, 4, ParamAmountFm1Filter, -1, 561, 165, 0, 0, "", "FM1", 0, Under::None},
    {Kind::Slider, 4, ParamAmountFm2Filter, -1, 582, 165, 0, 0, "", "FM2", 0, Under::None},
    {Kind::Slider, 4, ParamAmountFm3Filter, -1, 603, 165, 0, 0, "", "FM3", 0, Under::None},
    {Kind::Input, 1, ParamInAudio1Filter, -1, 450, 252, 0, 0, "Audio1", "In 1", 0, Under::None},
    {Kind::Input, 1, ParamInAudio2Filter, -1, 471, 252, 0, 0, "Audio2", "In 2", 0, Under::None},
    {Kind::Input, 1, ParamInAudio3Filter, -1, 492, 252, 0, 0, "Audio3", "In 3", 0, Under::None},
    {Kind::Input, 1, ParamInAudio4Filter, -1, 513, 252, 0, 0, "Audio4", "In 4", 0, Under::None},
    {Kind::Input, 1, ParamInAudio5Filter, -1, 534, 252, 0, 0, "Audio5", "In 5", 0, Under::None},
    {Kind::Input, 1, ParamInFm1Filter, -1, 555, 252, 0, 0, "FM1", "FM1", 0, Under::None},
    {Kind::Input, 1, ParamInFm2Filter, -1, 576, 252, 0, 0, "FM2", "FM2", 0, Under::None},
    {Kind::Input, 1, ParamInFm3Filter, -1, 597, 252, 0, 0, "FM3", "FM3", 0, Under::None},
    {Kind::Output, 0, OUTPUT_FILTER, -1, 597, 127, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Slider, 5, ParamAttackEnveloppe1, -1, 627, 20, 0, 0, "", "A", 0, Under::None},
    {Kind::Slider, 5, ParamDecayEnveloppe1, -1, 648, 20, 0, 0, "", "D", 0, Under::None},
    {Kind::Slider, 5, ParamSustainEnveloppe1, -1, 669, 20, 0, 0, "", "S", 0, Under::None},
    {Kind::Slider, 5, ParamReleaseEnveloppe1, -1, 690, 20, 0, 0, "", "R", 0, Under::None},
    {Kind::Input, 1, ParamInTriggEnveloppeAdsr, -1, 630, 127, 0, 0, "Trig ADSR", "Trig", 0, Under::None},
    {Kind::Output, 0, OUTPUT_ENVELOPPE1, -1, 686, 103, 0, 0, "Out", "Out", 2, Under::None},
    {Kind::Kick, 9, ParamStartEnveloppes, -1, 647, 170, 0, 0, "", "Start", 0, Under::None},
    {Kind::Slider, 5, ParamAttackEnveloppe2, -1, 627, 165, 0, 0, "", "A", 0, Under::None},
    {Kind::Slider, 5, ParamReleaseEnveloppe2, -1, 690, 165, 0, 0, "", "R", 0, Under::None},
    {Kind::Slider, 16, ParamChoixTriggEnveloppes, -1, 645, 216, 0, 0, "", "Trig", 0, Under::None},
    {Kind::Input, 1, ParamInTriggEnveloppeAll, -1, 644, 252, 0, 0, "Trig all", "Trig", 0, Under::None},
    {Kind::Output, 0, OUTPUT_ENVELOPPE2, -1, 665, 167, 0, 0, "Out", "Out", 2, Under::None},
    {Kind::Output, 0, OUTPUT_KEYBOARD_TRIGG, -1, 686, 252, 0, 0, "Keyboard Trig", "Trig", 2, Under::None},
    {Kind::Output, 0, OUTPUT_KEYBOARD_GATE, -1, 665, 252, 0, 0, "Keyboard Gate", "Gate", 2, Under::None},
    {Kind::Slider, 1, ParamVolumeGeneral, -1, 718, 16, 0, 0, "", "Volume", 0, Under::None},
    {Kind::Slider, 5, ParamAmountAudio1Vca, -1, 717, 165, 0, 0, "", "In 1", 0, Under::None},
    {Kind::Slider, 5, ParamAmountAudio2Vca, -1, 738, 165, 0, 0, "", "In 2", 0, Under::None},
    {Kind::Slider, 5, ParamAmountAmLinVca, -1, 759, 165, 0, 0, "", "AM Lin", 0, Under::None},
    {Kind::Slider, 5, ParamAmountAmExpVca, -1, 780, 165, 0, 0, "", "AM Exp", 0, Under::None},
    {Kind::Switch, 8, ParamModeAm1Vca, -1, 755, 246, 0, 0, "", "", 0, Under::None},
    {Kind::Switch, 8, ParamModeAm2Vca, -1, 776, 246, 0, 0, "", "", 0, Under::None},
    {Kind::Input, 1, ParamInAudio1Vca, -1, 713, 252, 0, 0, "Audio1", "In 1", 0, Under::None},
    {Kind::Input, 1, ParamInAudio2Vca, -1, 734, 252, 0, 0, "Audio2", "In 2", 0, Under::None},
    {Kind::Input, 1, ParamInAmLinVca, -1, 755, 252, 0, 0, "AM Lin", "AM Lin", 0, Under::None},
    {Kind::Input, 1, ParamInAmExpVca, -1, 776, 252, 0, 0, "AM Exp", "AM Exp", 0, Under::None},
    {Kind::Output, 0, OUTPUT_VCA, -1, 776, 103, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Slider, 5, ParamAmountAudio1Mixer, -1, 807, 165, 0, 0, "", "In 1", 0, Under::None},
    {Kind::Slider, 5, ParamAmountAudio2Mixer, -1, 828, 165, 0, 0, "", "In 2", 0, Under::None},
    {Kind::Slider, 1, ParamAmountPanMixer, -1, 807, 38, 0, 0, "", "Pan", 0, Under::None},
    {Kind::Input, 1, ParamInAudio1Mixer, -1, 803, 252, 0, 0, "Audio1", "In 1", 0, Under::None},
    {Kind::Input, 1, ParamInAudio2Mixer, -1, 824, 252, 0, 0, "Audio2", "In 2", 0, Under::None},
    {Kind::Input, 1, ParamInLeftMixer, -1, 803, 66, 0, 0, "Left", "Left", 0, Under::None},
    {Kind::Input, 1, ParamInRightMixer, -1, 865, 66, 0, 0, "Right", "Right", 0, Under::None},
    {Kind::Input, 1, ParamInPanMixer, -1, 824, 66, 0, 0, "Pan", "Pan", 0, Under::None},
    {Kind::Output, 0, OUTPUT_MIXER_LEFT, -1, 803, 127, 0, 0, "Out Left", "L", 1, Under::None},
    {Kind::Output, 0, OUTPUT_MIXER_RIGHT, -1, 823, 127, 0, 0, "Out Right", "R", 1, Under::None},
    {Kind::Output, 0, OUTPUT_LEFT, -1, 814, 17, 0, 0, "Out Left", "L", 1, Under::None},
    {Kind::Output, 0, OUTPUT_RIGHT, -1, 855, 17, 0, 0, "Out Right", "R", 1, Under::None},
    {Kind::Slider, 5, ParamAmountLeftReverb, -1, 849, 92, 0, 0, "", "Left", 0, Under::None},
    {Kind::Slider, 5, ParamAmountRightReverb, -1, 870, 92, 0, 0, "", "Right", 0, Under::None},
    {Kind::Input, 1, ParamInAudioReverb, -1, 845, 252, 0, 0, "In", "In", 0, Under::None},
    {Kind::Output, 0, OUTPUT_REVERB, -1, 865, 228, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Slider, 0, ParamRateChorus, -1, 56, 350, 0, 0, "", "Rate", 0, Under::Effects},
    {Kind::Slider, 0, ParamDepthChorus, -1, 74, 350, 0, 0, "", "Depth", 0, Under::Effects},
    {Kind::Slider, 0, ParamDryWetChorus, -1, 90, 350, 0, 0, "", "Mix", 0, Under::Effects},
    {Kind::Slider, 0, ParamTimeLeftDelay, -1, 124, 350, 0, 0, "", "Time L", 0, Under::Effects},
    {Kind::Slider, 0, ParamTimeRightDelay, -1, 141, 350, 0, 0, "", "Time R", 0, Under::Effects},
    {Kind::Slider, 0, ParamFeedbackLeftDelay, -1, 158, 350, 0, 0, "", "Fb L", 0, Under::Effects},
    {Kind::Slider, 0, ParamFeedbackRightDelay, -1, 175, 350, 0, 0, "", "Fb R", 0, Under::Effects},
    {Kind::Slider, 0, ParamDryWetDelay, -1, 192, 350, 0, 0, "", "Mix", 0, Under::Effects},
    {Kind::Slider, 15, ParamSynchroDelay, -1, 109, 325, 0, 0, "", "Sync", 0, Under::Effects},
    {Kind::Slider, 3, ParamCutofffNoise, -1, 233, 348, 0, 0, "", "Color", 0, Under::None},
    {Kind::Slider, 3, ParamLevelNoise, -1, 254, 348, 0, 0, "", "Level", 0, Under::None},
    {Kind::Output, 0, OUTPUT_NOISE, -1, 270, 374, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Slider, 2, ParamMixe12VoltageProcessor, -1, 350, 332, 0, 0, "", "Mix", 0, Under::None},
    {Kind::Slider, 2, ParamMixe34VoltageProcessor, -1, 350, 364, 0, 0, "", "Mix", 0, Under::None},
    {Kind::Slider, 2, ParamMixe56VoltageProcessor, -1, 350, 396, 0, 0, "", "Mix", 0, Under::None},
    {Kind::Slider, 2, ParamLevel7VoltageProcessor, -1, 350, 428, 0, 0, "", "Level", 0, Under::None},
    {Kind::Knob, 2, ParamLag12VoltageProcessor, -1, 480, 332, 0, 0, "", "Lag", 0, Under::None},
    {Kind::Knob, 2, ParamLag34VoltageProcessor, -1, 480, 364, 0, 0, "", "Lag", 0, Under::None},
    {Kind::Knob, 2, ParamLag56VoltageProcessor, -1, 480, 396, 0, 0, "", "Lag", 0, Under::None},
    {Kind::Knob, 2, ParamLag7VoltageProcessor, -1, 480, 428, 0, 0, "", "Lag", 0, Under::None},
    {Kind::Slider, 15, ParamLink34VoltageProcessor, -1, 354, 355, 0, 0, "", "Link", 0, Under::None},
    {Kind::Slider, 15, ParamLink56VoltageProcessor, -1, 354, 387, 0, 0, "", "Link", 0, Under::None},
    {Kind::Slider, 15, ParamLink7VoltageProcessor, -1, 354, 419, 0, 0, "", "Link", 0, Under::None},
    {Kind::Input, 1, ParamIn1VoltageProcessor, -1, 323, 333, 0, 0, "In 1", "In 1", 0, Under::None},
    {Kind::Input, 1, ParamIn2VoltageProcessor, -1, 422, 333, 0, 0, "In 2", "In 2", 0, Under::None},
    {Kind::Input, 1, ParamIn3VoltageProcessor, -1, 323, 365, 0, 0, "In 3", "In 3", 0, Under::None},
    {Kind::Input, 1, ParamIn4VoltageProcessor, -1, 422, 365, 0, 0, "In 4", "In 4", 0, Under::None},
    {Kind::Input, 1, ParamIn5VoltageProcessor, -1, 323, 397, 0, 0, "In 5", "In 5", 0, Under::None},
    {Kind::Input, 1, ParamIn6VoltageProcessor, -1, 422, 397, 0, 0, "In 6", "In 6", 0, Under::None},
    {Kind::Input, 1, ParamIn7VoltageProcessor, -1, 323, 429, 0, 0, "In 7", "In 7", 0, Under::None},
    {Kind::Input, 1, ParamIn8VoltageProcessor, -1, 422, 429, 0, 0, "In 8", "In 8", 0, Under::None},
    {Kind::ModInput, 2, ParamInAm1VoltageProcessor, ParamAmountAm1VoltageProcessor, 299, 333, 0, 0, "In AM 1-2", "AM", 0, Under::None},
    {Kind::ModInput, 2, ParamInAm3VoltageProcessor, ParamAmountAm3VoltageProcessor, 299, 365, 0, 0, "In AM 3-4", "AM", 0, Under::None},
    {Kind::ModInput, 2, ParamInAm5VoltageProcessor, ParamAmountAm5VoltageProcessor, 299, 397, 0, 0, "In AM 5-6", "AM", 0, Under::None},
    {Kind::ModInput, 2, ParamInAm7VoltageProcessor, ParamAmountAm7VoltageProcessor, 299, 429, 0, 0, "In AM 7-8", "AM", 0, Under::None},
    {Kind::Output, 0, OUTPUT_1_2_VOLTAGE_PROCESSOR, -1, 455, 333, 0, 0, "Out 1-2", "Out", 1, Under::None},
    {Kind::Output, 0, OUTPUT_3_4_VOLTAGE_PROCESSOR, -1, 455, 365, 0, 0, "Out 3-4", "Out", 1, Under::None},
    {Kind::Output, 0, OUTPUT_5_6_VOLTAGE_PROCESSOR, -1, 455, 397, 0, 0, "Out 5-6", "Out", 1, Under::None},
    {Kind::Output, 0, OUTPUT_7_VOLTAGE_PROCESSOR, -1, 455, 429, 0, 0, "Out 7-8", "Out", 1, Under::None},
    {Kind::Switch, 10, ParamInv12VoltageProcessor, -1, 439, 334, 0, 0, "", "Inv", 0, Under::SkinSwitch},
    {Kind::Switch, 10, ParamInv34VoltageProcessor, -1, 439, 367, 0, 0, "", "Inv", 0, Under::SkinSwitch},
    {Kind::Switch, 10, ParamInv56VoltageProcessor, -1, 439, 399, 0, 0, "", "Inv", 0, Under::SkinSwitch},
    {Kind::Switch, 10, ParamInv7VoltageProcessor, -1, 439, 430, 0, 0, "", "Inv", 0, Under::SkinSwitch},
    {Kind::Lamp, 1, 1, -1, 391, 353, 0, 0, "", "", 0, Under::SkinLamp},
    {Kind::Lamp, 1, 2, -1, 391, 385, 0, 0, "", "", 0, Under::SkinLamp},
    {Kind::Lamp, 1, 3, -1, 391, 417, 0, 0, "", "", 0, Under::SkinLamp},
    {Kind::Slider, 4, ParamLevelSampleHold, -1, 550, 345, 0, 0, "", "Level", 0, Under::None},
    {Kind::Slider, 4, ParamRateSampleHold, -1, 571, 345, 0, 0, "", "Rate", 0, Under::None},
    {Kind::Input, 1, ParamInAudioSampleHold, -1, 514, 309, 0, 0, "In", "In", 0, Under::None},
    {Kind::Input, 1, ParamInClockSampleHold, -1, 514, 419, 0, 0, "Clock", "Clock", 0, Under::None},
    {Kind::Output, 0, OUTPUT_CLOCK_SAMPLE_HOLD, -1, 514, 374, 0, 0, "Clock", "Clock", 2, Under::None},
    {Kind::Output, 0, OUTPUT_SAMPLE_HOLD, -1, 514, 397, 0, 0, "Out", "Out", 2, Under::None},
    {Kind::Slider, 15, ParamSynchroSampleHold, -1, 576, 441, 0, 0, "", "Sync", 0, Under::None},
    {Kind::Input, 1, ParamInAElectSwitch, -1, 600, 353, 0, 0, "In A", "In A", 0, Under::None},
    {Kind::Input, 1, ParamInBElectSwitch, -1, 600, 375, 0, 0, "In B", "In B", 0, Under::None},
    {Kind::Input, 1, ParamInClkElectSwitch, -1, 585, 408, 0, 0, "Clock", "Clock", 0, Under::None},
    {Kind::Output, 0, OUTPUT_ELECT_SWITCH, -1, 600, 429, 0, 0, "Out", "Out", 1, Under::None},
    {Kind::Knob, 3, ParamFreq1Tracking, -1, 667, 332, 0, 0, "", "Freq", 0, Under::Tracking},
    {Kind::Knob, 3, ParamFreq2Tracking, -1, 667, 357, 0, 0, "", "Freq", 0, Under::Tracking},
    {Kind::Knob, 3, ParamFreq3Tracking, -1, 667, 384, 0, 0, "", "Freq", 0, Under::Tracking},
    {Kind::Knob, 3, ParamFreq4Tracking, -1, 667, 410, 0, 0, "", "Freq", 0, Under::Tracking},
    {Kind::Switch, 4, ParamSynchro1Tracking, -1, 738, 320, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Switch, 5, ParamSynchro2Tracking, -1, 752, 320, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Switch, 6, ParamSynchro3Tracking, -1, 766, 320, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Switch, 7, ParamSynchro4Tracking, -1, 780, 320, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Button, 0, 0, -1, 855, 333, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Button, 0, 1, -1, 855, 359, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Button, 0, 2, -1, 855, 385, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Button, 0, 3, -1, 855, 411, 0, 0, "", "", 0, Under::Tracking},
    {Kind::Knob, 3, ParamSmooth1Tracking, -1, 806, 332, 0, 0, "", "Smooth", 0, Under::Tracking},
    {Kind::Knob, 3, ParamSmooth2Tracking, -1, 806, 357, 0, 0, "", "Smooth", 0, Under::Tracking},
    {Kind::Knob, 3, ParamSmooth3Tracking, -1, 806, 384, 0, 0, "", "Smooth", 0, Under::Tracking},
    {Kind::Knob, 3, ParamSmooth4Tracking, -1, 806, 410, 0, 0, "", "Smooth", 0, Under::Tracking},
    {Kind::ModInput, 2, ParamIn1Tracking, ParamAmount1Tracking, 645, 330, 0, 0, "In 1", "In", 0, Under::Tracking},
    {Kind::ModInput, 2, ParamIn2Tracking, ParamAmount2Tracking, 645, 355, 0, 0, "In 2", "In", 0, Under::Tracking},
    {Kind::ModInput, 2, ParamIn3Tracking, ParamAmount3Tracking, 645, 382, 0, 0, "In 3", "In", 0, Under::Tracking},
    {Kind::ModInput, 2, ParamIn4Tracking, ParamAmount4Tracking, 645, 408, 0, 0, "In 4", "In", 0, Under::Tracking},
    {Kind::Output, 0, OUTPUT_1_TRACKING, -1, 831, 330, 0, 0, "Out 1", "Out", 3, Under::Tracking},
    {Kind::Output, 0, OUTPUT_2_TRACKING, -1, 831, 355, 0, 0, "Out 2", "Out", 3, Under::Tracking},
    {Kind::Output, 0, OUTPUT_3_TRACKING, -1, 831, 382, 0, 0, "Out 3", "Out", 3, Under::Tracking},
    {Kind::Output, 0, OUTPUT_4_TRACKING, -1, 831, 408, 0, 0, "Out 4", "Out", 3, Under::Tracking},
    {Kind::CurveView, -1, 0, -1, 698, 334, 100, 91, "", "", 0, Under::Tracking},
}};

inline constexpr std::array<Section, 19> kSynthSections{{
    {"External input", "External", 0, 3},
    {"Envelope follower", "Env Follow", 3, 3},
    {"Ring modulator", "Ring Mod", 6, 5},
    {"Oscillator 1", "OSC1", 11, 14},
    {"Oscillator 2", "OSC2", 25, 18},
    {"Oscillator 3", "OSC3", 43, 18},
    {"Filter", "VCF", 61, 22},
    {"ADSR envelope", "ADSR", 83, 6},
    {"AR envelope", "AR", 89, 6},
    {"Keyboard outputs", "Keyboard", 95, 2},
    {"Amplifier", "VCA", 97, 12},
    {"Mixer", "Mixer", 109, 12},
    {"Reverb", "Reverb", 121, 4},
    {"Effects", "", 125, 9},
    {"Noise", "Noise", 134, 3},
    {"Voltage processor", "Processor", 137, 34},
    {"Sample and hold", "Sample & Hold", 171, 7},
    {"Electronic switch", "Elec. switch", 178, 4},
    {"Tracking generators", "Tracking", 182, 25},
}};

inline constexpr std::array<Widget, 97> kSequencerWidgets{{
    {Kind::Knob, 1, ParamTuneGeneral, -1, 38, 47, 0, 0, "", "Tune", 0, Under::None},
    {Kind::Knob, 1, ParamVoiceDetune, -1, 77, 47, 0, 0, "", "Detune", 0, Under::None},
    {Kind::Slider, 16, ParamA440Generation, -1, 45, 106, 0, 0, "", "A440", 0, Under::None},
    {Kind::Slider, 16, ParamLegatoOn, -1, 45, 171, 0, 0, "", "Legato", 0, Under::None},
    {Kind::Slider, 17, ParamMonoUniPoly, -1, 87, 93, 0, 0, "", "Mode", 0, Under::None},
    {Kind::Slider, 16, ParamKeyboardHold, -1, 66, 225, 0, 0, "", "Hold", 0, Under::None},
    {Kind::Slider, 17, ParamKeybAutoRepeat, -1, 87, 165, 0, 0, "", "Repeat", 0, Under::None},
    {Kind::Slider, 6, ParamSpeedLfo, -1, 115, 130, 0, 0, "", "Speed", 0, Under::None},
    {Kind::Slider, 6, ParamDelaiVibrato, -1, 136, 130, 0, 0, "", "Delay", 0, Under::None},
    {Kind::Slider, 6, ParamDepthVibrato, -1, 157, 130, 0, 0, "", "Depth", 0, Under::None},
    {Kind::Slider, 16, ParamSynchroLfo, -1, 138, 226, 0, 0, "", "Sync", 0, Under::None},
    {Kind::ModInput, 2, ParamInAmLfo, ParamAmountAmLfo, 155, 225, 0, 0, "AM Lfo", "AM", 0, Under::None},
    {Kind::Input, 1, ParamInExterneVibrato, -1, 156, 70, 0, 0, "Ext Vibrato", "Ext", 0, Under::None},
    {Kind::Output, 0, OUTPUT_SINE_LFO, -1, 156, 92, 0, 0, "Sine", "Sine", 2, Under::None},
    {Kind::Output, 0, OUTPUT_SAW_LFO, -1, 136, 92, 0, 0, "Saw", "Saw", 2, Under::None},
    {Kind::Output, 0, OUTPUT_SQUARE_LFO, -1, 114, 92, 0, 0, "Square", "Sqr", 2, Under::None},
    {Kind::Output, 0, OUTPUT_TRIANGLE_LFO, -1, 114, 70, 0, 0, "Triangle", "Tri", 2, Under::None},
    {Kind::Slider, 18, ParamSwitchPas1Sequenceur, -1, 209, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas2Sequenceur, -1, 229, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas3Sequenceur, -1, 250, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas4Sequenceur, -1, 271, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas5Sequenceur, -1, 292, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas6Sequenceur, -1, 313, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas7Sequenceur, -1, 334, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas8Sequenceur, -1, 355, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas9Sequenceur, -1, 397, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas10Sequenceur, -1, 418, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas11Sequenceur, -1, 439, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas12Sequenceur, -1, 460, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas13Sequenceur, -1, 481, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas14Sequenceur, -1, 502, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas15Sequenceur, -1, 523, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 18, ParamSwitchPas16Sequenceur, -1, 544, 58, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 8, ParamSetPas1Sequenceur, -1, 204, 130, 0, 0, "", "1", 0, Under::None},
    {Kind::Slider, 8, ParamSetPas2Sequenceur, -1, 225, 130, 0, 0, "", "2", 0, Under::None},
    {Kind::Slider, 7, ParamSetPas3Sequenceur, -1, 246, 130, 0, 0, "", "3", 0, Under::None},
    {Kind::Slider, 7, ParamSetPas4Sequenceur, -1, 267, 130, 0, 0, "", "4", 0, Under::None},
    {Kind::Slider, 8, ParamSetPas5Sequenceur, -1, 288, 130, 0, 0, "", "5", 0, Under::None},
    {Kind::Slider, 8, ParamSetPas6Sequenceur, -1, 309, 130, 0, 0, "", "6", 0, Under::None},
    {Kind::Slider, 7, ParamSetPas7Sequenceur, -1, 330, 130, 0, 0, "", "7", 0, Under::None},
    {Kind::Slider, 7, ParamSetPas8Sequenceur, -1, 351, 130, 0, 0, "", "8", 0, Under::None},
    {Kind::Slider, 10, ParamSetPas9Sequenceur, -1, 394, 130, 0, 0, "", "9", 0, Under::None},
    {Kind::Slider, 10, ParamSetPas10Sequenceur, -1, 415, 130, 0, 0, "", "10", 0, Under::None},
    {Kind::Slider, 9, ParamSetPas11Sequenceur, -1, 436, 130, 0, 0, "", "11", 0, Under::None},
    {Kind::Slider, 9, ParamSetPas12Sequenceur, -1, 457, 130, 0, 0, "", "12", 0, Under::None},
    {Kind::Slider, 10, ParamSetPas13Sequenceur, -1, 478, 130, 0, 0, "", "13", 0, Under::None},
    {Kind::Slider, 10, ParamSetPas14Sequenceur, -1, 499, 130, 0, 0, "", "14", 0, Under::None},
    {Kind::Slider, 9, ParamSetPas15Sequenceur, -1, 520, 130, 0, 0, "", "15", 0, Under::None},
    {Kind::Slider, 9, ParamSetPas16Sequenceur, -1, 541, 130, 0, 0, "", "16", 0, Under::None},
    {Kind::Slider, 15, ParamSelect16Sequenceur, -1, 279, 240, 0, 0, "", "8 / 16", 0, Under::None},
    {Kind::Slider, 15, ParamSelectRandomSequenceur, -1, 469, 240, 0, 0, "", "Random", 0, Under::None},
    {Kind::Slider, 17, ParamSkipResetSequenceur, -1, 576, 142, 0, 0, "", "Skip", 0, Under::None},
    {Kind::Slider, 15, ParamSeqStart, -1, 639, 122, 0, 0, "", "Start", 0, Under::None},
    {Kind::Kick, 0, ParamSequencerNextStep, -1, 591, 123, 0, 0, "", "Next", 0, Under::None},
    {Kind::Kick, 0, ParamSequencerReset, -1, 591, 160, 0, 0, "", "Reset", 0, Under::None},
    {Kind::Kick, 0, ParamSequencerOnOff, -1, 634, 141, 0, 0, "", "Run", 0, Under::None},
    {Kind::Lamp, 2, 4, -1, 208, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 5, -1, 229, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 6, -1, 250, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 7, -1, 271, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 8, -1, 292, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 9, -1, 313, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 10, -1, 334, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 11, -1, 355, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 12, -1, 397, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 13, -1, 418, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 14, -1, 439, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 15, -1, 460, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 16, -1, 481, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 17, -1, 502, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 18, -1, 523, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 19, -1, 544, 224, 0, 0, "", "", 0, Under::None},
    {Kind::Lamp, 2, 20, -1, 677, 98, 0, 0, "", "", 0, Under::None},
    {Kind::Slider, 11, ParamRateSequenceur, -1, 692, 130, 0, 0, "", "Rate", 0, Under::None},
    {Kind::Slider, 11, ParamAmountFmSequenceur, -1, 713, 130, 0, 0, "", "FM", 0, Under::None},
    {Kind::Slider, 11, ParamWidthSequenceur, -1, 734, 130, 0, 0, "", "Width", 0, Under::None},
    {Kind::Slider, 16, ParamSynchroSequenceur, -1, 750, 156, 0, 0, "", "Sync", 0, Under::None},
    {Kind::Input, 1, ParamInKeyboardSequenceur, -1, 813, 57, 0, 0, "Keyboard", "Kbd", 0, Under::None},
    {Kind::Input, 1, ParamInClockFmSequenceur, -1, 707, 220, 0, 0, "Clock FM", "FM", 0, Under::None},
    {Kind::ModInput, 2, ParamInClockPwmSequenceur, ParamAmountPwmSequenceur, 728, 220, 0, 0, "Clock PWM", "PWM", 0, Under::None},
    {Kind::Input, 1, ParamInASequenceur, -1, 787, 176, 0, 0, "In A", "In A", 0, Under::None},
    {Kind::Input, 1, ParamInBSequenceur, -1, 841, 176, 0, 0, "In B", "In B", 0, Under::None},
    {Kind::Input, 1, ParamInTriggStepSequenceur, -1, 595, 93, 0, 0, "Step", "Step", 0, Under::None},
    {Kind::Input, 1, ParamInTriggResetSequenceur, -1, 595, 194, 0, 0, "Reset", "Reset", 0, Under::None},
    {Kind::Input, 1, ParamInTriggOnSequenceur, -1, 638, 93, 0, 0, "On", "On", 0, Under::None},
    {Kind::Input, 1, ParamInTriggOffSequenceur, -1, 638, 194, 0, 0, "Off", "Off", 0, Under::None},
    {Kind::Input, 1, ParamInTriggOnOffSequenceur, -1, 659, 194, 0, 0, "On/Off", "On/Off", 0, Under::None},
    {Kind::Output, 0, OUTPUT_GATE_BUS1_SEQUENCER, -1, 607, 35, 0, 0, "Gate Bus 1", "Bus 1", 1, Under::None},
    {Kind::Output, 0, OUTPUT_GATE_BUS2_SEQUENCER, -1, 628, 35, 0, 0, "Gate Bus 2", "Bus 2", 1, Under::None},
    {Kind::Output, 0, OUTPUT_GATE_BUS3_SEQUENCER, -1, 649, 35, 0, 0, "Gate Bus 3", "Bus 3", 1, Under::None},
    {Kind::Output, 0, OUTPUT_POSITION1_SEQUENCER, -1, 691, 35, 0, 0, "Position 1", "Pos", 1, Under::None},
    {Kind::Output, 0, OUTPUT_CLOCK_GATE_SEQUENCER, -1, 733, 35, 0, 0, "Clock gate", "Gate", 1, Under::None},
    {Kind::Output, 0, OUTPUT_CLOCK_SEQUENCER, -1, 707, 93, 0, 0, "Clock", "Clock", 1, Under::None},
    {Kind::Output, 0, OUTPUT_QUANTIZED_A_SEQUENCER, -1, 787, 35, 0, 0, "Quantized A", "Quant A", 1, Under::None},
    {Kind::Output, 0, OUTPUT_QUANTIZED_B_SEQUENCER, -1, 841, 35, 0, 0, "Quantized B", "Quant B", 1, Under::None},
    {Kind::Output, 0, OUTPUT_A_SEQUENCER, -1, 787, 219, 0, 0, "Output A", "Out A", 1, Under::None},
    {Kind::Output, 0, OUTPUT_B_SEQUENCER, -1, 841, 219, 0, 0, "Output B", "Out B", 1, Under::None},
}};

inline constexpr std::array<Section, 4> kSequencerSections{{
    {"Voice and keyboard settings", "Sequencer", 0, 7},
    {"LFO", "LFO", 7, 10},
    {"Sequencer steps", "Sequencer", 17, 56},
    {"Sequencer clock and bus", "Sequencer", 73, 24},
}};

inline constexpr std::array<Widget, 15> kKeyboardWidgets{{
    {Kind::Knob, 4, ParamPitchBendWheel, -1, 48, 89, 0, 0, "", "Bend", 0, Under::None},
    {Kind::Knob, 5, ParamCoarseBenderOsc, -1, 99, 95, 0, 0, "", "Range", 0, Under::None},
    {Kind::Knob, 6, ParamPortamento, -1, 151, 81, 0, 0, "", "Glide", 0, Under::None},
    {Kind::Knob, 7, ParamPortamentoOn, -1, 126, 103, 0, 0, "", "On", 0, Under::None},
    {Kind::Output, 0, OUTPUT_KEYBOARD_VOLTAGE1, -1, 51, 35, 0, 0, "Voltage 1", "V1", 1, Under::None},
    {Kind::Output, 0, OUTPUT_KEYBOARD_VOLTAGE4, -1, 86, 35, 0, 0, "Voltage 4", "V4", 1, Under::None},
    {Kind::Output, 0, OUTPUT_VELOCITE, -1, 121, 59, 0, 0, "Velocity", "Vel", 1, Under::None},
    {Kind::Output, 0, OUTPUT_AFTERTOUCH, -1, 155, 59, 0, 0, "Aftertouch", "AT", 1, Under::None},
    {Kind::Output, 0, OUTPUT_MOLETTE, -1, 159, 35, 0, 0, "Modulation wheel", "Mod", 1, Under::None},
    {Kind::Output, 0, OUTPUT_PITCHBEND, -1, 125, 35, 0, 0, "Pitch bend", "Bend", 1, Under::None},
    {Kind::Input, 0, ParamInTriggPortamento, -1, 43, 146, 0, 0, "Portamento trigg", "Glide", 0, Under::None},
    {Kind::Output, 0, OUTPUT_FOOT_SWITCH, -1, 95, 146, 0, 0, "Foot switch", "Foot", 1, Under::None},
    {Kind::Input, 0, ParamInLatchKeyboard, -1, 144, 146, 0, 0, "Latch", "Latch", 0, Under::None},
    {Kind::Keyboard, -1, 0, -1, 200, 57, 693, 126, "", "", 0, Under::None},
    {Kind::HitZone, -1, 0, -1, 773, 10, 80, 35, "", "", 0, Under::None},
}};

inline constexpr std::array<Section, 1> kKeyboardSections{{
    {"Keyboard controls and jacks", "Keyboard", 0, 15},
}};
// Module plates of the synth panel.
inline constexpr std::array<ModuleFrame, 19> kSynthFrames{{
    {"EXT IN", {28, 1, 132, 102}},
    {"FOLLOW", {28, 102, 75, 280}},
    {"RING MOD", {75, 102, 132, 280}},
    {"OSC 1", {132, 1, 226, 280}},
    {"OSC 2", {226, 1, 336, 280}},
    {"OSC 3", {336, 1, 447, 280}},
    {"VCF", {447, 1, 622, 280}},
    {"ADSR", {622, 1, 710, 150}},
    {"AR", {622, 150, 710, 280}},
    {"VCA", {710, 1, 801, 280}},
    {"MIXER", {801, 1, 892, 280}},
    {"REVERB", {845, 88, 892, 280}, 95},
    {"CHORUS", {34, 294, 107, 466}},
    {"DELAY", {107, 294, 224, 466}},
    {"NOISE", {224, 294, 294, 466}},
    {"VOLTAGE PROCESSOR", {294, 294, 508, 466}},
    {"S & H", {508, 294, 586, 466}},
    {"SWITCH", {586, 294, 628, 466}},
    {"TRACKING", {628, 294, 886, 466}},
}};

inline constexpr std::array<ModuleFrame, 6> kSequencerFrames{{
    {"VOICE", {28, 20, 108, 262}},
    {"LFO", {108, 20, 184, 262}},
    {"SEQUENCER", {196, 20, 570, 262}},
    {"TRANSPORT", {570, 20, 688, 262}},
    {"CLOCK", {688, 20, 780, 262}},
    {"BUS", {780, 20, 892, 262}},
}};

inline constexpr std::array<ModuleFrame, 2> kKeyboardFrames{{
    {"KEYBOARD", {30, 20, 192, 190}},
    {"", {192, 44, 902, 192}},
}};

// The flaps, in synth-panel coordinates, with the hit zone that opens or closes each.
inline constexpr Rect kEffectsFlap{42, 318, 217, 443};
inline constexpr Rect kTrackingFlap{632, 317, 879, 444};
inline constexpr Rect kEffectsFlapZone{76, 440, 96, 460};
inline constexpr Rect kTrackingFlapZone{830, 440, 850, 460};
inline constexpr int kFlapPictures = 7;  // frames 0..6 have a picture, 7 and 8 none

// The keyboard panel's about zone.
inline constexpr Rect kAboutZone{773, 10, 853, 45};

// The on-screen keyboard's 28 picture strips: three notes each (a repeated note covers only two
// keys), placed edge to edge from the keyboard's left.
struct KeyStrip {
    std::array<int8_t, 3> notes;
    int16_t x;
    int16_t width;
};

inline constexpr int kKeyboardWidth = 693;
inline constexpr int kKeyboardHeight = 126;
inline constexpr int kStripFrames = 8;
inline constexpr int kLowestKey = 36;
inline constexpr int kHighestKey = 84;

inline constexpr std::array<KeyStrip, 28> kKeyStrips{{
    {.notes = {36, 37, 38}, .x = 0, .width = 46}, {.notes = {38, 39, 40}, .x = 46, .width = 28},
    {.notes = {40, 41, 41}, .x = 74, .width = 11}, {.notes = {41, 42, 43}, .x = 85, .width = 29},
    {.notes = {43, 44, 45}, .x = 114, .width = 26}, {.notes = {45, 46, 47}, .x = 140, .width = 27},
    {.notes = {47, 47, 48}, .x = 167, .width = 12}, {.notes = {48, 49, 50}, .x = 179, .width = 28},
    {.notes = {50, 51, 52}, .x = 207, .width = 28}, {.notes = {52, 52, 53}, .x = 235, .width = 13},
    {.notes = {53, 54, 55}, .x = 248, .width = 27}, {.notes = {55, 56, 57}, .x = 275, .width = 27},
    {.notes = {57, 58, 59}, .x = 302, .width = 26}, {.notes = {59, 59, 60}, .x = 328, .width = 14},
    {.notes = {60, 61, 62}, .x = 342, .width = 26}, {.notes = {62, 63, 64}, .x = 368, .width = 29},
    {.notes = {64, 64, 65}, .x = 397, .width = 14}, {.notes = {65, 66, 67}, .x = 411, .width = 25},
    {.notes = {67, 68, 69}, .x = 436, .width = 26}, {.notes = {69, 70, 71}, .x = 462, .width = 26},
    {.notes = {71, 71, 72}, .x = 488, .width = 15}, {.notes = {72, 73, 74}, .x = 503, .width = 25},
    {.notes = {74, 75, 76}, .x = 528, .width = 28}, {.notes = {76, 76, 77}, .x = 556, .width = 18},
    {.notes = {77, 78, 79}, .x = 574, .width = 22}, {.notes = {79, 80, 81}, .x = 596, .width = 26},
    {.notes = {81, 82, 83}, .x = 622, .width = 24}, {.notes = {83, 83, 84}, .x = 646, .width = 47},
}};

// Strip i is drawn from bitmap KeyStrip + i.
constexpr BitmapId keyStripBitmap(size_t strip) { return nthOf(BitmapId::KeyStrip, int(strip)); }

// The size a widget takes on the panel.
constexpr Rect bounds(const Widget& w)
{
    int width = w.width;
    int height = w.height;
    if (width == 0) {
        const auto look = static_cast<size_t>(w.look);
        switch (w.kind) {
        case Kind::Slider: width = looks::kSliderLooks[look].width; height = looks::kSliderLooks[look].height; break;
        case Kind::Knob: width = looks::kKnobLooks[look].frameWidth; height = looks::kKnobLooks[look].frameHeight; break;
        case Kind::Switch:
        case Kind::Lamp:
        case Kind::Kick: width = looks::kSwitchLooks[look].width; height = looks::kSwitchLooks[look].height; break;
        case Kind::Button: width = looks::kCurveButtonWidth; height = looks::kCurveButtonHeight; break;
        case Kind::Input:
        case Kind::Output:
        case Kind::ModInput: width = looks::kJackLooks[look].width; height = looks::kJackLooks[look].height; break;
        default: break;
        }
    }
    return Rect{w.x, w.y, int16_t(w.x + width), int16_t(w.y + height)};
}

struct Panel {
    const char* name;
    Rect placement;  // in the root panel
    std::span<const Widget> widgets;
    std::span<const Section> sections;
    std::span<const ModuleFrame> frames;
};

inline constexpr std::array<Panel, 3> kPanels{{
    {"synth", kSynthPanel, kSynthWidgets, kSynthSections, kSynthFrames},
    {"sequencer", kSequencerPanel, kSequencerWidgets, kSequencerSections, kSequencerFrames},
    {"keyboard", kKeyboardPanel, kKeyboardWidgets, kKeyboardSections, kKeyboardFrames},
}};

} // namespace morvox::layout
