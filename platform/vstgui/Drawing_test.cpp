#include "Views.h"

#include <gtest/gtest.h>

namespace {

constexpr CColor kRed{255, 0, 0, 255};
constexpr CColor kBlue{0, 0, 255, 255};
constexpr CColor kGreen{0, 255, 0, 255};

// Pixels of a colour inside r (half-open) and outside it.
struct Count
{
    int inside = 0;
    int outside = 0;
};

Count countColour(const CDrawContext& c, const CColor& colour, const CRect& r)
{
    Count n;
    for (CCoord y = 0; y < c.getHeight(); ++y)
        for (CCoord x = 0; x < c.getWidth(); ++x)
            if (c.getPoint({x, y}) == colour)
                (r.pointInside({x, y}) ? n.inside : n.outside)++;
    return n;
}

// A w x h bitmap of colour a with a pure green key in its left half and colour b in row 1.
CBitmap* makeBitmap(int w, int h, CColor a)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, x < w / 2 ? juce::Colour(0, 255, 0) : juce::Colour(a.red, a.green, a.blue));
    return new CBitmap(image);
}

TEST(DrawContext, RectanglesCoverBothEdgesAndFramesOnlyTheBorder)
{
    COffscreenContext c(nullptr, 120, 40, kBlackCColor);
    c.setFillColor(kRed);
    c.fillRect(CRect(0, 0, 99, 19));
    EXPECT_EQ(countColour(c, kRed, CRect(0, 0, 100, 20)).inside, 100 * 20);
    EXPECT_EQ(countColour(c, kRed, CRect(0, 0, 100, 20)).outside, 0);

    COffscreenContext f(nullptr, 20, 20, kBlackCColor);
    f.setFrameColor(kBlue);
    f.drawRect(CRect(2, 3, 11, 8));
    // A 10 x 6 box: 2 x 10 + 2 x 4 border pixels, the inside untouched.
    EXPECT_EQ(countColour(f, kBlue, CRect(2, 3, 12, 9)).inside, 28);
    EXPECT_EQ(countColour(f, kBlue, CRect(2, 3, 12, 9)).outside, 0);
    EXPECT_EQ(f.getPoint({5, 5}), kBlackCColor);
}

TEST(DrawContext, SetClipReplacesThePreviousClip)
{
    COffscreenContext c(nullptr, 50, 50, kBlackCColor);
    c.setClipRect(CRect(0, 0, 10, 10));
    c.setClipRect(CRect(20, 20, 30, 30)); // not inside the first: a replacement, not an intersection
    c.setFillColor(kRed);
    c.fillRect(CRect(0, 0, 49, 49));
    const Count n = countColour(c, kRed, CRect(20, 20, 30, 30));
    EXPECT_EQ(n.inside, 100);
    EXPECT_EQ(n.outside, 0);
    c.resetClipRect();
    EXPECT_EQ(c.clipRect(), CRect(0, 0, 50, 50));
    // A clip reaching outside the image stays inside it.
    c.setClipRect(CRect(-5, -5, 500, 8));
    EXPECT_EQ(c.clipRect(), CRect(0, 0, 50, 8));
}

TEST(DrawContext, LinesCoverTheirStartNotTheirEndAndXorTwiceRestores)
{
    COffscreenContext c(nullptr, 20, 20, CColor{10, 20, 30, 255});
    c.setFrameColor(kRed);
    c.drawLine({2, 5}, {12, 5});
    EXPECT_EQ(countColour(c, kRed, CRect(2, 5, 12, 6)).inside, 10);
    EXPECT_EQ(c.getPoint({12, 5}), (CColor{10, 20, 30, 255}));

    // A closed polyline drawn twice in XOR leaves the picture as it was: every joint once.
    const CPoint loop[] = {{1, 1}, {15, 1}, {15, 9}, {1, 9}, {1, 1}};
    COffscreenContext x(nullptr, 20, 20, CColor{10, 20, 30, 255});
    x.setFrameColor(CColor{255, 255, 255, 0});
    x.setDrawMode(kXorMode);
    x.drawLines(loop, 5);
    EXPECT_EQ(x.getPoint({1, 1}), (CColor{245, 235, 225, 255}));
    EXPECT_EQ(x.getPoint({15, 9}), (CColor{245, 235, 225, 255}));
    x.drawLines(loop, 5);
    EXPECT_EQ(countColour(x, CColor{10, 20, 30, 255}, CRect(0, 0, 20, 20)).inside, 400);
}

TEST(DrawContext, ColourAlphaDoesNotDimFills)
{
    COffscreenContext c(nullptr, 4, 4, kBlackCColor);
    c.setFillColor(CColor{70, 70, 255, 0});
    c.fillRect(CRect(0, 0, 3, 3));
    EXPECT_EQ(c.getPoint({1, 1}), (CColor{70, 70, 255, 255}));
}

TEST(Bitmap, PlainKeyedAndBlendedDraws)
{
    CBitmap* bitmap = makeBitmap(8, 4, kRed);
    COffscreenContext c(nullptr, 20, 10, kBlue);

    bitmap->draw(&c, CRect(0, 0, 8, 4));
    EXPECT_EQ(c.getPoint({0, 0}), kGreen); // unkeyed: green is copied
    EXPECT_EQ(c.getPoint({7, 3}), kRed);
    EXPECT_EQ(c.getPoint({8, 0}), kBlue);

    bitmap->drawTransparent(&c, CRect(10, 0, 18, 4)); // no key yet: a plain copy
    EXPECT_EQ(c.getPoint({10, 0}), kGreen);

    bitmap->setTransparentColor(CColor{0, 255, 0, 0});
    bitmap->drawTransparent(&c, CRect(10, 5, 18, 9));
    EXPECT_EQ(c.getPoint({10, 5}), kBlue);
    EXPECT_EQ(c.getPoint({17, 5}), kRed);

    // Blend at 128 over blue: (255 * 128 + 0 * 127) / 255 = 128 red, (255 * 127) / 255 = 127 blue.
    COffscreenContext b(nullptr, 8, 4, kBlue);
    bitmap->drawAlphaBlend(&b, CRect(0, 0, 8, 4), CPoint(), 128);
    EXPECT_EQ(b.getPoint({6, 1}), (CColor{128, 0, 127, 255}));
    EXPECT_EQ(b.getPoint({1, 1}), kBlue); // keyed pixels stay transparent
    bitmap->forget();
}

TEST(Bitmap, SourceOffsetAndClipSelectTheFrame)
{
    // Two 4 x 2 frames stacked: red above, blue below.
    juce::Image strip(juce::Image::ARGB, 4, 4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            strip.setPixelAt(x, y, y < 2 ? juce::Colour(255, 0, 0) : juce::Colour(0, 0, 255));
    CBitmap bitmap(strip);
    COffscreenContext c(nullptr, 10, 10, kBlackCColor);
    c.setClipRect(CRect(0, 0, 6, 3));
    bitmap.draw(&c, CRect(4, 1, 8, 3), CPoint(0, 2));
    EXPECT_EQ(countColour(c, kBlue, CRect(4, 1, 6, 3)).inside, 4);
    EXPECT_EQ(countColour(c, kBlue, CRect(4, 1, 6, 3)).outside, 0);
    // A rectangle larger than the source copies only what the source has.
    COffscreenContext d(nullptr, 10, 10, kBlackCColor);
    bitmap.draw(&d, CRect(0, 0, 10, 10), CPoint(0, 2));
    EXPECT_EQ(countColour(d, kBlue, CRect(0, 0, 4, 2)).inside, 8);
    EXPECT_EQ(countColour(d, kBlue, CRect(0, 0, 4, 2)).outside, 0);
}

TEST(Bitmap, UnknownResourceDrawsNothing)
{
    CBitmap missing(987654);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.getWidth(), 0);
    COffscreenContext c(nullptr, 4, 4, kBlue);
    missing.draw(&c, CRect(0, 0, 4, 4));
    EXPECT_EQ(countColour(c, kBlue, CRect(0, 0, 4, 4)).inside, 16);

    juce::Image image(juce::Image::RGB, 3, 2, true);
    BitmapResources::add(4242, image);
    CBitmap known(4242);
    EXPECT_TRUE(known.isLoaded());
    EXPECT_EQ(known.getHeight(), 2);
    BitmapResources::remove(4242);
}

TEST(Offscreen, NestedOffscreensCopyPlainPixels)
{
    COffscreenContext inner(nullptr, 10, 10, kRed);
    inner.drawPoint({3, 4}, kBlue);
    COffscreenContext outer(nullptr, 30, 30, kBlackCColor);
    inner.copyFrom(&outer, CRect(5, 5, 15, 15));
    COffscreenContext screen(nullptr, 30, 30, kGreen);
    screen.setClipRect(CRect(0, 0, 30, 12));
    outer.copyFrom(&screen, CRect(0, 0, 30, 30), CPoint(0, 1));
    EXPECT_EQ(screen.getPoint({8, 8}), kBlue); // (3, 4) + (5, 5) - (0, 1)
    EXPECT_EQ(screen.getPoint({0, 0}), kBlackCColor);
    EXPECT_EQ(screen.getPoint({8, 12}), kGreen); // below the clip
}

} // namespace
