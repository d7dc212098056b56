/*
 * Loads the five sky faces from their pictures and draws them as a box around the eye, ahead of
 * the scene. DrawSkyBox sets its own state, then places the camera at the origin with only the
 * camera's direction and up, so the faces never draw nearer.
 */
#include "render/sky_box.h"

#include <GL/gl.h>

#include <string>

#include "camera/camera.h"
#include "terrain/set_camera.h"

CTexture SkyTextures[SkyFaceCount];
// Index f names the picture of SkyVertices[f], so these arrays must change together.
const char* const SkyFaceSuffixes[SkyFaceCount] = {"fr", "rt", "bk", "lf", "up"};

std::string SkyFacePath(int face) { return std::string("TEXTURES\\Sky\\day_") + SkyFaceSuffixes[face] + ".jpg"; }

void LoadSkyTextures() {
    for (int i = 0; i < SkyFaceCount; ++i) SkyTextures[i].Load(SkyFacePath(i).c_str(), false, true);
}

void SetSkyBoxState() {
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // With depth writes off, the terrain drawn after the sky covers it wherever they overlap.
    glDepthMask(GL_FALSE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    // These land on whatever texture is bound on entry, not on a sky face.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_CLAMP));
}

void DrawSkyBox() {
    SetSkyBoxState();

    // Only the orientation counts: the sky never comes nearer.
    SetCamera(CVector3(), Camera.Direction, Camera.Up);

    for (int f = 0; f < SkyFaceCount; ++f) {
        SkyTextures[f].Bind();
        glBegin(GL_QUADS);
        for (int v = 0; v < 4; ++v) {
            glTexCoord2f(SkyTexS[v], SkyTexT[v]);
            glVertex3f(SkyVertices[f][v][0], SkyVertices[f][v][1], SkyVertices[f][v][2]);
        }
        glEnd();
    }
}
