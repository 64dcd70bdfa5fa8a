// Tempo-locked rates of the three synced modulators, side by side, and the lag coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ElectronicSwitch.h"
#include "EnvelopeFollower.h"
#include "Lfo.h"
#include "ModulationMath.h"
#include "ModulatorTestKit.h"
#include "SampleAndHold.h"
#include "TrackingGenerator.h"

namespace morvox {
namespace {

using namespace testkit;

struct SyncCase {
    float tempo;
    int division;
    float lfo;       // LFO cycles per second (never below 1e-05)
    float clock;     // sample-and-hold samples per second (clock level changes)
    float tracking;  // tracking playhead cycles per second
};

TEST(SyncedRates, TempoAndDivisionAgainstRateForTheThreeSyncedModules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SyncCase cases[] = {
        {120.0f, 2, 4.0f, 4.0f, 4.0f},
        {120.0f, -2, 1.0f, 1.0f, 1.0f},
        {120.0f, 1, 2.0f, 2.0f, 2.0f},
        {120.0f, -4, 0.5f, 0.5f, 0.5f},
        {120.0f, 9, 18.0f, 18.0f, 18.0f},
        {90.0f, -8, 0.1875f, 0.1875f, 0.1875f},
        {350.0f, 9, 52.5f, 52.5f, 52.5f},
        {120.0f, 0, 1e-05f, 0.0f, 0.0f},  // division 0: the LFO floor, the others stop
        {0.0f, 4, 1e-05f, 0.0f, 0.0f},
        {-120.0f, 4, 1e-05f, 0.0f, 0.0f},
        {nan, 4, 1e-05f, 0.0f, 0.0f},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "tempo " << c.tempo << " division " << c.division);
        Lfo lfo;
        LfoParams lp;
        ASSERT_EQ(setUp(lfo, lp, 5, 1), 0);
        lp.tempoSync = 1;
        lp.tempo = c.tempo;
        lp.division = c.division;
        lp.rate = 77.0f;  // ignored while synced
        lp.symmetry = 0.5f;
        lfo.setParams(lp, Lfo::CodeParameters);

        SampleAndHold sh;
        SampleAndHoldParams sp;
        ASSERT_EQ(setUp(sh, sp, 52, 1), 0);
        sp.tempoSync = 1;
        sp.tempo = c.tempo;
        sp.division = c.division;
        sp.rate = 77.0f;
        sh.setParams(sp, SampleAndHold::CodeParameters);

        TrackingGenerator tg;
        TrackingParams tp;
        ASSERT_EQ(setUp(tg, tp, 36, 1), 0);
        tp.tempoSync = 1;
        tp.tempo = c.tempo;
        tp.division = c.division;
        tp.rate = 77.0f;
        tg.setParams(tp, TrackingGenerator::CodeParameters);

        EXPECT_NEAR(lfo.rate(), c.lfo, c.lfo * 1e-6f);
        EXPECT_NEAR(sh.clockRate(), c.clock, c.clock * 1e-6f);
        EXPECT_NEAR(tg.rate(), c.tracking, c.tracking * 1e-6f);
    }
}

TEST(SyncedRates, FreeRatesAndTheirLimits)
{
    Lfo lfo;
    LfoParams lp;
    ASSERT_EQ(setUp(lfo, lp, 5, 1), 0);
    SampleAndHold sh;
    SampleAndHoldParams sp;
    ASSERT_EQ(setUp(sh, sp, 52, 1), 0);

    struct Free {
        float rate, lfo, clock;
    };
    const float blockRateHalf = 44100.0f / (2.0f * B);
    const Free cases[] = {
        {5.0f, 5.0f, 10.0f},          // the clock changes level twice per cycle
        {0.0f, 1e-05f, 0.0f},         // rate 0 stops the S&H clock
        {-3.0f, 1e-05f, 0.0f},        // so does a negative one
        {1e6f, blockRateHalf, 2e6f},  // the LFO is held to what one value per block can show
    };
    for (const Free& c : cases) {
        SCOPED_TRACE(c.rate);
        lp.tempoSync = 0;
        lp.rate = c.rate;
        lfo.setParams(lp, Lfo::CodeParameters);
        sp.tempoSync = 0;
        sp.rate = c.rate;
        sh.setParams(sp, SampleAndHold::CodeParameters);
        EXPECT_NEAR(lfo.rate(), c.lfo, c.lfo * 1e-6f);
        EXPECT_NEAR(sh.clockRate(), c.clock, c.clock * 1e-6f);
    }
}

TEST(LagCoefficient, TimeInUnitsOfTenMilliseconds)
{
    EXPECT_NEAR(lagCoefficient(0.002f, 441.0f), 0.678, 1e-3);  // the S&H lag at 44.1 kHz
    EXPECT_NEAR(lagCoefficient(0.002f, 480.0f), 0.647, 1e-3);  // and at 48 kHz
    EXPECT_FLOAT_EQ(lagCoefficient(20.0f, 441.0f), static_cast<float>(1.0 - std::exp(-1.0 / 8820.0)));
    EXPECT_EQ(lagCoefficient(0.0f, 441.0f), 1.0f);
    EXPECT_EQ(lagCoefficient(-1.0f, 441.0f), 1.0f);
    EXPECT_EQ(lagCoefficient(std::numeric_limits<float>::quiet_NaN(), 441.0f), 1.0f);
}

// Each module makes one or more allocations in init; whichever fails, init answers 1 and keeps
// nothing (the leak checker of the sanitizer build sees the rest), and a later init succeeds.
template <class M, class P>
void checkInitFailures(int sizeTag, bool withTables)
{
    SharedTables tables;
    std::vector<float> sine(8193, 0.0f);
    tables.sine.data = sine.data();
    tables.sine.count = 8192;
    for (long n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        M m;
        P p;
        p.tables = withTables ? &tables : nullptr;
        testing_hooks::failAllocationAt(n);
        const int result = setUp(m, p, sizeTag, 4);
        const long made = testing_hooks::allocationCount();
        testing_hooks::failAllocationAt(0);
        if (made >= n) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(m.acquireOutput(3, 0), nullptr);
        } else {
            EXPECT_EQ(result, 0);
        }
        EXPECT_EQ(setUp(m, p, sizeTag, 4), 0);
    }
}

TEST(ModulatorInit, EveryModulatorFreesEverythingWhenMemoryRunsOut)
{
    checkInitFailures<Lfo, LfoParams>(5, false);  // with a sine table of its own
    checkInitFailures<Lfo, LfoParams>(5, true);
    checkInitFailures<SampleAndHold, SampleAndHoldParams>(52, false);
    checkInitFailures<TrackingGenerator, TrackingParams>(36, false);
    checkInitFailures<ElectronicSwitch, SwitchParams>(52, false);
    checkInitFailures<EnvelopeFollower, EnvelopeFollowerParams>(36, false);
}

} // namespace
} // namespace morvox
