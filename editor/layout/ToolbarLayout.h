#pragma once
// The toolbar's layout: every control across the top of the editor window with its tag, place,
// pictures and tooltip, in toolbar coordinates. The toolbar builds its controls from these rows,
// and the artwork generator prints the skin's toolbar captions in the gaps between them.
#include <array>
#include <cstdint>

#include "BitmapIds.h"
#include "PanelLayout.h"

namespace morvox::layout {

// The controls' tags. The menus, the polyphony and channel menus, the skin menu, the page and
// size buttons and the sound-map switch speak through the parameter ids they stand for.
enum ToolbarTag : int32_t {
    TagSave = 5000,
    TagBankName = 5001,
    TagSubBankName = 5002,
    TagPresetName = 5003,
    TagPrevious = 5006,
    TagNext = 5007,
    TagSaveAs = 5009,
    TagSaveAsSubBank = 5010,
    TagSaveAsPreset = 5011,
    TagLamp = 5012,
    TagImport = 5013,
    TagExport = 5014,
    TagPolyphony = ParamNbrVoices,
    TagBankMenu = ParamFichierMenu,
    TagSubBankMenu = ParamBanqueMenu,
    TagPresetMenu = ParamInstrumentMenu,
    TagChannel = ParamMidiChannel,
    TagSkin = EditorIdSkin,
    TagAnimation = EditorIdCableAnimation,
    TagPageTop = EditorIdPage0,
    TagPageBottom = EditorIdPage1,
    TagPageAll = EditorIdPage2,
    TagTaller = EditorIdTaller,
    TagShorter = EditorIdShorter,
    TagSoundMap = EditorIdSoundMapWindow,
    // The MIDI-learn button and menu, made by the toolkit under tags of its own.
    TagLearnButton = -2,
    TagLearnMenu = -3,
};

enum class ToolbarKind : uint8_t {
    Kick,        // kick button: a strip of images imageHeight high
    OnOff,       // on/off button: off in the upper half of its bitmap, on in the lower
    NameField,   // editable name, starting as text
    Menu,        // menu button; pressed is its picture while open
    Lamp,        // two images imageHeight high
    TreeMenu,    // a preset-tree menu, built anew with the preset tree
    Learn,       // made by the toolkit's learn-menu support
};

// The tree menus' style words. Both hold the no-text bit (2048); the bank, sub-bank and preset
// menus carry two more bits, kept with the menu and not acted on.
inline constexpr int32_t kTreeMenuStyle = 3073;
inline constexpr int32_t kSaveAsMenuStyle = 2048;

struct ToolbarControl {
    ToolbarTag tag;
    ToolbarKind kind;
    Rect rect;
    BitmapId bitmap = BitmapId::None;
    BitmapId pressed = BitmapId::None;
    int16_t imageHeight = 0;
    int32_t style = 0;
    const char* text = "";
    const char* tooltip = "";
};

// clang-format off
inline constexpr std::array<ToolbarControl, 27> kToolbarControls{{
    {.tag = TagSave, .kind = ToolbarKind::Kick, .rect = {3, 1, 34, 23}, .bitmap = BitmapId::Save, .imageHeight = 21,
     .tooltip = "Save"},
    {.tag = TagSaveAs, .kind = ToolbarKind::TreeMenu, .rect = {37, 1, 68, 23}, .bitmap = BitmapId::SaveAs,
     .pressed = BitmapId::SaveAsPressed, .style = kSaveAsMenuStyle, .tooltip = "Save As..."},
    {.tag = TagBankMenu, .kind = ToolbarKind::TreeMenu, .rect = {80, 3, 90, 20}, .bitmap = BitmapId::BankMenuArrow,
     .pressed = BitmapId::BankMenuArrowPressed, .style = kTreeMenuStyle},
    {.tag = TagBankName, .kind = ToolbarKind::NameField, .rect = {90, 3, 169, 20}, .bitmap = BitmapId::NameField,
     .text = "Bank", .tooltip = "Current Bank"},
    {.tag = TagSubBankMenu, .kind = ToolbarKind::TreeMenu, .rect = {181, 3, 191, 20},
     .bitmap = BitmapId::SubBankMenuArrow, .pressed = BitmapId::SubBankMenuArrowPressed, .style = kTreeMenuStyle},
    {.tag = TagSaveAsSubBank, .kind = ToolbarKind::TreeMenu, .rect = {181, 3, 191, 20},
     .bitmap = BitmapId::SubBankMenuArrow, .pressed = BitmapId::SubBankMenuArrow, .style = kSaveAsMenuStyle},
    {.tag = TagSubBankName, .kind = ToolbarKind::NameField, .rect = {191, 3, 270, 20}, .bitmap = BitmapId::NameField,
     .text = "SubBank", .tooltip = "Current Sub-bank"},
    {.tag = TagPresetMenu, .kind = ToolbarKind::TreeMenu, .rect = {282, 3, 292, 20},
     .bitmap = BitmapId::PresetMenuArrow, .pressed = BitmapId::PresetMenuArrowPressed, .style = kTreeMenuStyle},
    {.tag = TagSaveAsPreset, .kind = ToolbarKind::TreeMenu, .rect = {282, 3, 292, 20},
     .bitmap = BitmapId::PresetMenuArrow, .pressed = BitmapId::PresetMenuArrow, .style = kSaveAsMenuStyle},
    {.tag = TagPresetName, .kind = ToolbarKind::NameField, .rect = {292, 3, 379, 20}, .bitmap = BitmapId::NameField,
     .text = "Preset", .tooltip = "Current Preset"},
    {.tag = TagPrevious, .kind = ToolbarKind::Kick, .rect = {386, 3, 401, 12}, .bitmap = BitmapId::Previous,
     .imageHeight = 9},
    {.tag = TagNext, .kind = ToolbarKind::Kick, .rect = {386, 12, 401, 19}, .bitmap = BitmapId::Next,
     .imageHeight = 7},
    {.tag = TagImport, .kind = ToolbarKind::Kick, .rect = {414, 1, 442, 23}, .bitmap = BitmapId::Import,
     .imageHeight = 21, .tooltip = "Import Bank"},
    {.tag = TagExport, .kind = ToolbarKind::Menu, .rect = {445, 1, 473, 23}, .bitmap = BitmapId::Export,
     .pressed = BitmapId::ExportPressed, .tooltip = "Export Bank/Subbank/Preset..."},
    {.tag = TagChannel, .kind = ToolbarKind::Menu, .rect = {507, 3, 530, 20}, .bitmap = BitmapId::NameField,
     .tooltip = "Midi Channel..."},
    {.tag = TagLamp, .kind = ToolbarKind::Lamp, .rect = {537, 7, 547, 17}, .bitmap = BitmapId::MidiLamp,
     .imageHeight = 10},
    {.tag = TagPolyphony, .kind = ToolbarKind::Menu, .rect = {575, 3, 598, 20}, .bitmap = BitmapId::NameField,
     .tooltip = "Polyphony..."},
    {.tag = TagSkin, .kind = ToolbarKind::Menu, .rect = {627, 3, 650, 20}, .bitmap = BitmapId::NameField,
     .tooltip = "User Interface Skin..."},
    {.tag = TagSoundMap, .kind = ToolbarKind::OnOff, .rect = {662, 1, 699, 23}, .bitmap = BitmapId::SoundMap,
     .tooltip = "Open/Close Sound Map Window"},
    {.tag = TagAnimation, .kind = ToolbarKind::OnOff, .rect = {706, 1, 730, 23}, .bitmap = BitmapId::Animation,
     .tooltip = "Activate/Deactivate Patch Cable Animation"},
    {.tag = TagLearnButton, .kind = ToolbarKind::Learn, .rect = {735, 0, 769, 24}},
    {.tag = TagLearnMenu, .kind = ToolbarKind::Learn, .rect = {769, 0, 781, 24}},
    {.tag = TagPageTop, .kind = ToolbarKind::Kick, .rect = {786, 1, 823, 23}, .bitmap = BitmapId::PageTop,
     .imageHeight = 22, .tooltip = "Show Top (Synth Controls)"},
    {.tag = TagPageBottom, .kind = ToolbarKind::Kick, .rect = {824, 1, 861, 23}, .bitmap = BitmapId::PageBottom,
     .imageHeight = 22, .tooltip = "Show Bottom (Sequencer and Keyboard)"},
    {.tag = TagPageAll, .kind = ToolbarKind::Kick, .rect = {861, 1, 898, 23}, .bitmap = BitmapId::PageAll,
     .imageHeight = 22, .tooltip = "Show All (Scroll with Mouse-Wheel)"},
    {.tag = TagShorter, .kind = ToolbarKind::Kick, .rect = {899, 0, 918, 11}, .bitmap = BitmapId::Shorter,
     .imageHeight = 11, .tooltip = "Decrease Window Size"},
    {.tag = TagTaller, .kind = ToolbarKind::Kick, .rect = {899, 11, 918, 22}, .bitmap = BitmapId::Taller,
     .imageHeight = 11, .tooltip = "Increase Window Size"},
}};
// clang-format on

// The row of a tag. Every tag has one: the rows hold as many distinct tags as the enum has.
constexpr const ToolbarControl& toolbarControl(ToolbarTag tag)
{
    for (const auto& control : kToolbarControls)
        if (control.tag == tag)
            return control;
    return kToolbarControls[0];
}

constexpr const Rect& toolbarRect(ToolbarTag tag) { return toolbarControl(tag).rect; }

static_assert([] {
    for (size_t i = 0; i < kToolbarControls.size(); ++i)
        for (size_t j = i + 1; j < kToolbarControls.size(); ++j)
            if (kToolbarControls[i].tag == kToolbarControls[j].tag)
                return false;
    return true;
}(), "a toolbar tag has two rows");
static_assert(kToolbarControls.size() == 27, "one row per toolbar tag");

} // namespace morvox::layout
