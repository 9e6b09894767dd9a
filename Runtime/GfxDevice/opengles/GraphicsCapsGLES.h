/*
 * Gathers driver facts into a plain record of flags, limits and small integer modes, with no
 * methods and no checks of its own. Every member has a default, so the record can be read before
 * it is filled: flags are then false and limits 0 or 1. Some members look like combinations or
 * opposites of others, but each is stored separately, so code that overrides one has to set its
 * relatives too.
 */
#pragma once
// What the GL context of the GL core/ES device can do: filled once at device start by
// ApiGLES::InitCaps from the version, the extension list, the limits and the renderer string.
// Every feature test of the device reads a flag here; none asks the driver again later. The shared
// fields (texture sizes, render-texture formats, shader level ...) go to GraphicsCapabilities.

#include <cstdint>

// Reset it by assigning a fresh GraphicsCapsGLES, not by clearing its bytes: several defaults are
// not zero, and keyword would become null.
struct GraphicsCapsGLES
{
    int level = 0;
    // Compare major and minor together: 4.1 is newer than 3.3 although its minor number is
    // smaller.
    int majorVersion = 0;
    int minorVersion = 0;
    int esMajorVersion = 0;
    bool clamped = false;

    // Vendors, from the renderer string.
    bool isPowerVR = false, isMali = false, isAdreno = false, isTegra = false, isIntel = false, isNvidia = false,
         isAMD = false, isVivante = false;
    bool isTiledGPU = false;
    // Stored, not computed: changing isPowerVR or isMali later leaves this flag as it was.
    bool isPowerVROrMali = false;
    bool hasOldMobileGPUQuirk = false;

    bool hasStereo = false;
    bool hasKHRDebug = false;
    bool hasDebugOutput = false;
    bool hasDebugLabel = false;
    bool hasNonLinearDepth = false;
    bool hasCoverageSample = false;
    bool hasComputeShaders = false;
    // A count, so usable binding points run from 0 to one less: a value of 8 allows 0 to 7.
    int maxStorageBufferBindings = 0;
    int maxAtomicCounterBindings = 0;
    bool hasDrawIndirect = false;
    bool hasDrawBaseVertex = false;
    bool hasMultiDrawIndirect = false;
    bool hasDirectStateAccess = false;
    bool isAMDAtLeast45 = false;
    // A mode rather than a yes/no flag, and it starts at 1, so compare it with a value instead of
    // testing it for truth.
    int bufferCopyMode = 1;
    bool hasMultisampledRenderToTexture = false;
    bool hasMultisampleRenderbuffers = false;
    int maxAntiAliasing = 1;
    bool hasSRGBTextures = false;
    bool hasSRGBDecode = false;
    bool hasSRGBS3TC = false;
    bool hasSRGBPVRTC = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool isNotES2 = false;
    int npotSupport = 1;
    bool hasTextureStorage = false;
    bool hasMultisampledTextures = false;
    bool hasSparseTextures = false;
    bool hasTextureStorageES2 = false;
    int textureSwizzleKind = 0;
    bool isNotDesktop = false;
    bool has3DTextures = false;
    bool has2DArrayTextures = false;
    bool hasCopyImage = false;
    bool hasHalfLinearFilter = false;
    bool hasFloatLinearFilter = false;
    // False until filled, just like isES, so on a default record both are false and neither can
    // stand in for the negation of the other.
    bool isNotES = false;
    bool isDesktopContext = false;
    bool hasStencilTexturing = false;
    bool hasSamplerObjects = false;
    bool hasInternalFormatQuery = false;
    int maxTextureUnits = 0;
    bool hasVertexTextures = false;
    int maxTextureSize = 0;
    int maxCubeMapSize = 0;
    int maxTextureArraySlices = 1;
    int maxRenderTextureSize = 0;
    // 1 means plain isotropic filtering, the lowest anisotropy GL accepts, so the default is a
    // legal value to pass on.
    int maxAnisoLevel = 1;
    bool hasAnisoFilter = false;
    int copyTextureSupport = 0;
    int backBufferFormat = 0;
    bool hasDepthTextures = false;
    bool hasDepthCubeTextures = false;
    bool hasPackedDepthStencil = false;
    bool hasStencilInDepthTexture = false;
    bool hasInvalidateFramebuffer = false;
    bool hasFramebufferBlit = false;
    bool hasSeparateReadDrawFramebuffers = false;
    bool hasScaledMultisampleBlit = false;
    bool isDesktopWithoutES2Compatibility = false;
    bool hasMRT = false;
    // One colour target exists even without multiple render targets, hence a default of 1 and not
    // 0.
    int maxMRTs = 1;
    bool hasDepth24 = false;
    bool hasIndependentMRTBitDepths = false;
    bool isLevel1 = false;
    bool isDesktop = false;
    bool hasAutoMipMapGeneration = false;
    bool hasRenderTo3DAndArrayTextures = false;
    bool hasFramebufferSRGBControl = false;
    // Holds a GL enum as a plain 32-bit integer, so this header needs no GL header. The default 0
    // is not a valid framebuffer target; it must be filled before it is used in a bind.
    uint32_t readFramebufferTargetForCopies = 0;
    bool hasSRGBReadWrite = false;
    bool hasES2Compatibility = false;
    bool hasImplementationReadFormat = false;
    bool hasNativeShadowMap = false;
    bool hasShadows = false;
    bool hasBufferMapping = false;
    bool hasBufferRangeMapping = false;
    bool hasBufferRangeMapping2 = false;
    bool hasBufferCopy = false;
    bool hasHalfFloatVertex = false;
    bool hasVertexArrayObjects = false;
    bool hasIndirectParameters = false;
    bool hasQueryBufferObject = false;
    bool hasClearBufferObject = false;
    // Starts at 2 where npotSupport starts at 1; both are graded values, not flags.
    int npotMipSupport = 2;
    bool hasES3Compatibility = false;
    bool hasES31Compatibility = false;
    bool hasHighPrecisionFragment = false;
    bool isES = false;
    bool hasShaderTextureLOD = false;
    bool hasSyncObjects = false;
    bool hasProgramBinary = false;
    bool hasProgramBinaryRetrievableHint = false;
    bool hasGeometryShaders = false;
    bool hasProgramPointSize = false;
    bool hasTessellation = false;
    int transformFeedbackBuffers = 0;
    int maxVertexUniforms = 0;
    bool hasBufferStorage = false;
    bool hasUniformBuffers = false;
    int maxUniformBlockSize = 0;
    int maxUniformBufferBindings = 0;
    bool hasInstancing = false;
    int maxVertexAttributes = 0;
    bool hasBlendMinMax = false;
    bool hasAdvancedBlend = false;
    bool hasAdvancedBlendCoherent = false;
    bool hasTimerQuery = false;
    bool hasDisjointTimerQuery = false;

    // Texture-format groups.
    bool hasRGTextures = false;
    bool hasFloatTextures = false;
    bool hasHalfTextures = false;
    bool hasS3TC = false;
    // Valid indexes are 0 to 61 and nothing checks them here, so a format number must be
    // range-checked before the lookup. The empty braces start every entry as false.
    bool supportsTextureFormat[62] = {};

    // Not owned: copies of the record share the pointer, so the text it is set to must outlive
    // them, as a string literal does.
    const char* keyword = "";
};

// The reference is not const, so a write through it changes what later feature tests see.
GraphicsCapsGLES& GetGraphicsCapsGLES();
