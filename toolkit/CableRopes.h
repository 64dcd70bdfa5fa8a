#pragma once
// Patch cables drawn as hanging ropes: chains of point masses joined by springs, stepped at each
// editor idle, ordered where they cross, and drawn as shaded tubes.
//
// Coordinates are root-panel pixels, y downward; geometry is double and drawn at (int)(v + 0.5).
// Threads [message thread]: everything here runs on the GUI thread.
#include "VstGuiTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_graphics/juce_graphics.h>

class CDrawContext;

namespace morvox {

class ACableInput;
class CableRope;
class RopeRasterizer;

// Shared by every rope of a set.
struct CablePhysics
{
    double gravity = 100.0;
    double damping = 0.04;
    double spring = 10.0;
    double timeStep = 0.01;
    double nodeMass = 0.01;
    bool pointerPush = true;
    double pointerX = -40.0;
    double pointerY = -40.0;
    double pushStrength = 30.0;
    double pushRadius = 50.0;
    double depthFactor = 0.0;
    double lightX = 0.0;
    double lightY = 0.0;
    bool smoothShading = true;
};

struct CableNode
{
    double x = 0, y = 0;
    double z = 0; // height in front of the panel
    double vx = 0, vy = 0;
    double mass = 0;
    double inverseMass = 0;
    bool movable = true;
};

// The shading ramp and the last drawn points of one rope.
class CableRenderer
{
public:
    static constexpr int32_t kLayers = 5;

    void setColour(const CColor& colour);
    const CColor& rampAt(int32_t index) const { return ramp_[size_t(index)]; }
    const CColor& highlight() const { return highlight_; }

    std::array<CPoint, 40> points{};
    // False until the rope has been drawn once: its points are not yet where it was painted.
    bool drawn = false;

private:
    std::array<CColor, 256> ramp_{};
    CColor highlight_{};
};

struct CableFilter
{
    CableRope* solo = nullptr;
    int32_t hiddenKinds = 0; // bit k - 1 hides colour kind k
    bool showAll = false;
    bool soloOn = false;
    bool changed = false;

    bool hides(const CableRope& rope) const;
};

class CableRope
{
public:
    static constexpr int32_t kNodes = 40;

    CableRope(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ACableInput* input, CablePhysics* physics);

    void step(int64_t now);
    void setEnd(int32_t x, int32_t y);
    void setStart(int32_t x, int32_t y);
    void shake(int32_t dx, int32_t dy);
    void setColourKind(int32_t kind);
    int32_t getColourKind() const { return colourKind_; }
    void setDragging(bool dragging) { dragging_ = dragging; }
    bool isDragging() const { return dragging_; }
    void setSelected(bool selected) { selected_ = selected; }
    bool isSelected() const { return selected_; }

    bool matchAndMark(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ACableInput* input);
    bool isUnmarked() const { return !kept_; }
    void clearMark() { kept_ = false; }

    // On the points of the last draw; the segments next to the jacks never hit.
    bool hitTest(int32_t x, int32_t y) const;
    // The last drawn points' box widened by 5 pixels.
    CRect getBounds() const;
    // Whether the converted node positions differ from the last drawn points.
    bool hasMoved() const;
    static bool isAbove(const CableRope& a, const CableRope& b);
    // Converts the nodes into points and draws, when a segment meets clip (or never drawn yet).
    void draw(CDrawContext* context, const CRect& clip);
    // The clip test and conversion of draw; true when the rope is to be painted.
    bool prepareDraw(const CRect& clip);
    // The layers through the last drawn points, into data within clip.
    void paint(RopeRasterizer& rasterizer, juce::Image::BitmapData& data, const CRect& clip) const;

    ACableInput* getInput() const { return input_; }
    const CableNode& node(int32_t i) const { return nodes_[size_t(i)]; }
    const CableRenderer& renderer() const { return renderer_; }
    double endDistance() const { return endDistance_; }

private:
    void forcePass();
    void positionPass();
    void updateEndDistance();
    void convertPoints();

    ACableInput* input_;
    int32_t lastStep_ = 0;
    bool kept_ = true;
    std::array<CableNode, kNodes> nodes_{};
    CableRenderer renderer_;
    CablePhysics* physics_;
    bool dragging_ = false;
    double endDistance_ = 0;
    int32_t colourKind_ = 0;
    bool selected_ = false;
};

// Every rope of the cable panel, in drawing order (index 0 first, the last on top).
class CableSetView
{
public:
    static constexpr int32_t kMaxRopes = 500;
    // The area repainted when the whole set changed.
    static constexpr CRect kFullArea{0, 0, 1010, 1360};

    CableSetView();
    virtual ~CableSetView();
    CableSetView(const CableSetView&) = delete;
    CableSetView& operator=(const CableSetView&) = delete;

    // The first rope matching both ends (either way round), else a new rope on top; null when the
    // set is full.
    virtual CableRope* findOrAddCable(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ACableInput* input);
    virtual void setCableStart(int32_t index, int32_t x, int32_t y);
    virtual void setCableEnd(int32_t index, int32_t x, int32_t y);

    void clearMarks();
    void removeDeadCables();
    void step(int64_t now);
    void shake(int32_t dx, int32_t dy);
    void setMousePosition(int32_t x, int32_t y);
    void selectCable(CableRope* rope);
    void disconnectSelected();
    CableRope* cableAt(int32_t x, int32_t y) const;
    void drawCables(CDrawContext* context, int32_t lightX, int32_t lightY, double depthFactor, const CRect& clip);
    CRect getDirtyRect() const;
    bool isAnimating() const;

    CablePhysics& physics() { return physics_; }
    CableFilter& filter() { return filter_; }
    int32_t ropeCount() const { return int32_t(ropes_.size()); }
    CableRope* rope(int32_t index) const { return ropes_[size_t(index)].get(); }
    bool isChanged() const { return changed_; }
    // One draw-order step (the rate limit is step's).
    void sortStep();

private:
    CablePhysics physics_;
    bool changed_ = false;
    std::vector<std::unique_ptr<CableRope>> ropes_;
    int32_t sortCursor_ = 0;
    CableFilter filter_;
    int64_t lastSort_ = 0;
    std::unique_ptr<RopeRasterizer> rasterizer_; // its scratch buffers live as long as the set
};

// The rope colour of an output's colour index 1..5; white otherwise.
CColor cableColour(int32_t kind);

} // namespace morvox
