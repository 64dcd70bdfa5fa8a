#pragma once
// For the toolkit's tests: the editor's layout without a display.
#include "AFrame.h"
#include "TestWidgets.h"

#include <gtest/gtest.h>

namespace morvox {

// The editor's layout: a 920-wide CFrame, the toolbar's 27 pixels, then the frame showing 500
// pixels of a 1093-pixel root panel.
class FrameHost : public ::testing::Test
{
protected:
    FrameHost() : cframe(CRect(0, 0, 920, 527))
    {
        frame = new AFrame(CRect(0, 27, 920, 527), nullptr, 0, CPoint(0, 0), &cframe, nullptr, nullptr);
        cframe.addView(frame);
        root = frame->setRootPanel(std::make_unique<TestPanel>(0, 0, 920, 1093));
        frame->setScrollable(true);
    }

    CColor screenAt(int x, int y) const { return CDrawContext::unpack(cframe.backBuffer().getPixelAt(x, y).getARGB()); }

    CFrame cframe;
    AFrame* frame;
    TestPanel* root;
};

} // namespace morvox
