#pragma once

// The process-wide record of what the active graphics device can do. The back end fills it while
// it is created; the device layer reads the fields below.

#include "GfxDevice/GfxDeviceTypes.h"

enum { kRenderTextureFormatCount = 23 };

struct GraphicsCapabilities
{
    GraphicsCapabilities();
    // Frees the renderer, vendor and version texts.
    void ReleaseStrings();
    // Runs the capabilities-changed list of the global callbacks.
    void UpdateDerivedCaps();
    // Stores a copy of text in one of the text fields (freed by ReleaseStrings).
    static void SetString(const char*& field, const char* text);

    const char* rendererString;
    const char* vendorString;
    const char* fixedVersionString;
    const char* driverVersionString;
    const char* driverLibraryString;
    int vendorID;
    int rendererID;
    float videoMemoryMB;
    int shaderCaps;
    int activeTier;

    int maxTextureSize;
    int maxRenderTextureSize;
    int maxCubeMapSize;
    int maxTexUnits;
    int maxTexCoords;
    int maxTexImageUnits;
    int maxAnisoLevel;
    bool hasAnisoFilter;
    bool hasMipLevelBias;

    bool hasRenderToTexture;
    bool hasRenderToCubemap;
    int npotTextureSupport;
    int npotRenderTextureSupport;
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];
    bool hasSeparateAlphaBlend;
    bool has3DTextures;
    bool hasMultiSample;
    bool hasS3TCCompression;
    bool hasMipMappedRenderTextures;
    bool hasNativeShadowMap;
    bool hasShadowCollectorPass;
    bool hasComparisonSampler;
    bool hasShadowSampler;
    bool needsToSwizzleVertexColors;

    bool usesOpenGLTextureCoords;
    bool hasDXTSupport;
    bool hasNativeQuads;
    bool clearHonoursViewport;
    bool clearByDrawing;
    bool hasInstancing;
    bool hasComputeShaders;
    bool useDynamicVBOForImmediate;   // immediate mode writes into the dynamic vertex buffer
    bool alternativeVertexInputs;     // immediate mode binds its channels to inputs 12 to 18
    uint32_t vertexChannelMask;       // channels dynamic batching may fill with defaults
    GfxDeviceLevelGL glLevel;
    bool glslFlags[3];
    int d3d11FeatureLevel;  // 0 = 9.1 ... 6 = 11.1
    bool disableUniformCaching;
};

GraphicsCapabilities& GetGraphicsCapabilities();
