/*
 * Builds the records that describe how widgets are drawn, and prepares what they refer to.
 * Constructors set the green key on the bitmaps that need it and work out geometry that was left
 * open, such as frame sizes and centres. A display style makes and releases its own font, while a
 * choice list works in one of two modes fixed by its constructor: plain texts addressed by index,
 * or items with ids of their own.
 */
#include "Looks.h"

#include "Receptors.h"

namespace morvox {

namespace {
// Keyed pictures let pure green show what lies under them.
CBitmap* withKey(CBitmap* bitmap, uint8_t alpha)
{
    // The key is set on the bitmap itself, not on a copy, so other users of the same bitmap get it
    // too. Null is passed through, which lets optional pictures be left out.
    if (bitmap != nullptr)
        bitmap->setTransparentColor(CColor{0, 255, 0, alpha});
    return bitmap;
}
} // namespace

// Truncates the state to an index: 2.7 gives 2, green. Below 0, from 4 up and for NaN it returns
// false and leaves colour untouched; the negated comparison is what catches NaN.
bool highlightColour(float state, CColor& colour)
{
    static constexpr CColor kColours[] = {{255, 0, 0, 255}, {255, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    // The sign first: truncation would make -0.5 the first colour.
    if (!(state >= 0.0f) || state >= 4.0f)
        return false;
    colour = kColours[int(state)];
    return true;
}

// The handle and glow are keyed because they lie over other pictures; the background is stored as
// it is.
SliderLook::SliderLook(CBitmap* background_, CBitmap* handle_, int32_t width_, int32_t height_, int32_t handleRight_,
                       int32_t handleBottom_, int32_t handleLeft_, int32_t handleTop_, int32_t travel_,
                       int32_t positions_, CBitmap* glow_)
    : background(background_), handle(withKey(handle_, 0)), glow(withKey(glow_, 0)), positions(positions_), width(width_),
      height(height_), handleRight(handleRight_), handleBottom(handleBottom_), handleLeft(handleLeft_),
      handleTop(handleTop_), travel(travel_)
{
}

// Only the strip depends on keyed; a second picture gets the key regardless. The centre is an
// integer half, so a width of 41 gives 20.
KnobLook::KnobLook(CBitmap* strip_, int32_t width_, int32_t height_, int32_t frames_, bool keyed_, CBitmap* second_)
    : strip(keyed_ ? withKey(strip_, 0) : strip_), second(withKey(second_, 0)), width(width_), height(height_),
      frames(frames_), keyed(keyed_), centreX(width_ / 2), centreY(height_ / 2)
{
}

// The extra frame is found from the strip's height: with 3 positions of 20 pixels, a strip of 80
// has one and a strip of 60 has none.
SwitchLook::SwitchLook(CBitmap* strip_, int32_t width_, int32_t height_, int32_t positions_, bool keyedDraw_,
                       CBitmap* second_)
    : strip(withKey(strip_, 0)), second(withKey(second_, 0)), width(width_), height(height_), positions(positions_),
      keyedDraw(keyedDraw_),
      hasDisabledFrame(strip_ != nullptr && strip_->getHeight() > positions_ * height_)
{
}

JackLook::JackLook(CBitmap* picture_, int32_t width_, int32_t height_, bool keyedDraw_, int32_t frames_)
    : picture(withKey(picture_, 255)), width(width_), height(height_), keyedDraw(keyedDraw_), frames(frames_)
{
}

// With both sizes negative, a strip of 64 by 40 gives frames of 64 by 20. Without a strip there is
// nothing to measure, and a negative size stays as passed.
ButtonLook::ButtonLook(CBitmap* strip_, int32_t frameWidth_, int32_t frameHeight_, CBitmap* overlay_, CBitmap* disabled_)
    : strip(withKey(strip_, 0)), overlay(withKey(overlay_, 0)), disabled(disabled_),
      frameWidth(frameWidth_ < 0 && strip_ != nullptr ? strip_->getWidth() : frameWidth_),
      frameHeight(frameHeight_ < 0 && strip_ != nullptr ? strip_->getHeight() / 2 : frameHeight_)
{
}

ADisplayStyle::ADisplayStyle(CBitmap* background_, int32_t width_, int32_t height_, int32_t fontSize_,
                             CColor fontColour_, int32_t alignment_, int32_t fontStyle_)
    : background(background_), width(width_), height(height_), fontSize(fontSize_), alignment(alignment_),
      fontStyle(fontStyle_), fontColour(fontColour_), font(nullptr)
{
    // Reads the size and style set above, and needs font to be null on this first call, or it
    // would release an indeterminate pointer.
    makeFont();
}

// Makes a font of its own instead of copying the pointer; otherwise both destructors would release
// the same one.
ADisplayStyle::ADisplayStyle(const ADisplayStyle& o)
    : background(o.background), width(o.width), height(o.height), fontSize(o.fontSize), alignment(o.alignment),
      fontStyle(o.fontStyle), fontColour(o.fontColour), font(nullptr)
{
    makeFont();
}

ADisplayStyle& ADisplayStyle::operator=(const ADisplayStyle& o)
{
    if (this == &o)
        return *this;
    background = o.background;
    width = o.width;
    height = o.height;
    fontSize = o.fontSize;
    alignment = o.alignment;
    fontStyle = o.fontStyle;
    fontColour = o.fontColour;
    // Comes after the size and style are copied, since the new font is built from them; the old
    // one is released inside.
    makeFont();
    return *this;
}

ADisplayStyle::~ADisplayStyle()
{
    if (font != nullptr)
        font->forget();
}

void ADisplayStyle::makeFont()
{
    if (font != nullptr)
        font->forget();
    font = new CFontDesc("Default", fontSize, fontStyle);
}

ChoiceList::ChoiceList(int32_t count_, CFontDesc* font_, int32_t fontSize_, int32_t fontStyle_, CColor textColour_,
                       CColor disabledColour_, CBitmap* background_)
    : font(font_), fontSize(fontSize_), fontStyle(fontStyle_), textColour(textColour_), disabledColour(disabledColour_),
      background(background_), textsMode_(true), texts_(size_t(count_ > 0 ? count_ : 0))
{
}

ChoiceList::ChoiceList(std::vector<std::string> texts, CFontDesc* font_, int32_t fontSize_, int32_t fontStyle_,
                       CColor textColour_, CColor disabledColour_, CBitmap* background_)
    : font(font_), fontSize(fontSize_), fontStyle(fontStyle_), textColour(textColour_), disabledColour(disabledColour_),
      background(background_), textsMode_(true), texts_(std::move(texts))
{
    // Leaves room for a terminator within kTextSize: 63 bytes are kept whole, 64 are cut to 63.
    for (auto& text : texts_)
        if (text.size() >= kTextSize)
            text.resize(kTextSize - 1);
}

ChoiceList::ChoiceList(CFontDesc* font_, int32_t fontSize_, int32_t fontStyle_, CColor textColour_,
                       CColor disabledColour_, CBitmap* background_)
    : font(font_), fontSize(fontSize_), fontStyle(fontStyle_), textColour(textColour_), disabledColour(disabledColour_),
      background(background_), textsMode_(false)
{
}

void ChoiceList::addItem(const std::string& text, int32_t id)
{
    if (textsMode_)
        return;
    // Ids are not checked for duplicates. After one item with id 5, an item added with -1 gets id
    // 1.
    items_.emplace_back(text, id < 0 ? int32_t(items_.size()) : id);
}

// Calls in items mode or with an index outside the list are ignored, so the number of texts never
// changes here.
void ChoiceList::setText(int32_t index, const std::string& text)
{
    if (!textsMode_ || index < 0 || index >= count())
        return;
    texts_[size_t(index)] = text.substr(0, kTextSize - 1);
}

int32_t ChoiceList::count() const { return textsMode_ ? int32_t(texts_.size()) : int32_t(items_.size()); }

std::string ChoiceList::itemText(int32_t index) const
{
    if (index < 0 || index >= count())
        return {};
    return textsMode_ ? texts_[size_t(index)] : items_[size_t(index)].first;
}

int32_t ChoiceList::itemId(int32_t index) const
{
    // In texts mode index and id are the same number, returned without a range check; indexOfId
    // does likewise.
    if (textsMode_)
        return index;
    return index >= 0 && index < count() ? items_[size_t(index)].second : -1;
}

int32_t ChoiceList::indexOfId(int32_t id) const
{
    if (textsMode_)
        return id;
    // The first match wins, so a later item with the same id cannot be found this way.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].second == id)
            return int32_t(i);
    return -1;
}

} // namespace morvox
