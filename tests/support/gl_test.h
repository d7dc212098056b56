#pragma once
// Rendering tests draw in a real Mesa context with no display.
#include <gtest/gtest.h>

#include "tools/offscreen/offscreen_gl.h"

// A test fixture with a current offscreen context of 64 x 64 pixels.
class GlTest : public ::testing::Test {
protected:
    GlTest() : gl(64, 64) {}
    void SetUp() override { ASSERT_TRUE(gl.Ok()) << "no offscreen OpenGL context"; }
    OffscreenGl gl;
};
