/*
 * Draws the terrain either through the level-of-detail renderer or at full detail. Full detail is
 * a depth-only pass (-1), then one blended pass per ground material over every grid cell, then a
 * textured billboard tree wherever a cell has one. Each pass sets its GL state before its glBegin.
 * An optional interrupt callback, checked once per row, can end the frame early. CurrentPass
 * records which pass is running.
 */
#include "terrain/terrain_renderer.h"

#include <GL/gl.h>

#include <cmath>
#include <cstddef>

#include "terrain/terrain.h"
#include "terrain/terrain_lod.h"

// Holds -1 during the depth pass and the material index during each material pass. It is left at
// Terrain.MaterialCount after a full draw, whether or not that draw was interrupted.
int32_t CurrentPass = 0;

namespace {

constexpr float TreeHalfWidth = 2.0f;
constexpr double TwoPi = 6.283185307179586;

}  // namespace

// Spreads the spokes evenly over a full turn, 60 degrees apart. For example, k = 1 gives Dx = 2 *
// cos(60°) = 1.0 and Dz ≈ 1.732, so each quad is 4 units wide.
TreeSpokes::TreeSpokes() {
    for (int k = 0; k < TreeQuads; ++k) {
        const float angle = static_cast<float>(k * TwoPi / TreeQuads);
        Dx[k] = static_cast<float>(TreeHalfWidth * std::cos(static_cast<double>(angle)));
        Dz[k] = static_cast<float>(TreeHalfWidth * std::sin(static_cast<double>(angle)));
    }
}
const TreeSpokes Spokes;

namespace {

TerrainDrawInterrupt Interrupt = nullptr;

// With no callback set, the draw is never interrupted.
bool Interrupted() { return Interrupt && Interrupt(); }

// One triangle pass over the whole grid at full resolution; false where it
// was given up.
bool DrawGridPass(int32_t pass) {
    const float texStep = Terrain.TexStep;
    for (int32_t r = 0; r + 1 < Terrain.Rows; ++r) {
        // Checked before each row of cells. A true answer leaves the remaining rows of this pass
        // undrawn.
        if (Interrupted()) return false;
        for (int32_t c = 0; c + 1 < Terrain.Columns; ++c) DrawCell(r, c, 1, texStep, pass);
    }
    return true;
}

void DrawTrees() {
    const int32_t rows = Terrain.Rows;
    const int32_t columns = Terrain.Columns;
    // With fewer than two points along an axis there are no cells, and so no trees.
    if (!Cells || rows < 2 || columns < 2) return;
    const float cellSize = Terrain.CellSize;
    for (int32_t r = 0; r + 1 < rows; ++r) {
        if (Interrupted()) return;
        // Cells is stored row by row. The multiplication is done in ptrdiff_t so that r * columns
        // cannot overflow an int.
        const TerrainCell* row = Cells + static_cast<ptrdiff_t>(r) * columns;
        const float z = ScaledIndex(r, cellSize);
        for (int32_t c = 0; c + 1 < columns; ++c) {
            if (row[c].HasTree != 0) DrawTree(CVector3(ScaledIndex(c, cellSize), row[c].Height, z));
        }
    }
}

}  // namespace

void SetTerrainDepthState() {
    glEnable(GL_DEPTH_TEST);
    // LEQUAL lets the material passes, drawn at exactly the depths the depth pass wrote, pass the
    // depth test.
    glDepthFunc(GL_LEQUAL);
    // The clear honours the depth mask, which the sky box left off.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

void DrawTerrain(const CVector3& position, bool lod) {
    SetTerrainDepthState();
    if (lod) {
        DrawTerrainLod(position);
    } else {
        DrawTerrainFull();
    }
}

void SetPassState(int32_t pass) {
    if (pass == -1) {
        // Every pass shows its texels unaltered by the vertex colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
    } else {
        // Material passes only blend over the depth the first pass wrote; they never change it.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        // Destination alpha reads as 1, so each pass adds texel x its weight.
        glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
        glEnable(GL_TEXTURE_2D);
        if (Terrain.GroundTextures) Terrain.GroundTextures[pass].Bind();
    }
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
}

void SetTreeState() {
    glEnable(GL_TEXTURE_2D);
    TreeTexture.Bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void DrawTerrainFull() {
    bool whole = true;
    // Runs MaterialCount + 1 passes, stopping after the first interrupted pass. For example,
    // MaterialCount 3 gives passes -1, 0, 1 and 2.
    for (CurrentPass = -1; whole && CurrentPass < Terrain.MaterialCount; ++CurrentPass) {
        SetPassState(CurrentPass);
        glBegin(GL_TRIANGLES);
        whole = DrawGridPass(CurrentPass);
        glEnd();
    }
    CurrentPass = Terrain.MaterialCount;
    // An interrupted draw leaves the depth mask off, just as a finished material pass would.
    if (!whole) glDepthMask(GL_FALSE);

    SetTreeState();
    glBegin(GL_QUADS);
    // The glBegin/glEnd pair is still issued when interrupted, so the tree state is the same
    // either way.
    if (whole) DrawTrees();
    glEnd();
    glDisable(GL_BLEND);
}

void SetTerrainDrawInterrupt(TerrainDrawInterrupt interrupt) { Interrupt = interrupt; }

void DrawTree(const CVector3& base) {
    // The tree spans from 0.1 below its base point to 6.9 above it.
    const float top = TreeTop(base.y);
    const float bottom = TreeBottom(base.y);
    for (int k = 0; k < TreeQuads; ++k) {
        const float dx = Spokes.Dx[k];
        const float dz = Spokes.Dz[k];
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(base.x - dx, top, base.z - dz);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(base.x + dx, top, base.z + dz);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(base.x + dx, bottom, base.z + dz);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(base.x - dx, bottom, base.z - dz);
    }
}
