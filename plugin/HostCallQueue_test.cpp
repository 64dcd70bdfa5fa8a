#include "HostCallQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace morvox {
namespace {

std::string drain(HostCallQueue& queue)
{
    std::string made;
    while (const auto call = queue.take())
        made += std::to_string(call->opcode) + ":" + std::to_string(call->index) + "," + std::to_string(call->value) + "="
            + std::to_string(int(call->opt)) + " ";
    return made;
}

// A drag's begin, values and end, then a size: in order, each drag value replacing the one before
// it only while nothing else came between.
TEST(HostCallQueue, KeepsTheOrderAndLetsTheLatestValueOfARunWin)
{
    HostCallQueue queue;
    queue.post({43, 5});
    queue.post({0, 5, 0, 1.0f}, true);
    queue.post({0, 5, 0, 2.0f}, true);
    queue.post({0, 6, 0, 3.0f}, true);
    queue.post({0, 5, 0, 4.0f}, true);
    queue.post({44, 5});
    queue.post({44, 5});
    queue.post({15, 920, 567}, true);
    queue.post({15, 920, 527}, true);
    EXPECT_EQ(drain(queue), "43:5,0=0 0:5,0=2 0:6,0=3 0:5,0=4 44:5,0=0 44:5,0=0 15:920,527=0 ");
    EXPECT_EQ(drain(queue), "");
}

// A worker's loads while the host calls no editor: each tells of all values and the display again,
// and one of each waits, where it was first posted.
TEST(HostCallQueue, ARequestPostedOnceWaitsOnceHoweverOftenItComes)
{
    HostCallQueue queue;
    for (int load = 0; load < 100; ++load) {
        queue.postOnce({-1});
        queue.postOnce({42});
    }
    queue.post({43, 5});
    queue.postOnce({42});
    EXPECT_EQ(drain(queue), "-1:0,0=0 42:0,0=0 43:5,0=0 ");
    queue.postOnce({42});
    EXPECT_EQ(drain(queue), "42:0,0=0 ");
}

} // namespace
} // namespace morvox
