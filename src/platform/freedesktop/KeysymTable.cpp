#include "KeysymTable.h"

#include <X11/keysym.h>

#include <utility>

namespace {

// XF86XK_Fn from X11/XF86keysym.h, whose helper macro is undefined again at the end of it.
constexpr unsigned long kFnKeysym = 0x10081000 + 0x1D0;

// Stored key code → keysym. The first entry of a code is the keysym used to grab it; later
// entries of the same code are aliases met in key events.
constexpr std::pair<quint16, unsigned long> kTable[] = {
    // Letters
    {0, XK_a}, {11, XK_b}, {8, XK_c}, {2, XK_d}, {14, XK_e}, {3, XK_f}, {5, XK_g}, {4, XK_h},
    {34, XK_i}, {38, XK_j}, {40, XK_k}, {37, XK_l}, {46, XK_m}, {45, XK_n}, {31, XK_o}, {35, XK_p},
    {12, XK_q}, {15, XK_r}, {1, XK_s}, {17, XK_t}, {32, XK_u}, {9, XK_v}, {13, XK_w}, {7, XK_x},
    {16, XK_y}, {6, XK_z},
    // Digits
    {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {23, XK_5}, {22, XK_6}, {26, XK_7}, {28, XK_8},
    {25, XK_9}, {29, XK_0},
    // Named keys (the Delete key of the stored numbering is the one left of the digits' end)
    {49, XK_space}, {36, XK_Return}, {48, XK_Tab}, {48, XK_ISO_Left_Tab}, {51, XK_BackSpace},
    {53, XK_Escape},
    // F-keys
    {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6}, {98, XK_F7},
    {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12}, {105, XK_F13},
    {107, XK_F14}, {113, XK_F15}, {106, XK_F16}, {64, XK_F17}, {79, XK_F18}, {80, XK_F19},
    {90, XK_F20},
    // Modifier keys
    {54, XK_Super_R}, {55, XK_Super_L}, {56, XK_Shift_L}, {60, XK_Shift_R}, {58, XK_Alt_L},
    {58, XK_Meta_L}, {61, XK_Alt_R}, {61, XK_Meta_R}, {61, XK_ISO_Level3_Shift}, {59, XK_Control_L},
    {62, XK_Control_R}, {63, kFnKeysym}, {57, XK_Caps_Lock},
    // Punctuation
    {24, XK_equal}, {27, XK_minus}, {30, XK_bracketright}, {33, XK_bracketleft}, {39, XK_apostrophe},
    {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma}, {44, XK_slash}, {47, XK_period},
    {50, XK_grave}, {10, XK_less},
    // Navigation and arrows
    {114, XK_Insert}, {115, XK_Home}, {116, XK_Prior}, {117, XK_Delete}, {119, XK_End},
    {121, XK_Next}, {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up},
    // Keypad
    {76, XK_KP_Enter}, {65, XK_KP_Decimal}, {67, XK_KP_Multiply}, {69, XK_KP_Add},
    {75, XK_KP_Divide}, {78, XK_KP_Subtract}, {81, XK_KP_Equal},
    {82, XK_KP_0}, {83, XK_KP_1}, {84, XK_KP_2}, {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5},
    {88, XK_KP_6}, {89, XK_KP_7}, {91, XK_KP_8}, {92, XK_KP_9},
};

// Stored key code → the XKB name of the key at that place on a PC keyboard. The stored codes
// name places, not symbols: 0 is the key right of Caps Lock whatever the layout prints on it.
constexpr std::pair<quint16, const char *> kPhysicalNames[] = {
    // Letter block, row by row
    {12, "AD01"}, {13, "AD02"}, {14, "AD03"}, {15, "AD04"}, {17, "AD05"}, {16, "AD06"}, {32, "AD07"},
    {34, "AD08"}, {31, "AD09"}, {35, "AD10"}, {33, "AD11"}, {30, "AD12"},
    {0, "AC01"}, {1, "AC02"}, {2, "AC03"}, {3, "AC04"}, {5, "AC05"}, {4, "AC06"}, {38, "AC07"},
    {40, "AC08"}, {37, "AC09"}, {41, "AC10"}, {39, "AC11"}, {42, "BKSL"},
    {10, "LSGT"}, {6, "AB01"}, {7, "AB02"}, {8, "AB03"}, {9, "AB04"}, {11, "AB05"}, {45, "AB06"},
    {46, "AB07"}, {43, "AB08"}, {47, "AB09"}, {44, "AB10"},
    // Digit row
    {50, "TLDE"}, {18, "AE01"}, {19, "AE02"}, {20, "AE03"}, {21, "AE04"}, {23, "AE05"}, {22, "AE06"},
    {26, "AE07"}, {28, "AE08"}, {25, "AE09"}, {29, "AE10"}, {27, "AE11"}, {24, "AE12"},
    // Named keys
    {49, "SPCE"}, {36, "RTRN"}, {48, "TAB"}, {51, "BKSP"}, {53, "ESC"},
    // F-keys
    {122, "FK01"}, {120, "FK02"}, {99, "FK03"}, {118, "FK04"}, {96, "FK05"}, {97, "FK06"}, {98, "FK07"},
    {100, "FK08"}, {101, "FK09"}, {109, "FK10"}, {103, "FK11"}, {111, "FK12"}, {105, "FK13"},
    {107, "FK14"}, {113, "FK15"}, {106, "FK16"}, {64, "FK17"}, {79, "FK18"}, {80, "FK19"}, {90, "FK20"},
    // Modifier keys
    {54, "RWIN"}, {55, "LWIN"}, {56, "LFSH"}, {60, "RTSH"}, {58, "LALT"}, {61, "RALT"}, {59, "LCTL"},
    {62, "RCTL"}, {57, "CAPS"},
    // Navigation and arrows
    {114, "INS"}, {115, "HOME"}, {116, "PGUP"}, {117, "DELE"}, {119, "END"}, {121, "PGDN"},
    {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"}, {126, "UP"},
    // Keypad
    {76, "KPEN"}, {65, "KPDL"}, {67, "KPMU"}, {69, "KPAD"}, {75, "KPDV"}, {78, "KPSU"}, {81, "KPEQ"},
    {82, "KP0"}, {83, "KP1"}, {84, "KP2"}, {85, "KP3"}, {86, "KP4"}, {87, "KP5"}, {88, "KP6"},
    {89, "KP7"}, {91, "KP8"}, {92, "KP9"},
};

} // namespace

namespace KeysymTable {

std::optional<QByteArray> physicalKeyName(quint32 keyCode)
{
    for (const auto &[code, name] : kPhysicalNames)
        if (code == keyCode)
            return QByteArray(name);
    return std::nullopt;
}

std::optional<quint16> keyCodeForPhysicalName(const QByteArray &name)
{
    for (const auto &[code, physical] : kPhysicalNames)
        if (name == physical)
            return code;
    return std::nullopt;
}

std::optional<quint16> keyCodeForKeysym(unsigned long keysym)
{
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    for (const auto &[code, sym] : kTable)
        if (sym == keysym)
            return code;
    return std::nullopt;
}

std::optional<unsigned long> keysymForKeyCode(quint32 keyCode)
{
    for (const auto &[code, sym] : kTable)
        if (code == keyCode)
            return sym;
    return std::nullopt;
}

} // namespace KeysymTable
