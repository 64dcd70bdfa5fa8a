/*
 * Looks up a preset key linearly; empty is refused, as keyless rows hold it.
 */
#include "ParamTable.h"

namespace morvox {

int32_t keyToParam(std::string_view key)
{
    if (key.empty())
        return -1;
    for (size_t id = 0; id < kParams.size(); ++id)
        if (kParams[id].key == key)
            return static_cast<int32_t>(id);
    return -1;
}

} // namespace morvox
