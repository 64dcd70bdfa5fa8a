/*
 * Checks the mailbox from both sides: what a reader sees after a post or a publish, and what a
 * holder is handed by take(), in which order and with how much room. The single-threaded cases
 * mostly drain through takeAll(), which records the applied pairs. The last case runs four posters
 * against one taker.
 */
#include "ParameterMailbox.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace morvox {
namespace {

using Applied = std::vector<std::pair<int32_t, float>>;

// The room counts down once for each waiting id, since take() asks hasRoom() only for those: with
// room 1 the first write passes and the second is refused.
Applied takeAll(ParameterMailbox& box, int room = 1 << 20)
{
    Applied applied;
    box.take([&](int32_t id, float v) { applied.push_back({id, v}); }, [&] { return room-- > 0; });
    return applied;
}

TEST(ParameterMailbox, PostedWritesAreReadAtOnceAndTakenInIdOrderLastValueWinning)
{
    ParameterMailbox box;
    box.publish(7, 0.5f);
    EXPECT_EQ(box.read(7), 0.5f);
    box.post(9, 0.1f);
    box.post(3, 0.2f);
    box.post(9, 0.3f);
    box.publish(9, 0.9f);  // a holder's publish does not hide what the host wrote
    EXPECT_EQ(box.read(9), 0.3f);
    EXPECT_TRUE(box.anyPending());
    EXPECT_EQ(takeAll(box), (Applied{{3, 0.2f}, {9, 0.3f}}));
    EXPECT_FALSE(box.anyPending());
    EXPECT_TRUE(takeAll(box).empty());
    box.publish(9, 0.9f);
    EXPECT_EQ(box.read(9), 0.9f);

    // Ids just below, just past and far past the range: the post is dropped, so the read gives 0
    // and nothing becomes pending.
    for (int32_t id : {-1, ParameterMailbox::kSize, 100000}) {
        box.post(id, 1.0f);
        EXPECT_EQ(box.read(id), 0.0f);
    }
    EXPECT_FALSE(box.anyPending());
}

TEST(ParameterMailbox, WithoutRoomTheRestStaysPosted)
{
    ParameterMailbox box;
    for (int32_t id : {1, 2, 3})
        box.post(id, static_cast<float>(id));
    EXPECT_EQ(takeAll(box, 1), (Applied{{1, 1.0f}}));
    EXPECT_TRUE(box.anyPending());
    EXPECT_EQ(takeAll(box), (Applied{{2, 2.0f}, {3, 3.0f}}));

    // A write that throws is lost; the ones behind it stay.
    for (int32_t id : {4, 5, 6})
        box.post(id, 1.0f);
    // Id 4 is applied, 5 has lost its pending flag by the time apply throws, and 6 has not been
    // reached.
    EXPECT_THROW(box.take(
                     [](int32_t id, float) {
                         if (id == 5)
                             throw std::runtime_error("refused");
                     },
                     [] { return true; }),
                 std::runtime_error);
    EXPECT_TRUE(box.anyPending());
    EXPECT_EQ(takeAll(box), (Applied{{6, 1.0f}}));
}

// Posters on several threads and one taker: every id ends with its last posted value applied.
TEST(ParameterMailbox, ConcurrentPostsAllArrive)
{
    ParameterMailbox box;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::array<float, ParameterMailbox::kSize> applied{};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            // Thread t owns ids t, t + 4, t + 8 and so on, so each id has one poster and its last
            // value is certain to be 2000.
            for (int r = 1; r <= kRounds; ++r)
                for (int32_t id = t; id < ParameterMailbox::kSize; id += kThreads)
                    box.post(id, static_cast<float>(r));
            running.fetch_sub(1);
        });
    auto apply = [&](int32_t id, float v) { applied[static_cast<size_t>(id)] = v; };
    while (running.load() > 0)
        box.take(apply, [] { return true; });
    for (std::thread& p : posters)
        p.join();
    // A post can land behind the last scan in the loop, so one more take is needed once all
    // posters have joined.
    box.take(apply, [] { return true; });
    for (int32_t id = 0; id < ParameterMailbox::kSize; ++id) {
        EXPECT_EQ(applied[static_cast<size_t>(id)], static_cast<float>(kRounds)) << id;
        EXPECT_EQ(box.read(id), static_cast<float>(kRounds)) << id;
    }
}

} // namespace
} // namespace morvox
