#pragma once
// Cable parameters: what a stored cable float means, the default wiring every input follows while
// its cable is at -1, and the output-jack names of preset files.
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "JackNames.h"

namespace morvox {

inline constexpr float kCableDefault = -1.0f;
inline constexpr float kCableUnplugged = -2.0f;

namespace detail {
struct DefaultSource {
    InputJack input;
    OutputJack source;
};
inline constexpr DefaultSource kDefaultSources[] = {
    {IN_FM1_OSC1, OUTPUT_KEYBOARD_VOLTAGE1},   {IN_FM2_OSC1, OUTPUT_SAMPLE_HOLD},
    {IN_FM3_OSC1, OUTPUT_ENVELOPPE1},          {IN_FM4_OSC1, OUTPUT_SINE_OSC2},
    {IN_FM1_OSC2, OUTPUT_KEYBOARD_VOLTAGE1},   {IN_FM2_OSC2, OUTPUT_SAMPLE_HOLD},
    {IN_FM3_OSC2, OUTPUT_ENVELOPPE1},          {IN_FM4_OSC2, OUTPUT_SQUARE_OSC1},
    {IN_PWM_OSC2, OUTPUT_NOISE},               {IN_FM1_OSC3, OUTPUT_KEYBOARD_VOLTAGE1},
    {IN_FM2_OSC3, OUTPUT_NOISE},               {IN_FM3_OSC3, OUTPUT_ENVELOPPE1},
    {IN_FM4_OSC3, OUTPUT_SINE_OSC2},           {IN_PWM_OSC3, OUTPUT_SINE_OSC2},
    {IN_AUDIO1_FILTER, OUTPUT_RINGMOD},        {IN_AUDIO2_FILTER, OUTPUT_SQUARE_OSC1},
    {IN_AUDIO3_FILTER, OUTPUT_SQUARE_OSC2},    {IN_AUDIO4_FILTER, OUTPUT_SAW_OSC3},
    {IN_AUDIO5_FILTER, OUTPUT_NOISE},          {IN_FM1_FILTER, OUTPUT_KEYBOARD_VOLTAGE4},
    {IN_FM2_FILTER, OUTPUT_ENVELOPPE1},        {IN_FM3_FILTER, OUTPUT_SINE_OSC2},
    {IN_TRIGG_ENVELOPPE_ADSR, OUTPUT_KEYBOARD_GATE}, {IN_TRIGG_ENVELOPPE_ALL, OUTPUT_KEYBOARD_GATE},
    {IN_AUDIO1_VCA, OUTPUT_FILTER},            {IN_AUDIO2_VCA, OUTPUT_RINGMOD},
    {IN_AM_LIN_VCA, OUTPUT_ENVELOPPE2},        {IN_AM_EXP_VCA, OUTPUT_ENVELOPPE1},
    {IN_AUDIO1_MIXER, OUTPUT_FILTER},          {IN_AUDIO2_MIXER, OUTPUT_VCA},
    {IN_EXTERNE_VIBRATO, OUTPUT_SINE_LFO},     {IN_AUDIO_ENV_FOLLOW, OUTPUT_EXTERNAL_AUDIO},
    {IN_AUDIO1_RINGMOD, OUTPUT_SAW_OSC1},      {IN_AUDIO2_RINGMOD, OUTPUT_SINE_OSC2},
    {IN_AUDIO_SAMPLE_HOLD, OUTPUT_NOISE},      {IN_CLK_ELECT_SWITCH, OUTPUT_CLOCK_SAMPLE_HOLD},
    {IN_KEYBOARD_SEQUENCEUR, OUTPUT_KEYBOARD_VOLTAGE1}, {IN_CLOCK_FM_SEQUENCEUR, OUTPUT_GATE_BUS1_SEQUENCER},
};

constexpr std::array<int32_t, InputJackCount> makeDefaultSourceTable()
{
    std::array<int32_t, InputJackCount> table{};
    table.fill(OUTPUT_NONE);
    for (const DefaultSource& d : kDefaultSources)
        table[static_cast<size_t>(d.input)] = d.source;
    return table;
}
} // namespace detail

// The output each input is wired to while its cable holds -1; -1 for none.
inline constexpr std::array<int32_t, InputJackCount> kDefaultSourceTable = detail::makeDefaultSourceTable();
static_assert(std::size(detail::kDefaultSources) == 38);

constexpr int32_t defaultSource(int32_t jack)
{
    return isValidInputJack(jack) ? kDefaultSourceTable[static_cast<size_t>(jack)] : OUTPUT_NONE;
}

// What a cable float asks for. Only a finite integral 0..62 names an output and only -2 exactly
// unplugs; -1 and everything else (NaN, fractions, huge values from chunks, files or morphing)
// restores the input's default wiring, which is always a playable state.
struct CableValue {
    enum Action : uint8_t { DefaultWiring, Unplugged, Patched };
    Action action;
    int32_t source;  // the OutputJack when patched, else -1
};

constexpr CableValue decodeCable(float value)
{
    if (value == kCableUnplugged)
        return {CableValue::Unplugged, OUTPUT_NONE};
    if (value >= 0.0f && value <= static_cast<float>(OutputJackCount - 1)) {
        const int32_t source = static_cast<int32_t>(value);
        if (static_cast<float>(source) == value)
            return {CableValue::Patched, source};
    }
    return {CableValue::DefaultWiring, OUTPUT_NONE};
}

// The output a preset file names, or -1 for "None" and unknown names; the sync outputs have no
// name. Two older spellings of the keyboard gate and trigger outputs are still read.
int32_t outputJackByName(std::string_view name);

// The name a preset file writes for a source: "None" for no source, for ids outside 0..62 and for
// the three oscillator sync outputs, which have no name.
std::string_view cableSourceName(int32_t jack);

} // namespace morvox
