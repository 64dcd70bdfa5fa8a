/*
 * Turns a ProgramRecord into the preset's text and back. On writing, exportParameter says for an
 * id which kind of line it gets, and writeParametres builds the lines in memory and passes them to
 * the file in blocks. On reading, readWords goes through the file word by word, lets keyClass
 * decide what follows a key, and stores through setKeyValue or straight into the curve arrays;
 * readParametres wraps it to track the selectors and limits the values last. Both directions must
 * agree on the shape of a line, so a change in one needs its match in the other.
 */
#include "ParametresFile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>

#include "Cables.h"

namespace morvox {

namespace {

// Word limits of the reader: a key, a cable source, the first word of an encoded value, a number
// and an attribute text (key and value of 127 characters each and their "=").
constexpr std::size_t kKeyWord = 32;
constexpr std::size_t kSourceWord = 40;
constexpr std::size_t kNumberWord = 256;
constexpr std::size_t kAttributeWord = 256;

// Seven significant digits, so 0.5 becomes 5.000000e-01. The longest finite float, such as
// -3.402823e+38, takes 13 characters, so the 32 here cannot run out and result.ec is not looked
// at.
void appendExponent(std::string& line, float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::scientific, 6);
    line.append(text, result.ptr);
}

// The leading decimal number of a word ("%f"-like): an optional sign, digits, point, exponent.
// 0 when the word does not start with one; non-finite results are refused.
bool parseNumber(std::string_view word, float& value)
{
    // std::from_chars accepts a minus sign but no plus sign, so the plus has to go first.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    double d = 0.0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), d, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return false;
    // A word without a number, such as "abc", succeeds with 0; false is kept for numbers that must
    // not be stored.
    if (result.ec != std::errc{}) {
        value = 0.0f;
        return true;
    }
    // "inf" parses without an error and 1e99 fits a double, so both arrive here. They must stop
    // before the cast, which is undefined for values beyond float's range.
    if (!std::isfinite(d) || std::fabs(d) > 3.4e38)
        return false;
    value = static_cast<float>(d);
    return true;
}

int32_t parseInteger(std::string_view word)
{
    long long v = 0;
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    const auto result = std::from_chars(word.data(), word.data() + word.size(), v);
    // More digits than a long long holds: the sign picks the end of the int32_t range, the same
    // result the clamp below gives for smaller excesses.
    if (result.ec == std::errc::result_out_of_range)
        return word.front() == '-' ? INT32_MIN : INT32_MAX;
    if (result.ec != std::errc{})
        return 0;
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void copyText(char (&out)[32], std::string_view text)
{
    // At most 31 characters are copied, which leaves room for the terminator whatever the length
    // of the text.
    const std::size_t n = std::min(text.size(), sizeof out - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Reads the next word; false at the end of the data. A word too long for the buffer arrives cut.
template <std::size_t N>
bool nextWord(CCPFileIO& file, char (&buffer)[N], std::string& word)
{
    buffer[0] = '\0';
    const int status = file.readWord(buffer, N);
    // kFileFailed does not end the reading: what the buffer holds is taken as the word, and the
    // terminator set above makes that an empty word if nothing was stored.
    if (status == kFileEndOfData || (status != kFileOk && status != kFileFailed))
        return false;
    word.assign(buffer);
    return true;
}

} // namespace

const PresetValueCodec& PresetValueCodec::instance()
{
    static const PresetValueCodec codec;
    return codec;
}

void PresetValueCodec::encode(float value, int32_t (&parts)[4]) const
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // For 0.5 (pattern 0x3F000000) the bytes are 0, 0, 0 and 63, which gives (0+17)x3 = 51,
    // (0+41)x7 = 287, (0+29)x5 = 145 and (63+53)x11 = 1276.
    for (int k = 0; k < 4; ++k)
        parts[k] = (static_cast<int32_t>((bits >> (8 * k)) & 0xFF) + kOffsets[k]) * kMultipliers[k];
}

bool PresetValueCodec::decode(const int32_t (&parts)[4], float& value) const
{
    uint32_t bits = 0;
    // Undoes encode: 1276 / 11 - 53 = 63. Integers that encode never makes are accepted too, since
    // the division truncates and the mask keeps the low byte; dividing first also keeps the
    // subtraction within int32_t.
    for (int k = 0; k < 4; ++k)
        bits |= (static_cast<uint32_t>(parts[k] / kMultipliers[k] - kOffsets[k]) & 0xFF) << (8 * k);
    float decoded = 0.0f;
    std::memcpy(&decoded, &bits, sizeof decoded);
    if (!std::isfinite(decoded))
        return false;
    value = decoded;
    return true;
}

int32_t exportParameter(const ProgramRecord& record, int32_t id, char (&key)[32], float& value, char (&source)[32])
{
    // Set before any return, so the source is a valid text for ids that are no cable as well.
    copyText(source, "None");
    const ParamInfo* info = paramInfo(id);
    if (info == nullptr)
        return kLineValue;
    // The selectors hand out their value but leave key untouched. The writer starts with an empty
    // key and so writes no line for them, although the reader accepts their keys.
    if (id >= ParamFichierMenu && id <= ParamInstrumentMenu) {
        value = storedValue(record, id);
        return kLineValue;
    }
    if (info->key.empty())
        return kLineValue;
    copyText(key, info->key);
    if (info->kind == ParamKind::Cable) {
        const int32_t jack = cableJack(id);
        const CableValue cable = decodeCable(storedValue(record, id));
        // A cable patched to the jack's own default source is written as "None" too, so that patch
        // comes back as the default.
        if (cable.action == CableValue::Patched && cable.source != defaultSource(jack))
            copyText(source, cableSourceName(cable.source));
        return kLineCable;
    }
    if (info->kind == ParamKind::Curve) {
        // For a curve the value is its number, 1 to 4, not a point; the writer subtracts 1 to
        // index record.curves.
        value = static_cast<float>(id - ParamCourbe1Tracking + 1);
        return kLineCurve;
    }
    value = storedValue(record, id);
    return kLineValue;
}

int32_t keyClass(std::string_view key, int32_t& id)
{
    id = keyToParam(key);
    if (id < 0)
        return -1;
    if (isCableParam(id))
        return cableJack(id);
    // Curve 3 gives -2 - 2 = -4, and readWords gets its index back with -2 - (-4) = 2.
    if (id >= ParamCourbe1Tracking && id <= ParamCourbe4Tracking)
        return -2 - (id - ParamCourbe1Tracking);
    return -1;
}

void setKeyValue(ProgramRecord& record, std::string_view key, float value)
{
    const int32_t id = keyToParam(key);
    if (id < 0 || (id >= ParamCourbe1Tracking && id <= ParamCourbe4Tracking))
        return;
    if (float* slot = paramSlot(record, id))
        *slot = value;
}

int writeParametres(CCPFileIO& file, const ProgramRecord& record, const PresetFileHeader& header,
                    const std::vector<PresetAttribute>& attributes)
{
    std::string line;
    int result = kFileOk;
    // Keeps the first failing code: after a failure nothing more is written, and the parameter
    // loop ends at its next test.
    auto flush = [&] {
        if (result == kFileOk && !line.empty())
            result = file.write(line.data(), 1, line.size());
        line.clear();
    };
    line.append("Nom du fichier      : ").append(header.bank).append("\n");
    line.append("Nom de la banque    : ").append(header.subBank).append("\n");
    line.append("Nom de l'instrument : ").append(header.preset).append("\n");
    for (const PresetAttribute& attribute : attributes)
        line.append("@ATTR ").append(attribute.key).append("=").append(attribute.value).append("\n");
    flush();

    for (int32_t id = 0; id < ParamCount && result == kFileOk; ++id) {
        // Cleared for each id, because exportParameter leaves key alone when the id gets no line;
        // an empty key is how that is recognised below.
        char key[32] = {};
        char source[32] = {};
        float value = 0.0f;
        const int32_t kind = exportParameter(record, id, key, value, source);
        if (kind == kLineCable) {
            line.append(key).append(" ").append(source).append("\n");
        } else if (kind == kLineCurve) {
            line.append(key).append(" ");
            appendExponent(line, static_cast<float>(kCurvePoints));
            line.append(" \n");
            const float* curve = record.curves[static_cast<size_t>(value) - 1];
            for (int i = 0; i < kCurvePoints; ++i) {
                appendExponent(line, curve[i]);
                line.append("\n");
            }
        } else if (key[0] != '\0' && isEncodedParameter(id)) {
            int32_t parts[4];
            PresetValueCodec::instance().encode(value, parts);
            for (int32_t part : parts)
                line.append(key).append(" ").append(std::to_string(part)).append("\n");
        } else if (key[0] != '\0') {
            line.append(key).append(" ");
            appendExponent(line, value);
            line.append("\n");
        }
        // Whole lines of some kilobytes at a time, not one call per line.
        if (line.size() > 8192)
            flush();
    }
    flush();
    return result;
}

namespace {

void readWords(CCPFileIO& file, ProgramRecord& record, std::vector<std::string>* attributeLines)
{
    char keyBuffer[kKeyWord];
    char valueBuffer[kNumberWord];
    char attributeBuffer[kAttributeWord];
    std::string word;
    std::string value;
    if (!nextWord(file, keyBuffer, word))
        return;

    // Header: "Nom ..." and "#..." lines, then "@ATTR" lines.
    for (;;) {
        // Compares the whole word, so "Nominal" is a key and not a header line. Comment lines are
        // recognised only in this loop; after the first key a "#" word counts as an unknown key.
        if (word == "Nom" || word[0] == '#') {
            file.readLine(0, keyBuffer);
            if (!nextWord(file, keyBuffer, word))
                return;
            continue;
        }
        if (word == "@ATTR") {
            std::string attribute;
            if (!nextWord(file, attributeBuffer, attribute))
                return;
            if (attribute.find('=') != std::string::npos) {
                if (attributeLines)
                    attributeLines->push_back(attribute);
                if (!nextWord(file, keyBuffer, word))
                    return;
                continue;
            }
            // Without "=" the text is treated as a key, cut to the 31 characters that keyBuffer
            // would have held.
            word = attribute.substr(0, kKeyWord - 1);
        }
        break;
    }

    for (;;) {
        int32_t id = -1;
        const int32_t kind = keyClass(word, id);
        std::string next; // a key read where a value was expected starts the next line
        if (kind >= 0) {
            char sourceBuffer[kSourceWord];
            std::string source;
            if (!nextWord(file, sourceBuffer, source))
                return;
            setKeyValue(record, word, static_cast<float>(outputJackByName(source)));
        } else if (kind <= -2) {
            if (!nextWord(file, valueBuffer, value))
                return;
            float count = 0.0f;
            parseNumber(value, count);
            // The comparisons come before the cast, so a huge count never reaches int: 1e30 gives
            // 255, 100 gives 100, and -3 or a word that is no number gives 0.
            const int n = count >= static_cast<float>(kCurvePoints) ? kCurvePoints : count > 0.0f ? static_cast<int>(count) : 0;
            float* curve = record.curves[-2 - kind];
            for (int i = 0; i < n; ++i) {
                if (!nextWord(file, valueBuffer, value))
                    return;
                float point = 0.0f;
                // A refused point such as "inf" uses up its place but leaves the record's value
                // there.
                if (parseNumber(value, point))
                    curve[i] = point;
            }
        } else {
            if (!nextWord(file, valueBuffer, value))
                return;
            float number = 0.0f;
            // A decimal point tells a plain number from the codec's integers: "5.000000e-01" is
            // stored directly, while "51" is the first of four parts.
            if (id >= 0 && isEncodedParameter(id) && value.find('.') == std::string::npos) {
                int32_t parts[4] = {parseInteger(value), 0, 0, 0};
                for (int k = 1; k < 4; ++k) {
                    // The repeated key is read to get past it and is not compared with the first
                    // one.
                    std::string repeated;
                    if (!nextWord(file, keyBuffer, repeated))
                        return;
                    int part = 0;
                    if (file.readInt(&part) != kFileOk)
                        return;
                    parts[k] = part;
                }
                if (PresetValueCodec::instance().decode(parts, number))
                    setKeyValue(record, word, number);
            } else if (keyToParam(value) >= 0) {
                // A line with its value missing: the word is the next key, not a number.
                next = value;
            } else if (parseNumber(value, number)) {
                setKeyValue(record, word, number);
            }
        }
        // The pending key is used without reading from the file, otherwise its value would be
        // taken for a key.
        if (!next.empty()) {
            word = next;
            continue;
        }
        if (!nextWord(file, keyBuffer, word))
            return;
    }
}

} // namespace

void readParametres(CCPFileIO& file, ProgramRecord& record, std::vector<std::string>* attributeLines,
                    std::array<bool, 3>* setsSelector)
{
    // A selector still NaN after the words is one the file does not set: it keeps the caller's.
    std::array<float, 3> before{};
    for (size_t k = 0; k < 3; ++k) {
        float& slot = *paramSlot(record, kPresetSelectorIds[k]);
        before[k] = slot;
        // NaN can serve as the mark because parseNumber and decode both refuse it, so no file
        // content can store one.
        slot = std::numeric_limits<float>::quiet_NaN();
    }
    readWords(file, record, attributeLines);
    for (size_t k = 0; k < 3; ++k) {
        float& slot = *paramSlot(record, kPresetSelectorIds[k]);
        const bool set = !std::isnan(slot);
        if (!set)
            slot = before[k];
        if (setsSelector)
            (*setsSelector)[k] = set;
    }
    // Runs after the selectors are restored, so none of the NaN marks is left when the values are
    // limited.
    limitStoredValues(record);
}

} // namespace morvox
