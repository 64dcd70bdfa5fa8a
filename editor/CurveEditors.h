#pragma once
// The editors of the four drawn tracking curves: the popup window with the large editor, its
// curve, tool and undo buttons, and the small view on the synth panel whose curves light up where
// each tracking generator's playhead passes. Every curve is read from and written to the current
// program through the instrument interface; a change comes back as the notice of 259 + curve.
//
// Threads [message thread]: the notices of 259..262 reach the receptors at the editor's idle.
#include "ACurvePane.h"
#include "AButton.h"
#include "AComponent.h"
#include "Receptors.h"
#include "ScrollablePane.h"

#include <array>
#include <cstdint>
#include <vector>

namespace morvox {

class MorvoxInterface;

class MorvoxBigCurveEdit : public ACurvePane, public AParameterReceptor
{
public:
    static constexpr int32_t kCurves = 4;

    MorvoxBigCurveEdit(InstrumentInterface* owner, int32_t width, int32_t height);
    ~MorvoxBigCurveEdit() override;

    // Reads the four curves of the program; the selected one becomes the edited curve.
    virtual void reloadCurves();
    // Edits the curve over the range, with a fresh history whose only entry is the loaded curve.
    virtual void selectCurve(float xMin, float xMax, float yMin, float yMax, int32_t curve);

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void drawContent(float xLeft, float xRight, float yBottom, float yTop, int32_t width, int32_t height) override;
    void drawCurve(float xLeft, float xRight, float yBottom) override;
    void eraseRange(float x, float y) override;
    // Samples the edited curve at every grid x and hands the block to the program.
    void commit() override;
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float) override {}

    int32_t selectedCurve() const { return selected_; }
    const PointMap& curveMap(int32_t curve) const { return maps_[size_t(curve)]; }
    const std::vector<float>& lastCommitted() const { return samples_; }

private:
    // The history starts again at the curve shown, as if it had just been selected.
    void restartHistory();

    MorvoxInterface* curves_;
    GuiInterface* gui_;
    int32_t selected_ = -1;
    std::array<CColor, kCurves> bright_{{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    std::array<CColor, kCurves> dim_{{{150, 0, 0, 255}, {0, 100, 0, 255}, {0, 0, 100, 255}, {60, 60, 60, 255}}};
    std::vector<float> samples_;
    std::array<PointMap, kCurves> maps_;
    // A commit whose echo has not come back yet: the notice that brings it is the editor's own.
    bool echoPending_ = false;
};

class MorvoxCurveEditWindow : public AWindow, public AButtonListener, public AButtonGroupListener, public ACurveToolListener
{
public:
    static constexpr int32_t kCloseTag = -1;
    static constexpr int32_t kUndoTag = 1;
    static constexpr int32_t kRedoTag = 2;

    MorvoxCurveEditWindow(InstrumentInterface* owner, GuiInterface* gui, int32_t curve);
    ~MorvoxCurveEditWindow() override;

    void selectCurve(int32_t curve);

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void drawBackground(CDrawContext* context, const CRect& area, CPoint offset, int32_t alpha) override;
    bool isTransient() const override { return false; }
    void buttonPressed(AButton* button, CButtonState buttons) override;
    void buttonReleased(AButton*) override {}
    void buttonGroupSelected(AButtonGroup* group, AButton* button, CButtonState buttons) override;
    void buttonGroupToggled(AButtonGroup*, AButton*, CButtonState) override {}
    void toolChanged(int32_t tool) override;
    void undoAvailable(bool available) override;
    void redoAvailable(bool available) override;

    MorvoxBigCurveEdit* editor() const { return editor_; }
    AButtonGroup* curveGroup() { return &curveGroup_; }
    AButtonGroup* toolGroup() { return &toolGroup_; }
    AButton* undoButton() const { return undo_; }
    AButton* redoButton() const { return redo_; }
    ACloseButton* closeButton() const { return close_; }

private:
    MorvoxBigCurveEdit* editor_ = nullptr;
    AButtonGroup curveGroup_;
    AButtonGroup toolGroup_;
    AButton* undo_ = nullptr;
    AButton* redo_ = nullptr;
    ACloseButton* close_ = nullptr;
    CBitmap* background_ = nullptr;
};

class MorvoxSmallCurveView : public ScrollablePane, public AParameterReceptor
{
public:
    static constexpr int32_t kCurves = 4;
    static constexpr int32_t kMaxAge = 100;
    static constexpr int64_t kDoubleClickMs = 250;

    MorvoxSmallCurveView(InstrumentInterface* owner, int32_t width, int32_t height);
    ~MorvoxSmallCurveView() override;

    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    void idle() override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    void drawContent(float xLeft, float xRight, float yBottom, float yTop, int32_t width, int32_t height) override;
    bool onPlotMouseDown(float, float, CButtonState) override { return false; }
    bool onPlotMouseUp(float, float, CButtonState) override { return false; }
    bool onPlotMouseMoved(float, float, CButtonState) override { return false; }
    bool onPlotMouseDragged(float, float, CButtonState) override { return false; }
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float) override {}

    // One step of the playhead trails: ages grow, the points passed since the last step are new.
    // True when what the view draws changed (a trail, or which curves are in use).
    bool updateTrails();
    // The curve's value at world x, between its points.
    float valueAt(int32_t curve, float x) const;
    // How bright a point of that age is drawn: 1 when just passed; below 0.1 it is not drawn.
    static float brightness(int32_t age);

    int32_t pointCount() const { return points_; }
    const std::vector<float>& values(int32_t curve) const { return values_[size_t(curve)]; }
    const std::vector<int32_t>& ages(int32_t curve) const { return ages_[size_t(curve)]; }

private:
    InstrumentInterface* owner_;
    MorvoxInterface* curves_;
    GuiInterface* gui_;
    int32_t points_;
    std::array<std::vector<float>, kCurves> values_;
    std::array<std::vector<int32_t>, kCurves> ages_;
    std::array<CColor, kCurves> colours_{{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    std::array<float, kCurves> current_{};
    std::array<float, kCurves> previous_{};
    std::array<bool, kCurves> active_{}; // in use at the last trail step
    std::vector<int32_t> agesBefore_;    // the step's scratch copy
    bool shown_ = false;                 // drawn since the view was last disabled
    int64_t lastClick_ = 0;
};

} // namespace morvox
