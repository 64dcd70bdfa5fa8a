#pragma once
// The value types of our VSTGUI layer: coordinates, rectangles, colours, mouse and key codes.
// Coordinates are 32-bit on every platform (the classic signatures used `long`, which is 64-bit
// on Linux).
#include <algorithm>
#include <cstdint>

using CCoord = int32_t;

struct CPoint
{
    CCoord x = 0;
    CCoord y = 0;

    constexpr CPoint() = default;
    constexpr CPoint(CCoord px, CCoord py) : x(px), y(py) {}
    constexpr CPoint& offset(CCoord dx, CCoord dy) { x += dx; y += dy; return *this; }
    constexpr bool operator==(const CPoint&) const = default;
};

// Half-open in x and y for bitmaps, copies, clips and hit tests; the primitive rectangle
// operations of CDrawContext cover both edges.
struct CRect
{
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
    {
    }

    // No rectangle at all, as the widget tree reports "nothing drawn".
    static constexpr CRect none() { return CRect(-1, -1, -1, -1); }

    constexpr CCoord width() const { return right - left; }
    constexpr CCoord height() const { return bottom - top; }
    constexpr CCoord getWidth() const { return width(); }
    constexpr CCoord getHeight() const { return height(); }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool isNone() const { return left == -1 && top == -1 && right == -1 && bottom == -1; }

    constexpr CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx; right += dx; top += dy; bottom += dy;
        return *this;
    }
    constexpr CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    constexpr CRect& setWidth(CCoord w) { right = left + w; return *this; }
    constexpr CRect& setHeight(CCoord h) { bottom = top + h; return *this; }
    constexpr CRect& normalize()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
        return *this;
    }

    constexpr bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    constexpr bool rectOverlap(const CRect& r) const
    {
        return !isEmpty() && !r.isEmpty() && r.left < right && left < r.right && r.top < bottom && top < r.bottom;
    }
    // The overlap of both; empty (possibly none) when they do not meet.
    constexpr CRect intersected(const CRect& r) const
    {
        if (!rectOverlap(r))
            return none();
        return CRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom));
    }
    // The bounding box of both; an empty side yields the other.
    constexpr CRect united(const CRect& r) const
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        return CRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom));
    }
    constexpr bool operator==(const CRect&) const = default;
};

struct CColor
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    constexpr bool operator==(const CColor&) const = default;
    constexpr bool sameRgb(const CColor& c) const { return red == c.red && green == c.green && blue == c.blue; }
};

constexpr CColor MakeCColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return CColor{r, g, b, a}; }

inline constexpr CColor kBlackCColor{0, 0, 0, 255};
inline constexpr CColor kWhiteCColor{255, 255, 255, 255};
inline constexpr CColor kGreyCColor{127, 127, 127, 255};
inline constexpr CColor kRedCColor{255, 0, 0, 255};
inline constexpr CColor kGreenCColor{0, 255, 0, 255};
inline constexpr CColor kBlueCColor{0, 0, 255, 255};
inline constexpr CColor kYellowCColor{255, 255, 0, 255};
// The key colour of transparent bitmaps.
inline constexpr CColor kTransparentKeyCColor{0, 255, 0, 0};

// Mouse buttons and modifiers as views receive them.
using CButtonState = int32_t;
enum : int32_t {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kDoubleClick = 1 << 10,
};

// What a view answers to a mouse event. Handled: the frame sends the moves and the release of
// this press to the view. DownHandledButDontNeedMovedOrUp: the press is taken and ends there.
enum CMouseEventResult : int32_t {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

enum CDrawMode : int32_t { kCopyMode = 0, kOrMode, kXorMode, kAntialias };
enum CLineStyle : int32_t { kLineSolid = 0, kLineOnOffDash };
enum CDrawStyle : int32_t { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CHoriTxtAlign : int32_t { kLeftText = 0, kCenterText, kRightText };
enum CTxtFace : int32_t { kNormalFace = 0, kBoldFace = 1 << 1, kItalicFace = 1 << 2, kUnderlineFace = 1 << 3 };

// A key as the host passes it: a character, or a virtual key, plus modifier bits.
struct VstKeyCode
{
    int32_t character = 0;
    uint8_t virt = 0;
    uint8_t modifier = 0;
};

enum VstVirtualKey : uint8_t {
    VKEY_BACK = 1, VKEY_TAB, VKEY_CLEAR, VKEY_RETURN, VKEY_PAUSE, VKEY_ESCAPE, VKEY_SPACE, VKEY_NEXT, VKEY_END,
    VKEY_HOME, VKEY_LEFT, VKEY_UP, VKEY_RIGHT, VKEY_DOWN, VKEY_PAGEUP, VKEY_PAGEDOWN, VKEY_SELECT, VKEY_PRINT,
    VKEY_ENTER, VKEY_SNAPSHOT, VKEY_INSERT, VKEY_DELETE, VKEY_HELP,
};

enum VstModifierKey : uint8_t {
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};
