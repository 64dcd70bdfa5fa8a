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

} // namespace
} // namespace morvox
