/*
 * Turns a parameter's id and stored value into display text written to a caller's char buffer. The
 * value text starts from the parameter's ParamInfo: its display kind selects a formatter, and
 * displays that depend on another setting first read that partner value from the same
 * ProgramRecord. Displays not handled there fall through to the value-only formatter and then to a
 * table of curves. Output goes through one small appending writer, so text that is too long is cut
 * rather than overrun, and the returned length counts what was actually written.
 */
#include "ParamTexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Cables.h"
#include "ValueCurves.h"

namespace morvox {
namespace {

// Appends to a caller's buffer, cutting what does not fit and keeping it NUL-terminated.
class Text {
public:
    Text(char* out, size_t size) : out_(out), size_(size)
    {
        // With a size of 0 not even the terminator may be written, so the buffer stays untouched.
        if (size_ > 0)
            out_[0] = '\0';
    }

    Text& operator<<(std::string_view s)
    {
        if (size_ == 0)
            return *this;
        // One byte stays reserved for the NUL: with size 8, "Polyphonic" is stored as "Polypho"
        // and length_ becomes 7. The subtraction cannot wrap, because length_ never exceeds size_
        // - 1 once size 0 has been ruled out.
        const size_t take = std::min(s.size(), size_ - 1 - length_);
        std::memcpy(out_ + length_, s.data(), take);
        length_ += take;
        out_[length_] = '\0';
        return *this;
    }

    // printf's "%.<precision>f" of the value promoted to double, in the C locale.
    Text& fixed(float value, int precision)
    {
        // The largest finite float has 39 digits before the point, which leaves ample room for the
        // decimals used here.
        char scratch[400];
        const auto r = std::to_chars(scratch, scratch + sizeof scratch, static_cast<double>(value),
                                     std::chars_format::fixed, precision);
        // If the conversion fails, an empty view is appended and the text stays as it was.
        return *this << std::string_view(scratch, r.ec == std::errc{} ? static_cast<size_t>(r.ptr - scratch) : 0);
    }

    Text& integer(long value, bool plusSign = false)
    {
        char scratch[24];
        char* first = scratch;
        // std::to_chars writes a minus sign itself but never a plus, so the plus goes in first.
        // Zero counts as positive and shows as "+0".
        if (plusSign && value >= 0)
            *first++ = '+';
        const auto r = std::to_chars(first, scratch + sizeof scratch, value);
        return *this << std::string_view(scratch, static_cast<size_t>(r.ptr - scratch));
    }

    size_t length() const { return length_; }

private:
    char* out_;
    // Capacity in bytes, including the terminator.
    size_t size_;
    size_t length_ = 0;
};

// trunc for display: bounded, and 0 for NaN, so that no stored float converts out of range.
long truncated(float v)
{
    // NaN has to be caught before the clamp, since fmin and fmax return their other operand and
    // would turn it into 1.0e9.
    if (!(v == v))
        return 0;
    return static_cast<long>(std::fmax(-1.0e9f, std::fmin(1.0e9f, v)));
}

// Same bounds and NaN rule as truncated, but to the nearest integer, with halves going away from
// zero.
long rounded(float v)
{
    if (!(v == v))
        return 0;
    return std::lround(std::fmax(-1.0e9f, std::fmin(1.0e9f, v)));
}

// The sign of the step count selects division or multiplication: -4 gives "Tempo/4.0", 3 gives
// "Tempo*3.0", and 1 gives plain "Tempo" with no number.
void tempoText(Text& t, float value)
{
    const int32_t d = tempoDivisionSteps(value);
    if (d < 0)
        t << "Tempo/";
    else if (d == 1)
        t << "Tempo";
    else
        t << "Tempo*";
    if (d != 1)
        t.fixed(static_cast<float>(d < 0 ? -d : d), 1);
}

// The index is not checked, so callers must pass one from 0 to N - 1.
template <size_t N>
void pick(Text& t, int index, const std::array<std::string_view, N>& texts)
{
    t << texts[static_cast<size_t>(index)];
}

// Synced, the amount snaps to one of seven named positions. Otherwise it is shown as a number,
// followed by a hint about the nearest ratio still ahead or the one it is on.
void sequencerFmText(Text& t, float value, bool synced)
{
    const float a = amountCurve(value);
    if (synced) {
        static constexpr std::array<std::string_view, 7> kSynced{"No Modulation", "Frequency * 2", "Frequency * 3",
                                                                 "Frequency * 4", "Frequency * 6", "Frequency * 8",
                                                                 "Frequency * 16"};
        pick(t, sequencerSyncedPosition(a), kSynced);
        return;
    }
    static constexpr std::array<std::string_view, 6> kToward{" ( --> Frequency * 2 )", " ( -->  Frequency * 3)",
                                                             " ( --> Frequency * 4)",  " ( -->  Frequency * 6)",
                                                             " ( --> Frequency * 8)",  " ( --> Frequency * 16)"};
    static constexpr std::array<std::string_view, 6> kOn{" ( ==  Frequency * 2)", " ( ==  Frequency * 3)",
                                                         " ( ==  Frequency * 4)", " ( ==  Frequency * 6)",
                                                         " ( ==  Frequency * 8)", " ( ==  Frequency * 16)"};
    t.fixed(a, 4);
    // The first target whose window the amount has not yet passed supplies the hint, so the
    // targets must ascend and match the order of both text arrays. Above the last window only the
    // number remains.
    for (size_t k = 0; k < kSequencerRatioTargets.size(); ++k) {
        const float target = kSequencerRatioTargets[k];
        if (a <= target - kSequencerRatioWindow) {
            t << kToward[k];
            return;
        }
        if (std::fabs(a - target) < kSequencerRatioWindow) {
            t << kOn[k];
            return;
        }
    }
}

} // namespace

std::string_view parameterLongName(int32_t id)
{
    const ParamInfo* info = paramInfo(id);
    return info != nullptr ? info->longName : std::string_view{};
}

// Without a short name, or for an unknown id, the text is built from the id: 12 gives "Param 12".
size_t parameterShortName(int32_t id, char* out, size_t size)
{
    Text t(out, size);
    const ParamInfo* info = paramInfo(id);
    if (info != nullptr && !info->shortName.empty())
        t << info->shortName;
    else
        t << "Param ";
    if (info == nullptr || info->shortName.empty())
        t.integer(id);
    return t.length();
}

namespace {

// The displays that show one curve's value with a fixed number of decimals and a unit.
struct CurveDisplay {
    ParamDisplay display;
    float (*curve)(float);
    int decimals;
    std::string_view unit;
};

float plainValue(float p) { return p; }
// Maps 0..1 to -1..1, so a centred wheel at 0.5 shows 0.0000.
float bendPosition(float p) { return p * 2.0f - 1.0f; }

constexpr CurveDisplay kCurveDisplays[] = {
    {ParamDisplay::Plain, &plainValue, 4, ""},
    {ParamDisplay::PulseWidth, &pulseWidthCurve, 2, ""},
    {ParamDisplay::FineTune, &fineTuneCurve, 4, ""},
    {ParamDisplay::Amount, &amountCurve, 4, ""},
    {ParamDisplay::BipolarAmount, &bipolarAmountCurve, 4, ""},
    {ParamDisplay::AttackTime, &attackTimeCurve, 2, " mS"},
    {ParamDisplay::DecayTime, &decayTimeCurve, 2, " mS"},
    {ParamDisplay::ReleaseTime, &releaseTimeCurve, 2, " mS"},
    {ParamDisplay::LagTime, &lagTimeCurve, 2, " mS"},
    {ParamDisplay::DelayTime, &delayTimeCurve, 2, " ms"},
    {ParamDisplay::ChorusRate, &lowFrequencyCurve, 2, " Hz"},
    {ParamDisplay::DryWet, &mixCurve, 4, ""},
    {ParamDisplay::SequencerWidth, &sequencerWidthCurve, 4, ""},
    {ParamDisplay::PitchBend, &bendPosition, 4, ""},
    {ParamDisplay::Volume, &volumeDbCurve, 2, " dB"},
};

// A display without a row in the table appends nothing.
void curveText(Text& t, ParamDisplay display, float p)
{
    for (const CurveDisplay& d : kCurveDisplays)
        if (d.display == display) {
            t.fixed(d.curve(p), d.decimals) << d.unit;
            return;
        }
}

// The displays that need nothing but the value.
void standaloneText(Text& t, ParamDisplay display, float p)
{
    using V = ParamDisplay;
    switch (display) {
    case V::NotchRatio:
        t.fixed(notchRatioCurve(p), 4);
        // The window is tested on the stored position, not on the ratio printed before it.
        if (p > 0.495f && p < 0.505f)
            t << " (Notch)";
        break;
    case V::Pan: {
        const float pan = panCurve(p);
        t << "Left:";
        t.fixed(1.0f - pan, 2) << " Right:";
        t.fixed(pan, 2);
        break;
    }
    case V::NoiseColour:
        t << (p < 0.25f ? "Low Freq.Noise: " : (p > 0.25f && p < 0.5f) ? "    Pink Noise: " : "   White Noise: ");
        t.fixed(p, 2);
        break;
    case V::SequencerStep:
        t.fixed(p, 4) << " : ";
        // 0..1 spans -24 to +24 with 0.5 in the middle: 0.75 gives "+12 semi-tone".
        t.integer(rounded(48.0f * p - 24.0f), true) << " semi-tone";
        break;
    case V::BendRange: {
        // 0..1 gives 1 to 48 semitones. Whole multiples of 12 are shown as octaves: 0.5 truncates
        // 23.5 to 23, making n 24 and the text "2 octaves".
        const long n = 1 + truncated(47.0f * p);
        if (n == 1)
            t.integer(n) << " semi-tone";
        else if (n % 12 == 0 && n >= 12 && n <= 48)
            t.integer(n / 12) << (n == 12 ? " octave" : " octaves");
        else
            t.integer(n) << " semi-tones";
        break;
    }
    default:
        curveText(t, display, p);
        break;
    }
}

} // namespace

size_t parameterValueText(int32_t id, const ProgramRecord& record, char* out, size_t size)
{
    Text t(out, size);
    const ParamInfo* info = paramInfo(id);
    // An unknown id yields an empty text and length 0.
    if (info == nullptr)
        return t.length();
    const float p = storedValue(record, id);
    auto at = [&record](int32_t other) { return storedValue(record, other); };
    // A negative partner index means the parameter has none, and 0 stands in for its value.
    const float partner = info->partner >= 0 ? at(info->partner) : 0.0f;
    auto rateOrTempo = [&t, p](bool tempo) {
        if (tempo)
            tempoText(t, p);
        else
            t.fixed(rateCurve(p), 2) << " Hz";
    };

    using V = ParamDisplay;
    switch (info->display) {
    case V::FineTune:
    case V::Amount:
    case V::BipolarAmount:
    case V::AttackTime:
    case V::DecayTime:
    case V::ReleaseTime:
    case V::LagTime:
    case V::DelayTime:
    case V::ChorusRate:
    case V::DryWet:
    case V::SequencerWidth:
    case V::PitchBend:
    case V::Volume:
        curveText(t, info->display, p);
        break;
    case V::CoarseTune:
        // The same range decision as the engine is sent: Hz in the low range, else semitones.
        if (isLowFrequencyRange(partner))
            t.fixed(lowFrequencyCurve(p), 4) << " Hz";
        else
            t.integer(truncated(48.0f * p) - 24, true) << " semi-tones";
        break;
    case V::FilterFrequency:
        // Reads both tuning values from the record instead of p, so coarse and fine tuning show
        // the same resulting frequency.
        t.fixed(cutoffCurve(at(ParamCoarseTuneFilter)) * fineTuneCurve(at(ParamFineTuneFilter)), 4) << " Hz";
        break;
    case V::Resonance:
        // The partner's five-way switch decides the curve, with its last position, 4, using the
        // separate 24 one.
        t.fixed(0.05f * (switch5(partner) == 4 ? resonance24Curve(p) : resonanceCurve(p)), 2);
        break;
    case V::TunedFm: {
        const float a = amountCurve(p);
        t.fixed(a, 4);
        // The tuning hint appears only while the partner's cable value decodes to the default
        // wiring.
        if (decodeCable(partner).action == CableValue::DefaultWiring)
            t << (a <= kTunedFmLow ? " ( --> Tuned )" : a < kTunedFmHigh ? " (** Tuned **)" : " ( <-- Tuned )");
        break;
    }
    case V::RateOrTempo:
        rateOrTempo(switchOn(partner));
        break;
    case V::RateOrTempoWhenOff:
        rateOrTempo(!switchOn(partner));
        break;
    case V::VoltageMix: {
        static constexpr std::array<std::string_view, 4> kFirst{"In 1:", "In 3:", "In 5:", "In 7:"};
        static constexpr std::array<std::string_view, 4> kSecond{" , In 2:", " , In 4:", " , In 6:", " , In 8:"};
        // The group index selects the input pair and must be 0 to 3. Index 1 with p at 0.25 gives
        // "In 3:0.7500 , In 4:0.2500".
        const size_t pair = static_cast<size_t>(info->group.index);
        t << kFirst[pair];
        t.fixed(1.0f - p, 4) << kSecond[pair];
        t.fixed(p, 4);
        break;
    }
    case V::DelayTimeOrTempo:
        if (switchOn(partner))
            tempoText(t, p);
        else
            t.fixed(delayTimeCurve(p), 2) << " ms";
        break;
    case V::SequencerFm:
        sequencerFmText(t, p, switchOn(partner));
        break;
    case V::Choice: {
        const ParamChoiceTexts& choices = kParamChoices[static_cast<size_t>(info->choices)];
        const int count = choices.count();
        // The number of texts decides how the value is quantised: two as an on/off switch, three
        // by switch3, anything else by switch5. The position then indexes the texts unchecked.
        const int position = count == 2 ? (switchOn(p) ? 1 : 0) : count == 3 ? switch3(p) : switch5(p);
        t << choices.texts[static_cast<size_t>(position)];
        break;
    }
    case V::VoiceMode:
        if (switch3(p) == 0)
            t << "Polyphonic";
        else if (switch3(p) == 1)
            (t << "Unison ").integer(voiceCountOf(partner)) << " Voices";
        else
            t << "Monophonic";
        break;
    default:
        standaloneText(t, info->display, p);
        break;
    }
    return t.length();
}

} // namespace morvox
