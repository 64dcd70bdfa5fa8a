#pragma once
// A plot on which the user draws a curve y(x) with seven tools. The curve is a set of points on a
// fixed x grid, drawn as a staircase; every stroke that changes it is one undo step, and every
// stroke ends with commit(), which the owner implements to hand the curve on.
//
// Threads [message thread].
#include "Receptors.h"
#include "ScrollablePane.h"

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace morvox {

class ACurvePane : public ScrollablePane
{
public:
    using PointMap = std::map<float, float>;
    enum ToolState : int32_t { FreeDrawing = 0, Line = 1, Arc = 2, ArcBending = 3, Sine = 4, Noise = 5, Square = 6, Eraser = 7 };
    static constexpr int32_t kTools = 7;
    // The arc's bend is held within this, beyond which the exponential is of no visible use.
    static constexpr double kMaxBend = 50.0;

    ACurvePane(InstrumentInterface* owner, int32_t width, int32_t height, int32_t rightBar, int32_t bottomBar, CColor background,
               CColor track, CColor thumb);
    ~ACurvePane() override;

    bool onKeyDown(const VstKeyCode& key) override;
    void setRange(float xMin, float xMax, float yMin, float yMax) override;
    void drawContent(float xLeft, float xRight, float yBottom, float yTop, int32_t width, int32_t height) override;
    bool onPlotMouseDown(float x, float y, CButtonState buttons) override;
    bool onPlotMouseUp(float x, float y, CButtonState buttons) override;
    bool onPlotMouseMoved(float x, float y, CButtonState buttons) override;
    bool onPlotMouseDragged(float x, float y, CButtonState buttons) override;
    void onMenuSelection(int32_t index) override;
    virtual void setTool(int32_t menuIndex);
    virtual void cancelPendingShape();
    virtual void drawCurve(float xLeft, float xRight, float yBottom);
    virtual void eraseRange(float x, float y);
    virtual float valueIn(const PointMap& map, float x) const;
    virtual float valueAt(float x) const { return valueIn(current_, x); }
    virtual float savedValueAt(float x) const { return valueIn(saved_, x); }
    virtual void setPointIn(PointMap& map, float x, float y);
    virtual void setPoint(float x, float y) { setPointIn(current_, x, y); }
    virtual void commit() = 0;

    void undo();
    void redo();
    void setToolListener(ACurveToolListener* listener);

    // The grid x of x: the range's start plus a whole number of steps, rounded down.
    float snap(float x) const;
    const PointMap& curve() const { return current_; }
    PointMap& curve() { return current_; }
    float getStep() const { return step_; }
    int32_t getToolState() const { return toolState_; }
    size_t undoCount() const { return undo_.size(); }
    size_t redoCount() const { return redo_.size(); }
    int32_t getPointCount() const { return pointCount_; }
    void setPointCount(int32_t count) { pointCount_ = count; }
    float getArcBend() const { return arcBend_; }

protected:
    PointMap current_;
    PointMap saved_;
    float step_ = 0;
    CColor curveColour_{70, 70, 255, 0};
    CColor highlightColour_{255, 0, 255, 255};
    bool strokeActive_ = false;
    float arcBend_ = 1.0f;
    float pressX_ = 0, dragX_ = 0;
    float anchorX_ = 0, anchorY_ = 0;
    float chordX1_ = 0, chordY1_ = 0, chordX2_ = 0, chordY2_ = 0;
    int32_t toolState_ = FreeDrawing;
    std::vector<PointMap> undo_;
    std::vector<PointMap> redo_;
    bool ignoreStroke_ = false;
    ACurveToolListener* toolListener_ = nullptr;
    bool curvePressed_ = false;
    int32_t pointCount_;

private:
    void eraseSpan(float a, float b);
    // Calls f(t) at every grid step from the lower end to the upper end (both included).
    template <typename F> void fillSpan(float a, float b, F&& f);
    void drawArc(float x2, float y2);
    void bendArc(float px, float py);
    void tellListener();
    float noise();

    std::minstd_rand random_;
};

} // namespace morvox
