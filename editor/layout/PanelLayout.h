/*
 * Holds constant tables for three panels and gathers them in kPanels, where one entry ties a
 * panel's place in the root panel to views of its widget, section and frame rows. A row names its
 * look by a typed id, which Look turns into a table and an index. The function bounds() follows
 * that pair into the look tables for the widget's size, unless the row brings its own. Sections
 * address widget rows by position, so the order of rows matters. All of it is constexpr, and the
 * assertion after the tables stops the build when a row's look comes from a table its kind does
 * not use.
 */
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

using looks::ButtonLookId;
using looks::JackLookId;
using looks::KnobLookId;
using looks::SliderLookId;
using looks::SwitchLookId;

// The kind decides how the rest of a row is read: what number space its id belongs to, which look
// table its index points into, and how bounds() finds its size. A new kind that has a look needs a
// case in both lookTableOf() and bounds(); without them the first reports no table and the second
// gives it no size. Slider is the zero value, and the check on the tables relies on that to catch
// blank rows.
enum class Kind : uint8_t {
    // Covers the stepped levers and selectors too, since they live in the slider look table with
    // positions above 0. The two-way Sync switches, for example, are Slider rows with the
    // SideSwitch or Toggle look, not Switch rows.
    Slider,
    // Includes the wheels of the keyboard panel and its two-frame GlideSwitch lever, because their
    // pictures are described by knob looks.
    Knob,
    // Bound to a parameter like a slider, but drawn from the switch look table, which it shares
    // with Lamp and Kick.
    Switch,
    // The id is a lamp number, not a parameter. The numbers run on from panel to panel: 0 to 3 on
    // the synth panel, 4 to 20 on the sequencer, where steps 1 to 16 have lamps 4 to 19. A lamp
    // added to one panel must not reuse a number of the other.
    Lamp,
    Kick,       // kick button, switch look
    Button,     // button look, bound to a tag
    // The look says whether a marker belongs to the socket. Input rows of the synth and sequencer
    // panels use Normalled, while the two on the keyboard panel use Plain and so have no marker
    // bitmap.
    Input,      // cable input, bound to its cable parameter
    Output,     // cable output, bound to its output index
    // The one kind that binds two parameters. The cable goes in id and the ring's amount in level,
    // so a row that leaves level out keeps -1 and has no amount parameter.
    ModInput,   // cable input with an amount ring, bound to its cable and its level parameter
    // Has no look, so its row must state a size: 100 x 91 on the synth panel.
    CurveView,  // the small tracking-curve view
    Keyboard,   // the on-screen keyboard
    // Has no picture and no look, so its size too comes from the row. The keyboard panel's zone at
    // 773, 10 of 80 x 35 covers the same area as kAboutZone, and the two have to be changed
    // together.
    HitZone,    // invisible click area
};

// The lists a panel keeps besides its child list.
enum class Under : uint8_t {
    // A widget carries one value of this enum, so it can be in one list at most. A lamp that
    // followed the skin and also lay under a flap could not be expressed by a row as it stands.
    None,
    // Set on the four red lamps of the synth panel. The sequencer's amber lamps do not have it and
    // keep the look their rows name. The size from bounds() is that of the row's own look, so a
    // look put in its place should be just as large.
    SkinLamp,    // lamp whose look follows the skin
    // Rows of this list name SwitchLookId::Invert, which is 10 and stands for skin 0. Skin 2 gives
    // look 12, whose strip is bitmap 4024 + 2 = 4026. The three Invert looks have the same 17 x 26
    // size, so bounds() holds for each skin.
    SkinSwitch,  // switch whose look is 10 + skin
    // Nine sliders of the chorus and delay. Together they reach from x 56 to 209 and from y 325 to
    // 431, which lies within kEffectsFlap. One moved past the flap's edge would stick out from
    // under it.
    Effects,     // under the effects flap
    // Carried by all 25 rows of the tracking section, the curve view and its buttons included. A
    // widget added to that module needs it as well, or it will not be listed with the others under
    // the flap.
    Tracking,    // under the tracking flap
};

// A row of one of the look tables, by its name.
struct Look {
    // Keeps equal indices apart: SliderLookId::Effect and KnobLookId::Large are both 0, and only
    // the table tells which row is meant.
    enum class Table : uint8_t { None, Slider, Knob, Switch, Jack, Button };
    Table table = Table::None;
    // The value -1 goes together with Table::None. Look at the table or the kind before using it,
    // since -1 turned into a size_t is a huge number that lies outside any look table.
    int8_t index = -1;

    // Has to be spelled out because the constructors below suppress the implicit one, and Widget's
    // default look as well as the rows without a look depend on it.
    constexpr Look() = default;
    // Left implicit on purpose of use: a row can then write .look = SliderLookId::Amount directly.
    // There is one constructor for each look enum and scoped enums do not convert into one
    // another, so table and index are set as a pair and cannot disagree. The cast loses nothing,
    // as the enums are themselves stored in an int8_t.
    constexpr Look(looks::SliderLookId id) : table(Table::Slider), index(int8_t(id)) {}
    constexpr Look(looks::KnobLookId id) : table(Table::Knob), index(int8_t(id)) {}
    constexpr Look(looks::SwitchLookId id) : table(Table::Switch), index(int8_t(id)) {}
    constexpr Look(looks::JackLookId id) : table(Table::Jack), index(int8_t(id)) {}
    constexpr Look(looks::ButtonLookId id) : table(Table::Button), index(int8_t(id)) {}
    // Compares table and index both, so slider look 0 and knob look 0 are different, and two looks
    // made by default are equal.
    friend constexpr bool operator==(Look, Look) = default;
};

// An aggregate filled by designated initialisers, which C++ accepts only in the order of
// declaration. Moving a field here therefore breaks the rows that name it. A field left out takes
// the default given here. A constant too large for an int16_t is rejected by the compiler as
// narrowing, not cut off.
struct Widget {
    Kind kind;
    // Must come from the table lookTableOf() gives for the kind. The assertion after kPanels
    // compares the two for each row.
    Look look = {};       // none for the kinds without a look
    // Its meaning hangs on the kind, and the number spaces overlap: lamp 0 and curve button 0 are
    // both on the synth panel. Read the kind first. The curve view, the keyboard and the hit zone
    // leave it at 0, which for them is no binding at all.
    int16_t id = 0;       // parameter, output index, lamp id or button tag
    // Filled in by the ten ModInput rows: four in the voltage processor, four in the tracking
    // generators, and one each for the LFO and the sequencer clock. The -1 marks the other kinds,
    // since 0 could be taken for a parameter.
    int16_t level = -1;   // modulation input: its level parameter
    // Left edge of the widget in its own panel, not its centre. It has no default here, and each
    // row states it. The y below is the top edge in the same way.
    int16_t x;
    int16_t y;
    // Decides for both dimensions: at 0 bounds() takes width and height from the look. Any other
    // value makes it use the row's width and height as they are, so a row that sets one must set
    // the other.
    int16_t width = 0;    // 0: the look's size
    // Overwritten by the look's height in bounds() while width is 0, so giving a height alone does
    // not change a widget that has a look.
    int16_t height = 0;
    // Set on jacks only, and not unique: "FM1" occurs in each oscillator and in the filter. It
    // takes the group name of the section to tell such jacks apart.
    const char* label = "";    // jack name in the cable menus
    // Kept apart from label because the space on the plate is small: the oscillators' square
    // outputs are "Square" as a label and "Sqr" as a caption, and the ADSR trigger is "Trig ADSR"
    // but "Trig". Changing one does not change the other.
    const char* caption = "";  // text painted beside the widget in the skins
    // Output rows use 1, 2 or 3, with 3 found on the four tracking outputs. Rows of other kinds
    // keep the 0.
    int8_t colour = 0;         // rope colour index of an output
    // Most rows need no extra list. The ones that do are the skin-dependent lamps and switches and
    // the widgets beneath the two flaps.
    Under list = Under::None;
};

// The look table each kind draws from.
constexpr Look::Table lookTableOf(Kind kind)
{
    // Kinds that share a table are grouped, so the result tells which enum a row's look must come
    // from, but not which row of it suits the kind. A ModInput with a Plain jack would pass as
    // well as one with Modulation.
    switch (kind) {
    case Kind::Slider: return Look::Table::Slider;
    case Kind::Knob: return Look::Table::Knob;
    // Switch, Lamp and Kick differ in what they are bound to, not in how they are pictured. All
    // three use a SwitchLook with a strip and a number of positions.
    case Kind::Switch:
    case Kind::Lamp:
    case Kind::Kick: return Look::Table::Switch;
    case Kind::Button: return Look::Table::Button;
    // The three cable kinds share one table, whose rows differ in size: 19 x 19 for Plain and
    // Normalled, 20 x 20 for Modulation.
    case Kind::Input:
    case Kind::Output:
    case Kind::ModInput: return Look::Table::Jack;
    // Reached by CurveView, Keyboard and HitZone, whose rows leave look at its default. If a new
    // kind with a look lands here by omission, its rows fail the assertion, because their table is
    // not None.
    default: return Look::Table::None;
    }
}

// A run of rows created together; jacks of a section share its group name.
struct Section {
    // Names the run in full, as in "Oscillator 1". It is separate from the short title on the
    // plate, "OSC 1", which is kept in ModuleFrame.
    const char* title;
    // Several sections may use the same name: three of the sequencer panel's four are "Sequencer",
    // and "Keyboard" is used on both the synth and the keyboard panel. It cannot serve as a unique
    // key.
    const char* group;
    // Index into the widget table of the same panel. It counts rows and not ids, so a row inserted
    // further up shifts it.
    int16_t first;
    // The run covers rows first to first + count - 1. The filter has first 61 and count 22, which
    // makes rows 61 to 82, and the next section starts at 83.
    int16_t count;
};

// Holds edges, not a position and a size, and is written as left, top, right, bottom. The zone
// {773, 10, 853, 45} is thus 80 wide and 35 high. Because the right and bottom edges are
// exclusive, two neighbours can share a number without sharing a pixel.
struct Rect {
    int16_t left;
    int16_t top;
    int16_t right;   // exclusive
    int16_t bottom;  // exclusive
    // The subtraction is done in int, so the cast back is needed for the narrower return type. No
    // one is added, because right is already one past the last column.
    constexpr int16_t width() const { return int16_t(right - left); }
    constexpr int16_t height() const { return int16_t(bottom - top); }
    // Left and top count as inside, right and bottom do not. In a zone from x 773 to 853, 773 and
    // 852 hit and 853 misses. A rectangle without width or height contains no point. The int
    // parameters let a pointer position be tested without first being narrowed.
    constexpr bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    // Tells whether a whole rectangle fits in this one, such as a widget's bounds() in a flap or a
    // plate.
    constexpr bool contains(const Rect& r) const
    {
        // Here right and bottom are compared with <=, unlike in the test for a point, since both
        // sides are exclusive edges. A rectangle therefore contains itself, and one that touches
        // the border from inside still fits. The Rate slider of the chorus, {56, 350, 73, 431},
        // fits in kEffectsFlap {42, 318, 217, 443}.
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
};

// A module as the skins paint it: a framed plate with its title, printed at the top unless
// the widgets fill the top: then titleAt rows further down.
struct ModuleFrame {
    // Frames are not matched to sections by index, though the synth panel has 19 of each. At index
    // 9 the section is the keyboard outputs and the frame is the VCA; those outputs are placed on
    // the AR plate, and the effects section is split over the CHORUS and DELAY plates.
    const char* title;
    // In the coordinates of the panel, like the widgets. Moving a plate does not move the widgets
    // on it, so both tables need the change. Plates may overlap: REVERB lies within MIXER's lower
    // right part and comes after it in the table.
    Rect rect;
    // Used by REVERB alone. Its plate starts at row 88 and its two sliders fill rows 92 to 169, so
    // a title at the top would collide with them. With 95 the title moves down to about row 88 +
    // 95 = 183, in the free space above the output jack at 228.
    int16_t titleAt = 0;
};

// The panels stack below the first 53 rows without gaps: 53 + 490 + 280 + 270 = 1093. Making one
// panel taller means moving the top of each panel below it and the bottom edge here.
inline constexpr Rect kRootPanel{0, 0, 920, 1093};
// To find a synth widget in a skin, add the panel's top and then kSkinRowOffset: a slider at y 165
// is at root row 53 + 165 = 218 and at skin row 218 + 27 = 245.
inline constexpr Rect kSynthPanel{0, 53, 920, 543};
// Its top has to equal the synth panel's bottom, and its bottom the keyboard panel's top. The step
// sliders at y 130 are at root row 673, which is skin row 700.
inline constexpr Rect kSequencerPanel{0, 543, 920, 823};
// Ends at the root panel's bottom edge. The last root row, 1092, is row 1119 of a skin bitmap.
inline constexpr Rect kKeyboardPanel{0, 823, 920, 1093};
// Skin bitmap row of root-panel row 0.
inline constexpr int kSkinRowOffset = 27;

// The rows stand in the order kSynthSections counts them, so a new row belongs inside its module's
// run. The array size guards the number of rows: too many do not compile, and with too few the
// rest are blank Slider rows without a look, which the assertion rejects. What is not checked is
// the sections, whose first and count must be adapted by hand.
inline constexpr std::array<Widget, 207> kSynthWidgets{{
    {.kind = Kind::Lamp, .look = SwitchLookId::RedLed, .id = 0, .x = 40, .y = 27, .list = Under::SkinLamp},
    {.kind = Kind::Knob, .look = KnobLookId::Large, .id = ParamAmountExternalAudio, .x = 63, .y = 19,
     .caption = "Input"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_EXTERNAL_AUDIO, .x = 111, .y = 82, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountAudioEnvFollow, .x = 39, .y = 165,
     .caption = "Level"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudioEnvFollow, .x = 35, .y = 252,
     .label = "In", .caption = "In"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_ENV_FOLLOW, .x = 54, .y = 195, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountAudio1Ringmod, .x = 76, .y = 165,
     .caption = "In 1"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountAudio2Ringmod, .x = 114, .y = 165,
     .caption = "In 2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio1Ringmod, .x = 73, .y = 252,
     .label = "Audio1", .caption = "In 1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio2Ringmod, .x = 110, .y = 252,
     .label = "Audio2", .caption = "In 2"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_RINGMOD, .x = 111, .y = 116, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::FiveWay, .id = ParamRangeOsc1, .x = 137, .y = 74,
     .caption = "Range"},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamSynchroOsc1, .x = 179, .y = 66,
     .caption = "Sync"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamCoarseTuneOsc1, .x = 144, .y = 16,
     .caption = "Tune"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamFineTuneOsc1, .x = 144, .y = 38, .caption = "Fine"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm1Osc1, .x = 141, .y = 165,
     .caption = "FM1"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm2Osc1, .x = 162, .y = 165,
     .caption = "FM2"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm3Osc1, .x = 183, .y = 165,
     .caption = "FM3"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm4Osc1, .x = 204, .y = 165,
     .caption = "FM4"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm1Osc1, .x = 138, .y = 252, .label = "FM1",
     .caption = "FM1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm2Osc1, .x = 159, .y = 252, .label = "FM2",
     .caption = "FM2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm3Osc1, .x = 180, .y = 252, .label = "FM3",
     .caption = "FM3"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm4Osc1, .x = 201, .y = 252, .label = "FM4",
     .caption = "FM4"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SAW_OSC1, .x = 201, .y = 100, .label = "Saw",
     .caption = "Saw", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SQUARE_OSC1, .x = 201, .y = 134, .label = "Square",
     .caption = "Sqr", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::FiveWay, .id = ParamRangeOsc2, .x = 227, .y = 74,
     .caption = "Range"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamCoarseTuneOsc2, .x = 242, .y = 16,
     .caption = "Tune"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamFineTuneOsc2, .x = 242, .y = 38, .caption = "Fine"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamWidthOsc2, .x = 242, .y = 60, .caption = "Width"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm1Osc2, .x = 231, .y = 165,
     .caption = "FM1"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm2Osc2, .x = 252, .y = 165,
     .caption = "FM2"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm3Osc2, .x = 273, .y = 165,
     .caption = "FM3"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountFm4Osc2, .x = 294, .y = 165,
     .caption = "FM4"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamAmountPwmOsc2, .x = 316, .y = 165,
     .caption = "PWM"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm1Osc2, .x = 228, .y = 252, .label = "FM1",
     .caption = "FM1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm2Osc2, .x = 249, .y = 252, .label = "FM2",
     .caption = "FM2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm3Osc2, .x = 270, .y = 252, .label = "FM3",
     .caption = "FM3"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm4Osc2, .x = 291, .y = 252, .label = "FM4",
     .caption = "FM4"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInPwmOsc2, .x = 312, .y = 252, .label = "PWM",
     .caption = "PWM"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_TRIANGLE_OSC2, .x = 291, .y = 100, .label = "Tri",
     .caption = "Tri", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SAW_OSC2, .x = 312, .y = 100, .label = "Saw",
     .caption = "Saw", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SINE_OSC2, .x = 291, .y = 134, .label = "Sine",
     .caption = "Sine", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SQUARE_OSC2, .x = 312, .y = 134, .label = "Square",
     .caption = "Sqr", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::FiveWay, .id = ParamRangeOsc3, .x = 338, .y = 74,
     .caption = "Range"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamCoarseTuneOsc3, .x = 354, .y = 16,
     .caption = "Tune"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamFineTuneOsc3, .x = 354, .y = 38, .caption = "Fine"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamWidthOsc3, .x = 354, .y = 60, .caption = "Width"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountFm1Osc3, .x = 345, .y = 165,
     .caption = "FM1"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountFm2Osc3, .x = 366, .y = 165,
     .caption = "FM2"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountFm3Osc3, .x = 387, .y = 165,
     .caption = "FM3"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountFm4Osc3, .x = 408, .y = 165,
     .caption = "FM4"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountPwmOsc3, .x = 429, .y = 165,
     .caption = "PWM"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm1Osc3, .x = 339, .y = 252, .label = "FM1",
     .caption = "FM1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm2Osc3, .x = 360, .y = 252, .label = "FM2",
     .caption = "FM2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm3Osc3, .x = 381, .y = 252, .label = "FM3",
     .caption = "FM3"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm4Osc3, .x = 402, .y = 252, .label = "FM4",
     .caption = "FM4"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInPwmOsc3, .x = 423, .y = 252, .label = "PWM",
     .caption = "PWM"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_TRIANGLE_OSC3, .x = 402, .y = 100, .label = "Tri",
     .caption = "Tri", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SAW_OSC3, .x = 423, .y = 100, .label = "Saw",
     .caption = "Saw", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SINE_OSC3, .x = 402, .y = 134, .label = "Sine",
     .caption = "Sine", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SQUARE_OSC3, .x = 423, .y = 134, .label = "Square",
     .caption = "Sqr", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::FiveWay, .id = ParamTypeFilter, .x = 570, .y = 25,
     .caption = "Type"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamCoarseTuneFilter, .x = 463, .y = 16,
     .caption = "Tune"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamFineTuneFilter, .x = 463, .y = 38,
     .caption = "Fine"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamResonanceFilter, .x = 463, .y = 60,
     .caption = "Res"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamNotchFreqFilter, .x = 463, .y = 82,
     .caption = "Notch"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountAudio1Filter, .x = 456, .y = 165,
     .caption = "In 1"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountAudio2Filter, .x = 477, .y = 165,
     .caption = "In 2"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountAudio3Filter, .x = 498, .y = 165,
     .caption = "In 3"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountAudio4Filter, .x = 519, .y = 165,
     .caption = "In 4"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountAudio5Filter, .x = 540, .y = 165,
     .caption = "In 5"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountFm1Filter, .x = 561, .y = 165,
     .caption = "FM1"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountFm2Filter, .x = 582, .y = 165,
     .caption = "FM2"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamAmountFm3Filter, .x = 603, .y = 165,
     .caption = "FM3"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio1Filter, .x = 450, .y = 252,
     .label = "Audio1", .caption = "In 1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio2Filter, .x = 471, .y = 252,
     .label = "Audio2", .caption = "In 2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio3Filter, .x = 492, .y = 252,
     .label = "Audio3", .caption = "In 3"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio4Filter, .x = 513, .y = 252,
     .label = "Audio4", .caption = "In 4"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio5Filter, .x = 534, .y = 252,
     .label = "Audio5", .caption = "In 5"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm1Filter, .x = 555, .y = 252, .label = "FM1",
     .caption = "FM1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm2Filter, .x = 576, .y = 252, .label = "FM2",
     .caption = "FM2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInFm3Filter, .x = 597, .y = 252, .label = "FM3",
     .caption = "FM3"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_FILTER, .x = 597, .y = 127, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAttackEnveloppe1, .x = 627, .y = 20,
     .caption = "A"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamDecayEnveloppe1, .x = 648, .y = 20,
     .caption = "D"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamSustainEnveloppe1, .x = 669, .y = 20,
     .caption = "S"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamReleaseEnveloppe1, .x = 690, .y = 20,
     .caption = "R"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInTriggEnveloppeAdsr, .x = 630, .y = 127,
     .label = "Trig ADSR", .caption = "Trig"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_ENVELOPPE1, .x = 686, .y = 103, .label = "Out",
     .caption = "Out", .colour = 2},
    {.kind = Kind::Kick, .look = SwitchLookId::SmallRoundPush, .id = ParamStartEnveloppes, .x = 647, .y = 170,
     .caption = "Start"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAttackEnveloppe2, .x = 627, .y = 165,
     .caption = "A"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamReleaseEnveloppe2, .x = 690, .y = 165,
     .caption = "R"},
    {.kind = Kind::Slider, .look = SliderLookId::Toggle, .id = ParamChoixTriggEnveloppes, .x = 645, .y = 216,
     .caption = "Trig"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInTriggEnveloppeAll, .x = 644, .y = 252,
     .label = "Trig all", .caption = "Trig"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_ENVELOPPE2, .x = 665, .y = 167, .label = "Out",
     .caption = "Out", .colour = 2},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_KEYBOARD_TRIGG, .x = 686, .y = 252,
     .label = "Keyboard Trig", .caption = "Trig", .colour = 2},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_KEYBOARD_GATE, .x = 665, .y = 252,
     .label = "Keyboard Gate", .caption = "Gate", .colour = 2},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamVolumeGeneral, .x = 718, .y = 16,
     .caption = "Volume"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountAudio1Vca, .x = 717, .y = 165,
     .caption = "In 1"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountAudio2Vca, .x = 738, .y = 165,
     .caption = "In 2"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountAmLinVca, .x = 759, .y = 165,
     .caption = "Lin"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountAmExpVca, .x = 780, .y = 165,
     .caption = "Exp"},
    {.kind = Kind::Switch, .look = SwitchLookId::Slide, .id = ParamModeAm1Vca, .x = 755, .y = 246},
    {.kind = Kind::Switch, .look = SwitchLookId::Slide, .id = ParamModeAm2Vca, .x = 776, .y = 246},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio1Vca, .x = 713, .y = 252,
     .label = "Audio1", .caption = "In 1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio2Vca, .x = 734, .y = 252,
     .label = "Audio2", .caption = "In 2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAmLinVca, .x = 755, .y = 252, .label = "AM Lin",
     .caption = "Lin"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAmExpVca, .x = 776, .y = 252, .label = "AM Exp",
     .caption = "Exp"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_VCA, .x = 776, .y = 103, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountAudio1Mixer, .x = 807, .y = 165,
     .caption = "In 1"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountAudio2Mixer, .x = 828, .y = 165,
     .caption = "In 2"},
    {.kind = Kind::Slider, .look = SliderLookId::Tune, .id = ParamAmountPanMixer, .x = 807, .y = 38,
     .caption = "Pan"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio1Mixer, .x = 803, .y = 252,
     .label = "Audio1", .caption = "In 1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudio2Mixer, .x = 824, .y = 252,
     .label = "Audio2", .caption = "In 2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInLeftMixer, .x = 803, .y = 66, .label = "Left",
     .caption = "Left"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInRightMixer, .x = 865, .y = 66, .label = "Right",
     .caption = "Right"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInPanMixer, .x = 824, .y = 66, .label = "Pan",
     .caption = "Pan"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_MIXER_LEFT, .x = 803, .y = 127,
     .label = "Out Left", .caption = "L", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_MIXER_RIGHT, .x = 823, .y = 127,
     .label = "Out Right", .caption = "R", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_LEFT, .x = 814, .y = 17, .label = "Out Left",
     .caption = "L", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_RIGHT, .x = 855, .y = 17, .label = "Out Right",
     .caption = "R", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountLeftReverb, .x = 849, .y = 92,
     .caption = "Left"},
    {.kind = Kind::Slider, .look = SliderLookId::Envelope, .id = ParamAmountRightReverb, .x = 870, .y = 92,
     .caption = "Right"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudioReverb, .x = 845, .y = 252, .label = "In",
     .caption = "In"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_REVERB, .x = 865, .y = 228, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamRateChorus, .x = 56, .y = 350, .caption = "Rate",
     .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamDepthChorus, .x = 74, .y = 350,
     .caption = "Depth", .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamDryWetChorus, .x = 90, .y = 350, .caption = "Mix",
     .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamTimeLeftDelay, .x = 124, .y = 350,
     .caption = "Time L", .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamTimeRightDelay, .x = 141, .y = 350,
     .caption = "Time R", .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamFeedbackLeftDelay, .x = 158, .y = 350,
     .caption = "Fb L", .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamFeedbackRightDelay, .x = 175, .y = 350,
     .caption = "Fb R", .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Effect, .id = ParamDryWetDelay, .x = 192, .y = 350, .caption = "Mix",
     .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamSynchroDelay, .x = 109, .y = 325,
     .caption = "Sync", .list = Under::Effects},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamCutofffNoise, .x = 233, .y = 348,
     .caption = "Color"},
    {.kind = Kind::Slider, .look = SliderLookId::Amount, .id = ParamLevelNoise, .x = 254, .y = 348,
     .caption = "Level"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_NOISE, .x = 270, .y = 374, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Slider, .look = SliderLookId::ProcessorLevel, .id = ParamMixe12VoltageProcessor, .x = 350,
     .y = 332, .caption = "Mix"},
    {.kind = Kind::Slider, .look = SliderLookId::ProcessorLevel, .id = ParamMixe34VoltageProcessor, .x = 350,
     .y = 364, .caption = "Mix"},
    {.kind = Kind::Slider, .look = SliderLookId::ProcessorLevel, .id = ParamMixe56VoltageProcessor, .x = 350,
     .y = 396, .caption = "Mix"},
    {.kind = Kind::Slider, .look = SliderLookId::ProcessorLevel, .id = ParamLevel7VoltageProcessor, .x = 350,
     .y = 428, .caption = "Level"},
    {.kind = Kind::Knob, .look = KnobLookId::Small, .id = ParamLag12VoltageProcessor, .x = 480, .y = 332,
     .caption = "Lag"},
    {.kind = Kind::Knob, .look = KnobLookId::Small, .id = ParamLag34VoltageProcessor, .x = 480, .y = 364,
     .caption = "Lag"},
    {.kind = Kind::Knob, .look = KnobLookId::Small, .id = ParamLag56VoltageProcessor, .x = 480, .y = 396,
     .caption = "Lag"},
    {.kind = Kind::Knob, .look = KnobLookId::Small, .id = ParamLag7VoltageProcessor, .x = 480, .y = 428,
     .caption = "Lag"},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamLink34VoltageProcessor, .x = 354, .y = 355,
     .caption = "Link"},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamLink56VoltageProcessor, .x = 354, .y = 387,
     .caption = "Link"},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamLink7VoltageProcessor, .x = 354, .y = 419,
     .caption = "Link"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn1VoltageProcessor, .x = 323, .y = 333,
     .label = "In 1", .caption = "In 1"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn2VoltageProcessor, .x = 422, .y = 333,
     .label = "In 2", .caption = "In 2"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn3VoltageProcessor, .x = 323, .y = 365,
     .label = "In 3", .caption = "In 3"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn4VoltageProcessor, .x = 422, .y = 365,
     .label = "In 4", .caption = "In 4"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn5VoltageProcessor, .x = 323, .y = 397,
     .label = "In 5", .caption = "In 5"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn6VoltageProcessor, .x = 422, .y = 397,
     .label = "In 6", .caption = "In 6"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn7VoltageProcessor, .x = 323, .y = 429,
     .label = "In 7", .caption = "In 7"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamIn8VoltageProcessor, .x = 422, .y = 429,
     .label = "In 8", .caption = "In 8"},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamInAm1VoltageProcessor,
     .level = ParamAmountAm1VoltageProcessor, .x = 299, .y = 333, .label = "In AM 1-2", .caption = "AM"},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamInAm3VoltageProcessor,
     .level = ParamAmountAm3VoltageProcessor, .x = 299, .y = 365, .label = "In AM 3-4", .caption = "AM"},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamInAm5VoltageProcessor,
     .level = ParamAmountAm5VoltageProcessor, .x = 299, .y = 397, .label = "In AM 5-6", .caption = "AM"},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamInAm7VoltageProcessor,
     .level = ParamAmountAm7VoltageProcessor, .x = 299, .y = 429, .label = "In AM 7-8", .caption = "AM"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_1_2_VOLTAGE_PROCESSOR, .x = 455, .y = 333,
     .label = "Out 1-2", .caption = "Out", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_3_4_VOLTAGE_PROCESSOR, .x = 455, .y = 365,
     .label = "Out 3-4", .caption = "Out", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_5_6_VOLTAGE_PROCESSOR, .x = 455, .y = 397,
     .label = "Out 5-6", .caption = "Out", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_7_VOLTAGE_PROCESSOR, .x = 455, .y = 429,
     .label = "Out 7-8", .caption = "Out", .colour = 1},
    {.kind = Kind::Switch, .look = SwitchLookId::Invert, .id = ParamInv12VoltageProcessor, .x = 439, .y = 334,
     .caption = "Inv", .list = Under::SkinSwitch},
    {.kind = Kind::Switch, .look = SwitchLookId::Invert, .id = ParamInv34VoltageProcessor, .x = 439, .y = 367,
     .caption = "Inv", .list = Under::SkinSwitch},
    {.kind = Kind::Switch, .look = SwitchLookId::Invert, .id = ParamInv56VoltageProcessor, .x = 439, .y = 399,
     .caption = "Inv", .list = Under::SkinSwitch},
    {.kind = Kind::Switch, .look = SwitchLookId::Invert, .id = ParamInv7VoltageProcessor, .x = 439, .y = 430,
     .caption = "Inv", .list = Under::SkinSwitch},
    {.kind = Kind::Lamp, .look = SwitchLookId::RedLed, .id = 1, .x = 391, .y = 353, .list = Under::SkinLamp},
    {.kind = Kind::Lamp, .look = SwitchLookId::RedLed, .id = 2, .x = 391, .y = 385, .list = Under::SkinLamp},
    {.kind = Kind::Lamp, .look = SwitchLookId::RedLed, .id = 3, .x = 391, .y = 417, .list = Under::SkinLamp},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamLevelSampleHold, .x = 550, .y = 345,
     .caption = "Level"},
    {.kind = Kind::Slider, .look = SliderLookId::NarrowAmount, .id = ParamRateSampleHold, .x = 571, .y = 345,
     .caption = "Rate"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAudioSampleHold, .x = 514, .y = 309,
     .label = "In", .caption = "In"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInClockSampleHold, .x = 514, .y = 419,
     .label = "Clock", .caption = "Clock"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_CLOCK_SAMPLE_HOLD, .x = 514, .y = 374,
     .label = "Clock", .caption = "Clock", .colour = 2},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SAMPLE_HOLD, .x = 514, .y = 397, .label = "Out",
     .caption = "Out", .colour = 2},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamSynchroSampleHold, .x = 576, .y = 441,
     .caption = "Sync"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInAElectSwitch, .x = 600, .y = 353,
     .label = "In A", .caption = "In A"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInBElectSwitch, .x = 600, .y = 375,
     .label = "In B", .caption = "In B"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInClkElectSwitch, .x = 585, .y = 408,
     .label = "Clock", .caption = "Clock"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_ELECT_SWITCH, .x = 600, .y = 429, .label = "Out",
     .caption = "Out", .colour = 1},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamFreq1Tracking, .x = 667, .y = 332, .caption = "Freq",
     .list = Under::Tracking},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamFreq2Tracking, .x = 667, .y = 357, .caption = "Freq",
     .list = Under::Tracking},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamFreq3Tracking, .x = 667, .y = 384, .caption = "Freq",
     .list = Under::Tracking},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamFreq4Tracking, .x = 667, .y = 410, .caption = "Freq",
     .list = Under::Tracking},
    {.kind = Kind::Switch, .look = SwitchLookId::RedSquare, .id = ParamSynchro1Tracking, .x = 738, .y = 320,
     .list = Under::Tracking},
    {.kind = Kind::Switch, .look = SwitchLookId::GreenSquare, .id = ParamSynchro2Tracking, .x = 752, .y = 320,
     .list = Under::Tracking},
    {.kind = Kind::Switch, .look = SwitchLookId::BlueSquare, .id = ParamSynchro3Tracking, .x = 766, .y = 320,
     .list = Under::Tracking},
    {.kind = Kind::Switch, .look = SwitchLookId::WhiteSquare, .id = ParamSynchro4Tracking, .x = 780, .y = 320,
     .list = Under::Tracking},
    {.kind = Kind::Button, .look = ButtonLookId::Curve, .id = 0, .x = 855, .y = 333, .list = Under::Tracking},
    {.kind = Kind::Button, .look = ButtonLookId::Curve, .id = 1, .x = 855, .y = 359, .list = Under::Tracking},
    {.kind = Kind::Button, .look = ButtonLookId::Curve, .id = 2, .x = 855, .y = 385, .list = Under::Tracking},
    {.kind = Kind::Button, .look = ButtonLookId::Curve, .id = 3, .x = 855, .y = 411, .list = Under::Tracking},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamSmooth1Tracking, .x = 806, .y = 332,
     .caption = "Smooth", .list = Under::Tracking},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamSmooth2Tracking, .x = 806, .y = 357,
     .caption = "Smooth", .list = Under::Tracking},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamSmooth3Tracking, .x = 806, .y = 384,
     .caption = "Smooth", .list = Under::Tracking},
    {.kind = Kind::Knob, .look = KnobLookId::Tiny, .id = ParamSmooth4Tracking, .x = 806, .y = 410,
     .caption = "Smooth", .list = Under::Tracking},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamIn1Tracking, .level = ParamAmount1Tracking,
     .x = 645, .y = 330, .label = "In 1", .caption = "In", .list = Under::Tracking},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamIn2Tracking, .level = ParamAmount2Tracking,
     .x = 645, .y = 355, .label = "In 2", .caption = "In", .list = Under::Tracking},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamIn3Tracking, .level = ParamAmount3Tracking,
     .x = 645, .y = 382, .label = "In 3", .caption = "In", .list = Under::Tracking},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamIn4Tracking, .level = ParamAmount4Tracking,
     .x = 645, .y = 408, .label = "In 4", .caption = "In", .list = Under::Tracking},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_1_TRACKING, .x = 831, .y = 330, .label = "Out 1",
     .caption = "Out", .colour = 3, .list = Under::Tracking},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_2_TRACKING, .x = 831, .y = 355, .label = "Out 2",
     .caption = "Out", .colour = 3, .list = Under::Tracking},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_3_TRACKING, .x = 831, .y = 382, .label = "Out 3",
     .caption = "Out", .colour = 3, .list = Under::Tracking},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_4_TRACKING, .x = 831, .y = 408, .label = "Out 4",
     .caption = "Out", .colour = 3, .list = Under::Tracking},
    {.kind = Kind::CurveView, .x = 698, .y = 334, .width = 100, .height = 91, .list = Under::Tracking},
}};

// The runs follow one another without gap or overlap, and the last ends at 182 + 25 = 207, the
// size of kSynthWidgets. Adding a row to one section raises its count by one and the first of each
// later section by one. The effects section holds sliders only, so it has no jack that would need
// a group name.
inline constexpr std::array<Section, 19> kSynthSections{{
    {.title = "External input", .group = "External", .first = 0, .count = 3},
    {.title = "Envelope follower", .group = "Env Follow", .first = 3, .count = 3},
    {.title = "Ring modulator", .group = "Ring Mod", .first = 6, .count = 5},
    {.title = "Oscillator 1", .group = "OSC1", .first = 11, .count = 14},
    {.title = "Oscillator 2", .group = "OSC2", .first = 25, .count = 18},
    {.title = "Oscillator 3", .group = "OSC3", .first = 43, .count = 18},
    {.title = "Filter", .group = "VCF", .first = 61, .count = 22},
    {.title = "ADSR envelope", .group = "ADSR", .first = 83, .count = 6},
    {.title = "AR envelope", .group = "AR", .first = 89, .count = 6},
    {.title = "Keyboard outputs", .group = "Keyboard", .first = 95, .count = 2},
    {.title = "Amplifier", .group = "VCA", .first = 97, .count = 12},
    {.title = "Mixer", .group = "Mixer", .first = 109, .count = 12},
    {.title = "Reverb", .group = "Reverb", .first = 121, .count = 4},
    {.title = "Effects", .group = "", .first = 125, .count = 9},
    {.title = "Noise", .group = "Noise", .first = 134, .count = 3},
    {.title = "Voltage processor", .group = "Processor", .first = 137, .count = 34},
    {.title = "Sample and hold", .group = "Sample & Hold", .first = 171, .count = 7},
    {.title = "Electronic switch", .group = "Elec. switch", .first = 178, .count = 4},
    {.title = "Tracking generators", .group = "Tracking", .first = 182, .count = 25},
}};

// Rows 17 to 32 are the step switches, 33 to 48 the step sliders and 56 to 71 the step lamps, each
// in step order. Steps 1 to 8 are amber and 9 to 16 blue, with the A look for the first two of
// each four and B for the others. Steps are 21 apart within each half; the blue sliders are 21
// wide and so touch, while the amber ones are 17 wide. A wider gap separates step 8 at x 351 from
// step 9 at x 394.
inline constexpr std::array<Widget, 97> kSequencerWidgets{{
    {.kind = Kind::Knob, .look = KnobLookId::Medium, .id = ParamTuneGeneral, .x = 38, .y = 47, .caption = "Tune"},
    {.kind = Kind::Knob, .look = KnobLookId::Medium, .id = ParamVoiceDetune, .x = 77, .y = 47, .caption = "Detune"},
    {.kind = Kind::Slider, .look = SliderLookId::Toggle, .id = ParamA440Generation, .x = 45, .y = 106,
     .caption = "A440"},
    {.kind = Kind::Slider, .look = SliderLookId::Toggle, .id = ParamLegatoOn, .x = 45, .y = 171, .caption = "Legato"},
    {.kind = Kind::Slider, .look = SliderLookId::ThreeWay, .id = ParamMonoUniPoly, .x = 87, .y = 93,
     .caption = "Mode"},
    {.kind = Kind::Slider, .look = SliderLookId::Toggle, .id = ParamKeyboardHold, .x = 66, .y = 225,
     .caption = "Hold"},
    {.kind = Kind::Slider, .look = SliderLookId::ThreeWay, .id = ParamKeybAutoRepeat, .x = 87, .y = 165,
     .caption = "Repeat"},
    {.kind = Kind::Slider, .look = SliderLookId::Lfo, .id = ParamSpeedLfo, .x = 115, .y = 130, .caption = "Speed"},
    {.kind = Kind::Slider, .look = SliderLookId::Lfo, .id = ParamDelaiVibrato, .x = 136, .y = 130,
     .caption = "Delay"},
    {.kind = Kind::Slider, .look = SliderLookId::Lfo, .id = ParamDepthVibrato, .x = 157, .y = 130,
     .caption = "Depth"},
    {.kind = Kind::Slider, .look = SliderLookId::Toggle, .id = ParamSynchroLfo, .x = 138, .y = 226,
     .caption = "Sync"},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamInAmLfo, .level = ParamAmountAmLfo, .x = 155,
     .y = 225, .label = "AM Lfo", .caption = "AM"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInExterneVibrato, .x = 156, .y = 70,
     .label = "Ext Vibrato", .caption = "Ext"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SINE_LFO, .x = 156, .y = 92, .label = "Sine",
     .caption = "Sine", .colour = 2},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SAW_LFO, .x = 136, .y = 92, .label = "Saw",
     .caption = "Saw", .colour = 2},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_SQUARE_LFO, .x = 114, .y = 92, .label = "Square",
     .caption = "Sqr", .colour = 2},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_TRIANGLE_LFO, .x = 114, .y = 70,
     .label = "Triangle", .caption = "Tri", .colour = 2},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas1Sequenceur, .x = 209, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas2Sequenceur, .x = 229, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas3Sequenceur, .x = 250, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas4Sequenceur, .x = 271, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas5Sequenceur, .x = 292, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas6Sequenceur, .x = 313, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas7Sequenceur, .x = 334, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas8Sequenceur, .x = 355, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas9Sequenceur, .x = 397, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas10Sequenceur, .x = 418, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas11Sequenceur, .x = 439, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas12Sequenceur, .x = 460, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas13Sequenceur, .x = 481, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas14Sequenceur, .x = 502, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas15Sequenceur, .x = 523, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepSwitch, .id = ParamSwitchPas16Sequenceur, .x = 544, .y = 58},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberA, .id = ParamSetPas1Sequenceur, .x = 204, .y = 130,
     .caption = "1"},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberA, .id = ParamSetPas2Sequenceur, .x = 225, .y = 130,
     .caption = "2"},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberB, .id = ParamSetPas3Sequenceur, .x = 246, .y = 130,
     .caption = "3"},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberB, .id = ParamSetPas4Sequenceur, .x = 267, .y = 130,
     .caption = "4"},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberA, .id = ParamSetPas5Sequenceur, .x = 288, .y = 130,
     .caption = "5"},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberA, .id = ParamSetPas6Sequenceur, .x = 309, .y = 130,
     .caption = "6"},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberB, .id = ParamSetPas7Sequenceur, .x = 330, .y = 130,
     .caption = "7"},
    {.kind = Kind::Slider, .look = SliderLookId::StepAmberB, .id = ParamSetPas8Sequenceur, .x = 351, .y = 130,
     .caption = "8"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueA, .id = ParamSetPas9Sequenceur, .x = 394, .y = 130,
     .caption = "9"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueA, .id = ParamSetPas10Sequenceur, .x = 415, .y = 130,
     .caption = "10"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueB, .id = ParamSetPas11Sequenceur, .x = 436, .y = 130,
     .caption = "11"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueB, .id = ParamSetPas12Sequenceur, .x = 457, .y = 130,
     .caption = "12"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueA, .id = ParamSetPas13Sequenceur, .x = 478, .y = 130,
     .caption = "13"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueA, .id = ParamSetPas14Sequenceur, .x = 499, .y = 130,
     .caption = "14"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueB, .id = ParamSetPas15Sequenceur, .x = 520, .y = 130,
     .caption = "15"},
    {.kind = Kind::Slider, .look = SliderLookId::StepBlueB, .id = ParamSetPas16Sequenceur, .x = 541, .y = 130,
     .caption = "16"},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamSelect16Sequenceur, .x = 279, .y = 240,
     .caption = "8 / 16"},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamSelectRandomSequenceur, .x = 469, .y = 240,
     .caption = "Random"},
    {.kind = Kind::Slider, .look = SliderLookId::ThreeWay, .id = ParamSkipResetSequenceur, .x = 576, .y = 142,
     .caption = "Skip"},
    {.kind = Kind::Slider, .look = SliderLookId::SideSwitch, .id = ParamSeqStart, .x = 639, .y = 122,
     .caption = "Start"},
    {.kind = Kind::Kick, .look = SwitchLookId::RoundPush, .id = ParamSequencerNextStep, .x = 591, .y = 123,
     .caption = "Next"},
    {.kind = Kind::Kick, .look = SwitchLookId::RoundPush, .id = ParamSequencerReset, .x = 591, .y = 160,
     .caption = "Reset"},
    {.kind = Kind::Kick, .look = SwitchLookId::RoundPush, .id = ParamSequencerOnOff, .x = 634, .y = 141,
     .caption = "Run"},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 4, .x = 208, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 5, .x = 229, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 6, .x = 250, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 7, .x = 271, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 8, .x = 292, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 9, .x = 313, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 10, .x = 334, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 11, .x = 355, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 12, .x = 397, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 13, .x = 418, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 14, .x = 439, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 15, .x = 460, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 16, .x = 481, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 17, .x = 502, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 18, .x = 523, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 19, .x = 544, .y = 224},
    {.kind = Kind::Lamp, .look = SwitchLookId::AmberLed, .id = 20, .x = 677, .y = 98},
    {.kind = Kind::Slider, .look = SliderLookId::Sequencer, .id = ParamRateSequenceur, .x = 692, .y = 130,
     .caption = "Rate"},
    {.kind = Kind::Slider, .look = SliderLookId::Sequencer, .id = ParamAmountFmSequenceur, .x = 713, .y = 130,
     .caption = "FM"},
    {.kind = Kind::Slider, .look = SliderLookId::Sequencer, .id = ParamWidthSequenceur, .x = 734, .y = 130,
     .caption = "Width"},
    {.kind = Kind::Slider, .look = SliderLookId::Toggle, .id = ParamSynchroSequenceur, .x = 750, .y = 156,
     .caption = "Sync"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInKeyboardSequenceur, .x = 813, .y = 57,
     .label = "Keyboard", .caption = "Kbd"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInClockFmSequenceur, .x = 707, .y = 220,
     .label = "Clock FM", .caption = "FM"},
    {.kind = Kind::ModInput, .look = JackLookId::Modulation, .id = ParamInClockPwmSequenceur,
     .level = ParamAmountPwmSequenceur, .x = 728, .y = 220, .label = "Clock PWM", .caption = "PWM"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInASequenceur, .x = 787, .y = 176,
     .label = "In A", .caption = "In A"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInBSequenceur, .x = 841, .y = 176,
     .label = "In B", .caption = "In B"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInTriggStepSequenceur, .x = 595, .y = 93,
     .label = "Step", .caption = "Step"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInTriggResetSequenceur, .x = 595, .y = 194,
     .label = "Reset", .caption = "Reset"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInTriggOnSequenceur, .x = 638, .y = 93,
     .label = "On", .caption = "On"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInTriggOffSequenceur, .x = 638, .y = 194,
     .label = "Off", .caption = "Off"},
    {.kind = Kind::Input, .look = JackLookId::Normalled, .id = ParamInTriggOnOffSequenceur, .x = 659, .y = 194,
     .label = "On/Off", .caption = "On/Off"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_GATE_BUS1_SEQUENCER, .x = 607, .y = 35,
     .label = "Gate Bus 1", .caption = "Bus 1", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_GATE_BUS2_SEQUENCER, .x = 628, .y = 35,
     .label = "Gate Bus 2", .caption = "Bus 2", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_GATE_BUS3_SEQUENCER, .x = 649, .y = 35,
     .label = "Gate Bus 3", .caption = "Bus 3", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_POSITION1_SEQUENCER, .x = 691, .y = 35,
     .label = "Position 1", .caption = "Pos", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_CLOCK_GATE_SEQUENCER, .x = 733, .y = 35,
     .label = "Clock gate", .caption = "Gate", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_CLOCK_SEQUENCER, .x = 707, .y = 93,
     .label = "Clock", .caption = "Clock", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_QUANTIZED_A_SEQUENCER, .x = 787, .y = 35,
     .label = "Quantized A", .caption = "Quant A", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_QUANTIZED_B_SEQUENCER, .x = 841, .y = 35,
     .label = "Quantized B", .caption = "Quant B", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_A_SEQUENCER, .x = 787, .y = 219,
     .label = "Output A", .caption = "Out A", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_B_SEQUENCER, .x = 841, .y = 219,
     .label = "Output B", .caption = "Out B", .colour = 1},
}};

// Covers rows 0 to 96 without a gap: 7 + 10 + 56 + 24 = 97. The boundaries do not follow the
// plates. The step section, for instance, also holds the transport's kick buttons and switches,
// while the transport's jacks are in the clock and bus section.
inline constexpr std::array<Section, 4> kSequencerSections{{
    {.title = "Voice and keyboard settings", .group = "Sequencer", .first = 0, .count = 7},
    {.title = "LFO", .group = "LFO", .first = 7, .count = 10},
    {.title = "Sequencer steps", .group = "Sequencer", .first = 17, .count = 56},
    {.title = "Sequencer clock and bus", .group = "Sequencer", .first = 73, .count = 24},
}};

// The two rows without a look come last and give their own size. The keyboard's 693 x 126 repeats
// kKeyboardWidth and kKeyboardHeight, so these values have to be kept equal. The input jacks use
// the Plain look here, unlike on the other panels.
inline constexpr std::array<Widget, 15> kKeyboardWidgets{{
    {.kind = Kind::Knob, .look = KnobLookId::BendWheel, .id = ParamPitchBendWheel, .x = 48, .y = 89,
     .caption = "Bend"},
    {.kind = Kind::Knob, .look = KnobLookId::BendRange, .id = ParamCoarseBenderOsc, .x = 99, .y = 95,
     .caption = "Range"},
    {.kind = Kind::Knob, .look = KnobLookId::Glide, .id = ParamPortamento, .x = 151, .y = 81, .caption = "Glide"},
    {.kind = Kind::Knob, .look = KnobLookId::GlideSwitch, .id = ParamPortamentoOn, .x = 126, .y = 103,
     .caption = "On"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_KEYBOARD_VOLTAGE1, .x = 51, .y = 35,
     .label = "Voltage 1", .caption = "V1", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_KEYBOARD_VOLTAGE4, .x = 86, .y = 35,
     .label = "Voltage 4", .caption = "V4", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_VELOCITE, .x = 121, .y = 59, .label = "Velocity",
     .caption = "Vel", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_AFTERTOUCH, .x = 155, .y = 59,
     .label = "Aftertouch", .caption = "AT", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_MOLETTE, .x = 159, .y = 35,
     .label = "Modulation wheel", .caption = "Mod", .colour = 1},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_PITCHBEND, .x = 125, .y = 35,
     .label = "Pitch bend", .caption = "Bend", .colour = 1},
    {.kind = Kind::Input, .look = JackLookId::Plain, .id = ParamInTriggPortamento, .x = 43, .y = 146,
     .label = "Portamento trigg", .caption = "Glide"},
    {.kind = Kind::Output, .look = JackLookId::Plain, .id = OUTPUT_FOOT_SWITCH, .x = 95, .y = 146,
     .label = "Foot switch", .caption = "Foot", .colour = 1},
    {.kind = Kind::Input, .look = JackLookId::Plain, .id = ParamInLatchKeyboard, .x = 144, .y = 146, .label = "Latch",
     .caption = "Latch"},
    {.kind = Kind::Keyboard, .x = 200, .y = 57, .width = 693, .height = 126},
    {.kind = Kind::HitZone, .x = 773, .y = 10, .width = 80, .height = 35},
}};

// One run takes in the whole table, so the keyboard and the hit zone are created along with the
// knobs and jacks. A widget added to the panel needs only the count raised.
inline constexpr std::array<Section, 1> kKeyboardSections{{
    {.title = "Keyboard controls and jacks", .group = "Keyboard", .first = 0, .count = 15},
}};
// Module plates of the synth panel.
inline constexpr std::array<ModuleFrame, 19> kSynthFrames{{
    {.title = "EXT IN", .rect = {28, 1, 132, 102}},
    {.title = "FOLLOW", .rect = {28, 102, 75, 280}},
    {.title = "RING MOD", .rect = {75, 102, 132, 280}},
    {.title = "OSC 1", .rect = {132, 1, 226, 280}},
    {.title = "OSC 2", .rect = {226, 1, 336, 280}},
    {.title = "OSC 3", .rect = {336, 1, 447, 280}},
    {.title = "VCF", .rect = {447, 1, 622, 280}},
    // Untitled: the faders' names over their tops read "A D S R".
    {.title = "", .rect = {622, 1, 710, 150}},
    {.title = "AR", .rect = {622, 150, 710, 280}},
    {.title = "VCA", .rect = {710, 1, 801, 280}},
    {.title = "MIXER", .rect = {801, 1, 892, 280}},
    {.title = "REVERB", .rect = {845, 88, 892, 280}, .titleAt = 95},
    {.title = "CHORUS", .rect = {34, 294, 107, 466}},
    {.title = "DELAY", .rect = {107, 294, 224, 466}},
    {.title = "NOISE", .rect = {224, 294, 294, 466}},
    {.title = "VOLTAGE PROCESSOR", .rect = {294, 294, 508, 466}},
    {.title = "S & H", .rect = {508, 294, 586, 466}},
    {.title = "SWITCH", .rect = {586, 294, 628, 466}},
    {.title = "TRACKING", .rect = {628, 294, 886, 466}},
}};

// Neighbouring plates share an edge value, as with 570 between SEQUENCER and TRANSPORT. That is no
// overlap, since the right edge is exclusive. Only between the LFO and SEQUENCER plates is there a
// gap, from 184 to 196. The table is independent of kSequencerSections, which has four entries to
// these six.
inline constexpr std::array<ModuleFrame, 6> kSequencerFrames{{
    {.title = "VOICE", .rect = {28, 20, 108, 262}},
    {.title = "LFO", .rect = {108, 20, 184, 262}},
    {.title = "SEQUENCER", .rect = {196, 20, 570, 262}},
    {.title = "TRANSPORT", .rect = {570, 20, 688, 262}},
    {.title = "CLOCK", .rect = {688, 20, 780, 262}},
    {.title = "BUS", .rect = {780, 20, 892, 262}},
}};

// The first plate carries the knobs and jacks. The second surrounds the on-screen keyboard, which
// occupies {200, 57, 893, 183}, and leaves a margin of 8 to 13 pixels on each side. If the
// keyboard grows, this plate must grow with it.
inline constexpr std::array<ModuleFrame, 2> kKeyboardFrames{{
    {.title = "KEYBOARD", .rect = {30, 20, 192, 190}},
    {.title = "", .rect = {192, 44, 902, 192}},
}};

// The flaps, in synth-panel coordinates, with the hit zone that opens or closes each.
inline constexpr Rect kEffectsFlap{42, 318, 217, 443};
// Encloses the bounds of all widgets marked Under::Tracking, which reach from x 645 to 867 and
// from y 320 to 432. Keep it so when moving one of them.
inline constexpr Rect kTrackingFlap{632, 317, 879, 444};
// A 20 x 20 square across the flap's lower edge. The flap ends at 443, so three of the zone's rows
// lie on it and 17 below it. Part of the zone therefore stays clear of the area of the effects
// sliders.
inline constexpr Rect kEffectsFlapZone{76, 440, 96, 460};
// The same arrangement as for the effects flap, with four rows on the flap, which ends at 444, and
// 16 below it.
inline constexpr Rect kTrackingFlapZone{830, 440, 850, 460};
// The picture argument of flapPicture() has to stay within 0 to 6. The last picture of the
// tracking flap for skin 2 is 1011 + 200 + 6 = 1217. Larger numbers run on into other ids: picture
// 10 of the effects flap would be 1011, the first of the tracking flap. Frames 7 and 8 must be
// handled before an id is asked for.
inline constexpr int kFlapPictures = 7;  // frames 0..6 have a picture, 7 and 8 none

// The keyboard panel's about zone.
inline constexpr Rect kAboutZone{773, 10, 853, 45};

// The on-screen keyboard's 28 picture strips: three notes each (a repeated note covers only two
// keys), placed edge to edge from the keyboard's left.
struct KeyStrip {
    // In rising order, and the last note of one strip is the first of the next. Note 60 ends strip
    // 13 and begins strip 14, so a change of that key concerns two strips, while note 61 in the
    // middle of strip 14 concerns one. A search that stops at the first match would miss the
    // second strip. Notes up to 84 fit well in an int8_t.
    std::array<int8_t, 3> notes;
    // Counted from the keyboard's left edge, not the panel's. On the panel the keyboard's own x of
    // 200 is added, so the strip at 342 starts at 542.
    int16_t x;
    // Has to be the distance to the next strip's x, or a gap or an overlap appears. It varies with
    // the keys covered, from 11 to 47, and cannot be worked out from the index.
    int16_t width;
};

// Equal to the end of the last strip, 646 + 47, and to the width in the keyboard's widget row. All
// three have to change together.
inline constexpr int kKeyboardWidth = 693;
// Also repeated as the height in the keyboard's widget row. The strips carry no height of their
// own.
inline constexpr int kKeyboardHeight = 126;
// Eight is 2 x 2 x 2, the number of on and off combinations that three notes can form.
inline constexpr int kStripFrames = 8;
// The first note of the first strip. Together with kHighestKey it gives the range the strips
// cover, both ends included.
inline constexpr int kLowestKey = 36;
// The last note of the last strip. From 36 to 84 there are 49 keys, because both ends count.
// Changing the range needs other strips as well, as these limits are not derived from the table.
inline constexpr int kHighestKey = 84;

// Ordered from left to right, and the order also selects the picture: strip 14 is drawn from
// bitmap 5001 + 14 = 5015, so inserting a strip shifts the bitmaps of those after it. Twenty
// strips advance by two notes and the eight with a repeated note by one, which makes 40 + 8 = 48
// steps from 36 to 84.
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
    // Start from the row's own size, which stands unless the width is 0. Kinds without a look have
    // nothing else to go by, so with no width in the row they end up with an empty rectangle.
    int width = w.width;
    int height = w.height;
    // Only the width is asked. A row that states it keeps its height too, even if that is 0.
    if (width == 0) {
        // For a row without a look the index is -1 and this becomes a huge value. That does no
        // harm, because the kinds without a look go to the default case and do not use it. The
        // cases below rely on the look being from the table of the kind, which the assertion on
        // kPanels ensures.
        const auto look = static_cast<size_t>(w.look.index);
        switch (w.kind) {
        // The size is that of the whole slider, not of its handle. The coarse tune of oscillator 1
        // at 144, 16 has the Tune look of 82 x 21 and gets {144, 16, 226, 37}.
        case Kind::Slider: width = looks::kSliderLooks[look].width; height = looks::kSliderLooks[look].height; break;
        // Takes one frame of the strip, not the full bitmap, which holds 64 frames for most knobs.
        // The input knob at 63, 19 is 47 x 38 and gets {63, 19, 110, 57}.
        case Kind::Knob: width = looks::kKnobLooks[look].frameWidth; height = looks::kKnobLooks[look].frameHeight; break;
        case Kind::Switch:
        case Kind::Lamp:
        // The width and height of a switch look are those of one position as shown, so the lamps
        // come out as 11 x 11.
        case Kind::Kick: width = looks::kSwitchLooks[look].width; height = looks::kSwitchLooks[look].height; break;
        // Does not read the look table: the Curve look has -1 for both sizes, meaning they come
        // from the bitmap, which is not at hand in a constant expression. The constants fit the
        // four buttons in these tables. A row with another button look, such as a 20 x 20 tool
        // button, has to state its size itself.
        case Kind::Button: width = looks::kCurveButtonWidth; height = looks::kCurveButtonHeight; break;
        case Kind::Input:
        case Kind::Output:
        // Gives 20 x 20 for a modulation input and 19 x 19 for the others. The marker of a
        // Normalled jack does not add to the size.
        case Kind::ModInput: width = looks::kJackLooks[look].width; height = looks::kJackLooks[look].height; break;
        // The curve view, the keyboard and the hit zone keep what their rows say.
        default: break;
        }
    }
    // Adds the size to the top left corner, which yields exclusive edges as Rect expects. The sums
    // are made in int and cast back, so a position plus size has to stay within the range of an
    // int16_t; the panels, at most 920 wide, are far from it.
    return Rect{w.x, w.y, int16_t(w.x + width), int16_t(w.y + height)};
}

// Filled by position in kPanels, so the order of these fields must match the entries there. The
// name and the spans only point to data and own nothing.
struct Panel {
    const char* name;
    // The one rectangle of a panel given in root coordinates. Widgets and frames are relative to
    // its top left corner, so moving a panel changes this alone and none of its rows.
    Rect placement;  // in the root panel
    // A view of the panel's table. It stays valid because the tables are inline constexpr objects
    // that live as long as the program. The indices in sections refer to this span and not to that
    // of another panel.
    std::span<const Widget> widgets;
    std::span<const Section> sections;
    // Has its own order and length and is not parallel to sections.
    std::span<const ModuleFrame> frames;
};

// Lists the panels from top to bottom. It lets code go through all widgets in one loop, as the
// check below does. A widget table that is not entered here escapes that check.
inline constexpr std::array<Panel, 3> kPanels{{
    {"synth", kSynthPanel, kSynthWidgets, kSynthSections, kSynthFrames},
    {"sequencer", kSequencerPanel, kSequencerWidgets, kSequencerSections, kSequencerFrames},
    {"keyboard", kKeyboardPanel, kKeyboardWidgets, kKeyboardSections, kKeyboardFrames},
}};

// Runs while compiling, so a wrong pairing cannot get into a build. It is what allows bounds() to
// index a look table by kind without testing the look. It compares tables only: positions, ids,
// sizes and the ranges of the sections are not covered and need care when rows are edited.
static_assert([] {
    for (const Panel& panel : kPanels)
        for (const Widget& w : panel.widgets)
            if (w.look.table != lookTableOf(w.kind))
                return false;
    return true;
}(), "a widget names a look of another kind");

} // namespace morvox::layout
