#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace morvox {

// The note events of one host block, dispatched at their offsets between render steps. At most
// 127 per block reach the engine. Past that a note-on is dropped, while a release (note-off or
// every-note release) takes the place of the newest queued note-on: a lost note-on leaves a note
// unplayed, a lost release would leave it sounding.
struct NoteEventQueue {
    static constexpr int kSlots = 128;
    static constexpr int kMaxEvents = 127;
    std::array<int32_t, kSlots> note{};
    std::array<int32_t, kSlots> velocity{};
    std::array<int32_t, kSlots> delta{};
    int32_t count = 0;
    int32_t readPosition = 0;

    void append(int32_t n, int32_t v, int32_t d)
    {
        if (count >= kMaxEvents) {
            if (n >= 0 && v != 0)
                return;
            int32_t on = count - 1;
            while (on >= readPosition && !(note[at(on)] >= 0 && velocity[at(on)] != 0))
                --on;
            if (on < readPosition)
                return;
            for (int32_t i = on; i + 1 < count; ++i)
                set(i, note[at(i + 1)], velocity[at(i + 1)], delta[at(i + 1)]);
            --count;
        }
        set(count++, n, v, d);
    }

    // After a block of frames: the entries that found no room in the engine go out first in the
    // next block; those beyond the block are dropped.
    void finishBlock(int32_t frames)
    {
        int32_t kept = 0;
        for (int32_t i = readPosition; i < count; ++i)
            if (delta[at(i)] <= frames)
                set(kept++, note[at(i)], velocity[at(i)], 0);
        count = kept;
        readPosition = 0;
    }

    void clear()
    {
        count = 0;
        readPosition = 0;
    }

private:
    static size_t at(int32_t i) { return static_cast<size_t>(i); }
    void set(int32_t i, int32_t n, int32_t v, int32_t d)
    {
        note[at(i)] = n;
        velocity[at(i)] = v;
        delta[at(i)] = d;
    }
};

} // namespace morvox
