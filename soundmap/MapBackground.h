#pragma once
// The map's background: every record tints the pixels around its position with its type's
// colour, strongest at the centre and gone beyond about 267.5 map units; the sum is then scaled
// to bytes 40..255, one scale for all three channels.
#include "PresetMapData.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace morvox {

// The tint field: kMapSize x kMapSize pixels, row by row, three floats (red, green, blue) each.
using BackgroundField = std::vector<float>;

// Every record over every pixel, exactly as the tint is defined; the fast render must equal it.
BackgroundField accumulateBackgroundReference(const std::vector<PresetMapRecord>& records);

// The same field, bit for bit: only the pixels a record can reach, rows shared among threads
// (0: as many as the machine offers, up to 8), each pixel summing the records in list order.
// None when stop asked to abandon it.
std::optional<BackgroundField> accumulateBackground(const std::vector<PresetMapRecord>& records,
                                                    const StopRequest& stop = {}, int threads = 0);

// The RGB picture of a field. A flat field (no records) gives every pixel 40.
juce::Image backgroundImageFromField(const BackgroundField& field);

// A record's colour in the field: its type's colour as floats, type 0's for an unknown type.
juce::Colour backgroundColourOfType(int instrumentType);

} // namespace morvox
