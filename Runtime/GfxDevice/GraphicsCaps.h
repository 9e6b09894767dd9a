#pragma once

// The process-wide record of what the active graphics device can do. It holds start values before
// any device exists; the back end fills it while the device is created, then FinishInitialization
// derives the rendering-path flags from it and tells the listeners.

#include "Foundation/Strings/QorvaString.h"
#include "GfxDevice/ShaderDeviceTypes.h"

enum
{
    kTextureFormatCount = 62,        // TextureFormat values 0 to 61
    kRenderTextureFormatCount = 23,  // RenderTextureFormat values 0 to 22
    kAntiAliasingDepthKindCount = 3, // depth kinds 0 none, 1 16-bit, 2 24-bit with stencil
    kMaxShaderPlatformNames = 8
};

enum
{
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3
};

struct GraphicsCapabilities
{
    // The start values. Copies share the texts: only the process record frees them, at
    // ClearDeviceStrings and at program exit.
    GraphicsCapabilities();

    // Called once by device creation after the back end has filled the record and the device is
    // current: derives the two deferred-path flags (with the machine's physical memory) and runs the
    // final-capabilities callbacks.
    void FinishInitialization();
    // The derivation of FinishInitialization for a given physical memory in MB (0 when unknown).
    void DeriveDeferredPathSupport(int physicalMemoryMB);
    // Why the running device's GPU is below the minimum of its graphics API; empty when it is not.
    QorvaStr GetUnsupportedGPUMessage() const;
    QorvaStr GetUnsupportedGPUMessageFor(GfxDeviceRenderer renderer) const;
    // Empties the five device texts and frees their memory (device destruction).
    void ClearDeviceStrings();
    // Stores a copy of text in one of the five text fields (freed by ClearDeviceStrings).
    static void SetString(const char*& field, const char* text);

    // Device texts: name, vendor, version and two further ones.
    const char* rendererString;
    const char* vendorString;
    const char* fixedVersionString;
    const char* driverVersionString;
    const char* driverLibraryString;
    int vendorID;
    int rendererID;
    float videoMemoryMB;
    int shaderCaps;  // shader model x 10 (20 for 2.0)
    int activeTier;  // shader hardware tier 0 to 2

    // Legacy OpenGL version as major x 10 + minor; Direct3D 9 shader versions (major in the high byte).
    int legacyGLVersion;
    uint16_t d3d9VertexShaderVersion;
    uint16_t d3d9PixelShaderVersion;
    GfxDeviceLevelGL glLevel;
    int driverGLMajor;
    int driverGLMinor;
    // Shader platform names of the OpenGL family (string constants, not owned).
    const char* shaderPlatformNames[kMaxShaderPlatformNames];
    int shaderPlatformNameCount;

    int maxTextureSize;
    int maxRenderTextureSize;
    int maxCubeMapSize;
    int maxTextureArraySlices;
    int maxMRTs;  // simultaneous render targets
    int maxTexUnits;
    int maxTexCoords;
    int maxTexImageUnits;
    int maxTexturesPerProgram;  // 32 from Direct3D feature level 10.0 on, 16 below
    int maxAnisoLevel;
    bool hasAnisoFilter;
    bool hasMipLevelBias;

    bool supportsTextureFormat[kTextureFormatCount];
    bool supportsRenderTextureFormat[kRenderTextureFormatCount];
    bool hasRenderToTexture;
    bool hasRenderToCubemap;
    bool hasRenderTo3D;
    int npotTextureSupport;        // 0 none, 1 restricted, 2 full
    int npotRenderTextureSupport;  // 0 none
    bool compressedTexturesNeedPOT;  // compressed textures must be powers of two (with npot below 2)
    bool hasHalfFiltering;           // half-float textures can be filtered
    bool hasFloatFiltering;          // 32-bit float textures can be filtered
    bool hasDepthFiltering;          // depth textures can be filtered
    bool hasStencil;
    bool hasRenderTargetStencil;  // render targets carry a stencil buffer in their depth buffer
    bool hasTwoSidedStencil;
    bool hasComputeShaders;
    bool hasInstancing;
    bool has3DTextures;
    bool has2DArrayTextures;
    bool hasMultiSample;
    bool hasS3TCCompression;
    bool hasDXTSupport;
    bool hasBlockCompressionBC6H7;
    bool hasMipMappedRenderTextures;
    bool hasMipMappedCubeRenderTextures;
    bool hasMipMapped3DRenderTextures;
    bool hasNativeShadowMap;
    bool hasSRGBReadWrite;              // sRGB textures are read and targets written with conversion: linear rendering works
    bool hasMultiSampleAutoResolve;     // multisampled targets resolve themselves when sampled
    bool hasSampleableDepthBuffer;      // a render texture's depth buffer can be sampled as a texture
    bool disableSampleableDepthBuffer;  // ... but the back end asks not to expose it
    bool supportsRandomWriteFormat[kRenderTextureFormatCount];  // random-write targets per render-texture format
    bool hasShadowCollectorPass;
    bool hasComparisonSampler;
    bool hasShadowSampler;
    bool hasDepthRenderTextures;
    bool hasShadowMapRenderTextures;
    bool hasTimerQuery;
    bool hasStereoWindowed;
    bool presentsThroughBlit;  // the frame reaches the screen through the screen manager's blit pass (the base device draws the blit before it presents; no back end here asks)
    int singlePassStereo;  // single-pass stereo kind: 0 none, 1 double-wide, 2 texture array
    bool hasRenderTargetArrayIndexFromAnyShader;
    int copyTextureSupport;
    int sparseTextureTier;

    // Blending.
    bool hasBlendSrcColor;
    bool hasBlendDstColor;
    bool hasSeparateAlphaBlend;
    bool hasBlendSub;  // subtract and reverse subtract
    bool hasBlendMinMax;
    bool hasBlendLogicOps;
    bool hasBlendAdvanced;

    bool disableDepthBias;        // raster states ignore depth bias
    bool hasDepthSampling9x;      // depth textures may be sampled below feature level 10.0
    bool hasOneMipCubemapsOnly;   // cube maps limited to one mip
    bool hasOneMipVolumesOnly;    // volume textures limited to one mip
    bool isAdreno;                // shader bytecode patch for Adreno 3xx below feature level 10.0
    uint32_t antiAliasingMask[kRenderTextureFormatCount];      // bit n: n samples, linear format
    uint32_t antiAliasingMaskSRGB[kRenderTextureFormatCount];  // the same, sRGB format
    uint32_t antiAliasingDepthMask[kAntiAliasingDepthKindCount];

    bool hasPrePassRenderLoop;  // legacy deferred lighting supported (derived)
    bool hasDeferredShading;    // deferred shading supported (derived)

    // What cameras read to decide how they render.
    bool hasMultiSampledRenderTextures;  // render textures may be multisampled
    bool noMultiSampledCameraTargets;    // rules out multisampled camera targets
    bool hasMixedBitDepthMRTs;           // simultaneous targets may differ in bit depth
    bool prefersFullClears;              // clearing colour with depth costs no more than depth alone
    bool prefersNoFrontToBackSorting;    // opaque objects gain nothing from front-to-back order
    bool deferredProvidesDepthTexture;   // the deferred loops resolve the camera depth texture from their
                                         // G-buffer depth: cameras on those paths draw no depth pass
    bool cannotResolveDepth;             // the legacy GL device cannot copy its depth buffer into a texture
    bool hasINTZ, hasRESZ;               // Direct3D 9: depth textures with stencil, and the RESZ depth resolve

    bool needsToSwizzleVertexColors;
    bool usesOpenGLTextureCoords;
    bool updatesDynamicTexturesThroughImage;  // dynamic textures (font glyphs) are written into their CPU
                                              // image and uploaded whole, not by region uploads
    bool usesHalfTexelOffset;         // pixel centres lie on whole coordinates (Direct3D 9): full-screen
                                      // and pixel projections shift by half a texel
    bool hasNativeQuads;
    bool clearHonoursViewport;
    bool clearByDrawing;
    bool useDynamicVBOForImmediate;   // immediate mode writes into the dynamic vertex buffer
    bool alternativeVertexInputs;     // immediate mode binds its channels to inputs 12 to 18
    uint32_t vertexChannelMask;       // channels dynamic batching may fill with defaults
    bool glslFlags[3];
    int d3d11FeatureLevel;  // 0 = 9.1 ... 6 = 11.1
    bool disableUniformCaching;
};

GraphicsCapabilities& GetGraphicsCapabilities();
