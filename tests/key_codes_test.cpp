// Virtual-key codes from what SDL reports of a key: the symbol the active
// layout gives it and its place on the keyboard.
#include <gtest/gtest.h>

#include "platform/sdl_input.h"

namespace {

SDL_Keysym Keysym(SDL_Scancode place, SDL_Keycode symbol, uint16_t modifiers = KMOD_NONE) {
    SDL_Keysym key{};
    key.scancode = place;
    key.sym = symbol;
    key.mod = modifiers;
    return key;
}

TEST(VirtualKeyFromSdlTest, LettersFollowTheLayoutWhereItTypesOneAndTheUsPlaceElsewhere) {
    struct Case {
        const char* what;
        SDL_Scancode place;
        SDL_Keycode symbol;
        uint16_t key;
    };
    const Case cases[] = {
        {"US W", SDL_SCANCODE_W, SDLK_w, 'W'},
        {"AZERTY: the key at W's place types z", SDL_SCANCODE_W, SDLK_z, 'Z'},
        {"AZERTY: the key marked W, at Z's place", SDL_SCANCODE_Z, SDLK_w, 'W'},
        {"AZERTY: m at the US semicolon's place", SDL_SCANCODE_SEMICOLON, SDLK_m, 'M'},
        {"AZERTY: the comma at the US M's place", SDL_SCANCODE_M, SDLK_COMMA, 'M'},
        {"Russian: tse at W's place", SDL_SCANCODE_W, 0x446, 'W'},
        {"Russian: zhe at the semicolon's place, no letter's", SDL_SCANCODE_SEMICOLON, 0x436, 0},
        {"Greek: final sigma at W's place", SDL_SCANCODE_W, 0x3C2, 'W'},
        {"Greek: the semicolon at Q's place", SDL_SCANCODE_Q, SDLK_SEMICOLON, 'Q'},
        {"Hebrew: qof at E's place", SDL_SCANCODE_E, 0x5E7, 'E'},
        {"Arabic: sad at W's place", SDL_SCANCODE_W, 0x635, 'W'},
        {"Dvorak: the key at S's place types o", SDL_SCANCODE_S, SDLK_o, 'O'},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdl(Keysym(c.place, c.symbol)), c.key) << c.what;
}

TEST(VirtualKeyFromSdlTest, EscapeFollowsTheLayoutAndOtherKeysHaveNoCode) {
    struct Case {
        SDL_Scancode place;
        SDL_Keycode symbol;
        uint16_t modifiers;
        uint16_t key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, VK_ESCAPE},
        // Caps lock made an Escape key, as many remap it: it closes.
        {SDL_SCANCODE_CAPSLOCK, SDLK_ESCAPE, KMOD_NONE, VK_ESCAPE},
        // An Escape moved elsewhere does not close where it was.
        {SDL_SCANCODE_ESCAPE, SDLK_CAPSLOCK, KMOD_NONE, 0},
        // No code: the key is not delivered.
        {SDL_SCANCODE_1, SDLK_1, KMOD_NONE, 0},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, 0},
        {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE, 0},
        {SDL_SCANCODE_EJECT, SDLK_EJECT, KMOD_NONE, 0},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromSdl(Keysym(c.place, c.symbol, c.modifiers)), c.key)
            << SDL_GetScancodeName(c.place) << " / " << c.symbol;
}

}  // namespace
