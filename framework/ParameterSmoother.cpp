/*
 * Moves each controlled parameter toward its latest target in exponential steps. setTarget marks
 * an entry active; step then glides the active entries, hands their values to the handler and puts
 * those that arrive back to rest. The entries stay sorted by parameter, which the binary searches
 * depend on.
 */
#include "ParameterSmoother.h"

#include "ControlMap.h"
#include "LoadTimeGlobals.h"

#include <algorithm>
#include <cmath>

namespace morvox {

namespace {
constexpr float kGapThreshold = 0.05f;
constexpr float kSnapDistance = 0.005f;
} // namespace

float glideStep(float target, float current)
{
    // From 0 toward 1, the fast rate of about 0.0224 brings the gap under 0.05 in some 133 steps;
    // the slow rate, about 0.0028, then needs roughly 800 more to land.
    const float d = target - current;
    const float k = std::fabs(d) > kGapThreshold ? glideFastCoefficient.load(std::memory_order_relaxed)
                                                 : glideSlowCoefficient.load(std::memory_order_relaxed);
    return current + k * d;
}

ParameterSmoother::Entry* ParameterSmoother::findMutable(int32_t param)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), param,
                               [](const Entry& e, int32_t p) { return e.param < p; });
    return it != entries_.end() && it->param == param ? &*it : nullptr;
}

const ParameterSmoother::Entry* ParameterSmoother::find(int32_t param) const
{
    return const_cast<ParameterSmoother*>(this)->findMutable(param);
}

void ParameterSmoother::add(int32_t param)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), param,
                               [](const Entry& e, int32_t p) { return e.param < p; });
    if (it != entries_.end() && it->param == param)
        return;
    // Inserting at the lower bound keeps the list sorted.
    entries_.insert(it, Entry{param, false, 0.0f, 0.0f, false});
}

void ParameterSmoother::remove(int32_t param)
{
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [param](const Entry& e) { return e.param == param; }),
                   entries_.end());
}

void ParameterSmoother::resetFromMap(const ControlMap* map)
{
    if (!map)
        return;
    entries_.clear();
    for (const auto& [key, entry] : map->entries())
        add(entry.param);
}

void ParameterSmoother::setTarget(int32_t param, float value)
{
    if (Entry* e = findMutable(param)) {
        // current and seeded stay as they are, so a glide under way turns toward the new target
        // without a jump.
        e->target = value;
        e->active = true;
    }
}

void ParameterSmoother::step(ControlMapHandler* handler, int steps)
{
    if (steps <= 0)
        return;
    for (Entry& e : entries_) {
        if (!e.active)
            continue;
        if (!e.seeded && handler) {
            float present = 0.0f;
            // The entry stays active and unseeded, so the next call asks again.
            if (!handler->presentValue(e.param, present))
                continue;
            // A NaN here would fail every distance test below, and the glide would never come to
            // rest.
            e.current = std::isfinite(present) ? present : 0.0f;
        }
        e.seeded = true;
        for (int i = 0; i < steps; ++i) {
            const float next = glideStep(e.target, e.current);
            if (std::fabs(next - e.target) < kSnapDistance) {
                e.current = e.target;
                e.active = false;
                // Left at rest, it starts from the parameter's value again next time.
                e.seeded = false;
                break;
            }
            e.current = next;
        }
        if (handler)
            handler->setParameter(e.param, e.current);
    }
}

} // namespace morvox
