#pragma once
// The resource ids of the plug-in's bitmaps. The artwork catalogue describes each of them, and
// code names them here instead of by number. Some come in runs: one skin, flap or keyboard strip
// after another, reached through the functions below.
#include <cstdint>

namespace morvox {

enum class BitmapId : int32_t {
    None = -1,  // a look part without a picture

    // Skins and the flaps painted for each; the next skin's set lies kSkinStride further on.
    Skin = 1000,
    EffectsFlap = 1001,   // first of the flap's pictures
    TrackingFlap = 1011,  // first of the flap's pictures
    CurveWindow = 4517,

    // Slider handles, each with the glow drawn under it.
    EffectHandle = 2002,
    EffectGlow = 2003,
    TuneHandle = 2004,
    TuneGlow = 2005,
    AmountHandle = 2006,
    AmountGlow = 2007,
    NarrowAmountHandle = 2008,
    NarrowAmountGlow = 2009,
    EnvelopeHandle = 2010,
    EnvelopeGlow = 2011,
    // Sequencer steps: A for the first two of each four, B for the other two.
    StepHandleAmberB = 2012,
    StepGlowAmberB = 2013,
    StepHandleAmberA = 2014,
    StepGlowAmberA = 2015,
    StepHandleBlueB = 2016,
    StepGlowBlueB = 2017,
    StepHandleBlueA = 2018,
    StepGlowBlueA = 2019,
    SequencerHandle = 2020,
    SequencerGlow = 2021,
    LfoHandle = 2022,
    LfoGlow = 2023,
    // Lever tips of the stepped sliders.
    LeverTip = 2100,
    LeverTipGlow = 2101,
    SideLeverTip = 2102,
    SideLeverTipGlow = 2103,
    SelectorTip = 2104,
    SelectorTipGlow = 2105,
    SideSelectorTip = 2106,
    SideSelectorTipGlow = 2107,

    // Knob strips and the shadows drawn under them.
    LargeKnob = 3001,
    MediumKnob = 3002,
    SmallKnob = 3003,
    TinyKnob = 3004,
    BendWheel = 3007,
    BendRangeWheel = 3008,
    GlideWheel = 3009,
    LargeKnobShadow = 3010,
    MediumKnobShadow = 3011,
    SmallKnobShadow = 3012,
    TinyKnobShadow = 3013,
    ToggleLever = 4014,

    // Switches, lamps and kick buttons.
    RoundPush = 4011,
    RoundPushShadow = 4012,
    RedSquarePush = 4018,
    GreenSquarePush = 4019,
    BlueSquarePush = 4020,
    WhiteSquarePush = 4021,
    SlideSwitch = 4022,
    SmallRoundPush = 4023,
    InvertLever = 4024,  // one per skin: 4024 + skin
    RedLed = 4100,
    AmberLed = 4101,

    // Jacks.
    BypassMarker = 9000,
    ModulationJack = 9002,

    // Buttons of the tracking-curve editor.
    CurveButton = 4500,
    CurveSelect = 4501,  // generators 1 to 4: 4501 + generator
    ToolFree = 4505,
    ToolEraser = 4506,
    ToolLine = 4507,
    ToolParable = 4508,
    ToolNoise = 4509,
    ToolSine = 4510,
    ToolSquare = 4511,
    Undo = 4513,
    UndoDisabled = 4514,
    Redo = 4515,
    RedoDisabled = 4516,

    // The on-screen keyboard: first of its picture strips.
    KeyStrip = 5001,

    // Toolbar.
    Save = 129,
    SaveAs = 130,
    SaveAsPressed = 131,
    BankMenuArrow = 132,
    BankMenuArrowPressed = 133,
    NameField = 134,
    SubBankMenuArrow = 135,
    SubBankMenuArrowPressed = 136,
    PresetMenuArrow = 137,
    PresetMenuArrowPressed = 138,
    Import = 139,
    Export = 140,
    ExportPressed = 141,
    Next = 146,
    Previous = 147,
    MidiLamp = 148,
    Animation = 149,
    PageTop = 150,
    PageBottom = 151,
    PageAll = 152,
    Taller = 200,
    Shorter = 201,
    SoundMap = 202,

    // The MIDI-learn window and menu, drawn by the toolkit under these same ids.
    LearnRangeHandle = 99000,
    LearnRangeTrack = 99001,
    LearnButton = 99002,
    NrpnButton = 99003,
    LearnClose = 99004,
    LearnWindow = 99005,
    LearnList = 99006,
    LearnMenuArrow = 99100,
    LearnMenuArrowPressed = 99101,
    LearnSwitch = 99102,
};

inline constexpr int32_t kSkinStride = 100;

constexpr int32_t resourceOf(BitmapId id) { return static_cast<int32_t>(id); }

// The n-th id of a run that starts at first, and the place of id in that run.
constexpr BitmapId nthOf(BitmapId first, int n) { return static_cast<BitmapId>(resourceOf(first) + n); }
constexpr int placeIn(BitmapId first, BitmapId id) { return resourceOf(id) - resourceOf(first); }

constexpr BitmapId skinBitmap(int skin) { return nthOf(BitmapId::Skin, kSkinStride * skin); }

constexpr BitmapId flapPicture(BitmapId flap, int skin, int picture)
{
    return nthOf(flap, kSkinStride * skin + picture);
}

} // namespace morvox
