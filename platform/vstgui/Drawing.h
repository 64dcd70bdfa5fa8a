#pragma once
// Draw contexts and bitmaps of our VSTGUI layer. Every context draws into a juce::Image of our
// own (ARGB, always opaque), so that drawing works without a display and can be checked pixel by
// pixel. Bitmap blits, keyed transparency, axis-aligned rectangles, one-pixel lines and XOR are
// exact pixel loops; thick lines, polygons, ellipses, arcs and text go through juce::Graphics.
//
// Pixel rules:
// - Clip, bitmap and copy rectangles are half-open: (l, t, r, b) covers r - l by b - t pixels.
// - drawRect, fillRect and drawEllipse cover both edges: (0, 0, 99, 19) is 100 x 20 pixels.
// - A one-pixel line covers its start and not its end point, so that a polyline draws each
//   joint once (and XOR drawn twice restores the picture).
// - setClipRect replaces the clip (within the image); it does not intersect with the previous.
// - The alpha byte of a colour is ignored for strokes, fills and text.
#include "CBaseObject.h"
#include "VstGuiTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

class CFrame;
class CDrawContext;

class CFontDesc : public CBaseObject
{
public:
    // "Default" and "Arial" are the system's sans-serif face; size is the pixel height.
    CFontDesc(const std::string& name, CCoord size, int32_t style = kNormalFace);

    const std::string& getName() const { return name_; }
    CCoord getSize() const { return size_; }
    int32_t getStyle() const { return style_; }
    juce::Font toJuceFont(CCoord size, int32_t style) const;

private:
    std::string name_;
    CCoord size_;
    int32_t style_;
};

class CBitmap : public CBaseObject
{
public:
    // From the plug-in's bitmap resources; an unknown id gives a bitmap without an image, which
    // draws nothing.
    explicit CBitmap(int32_t resourceId);
    explicit CBitmap(juce::Image image);

    int32_t getResourceId() const { return resourceId_; }
    CCoord getWidth() const { return image_.isValid() ? image_.getWidth() : 0; }
    CCoord getHeight() const { return image_.isValid() ? image_.getHeight() : 0; }
    bool isLoaded() const { return image_.isValid(); }
    const juce::Image& image() const { return image_; }

    // Pixels of this colour's red, green and blue are skipped by drawTransparent (the key's
    // alpha does not matter). Without one, drawTransparent copies every pixel.
    void setTransparentColor(const CColor& color) { transparent_ = color; keyed_ = true; }
    CColor getTransparentColor() const { return transparent_; }
    bool hasTransparentColor() const { return keyed_; }

    // Source pixels from offset are copied into rect, clipped to the context's clip.
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
    void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
    // dst = (src * alpha + dst * (255 - alpha)) / 255 per channel; keyed pixels stay transparent.
    void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(), uint8_t alpha = 128);

private:
    juce::Image image_;
    int32_t resourceId_ = -1;
    CColor transparent_ = kBlackCColor;
    bool keyed_ = false;
};

// The plug-in library's bitmaps by resource id. Registered once (the artwork is made by our
// generator and built into the library); looked up by CBitmap.
namespace BitmapResources {
void add(int32_t resourceId, juce::Image image);
void addPng(int32_t resourceId, const void* data, size_t size);
void remove(int32_t resourceId);
juce::Image find(int32_t resourceId);
} // namespace BitmapResources

class CDrawContext : public CBaseObject
{
public:
    // Draws into image (which must be ARGB), sharing its pixels.
    explicit CDrawContext(juce::Image image);

    juce::Image& image() { return image_; }
    CCoord getWidth() const { return image_.getWidth(); }
    CCoord getHeight() const { return image_.getHeight(); }

    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const { clip = clip_; return clip; }
    const CRect& clipRect() const { return clip_; }
    void resetClipRect();

    void setFrameColor(const CColor& color) { frameColor_ = color; }
    void setFillColor(const CColor& color) { fillColor_ = color; }
    void setFontColor(const CColor& color) { fontColor_ = color; }
    CColor getFrameColor() const { return frameColor_; }
    CColor getFillColor() const { return fillColor_; }
    CColor getFontColor() const { return fontColor_; }
    void setLineWidth(CCoord width) { lineWidth_ = width < 1 ? 1 : width; }
    CCoord getLineWidth() const { return lineWidth_; }
    void setLineStyle(CLineStyle style) { lineStyle_ = style; }
    CLineStyle getLineStyle() const { return lineStyle_; }
    void setDrawMode(CDrawMode mode) { drawMode_ = mode; }
    CDrawMode getDrawMode() const { return drawMode_; }
    // size 0 and style -1 keep the font's own.
    void setFont(const CFontDesc* font, CCoord size = 0, int32_t style = -1);

    void moveTo(const CPoint& point) { pen_ = point; }
    void lineTo(const CPoint& point);
    void drawLine(const CPoint& from, const CPoint& to) { moveTo(from); lineTo(to); }
    void drawLines(const CPoint* points, int32_t count); // a polyline through count points
    void drawPolygon(const CPoint* points, int32_t count, CDrawStyle style = kDrawStroked);
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& rect) { drawRect(rect, kDrawFilled); }
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    void fillEllipse(const CRect& rect) { drawEllipse(rect, kDrawFilled); }
    // The arc of the ellipse in rect from the ray through start to the ray through end,
    // counter-clockwise on screen.
    void drawArc(const CRect& rect, const CPoint& start, const CPoint& end);
    void drawPoint(const CPoint& point, const CColor& color);
    CColor getPoint(const CPoint& point) const;

    // One line of text in rect, vertically centred; left text is indented by one pixel.
    void drawString(const std::string& text, const CRect& rect, bool opaque = false, CHoriTxtAlign align = kCenterText);
    CCoord getStringWidth(const std::string& text) const;

    // Pixel helpers shared with the bitmaps and offscreens.
    static uint32_t pack(const CColor& color);
    static CColor unpack(uint32_t pixel);

protected:
    void plot(juce::Image::BitmapData& data, CCoord x, CCoord y, uint32_t pixel) const;
    void fillSpan(juce::Image::BitmapData& data, CRect rect, const CColor& color) const;
    void strokeWithJuce(const juce::Path& path);
    void fillWithJuce(const juce::Path& path);

    juce::Image image_;
    CRect clip_;
    CColor frameColor_ = kBlackCColor;
    CColor fillColor_ = kWhiteCColor;
    CColor fontColor_ = kBlackCColor;
    CCoord lineWidth_ = 1;
    CLineStyle lineStyle_ = kLineSolid;
    CDrawMode drawMode_ = kCopyMode;
    juce::Font font_;
    CPoint pen_;
};

// A context with an image of its own.
class COffscreenContext : public CDrawContext
{
public:
    COffscreenContext(CFrame* frame, CCoord width, CCoord height, const CColor& background = kBlackCColor);

    // Plain copy of this image from srcOffset into destRect of dest, clipped to dest's clip.
    void copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset = CPoint());
};

// Copies width x height pixels from src at (sx, sy) to dest at (dx, dy), clipped to clip and both
// images' bounds.
void blitPixels(const juce::Image& src, CCoord sx, CCoord sy, juce::Image& dest, CRect destRect, const CRect& clip);
