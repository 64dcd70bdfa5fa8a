/*
 * Ties the painting, embedding and checking of the artwork to one compile-time table. The
 * generator walks kBitmaps in order, paints each entry, refuses a picture whose size differs from
 * its entry and writes the embedded data in the same order. Artwork.h takes its array length from
 * this table, so generated source with another number of entries does not compile. The tests hold
 * the decoded pictures and the widget looks against the same entries. A new bitmap therefore needs
 * an id, an entry here and a branch in the generator's paint() that covers it.
 */
#pragma once
// Every bitmap of the plug-in library by resource id: its size, how many frames its strip stacks
// (vertically) and whether pure green (0, 255, 0) stands for transparency in it.
#include <array>
#include <cstdint>
#include <optional>

#include "BitmapIds.h"

namespace morvox::artwork {

// Width and height describe the whole strip, not one frame. A frame has height / frames rows, so
// frames must be at least 1 and divide height without remainder: LargeKnob has 2432 rows in 64
// frames, 38 rows each. Frame f then starts at row f * 38, which is how the contact sheet and the
// tests find it.
struct BitmapSpec {
    // Must be unique in the table. resourceOf() turns it into the number that names the PNG file
    // and keys the embedded data.
    BitmapId id;
    // Frames are stacked downwards, so this is also the width of one frame.
    int16_t width;
    // All frames together. The tallest strip, GlideWheel, has 64 frames of 59 rows, 3776 in all,
    // well within the 32767 that int16_t can hold.
    int16_t height;
    // 1 for a single picture. RedLed has 2, its 22 rows being two frames of 11, and the keyboard
    // strips have 8.
    int16_t frames;
    // The generator writes RGB without an alpha channel, so this flag has to tell whether green
    // pixels are holes. An entry with false must not contain pure green at all; the tests count
    // such pixels and expect none.
    bool keyed;
};

// The three skin entries in the table write 920 and 1200 as plain numbers, so a new skin size has
// to be changed in both places.
inline constexpr int kSkinWidth = 920;
inline constexpr int kSkinHeight = 1200;

namespace catalogue {
using enum BitmapId;

// clang-format off
inline constexpr std::array<BitmapSpec, 180> kBitmaps{{
    // Skins, flaps, windows.
    {Skin, 920, 1200, 1, false}, {skinBitmap(1), 920, 1200, 1, false}, {skinBitmap(2), 920, 1200, 1, false},
    {EffectsFlap, 175, 125, 1, true}, {flapPicture(EffectsFlap, 0, 1), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 0, 2), 175, 125, 1, true}, {flapPicture(EffectsFlap, 0, 3), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 0, 4), 175, 125, 1, true}, {flapPicture(EffectsFlap, 0, 5), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 0, 6), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 1, 0), 175, 125, 1, true}, {flapPicture(EffectsFlap, 1, 1), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 1, 2), 175, 125, 1, true}, {flapPicture(EffectsFlap, 1, 3), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 1, 4), 175, 125, 1, true}, {flapPicture(EffectsFlap, 1, 5), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 1, 6), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 2, 0), 175, 125, 1, true}, {flapPicture(EffectsFlap, 2, 1), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 2, 2), 175, 125, 1, true}, {flapPicture(EffectsFlap, 2, 3), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 2, 4), 175, 125, 1, true}, {flapPicture(EffectsFlap, 2, 5), 175, 125, 1, true},
    {flapPicture(EffectsFlap, 2, 6), 175, 125, 1, true},
    {TrackingFlap, 247, 127, 1, true}, {flapPicture(TrackingFlap, 0, 1), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 0, 2), 247, 127, 1, true}, {flapPicture(TrackingFlap, 0, 3), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 0, 4), 247, 127, 1, true}, {flapPicture(TrackingFlap, 0, 5), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 0, 6), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 1, 0), 247, 127, 1, true}, {flapPicture(TrackingFlap, 1, 1), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 1, 2), 247, 127, 1, true}, {flapPicture(TrackingFlap, 1, 3), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 1, 4), 247, 127, 1, true}, {flapPicture(TrackingFlap, 1, 5), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 1, 6), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 2, 0), 247, 127, 1, true}, {flapPicture(TrackingFlap, 2, 1), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 2, 2), 247, 127, 1, true}, {flapPicture(TrackingFlap, 2, 3), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 2, 4), 247, 127, 1, true}, {flapPicture(TrackingFlap, 2, 5), 247, 127, 1, true},
    {flapPicture(TrackingFlap, 2, 6), 247, 127, 1, true},
    {CurveWindow, 450, 299, 1, false},
    {LearnWindow, 280, 114, 1, false},
    // Slider handles and their glows.
    {EffectHandle, 17, 13, 1, true}, {EffectGlow, 17, 13, 1, true},
    {TuneHandle, 17, 21, 1, true}, {TuneGlow, 17, 21, 1, true},
    {AmountHandle, 18, 18, 1, true}, {AmountGlow, 18, 18, 1, true},
    {NarrowAmountHandle, 16, 19, 1, true}, {NarrowAmountGlow, 16, 19, 1, true},
    {EnvelopeHandle, 17, 18, 1, true}, {EnvelopeGlow, 17, 18, 1, true},
    {StepHandleAmberB, 17, 18, 1, true}, {StepGlowAmberB, 17, 18, 1, true},
    {StepHandleAmberA, 17, 18, 1, true}, {StepGlowAmberA, 17, 18, 1, true},
    {StepHandleBlueB, 21, 18, 1, true}, {StepGlowBlueB, 21, 18, 1, true},
    {StepHandleBlueA, 21, 18, 1, true}, {StepGlowBlueA, 21, 18, 1, true},
    {SequencerHandle, 12, 18, 1, true}, {SequencerGlow, 12, 18, 1, true},
    {LfoHandle, 17, 18, 1, true}, {LfoGlow, 17, 18, 1, true},
    {LeverTip, 9, 11, 1, true}, {LeverTipGlow, 9, 11, 1, true},
    {SideLeverTip, 11, 9, 1, true}, {SideLeverTipGlow, 11, 9, 1, true},
    {SelectorTip, 9, 11, 1, true}, {SelectorTipGlow, 9, 11, 1, true},
    {SideSelectorTip, 11, 9, 1, true}, {SideSelectorTipGlow, 11, 9, 1, true},
    // Knob strips.
    {LargeKnob, 47, 2432, 64, true}, {LargeKnobShadow, 47, 2432, 64, true},
    {MediumKnob, 27, 1536, 64, true}, {MediumKnobShadow, 27, 1536, 64, true},
    {SmallKnob, 24, 1472, 64, true}, {SmallKnobShadow, 24, 1472, 64, true},
    {TinyKnob, 22, 1408, 64, true}, {TinyKnobShadow, 22, 1408, 64, true},
    {BendWheel, 46, 2496, 64, true}, {BendRangeWheel, 22, 2560, 64, true}, {GlideWheel, 25, 3776, 64, true},
    {ToggleLever, 16, 48, 2, true},
    // Switches, lamps, kick buttons.
    {RoundPush, 24, 66, 2, true}, {RoundPushShadow, 24, 66, 2, true},
    {RedLed, 11, 22, 2, true}, {AmberLed, 11, 22, 2, true},
    {RedSquarePush, 12, 26, 2, true}, {GreenSquarePush, 12, 26, 2, true}, {BlueSquarePush, 12, 26, 2, true},
    {WhiteSquarePush, 12, 26, 2, true},
    {SlideSwitch, 21, 10, 2, true}, {SmallRoundPush, 13, 26, 2, true},
    {InvertLever, 17, 52, 2, true}, {nthOf(InvertLever, 1), 17, 52, 2, true},
    {nthOf(InvertLever, 2), 17, 52, 2, true},
    // Jacks.
    {BypassMarker, 19, 19, 1, true}, {ModulationJack, 20, 1280, 64, true},
    // Buttons.
    {CurveButton, 12, 40, 2, true},
    {CurveSelect, 20, 40, 2, true}, {nthOf(CurveSelect, 1), 20, 40, 2, true},
    {nthOf(CurveSelect, 2), 20, 40, 2, true}, {nthOf(CurveSelect, 3), 20, 40, 2, true},
    {ToolFree, 20, 40, 2, true}, {ToolEraser, 20, 40, 2, true}, {ToolLine, 20, 40, 2, true},
    {ToolParable, 20, 40, 2, true},
    {ToolNoise, 20, 40, 2, true}, {ToolSine, 20, 40, 2, true}, {ToolSquare, 20, 40, 2, true},
    {Undo, 20, 40, 2, true}, {UndoDisabled, 20, 20, 1, true}, {Redo, 20, 40, 2, true},
    {RedoDisabled, 20, 20, 1, true},
    // On-screen keyboard strips: eight frames of 126 rows each.
    {KeyStrip, 46, 1008, 8, false}, {nthOf(KeyStrip, 1), 28, 1008, 8, false},
    {nthOf(KeyStrip, 2), 11, 1008, 8, false}, {nthOf(KeyStrip, 3), 29, 1008, 8, false},
    {nthOf(KeyStrip, 4), 26, 1008, 8, false}, {nthOf(KeyStrip, 5), 27, 1008, 8, false},
    {nthOf(KeyStrip, 6), 12, 1008, 8, false}, {nthOf(KeyStrip, 7), 28, 1008, 8, false},
    {nthOf(KeyStrip, 8), 28, 1008, 8, false}, {nthOf(KeyStrip, 9), 13, 1008, 8, false},
    {nthOf(KeyStrip, 10), 27, 1008, 8, false}, {nthOf(KeyStrip, 11), 27, 1008, 8, false},
    {nthOf(KeyStrip, 12), 26, 1008, 8, false}, {nthOf(KeyStrip, 13), 14, 1008, 8, false},
    {nthOf(KeyStrip, 14), 26, 1008, 8, false}, {nthOf(KeyStrip, 15), 29, 1008, 8, false},
    {nthOf(KeyStrip, 16), 14, 1008, 8, false}, {nthOf(KeyStrip, 17), 25, 1008, 8, false},
    {nthOf(KeyStrip, 18), 26, 1008, 8, false}, {nthOf(KeyStrip, 19), 26, 1008, 8, false},
    {nthOf(KeyStrip, 20), 15, 1008, 8, false}, {nthOf(KeyStrip, 21), 25, 1008, 8, false},
    {nthOf(KeyStrip, 22), 28, 1008, 8, false}, {nthOf(KeyStrip, 23), 18, 1008, 8, false},
    {nthOf(KeyStrip, 24), 22, 1008, 8, false}, {nthOf(KeyStrip, 25), 26, 1008, 8, false},
    {nthOf(KeyStrip, 26), 24, 1008, 8, false}, {nthOf(KeyStrip, 27), 47, 1008, 8, false},
    // Toolbar: two images stacked where the control has two states.
    {Save, 31, 42, 2, false}, {SaveAs, 31, 22, 1, false}, {SaveAsPressed, 31, 22, 1, false},
    {BankMenuArrow, 10, 17, 1, false}, {BankMenuArrowPressed, 10, 17, 1, false}, {NameField, 87, 17, 1, false},
    {SubBankMenuArrow, 10, 17, 1, false}, {SubBankMenuArrowPressed, 10, 17, 1, false},
    {PresetMenuArrow, 10, 17, 1, false}, {PresetMenuArrowPressed, 10, 17, 1, false},
    {Import, 28, 42, 2, false}, {Export, 28, 22, 1, false}, {ExportPressed, 28, 22, 1, false},
    {Next, 15, 14, 2, false}, {Previous, 15, 18, 2, false}, {MidiLamp, 10, 20, 2, false},
    {Animation, 24, 44, 2, false},
    {PageTop, 37, 44, 2, false}, {PageBottom, 37, 44, 2, false}, {PageAll, 37, 44, 2, false},
    {Taller, 19, 22, 2, false}, {Shorter, 19, 22, 2, false}, {SoundMap, 37, 44, 2, false},
    // MIDI-learn window and menu.
    {LearnRangeHandle, 11, 7, 1, true}, {LearnRangeTrack, 22, 61, 1, false}, {LearnButton, 64, 40, 2, true},
    {NrpnButton, 13, 26, 2, true},
    {LearnClose, 13, 13, 1, true}, {LearnList, 91, 21, 1, false}, {LearnMenuArrow, 12, 24, 1, false},
    {LearnMenuArrowPressed, 12, 24, 1, false},
    {LearnSwitch, 34, 48, 2, false},
}};
// clang-format on

} // namespace catalogue

using catalogue::kBitmaps;

// Scans from the front and returns a copy, or nullopt for an id that is not listed, such as None.
// Ids are unique, as asserted below, so the first match is the only one. A caller that
// dereferences the result unchecked must pass an id known to be in the table.
constexpr std::optional<BitmapSpec> findSpec(BitmapId id)
{
    for (const auto& spec : kBitmaps)
        if (spec.id == id)
            return spec;
    return std::nullopt;
}

// Many ids are computed with flapPicture(), skinBitmap() or nthOf(), so two entries can meet on
// one id without looking alike in the table. A duplicate would hide the second entry from
// findSpec() and make the generator define one array name twice. The lambda runs at compile time,
// so a duplicate stops the build of every file that includes this header.
static_assert([] {
    // Each entry is compared with the later ones only, so no entry meets itself and no pair is
    // tested twice: 180 entries take 180 * 179 / 2 = 16110 comparisons.
    for (size_t i = 0; i < kBitmaps.size(); ++i)
        for (size_t j = i + 1; j < kBitmaps.size(); ++j)
            if (kBitmaps[i].id == kBitmaps[j].id)
                return false;
    return true;
}(), "a bitmap is listed twice");

} // namespace morvox::artwork
