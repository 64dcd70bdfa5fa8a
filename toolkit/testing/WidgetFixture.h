#pragma once
// For the widget tests: the fake instrument with its notice table and binding object, a hand
// clock, a root panel below a frame at the editor's layout, and strips whose frames tell
// themselves apart by colour (frame i is (i * 8, 40, 200)).
#include "AFrame.h"
#include "Clock.h"
#include "FakeInstrumentInterface.h"
#include "GuiInterface.h"
#include "TestWidgets.h"

#include <gtest/gtest.h>

namespace morvox {

inline CColor frameColour(int32_t i) { return CColor{uint8_t(i * 8), 40, 200, 255}; }

// A strip of frames stacked vertically.
inline CBitmap* makeStrip(int32_t w, int32_t h, int32_t frames)
{
    juce::Image image(juce::Image::ARGB, w, h * frames, false);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const CColor c = frameColour(i);
                image.setPixelAt(x, i * h + y, juce::Colour(c.red, c.green, c.blue));
            }
    return new CBitmap(image);
}

class WidgetFixture : public ::testing::Test
{
protected:
    WidgetFixture() : owner(&notices), use(clock), cframe(CRect(0, 0, 920, 527))
    {
        owner.setGuiInterface(&gui);
        gui.setInstrumentInterface(&owner);
        frame = new AFrame(CRect(0, 27, 920, 527), nullptr, 0, CPoint(0, 0), &cframe, &owner, &gui);
        cframe.addView(frame);
        cframe.setMenuPresenter(&menus);
        root = frame->setRootPanel(std::make_unique<TestPanel>(0, 0, 920, 1093, &owner, &gui));
    }
    ~WidgetFixture() override
    {
        cframe.removeAll(true); // the frame and its tree go before the binding object
        for (CBitmap* b : bitmaps)
            b->forget();
    }

    CBitmap* strip(int32_t w, int32_t h, int32_t frames)
    {
        bitmaps.push_back(makeStrip(w, h, frames));
        return bitmaps.back();
    }
    // The calls the widgets made, without parameter reads.
    std::vector<FakeInstrumentInterface::Call> takeCalls()
    {
        auto calls = std::move(owner.calls);
        owner.calls.clear();
        return calls;
    }
    // Every gesture ends, on the id it began with, and writes only inside a gesture.
    static void expectBracketed(const std::vector<FakeInstrumentInterface::Call>& calls)
    {
        int32_t open = -1;
        for (const auto& c : calls) {
            if (c.what == "begin") {
                EXPECT_EQ(open, -1) << "a gesture began inside another";
                open = c.id;
            } else if (c.what == "end") {
                EXPECT_EQ(open, c.id) << "a gesture ended that was not open";
                open = -1;
            } else if (c.what == "set") {
                EXPECT_EQ(open, c.id) << "a write outside its gesture";
            }
        }
        EXPECT_EQ(open, -1) << "a gesture stayed open";
    }
    CColor drawnAt(AComponent* widget, int32_t dx, int32_t dy)
    {
        COffscreenContext c(nullptr, 920, 1093, kBlackCColor);
        root->draw(&c, 0, 0);
        return c.getPoint({widget->getAbsoluteX(false) + dx, widget->getAbsoluteY(false) + dy});
    }

    ParameterNotices notices;
    FakeInstrumentInterface owner;
    GuiInterface gui;
    ManualClock clock;
    ScopedClock use;
    TestMenuPresenter menus;
    CFrame cframe;
    AFrame* frame;
    TestPanel* root;
    std::vector<CBitmap*> bitmaps;
};

using Call = FakeInstrumentInterface::Call;
using Calls = std::vector<Call>;

} // namespace morvox
