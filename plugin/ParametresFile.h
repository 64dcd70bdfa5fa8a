#pragma once
// The preset text file "Parametres": three header lines, "@ATTR key=value" attribute lines, then
// one line (or block of lines) per keyed parameter in id order. Value lines carry "%e" floats;
// eleven parameters are written as four codec integers that give their exact bit pattern back;
// cable lines name the source output; each tracking curve is a count and 255 values.
//
// The writer writes the bytes as they are (single line feeds) and checks every write. The reader
// works on words, so LF and CR LF files read alike, and numbers are read and written without the
// process locale. A file read goes into a record that the caller then applies as a whole.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FileIO.h"
#include "PresetBankStore.h"
#include "ProgramRecord.h"

namespace morvox {

// The four integers that carry one float exactly: byte k of its pattern (least significant
// first) as (byte + offset_k) x multiplier_k.
class PresetValueCodec {
public:
    static const PresetValueCodec& instance();
    void encode(float value, int32_t (&parts)[4]) const;
    // False, leaving value as it was, when the pattern is no finite float.
    bool decode(const int32_t (&parts)[4], float& value) const;

    static constexpr int32_t kMultipliers[4] = {3, 7, 5, 11};
    static constexpr int32_t kOffsets[4] = {17, 41, 29, 53};
};

// Ids 0, 11, ..., 110: written through the codec.
constexpr bool isEncodedParameter(int32_t id) { return id >= 0 && id < kHostParameterCount && id % 11 == 0; }

struct PresetFileHeader {
    std::string bank;
    std::string subBank;
    std::string preset;
};

// What exportParameter says an id's line is.
enum PresetLineKind : int32_t { kLineValue = 0, kLineCable = 1, kLineCurve = 255 };

// The key, value and cable source of an id, read from the record. Cables are written from the
// stored cable value: a patched named output by its name, anything else as "None". Ids without
// a key leave key as it was.
int32_t exportParameter(const ProgramRecord& record, int32_t id, char (&key)[32], float& value, char (&source)[32]);

// The class of a key: -1 for a value, encoded or selector key (and for words that are no key,
// with id -1), the input jack (0..76) for a cable key, -2..-5 for curves 1..4.
int32_t keyClass(std::string_view key, int32_t& id);

// Stores a value under a key (curve keys and other words store nothing).
void setKeyValue(ProgramRecord& record, std::string_view key, float value);

// Writes the whole file. 0, or the file layer's first failing code.
[[nodiscard]] int writeParametres(CCPFileIO& file, const ProgramRecord& record, const PresetFileHeader& header,
                    const std::vector<PresetAttribute>& attributes);

// The three preset selectors, in the order readParametres reports them.
inline constexpr std::array<int32_t, 3> kPresetSelectorIds = {ParamFichierMenu, ParamBanqueMenu, ParamInstrumentMenu};

// Reads a file into the record (which the caller has set to the default program) and limits every
// value to its slot's range. Attribute texts are collected in attributeLines when given; which of
// the three selectors the file sets in setsSelector (those it does not set keep the record's).
void readParametres(CCPFileIO& file, ProgramRecord& record, std::vector<std::string>* attributeLines,
                    std::array<bool, 3>* setsSelector = nullptr);

} // namespace morvox
