#pragma once
// Virtual-key codes: what the form's key events carry and what the key
// table is indexed by, for the keys the program reads. Letters are their
// upper-case ASCII codes; a letter key's code does not depend on shift or
// caps lock.
#include <cstdint>

enum : uint16_t {
    VK_ESCAPE = 0x1B,
    VK_A = 'A', VK_B, VK_C, VK_D, VK_E, VK_F, VK_G, VK_H, VK_I, VK_J, VK_K, VK_L, VK_M,
    VK_N, VK_O, VK_P, VK_Q, VK_R, VK_S, VK_T, VK_U, VK_V, VK_W, VK_X, VK_Y, VK_Z,
};
