#pragma once
// The blit program: a built-in GLSL program and a one-triangle mesh that copy a rectangle of a
// texture into the current target. Grabs use it where a framebuffer blit or a plain copy cannot
// convert between the two formats.

#include "GfxDevice/opengles/GLESTypes.h"

#include <string>

class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// The GLSL texts of the program for a context level (ES levels 1-4 take ES forms). Variant 0 writes
// opaque colour, 1 keeps the source alpha; sRGB conversion encodes linear colour on the way out.
struct BlitProgramSourcesGLES
{
    std::string vertex;
    std::string fragment;
};
BlitProgramSourcesGLES MakeBlitProgramSources(int level, int variant, bool sRGBConversion);

class BlitProgramGLES
{
public:
    // Builds the program, its buffers and states on the first call only; false when it could not be
    // built (then no later call tries again).
    bool Prepare(GfxDeviceGLES& device, int variant, bool sRGBConversion);
    // Draws the texels (x, y, width, height) of a source texture of the given size into the
    // destination viewport of the current target. The caller's viewport and scissor are restored.
    void Blit(GfxDeviceGLES& device, int sourceWidth, int sourceHeight, GLuint sourceTexture, int x, int y, int width,
              int height, int destinationX, int destinationY, int destinationWidth, int destinationHeight);
    void Release(GfxDeviceGLES& device);
    GLuint GetProgram() const { return m_Program; }

private:
    bool m_Prepared = false;
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TextureLocation = -1;
    GLint m_UVLocation = -1;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
};
