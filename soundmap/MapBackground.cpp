/*
 * Computes the coloured background of the map from the placed presets. Each record adds its type's
 * colour to the pixels around it, weighted by 40 - s^0.33 for the squared distance s, and the sums
 * are kept as three floats per pixel, row by row. One function does this plainly for every pixel;
 * the other skips pixels out of reach, shares the rows among threads and can be stopped. The
 * finished field is then scaled to an RGB image.
 */
#include "MapBackground.h"

#include "MapGlobals.h"
#include "ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace morvox {

namespace {

// Must divide kMapSize exactly, because the number of blocks is an integer division and rows left
// over would get no tint.
constexpr int kRowBlock = 16;
constexpr int kMaxRenderThreads = 8;

// Above this squared distance 40 - s^0.33 is below 0 (71700^0.33 is 40.018), so pixels farther
// away are left out; the margin is far wider than powf's error.
constexpr float kReachSquared = 71700.0f;
constexpr float kTintPeak = 40.0f;
constexpr float kTintExponent = 0.33f;

struct Tint
{
    float red, green, blue;
};

Tint tintOf(int instrumentType)
{
    const juce::Colour c = backgroundColourOfType(instrumentType);
    return { float(c.getRed()) / 255.0f, float(c.getGreen()) / 255.0f, float(c.getBlue()) / 255.0f };
}

// A record with a NaN or infinite coordinate has no place on the map. Letting one through would
// spread NaN into the sums.
bool placed(const PresetMapRecord& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y);
}

inline void addTint(float* pixel, const Tint& c, float g)
{
    pixel[0] += c.red * g;
    pixel[1] += c.green * g;
    pixel[2] += c.blue * g;
}

// Adds one record's tint to the rows [rowBegin, rowEnd) of the field.
void tintRows(float* field, const PresetMapRecord& record, int rowBegin, int rowEnd)
{
    const Tint c = tintOf(record.instrumentType);
    const float px = record.x;
    const float py = record.y;
    const float reach = std::sqrt(kReachSquared) + 2.0f;
    // Intersects the record's reach, about 268 px plus 2 for rounding, with this block's rows. If
    // they don't meet, bottom is less than top and the loop doesn't run.
    const int top = std::max(rowBegin, int(std::floor(std::max(py - reach, -1.0f))));
    const int bottom = std::min(rowEnd - 1, int(std::ceil(std::min(py + reach, float(kMapSize)))));
    for (int y = top; y <= bottom; ++y) {
        const float dy = py - float(y);
        const float dy2 = dy * dy;
        // The 2 px margin lets in rows just out of reach. For those, the square root below would
        // be taken of a negative number.
        if (dy2 > kReachSquared)
            continue;
        // Half the width of the reach circle at this row. With dy = 200 it is sqrt(71700 - 40000)
        // + 2, about 180 px to each side.
        const float half = std::sqrt(kReachSquared - dy2) + 2.0f;
        const int left = std::max(0, int(std::floor(std::max(px - half, -1.0f))));
        const int right = std::min(kMapSize - 1, int(std::ceil(std::min(px + half, float(kMapSize)))));
        float* row = field + std::size_t(y) * kMapSize * 3;
        for (int x = left; x <= right; ++x) {
            const float dx = px - float(x);
            // On the record itself s is 0 and g is 40; 100 px away s is 10000 and g about 19.1.
            const float g = kTintPeak - std::pow(dx * dx + dy2, kTintExponent);
            if (g > 0.0f) // adding c x 0 leaves a pixel as it is
                addTint(row + 3 * x, c, g);
        }
    }
}

} // namespace

// A type number outside the table takes the colour of type 0. The alpha is forced to opaque.
juce::Colour backgroundColourOfType(int instrumentType)
{
    const int type = (instrumentType >= 0 && instrumentType < kInstrumentTypeCount) ? instrumentType : 0;
    return instrumentTypeColours[std::size_t(type)].withAlpha(juce::uint8(255));
}

BackgroundField accumulateBackgroundReference(const std::vector<PresetMapRecord>& records)
{
    BackgroundField field(std::size_t(kMapSize) * kMapSize * 3, 0.0f);
    for (const auto& record : records) {
        if (!placed(record))
            continue;
        const Tint c = tintOf(record.instrumentType);
        for (int y = 0; y < kMapSize; ++y)
            for (int x = 0; x < kMapSize; ++x) {
                const float dx = record.x - float(x);
                const float dy = record.y - float(y);
                const float s = dx * dx + dy * dy;
                float g = kTintPeak - std::pow(s, kTintExponent);
                if (g < 0.0f)
                    g = 0.0f;
                addTint(&field[(std::size_t(y) * kMapSize + std::size_t(x)) * 3], c, g);
            }
    }
    return field;
}

// Returns nothing when stopped. Only the calling thread asks stop, so the callback needn't be
// thread-safe, and it may be empty. A thread count of 0 or less picks a default.
std::optional<BackgroundField> accumulateBackground(const std::vector<PresetMapRecord>& records,
                                                    const StopRequest& stop, int threads)
{
    BackgroundField field(std::size_t(kMapSize) * kMapSize * 3, 0.0f);
    // Points into records, so the list must not change until all threads have been joined.
    std::vector<const PresetMapRecord*> drawn;
    drawn.reserve(records.size());
    for (const auto& record : records)
        if (placed(record))
            drawn.push_back(&record);

    constexpr int blockCount = kMapSize / kRowBlock;
    std::atomic<int> nextBlock { 0 };
    std::atomic<bool> abandoned { false };
    // Each block of rows takes every record in list order, so each pixel sums as the reference does.
    auto work = [&](bool polls) {
        // The atomic counter gives each block to exactly one thread. No two threads write the same
        // rows, so the field needs no lock. After a stop, blocks already begun are still finished.
        for (int block = nextBlock++; block < blockCount && !abandoned.load(); block = nextBlock++) {
            if (polls && stop && stop()) {
                abandoned = true;
                break;
            }
            const int rowBegin = block * kRowBlock;
            for (const PresetMapRecord* record : drawn)
                tintRows(field.data(), *record, rowBegin, rowBegin + kRowBlock);
        }
    };

    if (stop && stop())
        return std::nullopt;
    if (threads <= 0)
        threads = defaultWorkerThreads(kMaxRenderThreads);
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread does its share too.
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work, false);
    work(true);
    // The helpers use this function's locals by reference, so they must end before any return
    // below.
    for (auto& helper : helpers)
        helper.join();
    if (abandoned)
        return std::nullopt;
    return field;
}

juce::Image backgroundImageFromField(const BackgroundField& field)
{
    float hi = 0.0f;
    float lo = 10000000.0f;
    for (const float v : field) {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    const bool flat = !(hi > lo);
    // All three channels share one scale, which keeps their relation. With lo = 0 and hi = 430 the
    // scale is 0.5, so 100 becomes 90, lo 40 and hi 255. A flat field, such as one with no
    // records, becomes an even grey of 40.
    const float scale = flat ? 0.0f : 215.0f / (hi - lo);
    auto toByte = [&](float v) {
        if (flat)
            return juce::uint8(40);
        return juce::uint8(std::clamp(int((v - lo) * scale + 40.0f), 40, 255));
    };

    // Not cleared, since the loop writes every pixel. The software type keeps the pixels in plain
    // memory, and the RGB format is what makes the PixelRGB cast below valid.
    juce::Image image(juce::Image::RGB, kMapSize, kMapSize, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < kMapSize; ++y)
        for (int x = 0; x < kMapSize; ++x) {
            const float* v = &field[(std::size_t(y) * kMapSize + std::size_t(x)) * 3];
            auto* pixel = reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(x, y));
            pixel->setARGB(255, toByte(v[0]), toByte(v[1]), toByte(v[2]));
        }
    return image;
}

} // namespace morvox
