/*
 * Turns parameter ids and stored values into display text: a long name, a short name and a value
 * with its unit or switch position. The two functions that fill a caller's buffer do so through
 * the small appender below, which cuts at the buffer's end, and they return the length actually
 * written. The value text first looks up the stored value in the program record, then one large
 * switch converts it with a curve or a switch decoder and formats the result. Some cases also read
 * a second parameter from the same record, since a range, sync or filter type setting decides
 * which curve or unit applies.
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
    // The buffer is borrowed, so it must outlive this object. It is terminated at once, so a
    // caller that appends nothing still gets an empty string; with size 0 nothing is written at
    // all.
    Text(char* out, size_t size) : out_(out), size_(size)
    {
        if (size_ > 0)
            out_[0] = '\0';
    }

    Text& operator<<(std::string_view s)
    {
        // Without this exit, size_ - 1 below would wrap around to a huge unsigned value and the
        // copy would run past the buffer.
        if (size_ == 0)
            return *this;
        // One byte is kept back for the terminator. With size 8, "Tempo/" fills 6 characters, so a
        // following "16.0" has room for 1 and the text ends as "Tempo/1".
        const size_t take = std::min(s.size(), size_ - 1 - length_);
        std::memcpy(out_ + length_, s.data(), take);
        length_ += take;
        out_[length_] = '\0';
        return *this;
    }

    // printf's "%.<precision>f" of the value promoted to double, in the C locale.
    Text& fixed(float value, int precision)
    {
        // The largest float has 39 digits before the point, so sign, point and the short
        // precisions used here fit easily. If the conversion did fail, an empty piece is appended
        // instead of partial digits.
        char scratch[400];
        const auto r = std::to_chars(scratch, scratch + sizeof scratch, static_cast<double>(value),
                                     std::chars_format::fixed, precision);
        return *this << std::string_view(scratch, r.ec == std::errc{} ? static_cast<size_t>(r.ptr - scratch) : 0);
    }

    // to_chars never writes a plus sign, so it is placed by hand before the digits. Zero counts as
    // non-negative and shows as "+0" when the sign is asked for.
    Text& integer(long value, bool plusSign = false)
    {
        // A 64-bit long needs at most 20 characters with its sign, which is why the result is used
        // without an error check.
        char scratch[24];
        char* first = scratch;
        if (plusSign && value >= 0)
            *first++ = '+';
        const auto r = std::to_chars(first, scratch + sizeof scratch, value);
        return *this << std::string_view(scratch, static_cast<size_t>(r.ptr - scratch));
    }

    // Counts the characters kept after cutting, without the terminator, so it can be less than the
    // full text would need.
    size_t length() const { return length_; }

private:
    char* out_;
    size_t size_;
    // Stays at or below size_ - 1 for a non-empty buffer, which keeps the room calculation in the
    // append from wrapping.
    size_t length_ = 0;
};

// trunc for display: bounded, and 0 for NaN, so that no stored float converts out of range.
long truncated(float v)
{
    // NaN is the one value unequal to itself. It must be caught first, because fmin returns its
    // other argument for NaN and the text would show 1000000000.
    if (!(v == v))
        return 0;
    // The bound of one thousand million fits even a 32-bit long, so the cast is defined for
    // infinities too. The cast drops the fraction toward zero.
    return static_cast<long>(std::fmax(-1.0e9f, std::fmin(1.0e9f, v)));
}

// Same bounds and NaN rule as truncated, but goes to the nearest integer, with halves going away
// from zero: 0.5 gives 1 and -0.5 gives -1.
long rounded(float v)
{
    if (!(v == v))
        return 0;
    return std::lround(std::fmax(-1.0e9f, std::fmin(1.0e9f, v)));
}

// The sign of the step count selects division or multiplication and the magnitude is printed with
// one decimal: -4 gives "Tempo/4.0", 3 gives "Tempo*3.0". A count of 1 is the plain tempo and
// carries no number.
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

void choose(Text& t, bool on, std::string_view onText, std::string_view offText) { t << (on ? onText : offText); }

// The index is not checked here, so the decoder that supplies it must stay within 0 to N - 1, and
// the order of the texts must match the decoder's positions.
template <size_t N>
void pick(Text& t, int index, const std::array<std::string_view, N>& texts)
{
    t << texts[static_cast<size_t>(index)];
}

// When synced, only the name of the selected position is shown. When free, the amount is printed
// with a hint about the nearest ratio target still ahead or currently met.
void sequencerFmText(Text& t, float value, bool synced)
{
    const float a = amountCurve(value);
    if (synced) {
        static constexpr std::array<std::string_view, 7> kSynced{
            "No Modulation",    "Frequency * 2", "Frequency * 3",  "Frequency * 4",
            "Frequency * 6",    "Frequency * 8", "Frequency * 16"};
        pick(t, sequencerSyncedPosition(a), kSynced);
        return;
    }
    // This table and the next are indexed by the target's position, so both need an entry for each
    // element of kSequencerRatioTargets, in the same order.
    static constexpr std::array<std::string_view, 6> kToward{
        " ( --> Frequency * 2 )", " ( -->  Frequency * 3)", " ( --> Frequency * 4)",
        " ( -->  Frequency * 6)", " ( --> Frequency * 8)",  " ( --> Frequency * 16)"};
    static constexpr std::array<std::string_view, 6> kOn{
        " ( ==  Frequency * 2)", " ( ==  Frequency * 3)", " ( ==  Frequency * 4)",
        " ( ==  Frequency * 6)", " ( ==  Frequency * 8)", " ( ==  Frequency * 16)"};
    t.fixed(a, 4);
    // The first target that is ahead or met wins, so the targets have to be in ascending order. An
    // amount above one target's window falls through to the next and is shown as heading toward
    // that one; above the last window only the number remains.
    for (size_t k = 0; k < kSequencerRatioTargets.size(); ++k) {
        const float target = kSequencerRatioTargets[k];
        // An amount exactly on the lower edge of the window still counts as approaching; the test
        // below then accepts only amounts strictly inside.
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

// Copies nothing: the view refers to the text held by the parameter's info. An unknown id gives an
// empty view.
std::string_view parameterLongName(int32_t id)
{
    const ParamInfo* info = paramInfo(id);
    return info != nullptr ? info->longName : std::string_view{};
}

// An unknown id, or one without a short name, falls back to its number, such as "Param 12", so the
// host has something to show. The result is the length after any cut.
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

// The record is only read. An id without a case leaves the empty string set up by the appender and
// returns 0.
size_t parameterValueText(int32_t id, const ProgramRecord& record, char* out, size_t size)
{
    Text t(out, size);
    // This lookup runs ahead of the switch, so it receives whatever id the caller passes,
    // including ids that have no case below.
    const float p = storedValue(record, id);
    auto at = [&record](int32_t other) { return storedValue(record, other); };

    switch (id) {
    case ParamWidthOsc1:
    case ParamWidthOsc2:
    case ParamWidthOsc3:
        t.fixed(pulseWidthCurve(p), 2);
        break;
    case ParamFineTuneOsc1:
    case ParamFineTuneOsc2:
    case ParamFineTuneOsc3:
    case ParamTuneGeneral:
        t.fixed(fineTuneCurve(p), 4);
        break;
    // id / 8 yields the oscillator index, which relies on the three coarse tunes lying in
    // successive groups of eight ids and the range parameters being two apart. In semitones,
    // truncation comes before the subtraction so that steps are equally wide on both sides of
    // zero: 0.49 gives 23 - 24 = -1, while 0.5 and 0.51 both give +0.
    case ParamCoarseTuneOsc1:
    case ParamCoarseTuneOsc2:
    case ParamCoarseTuneOsc3:
        // The same range decision as the engine is sent: Hz in the low range, else semitones.
        if (isLowFrequencyRange(at(ParamRangeOsc1 + 2 * (id / 8))))
            t.fixed(lowFrequencyCurve(p), 4) << " Hz";
        else
            t.integer(truncated(48.0f * p) - 24, true) << " semi-tones";
        break;
    case ParamAmountFm1Osc1: case ParamAmountFm2Osc1: case ParamAmountFm3Osc1: case ParamAmountFm4Osc1:
    case ParamAmountPwmOsc1: case ParamAmountFm1Osc2: case ParamAmountFm2Osc2: case ParamAmountFm3Osc2:
    case ParamAmountFm4Osc2: case ParamAmountPwmOsc2: case ParamAmountFm1Osc3: case ParamAmountFm2Osc3:
    case ParamAmountFm3Osc3: case ParamAmountFm4Osc3: case ParamAmountPwmOsc3:
    case ParamAmountAudio1Filter: case ParamAmountAudio2Filter: case ParamAmountAudio3Filter:
    case ParamAmountAudio4Filter: case ParamAmountAudio5Filter: case ParamAmountFm2Filter:
    case ParamAmountFm3Filter: case ParamAmountAudio1Vca: case ParamAmountAudio2Vca: case ParamAmountAmLinVca:
    case ParamAmountAmExpVca: case ParamAmountAudio1Mixer: case ParamAmountAudio2Mixer:
    case ParamAmountLeftReverb: case ParamAmountRightReverb: case ParamAmountAudio1Ringmod:
    case ParamAmountAudio2Ringmod: case ParamAmountAmLfo: case ParamAmountExternalAudio:
        t.fixed(amountCurve(p), 4);
        break;
    // Both knobs show the same product, the resulting cutoff, so moving either one changes the
    // text of the other as well.
    case ParamFineTuneFilter:
    case ParamCoarseTuneFilter:
        t.fixed(cutoffCurve(at(ParamCoarseTuneFilter)) * fineTuneCurve(at(ParamFineTuneFilter)), 4) << " Hz";
        break;
    case ParamResonanceFilter:
        // Type position 4 is the 24 dB low pass, which has its own resonance curve; the other
        // types share one.
        t.fixed(0.05f * (switch5(at(ParamTypeFilter)) == 4 ? resonance24Curve(p) : resonanceCurve(p)), 2);
        break;
    case ParamNotchFreqFilter:
        t.fixed(notchRatioCurve(p), 4);
        // The stored value, not the converted ratio, is tested, and both ends of the narrow band
        // around the middle are excluded.
        if (p > 0.495f && p < 0.505f)
            t << " (Notch)";
        break;
    case ParamAmountFm1Filter: {
        const float a = amountCurve(p);
        t.fixed(a, 4);
        // The tuning hint appears only while the input keeps its default wiring. Amounts up to and
        // including the low limit point upward, those from the high limit on point downward, and
        // those strictly between count as tuned.
        if (decodeCable(at(ParamInFm1Filter)).action == CableValue::DefaultWiring)
            t << (a <= kTunedFmLow ? " ( --> Tuned )" : a < kTunedFmHigh ? " (** Tuned **)" : " ( <-- Tuned )");
        break;
    }
    case ParamAttackEnveloppe1:
    case ParamAttackEnveloppe2:
        t.fixed(attackTimeCurve(p), 2) << " mS";
        break;
    case ParamDecayEnveloppe1:
        t.fixed(decayTimeCurve(p), 2) << " mS";
        break;
    case ParamReleaseEnveloppe1:
    case ParamReleaseEnveloppe2:
        t.fixed(releaseTimeCurve(p), 2) << " mS";
        break;
    // Despite the word amount in the id, the value goes through the lag curve and is shown as a
    // time.
    case ParamAmountAudioEnvFollow:
        t.fixed(lagTimeCurve(p), 2) << " mS";
        break;
    case ParamSustainEnveloppe1: case ParamLevelNoise: case ParamLevelSampleHold:
    case ParamLag12VoltageProcessor: case ParamLag34VoltageProcessor: case ParamLag56VoltageProcessor:
    case ParamLag7VoltageProcessor: case ParamSmooth1Tracking: case ParamSmooth2Tracking:
    case ParamSmooth3Tracking: case ParamSmooth4Tracking: case ParamDepthVibrato: case ParamDepthChorus:
    case ParamFeedbackLeftDelay: case ParamFeedbackRightDelay: case ParamPortamento:
    case ParamModulationWheel: case ParamVoiceDetune:
        t.fixed(p, 4);
        break;
    case ParamAmountPanMixer: {
        const float pan = panCurve(p);
        t << "Left:";
        // The two sides are complements, so a pan of 0.25 reads "Left:0.75 Right:0.25".
        t.fixed(1.0f - pan, 2) << " Right:";
        t.fixed(pan, 2);
        break;
    }
    case ParamCutofffNoise:
        t << (p < 0.25f ? "Low Freq.Noise: " : (p > 0.25f && p < 0.5f) ? "    Pink Noise: " : "   White Noise: ");
        t.fixed(p, 2);
        break;
    case ParamRateSampleHold:
        // This switch has the opposite sense to the other sync switches: off means tempo sync, on
        // means a free rate. Its own text further down follows the same rule.
        if (!switchOn(at(ParamSynchroSampleHold)))
            tempoText(t, p);
        else
            t.fixed(rateCurve(p), 2) << " Hz";
        break;
    case ParamMixe12VoltageProcessor:
    case ParamMixe34VoltageProcessor:
    case ParamMixe56VoltageProcessor:
    case ParamLevel7VoltageProcessor: {
        static constexpr std::array<std::string_view, 4> kFirst{"In 1:", "In 3:", "In 5:", "In 7:"};
        static constexpr std::array<std::string_view, 4> kSecond{" , In 2:", " , In 4:", " , In 6:", " , In 8:"};
        // The four ids must be consecutive and in the order of the two label tables. For the
        // second one at 0.3 the text is "In 3:0.7000 , In 4:0.3000".
        const size_t pair = static_cast<size_t>(id - ParamMixe12VoltageProcessor);
        t << kFirst[pair];
        t.fixed(1.0f - p, 4) << kSecond[pair];
        t.fixed(p, 4);
        break;
    }
    case ParamAmountAm1VoltageProcessor: case ParamAmountAm3VoltageProcessor:
    case ParamAmountAm5VoltageProcessor: case ParamAmountAm7VoltageProcessor:
    case ParamAmount1Tracking: case ParamAmount2Tracking: case ParamAmount3Tracking:
    case ParamAmount4Tracking: case ParamAmountPwmSequenceur:
        t.fixed(bipolarAmountCurve(p), 4);
        break;
    case ParamFreq1Tracking: case ParamFreq2Tracking: case ParamFreq3Tracking: case ParamFreq4Tracking:
        // The sync switch is found by the same offset as the rate, so the two runs of four ids
        // must keep the same order.
        if (switchOn(at(ParamSynchro1Tracking + (id - ParamFreq1Tracking))))
            tempoText(t, p);
        else
            t.fixed(rateCurve(p), 2) << " Hz";
        break;
    case ParamSpeedLfo:
    case ParamRateSequenceur:
        if (switchOn(at(id == ParamSpeedLfo ? ParamSynchroLfo : ParamSynchroSequenceur)))
            tempoText(t, p);
        else
            t.fixed(rateCurve(p), 2) << " Hz";
        break;
    case ParamDelaiVibrato:
        t.fixed(delayTimeCurve(p), 2) << " ms";
        break;
    case ParamTimeLeftDelay:
    case ParamTimeRightDelay:
        // One switch governs both delay sides, so toggling it changes the text of both times.
        if (switchOn(at(ParamSynchroDelay)))
            tempoText(t, p);
        else
            t.fixed(delayTimeCurve(p), 2) << " ms";
        break;
    case ParamRateChorus:
        t.fixed(lowFrequencyCurve(p), 2) << " Hz";
        break;
    case ParamDryWetChorus:
    case ParamDryWetDelay:
        t.fixed(mixCurve(p), 4);
        break;
    case ParamSetPas1Sequenceur: case ParamSetPas2Sequenceur: case ParamSetPas3Sequenceur:
    case ParamSetPas4Sequenceur: case ParamSetPas5Sequenceur: case ParamSetPas6Sequenceur:
    case ParamSetPas7Sequenceur: case ParamSetPas8Sequenceur: case ParamSetPas9Sequenceur:
    case ParamSetPas10Sequenceur: case ParamSetPas11Sequenceur: case ParamSetPas12Sequenceur:
    case ParamSetPas13Sequenceur: case ParamSetPas14Sequenceur: case ParamSetPas15Sequenceur:
    case ParamSetPas16Sequenceur:
        t.fixed(p, 4) << " : ";
        // Steps go to the nearest semitone, unlike the oscillator coarse tune, which truncates. At
        // 0.52 the offset is 24.96 - 24 = 0.96, shown as "0.5200 : +1 semi-tone"; truncating as
        // above would show +0.
        t.integer(rounded(48.0f * p - 24.0f), true) << " semi-tone";
        break;
    case ParamAmountFmSequenceur:
        // The sequencer's sync switch decides whether the amount is read as one of the fixed
        // positions or as a continuous value.
        sequencerFmText(t, p, switchOn(at(ParamSynchroSequenceur)));
        break;
    case ParamWidthSequenceur:
        t.fixed(sequencerWidthCurve(p), 4);
        break;
    case ParamPitchBendWheel:
        // Maps the stored 0 to 1 onto -1 to 1, so a centred wheel at 0.5 reads 0.0000.
        t.fixed(p * 2.0f - 1.0f, 4);
        break;
    case ParamVolumeGeneral:
        t.fixed(volumeDbCurve(p), 2) << " dB";
        break;
    case ParamRangeOsc1:
    case ParamRangeOsc2:
    case ParamRangeOsc3:
        pick(t, oscillatorRangeMode(p),
             std::array<std::string_view, 5>{"Low : 0.3 - 30 Hz", "2 octaves below", "1 octave below", "Tuned",
                                             "1 octaves above"});
        break;
    case ParamSynchroOsc1:
        choose(t, switchOn(p), "Synchro 2 -> 1", "Synchro Off");
        break;
    case ParamTypeFilter:
        pick(t, switch5(p),
             std::array<std::string_view, 5>{"Notch 12dB", "Band Pass 12 dB", "High Pass 12 dB", "Low Pass 12 dB",
                                             "Low Pass 24 dB"});
        break;
    case ParamStartEnveloppes:
        choose(t, switchOn(p), "S&H Trigg", "KeyBoard Trigg");
        break;
    // The texts are in the opposite order to those of ParamStartEnveloppes: here on means the
    // keyboard.
    case ParamChoixTriggEnveloppes:
        choose(t, switchOn(p), "KeyBoard Trigg", "S&H Trigg");
        break;
    case ParamLink34VoltageProcessor:
        choose(t, switchOn(p), "Link 3-4 -> 1-2", "Off");
        break;
    case ParamLink56VoltageProcessor:
        choose(t, switchOn(p), "Link 5-6 -> 3-4", "Off");
        break;
    case ParamLink7VoltageProcessor:
        choose(t, switchOn(p), "Link 7-8 -> 5-6", "Off");
        break;
    case ParamSynchroDelay:
    case ParamSynchroLfo:
    case ParamSynchroSequenceur:
        choose(t, switchOn(p), "Midi Sync", "free");
        break;
    // On means free here, in line with the rate case above; swapping the texts would contradict
    // the unit shown for the rate.
    case ParamSynchroSampleHold:
        choose(t, switchOn(p), "free", "Midi Sync");
        break;
    case ParamSwitchPas1Sequenceur: case ParamSwitchPas2Sequenceur: case ParamSwitchPas3Sequenceur:
    case ParamSwitchPas4Sequenceur: case ParamSwitchPas5Sequenceur: case ParamSwitchPas6Sequenceur:
    case ParamSwitchPas7Sequenceur: case ParamSwitchPas8Sequenceur: case ParamSwitchPas9Sequenceur:
    case ParamSwitchPas10Sequenceur: case ParamSwitchPas11Sequenceur: case ParamSwitchPas12Sequenceur:
    case ParamSwitchPas13Sequenceur: case ParamSwitchPas14Sequenceur: case ParamSwitchPas15Sequenceur:
    case ParamSwitchPas16Sequenceur:
        pick(t, switch3(p), std::array<std::string_view, 3>{"Bus 3 (reset/skip function)", "Bus 2", "Bus 1"});
        break;
    case ParamSelect16Sequenceur:
        choose(t, switchOn(p), "8/2", "16/1");
        break;
    case ParamSelectRandomSequenceur:
        choose(t, switchOn(p), "Random", "Sequential");
        break;
    case ParamSequencerOnOff:
    case ParamPortamentoOn:
    case ParamA440Generation:
        choose(t, switchOn(p), "On", "Off");
        break;
    case ParamSkipResetSequenceur:
        pick(t, switch3(p), std::array<std::string_view, 3>{"Reset", "Off", "Skip"});
        break;
    case ParamSeqStart:
        choose(t, switchOn(p), "Gate", "Trigger");
        break;
    case ParamKeyboardHold:
        // Another inverted switch: hold is active when the stored value decodes as off.
        choose(t, switchOn(p), "Off", "Keyboard Hold");
        break;
    case ParamLegatoOn:
        choose(t, switchOn(p), "Legato", "Retrigg");
        break;
    case ParamCoarseBenderOsc: {
        // For stored values from 0 to 1 this gives 1 to 48 semitones. At 0.5, 47 * 0.5 = 23.5
        // truncates to 23, so n is 24 and the text is "2 octaves"; 13 stays "13 semi-tones".
        const long n = 1 + truncated(47.0f * p);
        if (n == 1)
            t.integer(n) << " semi-tone";
        else if (n % 12 == 0 && n >= 12 && n <= 48)
            t.integer(n / 12) << (n == 12 ? " octave" : " octaves");
        else
            t.integer(n) << " semi-tones";
        break;
    }
    // Only the unison position needs a second parameter, since its text includes the number of
    // voices decoded from ParamNbrVoices.
    case ParamMonoUniPoly:
        if (switch3(p) == 0)
            t << "Polyphonic";
        else if (switch3(p) == 1)
            (t << "Unison ").integer(voiceCountOf(at(ParamNbrVoices))) << " Voices";
        else
            t << "Monophonic";
        break;
    case ParamKeybAutoRepeat:
        pick(t, switch3(p), std::array<std::string_view, 3>{"On", "Off", "Keyb Gate"});
        break;
    default:
        break;
    }
    return t.length();
}

} // namespace morvox
