#pragma once
// Paints a rope as concentric anti-aliased strokes straight into an image's pixels: the widest,
// darkest layer at the bottom and thinner, lighter ones on top, so that it shades like a tube.
//
// One pass does all layers: each pixel's distance to the polyline decides how much of every layer
// covers it, and the layers are blended bottom to top in that pixel. This paints what stroking
// each layer as a path would (round joins, flat ends), without building an edge table per layer.
// The pixel loops run in SIMD lanes, dispatched at run time.
// Threads [message thread].
#include "VstGuiTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace morvox {

namespace rope_raster {

constexpr int32_t kLayers = 5;

struct Segment
{
    float ax, ay, dx, dy;
    float length, inverseLength2, inverseDy;
    float reachX;          // half the width of the pixels in reach of the segment's line on one row
    float band;            // how far the segment reaches, along the rows and across them
    bool capStart, capEnd; // flat ends of the whole rope; inner joints are round
    uint32_t top;          // the top layer's colour, packed as the image's pixels
    int32_t rowFirst, rowLast;
};

struct Span
{
    int32_t x0, x1; // inclusive
    int32_t segment;
};

// What the row loop reads and writes for one rope.
struct Rows
{
    const Segment* segments;
    const int32_t* rowStart;    // per row from rowFirst, into rowSegments; one past the last row too
    const int32_t* rowSegments; // segment indices
    int32_t rowFirst, rowLast;
    CRect area; // clip within the image
    juce::Image::BitmapData* data;
    Span* spans; // room for one span per segment
    // Per pixel of the row being painted: squared distance to the nearest segment (out of reach
    // between rows), that segment's flat-end coverage and top colour; and the pixels themselves.
    float* distance2;
    float* cover;
    uint32_t* topColour;
    uint32_t* pixels;
    float layers[kLayers - 1][3]; // red, green, blue of the layers under the top one
};

} // namespace rope_raster

class RopeRasterizer
{
public:
    // Layer j of kLayers is kLayers - j pixels wide; the top layer is one pixel wide.
    static constexpr int32_t kLayers = rope_raster::kLayers;

    struct Style
    {
        CColor layers[kLayers - 1]; // the layers under the top one, bottom first
        const CColor* top = nullptr; // the top layer's colour of each segment (count - 1 entries)
    };

    // The polyline through count points at pixel centres, into the pixels of data inside clip
    // (half-open, in the image's coordinates).
    void paint(juce::Image::BitmapData& data, const CRect& clip, const CPoint* points, int32_t count, const Style& style);

private:
    std::vector<rope_raster::Segment> segments_;
    std::vector<int32_t> rowStart_, rowSegments_, rowFill_;
    std::vector<rope_raster::Span> spans_;
    std::vector<float> distance2_, cover_;
    std::vector<uint32_t> topColour_, pixels_;
};

} // namespace morvox
