/*
 * Turns drawing calls into changes of a context's image by two routes. Bitmaps and offscreen
 * copies let clipBlit find the pixels that survive the clip and then write them row by row, while
 * points, thin lines and rectangles go through plot and fillSpan, which clip for themselves. The
 * other shapes build a juce::Path for strokeWithJuce or fillWithJuce, which set the same clip on a
 * juce::Graphics. The raw loops treat a pixel as one 32-bit word and rely on the clip lying inside
 * the image. Colours, pen, line width and clip are context state, so they must be set before the
 * call that uses them. A bitmap looks its resource up once, in its constructor, so the resource
 * must be registered before that.
 */
#include "Drawing.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

juce::Rectangle<int> toJuce(const CRect& r) { return {r.left, r.top, r.width(), r.height()}; }
juce::Colour toJuce(const CColor& c) { return juce::Colour(c.red, c.green, c.blue); }

// Does no bounds check of its own: callers clip first. The cast needs four bytes per pixel, which
// is why images are brought to ARGB.
inline uint32_t* pixelAt(juce::Image::BitmapData& data, CCoord x, CCoord y)
{
    return reinterpret_cast<uint32_t*>(data.getPixelPointer(x, y));
}

// Drops the alpha byte, so that keys compare by red, green and blue alone.
inline uint32_t rgbOf(uint32_t pixel) { return pixel & 0x00FFFFFFu; }

// An invalid image passes through unchanged, which is how a CBitmap for an unknown id ends up
// without one.
juce::Image asArgb(juce::Image image)
{
    if (!image.isValid() || image.getFormat() == juce::Image::ARGB)
        return image;
    return image.convertedToFormat(juce::Image::ARGB);
}

// The part of rect that lies inside clip and inside both images, with the source moved along.
struct BlitArea
{
    CRect dest;
    CPoint src;
};

// Returns false, with out untouched, when nothing is left to copy. Example: rect (4, 1, 8, 3) with
// src (0, 2), clip (0, 0, 6, 3) and a 4 x 4 source gives dest (4, 1, 6, 3) and src (0, 2).
bool clipBlit(CRect rect, CPoint src, const CRect& clip, int srcWidth, int srcHeight, BlitArea& out)
{
    CRect d = rect.intersected(clip);
    if (d.isEmpty())
        return false;
    // What the clip cuts off at the left or top must be skipped in the source too, or the picture
    // would slide along with the clip edge.
    CCoord sx = src.x + (d.left - rect.left);
    CCoord sy = src.y + (d.top - rect.top);
    // Keep the source inside its image.
    if (sx < 0) { d.left -= sx; sx = 0; }
    // A negative offset moves the destination edge inwards by the same amount: with sy = -2 and
    // d.top = 5, the copy starts at row 7 from source row 0.
    if (sy < 0) { d.top -= sy; sy = 0; }
    // Must come after the corrections above, since it measures from the moved left edge and source
    // column. An offset past the end of the source turns the rectangle inside out here, hence the
    // second test for emptiness.
    d.right = std::min(d.right, d.left + (srcWidth - sx));
    d.bottom = std::min(d.bottom, d.top + (srcHeight - sy));
    if (d.isEmpty())
        return false;
    out = {d, {sx, sy}};
    return true;
}

enum class BlitKind { Copy, Keyed, Blend };

// The key is used by Keyed and Blend, alpha by Blend only. The source's own alpha byte never
// weights a pixel. The context's draw mode plays no part, so bitmaps are not XORed.
void blit(const juce::Image& source, CDrawContext* context, const CRect& rect, const CPoint& offset, BlitKind kind,
          uint32_t key, uint8_t alpha)
{
    if (context == nullptr || !source.isValid())
        return;
    BlitArea area;
    if (!clipBlit(rect, offset, context->clipRect(), source.getWidth(), source.getHeight(), area))
        return;
    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(context->image(), juce::Image::BitmapData::readWrite);
    const int w = area.dest.width();
    const uint32_t a = alpha;
    for (CCoord y = area.dest.top; y < area.dest.bottom; ++y) {
        // The row pointer is fetched anew for each line because rows of an image may be padded.
        const auto* s = reinterpret_cast<const uint32_t*>(in.getPixelPointer(area.src.x, area.src.y + (y - area.dest.top)));
        uint32_t* d = pixelAt(out, area.dest.left, y);
        switch (kind) {
        case BlitKind::Copy:
            // Setting the alpha byte keeps the target opaque whatever the source holds.
            for (int i = 0; i < w; ++i)
                d[i] = s[i] | 0xFF000000u;
            break;
        case BlitKind::Keyed:
            for (int i = 0; i < w; ++i)
                if (rgbOf(s[i]) != key)
                    d[i] = s[i] | 0xFF000000u;
            break;
        case BlitKind::Blend:
            for (int i = 0; i < w; ++i) {
                if (rgbOf(s[i]) == key)
                    continue;
                uint32_t result = 0xFF000000u;
                // Blue, green and red in turn, matching the layout of pack. The weights add up to
                // 255, so a channel never exceeds 255 and cannot carry into its neighbour.
                // Division rounds down: source 200 over 100 at alpha 128 is 38300 / 255 = 150.
                for (int shift = 0; shift <= 16; shift += 8) {
                    const uint32_t sc = (s[i] >> shift) & 0xFFu;
                    const uint32_t dc = (d[i] >> shift) & 0xFFu;
                    result |= ((sc * a + dc * (255u - a)) / 255u) << shift;
                }
                d[i] = result;
            }
            break;
        }
    }
}

std::mutex resourceMutex;
// Does not lock, so callers must hold resourceMutex while they use the map. Being a local static,
// the map exists from the first call on, even one made during static initialisation.
std::map<int32_t, juce::Image>& resources()
{
    static std::map<int32_t, juce::Image> map;
    return map;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CFontDesc::CFontDesc(const std::string& name, CCoord size, int32_t style) : name_(name), size_(size), style_(style) {}

// The arguments win over the descriptor's own size and style, which are not read here; setFont
// fills in those defaults. A size of zero or less becomes 12.
juce::Font CFontDesc::toJuceFont(CCoord size, int32_t style) const
{
    int flags = juce::Font::plain;
    if (style & kBoldFace) flags |= juce::Font::bold;
    if (style & kItalicFace) flags |= juce::Font::italic;
    if (style & kUnderlineFace) flags |= juce::Font::underlined;
    const bool generic = name_.empty() || name_ == "Default" || name_ == "Arial";
    const juce::String face = generic ? juce::Font::getDefaultSansSerifFontName() : juce::String(name_);
    return juce::Font(face, float(size > 0 ? size : 12), flags);
}

// ---------------------------------------------------------------------------------------------

CBitmap::CBitmap(int32_t resourceId) : image_(asArgb(BitmapResources::find(resourceId))), resourceId_(resourceId) {}

// resourceId_ stays -1, marking a bitmap that did not come from the resources.
CBitmap::CBitmap(juce::Image image) : image_(asArgb(std::move(image))) {}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    blit(image_, context, rect, offset, BlitKind::Copy, 0, 255);
}

// The key goes through rgbOf just as the pixels do in blit; with pack's alpha byte left in, it
// would never match.
void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    blit(image_, context, rect, offset, keyed_ ? BlitKind::Keyed : BlitKind::Copy, rgbOf(CDrawContext::pack(transparent_)), 255);
}

// rgbOf yields at most 0x00FFFFFF, so the key 0xFFFFFFFF matches no pixel and every one is
// blended.
void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, uint8_t alpha)
{
    // An impossible key when the bitmap has none.
    blit(image_, context, rect, offset, BlitKind::Blend, keyed_ ? rgbOf(CDrawContext::pack(transparent_)) : 0xFFFFFFFFu, alpha);
}

// An id already present gets the new image. Bitmaps built earlier hold their own reference to the
// old one and keep drawing it.
void BitmapResources::add(int32_t resourceId, juce::Image image)
{
    const std::lock_guard<std::mutex> lock(resourceMutex);
    resources()[resourceId] = asArgb(std::move(image));
}

// Data that cannot be decoded gives an invalid image, which is stored and later looks just like an
// unknown id. The lock is left to add, as std::mutex must not be locked twice by one thread.
void BitmapResources::addPng(int32_t resourceId, const void* data, size_t size)
{
    add(resourceId, juce::ImageFileFormat::loadFrom(data, size));
}

void BitmapResources::remove(int32_t resourceId)
{
    const std::lock_guard<std::mutex> lock(resourceMutex);
    resources().erase(resourceId);
}

// Returns a handle that shares the stored pixels, not a copy of them.
juce::Image BitmapResources::find(int32_t resourceId)
{
    const std::lock_guard<std::mutex> lock(resourceMutex);
    const auto it = resources().find(resourceId);
    return it == resources().end() ? juce::Image() : it->second;
}

// ---------------------------------------------------------------------------------------------

CDrawContext::CDrawContext(juce::Image image) : image_(std::move(image))
{
    // In another format the loops would read and write pixels of the wrong size.
    jassert(image_.getFormat() == juce::Image::ARGB);
    resetClipRect();
    // toJuceFont returns a font by value, so the descriptor can be a temporary that needs no
    // forget().
    font_ = CFontDesc("Default", 12).toJuceFont(12, kNormalFace);
}

// Layout 0xFFRRGGBB, with the colour's alpha replaced: (70, 70, 255, 0) becomes 0xFF4646FF.
uint32_t CDrawContext::pack(const CColor& c)
{
    return 0xFF000000u | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | uint32_t(c.blue);
}

CColor CDrawContext::unpack(uint32_t p)
{
    return CColor{uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255};
}

// Together with resetClipRect this keeps clip_ inside the image, which plot and fillSpan depend on
// as their only bounds check.
void CDrawContext::setClipRect(const CRect& clip)
{
    const CRect bounds(0, 0, getWidth(), getHeight());
    clip_ = clip.intersected(bounds);
    if (clip_.isEmpty())
        clip_ = CRect(0, 0, 0, 0);
}

void CDrawContext::resetClipRect() { clip_ = CRect(0, 0, getWidth(), getHeight()); }

// A null font leaves the current one in place. The result is kept as a juce::Font, so the context
// holds no reference to the descriptor.
void CDrawContext::setFont(const CFontDesc* font, CCoord size, int32_t style)
{
    if (font == nullptr)
        return;
    font_ = font->toJuceFont(size > 0 ? size : font->getSize(), style >= 0 ? style : font->getStyle());
}

// XOR leaves the alpha byte alone so the image stays opaque: white over (10, 20, 30) gives (245,
// 235, 225), and a second time restores it.
void CDrawContext::plot(juce::Image::BitmapData& data, CCoord x, CCoord y, uint32_t pixel) const
{
    if (!clip_.pointInside(CPoint(x, y)))
        return;
    uint32_t* p = pixelAt(data, x, y);
    *p = drawMode_ == kXorMode ? (*p ^ (pixel & 0x00FFFFFFu)) : pixel;
}

// Takes a half-open rectangle, unlike drawRect, and clips it before any pixel pointer is formed.
void CDrawContext::fillSpan(juce::Image::BitmapData& data, CRect rect, const CColor& color) const
{
    rect = rect.intersected(clip_);
    if (rect.isEmpty())
        return;
    const uint32_t pixel = pack(color);
    for (CCoord y = rect.top; y < rect.bottom; ++y) {
        uint32_t* p = pixelAt(data, rect.left, y);
        if (drawMode_ == kXorMode)
            for (CCoord x = 0; x < rect.width(); ++x)
                p[x] ^= pixel & 0x00FFFFFFu;
        else
            std::fill(p, p + rect.width(), pixel);
    }
}

void CDrawContext::lineTo(const CPoint& to)
{
    const CPoint from = pen_;
    // Moved before drawing so that the early return for thick lines leaves the pen at the end
    // point too.
    pen_ = to;
    if (lineWidth_ > 1) {
        juce::Path path;
        // The half pixel puts the path through pixel centres.
        path.startNewSubPath(float(from.x) + 0.5f, float(from.y) + 0.5f);
        path.lineTo(float(to.x) + 0.5f, float(to.y) + 0.5f);
        strokeWithJuce(path);
        return;
    }
    // Bresenham, from included, to excluded.
    juce::Image::BitmapData data(image_, juce::Image::BitmapData::readWrite);
    const uint32_t pixel = pack(frameColor_);
    CCoord x = from.x, y = from.y;
    const CCoord dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
    const CCoord sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    CCoord err = dx + dy;
    int32_t step = 0;
    // From (0, 0) to (3, 1), err starts at 2 and the pixels are (0, 0), (1, 0) and (2, 1); the
    // loop stops on reaching (3, 1). Equal end points draw nothing.
    while (x != to.x || y != to.y) {
        // Any style but solid draws every other pixel, beginning with the start. The count
        // restarts with each call, so each segment of a polyline begins with a drawn pixel.
        if (lineStyle_ == kLineSolid || (step & 1) == 0)
            plot(data, x, y, pixel);
        ++step;
        const CCoord e2 = 2 * err;
        if (e2 >= dy) { err += dy; x += sx; }
        if (e2 <= dx) { err += dx; y += sy; }
    }
}

void CDrawContext::drawLines(const CPoint* points, int32_t count)
{
    if (points == nullptr || count < 2)
        return;
    // One path for the whole polyline lets juce join the segments; separate strokes would overlap
    // at the joints.
    if (lineWidth_ > 1) {
        juce::Path path;
        path.startNewSubPath(float(points[0].x) + 0.5f, float(points[0].y) + 0.5f);
        for (int32_t i = 1; i < count; ++i)
            path.lineTo(float(points[i].x) + 0.5f, float(points[i].y) + 0.5f);
        strokeWithJuce(path);
        // Leaves the pen where the lineTo calls of the thin route would.
        pen_ = points[count - 1];
        return;
    }
    moveTo(points[0]);
    for (int32_t i = 1; i < count; ++i)
        lineTo(points[i]);
}

void CDrawContext::drawPolygon(const CPoint* points, int32_t count, CDrawStyle style)
{
    if (points == nullptr || count < 2)
        return;
    juce::Path path;
    path.startNewSubPath(float(points[0].x) + 0.5f, float(points[0].y) + 0.5f);
    for (int32_t i = 1; i < count; ++i)
        path.lineTo(float(points[i].x) + 0.5f, float(points[i].y) + 0.5f);
    path.closeSubPath();
    // Filled first, so that the outline lies on top.
    if (style != kDrawStroked)
        fillWithJuce(path);
    if (style != kDrawFilled)
        strokeWithJuce(path);
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style)
{
    CRect rect = r;
    rect.normalize();
    juce::Image::BitmapData data(image_, juce::Image::BitmapData::readWrite);
    // From here on half-open: the right and bottom edges given by the caller are included by
    // adding one.
    const CRect covered(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    if (style != kDrawStroked) {
        // A framed fill keeps the frame's pixels for the frame (XOR must not touch them twice).
        const CRect inside = style == kDrawFilledAndStroked
            ? CRect(covered.left + lineWidth_, covered.top + lineWidth_, covered.right - lineWidth_, covered.bottom - lineWidth_)
            : covered;
        fillSpan(data, inside, fillColor_);
    }
    if (style == kDrawFilled)
        return;
    const CCoord w = std::min(lineWidth_, std::max(covered.width(), covered.height()));
    fillSpan(data, CRect(covered.left, covered.top, covered.right, covered.top + w), frameColor_);
    // The max keeps the bottom band below the top one. For a 10 x 6 box with line width 4, the top
    // covers rows 0 to 3 and the bottom starts at max(4, 2) = 4, so no row is XORed twice.
    fillSpan(data, CRect(covered.left, std::max(covered.top + w, covered.bottom - w), covered.right, covered.bottom), frameColor_);
    // The sides run only between the two bands, which already own the corners.
    fillSpan(data, CRect(covered.left, covered.top + w, covered.left + w, covered.bottom - w), frameColor_);
    fillSpan(data, CRect(std::max(covered.left + w, covered.right - w), covered.top + w, covered.right, covered.bottom - w), frameColor_);
}

void CDrawContext::drawEllipse(const CRect& r, CDrawStyle style)
{
    CRect rect = r;
    rect.normalize();
    juce::Path path;
    if (style != kDrawStroked) {
        // The fill spans whole pixels and the outline runs through their centres: for (0, 0, 99,
        // 19) the fill reaches from 0 to 100, the outline path from 0.5 to 99.5.
        path.addEllipse(float(rect.left), float(rect.top), float(rect.width() + 1), float(rect.height() + 1));
        fillWithJuce(path);
    }
    if (style != kDrawFilled) {
        // The path may still hold the ellipse of the fill.
        path.clear();
        path.addEllipse(float(rect.left) + 0.5f, float(rect.top) + 0.5f, float(rect.width()), float(rect.height()));
        strokeWithJuce(path);
    }
}

void CDrawContext::drawArc(const CRect& r, const CPoint& start, const CPoint& end)
{
    CRect rect = r;
    rect.normalize();
    // The centre of the box with both edges included, hence the extra half pixel.
    const float cx = (float(rect.left) + float(rect.right)) * 0.5f + 0.5f;
    const float cy = (float(rect.top) + float(rect.bottom)) * 0.5f + 0.5f;
    // juce angles grow clockwise from twelve o'clock; the arc runs counter-clockwise.
    const float from = std::atan2(float(start.x) + 0.5f - cx, cy - float(start.y) - 0.5f);
    float to = std::atan2(float(end.x) + 0.5f - cx, cy - float(end.y) - 0.5f);
    // The end angle must be the smaller one to run counter-clockwise. From three o'clock (pi/2) to
    // twelve (0) is already a quarter turn; the reverse becomes 0 to -3pi/2, three quarters. Equal
    // angles give the full ellipse.
    if (to >= from)
        to -= juce::MathConstants<float>::twoPi;
    juce::Path path;
    path.addCentredArc(cx, cy, float(rect.width()) * 0.5f, float(rect.height()) * 0.5f, 0.0f, from, to, true);
    strokeWithJuce(path);
}

// Uses the colour given, not the frame colour, but obeys clip and draw mode through plot.
void CDrawContext::drawPoint(const CPoint& point, const CColor& color)
{
    juce::Image::BitmapData data(image_, juce::Image::BitmapData::readWrite);
    plot(data, point.x, point.y, pack(color));
}

// Ignores the clip. Points outside the image read as black, which a caller cannot tell from a
// black pixel.
CColor CDrawContext::getPoint(const CPoint& point) const
{
    if (point.x < 0 || point.y < 0 || point.x >= image_.getWidth() || point.y >= image_.getHeight())
        return kBlackCColor;
    const juce::Image::BitmapData data(image_, juce::Image::BitmapData::readOnly);
    return unpack(*reinterpret_cast<const uint32_t*>(data.getPixelPointer(point.x, point.y)));
}

void CDrawContext::drawString(const std::string& text, const CRect& r, bool opaque, CHoriTxtAlign align)
{
    // r is half-open here while fillRect covers both edges, hence the -1. The background takes the
    // fill colour.
    if (opaque)
        fillRect(CRect(r.left, r.top, r.right - 1, r.bottom - 1));
    juce::Graphics g(image_);
    g.reduceClipRegion(toJuce(clip_));
    g.setColour(toJuce(fontColor_));
    g.setFont(font_);
    juce::Rectangle<int> box = toJuce(r);
    juce::Justification justification = juce::Justification::centred;
    if (align == kLeftText) {
        box.removeFromLeft(1);
        justification = juce::Justification::centredLeft;
    } else if (align == kRightText) {
        justification = juce::Justification::centredRight;
    }
    g.drawText(juce::String::fromUTF8(text.c_str()), box, justification, false);
}

CCoord CDrawContext::getStringWidth(const std::string& text) const
{
    // Rounded up, so that a fraction of a pixel is not lost from the width.
    return CCoord(std::ceil(font_.getStringWidthFloat(juce::String::fromUTF8(text.c_str()))));
}

// Uses the frame colour and does not consult drawMode_; XOR exists only in the pixel loops.
void CDrawContext::strokeWithJuce(const juce::Path& path)
{
    juce::Graphics g(image_);
    g.reduceClipRegion(toJuce(clip_));
    g.setColour(toJuce(frameColor_));
    const juce::PathStrokeType stroke{float(lineWidth_)};
    if (lineStyle_ == kLineOnOffDash) {
        const float dashes[] = {float(lineWidth_), float(lineWidth_)};
        juce::Path dashed;
        // Dashes and gaps are each as long as the line is wide. The result is already the outline
        // of the dashes, so it is filled rather than stroked.
        stroke.createDashedStroke(dashed, path, dashes, 2);
        g.fillPath(dashed);
        return;
    }
    g.strokePath(path, stroke);
}

void CDrawContext::fillWithJuce(const juce::Path& path)
{
    juce::Graphics g(image_);
    g.reduceClipRegion(toJuce(clip_));
    g.setColour(toJuce(fillColor_));
    g.fillPath(path);
}

// ---------------------------------------------------------------------------------------------

COffscreenContext::COffscreenContext(CFrame* /*frame*/, CCoord width, CCoord height, const CColor& background)
    : CDrawContext(juce::Image(juce::Image::ARGB, std::max<CCoord>(width, 1), std::max<CCoord>(height, 1), false,
                               juce::SoftwareImageType()))
{
    // The image was created uncleared, with at least one pixel each way, so every pixel has to be
    // written here.
    juce::Image::BitmapData data(image_, juce::Image::BitmapData::writeOnly);
    const uint32_t pixel = pack(background);
    for (int y = 0; y < image_.getHeight(); ++y) {
        uint32_t* p = pixelAt(data, 0, y);
        std::fill(p, p + image_.getWidth(), pixel);
    }
}

void COffscreenContext::copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset)
{
    if (dest == nullptr)
        return;
    blitPixels(image_, srcOffset.x, srcOffset.y, dest->image(), destRect, dest->clipRect());
}

// Copies whole words, alpha included, without conversion, so both images must be ARGB.
void blitPixels(const juce::Image& src, CCoord sx, CCoord sy, juce::Image& dest, CRect destRect, const CRect& clip)
{
    BlitArea area;
    // The caller's clip may reach beyond dest, and clipBlit checks only the source's size.
    const CRect bounded = clip.intersected(CRect(0, 0, dest.getWidth(), dest.getHeight()));
    if (!clipBlit(destRect, CPoint(sx, sy), bounded, src.getWidth(), src.getHeight(), area))
        return;
    const juce::Image::BitmapData in(src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out(dest, juce::Image::BitmapData::readWrite);
    const size_t bytes = size_t(area.dest.width()) * sizeof(uint32_t);
    for (CCoord y = area.dest.top; y < area.dest.bottom; ++y)
        std::memcpy(pixelAt(out, area.dest.left, y), in.getPixelPointer(area.src.x, area.src.y + (y - area.dest.top)), bytes);
}
