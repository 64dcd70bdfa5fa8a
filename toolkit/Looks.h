#pragma once
// The look records that GuiInterface hands to widgets: bitmap strips (frames stacked vertically)
// plus geometry. Keyed bitmaps draw with pure green (0, 255, 0) transparent. The records do not
// own their bitmaps (the bitmap cache does), except that a display style owns its font and a
// choice list its text buffers.
#include "Views.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvox {

struct SliderLook
{
    SliderLook(CBitmap* background, CBitmap* handle, int32_t width, int32_t height, int32_t handleRight,
               int32_t handleBottom, int32_t handleLeft, int32_t handleTop, int32_t travel, int32_t positions, CBitmap* glow);

    CBitmap* background;
    CBitmap* handle;
    CBitmap* glow;
    int32_t positions; // detents; 0 or less: continuous
    int32_t width;
    int32_t height;
    int32_t handleRight;
    int32_t handleBottom;
    int32_t handleLeft;
    int32_t handleTop;
    int32_t travel; // pixels between the value 1 and value 0 positions of the handle
    bool horizontal = false;
    int32_t backgroundSourceX = 0;
    bool stepOnClick = false;
};

struct KnobLook
{
    KnobLook(CBitmap* strip, int32_t width, int32_t height, int32_t frames, bool keyed, CBitmap* second);

    CBitmap* strip;
    CBitmap* second;
    int32_t width;
    int32_t height;
    int32_t frames;
    bool keyed;
    bool wraps = false;
    float arcStart = 0.5233333f; // radians clockwise from straight down
    float arcEnd = 5.7566667f;
    int32_t centreX;
    int32_t centreY;
    bool circularAllowed = true;
    bool reversed = false;
    bool stepOnClick = false;
    float defaultValue = 0.5f;
    int32_t doubleClickTime = 0; // ms; 0: no double click
    bool springBack = false;
};

struct SwitchLook
{
    SwitchLook(CBitmap* strip, int32_t width, int32_t height, int32_t positions, bool keyedDraw, CBitmap* second);

    CBitmap* strip;
    CBitmap* second;
    int32_t width;
    int32_t height;
    int32_t positions;
    bool keyedDraw;
    bool reversed = false;
    int32_t clickMode = 0; // 0: a click cycles; 1: a click sets the value from its height
    bool hasDisabledFrame; // the strip holds one more frame after the positions
};

struct JackLook
{
    JackLook(CBitmap* picture, int32_t width, int32_t height, bool keyedDraw, int32_t frames = 0);

    CBitmap* picture;
    CBitmap* second = nullptr;
    int32_t width;
    int32_t height;
    bool keyedDraw;
    int32_t frames;
    bool connectedFrame = false;
};

struct ButtonLook
{
    // A negative frame width is the strip's width, a negative height half the strip's height.
    ButtonLook(CBitmap* strip, int32_t frameWidth, int32_t frameHeight, CBitmap* overlay, CBitmap* disabled);

    // Vertical source offset of a frame.
    int32_t frameOffset(int32_t state, int32_t variant) const
    {
        return (variant < 0 ? state : variant + 2 * state) * frameHeight;
    }

    CBitmap* strip;
    CBitmap* overlay;
    CBitmap* disabled;
    int32_t frameWidth;
    int32_t frameHeight;
};

class ADisplayStyle
{
public:
    enum Alignment : int32_t { Left = 0, Centred = 1, Right = 2 };

    ADisplayStyle(CBitmap* background, int32_t width, int32_t height, int32_t fontSize, CColor fontColour,
                  int32_t alignment, int32_t fontStyle);
    ADisplayStyle(const ADisplayStyle& other);
    ADisplayStyle& operator=(const ADisplayStyle& other);
    virtual ~ADisplayStyle();

    CBitmap* background;
    int32_t width;
    int32_t height;
    int32_t fontSize;
    int32_t alignment;
    int32_t fontStyle;
    CColor fontColour;
    CFontDesc* font; // owned

private:
    void makeFont();
};

class ChoiceList
{
public:
    static constexpr size_t kTextSize = 64;

    // count empty texts (item i has id i).
    ChoiceList(int32_t count, CFontDesc* font, int32_t fontSize, int32_t fontStyle, CColor textColour,
               CColor disabledColour, CBitmap* background);
    // Adopts prepared texts.
    ChoiceList(std::vector<std::string> texts, CFontDesc* font, int32_t fontSize, int32_t fontStyle, CColor textColour,
               CColor disabledColour, CBitmap* background);
    // An empty list of items with ids.
    ChoiceList(CFontDesc* font, int32_t fontSize, int32_t fontStyle, CColor textColour, CColor disabledColour,
               CBitmap* background);

    // Only in items mode; a negative id becomes the current item count.
    void addItem(const std::string& text, int32_t id);
    // Text i (cut to 63 bytes), only in texts mode.
    void setText(int32_t index, const std::string& text);
    int32_t count() const;
    // Empty outside the list.
    std::string itemText(int32_t index) const;
    int32_t itemId(int32_t index) const;
    // -1 when no item has it.
    int32_t indexOfId(int32_t id) const;
    bool hasTexts() const { return textsMode_; }

    CFontDesc* font;
    int32_t fontSize;
    int32_t fontStyle;
    CColor textColour;
    CColor disabledColour;
    CBitmap* background;

private:
    bool textsMode_;
    std::vector<std::string> texts_;
    std::vector<std::pair<std::string, int32_t>> items_;
};

} // namespace morvox
