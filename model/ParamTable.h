/*
 * Builds one constant table, kParams, at compile time and answers questions about a parameter id
 * from it. The row list is a macro expanded twice: first into the ParamId enumerators, then into
 * kRows, so row order is id order. withFacts copies kRows and lets four functions fill in group,
 * display, weight and flags by id; the small lookups and soundMapRanges then read the finished
 * table. The static_asserts at the end tie rows, keys, offsets, texts and ranges together, so an
 * edit that breaks one of those ties stops the build.
 */
#pragma once
// The parameter table: the 265 parameters of one flat id space, each with its kind, the value the
// default program writes, its byte offset in ProgramRecord, its preset-file key and the names
// shown to the host and the editor; then, from the fact lists below the rows, the group that
// applies it, how its value is shown, its weight in the sound map and its flags (host-visible,
// assignable, discrete, in the sound map). Every other view of a parameter (the ParamId enum, key
// and jack lookups, the record layout checks, the texts, the sound map's ranges) reads this table.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "JackNames.h"

namespace morvox {

// What a stored float means.
enum class ParamKind : uint8_t {
    // Has no thresholds, so a mean of two stored values is itself a valid setting and a morph may
    // blend it. The three oscillator fine tunings are the exception: addFlags marks them discrete
    // although their kind is Knob.
    Knob,      // 0..1, turned into units by the value curves
    Step,      // sequencer step 0..1 meaning -1..+1
    Bend,      // pitch-bend wheel 0..1 meaning -1..+1
    // The truncation gives whole semitones: 0 means 1, 0.5 means 1 + trunc(23.5) = 24, and 1 means
    // 48. The range can't reach 0 semitones, and the default of 0 is the smallest bend.
    BendRange, // 1 + trunc(v * 47) semitones
    Switch2,   // upper position from 0.5
    // Three positions: below 1/3, between the thresholds, and above 2/3. The keyboard repeat's
    // default of 0.5 is therefore the middle position, and the voice mode's default of 1 the
    // highest.
    Switch3,   // thresholds 1/3 and 2/3
    // Five positions. The oscillator ranges default to 0.5, which lies past 0.2 and 0.4 but short
    // of 0.6, so they start at the third position.
    Switch5,   // thresholds 0.2, 0.4, 0.6, 0.8
    // Turns at the same threshold as Switch2 and may carry the same two-text choices;
    // displaysComplete accepts either kind for a set of two.
    Button,    // pressed from 0.5
    Cable,     // OutputJack 0..62, -1 default wiring, -2 unplugged
    Menu,      // voice-count menu index 0..9
    Selector,  // preset place: index / count
    // Its rows have offset -1 and no default, so isStoredParam is false for them, and addFlags
    // keeps them out of the sound map.
    Curve,     // a tracking curve block; no float stored
    // Discrete in a morph: a mean of channels 3 and 10 would name a channel that neither source
    // uses.
    Channel,   // MIDI receive channel 0..16 (0: every channel)
};

// One row per id, in id order:
//   P(enumerator, kind, default, offset, preset key, host short name, long name)
// The enumerator is "Param" plus the key's words in upper camel case (checked below); ids without
// a key are named by role. UNSET: the default program leaves the slot as it is. Offset -1: not
// stored. An empty short name is shown as "Param <id>", an empty long name as nothing.
// Keyboard hold defaults to 1 (off): the engine holds every gate while the switch is below 0.5,
// so a default of 0 would sustain every note of the default program for ever.
// clang-format off
#define MORVOX_PARAMETERS(P) \
/*   0 */ P(WidthOsc1,                 Knob,      D(0.5f),     36,   "WIDTH_OSC1",                    "WidthO1",  "Width Osc1")                              \
/*   1 */ P(FineTuneOsc1,              Knob,      D(0.5f),     40,   "FINE_TUNE_OSC1",                "FinTunO1", "Fine Tune Osc1")                          \
/*   2 */ P(CoarseTuneOsc1,            Knob,      D(0.5f),     44,   "COARSE_TUNE_OSC1",              "CoaTunO1", "Coarse Tune Osc1")                        \
/*   3 */ P(AmountFm1Osc1,             Knob,      D(1.0f),     48,   "AMOUNT_FM1_OSC1",               "AmnFM1O1", "Amount FM1 Osc1")                         \
/*   4 */ P(AmountFm2Osc1,             Knob,      D(0.0f),     52,   "AMOUNT_FM2_OSC1",               "AmnFM2O1", "Amount FM2 Osc1")                         \
/*   5 */ P(AmountFm3Osc1,             Knob,      D(0.0f),     56,   "AMOUNT_FM3_OSC1",               "AmnFM3O1", "Amount FM3 Osc1")                         \
/*   6 */ P(AmountFm4Osc1,             Knob,      D(0.0f),     60,   "AMOUNT_FM4_OSC1",               "AmnFM4O1", "Amount FM4 Osc1")                         \
/*   7 */ P(AmountPwmOsc1,             Knob,      D(0.0f),     64,   "AMOUNT_PWM_OSC1",               "AmnPWMO1", "Amount PWM Osc1")                         \
/*   8 */ P(WidthOsc2,                 Knob,      D(0.5f),     96,   "WIDTH_OSC2",                    "WidthO2",  "Width Osc2")                              \
/*   9 */ P(FineTuneOsc2,              Knob,      D(0.5f),     100,  "FINE_TUNE_OSC2",                "FinTunO2", "Fine Tune Osc2")                          \
/*  10 */ P(CoarseTuneOsc2,            Knob,      D(0.5f),     104,  "COARSE_TUNE_OSC2",              "CoaTunO2", "Coarse Tune Osc2")                        \
/*  11 */ P(AmountFm1Osc2,             Knob,      D(0.0f),     108,  "AMOUNT_FM1_OSC2",               "AmnFM1O2", "Amount FM1 Osc2")                         \
/*  12 */ P(AmountFm2Osc2,             Knob,      D(0.0f),     112,  "AMOUNT_FM2_OSC2",               "AmnFM2O2", "Amount FM2 Osc2")                         \
/*  13 */ P(AmountFm3Osc2,             Knob,      D(0.0f),     116,  "AMOUNT_FM3_OSC2",               "AmnFM3O2", "Amount FM3 Osc2")                         \
/*  14 */ P(AmountFm4Osc2,             Knob,      D(0.0f),     120,  "AMOUNT_FM4_OSC2",               "AmnFM4O2", "Amount FM4 Osc2")                         \
/*  15 */ P(AmountPwmOsc2,             Knob,      D(0.0f),     124,  "AMOUNT_PWM_OSC2",               "AmnPWMO2", "Amount PWM Osc2")                         \
/*  16 */ P(WidthOsc3,                 Knob,      D(0.5f),     156,  "WIDTH_OSC3",                    "WidthO3",  "Width Osc3")                              \
/*  17 */ P(FineTuneOsc3,              Knob,      D(0.5f),     160,  "FINE_TUNE_OSC3",                "FinTunO3", "Fine Tune Osc3")                          \
/*  18 */ P(CoarseTuneOsc3,            Knob,      D(0.5f),     164,  "COARSE_TUNE_OSC3",              "CoaTunO3", "Coarse Tune Osc3")                        \
/*  19 */ P(AmountFm1Osc3,             Knob,      D(0.0f),     168,  "AMOUNT_FM1_OSC3",               "AmnFM1O3", "Amount FM1 Osc3")                         \
/*  20 */ P(AmountFm2Osc3,             Knob,      D(0.0f),     172,  "AMOUNT_FM2_OSC3",               "AmnFM2O3", "Amount FM2 Osc3")                         \
/*  21 */ P(AmountFm3Osc3,             Knob,      D(0.0f),     176,  "AMOUNT_FM3_OSC3",               "AmnFM3O3", "Amount FM3 Osc3")                         \
/*  22 */ P(AmountFm4Osc3,             Knob,      D(0.0f),     180,  "AMOUNT_FM4_OSC3",               "AmnFM4O3", "Amount FM4 Osc3")                         \
/*  23 */ P(AmountPwmOsc3,             Knob,      D(0.0f),     184,  "AMOUNT_PWM_OSC3",               "AmnPWMO3", "Amount PWM Osc3")                         \
/*  24 */ P(FineTuneFilter,            Knob,      D(0.5f),     216,  "FINE_TUNE_FILTER",              "TuneFil",  "Fine Tune Filter")                        \
/*  25 */ P(CoarseTuneFilter,          Knob,      D(0.5f),     220,  "COARSE_TUNE_FILTER",            "CoarFil",  "Coarse Tune Filter")                      \
/*  26 */ P(ResonanceFilter,           Knob,      D(0.5f),     224,  "RESONANCE_FILTER",              "ResFil",   "Resonance Filter")                        \
/*  27 */ P(NotchFreqFilter,           Knob,      D(0.5f),     228,  "NOTCH_FREQ_FILTER",             "NotcFil",  "Notch Frequency Filter")                  \
/*  28 */ P(AmountAudio1Filter,        Knob,      D(0.0f),     232,  "AMOUNT_AUDIO1_FILTER",          "AmIn1Fil", "Amount Audio In1 Filter")                 \
/*  29 */ P(AmountAudio2Filter,        Knob,      D(1.0f),     236,  "AMOUNT_AUDIO2_FILTER",          "AmIn2Fil", "Amount Audio In2 Filter")                 \
/*  30 */ P(AmountAudio3Filter,        Knob,      D(0.0f),     240,  "AMOUNT_AUDIO3_FILTER",          "AmIn3Fil", "Amount Audio In3 Filter")                 \
/*  31 */ P(AmountAudio4Filter,        Knob,      D(0.0f),     244,  "AMOUNT_AUDIO4_FILTER",          "AmIn4Fil", "Amount Audio In4 Filter")                 \
/*  32 */ P(AmountAudio5Filter,        Knob,      D(0.0f),     248,  "AMOUNT_AUDIO5_FILTER",          "AmIn5Fil", "Amount Audio In5 Filter")                 \
/*  33 */ P(AmountFm1Filter,           Knob,      D(0.0f),     252,  "AMOUNT_FM1_FILTER",             "AmFm1Fil", "Amount FM1 Filter")                       \
/*  34 */ P(AmountFm2Filter,           Knob,      D(0.0f),     256,  "AMOUNT_FM2_FILTER",             "AmFm2Fil", "Amount FM2 Filter")                       \
/*  35 */ P(AmountFm3Filter,           Knob,      D(0.0f),     260,  "AMOUNT_FM3_FILTER",             "AmFm3Fil", "Amount FM3 Filter")                       \
/*  36 */ P(AttackEnveloppe1,          Knob,      D(0.0f),     300,  "ATTACK_ENVELOPPE1",             "AttEnv1",  "Attack Envelope1")                        \
/*  37 */ P(DecayEnveloppe1,           Knob,      D(0.0f),     304,  "DECAY_ENVELOPPE1",              "DecEnv1",  "Decay Envelope1")                         \
/*  38 */ P(SustainEnveloppe1,         Knob,      D(1.0f),     308,  "SUSTAIN_ENVELOPPE1",            "SusEnv1",  "Sustain Envelope1")                       \
/*  39 */ P(ReleaseEnveloppe1,         Knob,      D(0.0f),     312,  "RELEASE_ENVELOPPE1",            "RelEnv1",  "Release Envelope1")                       \
/*  40 */ P(AttackEnveloppe2,          Knob,      D(0.0f),     316,  "ATTACK_ENVELOPPE2",             "AttEnv2",  "Attack Envelope2")                        \
/*  41 */ P(ReleaseEnveloppe2,         Knob,      D(0.0f),     320,  "RELEASE_ENVELOPPE2",            "RelEnv2",  "Release Envelope2")                       \
/*  42 */ P(AmountAudio1Vca,           Knob,      D(1.0f),     340,  "AMOUNT_AUDIO1_VCA",             "AmIn1Vca", "Amount Audio1 Vca")                       \
/*  43 */ P(AmountAudio2Vca,           Knob,      D(0.0f),     344,  "AMOUNT_AUDIO2_VCA",             "AmIn2Vca", "Amount Audio2 Vca")                       \
/*  44 */ P(AmountAmLinVca,            Knob,      D(0.0f),     348,  "AMOUNT_AM_LIN_VCA",             "AmAmLVca", "Amount Am Lin. Vca")                      \
/*  45 */ P(AmountAmExpVca,            Knob,      D(1.0f),     352,  "AMOUNT_AM_EXP_VCA",             "AmAmEVca", "Amount Am Exp. Vca")                      \
/*  46 */ P(AmountAudio1Mixer,         Knob,      D(0.0f),     380,  "AMOUNT_AUDIO1_MIXER",           "AmIn1Mix", "Amount Audio1 Mixer")                     \
/*  47 */ P(AmountAudio2Mixer,         Knob,      D(1.0f),     384,  "AMOUNT_AUDIO2_MIXER",           "AmIn2Mix", "Amount Audio2 Mixer")                     \
/*  48 */ P(AmountPanMixer,            Knob,      D(0.5f),     388,  "AMOUNT_PAN_MIXER",              "PanMix",   "Panoramic Mixer")                         \
/*  49 */ P(AmountLeftReverb,          Knob,      D(0.0f),     412,  "AMOUNT_LEFT_REVERB",            "AmLefRev", "Amount Left Reverb")                      \
/*  50 */ P(AmountRightReverb,         Knob,      D(0.0f),     416,  "AMOUNT_RIGHT_REVERB",           "AmRigRev", "Amount Right Reverb")                     \
/*  51 */ P(AmountAudioEnvFollow,      Knob,      D(0.0f),     424,  "AMOUNT_AUDIO_ENV_FOLLOW",       "AmAudE.F", "Amount Audio Env.Follow.")                \
/*  52 */ P(AmountAudio1Ringmod,       Knob,      D(0.0f),     432,  "AMOUNT_AUDIO1_RINGMOD",         "AmAud1RM", "Amount Audio1 Ring Mod.")                 \
/*  53 */ P(AmountAudio2Ringmod,       Knob,      D(0.0f),     436,  "AMOUNT_AUDIO2_RINGMOD",         "AmAud2RM", "Amount Audio2 Ring Mod.")                 \
/*  54 */ P(CutofffNoise,              Knob,      D(0.0f),     456,  "CUTOFFF_NOISE",                 "TimbNois", "Timbral Noise")                           \
/*  55 */ P(LevelNoise,                Knob,      D(0.0f),     460,  "LEVEL_NOISE",                   "LevNois",  "Level Noise")                             \
/*  56 */ P(LevelSampleHold,           Knob,      D(0.0f),     464,  "LEVEL_SAMPLE_HOLD",             "LevS&H",   "Level Sample&Hold")                       \
/*  57 */ P(RateSampleHold,            Knob,      D(0.5f),     468,  "RATE_SAMPLE_HOLD",              "RatS&H",   "Rate Sample&Hold")                        \
/*  58 */ P(Mixe12VoltageProcessor,    Knob,      D(0.0f),     496,  "MIXE_1_2_VOLTAGE_PROCESSOR",    "Mix12VP",  "Mix In 1-2 Volt. Proc.")                  \
/*  59 */ P(Mixe34VoltageProcessor,    Knob,      D(0.5f),     500,  "MIXE_3_4_VOLTAGE_PROCESSOR",    "Mix34VP",  "Mix In 3-4 Volt. Proc.")                  \
/*  60 */ P(Mixe56VoltageProcessor,    Knob,      D(0.5f),     504,  "MIXE_5_6_VOLTAGE_PROCESSOR",    "Mix56VP",  "Mix In 5-6 Volt. Proc.")                  \
/*  61 */ P(Level7VoltageProcessor,    Knob,      D(0.0f),     508,  "LEVEL_7_VOLTAGE_PROCESSOR",     "Lev7VP",   "Mix In 7-8 Volt. Proc.")                  \
/*  62 */ P(Lag12VoltageProcessor,     Knob,      D(0.0f),     512,  "LAG_1_2_VOLTAGE_PROCESSOR",     "Lag12VP",  "Lag In 1-2 Volt. Proc.")                  \
/*  63 */ P(Lag34VoltageProcessor,     Knob,      D(0.0f),     516,  "LAG_3_4_VOLTAGE_PROCESSOR",     "Lag34VP",  "Lag In 3-4 Volt. Proc.")                  \
/*  64 */ P(Lag56VoltageProcessor,     Knob,      D(0.0f),     520,  "LAG_5_6_VOLTAGE_PROCESSOR",     "Lag56VP",  "Lag In 5-6 Volt. Proc.")                  \
/*  65 */ P(Lag7VoltageProcessor,      Knob,      D(0.0f),     524,  "LAG_7_VOLTAGE_PROCESSOR",       "Lag7VP",   "Lag In 7-8 Volt. Proc.")                  \
/*  66 */ P(AmountAm1VoltageProcessor, Knob,      D(0.5f),     604,  "AMOUNT_AM_1_VOLTAGE_PROCESSOR", "AM12VP",   "Amount AM 1-2 Volt. Proc.")               \
/*  67 */ P(AmountAm3VoltageProcessor, Knob,      D(0.5f),     608,  "AMOUNT_AM_3_VOLTAGE_PROCESSOR", "AM34P",    "Amount AM 3-4 Volt. Proc.")               \
/*  68 */ P(AmountAm5VoltageProcessor, Knob,      D(0.5f),     612,  "AMOUNT_AM_5_VOLTAGE_PROCESSOR", "AM56VP",   "Amount AM 5-6 Volt. Proc.")               \
/*  69 */ P(AmountAm7VoltageProcessor, Knob,      D(0.5f),     616,  "AMOUNT_AM_7_VOLTAGE_PROCESSOR", "AM7VP",    "Amount AM 7-8 Volt. Proc.")               \
/*  70 */ P(Amount1Tracking,           Knob,      D(0.5f),     620,  "AMOUNT_1_TRACKING",             "AmInTr1",  "Amount In Tracking1")                     \
/*  71 */ P(Amount2Tracking,           Knob,      D(0.5f),     624,  "AMOUNT_2_TRACKING",             "AmInTr2",  "Amount In Tracking2")                     \
/*  72 */ P(Amount3Tracking,           Knob,      D(0.5f),     628,  "AMOUNT_3_TRACKING",             "AmInTr3",  "Amount In Tracking3")                     \
/*  73 */ P(Amount4Tracking,           Knob,      D(0.5f),     632,  "AMOUNT_4_TRACKING",             "AmInTr4",  "Amount In Tracking4")                     \
/*  74 */ P(Smooth1Tracking,           Knob,      D(0.5f),     636,  "SMOOTH_1_TRACKING",             "SmootTr1", "Smooth Tracking1")                        \
/*  75 */ P(Smooth2Tracking,           Knob,      D(0.5f),     640,  "SMOOTH_2_TRACKING",             "SmootTr2", "Smooth Tracking2")                        \
/*  76 */ P(Smooth3Tracking,           Knob,      D(0.5f),     644,  "SMOOTH_3_TRACKING",             "SmootTr3", "Smooth Tracking3")                        \
/*  77 */ P(Smooth4Tracking,           Knob,      D(0.5f),     648,  "SMOOTH_4_TRACKING",             "SmootTr4", "Smooth Tracking4")                        \
/*  78 */ P(Freq1Tracking,             Knob,      D(0.5f),     652,  "FREQ_1_TRACKING",               "FreqTr1",  "Frequency Tracking1")                     \
/*  79 */ P(Freq2Tracking,             Knob,      D(0.5f),     656,  "FREQ_2_TRACKING",               "FreqTr2",  "Frequency Tracking2")                     \
/*  80 */ P(Freq3Tracking,             Knob,      D(0.5f),     660,  "FREQ_3_TRACKING",               "FreqTr3",  "Frequency Tracking3")                     \
/*  81 */ P(Freq4Tracking,             Knob,      D(0.5f),     664,  "FREQ_4_TRACKING",               "FreqTr4",  "Frequency Tracking4")                     \
/*  82 */ P(SpeedLfo,                  Knob,      D(0.5f),     700,  "SPEED_LFO",                     "SpeedLfo", "Lfo Speed")                               \
/*  83 */ P(DepthVibrato,              Knob,      D(0.5f),     704,  "DEPTH_VIBRATO",                 "DepthVib", "Vibrato Depth")                           \
/*  84 */ P(DelaiVibrato,              Knob,      D(0.5f),     708,  "DELAI_VIBRATO",                 "DelayVib", "Vibrato Delay")                           \
/*  85 */ P(AmountAmLfo,               Knob,      D(0.5f),     716,  "AMOUNT_AM_LFO",                 "AmtAMLfo", "Amount AM Lfo")                           \
/*  86 */ P(RateChorus,                Knob,      D(0.5f),     728,  "RATE_CHORUS",                   "RateChor", "Chorus Rate")                             \
/*  87 */ P(DepthChorus,               Knob,      D(0.5f),     732,  "DEPTH_CHORUS",                  "DeptChor", "Chorus Depth")                            \
/*  88 */ P(DryWetChorus,              Knob,      D(0.0f),     736,  "DRY_WET_CHORUS",                "DryWChor", "Chorus Dry/Wet")                          \
/*  89 */ P(FeedbackLeftDelay,         Knob,      D(0.5f),     744,  "FEEDBACK_LEFT_DELAY",           "FeedLDel", "Delay FeedBack Left")                     \
/*  90 */ P(FeedbackRightDelay,        Knob,      D(0.5f),     748,  "FEEDBACK_RIGHT_DELAY",          "FeedRDel", "Delay FeedBack Right")                    \
/*  91 */ P(DryWetDelay,               Knob,      D(0.0f),     764,  "DRY_WET_DELAY",                 "DryWeDel", "Delay Dry/Wet")                           \
/*  92 */ P(SetPas1Sequenceur,         Step,      D(0.5f),     772,  "SET_PAS1_SEQUENCEUR",           "Step1Seq", "Sequencer Set Step 1")                    \
/*  93 */ P(SetPas2Sequenceur,         Step,      D(0.5f),     776,  "SET_PAS2_SEQUENCEUR",           "Step2Seq", "Sequencer Set Step 2")                    \
/*  94 */ P(SetPas3Sequenceur,         Step,      D(0.5f),     780,  "SET_PAS3_SEQUENCEUR",           "Step3Seq", "Sequencer Set Step 3")                    \
/*  95 */ P(SetPas4Sequenceur,         Step,      D(0.5f),     784,  "SET_PAS4_SEQUENCEUR",           "Step4Seq", "Sequencer Set Step 4")                    \
/*  96 */ P(SetPas5Sequenceur,         Step,      D(0.5f),     788,  "SET_PAS5_SEQUENCEUR",           "Step5Seq", "Sequencer Set Step 5")                    \
/*  97 */ P(SetPas6Sequenceur,         Step,      D(0.5f),     792,  "SET_PAS6_SEQUENCEUR",           "Step6Seq", "Sequencer Set Step 6")                    \
/*  98 */ P(SetPas7Sequenceur,         Step,      D(0.5f),     796,  "SET_PAS7_SEQUENCEUR",           "Step7Seq", "Sequencer Set Step 7")                    \
/*  99 */ P(SetPas8Sequenceur,         Step,      D(0.5f),     800,  "SET_PAS8_SEQUENCEUR",           "Step8Seq", "Sequencer Set Step 8")                    \
/* 100 */ P(SetPas9Sequenceur,         Step,      D(0.5f),     804,  "SET_PAS9_SEQUENCEUR",           "Step9Seq", "Sequencer Set Step 9")                    \
/* 101 */ P(SetPas10Sequenceur,        Step,      D(0.5f),     808,  "SET_PAS10_SEQUENCEUR",          "Ste10Seq", "Sequencer Set Step 10")                   \
/* 102 */ P(SetPas11Sequenceur,        Step,      D(0.5f),     812,  "SET_PAS11_SEQUENCEUR",          "Ste11Seq", "Sequencer Set Step 11")                   \
/* 103 */ P(SetPas12Sequenceur,        Step,      D(0.5f),     816,  "SET_PAS12_SEQUENCEUR",          "Ste12Seq", "Sequencer Set Step 12")                   \
/* 104 */ P(SetPas13Sequenceur,        Step,      D(0.5f),     820,  "SET_PAS13_SEQUENCEUR",          "Ste13Seq", "Sequencer Set Step 13")                   \
/* 105 */ P(SetPas14Sequenceur,        Step,      D(0.5f),     824,  "SET_PAS14_SEQUENCEUR",          "Ste14Seq", "Sequencer Set Step 14")                   \
/* 106 */ P(SetPas15Sequenceur,        Step,      D(0.5f),     828,  "SET_PAS15_SEQUENCEUR",          "Ste15Seq", "Sequencer Set Step 15")                   \
/* 107 */ P(SetPas16Sequenceur,        Step,      D(0.5f),     832,  "SET_PAS16_SEQUENCEUR",          "Ste16Seq", "Sequencer Set Step 16")                   \
/* 108 */ P(RateSequenceur,            Knob,      D(0.5f),     912,  "RATE_SEQUENCEUR",               "RateSeq",  "Sequencer Rate")                          \
/* 109 */ P(AmountFmSequenceur,        Knob,      D(0.0f),     916,  "AMOUNT_FM_SEQUENCEUR",          "AmFMSeq",  "Sequencer Amount FM")                     \
/* 110 */ P(AmountPwmSequenceur,       Knob,      D(1.0f),     920,  "AMOUNT_PWM_SEQUENCEUR",         "AmPWSeq",  "Sequencer Amount PWM")                    \
/* 111 */ P(WidthSequenceur,           Knob,      D(0.5f),     924,  "WIDTH_SEQUENCEUR",              "WidthSeq", "Sequencer Pulse Width")                   \
/* 112 */ P(Portamento,                Knob,      D(0.5f),     1004, "PORTAMENTO",                    "Portamen", "Portamento Time")                         \
/* 113 */ P(AmountExternalAudio,       Knob,      D(0.0f),     1020, "AMOUNT_EXTERNAL_AUDIO",         "AmExtAud", "Amount External Audio")                   \
/* 114 */ P(PitchBendWheel,            Bend,      D(0.5f),     1044, "",                              "PitchBnd", "Pitch Bend Wheel")                        \
/* 115 */ P(ModulationWheel,           Knob,      D(0.0f),     1048, "",                              "WheelMod", "Modulation Wheel")                        \
/* 116 */ P(VolumeGeneral,             Knob,      D(0.5f),     1060, "VOLUME_GENERAL",                "GenVol",   "General Volume")                          \
/* 117 */ P(TuneGeneral,               Knob,      D(0.5f),     1064, "TUNE_GENERAL",                  "GenTune",  "General Tune")                            \
/* 118 */ P(RangeOsc1,                 Switch5,   D(0.5f),     68,   "RANGE_OSC1",                    "",         "Range Osc1")                              \
/* 119 */ P(SynchroOsc1,               Switch2,   D(0.0f),     72,   "SYNCHRO_OSC1",                  "",         "Synchronisation Osc1")                    \
/* 120 */ P(RangeOsc2,                 Switch5,   D(0.5f),     128,  "RANGE_OSC2",                    "",         "Range Osc2")                              \
/* 121 */ P(SynchroOsc2,               Switch2,   D(0.0f),     132,  "SYNCHRO_OSC2",                  "",         "Synchronisation Osc2")                    \
/* 122 */ P(RangeOsc3,                 Switch5,   D(0.5f),     188,  "RANGE_OSC3",                    "",         "Range Osc3")                              \
/* 123 */ P(SynchroOsc3,               Switch2,   D(0.0f),     192,  "SYNCHRO_OSC3",                  "",         "Synchronisation Osc3")                    \
/* 124 */ P(TypeFilter,                Switch5,   D(0.0f),     264,  "TYPE_FILTER",                   "",         "Type Filter")                             \
/* 125 */ P(StartEnveloppes,           Switch2,   D(0.0f),     324,  "START_ENVELOPPES",              "",         "Start Envelope")                          \
/* 126 */ P(ChoixTriggEnveloppes,      Switch2,   D(1.0f),     328,  "CHOIX_TRIGG_ENVELOPPES",        "",         "Envelope Trigg Choice")                   \
/* 127 */ P(SelectDcRingmod,           Switch2,   D(0.0f),     440,  "SELECT_DC_RINGMOD",             "",         "")                                        \
/* 128 */ P(SelectHqRingmod,           Switch2,   D(0.0f),     444,  "SELECT_HQ_RINGMOD",             "",         "")                                        \
/* 129 */ P(Link34VoltageProcessor,    Switch2,   D(0.0f),     528,  "LINK_3_4_VOLTAGE_PROCESSOR",    "",         "Linl 3-4 Volt. Proc.")                    \
/* 130 */ P(Link56VoltageProcessor,    Switch2,   D(0.0f),     532,  "LINK_5_6_VOLTAGE_PROCESSOR",    "",         "Linl 5-6 Volt. Proc.")                    \
/* 131 */ P(Link7VoltageProcessor,     Switch2,   D(0.0f),     536,  "LINK_7_VOLTAGE_PROCESSOR",      "",         "Linl 7-8 Volt. Proc.")                    \
/* 132 */ P(Inv12VoltageProcessor,     Switch2,   D(0.0f),     540,  "INV_1_2_VOLTAGE_PROCESSOR",     "",         "")                                        \
/* 133 */ P(Inv34VoltageProcessor,     Switch2,   D(0.0f),     544,  "INV_3_4_VOLTAGE_PROCESSOR",     "",         "")                                        \
/* 134 */ P(Inv56VoltageProcessor,     Switch2,   D(0.0f),     548,  "INV_5_6_VOLTAGE_PROCESSOR",     "",         "")                                        \
/* 135 */ P(Inv7VoltageProcessor,      Switch2,   D(0.0f),     552,  "INV_7_VOLTAGE_PROCESSOR",       "",         "")                                        \
/* 136 */ P(TimeLeftDelay,             Knob,      D(0.5f),     752,  "TIME_LEFT_DELAY",               "",         "Delay Time Left")                         \
/* 137 */ P(TimeRightDelay,            Knob,      D(0.5f),     756,  "TIME_RIGHT_DELAY",              "",         "Delay Time Right")                        \
/* 138 */ P(SynchroDelay,              Switch2,   D(0.0f),     760,  "SYNCHRO_DELAY",                 "",         "Delay Mode")                              \
/* 139 */ P(OnDelay,                   Switch2,   D(0.0f),     768,  "ON_DELAY",                      "",         "")                                        \
/* 140 */ P(OnChorus,                  Switch2,   D(0.0f),     740,  "ON_CHORUS",                     "",         "")                                        \
/* 141 */ P(SynchroLfo,                Switch2,   D(0.0f),     712,  "SYNCHRO_LFO",                   "",         "Lfo Mode")                                \
/* 142 */ P(SynchroSampleHold,         Switch2,   D(0.0f),     472,  "SYNCHRO_SAMPLE_HOLD",           "",         "Mode Sample&Hold")                        \
/* 143 */ P(Synchro1Tracking,          Switch2,   D(0.0f),     668,  "SYNCHRO_1_TRACKING",            "",         "Synchro Tracking1")                       \
/* 144 */ P(Synchro2Tracking,          Switch2,   D(0.0f),     672,  "SYNCHRO_2_TRACKING",            "",         "Synchro Tracking2")                       \
/* 145 */ P(Synchro3Tracking,          Switch2,   D(0.0f),     676,  "SYNCHRO_3_TRACKING",            "",         "Synchro Tracking3")                       \
/* 146 */ P(Synchro4Tracking,          Switch2,   D(0.0f),     680,  "SYNCHRO_4_TRACKING",            "",         "Synchro Tracking4")                       \
/* 147 */ P(SwitchPas1Sequenceur,      Switch3,   D(0.0f),     844,  "SWITCH_PAS1_SEQUENCEUR",        "",         "Sequencer Bus Switch 1")                  \
/* 148 */ P(SwitchPas2Sequenceur,      Switch3,   D(0.0f),     848,  "SWITCH_PAS2_SEQUENCEUR",        "",         "Sequencer Bus Switch 2")                  \
/* 149 */ P(SwitchPas3Sequenceur,      Switch3,   D(0.0f),     852,  "SWITCH_PAS3_SEQUENCEUR",        "",         "Sequencer Bus Switch 3")                  \
/* 150 */ P(SwitchPas4Sequenceur,      Switch3,   D(0.0f),     856,  "SWITCH_PAS4_SEQUENCEUR",        "",         "Sequencer Bus Switch 4")                  \
/* 151 */ P(SwitchPas5Sequenceur,      Switch3,   D(0.0f),     860,  "SWITCH_PAS5_SEQUENCEUR",        "",         "Sequencer Bus Switch 5")                  \
/* 152 */ P(SwitchPas6Sequenceur,      Switch3,   D(0.0f),     864,  "SWITCH_PAS6_SEQUENCEUR",        "",         "Sequencer Bus Switch 6")                  \
/* 153 */ P(SwitchPas7Sequenceur,      Switch3,   D(0.0f),     868,  "SWITCH_PAS7_SEQUENCEUR",        "",         "Sequencer Bus Switch 7")                  \
/* 154 */ P(SwitchPas8Sequenceur,      Switch3,   D(0.0f),     872,  "SWITCH_PAS8_SEQUENCEUR",        "",         "Sequencer Bus Switch 8")                  \
/* 155 */ P(SwitchPas9Sequenceur,      Switch3,   D(0.0f),     876,  "SWITCH_PAS9_SEQUENCEUR",        "",         "Sequencer Bus Switch 9")                  \
/* 156 */ P(SwitchPas10Sequenceur,     Switch3,   D(0.0f),     880,  "SWITCH_PAS10_SEQUENCEUR",       "",         "Sequencer Bus Switch 10")                 \
/* 157 */ P(SwitchPas11Sequenceur,     Switch3,   D(0.0f),     884,  "SWITCH_PAS11_SEQUENCEUR",       "",         "Sequencer Bus Switch 11")                 \
/* 158 */ P(SwitchPas12Sequenceur,     Switch3,   D(0.0f),     888,  "SWITCH_PAS12_SEQUENCEUR",       "",         "Sequencer Bus Switch 12")                 \
/* 159 */ P(SwitchPas13Sequenceur,     Switch3,   D(0.0f),     892,  "SWITCH_PAS13_SEQUENCEUR",       "",         "Sequencer Bus Switch 13")                 \
/* 160 */ P(SwitchPas14Sequenceur,     Switch3,   D(0.0f),     896,  "SWITCH_PAS14_SEQUENCEUR",       "",         "Sequencer Bus Switch 14")                 \
/* 161 */ P(SwitchPas15Sequenceur,     Switch3,   D(0.0f),     900,  "SWITCH_PAS15_SEQUENCEUR",       "",         "Sequencer Bus Switch 15")                 \
/* 162 */ P(SwitchPas16Sequenceur,     Switch3,   D(0.0f),     904,  "SWITCH_PAS16_SEQUENCEUR",       "",         "Sequencer Bus Switch 16")                 \
/* 163 */ P(Select16Sequenceur,        Switch2,   D(0.0f),     836,  "SELECT_16_SEQUENCEUR",          "",         "Sequencer Step Size")                     \
/* 164 */ P(SelectRandomSequenceur,    Switch2,   D(0.0f),     840,  "SELECT_RANDOM_SEQUENCEUR",      "",         "Sequencer Seq/Random")                    \
/* 165 */ P(SynchroSequenceur,         Switch2,   D(0.0f),     908,  "SYNCHRO_SEQUENCEUR",            "",         "Sequencer Midi Sync.")                    \
/* 166 */ P(SequencerNextStep,         Button,    D(0.0f),     928,  "",                              "",         "Sequencer Next Step")                     \
/* 167 */ P(SequencerReset,            Button,    D(0.0f),     932,  "",                              "",         "Sequencer Reset")                         \
/* 168 */ P(SequencerOnOff,            Button,    D(0.0f),     936,  "",                              "",         "Sequencer On/Off")                        \
/* 169 */ P(SkipResetSequenceur,       Switch3,   D(0.0f),     940,  "SKIP_RESET_SEQUENCEUR",         "",         "Bus 3 Mode")                              \
/* 170 */ P(SeqStart,                  Switch2,   D(1.0f),     944,  "SEQ_START",                     "",         "Sequencer Trig. Mode")                    \
/* 171 */ P(VoiceDetune,               Knob,      D(0.0f),     988,  "VOICE_DETUNE",                  "VoicDetu", "Voice Detune")                            \
/* 172 */ P(KeyboardHold,              Switch2,   D(1.0f),     1000, "KEYBOARD_HOLD",                 "",         "Keyboard Hold")                           \
/* 173 */ P(PortamentoDefault,         Switch2,   D(0.0f),     1008, "",                              "",         "")                                        \
/* 174 */ P(PortamentoOn,              Switch2,   D(0.0f),     1012, "PORTAMENTO_ON",                 "",         "Portamento")                              \
/* 175 */ P(LegatoOn,                  Switch2,   D(0.0f),     1016, "LEGATO_ON",                     "",         "Playing Mode")                            \
/* 176 */ P(A440Generation,            Switch2,   D(0.0f),     1056, "",                              "",         "A440 generation")                         \
/* 177 */ P(CoarseBenderOsc,           BendRange, D(0.0f),     1052, "COARSE_BENDER_OSC",             "",         "Osc. Coarse Bender")                      \
/* 178 */ P(InFm1Osc1,                 Cable,     D(-1.0f),    76,   "IN_FM1_OSC1",                   "",         "")                                        \
/* 179 */ P(InFm2Osc1,                 Cable,     D(-1.0f),    80,   "IN_FM2_OSC1",                   "",         "")                                        \
/* 180 */ P(InFm3Osc1,                 Cable,     D(-1.0f),    84,   "IN_FM3_OSC1",                   "",         "")                                        \
/* 181 */ P(InFm4Osc1,                 Cable,     D(-1.0f),    88,   "IN_FM4_OSC1",                   "",         "")                                        \
/* 182 */ P(InPwmOsc1,                 Cable,     D(-1.0f),    92,   "IN_PWM_OSC1",                   "",         "")                                        \
/* 183 */ P(InFm1Osc2,                 Cable,     D(-1.0f),    136,  "IN_FM1_OSC2",                   "",         "")                                        \
/* 184 */ P(InFm2Osc2,                 Cable,     D(-1.0f),    140,  "IN_FM2_OSC2",                   "",         "")                                        \
/* 185 */ P(InFm3Osc2,                 Cable,     D(-1.0f),    144,  "IN_FM3_OSC2",                   "",         "")                                        \
/* 186 */ P(InFm4Osc2,                 Cable,     D(-1.0f),    148,  "IN_FM4_OSC2",                   "",         "")                                        \
/* 187 */ P(InPwmOsc2,                 Cable,     D(-1.0f),    152,  "IN_PWM_OSC2",                   "",         "")                                        \
/* 188 */ P(InFm1Osc3,                 Cable,     D(-1.0f),    196,  "IN_FM1_OSC3",                   "",         "")                                        \
/* 189 */ P(InFm2Osc3,                 Cable,     D(-1.0f),    200,  "IN_FM2_OSC3",                   "",         "")                                        \
/* 190 */ P(InFm3Osc3,                 Cable,     D(-1.0f),    204,  "IN_FM3_OSC3",                   "",         "")                                        \
/* 191 */ P(InFm4Osc3,                 Cable,     D(-1.0f),    208,  "IN_FM4_OSC3",                   "",         "")                                        \
/* 192 */ P(InPwmOsc3,                 Cable,     D(-1.0f),    212,  "IN_PWM_OSC3",                   "",         "")                                        \
/* 193 */ P(InAudio1Filter,            Cable,     D(-1.0f),    268,  "IN_AUDIO1_FILTER",              "",         "")                                        \
/* 194 */ P(InAudio2Filter,            Cable,     D(-1.0f),    272,  "IN_AUDIO2_FILTER",              "",         "")                                        \
/* 195 */ P(InAudio3Filter,            Cable,     D(-1.0f),    276,  "IN_AUDIO3_FILTER",              "",         "")                                        \
/* 196 */ P(InAudio4Filter,            Cable,     D(-1.0f),    280,  "IN_AUDIO4_FILTER",              "",         "")                                        \
/* 197 */ P(InAudio5Filter,            Cable,     D(-1.0f),    284,  "IN_AUDIO5_FILTER",              "",         "")                                        \
/* 198 */ P(InFm1Filter,               Cable,     D(-1.0f),    288,  "IN_FM1_FILTER",                 "",         "")                                        \
/* 199 */ P(InFm2Filter,               Cable,     D(-1.0f),    292,  "IN_FM2_FILTER",                 "",         "")                                        \
/* 200 */ P(InFm3Filter,               Cable,     D(-1.0f),    296,  "IN_FM3_FILTER",                 "",         "")                                        \
/* 201 */ P(InTriggEnveloppeAdsr,      Cable,     D(-1.0f),    332,  "IN_TRIGG_ENVELOPPE_ADSR",       "",         "")                                        \
/* 202 */ P(InTriggEnveloppeAll,       Cable,     D(-1.0f),    336,  "IN_TRIGG_ENVELOPPE_ALL",        "",         "")                                        \
/* 203 */ P(InAudio1Vca,               Cable,     D(-1.0f),    356,  "IN_AUDIO1_VCA",                 "",         "")                                        \
/* 204 */ P(InAudio2Vca,               Cable,     D(-1.0f),    360,  "IN_AUDIO2_VCA",                 "",         "")                                        \
/* 205 */ P(InAmLinVca,                Cable,     D(-1.0f),    364,  "IN_AM_LIN_VCA",                 "",         "")                                        \
/* 206 */ P(InAmExpVca,                Cable,     D(-1.0f),    368,  "IN_AM_EXP_VCA",                 "",         "")                                        \
/* 207 */ P(ModeAm1Vca,                Switch2,   D(0.0f),     372,  "MODE_AM1_VCA",                  "",         "")                                        \
/* 208 */ P(ModeAm2Vca,                Switch2,   D(1.0f),     376,  "MODE_AM2_VCA",                  "",         "")                                        \
/* 209 */ P(InAudio1Mixer,             Cable,     D(-1.0f),    392,  "IN_AUDIO1_MIXER",               "",         "")                                        \
/* 210 */ P(InAudio2Mixer,             Cable,     D(-1.0f),    396,  "IN_AUDIO2_MIXER",               "",         "")                                        \
/* 211 */ P(InLeftMixer,               Cable,     D(-1.0f),    400,  "IN_LEFT_MIXER",                 "",         "")                                        \
/* 212 */ P(InRightMixer,              Cable,     D(-1.0f),    404,  "IN_RIGHT_MIXER",                "",         "")                                        \
/* 213 */ P(InPanMixer,                Cable,     D(-1.0f),    408,  "IN_PAN_MIXER",                  "",         "")                                        \
/* 214 */ P(InAudioReverb,             Cable,     D(-1.0f),    420,  "IN_AUDIO_REVERB",               "",         "")                                        \
/* 215 */ P(InAudioEnvFollow,          Cable,     D(-1.0f),    428,  "IN_AUDIO_ENV_FOLLOW",           "",         "")                                        \
/* 216 */ P(InAudio1Ringmod,           Cable,     D(-1.0f),    448,  "IN_AUDIO1_RINGMOD",             "",         "")                                        \
/* 217 */ P(InAudio2Ringmod,           Cable,     D(-1.0f),    452,  "IN_AUDIO2_RINGMOD",             "",         "")                                        \
/* 218 */ P(InAudioSampleHold,         Cable,     D(-1.0f),    476,  "IN_AUDIO_SAMPLE_HOLD",          "",         "")                                        \
/* 219 */ P(InClockSampleHold,         Cable,     D(-1.0f),    480,  "IN_CLOCK_SAMPLE_HOLD",          "",         "")                                        \
/* 220 */ P(InAElectSwitch,            Cable,     D(-1.0f),    484,  "IN_A_ELECT_SWITCH",             "",         "")                                        \
/* 221 */ P(InBElectSwitch,            Cable,     D(-1.0f),    488,  "IN_B_ELECT_SWITCH",             "",         "")                                        \
/* 222 */ P(InClkElectSwitch,          Cable,     D(-1.0f),    492,  "IN_CLK_ELECT_SWITCH",           "",         "")                                        \
/* 223 */ P(In1VoltageProcessor,       Cable,     D(-1.0f),    556,  "IN_1_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 224 */ P(In2VoltageProcessor,       Cable,     D(-1.0f),    560,  "IN_2_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 225 */ P(In3VoltageProcessor,       Cable,     D(-1.0f),    564,  "IN_3_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 226 */ P(In4VoltageProcessor,       Cable,     D(-1.0f),    568,  "IN_4_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 227 */ P(In5VoltageProcessor,       Cable,     D(-1.0f),    572,  "IN_5_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 228 */ P(In6VoltageProcessor,       Cable,     D(-1.0f),    576,  "IN_6_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 229 */ P(In7VoltageProcessor,       Cable,     D(-1.0f),    580,  "IN_7_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 230 */ P(In8VoltageProcessor,       Cable,     D(-1.0f),    584,  "IN_8_VOLTAGE_PROCESSOR",        "",         "")                                        \
/* 231 */ P(InAm1VoltageProcessor,     Cable,     D(-1.0f),    588,  "IN_AM_1_VOLTAGE_PROCESSOR",     "",         "")                                        \
/* 232 */ P(InAm3VoltageProcessor,     Cable,     D(-1.0f),    592,  "IN_AM_3_VOLTAGE_PROCESSOR",     "",         "")                                        \
/* 233 */ P(InAm5VoltageProcessor,     Cable,     D(-1.0f),    596,  "IN_AM_5_VOLTAGE_PROCESSOR",     "",         "")                                        \
/* 234 */ P(InAm7VoltageProcessor,     Cable,     D(-1.0f),    600,  "IN_AM_7_VOLTAGE_PROCESSOR",     "",         "")                                        \
/* 235 */ P(In1Tracking,               Cable,     D(-1.0f),    684,  "IN_1_TRACKING",                 "",         "")                                        \
/* 236 */ P(In2Tracking,               Cable,     D(-1.0f),    688,  "IN_2_TRACKING",                 "",         "")                                        \
/* 237 */ P(In3Tracking,               Cable,     D(-1.0f),    692,  "IN_3_TRACKING",                 "",         "")                                        \
/* 238 */ P(In4Tracking,               Cable,     D(-1.0f),    696,  "IN_4_TRACKING",                 "",         "")                                        \
/* 239 */ P(InExterneVibrato,          Cable,     D(-1.0f),    720,  "IN_EXTERNE_VIBRATO",            "",         "")                                        \
/* 240 */ P(InAmLfo,                   Cable,     D(-1.0f),    724,  "IN_AM_LFO",                     "",         "")                                        \
/* 241 */ P(InKeyboardSequenceur,      Cable,     D(-1.0f),    948,  "IN_KEYBOARD_SEQUENCEUR",        "",         "")                                        \
/* 242 */ P(InClockFmSequenceur,       Cable,     D(-1.0f),    952,  "IN_CLOCK_FM_SEQUENCEUR",        "",         "")                                        \
/* 243 */ P(InClockPwmSequenceur,      Cable,     D(-1.0f),    956,  "IN_CLOCK_PWM_SEQUENCEUR",       "",         "")                                        \
/* 244 */ P(InASequenceur,             Cable,     D(-1.0f),    960,  "IN_A_SEQUENCEUR",               "",         "")                                        \
/* 245 */ P(InBSequenceur,             Cable,     D(-1.0f),    964,  "IN_B_SEQUENCEUR",               "",         "")                                        \
/* 246 */ P(InTriggOnSequenceur,       Cable,     D(-1.0f),    968,  "IN_TRIGG_ON_SEQUENCEUR",        "",         "")                                        \
/* 247 */ P(InTriggOffSequenceur,      Cable,     D(-1.0f),    972,  "IN_TRIGG_OFF_SEQUENCEUR",       "",         "")                                        \
/* 248 */ P(InTriggOnOffSequenceur,    Cable,     D(-1.0f),    976,  "IN_TRIGG_ON_OFF_SEQUENCEUR",    "",         "")                                        \
/* 249 */ P(InTriggStepSequenceur,     Cable,     D(-1.0f),    980,  "IN_TRIGG_STEP_SEQUENCEUR",      "",         "")                                        \
/* 250 */ P(InTriggResetSequenceur,    Cable,     D(-1.0f),    984,  "IN_TRIGG_RESET_SEQUENCEUR",     "",         "")                                        \
/* 251 */ P(InTriggPortamento,         Cable,     D(-1.0f),    1024, "IN_TRIGG_PORTAMENTO",           "",         "")                                        \
/* 252 */ P(InLatchKeyboard,           Cable,     D(-1.0f),    1028, "IN_LATCH_KEYBOARD",             "",         "")                                        \
/* 253 */ P(MonoUniPoly,               Switch3,   D(1.0f),     992,  "MONO_UNI_POLY",                 "",         "Mode")                                    \
/* 254 */ P(NbrVoices,                 Menu,      D(0.09375f), 996,  "NBR_VOICES",                    "",         "")                                        \
/* 255 */ P(KeybAutoRepeat,            Switch3,   D(0.5f),     1068, "KEYB_AUTO_REPEAT",              "",         "Keyb. Repeat")                            \
/* 256 */ P(FichierMenu,               Selector,  UNSET,       1032, "FICHIER_MENU",                  "",         "")                                        \
/* 257 */ P(BanqueMenu,                Selector,  UNSET,       1036, "BANQUE_MENU",                   "",         "")                                        \
/* 258 */ P(InstrumentMenu,            Selector,  UNSET,       1040, "INSTRUMENT_MENU",               "",         "")                                        \
/* 259 */ P(Courbe1Tracking,           Curve,     UNSET,       -1,   "COURBE1_TRACKING",              "",         "")                                        \
/* 260 */ P(Courbe2Tracking,           Curve,     UNSET,       -1,   "COURBE2_TRACKING",              "",         "")                                        \
/* 261 */ P(Courbe3Tracking,           Curve,     UNSET,       -1,   "COURBE3_TRACKING",              "",         "")                                        \
/* 262 */ P(Courbe4Tracking,           Curve,     UNSET,       -1,   "COURBE4_TRACKING",              "",         "")                                        \
/* 263 */ P(TrappeEffets,              Switch2,   D(0.0f),     1072, "TRAPPE_EFFETS",                 "",         "")                                        \
/* 264 */ P(MidiChannel,               Channel,   UNSET,       5268, "",                              "",         "")
// clang-format on

// clang-format off
enum ParamId : int32_t {
// No row gives a number, so an id is its row's position: WidthOsc1, the first, becomes 0 and
// MidiChannel, the last, 264. The variadic part swallows the remaining columns, so D and UNSET
// need not exist at this expansion. A row inserted or moved shifts the ids of the rows after it,
// and with them the meaning of the id ranges used by the fact lists below.
#define MORVOX_PARAM_ENUM(name, ...) Param##name,
    MORVOX_PARAMETERS(MORVOX_PARAM_ENUM)
#undef MORVOX_PARAM_ENUM
    ParamCount,
};
// clang-format on
static_assert(ParamCount == 265);

// Id strides of the repeated modules: one oscillator's knobs, its switches and its cables.
inline constexpr int32_t kOscKnobStride = ParamWidthOsc2 - ParamWidthOsc1;
// The range switches are ids 118, 120 and 122, and each oscillator's sync switch sits one above
// its range switch. Code for oscillator k adds k times this stride to the first oscillator's id: k
// = 2 gives 118 + 4 = 122.
inline constexpr int32_t kOscSwitchStride = ParamRangeOsc2 - ParamRangeOsc1;
// 183 - 178 = 5, one place for each of an oscillator's inputs: four FM cables and the PWM one.
inline constexpr int32_t kOscCableStride = ParamInFm1Osc2 - ParamInFm1Osc1;
// Bounds the per-oscillator loops of the fact lists. Raising it alone would make them write into
// other modules' rows: k = 3 would give knob ids 24..31, which belong to the filter.
inline constexpr int32_t kOscillatorCount = 3;
// An oscillator's knobs must fill their ids without a gap: width at 0, the PWM amount at 7, the
// next oscillator's width at 8. The loops that add kOscKnobStride * k to a range rely on it; a
// foreign row in between would be given an oscillator's facts.
static_assert(kOscKnobStride == 8 && ParamAmountPwmOsc1 - ParamWidthOsc1 == kOscKnobStride - 1);
// The stride is measured between oscillators 1 and 2, so the step from 2 to 3 needs its own check:
// 16 - 8 = 8, and the third block ends at 16 + 7 = 23.
static_assert(ParamWidthOsc3 - ParamWidthOsc2 == kOscKnobStride && ParamAmountPwmOsc3 == ParamWidthOsc3 + 7);
// Range and sync must stay neighbours through ids 118..123: addGroups covers both with one range,
// and addDisplays finds the coarse tune's partner through the same stride.
static_assert(kOscSwitchStride == 2 && ParamSynchroOsc1 == ParamRangeOsc1 + 1 &&
              ParamRangeOsc3 - ParamRangeOsc2 == kOscSwitchStride);
// Keeps the cables of the three oscillators in one unbroken run, 178..192. addGroups relies on the
// stride for the oscillator's index, and addWeights covers the run with a single range.
static_assert(kOscCableStride == 5 && ParamInPwmOsc1 == ParamInFm1Osc1 + 4 &&
              ParamInFm1Osc3 - ParamInFm1Osc2 == kOscCableStride);

// The host sees ids 0..117 under the same index.
inline constexpr int32_t kHostParameterCount = ParamTuneGeneral + 1;
// Ids from here up are editor-only: they store nothing and only reach the editor.
inline constexpr int32_t kFirstEditorOnlyId = ParamCount;

// The editor-only ids that travel through the plug-in's parameter path: the skin, the curve
// windows, the cable animation, the pages, the window height, the sound-map window and the
// learn range. No program stores them.
enum EditorOnlyId : int32_t {
    // kParams ends at id 264, so these ids fail isParamId: paramInfo returns null for them, while
    // paramGroup, paramWeight and paramFlags return their defaults. Code that takes an id from the
    // parameter path has to deal with them before it indexes the table.
    EditorIdSkin = 266,
    // Start of an inclusive run of five ids, 267..271. Test against both ends, as the ids between
    // them have no enumerator.
    EditorIdCurveWindowFirst = 267,
    EditorIdCurveWindowLast = 271,
    EditorIdCableAnimation = 272,
    EditorIdPage0 = 273,
    EditorIdPage1 = 274,
    EditorIdPage2 = 275,
    EditorIdTaller = 276,
    EditorIdShorter = 277,
    EditorIdSoundMapWindow = 278,
    EditorIdLearnMin = 279,
    EditorIdLearnMax = 280,
};
// Keeps the editor's ids clear of the table as rows are added. ParamCount is 265 now, so 266
// passes; one more row would raise it to 266 and fail here, before a parameter and an editor
// command could share a number.
static_assert(EditorIdSkin > kFirstEditorOnlyId);

// Which group re-sends for an id; None for ids that apply nothing.
enum class ParamGroup : uint8_t {
    // The delay's on switch is the one id left here, and onlyDelaySwitchUngrouped enforces that. A
    // new row that addGroups forgets would also stay None and so stop the build.
    None,
    // The index is the oscillator, 0..2. Width, both tunings, range and sync belong here; the FM
    // and PWM amounts go to OscillatorMod together with the cables they scale.
    OscillatorTune,
    OscillatorMod,
    Filter,
    EnvelopeAdsr,
    EnvelopeAr,
    GateAll,
    TriggerRouting,
    Amplifier,
    Mixer,
    Reverb,
    // For cables that are not listed under their module's group: the inputs of the voltage
    // processors, the tracking generators and the sequencer, and single ones such as the reverb's.
    // The filter's eight cables, by contrast, carry G::Filter, so look at the fact list rather
    // than the kind to learn what a cable re-sends.
    PlainCable,
    ExternalInput,
    Master,
    Follower,
    RingModulator,
    Noise,
    SampleAndHold,
    ElectronicSwitch,
    // The index 0..3 stands for the inputs 1-2, 3-4, 5-6 and 7-8. A pair's mix, lag, AM amount and
    // inversion share it, and from index 1 on its link switch does too. The pair's cables are
    // under PlainCable.
    ProcessorPair,
    Tracking,
    Lfo,
    Effects,
    Hold,
    PortamentoDefault,
    Portamento,
    BendRange,
    PitchBend,
    ModWheel,
    A440,
    VoiceMode,
    VoiceDetune,
    // Two ids share this group, the number of voices (254) and the keyboard repeat (255), so code
    // that handles it can't assume that the voice count is what changed.
    VoiceCount,
    SequencerStep,
    SequencerBus,
    SequencerButtons,
    // Holds more than the rate: the FM and PWM amounts, the width, the step size, order and sync
    // switches, the skip/reset mode and the start mode, nine ids in all.
    SequencerClock,
    Selector,
    Curve,
    MidiChannel,
};
struct ParamGroupEntry {
    // The default serves twice: it marks a row that addGroups did not reach, and it is the answer
    // paramGroup gives for an id outside the table.
    ParamGroup group = ParamGroup::None;
    // Stays 0 for a group with a single instance, so read it together with the group: 0 may mean
    // the first of several or the one there is. The largest index given is 15, for the last
    // sequencer step, well inside int8_t.
    int8_t index = 0; // oscillator, processor pair, tracking generator, step, selector or curve
};

// How the editor shows a stored value (ParamTexts.cpp). "partner" is the other id a rule reads.
enum class ParamDisplay : uint8_t {
    // Rows that no rule in addDisplays names keep this value, among them the cables, the preset
    // selectors and the curves.
    None,  // no text
    Plain, // the stored value, 4 decimals
    PulseWidth,
    FineTune,
    // The partner differs per oscillator: id 2 reads switch 118, id 10 reads 120 and id 18 reads
    // 122. Low is the switch's first position, the one whose own text is given in Hz.
    CoarseTune, // Hz while the partner (the oscillator's range) is low, else semitones
    Amount,
    BipolarAmount,
    // Depends on two knobs but records no partner, and displaysComplete would reject one here.
    // Code that shows it has to know both tuning ids itself and treat a change of either as a
    // change of both texts.
    FilterFrequency, // the filter's coarse and fine tune together
    Resonance,       // the partner is the filter type
    NotchRatio,
    // This partner is a cable, not a switch: its stored value is a jack number, -1 or -2, so it
    // has to be read as a cable float and not compared with 0.5.
    TunedFm, // the partner is the filter's FM1 cable
    AttackTime,
    DecayTime,
    ReleaseTime,
    LagTime,
    Pan,
    NoiseColour,
    RateOrTempo,        // tempo divisions while the partner (a sync switch) is on
    // Serves the sample and hold rate, whose sync switch is the reverse of the other modules'
    // switches.
    RateOrTempoWhenOff, // tempo divisions while the partner is off
    VoltageMix,         // the processor pair's two inputs
    DelayTime,
    DelayTimeOrTempo, // tempo divisions while the partner is on
    ChorusRate,
    DryWet,
    SequencerStep,
    SequencerFm, // the partner is the sequencer's sync switch
    SequencerWidth,
    PitchBend,
    Volume,
    // Requires a text set in choices; displaysComplete fails when a row has the rule without the
    // set, or the set without the rule.
    Choice, // one of the choice texts, by the switch's position
    BendRange,
    VoiceMode, // the partner is the voice count
};

// The texts of a switch, lowest position first. Two texts follow the upper position from 0.5,
// three the thresholds 1/3 and 2/3, five the thresholds 0.2..0.8.
enum class ParamChoice : uint8_t {
    // Has an entry without texts in kParamChoices, so count() gives 0 for it and the table can be
    // indexed by any real choice number without an offset.
    None,
    OscillatorRange,
    OscillatorSync,
    FilterType,
    EnvelopeStart,
    EnvelopeTrigger,
    Link34,
    Link56,
    Link78,
    MidiSync,
    SampleHoldSync,
    StepBus,
    StepCount,
    StepOrder,
    OnOff,
    SkipReset,
    SequencerStart,
    KeyboardHold,
    Legato,
    AutoRepeat,
    // Not a choice but the number of them, which sizes kParamChoices. A new set goes above it and
    // needs its entry at the same place in that array.
    Count,
};
struct ParamChoiceTexts {
    ParamChoice choice;
    // Five places fit the switch kind with the most positions. Shorter sets leave the rest empty,
    // and count() looks for that.
    std::array<std::string_view, 5> texts;
    // Counts the texts up to the first empty one. {"Reset", "Off", "Skip"} gives 3, and a full set
    // of five ends at the array's size. Texts must therefore fill the array from the front: an
    // empty one in the middle would hide those after it and make displaysComplete compare the
    // wrong number with the switch kind.
    constexpr int count() const
    {
        // The loop tests the bound before it reads a text. In the other order a full set would
        // read texts[5], past the end, which a constant expression does not allow.
        int n = 0;
        while (n < static_cast<int>(texts.size()) && !texts[static_cast<size_t>(n)].empty())
            ++n;
        return n;
    }
};
// Indexed by the choice's own number, so entry i must hold choice i, which choicesInOrder checks.
// A forgotten last entry is caught as well: the array would fill it with number 0, which does not
// match its place. Within a set, position decides the meaning: a text moved to another place
// labels another switch position, while the stored values and the engine stay as they were.
inline constexpr std::array<ParamChoiceTexts, static_cast<size_t>(ParamChoice::Count)> kParamChoices{{
    {ParamChoice::None, {}},
    {ParamChoice::OscillatorRange,
     {"Low : 0.3 - 30 Hz", "2 octaves below", "1 octave below", "Tuned", "1 octaves above"}},
    {ParamChoice::OscillatorSync, {"Synchro Off", "Synchro 2 -> 1"}},
    {ParamChoice::FilterType, {"Notch 12dB", "Band Pass 12 dB", "High Pass 12 dB", "Low Pass 12 dB", "Low Pass 24 dB"}},
    {ParamChoice::EnvelopeStart, {"KeyBoard Trigg", "S&H Trigg"}},
    {ParamChoice::EnvelopeTrigger, {"S&H Trigg", "KeyBoard Trigg"}},
    {ParamChoice::Link34, {"Off", "Link 3-4 -> 1-2"}},
    {ParamChoice::Link56, {"Off", "Link 5-6 -> 3-4"}},
    {ParamChoice::Link78, {"Off", "Link 7-8 -> 5-6"}},
    {ParamChoice::MidiSync, {"free", "Midi Sync"}},
    {ParamChoice::SampleHoldSync, {"Midi Sync", "free"}},
    {ParamChoice::StepBus, {"Bus 3 (reset/skip function)", "Bus 2", "Bus 1"}},
    {ParamChoice::StepCount, {"16/1", "8/2"}},
    {ParamChoice::StepOrder, {"Sequential", "Random"}},
    {ParamChoice::OnOff, {"Off", "On"}},
    {ParamChoice::SkipReset, {"Reset", "Off", "Skip"}},
    {ParamChoice::SequencerStart, {"Trigger", "Gate"}},
    {ParamChoice::KeyboardHold, {"Keyboard Hold", "Off"}},
    {ParamChoice::Legato, {"Retrigg", "Legato"}},
    {ParamChoice::AutoRepeat, {"On", "Off", "Keyb Gate"}},
}};

// Filled in by addFlags from id and kind, not by the rows. The defaults are also what paramFlags
// returns for an id outside the table, so such an id is neither automated, assigned nor mapped.
struct ParamFlags {
    bool hostVisible = false;  // the host reaches it (and automates it) under its id
    bool assignable = false;   // MIDI learn may assign a controller to it
    bool discrete = false;     // a morph takes it from one source instead of blending
    bool mapped = false;       // the sound map compares and blends it
    // Although nothing acts on the bit, soundMapRanges still compares it: two neighbours that
    // differ in the mark land in different ranges, so changing the rule for it changes the range
    // list.
    bool mapRangeMark = false; // bit 1 of its sound-map range's flags, which nothing reads
};

// The first eight members are filled by position from a row's seven columns, since the default
// column yields two values, defaultValue and setByDefault. Reordering or inserting a member among
// them needs the same change in MORVOX_PARAM_ROW. The members after them have initialisers because
// the rows leave them out.
struct ParamInfo {
    std::string_view enumName; // without the "Param" prefix
    ParamKind kind;
    float defaultValue;
    // False for the rows marked UNSET: the three preset selectors, the four curves and the MIDI
    // channel. Their defaultValue of 0 is filler, so test this flag before writing a default into
    // a program.
    bool setByDefault;
    // In bytes from the start of the record. int16_t has room for the largest, 5268; -1 means
    // there is no slot, which is what isStoredParam tests.
    int16_t offset;
    // For a cable the key has a second use: cableJack finds the input jack by this same text, so
    // it has to match an entry of kInputJackNames letter for letter.
    std::string_view key;
    std::string_view shortName;
    std::string_view longName;
    // Set by the fact lists below.
    ParamGroupEntry group{};
    ParamDisplay display = ParamDisplay::None;
    ParamChoice choices = ParamChoice::None;
    // An id, or -1 for none. Id 0 is a valid parameter, so test for >= 0 and not for non-zero.
    int16_t partner = -1;
    // Stays 0 unless addWeights names the id. It is independent of flags.mapped: the tracking
    // generators' knobs are mapped and yet weigh 0.
    float weight = 0.0f; // in the sound map's comparison
    ParamFlags flags{};
};

namespace param_table_detail {

// Expands one column into two initialisers. The preprocessor splits a row into its arguments
// before it expands them, so D(0.5f) still counts as one argument of MORVOX_PARAM_ROW and becomes
// "0.5f, true" when it is put into the braces. The two names are short enough to clash with other
// code, so they are undefined again right after the rows.
#define D(value) value, true
#define UNSET 0.0f, false
// clang-format off
inline constexpr std::array<ParamInfo, ParamCount> kRows{{
#define MORVOX_PARAM_ROW(name, kind, def, offset, key, shortName, longName) \
    {#name, ParamKind::kind, def, offset, key, shortName, longName},
    MORVOX_PARAMETERS(MORVOX_PARAM_ROW)
#undef MORVOX_PARAM_ROW
}};
// clang-format on
#undef D
#undef UNSET

constexpr void addGroups(std::array<ParamInfo, ParamCount>& t)
{
    // Both ends are included, so a single id is passed twice. The index is narrowed to int8_t,
    // which is enough for the 0..15 that the loops below pass.
    auto set = [&t](int first, int last, ParamGroup group, int index = 0) {
        for (int id = first; id <= last; ++id)
            t[static_cast<size_t>(id)].group = {group, static_cast<int8_t>(index)};
    };
    using G = ParamGroup;
    // For k = 1 the four calls mark ids 8..10 and 120..121 as tuning, and 11..15 and 183..187 as
    // modulation, with index 1. This works as long as the three oscillators are laid out alike,
    // which the stride checks after the enum assert.
    for (int k = 0; k < kOscillatorCount; ++k) {
        set(ParamWidthOsc1 + kOscKnobStride * k, ParamCoarseTuneOsc1 + kOscKnobStride * k, G::OscillatorTune, k);
        set(ParamRangeOsc1 + kOscSwitchStride * k, ParamSynchroOsc1 + kOscSwitchStride * k, G::OscillatorTune, k);
        set(ParamAmountFm1Osc1 + kOscKnobStride * k, ParamAmountPwmOsc1 + kOscKnobStride * k, G::OscillatorMod, k);
        set(ParamInFm1Osc1 + kOscCableStride * k, ParamInPwmOsc1 + kOscCableStride * k, G::OscillatorMod, k);
    }
    set(ParamFineTuneFilter, ParamAmountFm3Filter, G::Filter);
    set(ParamTypeFilter, ParamTypeFilter, G::Filter);
    set(ParamInAudio1Filter, ParamInFm3Filter, G::Filter);
    set(ParamAttackEnveloppe1, ParamReleaseEnveloppe1, G::EnvelopeAdsr);
    set(ParamAttackEnveloppe2, ParamReleaseEnveloppe2, G::EnvelopeAr);
    set(ParamStartEnveloppes, ParamStartEnveloppes, G::GateAll);
    set(ParamChoixTriggEnveloppes, ParamChoixTriggEnveloppes, G::TriggerRouting);
    set(ParamInTriggEnveloppeAdsr, ParamInTriggEnveloppeAll, G::TriggerRouting);
    set(ParamAmountAudio1Vca, ParamAmountAmExpVca, G::Amplifier);
    set(ParamInAudio1Vca, ParamModeAm2Vca, G::Amplifier);
    set(ParamAmountAudio1Mixer, ParamAmountPanMixer, G::Mixer);
    set(ParamInAudio1Mixer, ParamInPanMixer, G::Mixer);
    set(ParamAmountLeftReverb, ParamAmountRightReverb, G::Reverb);
    set(ParamInAudioReverb, ParamInAudioReverb, G::PlainCable);
    set(ParamAmountExternalAudio, ParamAmountExternalAudio, G::ExternalInput);
    set(ParamVolumeGeneral, ParamTuneGeneral, G::Master);
    set(ParamAmountAudioEnvFollow, ParamAmountAudioEnvFollow, G::Follower);
    set(ParamInAudioEnvFollow, ParamInAudioEnvFollow, G::Follower);
    set(ParamAmountAudio1Ringmod, ParamAmountAudio2Ringmod, G::RingModulator);
    set(ParamSelectDcRingmod, ParamSelectHqRingmod, G::RingModulator);
    set(ParamInAudio1Ringmod, ParamInAudio2Ringmod, G::RingModulator);
    set(ParamCutofffNoise, ParamLevelNoise, G::Noise);
    set(ParamLevelSampleHold, ParamRateSampleHold, G::SampleAndHold);
    set(ParamSynchroSampleHold, ParamSynchroSampleHold, G::SampleAndHold);
    set(ParamInAudioSampleHold, ParamInAudioSampleHold, G::SampleAndHold);
    set(ParamInClockSampleHold, ParamInClockSampleHold, G::PlainCable);
    set(ParamInAElectSwitch, ParamInClkElectSwitch, G::ElectronicSwitch);
    // The rows list the pairs' controls by kind: mixes at 58..61, lags at 62..65, AM amounts at
    // 66..69, inversions at 132..135. Adding p to the first id of each run therefore reaches the
    // same pair; p = 3 gives 61, 65, 69 and 135. The last mix is called Level7VoltageProcessor,
    // but it is the fourth of its run.
    for (int p = 0; p < 4; ++p) {
        set(ParamMixe12VoltageProcessor + p, ParamMixe12VoltageProcessor + p, G::ProcessorPair, p);
        set(ParamLag12VoltageProcessor + p, ParamLag12VoltageProcessor + p, G::ProcessorPair, p);
        set(ParamAmountAm1VoltageProcessor + p, ParamAmountAm1VoltageProcessor + p, G::ProcessorPair, p);
        set(ParamInv12VoltageProcessor + p, ParamInv12VoltageProcessor + p, G::ProcessorPair, p);
        // A link joins a pair to the one before it, so four pairs have three switches and the
        // first has none. Hence the - 1: p = 1 gives id 129 and p = 3 gives 131. Without the test
        // p = 0 would reach id 128, a ring modulator switch, and overwrite the group it was given
        // above.
        if (p > 0)
            set(ParamLink34VoltageProcessor + p - 1, ParamLink34VoltageProcessor + p - 1, G::ProcessorPair, p);
    }
    set(ParamIn1VoltageProcessor, ParamInAm7VoltageProcessor, G::PlainCable);
    // Generator k owns ids 70 + k, 74 + k, 78 + k and the sync switch 143 + k. The rows are
    // ordered by control and not by generator, so one range per generator is not possible. The
    // generators' cables get PlainCable and no index.
    for (int k = 0; k < 4; ++k) {
        set(ParamAmount1Tracking + k, ParamAmount1Tracking + k, G::Tracking, k);
        set(ParamSmooth1Tracking + k, ParamSmooth1Tracking + k, G::Tracking, k);
        set(ParamFreq1Tracking + k, ParamFreq1Tracking + k, G::Tracking, k);
        set(ParamSynchro1Tracking + k, ParamSynchro1Tracking + k, G::Tracking, k);
    }
    set(ParamIn1Tracking, ParamIn4Tracking, G::PlainCable);
    set(ParamSpeedLfo, ParamAmountAmLfo, G::Lfo);
    set(ParamSynchroLfo, ParamSynchroLfo, G::Lfo);
    set(ParamInExterneVibrato, ParamInExterneVibrato, G::Lfo);
    set(ParamInAmLfo, ParamInAmLfo, G::PlainCable);
    set(ParamRateChorus, ParamDryWetDelay, G::Effects);
    set(ParamTimeLeftDelay, ParamSynchroDelay, G::Effects);
    set(ParamOnChorus, ParamOnChorus, G::Effects);
    set(ParamTrappeEffets, ParamTrappeEffets, G::Effects);
    set(ParamKeyboardHold, ParamKeyboardHold, G::Hold);
    set(ParamPortamentoDefault, ParamPortamentoDefault, G::PortamentoDefault);
    set(ParamPortamento, ParamPortamento, G::Portamento);
    set(ParamPortamentoOn, ParamLegatoOn, G::Portamento);
    set(ParamCoarseBenderOsc, ParamCoarseBenderOsc, G::BendRange);
    set(ParamPitchBendWheel, ParamPitchBendWheel, G::PitchBend);
    set(ParamModulationWheel, ParamModulationWheel, G::ModWheel);
    set(ParamA440Generation, ParamA440Generation, G::A440);
    set(ParamInTriggPortamento, ParamInLatchKeyboard, G::PlainCable);
    set(ParamMonoUniPoly, ParamMonoUniPoly, G::VoiceMode);
    set(ParamVoiceDetune, ParamVoiceDetune, G::VoiceDetune);
    set(ParamNbrVoices, ParamKeybAutoRepeat, G::VoiceCount);
    // Step s keeps its value at 92 + s and its bus switch at 147 + s; the last, s = 15, takes 107
    // and 162. Both groups carry the same index, so the two settings of a step can be matched
    // through it.
    for (int s = 0; s < 16; ++s) {
        set(ParamSetPas1Sequenceur + s, ParamSetPas1Sequenceur + s, G::SequencerStep, s);
        set(ParamSwitchPas1Sequenceur + s, ParamSwitchPas1Sequenceur + s, G::SequencerBus, s);
    }
    set(ParamSequencerNextStep, ParamSequencerOnOff, G::SequencerButtons);
    set(ParamRateSequenceur, ParamWidthSequenceur, G::SequencerClock);
    set(ParamSelect16Sequenceur, ParamSynchroSequenceur, G::SequencerClock);
    set(ParamSkipResetSequenceur, ParamSeqStart, G::SequencerClock);
    set(ParamInKeyboardSequenceur, ParamInTriggResetSequenceur, G::PlainCable);
    // The three selectors, ids 256..258, share a group and are told apart by the index alone: 0
    // for FichierMenu, 1 for BanqueMenu, 2 for InstrumentMenu.
    for (int k = 0; k < 3; ++k)
        set(ParamFichierMenu + k, ParamFichierMenu + k, G::Selector, k);
    // Curve ids 259..262 get the index 0..3, the same numbering that the tracking generators'
    // knobs have under G::Tracking.
    for (int k = 0; k < 4; ++k)
        set(ParamCourbe1Tracking + k, ParamCourbe1Tracking + k, G::Curve, k);
    set(ParamMidiChannel, ParamMidiChannel, G::MidiChannel);
}

// Sets the display rule, partner and switch texts. Ids are listed singly where neighbours differ
// and by range where a run agrees. No id is given twice, so the order of the calls is free; keep
// it that way, because a second call would replace the first one's rule without a message.
constexpr void addDisplays(std::array<ParamInfo, ParamCount>& t)
{
    using V = ParamDisplay;
    // Writes the partner even when none is passed, so a second call for the same id could reset it
    // to -1. One partner serves the whole list of ids; where each id has its own partner, as with
    // the tracking frequencies, the calls are made one id at a time.
    auto show = [&t](V rule, std::initializer_list<int> ids, int partner = -1) {
        for (int id : ids) {
            t[static_cast<size_t>(id)].display = rule;
            t[static_cast<size_t>(id)].partner = static_cast<int16_t>(partner);
        }
    };
    // Leaves the partner alone, so it suits rules that read no other id. A rule that needs a
    // partner, given through here, would fail displaysComplete.
    auto showRange = [&t](V rule, int first, int last) {
        for (int id = first; id <= last; ++id)
            t[static_cast<size_t>(id)].display = rule;
    };
    // Sets the rule and the text set together, so that a choice can't be left without its texts.
    auto choose = [&t](std::initializer_list<int> ids, ParamChoice choices) {
        for (int id : ids) {
            t[static_cast<size_t>(id)].display = V::Choice;
            t[static_cast<size_t>(id)].choices = choices;
        }
    };
    for (int k = 0; k < kOscillatorCount; ++k) {
        // 0, 8 or 16. The switches have a stride of their own, so the two offsets must not be
        // mixed: for k = 2 the coarse tune is 2 + 16 = 18, while its partner is 118 + 2 * 2 = 122.
        const int knobs = kOscKnobStride * k;
        show(V::PulseWidth, {ParamWidthOsc1 + knobs});
        show(V::FineTune, {ParamFineTuneOsc1 + knobs});
        show(V::CoarseTune, {ParamCoarseTuneOsc1 + knobs}, ParamRangeOsc1 + kOscSwitchStride * k);
        // Covers the five amounts that follow the three tuning knobs, for instance ids 11..15 for
        // the second oscillator.
        showRange(V::Amount, ParamAmountFm1Osc1 + knobs, ParamAmountPwmOsc1 + knobs);
        // The three range switches share one set of texts. Their default of 0.5 has passed two of
        // the four thresholds, so it shows the third text, "1 octave below".
        choose({ParamRangeOsc1 + kOscSwitchStride * k}, ParamChoice::OscillatorRange);
    }
    show(V::FineTune, {ParamTuneGeneral});
    // Ends at id 32, because the next one, the filter's FM1 amount, has a rule of its own. FM2 and
    // FM3, ids 34 and 35, are back to the plain amount and are therefore named in the list that
    // follows.
    showRange(V::Amount, ParamAmountAudio1Filter, ParamAmountAudio5Filter);
    show(V::Amount, {ParamAmountFm2Filter, ParamAmountFm3Filter, ParamAmountAudio1Vca, ParamAmountAudio2Vca,
                     ParamAmountAmLinVca, ParamAmountAmExpVca, ParamAmountAudio1Mixer, ParamAmountAudio2Mixer,
                     ParamAmountLeftReverb, ParamAmountRightReverb, ParamAmountAudio1Ringmod, ParamAmountAudio2Ringmod,
                     ParamAmountAmLfo, ParamAmountExternalAudio});
    // Either knob shows the frequency that the two make together, so the text of one changes when
    // the other is turned.
    show(V::FilterFrequency, {ParamFineTuneFilter, ParamCoarseTuneFilter});
    // A text with a partner depends on two stored values. This one can change when the filter
    // type, id 124, is switched although the resonance itself stayed the same, so a refresh has to
    // follow the partner as well.
    show(V::Resonance, {ParamResonanceFilter}, ParamTypeFilter);
    show(V::NotchRatio, {ParamNotchFreqFilter});
    show(V::TunedFm, {ParamAmountFm1Filter}, ParamInFm1Filter);
    show(V::AttackTime, {ParamAttackEnveloppe1, ParamAttackEnveloppe2});
    show(V::DecayTime, {ParamDecayEnveloppe1});
    show(V::ReleaseTime, {ParamReleaseEnveloppe1, ParamReleaseEnveloppe2});
    // The row is named as an amount, but the value is shown as a time.
    show(V::LagTime, {ParamAmountAudioEnvFollow});
    show(V::Plain,
         {ParamSustainEnveloppe1, ParamLevelNoise, ParamLevelSampleHold, ParamDepthVibrato, ParamDepthChorus,
          ParamFeedbackLeftDelay, ParamFeedbackRightDelay, ParamPortamento, ParamModulationWheel, ParamVoiceDetune});
    showRange(V::Plain, ParamLag12VoltageProcessor, ParamLag7VoltageProcessor);
    showRange(V::Plain, ParamSmooth1Tracking, ParamSmooth4Tracking);
    show(V::Pan, {ParamAmountPanMixer});
    show(V::NoiseColour, {ParamCutofffNoise});
    // Below 0.5 this switch reads "Midi Sync", so the tempo divisions belong to its off position.
    // With plain RateOrTempo the knob would show divisions while running free and a rate while
    // synced.
    show(V::RateOrTempoWhenOff, {ParamRateSampleHold}, ParamSynchroSampleHold);
    // Ids 58..61. The last one is named as a level, but it is the mix of inputs 7 and 8, as its
    // long name says, and takes the same rule.
    showRange(V::VoltageMix, ParamMixe12VoltageProcessor, ParamLevel7VoltageProcessor);
    showRange(V::BipolarAmount, ParamAmountAm1VoltageProcessor, ParamAmountAm7VoltageProcessor);
    showRange(V::BipolarAmount, ParamAmount1Tracking, ParamAmount4Tracking);
    show(V::BipolarAmount, {ParamAmountPwmSequenceur});
    // Generator k's frequency, 78 + k, reads its own sync switch, 143 + k. A single call for the
    // four would give them one shared partner.
    for (int k = 0; k < 4; ++k)
        show(V::RateOrTempo, {ParamFreq1Tracking + k}, ParamSynchro1Tracking + k);
    show(V::RateOrTempo, {ParamSpeedLfo}, ParamSynchroLfo);
    // Partner 165 is used again for the sequencer's FM amount further down, so a change of that
    // one switch affects two texts.
    show(V::RateOrTempo, {ParamRateSequenceur}, ParamSynchroSequenceur);
    show(V::DelayTime, {ParamDelaiVibrato});
    // Left and right times share one sync switch, id 138, so one call with one partner is enough.
    show(V::DelayTimeOrTempo, {ParamTimeLeftDelay, ParamTimeRightDelay}, ParamSynchroDelay);
    show(V::ChorusRate, {ParamRateChorus});
    show(V::DryWet, {ParamDryWetChorus, ParamDryWetDelay});
    showRange(V::SequencerStep, ParamSetPas1Sequenceur, ParamSetPas16Sequenceur);
    show(V::SequencerFm, {ParamAmountFmSequenceur}, ParamSynchroSequenceur);
    show(V::SequencerWidth, {ParamWidthSequenceur});
    show(V::PitchBend, {ParamPitchBendWheel});
    show(V::Volume, {ParamVolumeGeneral});
    show(V::BendRange, {ParamCoarseBenderOsc});
    // A three-way switch without an entry in kParamChoices: its text also depends on the voice
    // count, id 254, which a fixed list of texts could not express.
    show(V::VoiceMode, {ParamMonoUniPoly}, ParamNbrVoices);
    // The text names oscillators 2 and 1, so the set belongs to the first oscillator's switch
    // alone; ids 121 and 123 get no text.
    choose({ParamSynchroOsc1}, ParamChoice::OscillatorSync);
    choose({ParamTypeFilter}, ParamChoice::FilterType);
    choose({ParamStartEnveloppes}, ParamChoice::EnvelopeStart);
    // The same two sources as in the envelope start switch above, but in reverse order, so the two
    // switches can't share a set. The default of 1 selects the second text, the keyboard.
    choose({ParamChoixTriggEnveloppes}, ParamChoice::EnvelopeTrigger);
    // Each link switch needs its own set, since the text names the pairs that it joins.
    choose({ParamLink34VoltageProcessor}, ParamChoice::Link34);
    choose({ParamLink56VoltageProcessor}, ParamChoice::Link56);
    choose({ParamLink7VoltageProcessor}, ParamChoice::Link78);
    // Three switches share this set because they agree in direction: off is "free", on is "Midi
    // Sync". That is also what RateOrTempo and DelayTimeOrTempo expect of their partner.
    choose({ParamSynchroDelay, ParamSynchroLfo, ParamSynchroSequenceur}, ParamChoice::MidiSync);
    // Reversed against the set above: a value below 0.5 is the synced position, so the default of
    // 0 shows "Midi Sync". The matching display rule is RateOrTempoWhenOff; change the two
    // together.
    choose({ParamSynchroSampleHold}, ParamChoice::SampleHoldSync);
    // The buses count down as the switch goes up: the default of 0 shows bus 3, the middle
    // position bus 2, and the position above 2/3 bus 1.
    for (int s = 0; s < 16; ++s)
        choose({ParamSwitchPas1Sequenceur + s}, ParamChoice::StepBus);
    choose({ParamSelect16Sequenceur}, ParamChoice::StepCount);
    choose({ParamSelectRandomSequenceur}, ParamChoice::StepOrder);
    // Two kinds share these texts. The sequencer's on/off is a Button and the other two are
    // Switch2, but each has two positions that part at 0.5.
    choose({ParamSequencerOnOff, ParamPortamentoOn, ParamA440Generation}, ParamChoice::OnOff);
    choose({ParamSkipResetSequenceur}, ParamChoice::SkipReset);
    choose({ParamSeqStart}, ParamChoice::SequencerStart);
    // The first text belongs to values below 0.5, so holding is the low position and the default
    // of 1 shows "Off".
    choose({ParamKeyboardHold}, ParamChoice::KeyboardHold);
    choose({ParamLegatoOn}, ParamChoice::Legato);
    // The default of 0.5 lies between 1/3 and 2/3, so it shows the middle text, "Off".
    choose({ParamKeybAutoRepeat}, ParamChoice::AutoRepeat);
}

// A cable weighs its module's knob weight / 63, so that a cable value (a jack up to 62) weighs at
// most about as much as one knob of the module.
constexpr void addWeights(std::array<ParamInfo, ParamCount>& t)
{
    // Both ends are included. The ranges below do not overlap, so their order is free. Ids in none
    // of them keep the weight 0, such as the tracking generators' knobs 70..81, the portamento
    // time 112 and the voice detune 171.
    auto weigh = [&t](int first, int last, float weight) {
        for (int id = first; id <= last; ++id)
            t[static_cast<size_t>(id)].weight = weight;
    };
    // The two cutoff tunings and the resonance, ids 24..26, weigh three times as much as the
    // filter's other knobs and more than any other parameter.
    weigh(ParamFineTuneFilter, ParamResonanceFilter, 18.0f);
    weigh(ParamWidthOsc1, ParamCoarseTuneOsc1, 6.0f);
    weigh(ParamWidthOsc2, ParamCoarseTuneOsc2, 6.0f);
    weigh(ParamWidthOsc3, ParamCoarseTuneOsc3, 6.0f);
    weigh(ParamNotchFreqFilter, ParamAmountFm3Filter, 6.0f);
    // Spans two modules that are neighbours in id order: the oscillators' range and sync switches,
    // 118..123, and the filter type, 124. Both modules weigh 6, so one range serves them.
    weigh(ParamRangeOsc1, ParamTypeFilter, 6.0f);
    weigh(ParamAttackEnveloppe2, ParamReleaseEnveloppe2, 5.0f);
    weigh(ParamAttackEnveloppe1, ParamReleaseEnveloppe1, 4.0f);
    weigh(ParamAmountAudio1Vca, ParamAmountAmExpVca, 4.0f);
    weigh(ParamStartEnveloppes, ParamChoixTriggEnveloppes, 4.0f);
    // Ids 207 and 208 lie among the cables but are switches with values 0..1. They take the full
    // weight 4, and the cable range with 4 / 63 further down ends at 206 so as not to shrink it.
    weigh(ParamModeAm1Vca, ParamModeAm2Vca, 4.0f);
    weigh(ParamSpeedLfo, ParamAmountAmLfo, 3.0f);
    weigh(ParamSynchroLfo, ParamSynchroLfo, 3.0f);
    weigh(ParamAmountFm1Osc1, ParamAmountPwmOsc1, 2.0f);
    weigh(ParamAmountFm1Osc2, ParamAmountPwmOsc2, 2.0f);
    weigh(ParamAmountFm1Osc3, ParamAmountPwmOsc3, 2.0f);
    weigh(ParamCutofffNoise, ParamLevelNoise, 2.0f);
    weigh(ParamAmountAudio1Mixer, ParamAmountPanMixer, 1.5f);
    // From the first mix to the last AM amount, ids 58..69, which takes in the four lags between
    // them.
    weigh(ParamMixe12VoltageProcessor, ParamAmountAm7VoltageProcessor, 1.5f);
    weigh(ParamLink34VoltageProcessor, ParamInv7VoltageProcessor, 1.5f);
    weigh(ParamAmountLeftReverb, ParamAmountRightReverb, 1.0f);
    weigh(ParamAmountAudio1Ringmod, ParamAmountAudio2Ringmod, 1.0f);
    weigh(ParamLevelSampleHold, ParamRateSampleHold, 1.0f);
    weigh(ParamRateChorus, ParamDryWetDelay, 1.0f);
    weigh(ParamSelectDcRingmod, ParamSelectHqRingmod, 1.0f);
    // Stops at 138. The delay's on switch, 139, drives nothing, so a difference in it should not
    // make two sounds look less alike; it keeps the weight 0.
    weigh(ParamTimeLeftDelay, ParamSynchroDelay, 1.0f);
    weigh(ParamOnChorus, ParamOnChorus, 1.0f);
    weigh(ParamSynchroSampleHold, ParamSynchroSampleHold, 1.0f);
    weigh(ParamTrappeEffets, ParamTrappeEffets, 1.0f);
    // Ids 92..111: the sixteen steps and the four clock knobs right after them in the row order.
    weigh(ParamSetPas1Sequenceur, ParamWidthSequenceur, 0.5f);
    // Ids 147..170 are the bus switches, the clock switches and the three buttons between them. A
    // row inserted in this stretch would take on this weight without being named here.
    weigh(ParamSwitchPas1Sequenceur, ParamSeqStart, 0.5f);
    // 6 / 63 is about 0.095. Taken as weight times difference, a cable moved from jack 0 to jack
    // 62 counts 62 * 6 / 63, about 5.9, close to the 6 of a filter knob turned from 0 to 1. With
    // the plain weight 6 the same move would count 372 and drown out the knobs.
    weigh(ParamInAudio1Filter, ParamInFm3Filter, 6.0f / 63.0f);
    // Covers the envelope triggers, 201 and 202, and the amplifier's four inputs, 203..206.
    weigh(ParamInTriggEnveloppeAdsr, ParamInAmExpVca, 4.0f / 63.0f);
    weigh(ParamInExterneVibrato, ParamInAmLfo, 3.0f / 63.0f);
    // One range for the fifteen oscillator cables, 178..192. An oscillator has two knob weights, 6
    // for tuning and 2 for the modulation amounts; the cables feed the amounts and so take the 2.
    weigh(ParamInFm1Osc1, ParamInPwmOsc3, 2.0f / 63.0f);
    weigh(ParamInAudio1Mixer, ParamInPanMixer, 1.5f / 63.0f);
    weigh(ParamIn1VoltageProcessor, ParamInAm7VoltageProcessor, 1.5f / 63.0f);
    weigh(ParamInAudioReverb, ParamInAudioReverb, 1.0f / 63.0f);
    // Ids 216..218: the ring modulator's two inputs and the sample and hold's audio input. Its
    // clock input, 219, is outside and keeps the weight 0.
    weigh(ParamInAudio1Ringmod, ParamInAudioSampleHold, 1.0f / 63.0f);
    weigh(ParamInKeyboardSequenceur, ParamInTriggResetSequenceur, 0.5f / 63.0f);
}

// Derives the flags from id and kind, so a new row gets them without an entry in a list. Within
// the loop mapRangeMark has to come after mapped, which it reads. The oscillators' fine tunings
// are handled apart, because by kind they can't be told from other knobs.
constexpr void addFlags(std::array<ParamInfo, ParamCount>& t)
{
    for (int id = 0; id < ParamCount; ++id) {
        ParamInfo& p = t[static_cast<size_t>(id)];
        // The host's parameters are the leading block 0..117 and share its indices, so there is no
        // translation table. A static_assert below compares the number of these flags with
        // kHostParameterCount.
        p.flags.hostVisible = id <= ParamTuneGeneral;
        // Knobs and switches: no cable, nothing past the bend range.
        p.flags.assignable = id < ParamInFm1Osc1;
        // Positions (cables, switches, menus, the receive channel) and the fine tunings, where a
        // mean would be a value neither source has, or no position at all.
        switch (p.kind) {
        // The kinds listed here fall through to one assignment. A cable at jack 10 in one source
        // and jack 20 in the other would blend to 15, an output that neither uses; a switch at 0
        // and 1 would blend to 0.5, right at its threshold.
        case ParamKind::Cable:
        case ParamKind::Switch2:
        case ParamKind::Switch3:
        case ParamKind::Switch5:
        case ParamKind::Button:
        case ParamKind::Menu:
        case ParamKind::Selector:
        case ParamKind::Channel:
            p.flags.discrete = true;
            break;
        // Knob, Step, Bend and BendRange remain blendable. For the bend range a value in between
        // is still a valid one: halfway between 0 and 1 the truncation gives 24 semitones. Curve
        // lands here as well, but is kept out of the map below.
        default:
            break;
        }
        // The preset selectors and the curves stay out of the map.
        p.flags.mapped = p.kind != ParamKind::Selector && p.kind != ParamKind::Curve;
        // Drops the mark from id 256 up. The effects flap (263) and the MIDI channel (264) are
        // mapped but unmarked, which gives them the range flags 0 in soundMapRanges.
        p.flags.mapRangeMark = p.flags.mapped && id < ParamFichierMenu;
    }
    // Ids 1, 9 and 17. The filter's fine tune, 24, and the general tune, 117, are not included and
    // stay blendable.
    for (int k = 0; k < kOscillatorCount; ++k)
        t[static_cast<size_t>(ParamFineTuneOsc1 + kOscKnobStride * k)].flags.discrete = true;
}

// Takes the rows by value, so kRows stays as written and the completed copy is returned. The four
// steps write separate fields, and addFlags needs just the id and the kind from the rows, so none
// of them depends on another having run.
constexpr std::array<ParamInfo, ParamCount> withFacts(std::array<ParamInfo, ParamCount> t)
{
    addGroups(t);
    addDisplays(t);
    addWeights(t);
    addFlags(t);
    return t;
}

} // namespace param_table_detail

// Read this table and not kRows, which lacks the facts. Being constexpr, the whole fill runs in
// the compiler, where an index outside the array in one of the lists becomes an error instead of a
// stray write. inline gives the files that include this header one shared object.
inline constexpr std::array<ParamInfo, ParamCount> kParams = param_table_detail::withFacts(param_table_detail::kRows);

// Takes int32_t and not ParamId, as callers also hold ids from outside the enum: editor-only ones,
// or the -1 of keyToParam. Both bounds are needed before the lookups cast to size_t, since a
// negative id would turn into a huge index.
constexpr bool isParamId(int32_t id) { return id >= 0 && id < ParamCount; }

// The row of an id, or null outside 0..264.
constexpr const ParamInfo* paramInfo(int32_t id) { return isParamId(id) ? &kParams[static_cast<size_t>(id)] : nullptr; }

// Every fact of an id; outside 0..264 the defaults (no group, no weight, no flag).
constexpr ParamGroupEntry paramGroup(int32_t id)
{
    return isParamId(id) ? kParams[static_cast<size_t>(id)].group : ParamGroupEntry{};
}
// 0 is the answer both for an id outside the table and for a row without a weight; ask isParamId
// when the difference matters.
constexpr float paramWeight(int32_t id) { return isParamId(id) ? kParams[static_cast<size_t>(id)].weight : 0.0f; }
// Returns a copy with each flag false for a foreign id, so a caller can test a flag without
// checking the id first.
constexpr ParamFlags paramFlags(int32_t id)
{
    return isParamId(id) ? kParams[static_cast<size_t>(id)].flags : ParamFlags{};
}

// The sound map's range list: runs of mapped ids alike in their range flags (bit 0: host-visible,
// so changed live during a morph; bit 1: the range mark) and in being assignable.
struct ParamRange {
    // first and last both belong to the range, so it holds last - first + 1 ids: 178..255 is 78 of
    // them.
    int16_t first;
    int16_t last;
    // Does not say whether the ids are assignable, although a change in that splits ranges. This
    // is why the second and third range both have flags 2.
    int32_t flags;
};
// Fixed by hand, because the returned std::array needs its size in advance. soundMapRanges refuses
// to compile when the table yields more or fewer ranges, so a change of flags that adds a range
// has to be entered here and in rangesAsRegistered.
inline constexpr int kSoundMapRangeCount = 4;

constexpr std::array<ParamRange, kSoundMapRangeCount> soundMapRanges()
{
    auto rangeFlags = [](const ParamInfo& p) { return (p.flags.hostVisible ? 1 : 0) | (p.flags.mapRangeMark ? 2 : 0); };
    std::array<ParamRange, kSoundMapRangeCount> ranges{};
    int n = 0;
    for (int id = 0; id < ParamCount; ++id) {
        const ParamInfo& p = kParams[static_cast<size_t>(id)];
        // Skipping an id does not close the open range here. The next mapped id finds its
        // predecessor unmapped and starts a new range by itself, so 263 does not join 178..255.
        if (!p.flags.mapped)
            continue;
        // Id 0 has no predecessor, so its own row stands in to keep the index from becoming -1.
        // The id > 0 test below is then what stops the row from matching itself and extending a
        // range that has not been opened.
        const ParamInfo& before = kParams[static_cast<size_t>(id > 0 ? id - 1 : 0)];
        // assignable has no bit in rangeFlags and is compared separately. Without that comparison
        // 118..177 and 178..255 would merge, leaving three ranges.
        const bool continues = id > 0 && before.flags.mapped && rangeFlags(before) == rangeFlags(p) &&
                               before.flags.assignable == p.flags.assignable;
        if (continues) {
            // n is at least 1 here: the predecessor was mapped, so it opened or extended a range,
            // and that range is the newest.
            ranges[static_cast<size_t>(n - 1)].last = static_cast<int16_t>(id);
            continue;
        }
        // Tested before the write, so a fifth range can't index past the array. When the compiler
        // evaluates the function, reaching a throw means that the result is no constant, and the
        // build fails.
        if (n == kSoundMapRangeCount)
            throw "more sound-map ranges than kSoundMapRangeCount";
        // A new range starts and ends at the same id; the following ids then move its end. n is
        // raised after its old value has been used as the index.
        ranges[static_cast<size_t>(n++)] = {static_cast<int16_t>(id), static_cast<int16_t>(id), rangeFlags(p)};
    }
    // Too few ranges would leave entries at {0, 0, 0}, which would read as one more range that
    // holds id 0.
    if (n != kSoundMapRangeCount)
        throw "fewer sound-map ranges than kSoundMapRangeCount";
    return ranges;
}

// False for the four curves, whose offset is -1, and for ids outside the table. The MIDI channel
// counts as stored, although its slot lies apart from the others.
constexpr bool isStoredParam(int32_t id) { return isParamId(id) && kParams[static_cast<size_t>(id)].offset >= 0; }
// Goes by kind and not by id range, because two amplifier switches, 207 and 208, lie between the
// cables 178..252.
constexpr bool isCableParam(int32_t id)
{
    return isParamId(id) && kParams[static_cast<size_t>(id)].kind == ParamKind::Cable;
}

// The input jack a cable parameter patches (its key is the jack's name), or -1.
constexpr int32_t cableJack(int32_t id)
{
    // Turns away foreign ids before the table is indexed, and the other kinds, whose keys name no
    // jack.
    if (!isCableParam(id))
        return -1;
    const std::string_view key = kParams[static_cast<size_t>(id)].key;
    // The position at which the key is found is the jack number, so kInputJackNames has to be in
    // jack order. The search is linear; cablesNameJacks runs it for each cable at compile time, so
    // -1 comes back just for ids that are not cables.
    for (size_t j = 0; j < kInputJackNames.size(); ++j)
        if (kInputJackNames[j] == key)
            return static_cast<int32_t>(j);
    return -1;
}

// The id of a preset-file key, or -1.
int32_t keyToParam(std::string_view key);

// Compile-time checks of the table's internal consistency.
namespace param_table_checks {

// Rebuilds each enumerator name from its key and compares letter by letter: underscores vanish,
// the letter after one stays upper case, other letters become lower case and digits stay.
// AMOUNT_FM1_OSC1 gives AmountFm1Osc1, and MIXE_1_2_VOLTAGE_PROCESSOR gives
// Mixe12VoltageProcessor. A typing error in either column of a row therefore stops the build,
// unless both columns share it.
constexpr bool enumeratorsFollowKeys()
{
    for (const ParamInfo& p : kParams) {
        // Eight rows, such as the two wheels and the sequencer's buttons, have no key to compare
        // with; their names are free.
        if (p.key.empty())
            continue;
        // Counts the letters of the enumerator matched so far. It falls behind the position in the
        // key by one for each underscore, so the two need separate counters.
        size_t n = 0;
        // True at first, so that the key's first letter stays upper case without an underscore
        // before it.
        bool wordStart = true;
        for (char c : p.key) {
            if (c == '_') {
                wordStart = true;
                continue;
            }
            // The || tests bind before the ?:, so a character is kept when it starts a word or is
            // no capital letter, and lowered otherwise. In PAS1 the P is kept as the start, A and
            // S become a and s, and the 1 passes unchanged.
            const char expected = wordStart || c < 'A' || c > 'Z' ? c : static_cast<char>(c - 'A' + 'a');
            // The length test comes first, so an enumerator shorter than its key fails cleanly
            // instead of being read past its end.
            if (n >= p.enumName.size() || p.enumName[n] != expected)
                return false;
            ++n;
            // A digit ends the start of a word too, so a letter right after a digit would be
            // expected in lower case.
            wordStart = false;
        }
        // Catches an enumerator with letters left over after the key has ended, which the loop
        // alone would accept.
        if (n != p.enumName.size())
            return false;
    }
    return true;
}

// The stored slots fill 36..1075 once each; only the MIDI channel lies apart, at 5268.
constexpr bool offsetsFillSlots()
{
    // One counter per float slot: (1072 - 36) / 4 + 1 = 260. The same number comes from the rows:
    // 265 less the four curves and the MIDI channel.
    std::array<int, 260> uses{};
    for (size_t id = 0; id < kParams.size(); ++id) {
        const int offset = kParams[id].offset;
        // Rows without a slot have nothing to check, and the MIDI channel would fail the bounds
        // below; its offset is compared on its own at the end.
        if (offset < 0 || id == ParamMidiChannel)
            continue;
        // Keeps the index below within uses and rejects an offset between two floats, which the
        // division would otherwise round down to a neighbouring slot.
        if (offset < 36 || offset > 1072 || offset % 4 != 0)
            return false;
        // Offset 36 counts for slot 0, 40 for slot 1 and 1072 for slot 259.
        ++uses[static_cast<size_t>((offset - 36) / 4)];
    }
    // Exactly one use per slot rules out both a hole and two parameters writing to the same float.
    // A duplicated offset shows up twice, as a 2 in one slot and a 0 in another.
    for (int u : uses)
        if (u != 1)
            return false;
    return kParams[ParamMidiChannel].offset == 5268;
}

// Takes a plain function pointer, to which the lambdas in the checks below convert because they
// capture nothing.
constexpr int count(bool (*pred)(const ParamInfo&))
{
    int n = 0;
    for (const ParamInfo& p : kParams)
        n += pred(p) ? 1 : 0;
    return n;
}

// A misspelt cable key would otherwise go unnoticed until run time, when cableJack would return -1
// for a real cable.
constexpr bool cablesNameJacks()
{
    for (int32_t id = 0; id < ParamCount; ++id)
        if (isCableParam(id) && cableJack(id) < 0)
            return false;
    return true;
}

// The delay's on switch is stored and shown but drives nothing: the delay's state follows the
// effects flap and its dry/wet amount. Every other id belongs to a group.
constexpr bool onlyDelaySwitchUngrouped()
{
    // Compares two truth values, so it fails both ways: when another id has no group, and when the
    // delay's on switch is given one.
    for (size_t id = 0; id < kParams.size(); ++id)
        if ((kParams[id].group.group == ParamGroup::None) != (id == ParamOnDelay))
            return false;
    return true;
}

// A rule with a partner has one; a choice names its texts; the texts fit the switch.
constexpr bool displaysComplete()
{
    for (const ParamInfo& p : kParams) {
        using V = ParamDisplay;
        // The rules whose text depends on a second id. A new rule of that sort has to be added
        // here, or the rows that use it fail the test below because they have a partner that is
        // not expected.
        const bool needsPartner = p.display == V::CoarseTune || p.display == V::Resonance || p.display == V::TunedFm ||
                                  p.display == V::RateOrTempo || p.display == V::RateOrTempoWhenOff ||
                                  p.display == V::DelayTimeOrTempo || p.display == V::SequencerFm ||
                                  p.display == V::VoiceMode;
        // Works in both directions: a rule that needs a partner must have one, and a row with any
        // other rule must not carry one.
        if (needsPartner != (p.partner >= 0))
            return false;
        // Also rejects a text set on a row with another rule, where it would have no effect.
        if ((p.display == V::Choice) != (p.choices != ParamChoice::None))
            return false;
        if (p.display == V::Choice) {
            // Reading entry number p.choices finds the right texts because choicesInOrder checks
            // that the entries follow the enum.
            const int count = kParamChoices[static_cast<size_t>(p.choices)].count();
            // Two texts fit a Switch2 or a Button, three a Switch3 and five a Switch5. Any other
            // number, such as 0 for a set without texts or 4 after a text was lost, ends in the
            // last branch and fails, as count == 5 is false.
            const bool fits = count == 2   ? p.kind == ParamKind::Switch2 || p.kind == ParamKind::Button
                              : count == 3 ? p.kind == ParamKind::Switch3
                                           : count == 5 && p.kind == ParamKind::Switch5;
            if (!fits)
                return false;
        }
    }
    return true;
}

constexpr bool rangesAsRegistered()
{
    // constexpr on the local forces the evaluation into the compiler, so a throw inside
    // soundMapRanges shows up as a build error here. The numbers compared below pin the current
    // ranges: a changed flag rule or a moved row has to be confirmed by editing them.
    constexpr auto r = soundMapRanges();
    return r[0].first == 0 && r[0].last == 117 && r[0].flags == 3 && r[1].first == 118 && r[1].last == 177 &&
           r[1].flags == 2 && r[2].first == 178 && r[2].last == 255 && r[2].flags == 2 && r[3].first == 263 &&
           r[3].last == 264 && r[3].flags == 0;
}

constexpr bool choicesInOrder()
{
    // Compares each entry's own number with its place. Swapped entries fail, and so does an entry
    // missing at the end, whose filled-in number is 0.
    for (size_t i = 0; i < kParamChoices.size(); ++i)
        if (static_cast<size_t>(kParamChoices[i].choice) != i)
            return false;
    return true;
}

static_assert(onlyDelaySwitchUngrouped());
static_assert(choicesInOrder());
static_assert(displaysComplete());
static_assert(rangesAsRegistered());
// Ties the flag rule in addFlags to the constant derived from the enum: both have to change
// together if the host's block grows.
static_assert(count([](const ParamInfo& p) { return p.flags.hostVisible; }) == kHostParameterCount);
// Fixes the number itself, so that a row added among the first 118 can't silently lengthen and
// shift the host's parameter list.
static_assert(kHostParameterCount == 118);
static_assert(enumeratorsFollowKeys());
static_assert(offsetsFillSlots());
static_assert(cablesNameJacks());
// 29 cables in ids 178..206 and 44 in 209..252; the two ids between them are switches.
static_assert(count([](const ParamInfo& p) { return p.kind == ParamKind::Cable; }) == 73);
// 265 rows less the eight without a key. A key emptied by mistake would escape
// enumeratorsFollowKeys, which skips empty ones, but not this count.
static_assert(count([](const ParamInfo& p) { return !p.key.empty(); }) == 257);
// The four curves. Without this check a stored row set to -1 would still be caught, by the hole it
// leaves in offsetsFillSlots, but a new unstored row would not.
static_assert(count([](const ParamInfo& p) { return p.offset < 0; }) == 4);
// Limits the host's short names to eight characters; an empty one passes, as the switches and
// cables have none.
static_assert(count([](const ParamInfo& p) { return p.shortName.size() > 8; }) == 0);
// Pins the ids at the borders of the blocks: the end of the host's parameters, the first switch,
// the first and last cable, the first curve and the last row. Rows moved across a border shift one
// of these numbers. Two rows swapped within a block do not, so this check does not protect the
// order inside one.
static_assert(ParamTuneGeneral == 117 && ParamRangeOsc1 == 118 && ParamVoiceDetune == 171 && ParamInFm1Osc1 == 178 &&
              ParamInLatchKeyboard == 252 && ParamCourbe1Tracking == 259 && ParamMidiChannel == 264);

} // namespace param_table_checks

} // namespace morvox
