#pragma once
// Every bitmap of the plug-in library by resource id: its size, how many frames its strip stacks
// (vertically) and whether pure green (0, 255, 0) stands for transparency in it.
#include <array>
#include <cstdint>
#include <optional>

namespace morvox::artwork {

struct BitmapSpec {
    int32_t id;
    int16_t width;
    int16_t height;
    int16_t frames;
    bool keyed;
};

inline constexpr int kSkinWidth = 920;
inline constexpr int kSkinHeight = 1200;

// clang-format off
inline constexpr std::array<BitmapSpec, 180> kBitmaps{{
    // Skins, flaps, windows.
    {1000, 920, 1200, 1, false}, {1100, 920, 1200, 1, false}, {1200, 920, 1200, 1, false},
    {1001, 175, 125, 1, true}, {1002, 175, 125, 1, true}, {1003, 175, 125, 1, true}, {1004, 175, 125, 1, true},
    {1005, 175, 125, 1, true}, {1006, 175, 125, 1, true}, {1007, 175, 125, 1, true},
    {1101, 175, 125, 1, true}, {1102, 175, 125, 1, true}, {1103, 175, 125, 1, true}, {1104, 175, 125, 1, true},
    {1105, 175, 125, 1, true}, {1106, 175, 125, 1, true}, {1107, 175, 125, 1, true},
    {1201, 175, 125, 1, true}, {1202, 175, 125, 1, true}, {1203, 175, 125, 1, true}, {1204, 175, 125, 1, true},
    {1205, 175, 125, 1, true}, {1206, 175, 125, 1, true}, {1207, 175, 125, 1, true},
    {1011, 247, 127, 1, true}, {1012, 247, 127, 1, true}, {1013, 247, 127, 1, true}, {1014, 247, 127, 1, true},
    {1015, 247, 127, 1, true}, {1016, 247, 127, 1, true}, {1017, 247, 127, 1, true},
    {1111, 247, 127, 1, true}, {1112, 247, 127, 1, true}, {1113, 247, 127, 1, true}, {1114, 247, 127, 1, true},
    {1115, 247, 127, 1, true}, {1116, 247, 127, 1, true}, {1117, 247, 127, 1, true},
    {1211, 247, 127, 1, true}, {1212, 247, 127, 1, true}, {1213, 247, 127, 1, true}, {1214, 247, 127, 1, true},
    {1215, 247, 127, 1, true}, {1216, 247, 127, 1, true}, {1217, 247, 127, 1, true},
    {4517, 450, 299, 1, false},
    {99005, 280, 114, 1, false},
    // Slider handles and their glows.
    {2002, 17, 13, 1, true}, {2003, 17, 13, 1, true},
    {2004, 17, 21, 1, true}, {2005, 17, 21, 1, true},
    {2006, 18, 18, 1, true}, {2007, 18, 18, 1, true},
    {2008, 16, 19, 1, true}, {2009, 16, 19, 1, true},
    {2010, 17, 18, 1, true}, {2011, 17, 18, 1, true},
    {2012, 17, 18, 1, true}, {2013, 17, 18, 1, true},
    {2014, 17, 18, 1, true}, {2015, 17, 18, 1, true},
    {2016, 21, 18, 1, true}, {2017, 21, 18, 1, true},
    {2018, 21, 18, 1, true}, {2019, 21, 18, 1, true},
    {2020, 12, 18, 1, true}, {2021, 12, 18, 1, true},
    {2022, 17, 18, 1, true}, {2023, 17, 18, 1, true},
    {2100, 9, 11, 1, true}, {2101, 9, 11, 1, true},
    {2102, 11, 9, 1, true}, {2103, 11, 9, 1, true},
    {2104, 9, 11, 1, true}, {2105, 9, 11, 1, true},
    {2106, 11, 9, 1, true}, {2107, 11, 9, 1, true},
    // Knob strips.
    {3001, 47, 2432, 64, true}, {3010, 47, 2432, 64, true},
    {3002, 27, 1536, 64, true}, {3011, 27, 1536, 64, true},
    {3003, 24, 1472, 64, true}, {3012, 24, 1472, 64, true},
    {3004, 22, 1408, 64, true}, {3013, 22, 1408, 64, true},
    {3007, 46, 2496, 64, true}, {3008, 22, 2560, 64, true}, {3009, 25, 3776, 64, true},
    {4014, 16, 48, 2, true},
    // Switches, lamps, kick buttons.
    {4011, 24, 66, 2, true}, {4012, 24, 66, 2, true},
    {4100, 11, 22, 2, true}, {4101, 11, 22, 2, true},
    {4018, 12, 26, 2, true}, {4019, 12, 26, 2, true}, {4020, 12, 26, 2, true}, {4021, 12, 26, 2, true},
    {4022, 21, 10, 2, true}, {4023, 13, 26, 2, true},
    {4024, 17, 52, 2, true}, {4025, 17, 52, 2, true}, {4026, 17, 52, 2, true},
    // Jacks.
    {9000, 19, 19, 1, true}, {9002, 20, 1280, 64, true},
    // Buttons.
    {4500, 12, 40, 2, true},
    {4501, 20, 40, 2, true}, {4502, 20, 40, 2, true}, {4503, 20, 40, 2, true}, {4504, 20, 40, 2, true},
    {4505, 20, 40, 2, true}, {4506, 20, 40, 2, true}, {4507, 20, 40, 2, true}, {4508, 20, 40, 2, true},
    {4509, 20, 40, 2, true}, {4510, 20, 40, 2, true}, {4511, 20, 40, 2, true},
    {4513, 20, 40, 2, true}, {4514, 20, 20, 1, true}, {4515, 20, 40, 2, true}, {4516, 20, 20, 1, true},
    // On-screen keyboard strips: eight frames of 126 rows each.
    {5001, 46, 1008, 8, false}, {5002, 28, 1008, 8, false}, {5003, 11, 1008, 8, false}, {5004, 29, 1008, 8, false},
    {5005, 26, 1008, 8, false}, {5006, 27, 1008, 8, false}, {5007, 12, 1008, 8, false}, {5008, 28, 1008, 8, false},
    {5009, 28, 1008, 8, false}, {5010, 13, 1008, 8, false}, {5011, 27, 1008, 8, false}, {5012, 27, 1008, 8, false},
    {5013, 26, 1008, 8, false}, {5014, 14, 1008, 8, false}, {5015, 26, 1008, 8, false}, {5016, 29, 1008, 8, false},
    {5017, 14, 1008, 8, false}, {5018, 25, 1008, 8, false}, {5019, 26, 1008, 8, false}, {5020, 26, 1008, 8, false},
    {5021, 15, 1008, 8, false}, {5022, 25, 1008, 8, false}, {5023, 28, 1008, 8, false}, {5024, 18, 1008, 8, false},
    {5025, 22, 1008, 8, false}, {5026, 26, 1008, 8, false}, {5027, 24, 1008, 8, false}, {5028, 47, 1008, 8, false},
    // Toolbar: two images stacked where the control has two states.
    {129, 31, 42, 2, false}, {130, 31, 22, 1, false}, {131, 31, 22, 1, false},
    {132, 10, 17, 1, false}, {133, 10, 17, 1, false}, {134, 87, 17, 1, false},
    {135, 10, 17, 1, false}, {136, 10, 17, 1, false}, {137, 10, 17, 1, false}, {138, 10, 17, 1, false},
    {139, 28, 42, 2, false}, {140, 28, 22, 1, false}, {141, 28, 22, 1, false},
    {146, 15, 14, 2, false}, {147, 15, 18, 2, false}, {148, 10, 20, 2, false}, {149, 24, 44, 2, false},
    {150, 37, 44, 2, false}, {151, 37, 44, 2, false}, {152, 37, 44, 2, false},
    {200, 19, 22, 2, false}, {201, 19, 22, 2, false}, {202, 37, 44, 2, false},
    // MIDI-learn window and menu.
    {99000, 11, 7, 1, true}, {99001, 22, 61, 1, false}, {99002, 64, 40, 2, true}, {99003, 13, 26, 2, true},
    {99004, 13, 13, 1, true}, {99006, 91, 21, 1, false}, {99100, 12, 24, 1, false}, {99101, 12, 24, 1, false},
    {99102, 34, 48, 2, false},
}};
// clang-format on

constexpr std::optional<BitmapSpec> findSpec(int32_t id)
{
    for (const auto& spec : kBitmaps)
        if (spec.id == id)
            return spec;
    return std::nullopt;
}

} // namespace morvox::artwork
