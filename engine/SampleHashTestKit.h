#pragma once
// Test support for the golden renders: a hash of samples by their bits, so that any change to
// what is computed, however small, changes it.
#include <cstdint>
#include <cstring>

namespace morvox::testkit {

struct SampleHash {
    uint64_t value = 14695981039346656037ull; // FNV-1a over each sample's four bytes
    void add(float x)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        for (int k = 0; k < 4; ++k) {
            value ^= (bits >> (8 * k)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
    void add(const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
            add(x[i]);
    }
};

} // namespace morvox::testkit
