#pragma once

// Small types that shader data and the graphics device share: texture ids and dimensions, the
// renderer ids that compiled shader data is chosen by, OpenGL levels and the program stages.

#include <cstdint>

typedef uint32_t TextureID;        // 0 = no texture; new ids from CreateTextureID (first 1)
typedef uint32_t ComputeBufferID;  // 0 = none; new ids from CreateComputeBufferID (first 1)

// Renderer ids of the graphics back ends (32-bit signed).
typedef int32_t GfxDeviceRenderer;
enum
{
    kGfxRendererOpenGL = 0,
    kGfxRendererD3D9 = 1,
    kGfxRendererD3D11 = 2,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererOpenGLCore = 17,
    kGfxRendererD3D12 = 18,
    kGfxRendererCount = 21
};

// OpenGL levels (0 = none requested).
typedef int32_t GfxDeviceLevelGL;
enum
{
    kGfxLevelUninitialized = 0,
    kGfxLevelES2 = 1,
    kGfxLevelES3 = 2,
    kGfxLevelES31 = 3,
    kGfxLevelES31AEP = 4,
    kGfxLevelCore32 = 6,
    kGfxLevelCore33 = 7,
    kGfxLevelCore40 = 8,
    kGfxLevelCore41 = 9,
    kGfxLevelCore42 = 10,
    kGfxLevelCore43 = 11,
    kGfxLevelCore44 = 12,
    kGfxLevelCore45 = 13
};

enum ShaderType
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6
};

typedef int32_t TextureDimension;  // 2 = 2D, 3 = 3D, 4 = cube, 5 = 2D array, 6 = any
enum
{
    kTexDimNone = 0,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimAny = 6
};
