#pragma once
// A plot that shows a window onto a range of world coordinates (x to the right, y upward), with a
// scroll bar below and one to the right whose last fifth is a zoom slider. Subclasses draw in
// world coordinates and hear presses, drags, releases and hovers already in world coordinates.
//
// Threads [message thread].
#include "AComponent.h"
#include "Views.h"

#include <string>
#include <vector>

class CBitmap;

namespace morvox {

class ScrollablePane : public AComponent, public CControlListener
{
public:
    // The background colour that means "let the parent panel show through".
    static constexpr CColor kNoBackground{255, 255, 255, 0};

    ScrollablePane(InstrumentInterface* owner, int32_t width, int32_t height, float xMin, float xMax, float yMin, float yMax,
                   int32_t bottomBar, int32_t rightBar, CColor background, CColor track, CColor thumb, CColor fourth,
                   CColor zoomKnob, CColor corner);
    ~ScrollablePane() override;

    void setBounds(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void drawRect(CDrawContext* context, int32_t x, int32_t y, const CRect& clip) override;
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool onMouseMoved(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDragged(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    bool onMouseUp(int32_t x, int32_t y) override;
    void valueChanged(CControl* control) override;

    virtual void setRange(float xMin, float xMax, float yMin, float yMax);
    virtual void drawContent(float xLeft, float xRight, float yBottom, float yTop, int32_t width, int32_t height) = 0;
    // Each answers whether the pane must be redrawn.
    virtual bool onPlotMouseDown(float x, float y, CButtonState buttons) = 0;
    virtual bool onPlotMouseUp(float x, float y, CButtonState buttons) = 0;
    virtual bool onPlotMouseMoved(float x, float y, CButtonState buttons) = 0;
    virtual bool onPlotMouseDragged(float x, float y, CButtonState buttons) = 0;
    virtual void onMenuSelection(int32_t /*index*/) {}

    // Linked panes of the same plot width share x zoom and scroll; of the same height, y.
    void link(ScrollablePane* other);
    void unlink(ScrollablePane* other);

    // Mapping, plot pixels (local) to world and world to pixels relative to the plot's corner.
    float worldX(float px) const;
    float worldY(float py) const;
    int32_t pixelX(float x) const;
    int32_t pixelY(float y) const;

    float getXMin() const { return xMin_; }
    float getXMax() const { return xMax_; }
    float getYMin() const { return yMin_; }
    float getYMax() const { return yMax_; }
    float getXSpan() const { return xSpan_; }
    float getYSpan() const { return ySpan_; }
    float getXZoom() const { return xZoom_; }
    float getYZoom() const { return yZoom_; }
    float getXScroll() const { return xScroll_; }
    float getYScroll() const { return yScroll_; }
    void setXZoom(float zoom);
    void setYZoom(float zoom);
    void setXScroll(float scroll);
    void setYScroll(float scroll);
    int32_t plotWidth() const { return plotW_; }
    int32_t plotHeight() const { return plotH_; }
    // Visible fraction of each range; 1 when the span is 1 or less (zoom has no effect).
    float visibleX() const;
    float visibleY() const;
    bool isPressed() const { return pressed_; }
    bool isMenuShown() const { return menuShown_; }
    COptionMenu* getToolMenu() const { return toolMenu_; }

protected:
    // World drawing, for drawContent.
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void line(float x1, float y1, float x2, float y2);
    void point(float x, float y);
    void polygon(const float* xs, const float* ys, int32_t count, bool filled);
    void rectangle(float x1, float y1, float x2, float y2, bool filled);
    void circle(float x, float y, int32_t radius, bool filled);
    void bitmap(CBitmap* bitmap, float x, float y, int32_t width, int32_t height, int32_t frame);
    void arc(float x1, float y1, float x2, float y2, float startX, float startY, float endX, float endY);
    void text(float x, float y, const std::string& text);
    void rubberBand(float x1, float y1, float x2, float y2);
    void setFrameColour(const CColor& c);
    void setFillColour(const CColor& c);
    void setLineWidth(int32_t width);
    void setLineStyle(CLineStyle style);
    void setFontColour(const CColor& c);
    void setDrawMode(CDrawMode mode);
    CDrawContext* drawContext() const { return context_; }

    float xSpan_ = 1, ySpan_ = 1;
    float xMin_ = 0, xMax_ = 1, yMin_ = 0, yMax_ = 1;
    CColor background_;
    COptionMenu* toolMenu_ = nullptr; // owned by the subclass that makes one
    float yZoomStrip_ = 0.2f, xZoomStrip_ = 0.2f;
    float yZoom_ = 0, xZoom_ = 0;
    int32_t plotW_ = 0, plotH_ = 0;
    int32_t rightBar_ = 0, bottomBar_ = 0;
    float yScroll_ = 0.5f, xScroll_ = 0;
    bool yThumbDrag_ = false, xThumbDrag_ = false;
    int32_t dragAnchor_ = 0;
    bool yZoomDrag_ = false, xZoomDrag_ = false;
    CColor track_, thumb_, fourth_, zoomKnob_, corner_;
    CDrawContext* context_ = nullptr;
    std::vector<ScrollablePane*> linked_;
    bool pressed_ = false, plotPress_ = false, menuShown_ = false;

private:
    void initialise(float xMin, float xMax, float yMin, float yMax);
    CPoint toContext(float x, float y) const;
    // Bar geometry: track length, thumb length, thumb start.
    float trackX() const { return (1 - xZoomStrip_) * float(plotW_); }
    float trackY() const { return (1 - yZoomStrip_) * float(plotH_); }
    int32_t thumbLengthX() const { return int32_t(visibleX() * trackX()); }
    int32_t thumbLengthY() const { return int32_t(visibleY() * trackY()); }
    int32_t thumbStartX() const { return int32_t((trackX() - float(thumbLengthX())) * xScroll_); }
    int32_t thumbStartY() const { return int32_t((trackY() - float(thumbLengthY())) * yScroll_); }
    void zoomXFrom(int32_t x);
    void zoomYFrom(int32_t y);
    void propagate();
    void drawBars(CDrawContext* context, int32_t x, int32_t y);

    int32_t originX_ = 0, originY_ = 0; // plot corner in the context during a draw
};

// scroll from a thumb position: p / (track - thumb), held to 0..1; undefined gives 0.
float scrollFromThumb(float position, float track, float thumb);

} // namespace morvox
