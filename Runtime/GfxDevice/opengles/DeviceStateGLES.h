#pragma once
// The engine-side render state of the GL core/ES device: state descriptions interned into shared
// objects (so a change is found by comparing pointers), the current objects, and the defaults that
// a context activation leaves.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/opengles/GLESTypes.h"

#include <cstring>
#include <map>

struct DeviceBlendStateGLES : DeviceBlendState
{
    GLenum srcColor, dstColor, srcAlpha, dstAlpha, colorEquation, alphaEquation;
    uint8_t equationFlags;  // 1: min or max, 2: advanced equation
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    GLenum function;
};
struct DeviceStencilStateGLES : DeviceStencilState
{
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// Descriptions are compared byte-wise as cache keys.
template <class T>
struct BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

struct DeviceStateGLES
{
    ~DeviceStateGLES();

    std::map<GfxBlendState, DeviceBlendStateGLES*, BytewiseLess<GfxBlendState>> blendCache;
    std::map<GfxDepthState, DeviceDepthStateGLES*, BytewiseLess<GfxDepthState>> depthCache;
    std::map<GfxStencilState, DeviceStencilStateGLES*, BytewiseLess<GfxStencilState>> stencilCache;
    std::map<GfxRasterState, DeviceRasterStateGLES*, BytewiseLess<GfxRasterState>> rasterCache;

    const DeviceBlendStateGLES* blend = nullptr;
    const DeviceDepthStateGLES* depth = nullptr;
    const DeviceStencilStateGLES* stencil = nullptr;
    const DeviceRasterStateGLES* raster = nullptr;

    const DeviceDepthStateGLES* defaultDepth = nullptr;
    const DeviceBlendStateGLES* noColorBlend = nullptr;

    // Built-in transforms to upload: bit 0 world, bit 1 view, bit 2 projection.
    uint32_t transformDirty = 7;
    // Camera matrices (bit per built-in matrix index) changed since the bound program's values
    // were applied: uploaded again before the next draw.
    uint32_t cameraMatricesDirty = 0;
};

// A description's padding is zeroed so that byte-wise keys are exact.
template <class T>
T ZeroedCopy(const T& desc)
{
    T copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof(T));
    copy = desc;
    return copy;
}
