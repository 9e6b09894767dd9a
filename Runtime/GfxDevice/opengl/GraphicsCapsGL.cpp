/*
 * Turns what a desktop OpenGL driver says about itself into the shared GraphicsCapabilities record
 * and the device's own GraphicsCapsGL. FillGLGraphicsCaps works from the GLDriverDescription it is
 * given and makes no GL call of its own; limits come through the getInteger callback. It settles
 * the version first, derives features from version, extensions and limits, then lets
 * ApplyGLDriverWorkarounds take features away again for certain renderers. The anti-aliasing masks
 * are built after that, because they depend on which formats are left.
 */
#include "GfxDevice/opengl/GraphicsCapsGL.h"

#include "Foundation/Log/Log.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{
bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// Takes the major number from the leading digits and a single digit of the minor, so "3.0" gives
// 30 and "1.13" would give 11. Without a digit right after the first dot the minor is 0, and text
// that does not start with a number gives major 0.
int VersionNumber(const std::string& version, int& major, int& minor)
{
    major = std::atoi(version.c_str());
    const size_t dot = version.find('.');
    minor = dot != std::string::npos && dot + 1 < version.size() && std::isdigit(static_cast<unsigned char>(version[dot + 1]))
                ? version[dot + 1] - '0'
                : 0;
    return major * 10 + minor;
}

void PrintWorkaroundsDisabled() { printf_console("GL: disabling graphics workarounds\n"); }
}  // namespace

GraphicsCapsGL& GetGraphicsCapsGL()
{
    // Built on the first call and shared by all callers. It holds the defaults from its
    // declaration until it is passed to FillGLGraphicsCaps.
    static GraphicsCapsGL caps;
    return caps;
}

bool HasGLExtension(const std::string& extensions, const char* name)
{
    const size_t length = std::strlen(name);
    // A plain substring search is not enough, because one extension name can begin another.
    // Looking for "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture" first hits position 0,
    // where a '3' follows, so the search goes on and accepts the hit at 17.
    for (size_t at = extensions.find(name); at != std::string::npos; at = extensions.find(name, at + 1))
    {
        const bool startsWord = at == 0 || extensions[at - 1] == ' ';
        const bool endsWord = at + length == extensions.size() || extensions[at + length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool AreGLDriverWorkaroundsDisabled()
{
    // The environment is read again on each call, so the fill and the workaround step each do
    // their own check. The value must be exactly three characters: "YES" counts, while "yes " with
    // a trailing space or "1" does not.
    const char* value = std::getenv("QORVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    if (value == nullptr || std::strlen(value) != 3)
        return false;
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    return std::tolower(static_cast<unsigned char>(value[0])) == 'y' &&
           std::tolower(static_cast<unsigned char>(value[1])) == 'e' &&
           std::tolower(static_cast<unsigned char>(value[2])) == 's';
}

void FillGLGraphicsCaps(const GLDriverDescription& driver, GraphicsCapabilities& caps, GraphicsCapsGL& gl)
{
    auto ext = [&](const char* name) { return HasGLExtension(driver.extensions, name); };
    // Without a query function every limit reads as 0, which is why most limits below are raised
    // to at least 1.
    auto integer = [&](unsigned name) { return driver.getInteger ? driver.getInteger(name) : 0; };

    int major = 0, minor = 0;
    int version = VersionNumber(driver.version, major, minor);
    gl.isNVIDIA = Contains(driver.vendor, "NVIDIA") || Contains(driver.vendor, "Nvidia");
    gl.isAMD = Contains(driver.vendor, "ATI") || Contains(driver.vendor, "Advanced Micro Devices") ||
               Contains(driver.vendor, "X.Org R300 Project");
    // The renderer is searched too, so an Intel chip counts as one even when the vendor string
    // names someone else. The Intel workarounds depend on this flag.
    gl.isIntel = Contains(driver.vendor, "INTEL") || Contains(driver.vendor, "Intel") || Contains(driver.renderer, "Intel");
    if (AreGLDriverWorkaroundsDisabled())
        PrintWorkaroundsDisabled();
    else if (driver.vendor.rfind("SiS", 0) == 0 &&
             (Contains(driver.renderer, "Compatible VGA") || Contains(driver.renderer, "630/730")) && version >= 20)
    {
        // Lowering the local version here, before anything is stored, also turns off what is
        // decided by version further down, such as mip bias (above 13) and 3D textures without
        // their extension.
        printf_console("GL: Wrong GL version reported, treating as GL 1.1\n");
        major = 1, minor = 1, version = 11;
    }
    gl.glVersion = version;
    caps.legacyGLVersion = version;
    caps.driverGLMajor = major;
    caps.driverGLMinor = minor;
    GraphicsCapabilities::SetString(caps.rendererString, driver.renderer.c_str());
    GraphicsCapabilities::SetString(caps.vendorString, driver.vendor.c_str());
    char fixed[1024];
    // Shows the version after correction next to the driver's raw text, for example "OpenGL 1.1
    // [...]". snprintf cuts longer text to fit the buffer and still terminates it.
    std::snprintf(fixed, sizeof(fixed), "OpenGL %d.%d [%s]", major, minor, driver.version.c_str());
    GraphicsCapabilities::SetString(caps.fixedVersionString, fixed);
    caps.vendorID = driver.vendorID;
    caps.rendererID = driver.rendererID;
    GraphicsCapabilities::SetString(caps.driverVersionString, driver.driver.empty() ? "n/a" : driver.driver.c_str());
    caps.videoMemoryMB = driver.videoMemoryMB;

    printf_console("OpenGL:\n");
    printf_console("    Version:  %s\n", driver.version.c_str());
    printf_console("    Renderer: %s\n", driver.renderer.c_str());
    printf_console("    Vendor:   %s\n", driver.vendor.c_str());
    if (!driver.driver.empty())
        printf_console("    Driver:   %s\n", driver.driver.c_str());
    printf_console("    VRAM:     %.0f MB (via %s)\n", driver.videoMemoryMB, driver.videoMemorySource.c_str());
    printf_console("    Extensions: %s\n", driver.extensions.c_str());

    caps.usesOpenGLTextureCoords = true;
    caps.needsToSwizzleVertexColors = false;
    caps.vertexChannelMask = 0;
    caps.hasNativeQuads = true;
    caps.clearHonoursViewport = false;
    gl.has16BitFloatVertex = ext("GL_ARB_half_float_vertex");
    gl.hasSeamlessCubeMap = ext("GL_ARB_seamless_cube_map");
    caps.maxTextureSize = integer(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = caps.maxTextureSize;
    gl.hasBlendSquare = ext("GL_NV_blend_square");
    caps.hasSeparateAlphaBlend = ext("GL_EXT_blend_func_separate");
    const bool equationSeparate = ext("GL_EXT_blend_equation_separate");
    // If colour and alpha can have separate blend functions, subtract and min/max are offered only
    // when their equations can be separate too. A driver with GL_EXT_blend_func_separate but
    // without GL_EXT_blend_equation_separate therefore gets neither.
    caps.hasBlendSub = ext("GL_EXT_blend_subtract") && (!caps.hasSeparateAlphaBlend || equationSeparate);
    caps.hasBlendMinMax = ext("GL_EXT_blend_minmax") && (!caps.hasSeparateAlphaBlend || equationSeparate);
    gl.maxVertexAttributes = std::min(integer(GL_MAX_VERTEX_ATTRIBS), 16);
    const int texCoords = integer(GL_MAX_TEXTURE_COORDS);
    caps.maxTexCoords = texCoords > 0 ? std::min(texCoords, 8) : 1;
    const int imageUnits = integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    caps.maxTexUnits = imageUnits > 0 ? std::min(imageUnits, 32) : 1;
    caps.maxTexImageUnits = std::clamp(integer(GL_MAX_TEXTURE_UNITS), 1, 32);
    caps.hasAnisoFilter = ext("GL_EXT_texture_filter_anisotropic");
    // The limit is asked for only when the extension is there, since the enum is not valid without
    // it. A level of 1 means no anisotropic filtering.
    caps.maxAnisoLevel = caps.hasAnisoFilter ? std::max(integer(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT), 1) : 1;
    caps.hasMipLevelBias = version > 13;
    const auto listed = [&](int format) {
        return std::find(driver.compressedFormats.begin(), driver.compressedFormats.end(), format) != driver.compressedFormats.end();
    };
    // The three DXT formats as the device uploads them (DXT1 without alpha); drivers need not list
    // the DXT1 form with alpha, which the device never uses.
    caps.hasS3TCCompression = ext("GL_EXT_texture_compression_s3tc") && listed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT) &&
                              listed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) && listed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    // The device samples DXT1, DXT3 and DXT5 directly then: textures may be compressed at run time.
    caps.hasDXTSupport = caps.hasS3TCCompression;
    gl.hasBufferRangeMapping = ext("GL_ARB_map_buffer_range");
    gl.hasBufferInvalidation = ext("GL_ARB_invalidate_subdata");
    caps.has3DTextures = ext("GL_EXT_texture3D") || version > 11;
    caps.npotTextureSupport = caps.npotRenderTextureSupport = ext("GL_ARB_texture_non_power_of_two") ? 2 : 0;
    caps.hasTimerQuery = false;
    caps.hasMultiSample = ext("GL_ARB_multisample") && ext("GL_EXT_framebuffer_multisample");
    // One sample stands for no multisampling. It also keeps the mask loop near the end from
    // setting any bit.
    gl.maxSamples = caps.hasMultiSample ? std::max(integer(GL_MAX_SAMPLES), 1) : 1;
    // sRGB reads and writes go in the shared record too: linear rendering is offered by what it says.
    caps.hasSRGBReadWrite = gl.hasSRGBReadWrite = ext("GL_EXT_texture_sRGB") && ext("GL_EXT_framebuffer_sRGB");
    caps.hasRenderToTexture = caps.hasRenderToCubemap = ext("GL_EXT_framebuffer_object");
    caps.hasRenderTargetStencil = ext("GL_EXT_packed_depth_stencil");
    caps.maxMRTs = ext("GL_ARB_draw_buffers") ? std::clamp(integer(GL_MAX_DRAW_BUFFERS), 1, 8) : 1;
    caps.hasMixedBitDepthMRTs = true;
    // Depth textures are native: a render texture of the depth format keeps its depth in the depth
    // surface's texture (the shared record's flag, which render textures read; without it their
    // depth would go to a colour texture that the depth formats never give storage to).
    gl.hasNativeDepthTexture = gl.hasStencilInDepthTexture = true;
    caps.hasDepthRenderTextures = gl.hasNativeDepthTexture;
    caps.hasNativeShadowMap = caps.hasShadowMapRenderTextures = gl.hasShadows = ext("GL_ARB_depth_texture");
    gl.hasFramebufferBlit = ext("GL_EXT_framebuffer_blit");
    // Render textures get mips (generated when the device leaves them as targets) where the driver
    // generates mips.
    gl.hasAutoMipMapGeneration = version > 13 || ext("GL_SGIS_generate_mipmap");
    caps.hasMipMappedRenderTextures = gl.hasAutoMipMapGeneration && caps.hasRenderToTexture;
    caps.sparseTextureTier =
        ext("GL_ARB_texture_storage") && ext("GL_ARB_sparse_texture") && ext("GL_ARB_internalformat_query") ? 1 : 0;
    gl.uploadParametersAlways = !gl.isAMD;

    // Texture formats: 0 to 21, the float ones only with float textures (and RG for the two-channel ones).
    gl.hasFloatTextures = version >= 30 || ext("GL_ARB_texture_float");
    const bool rg = ext("GL_ARB_texture_rg");
    // Sets formats 0 to 21 as supported and the rest as not; the two loops after it then override
    // the float formats, so they must stay behind it. With float textures but no
    // GL_ARB_texture_rg, formats 6, 17 and 20 stay on while 15, 16, 18 and 19 go off.
    for (int f = 0; f < kTextureFormatCount; ++f)
        caps.supportsTextureFormat[f] = f <= 21;
    for (int f : {6, 17, 20})
        caps.supportsTextureFormat[f] = gl.hasFloatTextures;
    for (int f : {15, 16, 18, 19})
        caps.supportsTextureFormat[f] = gl.hasFloatTextures && rg;

    const bool fbo = caps.hasRenderToTexture;
    const bool halfPixels = ext("GL_ARB_half_float_pixel");
    const bool floatColor = gl.hasFloatTextures && (ext("GL_ARB_color_buffer_float") || ext("GL_APPLE_float_pixels"));
    bool* rt = caps.supportsRenderTextureFormat;
    // Everything starts as unsupported, so an index not assigned below (9, 10 and those above 16)
    // stays off.
    std::fill(rt, rt + kRenderTextureFormatCount, false);
    rt[0] = rt[7] = fbo;
    rt[1] = rt[3] = gl.hasNativeDepthTexture;
    rt[2] = fbo && gl.hasFloatTextures && halfPixels;
    rt[4] = rt[5] = rt[6] = fbo;
    rt[8] = true;
    rt[11] = fbo && floatColor;
    rt[12] = rt[14] = fbo && floatColor && rg;
    rt[13] = rt[15] = fbo && halfPixels && rg;
    rt[16] = fbo && rg;

    // Has to run after the renderer string, vendor flags, version and video memory are set,
    // because it reads them, and before the masks and cannotResolveDepth, because it may clear
    // render texture formats they are built from.
    ApplyGLDriverWorkarounds(caps, gl);
    // The anti-aliasing masks a render texture's sample count is checked against: every power of two
    // up to the driver's maximum for each renderable format (the render buffers fall back to the
    // next count the driver takes when one is refused).
    std::fill(std::begin(caps.antiAliasingMask), std::end(caps.antiAliasingMask), 0u);
    std::fill(std::begin(caps.antiAliasingMaskSRGB), std::end(caps.antiAliasingMaskSRGB), 0u);
    std::fill(std::begin(caps.antiAliasingDepthMask), std::end(caps.antiAliasingDepthMask), 0u);
    // Kind 0 has every bit set, so it refuses no sample count; the other kinds get the computed
    // mask.
    caps.antiAliasingDepthMask[0] = 0xFFFFFFFFu;
    uint32_t samples = 0;
    // Bit n stands for n samples, not for its logarithm. With a maximum of 8 the loop sets bits 2,
    // 4 and 8, giving 4 + 16 + 256 = 276. The limit n < 32 keeps the shift inside the 32-bit mask.
    for (int n = 2; caps.hasMultiSample && n <= gl.maxSamples && n < 32; n *= 2)
        samples |= 1u << n;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        if (caps.supportsRenderTextureFormat[format])
            caps.antiAliasingMask[format] = caps.antiAliasingMaskSRGB[format] = samples;
    for (int depth = 1; depth < kAntiAliasingDepthKindCount; ++depth)
        caps.antiAliasingDepthMask[depth] = samples;
    // The depth buffer is copied into depth textures (a framebuffer blit, or a copy from the read
    // buffer); without depth render textures there is none to copy into.
    caps.cannotResolveDepth = !caps.supportsRenderTextureFormat[kRTFormatDepth];
    caps.shaderCaps = version < 20 ? 20 : 30;
    gl.hasStereo = driver.stereo;
    caps.hasStereoWindowed = driver.stereo;
}

void ApplyGLDriverWorkarounds(GraphicsCapabilities& caps, GraphicsCapsGL& gl)
{
    // The flags are cleared before the early return, so a run with workarounds disabled leaves
    // none over from an earlier one.
    gl.useDummyColorForDepthOnly = false;
    gl.use24BitFor16BitDepth = false;
    gl.usePlainDepthForDepthTextures = false;
    if (AreGLDriverWorkaroundsDisabled())
    {
        PrintWorkaroundsDisabled();
        return;
    }
    gl.useDummyColorForDepthOnly = true;
    const std::string renderer = caps.rendererString != nullptr ? caps.rendererString : "";
    // Covers Intel drivers up to GL 3.0. All of them lose depth render textures, cubemap targets
    // and generated mips; the renderers matched by the inner test lose render to texture
    // altogether. Clearing the depth format here makes FillGLGraphicsCaps set cannotResolveDepth
    // afterwards.
    if (gl.isIntel && gl.glVersion <= 30)
    {
        if ((Contains(renderer, "965/963") || Contains(renderer, "Broadwater")) && caps.hasRenderToTexture)
        {
            printf_console("GL: Disabling render to texture on Intel card (buggy)\n");
            caps.hasRenderToTexture = caps.hasRenderToCubemap = false;
            gl.hasAutoMipMapGeneration = caps.hasMipMappedRenderTextures = false;
            // Clears the whole table, including entries that do not depend on framebuffer objects,
            // so no format is left that claims to be renderable.
            std::fill(caps.supportsRenderTextureFormat, caps.supportsRenderTextureFormat + kRenderTextureFormatCount, false);
            caps.maxMRTs = 1;
        }
        printf_console("GL: disabling shadows on Intel 9xx (buggy)\n");
        caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
        caps.hasRenderToCubemap = false;
        gl.hasAutoMipMapGeneration = caps.hasMipMappedRenderTextures = false;
    }
    printf_console("GL: Detected %.0f MB VRAM\n", caps.videoMemoryMB);
    // Acts as a floor: a reported 16 MB becomes 32, and so does the default of 0 when the driver
    // description gives no amount. The line printed above still shows the amount as reported.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
        caps.videoMemoryMB = 32.0f;
    }
}
