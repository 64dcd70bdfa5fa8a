/*
 * Feeds scripted controller sequences to the decoder and checks both which controllers it consumes
 * and which bend ranges reach the listener.
 */
#include "RpnDecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "FrameworkBase.h"

namespace morvox {
namespace {

struct Recorder final : MidiNRPNListener {
    void nrpnReceived(int number, int value) override { nrpn.push_back({number, value}); }
    void pitchBendRangeReceived(int value) override { ranges.push_back(value); }
    std::vector<std::pair<int, int>> nrpn;
    std::vector<int> ranges;
};

struct Cc {
    int controller, value;
    bool taken;
};

// The selection lives in the decoder, so a later call with the same one continues where the last
// sequence ended.
void send(RpnDecoder& d, Recorder& r, std::initializer_list<Cc> sequence)
{
    for (const Cc& cc : sequence)
        EXPECT_EQ(d.handleControlChange(cc.controller, cc.value, r), cc.taken) << "CC " << cc.controller << " = " << cc.value;
}

TEST(RpnDecoder, BendRangeFromRpnZeroStaysSelected)
{
    RpnDecoder d;
    Recorder r;
    // The first entry, 100, arrives as 96; CC 38 is consumed but adds no range, and 0 is passed on
    // as a valid range.
    send(d, r, {{101, 0, true}, {100, 0, true}, {6, 100, true}, {38, 5, true}, {6, 12, true}, {6, 0, true}});
    EXPECT_EQ(r.ranges, (std::vector<int>{96, 12, 0}));
    EXPECT_TRUE(r.nrpn.empty());
}

TEST(RpnDecoder, OtherRpnsAreConsumedWithoutEffect)
{
    RpnDecoder d;
    Recorder r;
    // Tries 0/1, then 1/0: a single zero byte must not count as the bend range. The 0/0 in between
    // sees no data entry.
    send(d, r, {{101, 0, true}, {100, 1, true}, {6, 64, true}, {38, 64, true}, {100, 0, true}, {101, 1, true}, {6, 64, true}});
    EXPECT_TRUE(r.ranges.empty());
}

// Until an RPN is selected, and after an NRPN selection, data entries are not the RPN's.
TEST(RpnDecoder, DataEntryWithoutAnRpnIsLeftToTheCaller)
{
    RpnDecoder d;
    Recorder r;
    send(d, r, {{6, 64, false}, {38, 1, false}, {7, 64, false}, {1, 10, false}});
    send(d, r, {{101, 0, true}, {100, 0, true}, {99, 0, false}, {98, 5, false}, {6, 64, false}});
    EXPECT_FALSE(d.rpnSelected());
    // Selecting the RPN again takes the entries back.
    send(d, r, {{101, 0, true}, {100, 0, true}, {6, 24, true}});
    EXPECT_EQ(r.ranges, (std::vector<int>{24}));
    // The null RPN deselects.
    send(d, r, {{101, 127, true}, {100, 127, true}, {6, 24, false}});
    // Still one range: the 24 sent after 127/127 was declined.
    EXPECT_EQ(r.ranges.size(), 1u);
}

} // namespace
} // namespace morvox
