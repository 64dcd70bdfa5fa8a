/*
 * Moves cables as chains of point masses joined by springs, then paints them and reports what
 * needs repainting. Two states matter for each rope: the nodes, which the physics moves in
 * doubles, and the points, which hold the whole pixels of the last draw. Stepping changes only the
 * nodes; drawing copies them into the points, while hit tests, dirty boxes and stacking order read
 * the points. The set owns the ropes and the physics values they share, so it must outlive them. A
 * rebuild runs in the order clearMarks, findOrAddCable for each wanted cable, then
 * removeDeadCables.
 */
#include "CableRopes.h"

#include "ACable.h"
#include "Drawing.h"
#include "RopeRaster.h"

#include <algorithm>
#include <cmath>

namespace morvox {
namespace {

// Both the index of the last node, 39, and the number of segments between the 40 nodes.
constexpr int32_t kLast = CableRope::kNodes - 1;

// Height of node i above the panel, shared by every rope: 0 at the ends, about 50 in the middle.
double profileZ(int32_t i)
{
    // l runs from 1 at node 0 to -1 at node 39, so the heights trace a half ellipse. The max keeps
    // a rounding error at the ends from reaching sqrt as a negative number.
    const double l = (19.5 - i) / 19.5;
    return 50.0 * std::sqrt(std::max(0.0, 1.0 - l * l));
}

const std::array<double, CableRope::kNodes>& profile()
{
    static const auto table = [] {
        std::array<double, CableRope::kNodes> z{};
        for (int32_t i = 0; i < CableRope::kNodes; ++i)
            z[size_t(i)] = profileZ(i);
        return z;
    }();
    return table;
}

// hasMoved and convertPoints must round alike, so both go through here; otherwise a resting rope
// could count as moved. 99.5 gives 100 and 100.4 gives 100.
int32_t toPixel(double v) { return int32_t(v + 0.5); }

int32_t clampIndex(int32_t i) { return std::clamp(i, 0, 255); }

// Ramp entry of top-layer segment k: 192 at the ends, 255 in the middle.
int32_t shadeIndex(int32_t k)
{
    static const auto table = [] {
        std::array<int32_t, kLast> index{};
        // At i = 19 the sine is 1 and the formula gives 256, one past the ramp, so the clamp is
        // needed to bring it to 255.
        for (int32_t i = 0; i < kLast; ++i)
            index[size_t(i)] = clampIndex(int32_t((std::sin(i * 3.14159265 / 38) + 1) * 64 + 128));
        return index;
    }();
    return table[size_t(k)];
}

// Ramp entry of the solid layer j: 64, 106, 149, 192, 234 from the bottom.
int32_t layerIndex(int32_t j) { return clampIndex(int32_t(float(j) * 128.0f / 3.0f + 64.0f)); }

// Corners may come in any order, and touching edges count: spans 0..10 and 10..20 meet.
bool boxesMeet(int32_t ax1, int32_t ay1, int32_t ax2, int32_t ay2, int32_t bx1, int32_t by1, int32_t bx2, int32_t by2)
{
    return std::max(ax1, ax2) >= std::min(bx1, bx2) && std::max(bx1, bx2) >= std::min(ax1, ax2)
        && std::max(ay1, ay2) >= std::min(by1, by2) && std::max(by1, by2) >= std::min(ay1, ay2);
}

} // namespace

CColor cableColour(int32_t kind)
{
    switch (kind) {
    case 1: return CColor{180, 32, 0, 255};
    case 2: return CColor{235, 90, 0, 255};
    case 3: return CColor{0, 150, 0, 255};
    case 4: return CColor{0, 200, 0, 255};
    case 5: return CColor{180, 180, 180, 255};
    default: return CColor{255, 255, 255, 255};
    }
}

void CableRenderer::setColour(const CColor& c)
{
    // Blends from grey 40 at index 0 to the full channel value at 255. For v = 180 and i = 64, f
    // is about 0.749, 140 * f truncates to 104, and the result is 76. Channels below 40 grow
    // brighter towards index 0 instead.
    auto shade = [](uint8_t v, int32_t i) {
        const float f = float(255 - i) * 0.003921569f;
        return uint8_t(v - int32_t(float(int32_t(v) - 40) * f));
    };
    for (int32_t i = 0; i < 256; ++i)
        ramp_[size_t(i)] = CColor{shade(c.red, i), shade(c.green, i), shade(c.blue, i), c.alpha};
    // Moves a channel about halfway to white: 180 is 75 short of 255, so 37 is added, giving 217.
    auto half = [](uint8_t v) { return uint8_t(v - int32_t(double(int32_t(v) - 255) * 0.5019608)); };
    highlight_ = CColor{half(c.red), half(c.green), half(c.blue), c.alpha};
}

bool CableFilter::hides(const CableRope& rope) const
{
    // Solo outranks the other settings, showAll included. With soloOn set and solo null, every
    // rope is hidden.
    if (soloOn)
        return &rope != solo;
    if (showAll)
        return false;
    const int32_t kind = rope.getColourKind();
    // Kinds outside 1 to 5 have no bit in the mask, so they show only through showAll or solo.
    // Returning here also keeps the shift below in range.
    if (kind < 1 || kind > 5)
        return true;
    return (hiddenKinds & (1 << (kind - 1))) != 0;
}

CableRope::CableRope(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ACableInput* input, CablePhysics* physics)
    : input_(input), physics_(physics)
{
    const auto& z = profile();
    for (int32_t i = 0; i < kNodes; ++i) {
        CableNode& n = nodes_[size_t(i)];
        // Nodes start evenly spaced on the straight line between the ends; the sag comes only from
        // stepping.
        n.x = x1 + double(x2 - x1) * i / kLast;
        n.y = y1 + double(y2 - y1) * i / kLast;
        n.z = z[size_t(i)];
        // The mass is copied once, so a later change to nodeMass does not reach ropes that already
        // exist.
        n.mass = physics->nodeMass;
        // A mass near zero gets inverse 0, which makes forces leave the node's velocity alone
        // instead of dividing by zero.
        n.inverseMass = n.mass > 1e-25 ? 1.0 / n.mass : 0.0;
        // The two ends are pinned: forcePass skips them, their velocity stays 0, and so
        // positionPass leaves them in place.
        n.movable = i != 0 && i != kLast;
    }
    renderer_.setColour(CColor{255, 255, 255, 255});
    updateEndDistance();
}

// Must run after either end moves, because isAbove falls back on this length.
void CableRope::updateEndDistance()
{
    const double dx = nodes_[kLast].x - nodes_[0].x;
    const double dy = nodes_[kLast].y - nodes_[0].y;
    endDistance_ = std::sqrt(dx * dx + dy * dy);
}

// Changes velocities only. Since no position moves during the pass, the order in which nodes are
// visited does not affect the result.
void CableRope::forcePass()
{
    const CablePhysics& p = *physics_;
    // A dragged rope ignores the pointer, which would otherwise push away the cable it is holding.
    const bool push = p.pointerPush && !dragging_;
    const double radius2 = p.pushRadius * p.pushRadius;
    for (int32_t i = 0; i < kNodes; ++i) {
        CableNode& n = nodes_[size_t(i)];
        if (!n.movable)
            continue;
        // Movable nodes are inner nodes: both neighbours exist.
        const CableNode& prev = nodes_[size_t(i - 1)];
        const CableNode& next = nodes_[size_t(i + 1)];
        // The springs have no rest length, so on an evenly spaced straight line the two pulls
        // cancel. With the default values gravity adds 1 per node against a spring of 10, so the
        // rope settles where node i hangs 0.05 * i * (39 - i) pixels below the line between its
        // ends: 19 pixels at node 20, whatever the rope's length.
        double fx = p.spring * (prev.x - n.x) + p.spring * (next.x - n.x);
        double fy = p.spring * (prev.y - n.y) + p.spring * (next.y - n.y);
        fx -= p.damping * n.vx;
        fy -= p.damping * n.vy;
        fy += p.gravity * n.mass;
        if (push) {
            // The push is measured from a position shifted by the node's height, away from the
            // light point for a positive depthFactor. With lightX 500, depthFactor 0.001 and z 50,
            // a node at x = 200 is tested at 185.
            const double px = n.x + (n.x - p.lightX) * n.z * p.depthFactor;
            const double py = n.y + (n.y - p.lightY) * n.z * p.depthFactor;
            const double d2 = (p.pointerX - px) * (p.pointerX - px) + (p.pointerY - py) * (p.pointerY - py);
            // The lower bound avoids dividing by a zero distance when the pointer sits exactly on
            // the node.
            if (d2 < radius2 && d2 > 1e-25) {
                const double d = std::sqrt(d2);
                // The push fades linearly, from pushStrength at the pointer to 0 at pushRadius: 25
                // pixels away with the defaults it is 15.
                const double s = (1.0 - d / p.pushRadius) * p.pushStrength;
                fx += (px - p.pointerX) * s / d;
                fy += (py - p.pointerY) * s / d;
            }
        }
        // The tiny bias keeps velocities out of the denormal range as they settle.
        n.vx = ((n.inverseMass * fx * p.timeStep + 1e-50) + n.vx) - 1e-50;
        n.vy = ((n.inverseMass * fy * p.timeStep + 1e-50) + n.vy) - 1e-50;
    }
}

void CableRope::positionPass()
{
    const double dt = physics_->timeStep;
    for (CableNode& n : nodes_) {
        n.x = ((dt * n.vx + 1e-50) + n.x) - 1e-50;
        n.y = ((dt * n.vy + 1e-50) + n.y) - 1e-50;
    }
}

void CableRope::step(int64_t now)
{
    // Only the low 32 bits of the clock are kept. When they wrap, elapsed turns negative and the
    // clamp below makes that one sub-step.
    const auto now32 = int32_t(uint32_t(uint64_t(now)));
    const int64_t elapsed = int64_t(now32) - int64_t(lastStep_);
    lastStep_ = now32;
    // One sub-step per full 10 ms, with the remainder dropped: 33 ms gives 3. The lower limit
    // keeps the rope moving on quick calls, and the upper one bounds the work after a long pause
    // or on a first step, which counts from clock 0.
    const int32_t subSteps = int32_t(std::clamp<int64_t>(int64_t(double(elapsed) * 0.1), 1, 100));
    for (int32_t s = 0; s < subSteps; ++s) {
        // Two force passes precede each move: the second sees the same positions but the updated
        // velocities, so damping acts on the newer speed.
        forcePass();
        forcePass();
        positionPass();
    }
}

void CableRope::setEnd(int32_t x, int32_t y)
{
    // The shift has to be taken before the last node is overwritten below.
    const auto dx = int32_t(x - nodes_[kLast].x);
    const auto dy = int32_t(y - nodes_[kLast].y);
    for (int32_t i = 1; i < kLast; ++i) {
        // Inner nodes follow in proportion to their index, in integer arithmetic: with dx = 39
        // node 13 moves 13 pixels, while with dx = 10 node 1 does not move at all and is left to
        // the springs.
        nodes_[size_t(i)].x += double(i * dx / kLast);
        nodes_[size_t(i)].y += double(i * dy / kLast);
    }
    nodes_[kLast].x = x;
    nodes_[kLast].y = y;
    updateEndDistance();
}

void CableRope::setStart(int32_t x, int32_t y)
{
    // Unlike setEnd, this moves the end node alone; the springs draw the inner nodes after it in
    // later steps.
    nodes_[0].x = x;
    nodes_[0].y = y;
    updateEndDistance();
}

void CableRope::shake(int32_t dx, int32_t dy)
{
    for (int32_t i = 1; i < kLast; ++i) {
        // c is 0 at node 20, which takes the full shift; nodes 1 and 38 still take a little over
        // three quarters of it. The pinned ends are left out of the loop.
        const double c = (i - kNodes * 0.5) / (kNodes - 0.5);
        const double f = 1.0 - c * c;
        nodes_[size_t(i)].x += dx * f;
        nodes_[size_t(i)].y += dy * f;
    }
}

void CableRope::setColourKind(int32_t kind)
{
    if (kind == colourKind_)
        return;
    colourKind_ = kind;
    // Another kind is stored, so the filter sees it, but the rope keeps its previous ramp.
    if (kind >= 1 && kind <= 5)
        renderer_.setColour(cableColour(kind));
}

bool CableRope::matchAndMark(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ACableInput* input)
{
    const CableNode& a = nodes_[0];
    const CableNode& b = nodes_[kLast];
    // Exact comparison of doubles works here because the ends are only ever set from integers and
    // the physics never moves them.
    const bool forward = a.x == x1 && a.y == y1 && b.x == x2 && b.y == y2;
    const bool reversed = a.x == x2 && a.y == y2 && b.x == x1 && b.y == y1;
    if (!forward && !reversed)
        return false;
    // The mark is what saves the rope in removeDeadCables. The input is replaced too, as the same
    // two ends may now belong to another one.
    kept_ = true;
    input_ = input;
    return true;
}

bool CableRope::hitTest(int32_t x, int32_t y) const
{
    const auto& pts = renderer_.points;
    for (int32_t k = 1; k < kLast - 1; ++k) {
        const double x1 = pts[size_t(k)].x, y1 = pts[size_t(k)].y;
        const double x2 = pts[size_t(k + 1)].x, y2 = pts[size_t(k + 1)].y;
        const double w = std::abs(x2 - x1), h = std::abs(y2 - y1);
        // A segment whose two points fall on one pixel has no slope, so it is tested as a small
        // box, which also avoids dividing by zero below.
        if (w == 0 && h == 0) {
            if (std::abs(x - x1) < 4 && std::abs(y - y1) < 4)
                return true;
        } else if (h < w) {
            // The line is followed along its longer axis, so the divisor cannot be 0. The reach is
            // 4 pixels past the segment's ends inclusive, but strictly less than 4 across it.
            if (x >= std::min(x1, x2) - 4 && x <= std::max(x1, x2) + 4
                && std::abs((x - x1) / (x2 - x1) * (y2 - y1) + y1 - y) < 4)
                return true;
        } else if (y >= std::min(y1, y2) - 4 && y <= std::max(y1, y2) + 4
                   && std::abs((y - y1) / (y2 - y1) * (x2 - x1) + x1 - x) < 4) {
            return true;
        }
    }
    return false;
}

CRect CableRope::getBounds() const
{
    const auto& pts = renderer_.points;
    // Starting from the first point, not from zero, keeps the panel's origin out of the box.
    CRect box(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (const CPoint& p : pts) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    return CRect(box.left - 5, box.top - 5, box.right + 5, box.bottom + 5);
}

bool CableRope::hasMoved() const
{
    for (int32_t i = 0; i < kNodes; ++i) {
        const CableNode& n = nodes_[size_t(i)];
        const CPoint& p = renderer_.points[size_t(i)];
        // Compared after rounding, so movement that stays within a pixel asks for no repaint and a
        // settled rope comes to rest.
        if (toPixel(n.x) != p.x || toPixel(n.y) != p.y)
            return true;
    }
    return false;
}

bool CableRope::isAbove(const CableRope& a, const CableRope& b)
{
    const auto& z = profile();
    const auto& pa = a.renderer_.points;
    const auto& pb = b.renderer_.points;
    // Each rope is reduced to four chords of eight segments, over nodes 0 to 32. The first pair of
    // chords whose boxes meet decides.
    for (int32_t i = 0; i <= 24; i += 8)
        for (int32_t j = 0; j <= 24; j += 8) {
            const CPoint& a1 = pa[size_t(i)];
            const CPoint& a2 = pa[size_t(i + 8)];
            const CPoint& b1 = pb[size_t(j)];
            const CPoint& b2 = pb[size_t(j + 8)];
            if (boxesMeet(a1.x, a1.y, a2.x, a2.y, b1.x, b1.y, b2.x, b2.y))
                return int32_t(z[size_t(i)]) + int32_t(z[size_t(i + 8)]) >= int32_t(z[size_t(j)]) + int32_t(z[size_t(j + 8)]);
        }
    // Without a meeting pair, the rope with the longer distance between its ends goes on top.
    return a.endDistance_ / kLast > b.endDistance_ / kLast;
}

void CableRope::convertPoints()
{
    for (int32_t i = 0; i < kNodes; ++i)
        renderer_.points[size_t(i)] = CPoint(toPixel(nodes_[size_t(i)].x), toPixel(nodes_[size_t(i)].y));
    renderer_.drawn = true;
}

void CableRope::draw(CDrawContext* context, const CRect& clip)
{
    if (!prepareDraw(clip))
        return;
    RopeRasterizer rasterizer;
    juce::Image::BitmapData data(context->image(), juce::Image::BitmapData::readWrite);
    paint(rasterizer, data, context->clipRect().intersected(clip));
}

bool CableRope::prepareDraw(const CRect& clip)
{
    // A rope never drawn has no painted points to test against the clip: it always draws.
    if (renderer_.drawn) {
        // The test uses the old points, because that is where the rope's pixels still are.
        const auto& pts = renderer_.points;
        bool meets = false;
        for (int32_t k = 0; k < kLast && !meets; ++k) {
            const CRect seg(std::min(pts[size_t(k)].x, pts[size_t(k + 1)].x) - 5, std::min(pts[size_t(k)].y, pts[size_t(k + 1)].y) - 5,
                            std::max(pts[size_t(k)].x, pts[size_t(k + 1)].x) + 5, std::max(pts[size_t(k)].y, pts[size_t(k + 1)].y) + 5);
            meets = !rectsApart(seg, clip);
        }
        if (!meets)
            return false;
    }
    // Converted only after the test has passed: a rope that is skipped keeps its old points, so
    // hasMoved still reports it.
    convertPoints();
    return true;
}

void CableRope::paint(RopeRasterizer& rasterizer, juce::Image::BitmapData& data, const CRect& clip) const
{
    // A tube: the widest, darkest layer first, lighter and thinner ones on top; the top layer
    // brightens towards the middle of the rope when smooth shading is on.
    static_assert(RopeRasterizer::kLayers == CableRenderer::kLayers);
    RopeRasterizer::Style style;
    for (int32_t j = 0; j + 1 < CableRenderer::kLayers; ++j)
        style.layers[j] = renderer_.rampAt(layerIndex(j));
    std::array<CColor, kLast> top;
    // Selection replaces only this top layer; the outer layers keep the rope's own colour.
    for (int32_t k = 0; k < kLast; ++k)
        top[size_t(k)] = selected_ ? renderer_.highlight()
                                   : renderer_.rampAt(physics_->smoothShading ? shadeIndex(k) : layerIndex(CableRenderer::kLayers - 1));
    // The style borrows this local array, which therefore has to live until paint returns.
    style.top = top.data();
    rasterizer.paint(data, clip, renderer_.points.data(), kNodes, style);
}

// Constructor and destructor are defined here because the header only forward-declares
// RopeRasterizer, and unique_ptr needs the complete type to delete it.
CableSetView::CableSetView() : rasterizer_(std::make_unique<RopeRasterizer>()) {}
CableSetView::~CableSetView() = default;

CableRope* CableSetView::findOrAddCable(int32_t x1, int32_t y1, int32_t x2, int32_t y2, ACableInput* input)
{
    for (auto& rope : ropes_)
        if (rope->matchAndMark(x1, y1, x2, y2, input))
            return rope.get();
    // Checked after the search, so a full set still finds its existing ropes.
    if (ropeCount() >= kMaxRopes)
        return nullptr;
    // Ropes are held by pointer, so the address returned stays valid when the vector grows or is
    // reordered. New ropes start marked and survive the next removeDeadCables.
    ropes_.push_back(std::make_unique<CableRope>(x1, y1, x2, y2, input, &physics_));
    // A new rope has never been painted: repaint the whole area once so it shows.
    changed_ = true;
    return ropes_.back().get();
}

void CableSetView::setCableStart(int32_t index, int32_t x, int32_t y)
{
    // The index is a place in the drawing order, so it may name another rope after sortStep or a
    // removal.
    if (index >= 0 && index < ropeCount())
        ropes_[size_t(index)]->setStart(x, y);
}

void CableSetView::setCableEnd(int32_t index, int32_t x, int32_t y)
{
    if (index >= 0 && index < ropeCount())
        ropes_[size_t(index)]->setEnd(x, y);
}

void CableSetView::clearMarks()
{
    for (auto& rope : ropes_)
        rope->clearMark();
}

void CableSetView::removeDeadCables()
{
    const size_t before = ropes_.size();
    // The solo pointer is dropped before the ropes are erased, or it would be left pointing at a
    // destroyed rope.
    for (const auto& rope : ropes_)
        if (rope->isUnmarked() && filter_.solo == rope.get())
            filter_.solo = nullptr;
    std::erase_if(ropes_, [](const std::unique_ptr<CableRope>& r) { return r->isUnmarked(); });
    if (ropes_.size() != before) {
        changed_ = true;
        if (sortCursor_ >= ropeCount())
            sortCursor_ = 0;
    }
}

void CableSetView::sortStep()
{
    if (ropes_.empty())
        return;
    if (++sortCursor_ >= ropeCount())
        sortCursor_ = 0;
    const auto c = size_t(sortCursor_);
    // Ropes later in the vector are drawn on top, so a lower neighbour that belongs above is
    // swapped upwards. Each call does one small part of a bubble sort, spreading the cost over
    // many idles.
    if (c > 0 && CableRope::isAbove(*ropes_[c - 1], *ropes_[c]))
        std::swap(ropes_[c - 1], ropes_[c]);
    // After a swap above, slot c holds the former lower neighbour, which may rise a second place
    // here.
    if (c + 1 < ropes_.size() && CableRope::isAbove(*ropes_[c], *ropes_[c + 1]))
        std::swap(ropes_[c], ropes_[c + 1]);
}

void CableSetView::step(int64_t now)
{
    if (now - lastSort_ > 500) {
        sortStep();
        lastSort_ = now;
    }
    for (auto& rope : ropes_)
        rope->step(now);
}

void CableSetView::shake(int32_t dx, int32_t dy)
{
    for (auto& rope : ropes_)
        rope->shake(dx, dy);
}

void CableSetView::setMousePosition(int32_t x, int32_t y)
{
    physics_.pointerX = x;
    physics_.pointerY = y;
}

void CableSetView::selectCable(CableRope* rope)
{
    filter_.solo = rope;
    for (auto& r : ropes_)
        r->setSelected(r.get() == rope);
    // Selecting changes colours but moves no point, so hasMoved would not notice it.
    changed_ = true;
}

void CableSetView::disconnectSelected()
{
    for (auto& rope : ropes_)
        if (rope->isSelected() && rope->getInput() != nullptr)
            rope->getInput()->disconnect();
}

CableRope* CableSetView::cableAt(int32_t x, int32_t y) const
{
    // Searched from the end, so the topmost visible rope under the point wins.
    for (auto it = ropes_.rbegin(); it != ropes_.rend(); ++it)
        if (!filter_.hides(**it) && (*it)->hitTest(x, y))
            return it->get();
    return nullptr;
}

void CableSetView::drawCables(CDrawContext* context, int32_t lightX, int32_t lightY, double depthFactor, const CRect& clip)
{
    changed_ = false;
    filter_.changed = false;
    // Kept in the shared physics because forcePass needs the same light and depth for its pointer
    // test.
    physics_.lightX = lightX;
    physics_.lightY = lightY;
    physics_.depthFactor = depthFactor;
    juce::Image::BitmapData data(context->image(), juce::Image::BitmapData::readWrite);
    const CRect area = context->clipRect().intersected(clip);
    for (auto& rope : ropes_)
        if (!filter_.hides(*rope) && rope->prepareDraw(clip))
            rope->paint(*rasterizer_, data, area);
}

CRect CableSetView::getDirtyRect() const
{
    if (changed_ || filter_.changed)
        return kFullArea;
    CRect dirty = CRect::none();
    // The first box replaces the empty rectangle rather than being joined with it.
    bool any = false;
    for (const auto& rope : ropes_) {
        // A rope never painted has left no pixels to clean up.
        if (!rope->renderer().drawn || !rope->hasMoved())
            continue;
        const CRect box = rope->getBounds();
        dirty = any ? rectUnion(dirty, box) : box;
        any = true;
    }
    return dirty;
}

bool CableSetView::isAnimating() const
{
    if (changed_ || filter_.changed)
        return true;
    return std::any_of(ropes_.begin(), ropes_.end(), [](const auto& r) { return r->hasMoved(); });
}

} // namespace morvox
