// The row loop is compiled once per instruction set and dispatched at run time. Only exact IEEE
// operations are used (no fused multiply-add), so every instruction set paints the same pixels.
#include "RopeRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// SSE and AVX2: a rope's row spans are a few pixels to a few dozen wide.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL)
#endif

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "RopeRaster.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#ifndef MORVOX_ROPE_RASTER_SHARED
#define MORVOX_ROPE_RASTER_SHARED
namespace morvox::rope_raster {
namespace {

// Pixels this far or farther from the rope's centre line keep their colour: half the widest layer
// plus the half pixel of anti-aliasing.
constexpr float kReach = kLayers * 0.5f + 0.5f;
constexpr float kReach2 = kReach * kReach;
// How far along the rows a segment reaches: the reach, and half a pixel more past a flat end.
constexpr float kBand = kReach;
constexpr float kFlatEndBand = kReach + 0.5f;
// The per-pixel buffers run on past the image's width by at least one vector.
constexpr size_t kPad = 64;

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

} // namespace
} // namespace morvox::rope_raster
#endif

HWY_BEFORE_NAMESPACE();
namespace morvox::rope_raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using DU = hn::RebindToUnsigned<DF>;

// The spans of the row's pixels that may be in reach of each segment; returns their count.
HWY_INLINE int32_t spansOfRow(const Rows& rows, int32_t y)
{
    const auto r = size_t(y - rows.rowFirst);
    int32_t n = 0;
    for (int32_t e = rows.rowStart[r]; e < rows.rowStart[r + 1]; ++e) {
        const Segment& s = rows.segments[rows.rowSegments[e]];
        // Near the segment's part within the band of this row, and near where its line crosses
        // the row.
        float lo = 0.0f, hi = 1.0f;
        float xl = -1e9f, xr = 1e9f;
        if (s.dy != 0.0f) {
            const float t1 = (float(y) - s.band - s.ay) * s.inverseDy;
            const float t2 = (float(y) + s.band - s.ay) * s.inverseDy;
            lo = clamp01(std::min(t1, t2));
            hi = clamp01(std::max(t1, t2));
            const float crossing = s.ax + (float(y) - s.ay) * s.dx * s.inverseDy;
            xl = crossing - s.reachX;
            xr = crossing + s.reachX;
        }
        const float xa = s.ax + lo * s.dx, xb = s.ax + hi * s.dx;
        const float left = std::max(std::min(xa, xb) - s.band, xl);
        const float right = std::min(std::max(xa, xb) + s.band, xr);
        const int32_t x0 = std::max(rows.area.left, int32_t(std::ceil(left)));
        const int32_t x1 = std::min(rows.area.right - 1, int32_t(std::floor(right)));
        if (x0 <= x1)
            rows.spans[n++] = Span{x0, x1, rows.rowSegments[e]};
    }
    // Few spans: insertion sort by their left end.
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = i; j > 0 && rows.spans[j].x0 < rows.spans[j - 1].x0; --j)
            std::swap(rows.spans[j], rows.spans[j - 1]);
    return n;
}

// The nearest-segment test of the two end segments. Past a flat end the distance is to the
// segment's line, and coverage fades over the half pixel across the end.
HWY_INLINE void nearestWithFlatEnd(const Rows& rows, const Segment& s, const Span& span, float y)
{
    const float qy = y - s.ay;
    for (int32_t x = span.x0; x <= span.x1; ++x) {
        const float qx = float(x) - s.ax;
        float t = (qx * s.dx + qy * s.dy) * s.inverseLength2;
        float along = 1e9f;
        if (s.capStart)
            along = t * s.length;
        else
            t = std::max(t, 0.0f);
        if (s.capEnd)
            along = std::min(along, (1.0f - t) * s.length);
        else
            t = std::min(t, 1.0f);
        if (along <= -0.5f)
            continue;
        const float ex = qx - t * s.dx, ey = qy - t * s.dy;
        const float d2 = ex * ex + ey * ey;
        if (d2 < rows.distance2[x]) {
            rows.distance2[x] = d2;
            rows.cover[x] = std::min(1.0f, along + 0.5f);
            rows.topColour[x] = s.top;
        }
    }
}

// Distance of the span's pixels to an inner segment (round ends), kept where it is the nearest.
HWY_INLINE void nearestOnSpan(const Rows& rows, const Segment& s, const Span& span, float y)
{
    const DF df;
    const DU du;
    const auto n = int32_t(hn::Lanes(df));
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f);
    const auto dx = hn::Set(df, s.dx), dy = hn::Set(df, s.dy), inverse = hn::Set(df, s.inverseLength2);
    const float qyScalar = y - s.ay;
    const auto qy = hn::Set(df, qyScalar), qyAlong = hn::Set(df, qyScalar * s.dy);
    const auto top = hn::Set(du, s.top);
    const auto lane = hn::Iota(df, 0.0f);
    for (int32_t x = span.x0; x <= span.x1; x += n) {
        const auto qx = hn::Add(hn::Set(df, float(x) - s.ax), lane);
        const auto t = hn::Min(hn::Max(hn::Mul(hn::Add(hn::Mul(qx, dx), qyAlong), inverse), zero), one);
        const auto ex = hn::Sub(qx, hn::Mul(t, dx)), ey = hn::Sub(qy, hn::Mul(t, dy));
        const auto d2 = hn::Add(hn::Mul(ex, ex), hn::Mul(ey, ey));
        const auto old = hn::LoadU(df, rows.distance2 + x);
        auto nearer = hn::Lt(d2, old);
        if (span.x1 - x + 1 < n)
            nearer = hn::And(nearer, hn::FirstN(df, size_t(span.x1 - x + 1)));
        hn::StoreU(hn::IfThenElse(nearer, d2, old), df, rows.distance2 + x);
        hn::StoreU(hn::IfThenElse(nearer, one, hn::LoadU(df, rows.cover + x)), df, rows.cover + x);
        hn::StoreU(hn::IfThenElse(hn::RebindMask(du, nearer), top, hn::LoadU(du, rows.topColour + x)), du, rows.topColour + x);
    }
}

// Blends the layers bottom to top into pixels x0..x1 of the line, and puts their distances out of
// reach again. Out of reach every layer's coverage is 0 and a pixel comes back as it was.
HWY_INLINE void blendRange(const Rows& rows, uint32_t* line, int32_t x0, int32_t x1)
{
    const DF df;
    const DI di;
    const DU du;
    const auto n = size_t(hn::Lanes(df));
    const auto count = size_t(x1 - x0 + 1);
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f), half = hn::Set(df, 0.5f);
    const auto byte = hn::Set(di, 0xFF);
    const auto opaque = hn::Set(di, int32_t(0xFF000000u));
    const auto channels = [&byte](auto pixel, auto& r, auto& g, auto& b) {
        r = hn::ConvertTo(DF(), hn::And(hn::ShiftRight<16>(pixel), byte));
        g = hn::ConvertTo(DF(), hn::And(hn::ShiftRight<8>(pixel), byte));
        b = hn::ConvertTo(DF(), hn::And(pixel, byte));
    };
    // The last, partial vector runs over a copy of its pixels, so that it stays within the line.
    for (size_t i = 0; i < count; i += n) {
        const size_t x = size_t(x0) + i;
        const bool partial = count - i < n;
        uint32_t* pixels = line + x;
        if (partial) {
            std::memcpy(rows.pixels, pixels, (count - i) * sizeof(uint32_t));
            pixels = rows.pixels;
        }
        const auto d = hn::Sqrt(hn::LoadU(df, rows.distance2 + x));
        const auto c = hn::LoadU(df, rows.cover + x);
        hn::Vec<DF> r, g, b;
        channels(hn::BitCast(di, hn::LoadU(du, pixels)), r, g, b);
        for (int32_t j = 0; j < kLayers - 1; ++j) {
            const auto edge = hn::Set(df, float(kLayers - j) * 0.5f + 0.5f);
            const auto a = hn::Mul(hn::Min(hn::Max(hn::Sub(edge, d), zero), one), c);
            r = hn::Add(r, hn::Mul(hn::Sub(hn::Set(df, rows.layers[j][0]), r), a));
            g = hn::Add(g, hn::Mul(hn::Sub(hn::Set(df, rows.layers[j][1]), g), a));
            b = hn::Add(b, hn::Mul(hn::Sub(hn::Set(df, rows.layers[j][2]), b), a));
        }
        hn::Vec<DF> tr, tg, tb;
        channels(hn::BitCast(di, hn::LoadU(du, rows.topColour + x)), tr, tg, tb);
        const auto a = hn::Mul(hn::Min(hn::Max(hn::Sub(one, d), zero), one), c);
        r = hn::Add(r, hn::Mul(hn::Sub(tr, r), a));
        g = hn::Add(g, hn::Mul(hn::Sub(tg, g), a));
        b = hn::Add(b, hn::Mul(hn::Sub(tb, b), a));
        const auto ri = hn::ConvertTo(di, hn::Add(r, half));
        const auto gi = hn::ConvertTo(di, hn::Add(g, half));
        const auto bi = hn::ConvertTo(di, hn::Add(b, half));
        const auto pixel = hn::Or(hn::Or(opaque, hn::ShiftLeft<16>(ri)), hn::Or(hn::ShiftLeft<8>(gi), bi));
        hn::StoreU(hn::BitCast(du, pixel), du, pixels);
        if (partial)
            std::memcpy(line + x, rows.pixels, (count - i) * sizeof(uint32_t));
    }
    std::fill(rows.distance2 + x0, rows.distance2 + x1 + 1, kReach2);
}

void PaintRows(const Rows& rows)
{
    for (int32_t y = rows.rowFirst; y <= rows.rowLast; ++y) {
        const int32_t spans = spansOfRow(rows, y);
        if (spans == 0)
            continue;
        for (int32_t i = 0; i < spans; ++i) {
            const Span& span = rows.spans[i];
            const Segment& s = rows.segments[span.segment];
            if (s.capStart || s.capEnd)
                nearestWithFlatEnd(rows, s, span, float(y));
            else
                nearestOnSpan(rows, s, span, float(y));
        }
        // A rope's pixels lie about as far along a few rows down: fetch them while this row blends.
        if (y + 4 < rows.data->height) {
            const auto* ahead = reinterpret_cast<const uint32_t*>(rows.data->getLinePointer(y + 4));
            for (int32_t i = 0; i < spans; ++i) {
                for (int32_t x = rows.spans[i].x0; x < rows.spans[i].x1; x += 16)
                    hwy::Prefetch(ahead + x);
                hwy::Prefetch(ahead + rows.spans[i].x1);
            }
        }
        // Spans of neighbouring segments overlap: blend each pixel once, over their union.
        auto* line = reinterpret_cast<uint32_t*>(rows.data->getLinePointer(y));
        int32_t x0 = rows.spans[0].x0, x1 = rows.spans[0].x1;
        for (int32_t i = 1; i < spans; ++i) {
            if (rows.spans[i].x0 > x1 + 1) {
                blendRange(rows, line, x0, x1);
                x0 = rows.spans[i].x0;
            }
            x1 = std::max(x1, rows.spans[i].x1);
        }
        blendRange(rows, line, x0, x1);
    }
}

} // namespace HWY_NAMESPACE
} // namespace morvox::rope_raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace morvox {
namespace rope_raster {
HWY_EXPORT(PaintRows);
} // namespace rope_raster

void RopeRasterizer::paint(juce::Image::BitmapData& data, const CRect& clip, const CPoint* points, int32_t count,
                           const Style& style)
{
    using namespace rope_raster;
    jassert(data.pixelFormat == juce::Image::ARGB && data.pixelStride == 4);
    const CRect area = clip.intersected(CRect(0, 0, data.width, data.height));
    if (area.isEmpty() || count < 2)
        return;

    // Zero-length segments add nothing to the stroke and have no direction for a flat end.
    segments_.clear();
    int32_t top = points[0].y, bottom = points[0].y;
    for (int32_t k = 0; k + 1 < count; ++k) {
        const CPoint& a = points[k];
        const CPoint& b = points[k + 1];
        top = std::min(top, b.y);
        bottom = std::max(bottom, b.y);
        if (a.x == b.x && a.y == b.y)
            continue;
        Segment s{};
        s.ax = float(a.x);
        s.ay = float(a.y);
        s.dx = float(b.x - a.x);
        s.dy = float(b.y - a.y);
        const float length2 = s.dx * s.dx + s.dy * s.dy;
        s.length = std::sqrt(length2);
        s.inverseLength2 = 1.0f / length2;
        s.inverseDy = s.dy != 0.0f ? 1.0f / s.dy : 0.0f;
        s.reachX = s.dy != 0.0f ? kReach * s.length / std::abs(s.dy) + 0.01f : 0.0f;
        const CColor& c = style.top[k];
        s.top = 0xFF000000u | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
        segments_.push_back(s);
    }
    if (segments_.empty())
        return;
    segments_.front().capStart = true;
    segments_.back().capEnd = true;
    for (Segment& s : segments_) {
        s.band = s.capStart || s.capEnd ? kFlatEndBand : kBand;
        // Whole rows strictly within the band.
        const int32_t rows = int32_t(std::ceil(s.band)) - 1;
        s.rowFirst = std::max(area.top, int32_t(std::min(s.ay, s.ay + s.dy)) - rows);
        s.rowLast = std::min(area.bottom - 1, int32_t(std::max(s.ay, s.ay + s.dy)) + rows);
    }

    const auto flatEndRows = int32_t(std::ceil(kFlatEndBand)) - 1;
    const int32_t rowFirst = std::max(area.top, top - flatEndRows);
    const int32_t rowLast = std::min(area.bottom - 1, bottom + flatEndRows);
    if (rowFirst > rowLast)
        return;

    // The segments reaching each row, bucketed by row.
    const auto rowCount = size_t(rowLast - rowFirst + 1);
    rowStart_.assign(rowCount + 1, 0);
    for (const Segment& s : segments_)
        for (int32_t y = s.rowFirst; y <= s.rowLast; ++y)
            ++rowStart_[size_t(y - rowFirst) + 1];
    for (size_t r = 0; r < rowCount; ++r)
        rowStart_[r + 1] += rowStart_[r];
    rowSegments_.resize(size_t(rowStart_[rowCount]));
    rowFill_.assign(rowStart_.begin(), rowStart_.end() - 1);
    for (size_t i = 0; i < segments_.size(); ++i)
        for (int32_t y = segments_[i].rowFirst; y <= segments_[i].rowLast; ++y)
            rowSegments_[size_t(rowFill_[size_t(y - rowFirst)]++)] = int32_t(i);

    const size_t width = size_t(data.width) + kPad;
    if (distance2_.size() != width) {
        distance2_.assign(width, kReach2);
        cover_.assign(width, 0.0f);
        topColour_.assign(width, 0);
        pixels_.assign(width, 0);
    }
    spans_.resize(segments_.size());

    Rows rows{};
    rows.segments = segments_.data();
    rows.rowStart = rowStart_.data();
    rows.rowSegments = rowSegments_.data();
    rows.rowFirst = rowFirst;
    rows.rowLast = rowLast;
    rows.area = area;
    rows.data = &data;
    rows.spans = spans_.data();
    rows.distance2 = distance2_.data();
    rows.cover = cover_.data();
    rows.topColour = topColour_.data();
    rows.pixels = pixels_.data();
    for (int32_t j = 0; j < kLayers - 1; ++j) {
        rows.layers[j][0] = style.layers[j].red;
        rows.layers[j][1] = style.layers[j].green;
        rows.layers[j][2] = style.layers[j].blue;
    }
    HWY_DYNAMIC_DISPATCH(PaintRows)(rows);
}

} // namespace morvox
#endif
