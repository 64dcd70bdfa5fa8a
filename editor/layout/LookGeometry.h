#pragma once
// Geometry and bitmap ids of the instrument's widget looks. The look tables the panels use and the
// artwork generator that paints the bitmaps and the skins both read these rows, so a handle, a
// knob strip or a jack socket is painted exactly where and as large as the widget draws it.
#include <array>
#include <cstdint>

namespace morvox::looks {

inline constexpr int32_t kNoBitmap = -1;

struct SliderLook {
    int32_t handle;
    int32_t glow;  // drawn under the handle, same size
    int16_t width;
    int16_t height;
    int16_t handleWidth;
    int16_t handleHeight;
    int16_t travel;
    int16_t positions;  // 0: continuous
    bool horizontal;
    bool clickStep;
};

inline constexpr std::array<SliderLook, 20> kSliderLooks{{
    {2002, 2003, 17, 81, 17, 13, 68, 0, false, false},
    {2004, 2005, 82, 21, 17, 21, 65, 0, true, false},
    {2004, 2005, 67, 21, 17, 21, 50, 0, true, false},
    {2006, 2007, 18, 78, 18, 18, 60, 0, false, false},
    {2008, 2009, 16, 79, 16, 19, 60, 0, false, false},
    {2010, 2011, 17, 78, 17, 18, 60, 0, false, false},
    {2022, 2023, 17, 86, 17, 18, 68, 0, false, false},
    {2012, 2013, 17, 86, 17, 18, 68, 0, false, false},
    {2014, 2015, 17, 86, 17, 18, 68, 0, false, false},
    {2016, 2017, 21, 86, 21, 18, 68, 0, false, false},
    {2018, 2019, 21, 86, 21, 18, 68, 0, false, false},
    {2020, 2021, 12, 86, 12, 18, 68, 0, false, false},
    {2102, 2103, 14, 9, 11, 9, 4, 2, true, true},
    {2100, 2101, 18, 14, 9, 11, 6, 2, false, true},
    {2100, 2101, 22, 40, 9, 11, 28, 5, false, false},
    {2106, 2107, 14, 9, 11, 9, 4, 2, true, true},
    {2104, 2105, 18, 18, 9, 11, 6, 2, false, true},
    {2104, 2105, 18, 36, 9, 11, 21, 3, false, true},
    {2104, 2105, 18, 38, 9, 11, 27, 3, false, true},
    {2104, 2105, 15, 40, 9, 11, 28, 5, false, true},
}};

struct KnobLook {
    int32_t strip;
    int32_t second;  // shadow strip of the same geometry, or kNoBitmap
    int16_t frameWidth;
    int16_t frameHeight;
    int16_t frames;
    bool springBack;  // returns to 0.5 on release
    bool rotary;      // false: always linear dragging
    bool reversed;    // frames drawn from the last
    bool clickStep;
};

inline constexpr std::array<KnobLook, 8> kKnobLooks{{
    {3001, 3010, 47, 38, 64, false, true, false, false},
    {3002, 3011, 27, 24, 64, false, true, false, false},
    {3003, 3012, 24, 23, 64, false, true, false, false},
    {3004, 3013, 22, 22, 64, false, true, false, false},
    {3007, kNoBitmap, 46, 39, 64, true, true, false, false},
    {3008, kNoBitmap, 22, 40, 64, false, false, true, false},
    {3009, kNoBitmap, 25, 59, 64, false, false, false, false},
    {4014, kNoBitmap, 16, 24, 2, false, false, false, true},
}};

// Switches, lamps and kick buttons.
struct SwitchLook {
    int32_t strip;
    int32_t second;
    int16_t width;
    int16_t height;
    int16_t positions;
    bool reversed;  // position n drawn from frame positions - 1 - n
};

inline constexpr std::array<SwitchLook, 13> kSwitchLooks{{
    {4011, 4012, 24, 33, 2, true},
    {4100, kNoBitmap, 11, 11, 2, false},
    {4101, kNoBitmap, 11, 11, 2, false},
    {4014, kNoBitmap, 16, 24, 2, false},
    {4018, kNoBitmap, 12, 13, 2, false},
    {4019, kNoBitmap, 12, 13, 2, false},
    {4020, kNoBitmap, 12, 13, 2, false},
    {4021, kNoBitmap, 12, 13, 2, false},
    {4022, kNoBitmap, 21, 5, 2, false},
    {4023, kNoBitmap, 13, 13, 2, true},
    {4024, kNoBitmap, 17, 26, 2, false},
    {4025, kNoBitmap, 17, 26, 2, false},
    {4026, kNoBitmap, 17, 26, 2, false},
}};

struct JackLook {
    int32_t bitmap;  // kNoBitmap: the socket is painted in the skin
    int32_t second;  // keyed marker over an input whose default wiring is bypassed
    int16_t width;
    int16_t height;
    int16_t frames;
};

inline constexpr std::array<JackLook, 3> kJackLooks{{
    {kNoBitmap, kNoBitmap, 19, 19, 1},
    {kNoBitmap, 9000, 19, 19, 1},
    {9002, kNoBitmap, 20, 20, 64},
}};

struct ButtonLook {
    int32_t strip;
    int16_t frameWidth;  // -1: the bitmap's width
    int16_t frameHeight; // -1: half the bitmap's height
    int32_t disabled;    // picture shown while disabled, or kNoBitmap
};

inline constexpr std::array<ButtonLook, 14> kButtonLooks{{
    {4500, -1, -1, kNoBitmap},
    {4501, 20, 20, kNoBitmap},
    {4502, 20, 20, kNoBitmap},
    {4503, 20, 20, kNoBitmap},
    {4504, 20, 20, kNoBitmap},
    {4505, 20, 20, kNoBitmap},
    {4506, 20, 20, kNoBitmap},
    {4507, 20, 20, kNoBitmap},
    {4508, 20, 20, kNoBitmap},
    {4509, 20, 20, kNoBitmap},
    {4510, 20, 20, kNoBitmap},
    {4511, 20, 20, kNoBitmap},
    {4513, 20, 20, 4514},
    {4515, 20, 20, 4516},
}};

// The tracking-curve buttons' strip 4500 is 12 x 40: two frames of 12 x 20.
inline constexpr int16_t kCurveButtonWidth = 12;
inline constexpr int16_t kCurveButtonHeight = 20;

} // namespace morvox::looks
