// The rope rasterizer against the same ropes stroked layer by layer as JUCE paths.
#include "CableRopes.h"
#include "Drawing.h"
#include "RopeRaster.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace morvox {
namespace {

// Reference: each layer a stroked path (round joins, flat ends), widths 5..1 from the bottom; the
// smooth top layer in runs of one ramp entry, one pixel wide.
void paintWithPaths(juce::Graphics& g, const CableRope& rope, bool smooth)
{
    const auto& pts = rope.renderer().points;
    const int32_t last = CableRope::kNodes - 1;
    const auto at = [&pts](int32_t i) { return juce::Point<float>(float(pts[size_t(i)].x) + 0.5f, float(pts[size_t(i)].y) + 0.5f); };
    const auto colour = [](const CColor& c) { return juce::Colour(c.red, c.green, c.blue); };
    const CColor& highlight = rope.renderer().highlight();
    juce::Path path;
    path.startNewSubPath(at(0));
    for (int32_t i = 1; i <= last; ++i)
        path.lineTo(at(i));
    const int32_t solid[] = {64, 106, 149, 192, 234};
    for (int32_t j = 0; j < 5; ++j) {
        const bool top = j == 4;
        if (top && smooth) {
            const auto shade = [](int32_t k) { return std::clamp(int32_t((std::sin(k * 3.14159265 / 38) + 1) * 64 + 128), 0, 255); };
            for (int32_t k = 0; k < last;) {
                juce::Path run;
                run.startNewSubPath(at(k));
                int32_t end = k;
                while (end < last && shade(end) == shade(k))
                    run.lineTo(at(++end));
                g.setColour(colour(rope.isSelected() ? highlight : rope.renderer().rampAt(shade(k))));
                g.strokePath(run, juce::PathStrokeType(1.0f));
                k = end;
            }
            continue;
        }
        g.setColour(colour(top && rope.isSelected() ? highlight : rope.renderer().rampAt(solid[j])));
        g.strokePath(path, juce::PathStrokeType(float(5 - j), juce::PathStrokeType::curved));
    }
}

// A background with detail, so that blending over it shows.
void fillBackground(COffscreenContext& ctx)
{
    for (int32_t y = 0; y < ctx.getHeight(); ++y)
        for (int32_t x = 0; x < ctx.getWidth(); ++x)
            ctx.drawPoint(CPoint(x, y), CColor{uint8_t(x * 255 / ctx.getWidth()), uint8_t((x ^ y) & 0x3F), uint8_t(y * 255 / ctx.getHeight()), 255});
}

struct Difference
{
    int32_t max = 0;    // largest channel difference of any pixel
    double mean = 0;    // over the pixels either drawing changed
    double beyond8 = 0; // share of those pixels more than 8 levels apart
};

Difference compare(const COffscreenContext& a, const COffscreenContext& b, const COffscreenContext& background)
{
    Difference d;
    int64_t sum = 0, count = 0, beyond = 0;
    for (int32_t y = 0; y < a.getHeight(); ++y)
        for (int32_t x = 0; x < a.getWidth(); ++x) {
            const CColor p = a.getPoint(CPoint(x, y)), q = b.getPoint(CPoint(x, y)), o = background.getPoint(CPoint(x, y));
            if (p == o && q == o)
                continue;
            const int32_t e = std::max({std::abs(p.red - q.red), std::abs(p.green - q.green), std::abs(p.blue - q.blue)});
            d.max = std::max(d.max, e);
            sum += e;
            beyond += e > 8 ? 1 : 0;
            ++count;
        }
    if (count > 0) {
        d.mean = double(sum) / double(count);
        d.beyond8 = double(beyond) / double(count);
    }
    return d;
}

// Nearly every pixel is within a few levels. The few beyond lie at the flat ends and where the
// path drawing's shading runs meet (their ends overlap by half a pixel, a faint seam).
TEST(RopeRasterizer, MatchesStrokedPathsWithinAFewLevels)
{
    struct Case { const char* name; int32_t x1, y1, x2, y2; int32_t settleMs; bool selected, smooth; };
    for (const Case c : {Case{"straight", 50, 100, 350, 100, 0, false, true},
                         Case{"sagging", 40, 60, 360, 90, 3000, false, true},
                         Case{"steep", 200, 20, 230, 280, 3000, false, false},
                         Case{"diagonal selected", 30, 30, 370, 270, 1500, true, true},
                         Case{"short, with repeated points", 190, 150, 200, 152, 3000, false, true},
                         Case{"swinging, plain top", 60, 200, 340, 40, 120, false, false},
                         Case{"crossing the clip's edge", 380, 150, 460, 250, 3000, false, true}}) {
        SCOPED_TRACE(c.name);
        COffscreenContext fast(nullptr, 400, 300), reference(nullptr, 400, 300), background(nullptr, 400, 300);
        fillBackground(fast);
        fillBackground(reference);
        fillBackground(background);
        CableSetView set;
        CableRope* rope = set.findOrAddCable(c.x1, c.y1, c.x2, c.y2, nullptr);
        rope->setColourKind(2);
        set.physics().smoothShading = c.smooth;
        if (c.selected)
            set.selectCable(rope);
        set.step(c.settleMs);
        set.drawCables(&fast, 500, 300, 0.001, CRect(0, 0, 400, 300));

        juce::Graphics g(reference.image());
        paintWithPaths(g, *rope, c.smooth);
        const Difference d = compare(fast, reference, background);
        EXPECT_LE(d.max, 40);
        EXPECT_LE(d.mean, 4.0);
        EXPECT_LE(d.beyond8, 0.06);
    }
}

// The pixel loops run in vectors as wide as the machine offers; any width paints the same.
TEST(RopeRasterizer, EveryInstructionSetPaintsTheSamePixels)
{
    const auto paintScene = [] {
        COffscreenContext ctx(nullptr, 203, 150);
        fillBackground(ctx);
        CableSetView set;
        set.filter().showAll = true;
        for (const CRect ends : {CRect(10, 20, 190, 40), CRect(100, 5, 110, 140), CRect(195, 60, 20, 130), CRect(60, 70, 64, 71)})
            set.findOrAddCable(ends.left, ends.top, ends.right, ends.bottom, nullptr);
        set.step(2000);
        set.drawCables(&ctx, 500, 300, 0.001, CRect(0, 0, 203, 150));
        return ctx.image().createCopy();
    };
    std::vector<juce::Image> images;
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        images.push_back(paintScene());
        const juce::Image::BitmapData first(images.front(), juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData now(images.back(), juce::Image::BitmapData::readOnly);
        int32_t differing = 0;
        for (int32_t y = 0; y < first.height; ++y)
            differing += std::memcmp(first.getLinePointer(y), now.getLinePointer(y), size_t(first.width) * 4) != 0 ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
    hwy::SetSupportedTargetsForTest(0);
    EXPECT_GE(images.size(), 1u);
}

} // namespace
} // namespace morvox
