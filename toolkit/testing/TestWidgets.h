/*
 * Concrete widgets that let a test see what the toolkit sends them. A Box turns input events into
 * lines of text and answers them with a fixed verdict, so a test can follow an event's route and
 * see what happens after a refusal. TestPanel and TestWindow give such boxes a parent of known
 * size, and the window also counts its openings.
 */
#pragma once
// For the toolkit's tests: a widget that fills its box and records what reaches it, a panel and a
// window.
#include "AComponent.h"

#include <functional>
#include <string>
#include <vector>

namespace morvox {

class Box : public AComponent
{
public:
    Box(int32_t x, int32_t y, int32_t w, int32_t h, CColor colour = kRedCColor, bool handles = true)
        : colour(colour), handles(handles)
    {
        setBounds(x, y, w, h);
    }

    // The far corner is one less than position plus size: a box 10 wide drawn at x 5 passes 5 and
    // 14.
    void draw(CDrawContext* c, int32_t x, int32_t y) override
    {
        ++draws;
        c->setFillColor(colour);
        c->fillRect(CRect(x, y, x + width_ - 1, y + height_ - 1));
    }
    bool onMouseDown(int32_t x, int32_t y, CButtonState) override { return note("down", x, y); }
    bool onMouseDragged(int32_t x, int32_t y, CButtonState) override { return note("drag", x, y); }
    bool onMouseUp(int32_t x, int32_t y) override { return note("up", x, y); }
    bool onMouseMoved(int32_t x, int32_t y, CButtonState) override { return note("move", x, y); }
    bool onMouseExited() override { return note("exit", 0, 0); }
    bool onWheel(int32_t x, int32_t y, float) override { return note("wheel", x, y); }
    bool onKeyDown(const VstKeyCode&) override { return note("key", 0, 0); }
    // The count rises before the callback runs, so onIdle already sees the current call included
    // in idles.
    void idle() override
    {
        ++idles;
        if (onIdle)
            onIdle();
    }

    // A press at 3,4 is stored as "down 3,4". Events without a position, exit and key, are stored
    // with 0,0.
    bool note(const char* what, int32_t x, int32_t y)
    {
        events.push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
        return handles;
    }

    CColor colour;
    bool handles;
    int draws = 0;
    int idles = 0;
    std::vector<std::string> events;
    std::function<void()> onIdle;
};

class TestPanel : public APanel
{
public:
    TestPanel(int32_t x, int32_t y, int32_t w, int32_t h, InstrumentInterface* owner = nullptr, GuiInterface* gui = nullptr)
        : APanel(owner, gui)
    {
        setBounds(x, y, w, h);
    }
};

class TestWindow : public AWindow
{
public:
    TestWindow(int32_t x, int32_t y, int32_t w, int32_t h, bool transient) : transient_(transient) { setBounds(x, y, w, h); }
    bool isTransient() const override { return transient_; }
    void onOpen() override { ++opens; }
    // White goes down first because APanel::draw paints over it afterwards.
    void draw(CDrawContext* c, int32_t x, int32_t y) override
    {
        c->setFillColor(kWhiteCColor);
        c->fillRect(CRect(x, y, x + width_ - 1, y + height_ - 1));
        APanel::draw(c, x, y);
    }
    int opens = 0;

private:
    bool transient_;
};

} // namespace morvox
