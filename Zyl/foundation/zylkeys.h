// Library key codes: what the window application hands to the key handlers and what
// IsKeyDown tests. Printable keys keep their character codes (Escape 27, Enter 13); the
// function, cursor and editing keys have codes of their own; a modifier adds its bit.
#ifndef ZYLKEYS_H
#define ZYLKEYS_H

enum : long {
    ZYL_KEY_ENTER = 13,
    ZYL_KEY_PAUSE = 19,
    ZYL_KEY_ESCAPE = 27,

    ZYL_KEY_F1 = 257,
    ZYL_KEY_F2 = 258,
    ZYL_KEY_F3 = 259,
    ZYL_KEY_F4 = 260,
    ZYL_KEY_F5 = 261,
    ZYL_KEY_F6 = 262,
    ZYL_KEY_F7 = 263,
    ZYL_KEY_F8 = 264,
    ZYL_KEY_F9 = 265,
    ZYL_KEY_F10 = 266,
    ZYL_KEY_F11 = 267,
    ZYL_KEY_F12 = 268,

    ZYL_KEY_END = 270,
    ZYL_KEY_HOME = 271,
    ZYL_KEY_LEFT = 272,
    ZYL_KEY_RIGHT = 273,
    ZYL_KEY_UP = 274,
    ZYL_KEY_DOWN = 275,
    ZYL_KEY_INSERT = 276,
    ZYL_KEY_DELETE = 277,
    ZYL_KEY_PAGEUP = 278,
    ZYL_KEY_PAGEDOWN = 279,
    ZYL_KEY_SCROLLLOCK = 280,

    // Modifiers: Alt is added to the code of a key pressed with it; IsKeyDown also knows
    // Ctrl and Shift.
    ZYL_KEY_ALT = 0x10000000L,
    ZYL_KEY_CTRL = 0x20000000L,
    ZYL_KEY_SHIFT = 0x40000000L,
};

#endif
