// Redrawing the widget tree at the editor's size: the whole panel, and one knob.
#include "AFrame.h"

#include <benchmark/benchmark.h>

namespace {

using namespace morvox;

// A knob-like widget: one keyed frame of a 40 x 40 strip.
class StripWidget : public AComponent
{
public:
    StripWidget(CBitmap* strip, int x, int y) : strip_(strip) { setBounds(x, y, 40, 40); }
    void draw(CDrawContext* c, int32_t x, int32_t y) override
    {
        // The strip is one column of 32 frames, each 40 pixels high, so frame 5 starts 200 pixels
        // down.
        strip_->drawTransparent(c, boxAt(x, y, 40, 40), CPoint(0, 40 * frame_));
    }
    void step()
    {
        // Wraps from 31 to 0; the largest offset, 1240, still leaves a whole frame inside the 1280
        // pixel strip.
        frame_ = (frame_ + 1) % 32;
        invalidate();
    }

private:
    CBitmap* strip_;
    int frame_ = 0;
};

// The root panel: a full-size skin under 300 widgets.
class SkinnedRoot : public APanel
{
public:
    SkinnedRoot(CBitmap* skin, CBitmap* strip) : APanel(nullptr, nullptr), skin_(skin)
    {
        setBounds(0, 0, 920, 1093);
        // 20 rows of 15 make the 300 widgets. The last one starts at 860, 1027 and ends at 900,
        // 1067, inside the panel.
        for (int row = 0; row < 20; ++row)
            for (int col = 0; col < 15; ++col)
                add<StripWidget>(strip, 20 + col * 60, 20 + row * 53);
    }
    void drawBackground(CDrawContext* c, const CRect& area, CPoint offset, int32_t) override
    {
        skin_->draw(c, area, offset);
    }

private:
    CBitmap* skin_;
};

juce::Image pattern(int w, int h)
{
    // Left uncleared on creation, because the loops below write every pixel.
    juce::Image image(juce::Image::ARGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, (x + y) % 7 == 0 ? juce::Colour(0, 255, 0) : juce::Colour(uint8_t(x), uint8_t(y), 90));
    return image;
}

struct EditorSizedFrame
{
    EditorSizedFrame() : cframe(CRect(0, 0, 920, 1120)), skin(pattern(920, 1093)), strip(pattern(40, 40 * 32))
    {
        strip.setTransparentColor(kTransparentKeyCColor);
        // The top edge at 27 leaves 1120 - 27 = 1093 rows, the height of the root panel.
        frame = new AFrame(CRect(0, 27, 920, 1120), nullptr, 0, CPoint(0, 0), &cframe, nullptr, nullptr);
        cframe.addView(frame);
        root = frame->setRootPanel(std::make_unique<SkinnedRoot>(&skin, &strip));
        // Runs once before the timed loop, so the work of this first pass is not measured.
        cframe.idle();
    }
    CFrame cframe;
    CBitmap skin;
    CBitmap strip;
    AFrame* frame;
    SkinnedRoot* root;
};

void BM_FullRedraw(benchmark::State& state)
{
    EditorSizedFrame f;
    for (auto _ : state) {
        // Marked afresh in every iteration, or later passes would find no change to redraw.
        f.root->invalidate();
        f.frame->idle(0, 0, 0);
        f.cframe.idle();
    }
    state.SetLabel("920 x 1093 panel, 300 widgets, shown 920 x 1093");
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMicrosecond);

void BM_OneKnobRedraw(benchmark::State& state)
{
    EditorSizedFrame f;
    // With children kept in the order they were added, 157 is row 10, column 7, at 440, 550. The
    // cast holds because the root adds nothing but StripWidgets.
    auto* knob = static_cast<StripWidget*>(f.root->children()[157].get());
    for (auto _ : state) {
        knob->step();
        f.frame->idle(0, 0, 0);
        f.cframe.idle();
    }
    state.SetLabel("one 40 x 40 widget; the visible area is still copied whole");
}
BENCHMARK(BM_OneKnobRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
