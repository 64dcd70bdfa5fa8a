/*
 * Turns a jack's name into its index in the name table by a linear, case-sensitive scan that
 * returns -1 when nothing matches.
 */
#include "JackNames.h"

namespace morvox {
namespace {
template <size_t N>
int32_t findJack(const std::array<std::string_view, N>& names, std::string_view name)
{
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

int32_t findInputJack(std::string_view name) { return findJack(kInputJackNames, name); }
int32_t findOutputJack(std::string_view name) { return findJack(kOutputJackNames, name); }

} // namespace morvox
