// Draws every bitmap of the plug-in library and writes them as PNG files and as one C++ source
// that embeds them. Run at build time:
//   morvox_artwork_generator <png folder> <source to write> <font folder>
#include "ArtworkCatalogue.h"
#include "PanelLayout.h"
#include "Paint.h"
#include "Painters.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace morvox::artwork {
namespace {

// Skins are numbered 0 to 2. The id ranges in paint() are sized from this, so it has to agree with
// the catalogue's three skins.
constexpr int kSkins = 3;

bool isKeyStrip(BitmapId id)
{
    // The range is half open: nthOf() with the strip count names the first id after the last
    // strip.
    return id >= BitmapId::KeyStrip && id < nthOf(BitmapId::KeyStrip, int(layout::kKeyStrips.size()));
}

// Skins and flaps by their place in the runs of each skin.
juce::Image paintSkinPart(BitmapId id)
{
    // Tries every skin and picture, so how the ids are laid out stays the business of skinBitmap()
    // and flapPicture().
    for (int skin = 0; skin < kSkins; ++skin) {
        if (id == skinBitmap(skin))
            return paintSkin(skin);
        for (int picture = 0; picture < layout::kFlapPictures; ++picture) {
            if (id == flapPicture(BitmapId::EffectsFlap, skin, picture))
                return paintFlap(skin, false, picture);
            if (id == flapPicture(BitmapId::TrackingFlap, skin, picture))
                return paintFlap(skin, true, picture);
        }
    }
    return {};
}

// Picks the painter by id ranges, so the order of BitmapId decides which painter an entry gets.
// The last test has no upper bound: a new group of ids above LearnRangeHandle must be tested
// before it. An id that matches nothing returns an invalid image, which main() reports as 0 x 0
// and refuses.
juce::Image paint(const BitmapSpec& spec)
{
    using enum BitmapId;
    const BitmapId id = spec.id;
    if (id >= Skin && id < nthOf(Skin, kSkins * kSkinStride))
        return paintSkinPart(id);
    if (id == CurveWindow)
        return paintCurveWindow();
    if (id >= EffectHandle && id <= SideSelectorTipGlow)
        return paintSliderHandle(id);
    if ((id >= LargeKnob && id <= TinyKnobShadow) || id == ToggleLever)
        return paintKnobStrip(id);
    if ((id >= RoundPush && id <= nthOf(InvertLever, kSkins - 1)) || id == RedLed || id == AmberLed)
        return paintSwitchStrip(id);
    if (id == BypassMarker || id == ModulationJack)
        return paintJack(id);
    if (id >= CurveButton && id <= RedoDisabled)
        return paintButton(id);
    if (isKeyStrip(id))
        return paintKeyStrip(id);
    if (id >= Save && id <= SoundMap)
        return paintToolbar(id);
    if (id >= LearnRangeHandle)
        return paintLearn(id);
    return {};
}

// Bytes as a string literal: printable characters as they are, the rest as three-digit octal.
void writeLiteral(std::ostream& out, const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const unsigned char*>(data.getData());
    int column = 0;
    out << "    \"";
    for (size_t i = 0; i < data.getSize(); ++i) {
        const unsigned char c = bytes[i];
        // A quote or backslash would break the literal, and two question marks can begin a
        // trigraph.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '?') {
            out << char(c);
            ++column;
        } else {
            char escaped[5];
            // Three digits every time, because an octal escape takes up to three: byte 1 followed
            // by the character 7 becomes \0017, while \17 would be read as one byte. The buffer
            // fits the backslash, three digits and the final zero.
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out << escaped;
            column += 4;
        }
        // Splits between whole bytes, and only if more follow; adjacent literals join into one. A
        // line holds at most 109 + 4 = 113 characters of data.
        if (column >= 110 && i + 1 < data.getSize()) {
            out << "\"\n    \"";
            column = 0;
        }
    }
    out << "\"";
}

// One picture of every small bitmap (up to eight frames of each strip), enlarged, with the key
// colour shown as grey, for looking over the artwork.
juce::Image contactSheet(const std::vector<std::pair<BitmapSpec, juce::Image>>& bitmaps)
{
    constexpr int kScale = 2;
    constexpr int kWidth = 1800;
    juce::Image sheet(juce::Image::ARGB, kWidth, 4000, true, juce::SoftwareImageType());
    juce::Graphics g(sheet);
    g.fillAll(juce::Colour(0xFF808080));
    int x = 4;
    int y = 4;
    int rowHeight = 0;
    for (const auto& [spec, image] : bitmaps) {
        // Keeps the flaps of skin 0 and drops those of the other two.
        const bool otherFlap = spec.id > skinBitmap(1) && spec.id < nthOf(BitmapId::Skin, kSkins * kSkinStride);
        // The limit is 40000 pixels a frame: an effects flap with 175 x 125 = 21875 gets in, the
        // curve window with 450 x 299 = 134550 does not. Key strips are drawn together at the end.
        if (spec.width * spec.height / spec.frames > 200 * 200 || isKeyStrip(spec.id) || otherFlap)
            continue;
        const int frameHeight = spec.height / spec.frames;
        const int shown = std::min<int>(spec.frames, 8);
        // Leaves one spare pixel between frames: two frames 11 wide give (22 + 1) * 2 = 46.
        const int w = (spec.width * shown + shown - 1) * kScale;
        const int h = frameHeight * kScale;
        if (x + w > kWidth) {
            x = 4;
            y += rowHeight + 6;
            rowHeight = 0;
        }
        for (int k = 0; k < shown; ++k) {
            // Spreads the shown frames from first to last: of 64 frames, 8 are taken in steps of
            // 63 / 7 = 9, from 0 to 63. A single frame would divide by zero.
            const int frame = shown > 1 ? k * (spec.frames - 1) / (shown - 1) : 0;
            // A clipped image shares its pixels with the source, so it is copied before the key is
            // painted over; otherwise the painted bitmap itself would change.
            juce::Image part = image.getClippedImage({0, frame * frameHeight, spec.width, frameHeight}).createCopy();
            for (int py = 0; py < part.getHeight(); ++py)
                for (int px = 0; px < part.getWidth(); ++px)
                    if (part.getPixelAt(px, py).getARGB() == kKey.getARGB())
                        part.setPixelAt(px, py, ((px + py) & 1) ? juce::Colour(0xFF9A9A9A) : juce::Colour(0xFFB0B0B0));
            g.drawImage(part, x + k * (spec.width + 1) * kScale, y, spec.width * kScale, h, 0, 0, spec.width, frameHeight);
        }
        x += w + 8;
        rowHeight = std::max(rowHeight, h);
    }
    // The keyboard assembled from its strips, released and with some keys down.
    y += rowHeight + 10;
    for (int row = 0; row < 2; ++row) {
        int kx = 4;
        for (const auto& [spec, image] : bitmaps)
            if (isKeyStrip(spec.id)) {
                const int id = resourceOf(spec.id);
                // Masks of lit keys: 5 lights the first and third key (4 + 1), 2 the middle one, 0
                // none.
                const int frame = row == 0 ? 0 : (id % 3 == 0 ? 5 : (id % 3 == 1 ? 2 : 0));
                g.drawImage(image, kx, y, spec.width, 126, 0, frame * 126, spec.width, 126);
                kx += spec.width;
            }
        y += 130;
    }
    // Cuts the sheet to the rows in use, 4000 at most.
    return sheet.getClippedImage({0, 0, kWidth, std::min(4000, y + 4)}).createCopy();
}

} // namespace
} // namespace morvox::artwork

// Returns 2 for wrong arguments, 1 for a failure and 0 when done. PNG files are written as each
// bitmap is painted, but the source is gathered in memory and written last, so a bitmap that fails
// leaves an earlier source file untouched.
int main(int argc, char** argv)
{
    using namespace morvox::artwork;
    if (argc != 4) {
        std::cerr << "usage: morvox_artwork_generator <png folder> <source to write> <font folder>\n";
        return 2;
    }
    std::string error;
    if (!Fonts::load(argv[3], error)) {
        std::cerr << "morvox_artwork_generator: " << error << "\n";
        return 1;
    }
    const juce::File folder(argv[1]);
    folder.createDirectory();
    std::ostringstream source;
    source << "// Generated by morvox_artwork_generator: the plug-in's bitmaps as PNG data.\n"
              "#include \"Artwork.h\"\n\nnamespace morvox::artwork {\nnamespace {\n\n";
    std::vector<std::pair<BitmapSpec, juce::Image>> painted;
    for (const auto& spec : kBitmaps) {
        const juce::Image image = paint(spec);
        // Frames are found by the catalogue's sizes, so a picture of another size must not be
        // embedded.
        if (!image.isValid() || image.getWidth() != spec.width || image.getHeight() != spec.height) {
            std::cerr << "morvox_artwork_generator: bitmap " << resourceOf(spec.id) << " came out "
                      << (image.isValid() ? image.getWidth() : 0) << " x " << (image.isValid() ? image.getHeight() : 0)
                      << ", wanted " << spec.width << " x " << spec.height << "\n";
            return 1;
        }
        // Opaque RGB: the key colour, not an alpha channel, carries transparency.
        juce::Image rgb(juce::Image::RGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
        {
            juce::Graphics g(rgb);
            g.drawImageAt(image, 0, 0);
        }
        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (!format.writeImageToStream(rgb, png)) {
            std::cerr << "morvox_artwork_generator: cannot encode bitmap " << resourceOf(spec.id) << "\n";
            return 1;
        }
        const auto file = folder.getChildFile(juce::String(resourceOf(spec.id)) + ".png");
        if (!file.replaceWithData(png.getData(), png.getDataSize())) {
            std::cerr << "morvox_artwork_generator: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        painted.emplace_back(spec, image);
        source << "const char k" << resourceOf(spec.id) << "[] =\n";
        writeLiteral(source, png.getMemoryBlock());
        source << ";\n\n";
    }
    source << "} // namespace\n\nconst std::array<EmbeddedBitmap, " << kBitmaps.size() << "> kEmbeddedBitmaps{{\n";
    for (const auto& spec : kBitmaps) {
        const int32_t id = resourceOf(spec.id);
        // The - 1 drops the zero byte that ends a string literal and is not part of the PNG.
        // Entries keep the catalogue's order.
        source << "    {" << id << ", reinterpret_cast<const unsigned char*>(k" << id << "), sizeof k" << id << " - 1},\n";
    }
    source << "}};\n\n} // namespace morvox::artwork\n";
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream(contactSheet(painted), png);
        folder.getChildFile("contact-sheet.png").replaceWithData(png.getData(), png.getDataSize());
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source.str();
    // Catches a file that could not be opened as well as a failed write.
    if (!out) {
        std::cerr << "morvox_artwork_generator: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
