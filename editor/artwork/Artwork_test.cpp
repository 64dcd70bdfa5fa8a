// The embedded artwork against the catalogue and the look geometry the widgets draw with.
#include "Artwork.h"
#include "LookGeometry.h"
#include "PanelLayout.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>

namespace morvox::artwork {
namespace {

// Decodes the embedded PNGs once, on the first call, and keeps them by resource id for the tests
// that follow. at() on this map throws for an id that has no picture.
const std::map<int32_t, juce::Image>& decoded()
{
    static const std::map<int32_t, juce::Image> images = [] {
        std::map<int32_t, juce::Image> m;
        for (const auto& b : embeddedBitmaps())
            m[b.id] = juce::ImageFileFormat::loadFrom(b.png, b.size);
        return m;
    }();
    return images;
}

// An exact match: 0, 254, 0 is not the key, and the fringe count below catches such near misses.
bool isKey(juce::Colour c) { return c.getRed() == 0 && c.getGreen() == 255 && c.getBlue() == 0; }

TEST(Artwork, EveryBitmapIsEmbeddedOnceAtItsSize)
{
    std::set<int32_t> ids;
    for (const auto& spec : kBitmaps) {
        const int32_t id = resourceOf(spec.id);
        SCOPED_TRACE(id);
        // Compares resource numbers, where the catalogue's static_assert compares BitmapId values.
        EXPECT_TRUE(ids.insert(id).second);
        // A remainder would shift the later frames, since frame f is looked for at row f * (height
        // / frames).
        EXPECT_EQ(spec.height % spec.frames, 0);
        const auto* embedded = findEmbedded(id);
        // Ends the test at the first absent id, before at() below can throw for it.
        ASSERT_NE(embedded, nullptr);
        const auto& image = decoded().at(id);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), spec.width);
        EXPECT_EQ(image.getHeight(), spec.height);
    }
    // Ids outside the table must give null, not some neighbouring bitmap.
    EXPECT_EQ(findEmbedded(4512), nullptr);
    EXPECT_EQ(findEmbedded(0), nullptr);
}

// Each look names bitmaps whose frames are exactly the widget's size.
TEST(Artwork, LooksFindTheirBitmapsAtTheirGeometry)
{
    // h is the height of one frame: RoundPush with h 33 and 2 frames must have 66 rows. A missing
    // spec makes ASSERT_TRUE leave this lambda only, so the remaining looks are still checked.
    auto expectSpec = [](BitmapId id, int w, int h, int frames, bool keyed) {
        SCOPED_TRACE(resourceOf(id));
        const auto spec = findSpec(id);
        ASSERT_TRUE(spec.has_value());
        EXPECT_EQ(spec->width, w);
        EXPECT_EQ(spec->height, h * frames);
        EXPECT_EQ(spec->frames, frames);
        EXPECT_EQ(spec->keyed, keyed);
    };
    for (const auto& look : looks::kSliderLooks) {
        expectSpec(look.handle, look.handleWidth, look.handleHeight, 1, true);
        expectSpec(look.glow, look.handleWidth, look.handleHeight, 1, true);
    }
    for (const auto& look : looks::kKnobLooks) {
        expectSpec(look.strip, look.frameWidth, look.frameHeight, look.frames, true);
        // None is not in the catalogue, so looking it up would fail the test.
        if (look.second != BitmapId::None)
            expectSpec(look.second, look.frameWidth, look.frameHeight, look.frames, true);
    }
    for (const auto& look : looks::kSwitchLooks) {
        expectSpec(look.strip, look.width, look.height, look.positions, true);
        if (look.second != BitmapId::None)
            expectSpec(look.second, look.width, look.height, look.positions, true);
    }
    expectSpec(looks::kJackLooks[1].second, 19, 19, 1, true);
    expectSpec(looks::kJackLooks[2].bitmap, 20, 20, 64, true);
    expectSpec(BitmapId::CurveButton, looks::kCurveButtonWidth, looks::kCurveButtonHeight, 2, true);
    for (size_t i = 1; i < looks::kButtonLooks.size(); ++i) {
        expectSpec(looks::kButtonLooks[i].strip, 20, 20, 2, true);
        if (looks::kButtonLooks[i].disabled != BitmapId::None)
            expectSpec(looks::kButtonLooks[i].disabled, 20, 20, 1, true);
    }
    for (int skin = 0; skin < 3; ++skin)
        for (int f = 0; f < layout::kFlapPictures; ++f) {
            // The panel draws its flap pictures into these same layout rectangles, so the sizes
            // must agree.
            expectSpec(flapPicture(BitmapId::EffectsFlap, skin, f), layout::kEffectsFlap.width(),
                       layout::kEffectsFlap.height(), 1, true);
            expectSpec(flapPicture(BitmapId::TrackingFlap, skin, f), layout::kTrackingFlap.width(),
                       layout::kTrackingFlap.height(), 1, true);
        }
    // Running left edge: strips must meet without gap or overlap and end at the keyboard's width.
    // After strips 46 and 28 wide, the third must start at 74.
    int x = 0;
    for (size_t i = 0; i < layout::kKeyStrips.size(); ++i) {
        const auto& strip = layout::kKeyStrips[i];
        expectSpec(layout::keyStripBitmap(i), strip.width, layout::kKeyboardHeight, layout::kStripFrames, false);
        EXPECT_EQ(strip.x, x);
        x += strip.width;
    }
    EXPECT_EQ(x, layout::kKeyboardWidth);
}

// Pure green appears only in keyed bitmaps; where a keyed picture is round or opens, the key
// shows through, and no anti-aliased fringe sits next to the key colour.
TEST(Artwork, KeyColourOnlyWhereTransparencyIsMeant)
{
    for (const auto& spec : kBitmaps) {
        SCOPED_TRACE(resourceOf(spec.id));
        const auto& image = decoded().at(resourceOf(spec.id));
        int keys = 0;
        int fringe = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x) {
                const auto c = image.getPixelAt(x, y);
                // A pixel blended with the key no longer matches it and would show as a green
                // edge. 60, 230, 60 counts as fringe; 90, 230, 60 does not.
                if (isKey(c))
                    ++keys;
                else if (c.getGreen() > 200 && c.getRed() < 80 && c.getBlue() < 80)
                    ++fringe;
            }
        EXPECT_EQ(fringe, 0);
        if (!spec.keyed) {
            EXPECT_EQ(keys, 0);
        }
    }
    // Round pictures: every frame's corner is transparent and its centre is not.
    using enum BitmapId;
    for (BitmapId id : {LargeKnob, MediumKnob, SmallKnob, TinyKnob, LargeKnobShadow, RedLed, AmberLed, RoundPush,
                        SmallRoundPush, ModulationJack}) {
        SCOPED_TRACE(resourceOf(id));
        const auto spec = *findSpec(id);
        const auto& image = decoded().at(resourceOf(id));
        // SmallKnob has 1472 / 64 = 23 rows a frame: frame 2 has its corner at row 46 and its
        // centre at column 12, row 57.
        const int fh = spec.height / spec.frames;
        for (int f = 0; f < spec.frames; ++f) {
            EXPECT_TRUE(isKey(image.getPixelAt(0, f * fh)));
            EXPECT_FALSE(isKey(image.getPixelAt(spec.width / 2, f * fh + fh / 2)));
        }
    }
    // Flaps: the closed lid covers its middle; an opened one leaves the bottom row to the key.
    for (int skin = 0; skin < 3; ++skin)
        for (BitmapId flap : {EffectsFlap, TrackingFlap}) {
            // For the effects flap, 175 x 125, this is pixel 87, 62; the bottom-row pixel tested
            // below is 87, 124.
            const auto& closed = decoded().at(resourceOf(flapPicture(flap, skin, 0)));
            EXPECT_FALSE(isKey(closed.getPixelAt(closed.getWidth() / 2, closed.getHeight() / 2)));
            for (int f = 1; f < layout::kFlapPictures; ++f) {
                const int32_t id = resourceOf(flapPicture(flap, skin, f));
                const auto& open = decoded().at(id);
                EXPECT_TRUE(isKey(open.getPixelAt(open.getWidth() / 2, open.getHeight() - 1))) << id;
            }
        }
    // The bypass marker leaves the socket visible around it.
    EXPECT_TRUE(isKey(decoded().at(resourceOf(BypassMarker)).getPixelAt(9, 0)));
}

// Compares two frames pixel by pixel and stops at the first difference. With 126 rows a frame,
// frame 4 starts at row 504.
bool sameFrame(const juce::Image& image, int a, int b)
{
    const int h = layout::kKeyboardHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, a * h + y) != image.getPixelAt(x, b * h + y))
                return false;
    return true;
}

// A strip lights each of its keys, and a note repeated in a strip lights the same key by
// either of its bits.
TEST(Artwork, KeyboardStripsLightTheirKeys)
{
    for (size_t i = 0; i < layout::kKeyStrips.size(); ++i) {
        const auto& strip = layout::kKeyStrips[i];
        SCOPED_TRACE(i);
        const auto& image = decoded().at(resourceOf(layout::keyStripBitmap(i)));
        // The frame number is a mask of lit keys: 4 for notes[0], 2 for notes[1] and 1 for
        // notes[2]. 4 >> bit gives 4, 2 and 1, and each must differ from frame 0, where no key is
        // lit.
        for (int bit = 0; bit < 3; ++bit)
            EXPECT_FALSE(sameFrame(image, 0, 4 >> bit));
        // The same note on the two low bits: frames 1, 2 and 3, which has both bits, must look
        // alike.
        if (strip.notes[1] == strip.notes[2]) {
            EXPECT_TRUE(sameFrame(image, 1, 2));
            EXPECT_TRUE(sameFrame(image, 1, 3));
        }
        // Likewise for the two high bits: 4, 2 and 4 + 2 = 6.
        if (strip.notes[0] == strip.notes[1]) {
            EXPECT_TRUE(sameFrame(image, 2, 4));
            EXPECT_TRUE(sameFrame(image, 2, 6));
        }
    }
}

} // namespace
} // namespace morvox::artwork
