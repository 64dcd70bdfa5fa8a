/*
 * Finds a jack by name with a linear scan of a routing table, returning the row index, or -1 when
 * no row matches.
 */
#include "Jacks.h"

namespace morvox {
namespace {
template <size_t N>
int32_t findJack(const std::array<JackRoute, N>& table, std::string_view name)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

int32_t findInputJack(std::string_view name) { return findJack(kInputJacks, name); }
int32_t findOutputJack(std::string_view name) { return findJack(kOutputJacks, name); }

} // namespace morvox
