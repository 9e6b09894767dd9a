// The capability pass of the GL core/ES device: version, level clamp, strings, vendors, the
// capability table, texture-format support and the render-texture format probe.

#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/opengles/ProgramBinaryCacheGLES.h"

#include "GfxDevice/GraphicsCaps.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinGL.h"
#include "GfxDevice/VideoMemory.h"
#include "GfxDevice/opengl/GraphicsCapsGL.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The single capability record of the process. Init passes it to InitCaps to be filled, and
// InitRenderTextureCaps and the sample mask code later read it back through GetGraphicsCapsGLES,
// so those reads mean something only after InitCaps has run.
GraphicsCapsGLES gCapsGLES;

// Case-sensitive substring search, so a short pattern acts as a family match: "Radeon HD 4" also
// finds "Radeon HD 4850".
bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }
// Both ends are inclusive; the level tests below rely on it, for example InRange(lv, 13, 13) would
// accept 13.
bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
}  // namespace

GraphicsCapsGLES& GetGraphicsCapsGLES() { return gCapsGLES; }

void GetPrimaryDisplayDeviceIds(int& vendorId, int& deviceId);

// Gathers what InitCaps needs from the live context into one value, so that pass can work from the
// description instead of calling GL itself. A context must be current and the entry points loaded
// before this runs.
GLDriverDescription ApiGLES::DescribeDriver() const
{
    GLDriverDescription driver;
    driver.vendor = GetString(0);
    driver.renderer = GetString(1);
    driver.version = GetString(2);
    driver.extensions = GetExtensionsString();
    // The lambda captures this, so the description must not outlive the ApiGLES object that made
    // it.
    driver.getInteger = [this](unsigned name) { return GetInteger(name); };
    // Both ids are filled through reference parameters and describe the primary display device,
    // which is looked up apart from the GL strings above.
    GetPrimaryDisplayDeviceIds(driver.vendorID, driver.rendererID);
    const char* source = nullptr;
    // The call reports through source where the figure came from. The pointer starts as null and
    // is tested before use, so a size without a named source leaves videoMemorySource at its
    // default.
    driver.videoMemoryMB = static_cast<float>(GetVideoMemoryMB(nullptr, &source));
    if (source != nullptr)
        driver.videoMemorySource = source;
    return driver;
}

// Fills the GL record, the device-independent shared record and the level member in one pass.
// contextLevel goes in as the requested level and comes out as the level really used. Later lines
// read flags set by earlier ones, so statements can't be reordered freely. Apart from the shader
// precision query, GL is consulted only through the driver description.
void ApiGLES::InitCaps(const GLDriverDescription& driver, GraphicsCapsGLES& caps, GraphicsCapabilities& shared,
                       int& contextLevel)
{
    // Starting from a default record matters because some chains below have no final else and some
    // fields are set only under a condition; without the reset, values from an earlier run would
    // survive.
    caps = GraphicsCapsGLES();
    // With this switch most features come from the level alone and extensions that would add more
    // are ignored. The tests without a clamped check, such as several used at level 1, still
    // consult the extension list.
    const bool clamped = HasARGV("force-clamped");
    // Stronger than the clamp: Ext then answers false for any name, leaving just what the level
    // and the integer queries grant.
    const bool noExtensions = HasARGV("no-extensions");
    caps.clamped = clamped;
    const int requested = contextLevel;
    const bool esRequest = requested >= 1 && requested <= 4;
    // A description without a getInteger callback reads as zero for any query, which the code
    // below treats as unsupported or unknown.
    auto GetInteger = [&driver](GLenum name) { return driver.getInteger ? driver.getInteger(name) : 0; };

    // Version and level clamp.
    if (requested == 1)
    {
        // ES 2 contexts have no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so the version is
        // fixed at 2.0 for level 1 instead of being asked for.
        caps.majorVersion = 2;
        caps.minorVersion = 0;
    }
    else
    {
        caps.majorVersion = GetInteger(GL_MAJOR_VERSION);
        caps.minorVersion = GetInteger(GL_MINOR_VERSION);
    }
    const int major = caps.majorVersion, minor = caps.minorVersion;
    // The highest level the driver's version allows. 13 doubles as "no limit", used when the
    // version isn't one of the listed cases, for instance when the query gave 0.
    int highest = 13;
    // Desktop versions map to 6 below 3.3, to 7 from 3.3 on, and to 8 plus the minor number for
    // major version 4, so 4.1 gives 9 and 4.5 gives 13. For an ES request 2.x allows 1 and 3.0
    // allows 2; later ES versions leave the request as it is.
    if (!esRequest)
        highest = major == 3 ? (minor < 3 ? 6 : 7) : major == 4 ? 8 + minor : 13;
    else
        highest = major == 2 ? 1 : (major == 3 && minor == 0) ? 2 : 13;
    // The request can be lowered but never raised: asking for 13 on a 4.1 driver yields 9, while
    // asking for 7 on a 4.5 driver stays 7.
    const int lv = requested < highest ? requested : highest;
    // The result is stored in four places: the caller's variable, the member, and both records.
    // They must agree, because Init hands the caller's variable on to the format table while
    // InitRenderTextureCaps reads the member.
    contextLevel = lv;
    level = lv;
    caps.level = lv;
    shared.glLevel = lv;

    // Level 1 is the ES 2 feature set, 2 to 4 are ES 3 and up, 6 to 13 are desktop GL. A level
    // outside these ranges makes all three flags false and ends up with an empty keyword further
    // down.
    const bool es = InRange(lv, 1, 4), es3 = InRange(lv, 2, 4), desktop = InRange(lv, 6, 13);
    auto Ext = [&driver, noExtensions](const char* name) { return !noExtensions && HasGLExtension(driver.extensions, name); };

    // Levels 11 to 13 and 3 to 4 give 50, 9 to 10 give 41, 6 to 8 and also 2 give 40; what
    // remains, level 1 included, gives 30.
    shared.shaderCaps = InRange(lv, 11, 13) ? 50 : InRange(lv, 9, 10) ? 41 : InRange(lv, 6, 8) ? 40
                        : InRange(lv, 3, 4) ? 50 : lv == 2 ? 40 : 30;
    shared.vertexChannelMask = 134;
    shared.vendorID = driver.vendorID;
    shared.rendererID = driver.rendererID;

    const std::string& vendor = driver.vendor;
    const std::string& renderer = driver.renderer;
    const std::string& version = driver.version;
    GraphicsCapabilities::SetString(shared.vendorString, vendor.c_str());
    GraphicsCapabilities::SetString(shared.rendererString, renderer.c_str());
    // Splits the version string at white space. "OpenGL ES 3.2 build7" becomes four words, from
    // which the ES major version and the driver version are taken.
    std::vector<std::string> words;
    {
        std::istringstream in(version);
        for (std::string w; in >> w;)
            words.push_back(w);
    }
    std::string driverVersion = "n/a";
    if (words.size() > 2 && words[0] == "OpenGL" && words[1] == "ES")
    {
        // atoi stops at the dot, so "3.2" yields 3. This is the version the driver reports, which
        // can be higher than the level in use; the texture storage test below depends on that
        // difference.
        caps.esMajorVersion = std::atoi(words[2].c_str());
        if (words.size() > 3)
            driverVersion = words[3];
    }
    // Desktop version strings don't begin with "OpenGL ES", so on desktop this field reads "n/a".
    GraphicsCapabilities::SetString(shared.driverVersionString, driverVersion.c_str());
    // ES strings already begin with "OpenGL" and stay as they are; a desktop string such as "4.5.0
    // Vendor" gets the prefix. An empty version becomes just "OpenGL " because words is checked
    // before its first element is read.
    const std::string fixed = !words.empty() && words[0] == "OpenGL" ? version : "OpenGL " + version;
    GraphicsCapabilities::SetString(shared.fixedVersionString, fixed.c_str());
    shared.usesOpenGLTextureCoords = true;

    // GPU families are told apart by the renderer string, not by the vendor string or the ids.
    // Many driver exceptions below hang on these flags, so they must be set first.
    caps.isPowerVR = Contains(renderer, "PowerVR");
    caps.isMali = Contains(renderer, "Mali");
    caps.isAdreno = Contains(renderer, "Adreno");
    caps.isTegra = Contains(renderer, "Tegra");
    caps.isIntel = Contains(renderer, "Intel");
    caps.isNvidia = Contains(renderer, "NVIDIA");
    caps.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    caps.isVivante = Contains(renderer, "Vivante");
    // Matched as substrings, so "Adreno (TM) 2" covers the whole 2xx series. The list is consulted
    // only at level 1, and its result lowers npotMipSupport to 0.
    static const char* const kOldMobile[] = {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "PowerVR SGX", "Adreno (TM) 2",
                                             "Tegra 3", "Tegra 4", "Vivante GC1000", "VideoCore IV", "Bluestacks"};
    if (lv == 1)
        for (const char* name : kOldMobile)
            caps.hasOldMobileGPUQuirk |= Contains(renderer, name);
    caps.isTiledGPU = caps.isPowerVR || caps.isAdreno || caps.isMali || caps.isVivante;
    caps.isPowerVROrMali = caps.isPowerVR || caps.isMali;
    shared.videoMemoryMB = driver.videoMemoryMB;

    printf_console("Renderer: %s\n", renderer.c_str());
    printf_console("Vendor:   %s\n", vendor.c_str());
    printf_console("Version:  %s\n", version.c_str());
    printf_console("GLES:     %d\n", caps.esMajorVersion);
    // An empty list is logged as a failure, but the pass goes on: Ext then finds nothing and the
    // features follow from the level.
    if (driver.extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintConsoleLines(driver.extensions.c_str(), 1024);

    // Version as one number for comparisons, so 4.5 becomes 45 and 3.1 becomes 31. It holds the
    // driver's version and not the clamped level; a 4.5 driver running at level 7 still counts as
    // 45.
    const int mm = major * 10 + minor;
    caps.hasStereo = desktop && GetInteger(GL_STEREO) == 1;
    shared.hasStereoWindowed = caps.hasStereo;
    caps.hasKHRDebug = false;
    caps.hasDebugOutput = false;
    caps.hasDebugLabel = Ext("GL_EXT_debug_label");
    caps.hasNonLinearDepth = !clamped && Ext("GL_NV_depth_nonlinear");
    caps.hasCoverageSample = !clamped && Ext("GL_NV_coverage_sample");
    // Below the levels that include compute, the three extensions are needed together: dispatch
    // alone is no use here without image access and storage buffers.
    caps.hasComputeShaders = InRange(lv, 11, 13) || InRange(lv, 3, 4) ||
                             (!clamped && Ext("GL_ARB_compute_shader") && Ext("GL_ARB_shader_image_load_store") &&
                              Ext("GL_ARB_shader_storage_buffer_object"));
    // The limits are asked for only when compute exists, since otherwise the names are unknown to
    // the driver. The caps of 24 and 8 bound the binding slots used even if the driver offers
    // more.
    if (caps.hasComputeShaders)
    {
        caps.maxStorageBufferBindings = std::min(GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        caps.maxAtomicCounterBindings = std::min(GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    shared.hasComputeShaders = caps.hasComputeShaders;
    caps.hasDrawIndirect = InRange(lv, 8, 13) || InRange(lv, 3, 4) || (!clamped && Ext("GL_ARB_draw_indirect"));
    caps.hasDrawBaseVertex = desktop || (!clamped && (Ext("GL_EXT_draw_elements_base_vertex") ||
                                                     Ext("GL_OES_draw_elements_base_vertex") ||
                                                     Ext("GL_ARB_draw_elements_base_vertex")));
    caps.hasMultiDrawIndirect = InRange(lv, 11, 13) || (!clamped && (Ext("GL_EXT_multi_draw_indirect") || Ext("GL_ARB_multi_draw_indirect")));
    caps.hasDirectStateAccess = lv == 13 || (!clamped && Ext("GL_ARB_direct_state_access"));
    caps.isAMDAtLeast45 = caps.isAMD && mm > 44;
    caps.bufferCopyMode = (desktop || es3 || (!clamped && Ext("GL_ARB_copy_buffer"))) ? 2 : 1;
    caps.hasMultisampledRenderToTexture = !clamped && (Ext("GL_EXT_multisampled_render_to_texture") ||
                                                       Ext("GL_IMG_multisampled_render_to_texture"));
    // The order of this chain decides: an Intel driver below 3.2 is refused before the level test
    // could accept it. The clamp comes after the level, so it removes only support that extensions
    // would add.
    if (caps.isIntel && mm < 32)
        caps.hasMultisampleRenderbuffers = false;
    else if (desktop || es3)
        caps.hasMultisampleRenderbuffers = true;
    else if (clamped)
        caps.hasMultisampleRenderbuffers = false;
    else
        caps.hasMultisampleRenderbuffers = Ext("GL_EXT_multisampled_render_to_texture") ||
                                           Ext("GL_IMG_multisampled_render_to_texture") || Ext("GL_ARB_framebuffer_object") ||
                                           Ext("GL_APPLE_framebuffer_multisample") ||
                                           (Ext("GL_NV_framebuffer_multisample") && Ext("GL_NV_framebuffer_blit"));
    caps.maxAntiAliasing = 1;
    if (caps.hasMultisampledRenderToTexture || caps.hasMultisampleRenderbuffers)
    {
        // The IMG extension has its own enum for the sample limit, so the query name has to follow
        // the extension that is present.
        const int samples = GetInteger(Ext("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        // A driver that reports zero samples loses both multisample flags, whatever its extensions
        // say, and the limit becomes 1. The shared record is written after this correction and so
        // gets the final answer.
        if (samples == 0)
            caps.hasMultisampledRenderToTexture = caps.hasMultisampleRenderbuffers = false;
        caps.maxAntiAliasing = samples == 0 ? 1 : samples;
    }
    shared.hasMultiSample = caps.hasMultisampleRenderbuffers;
    shared.hasMultiSampledRenderTextures = caps.hasMultisampleRenderbuffers;
    // Desktop GL and ES 3 mix attachments of different bit depths in one frame buffer.
    shared.hasMixedBitDepthMRTs = desktop || es3;
    caps.hasSRGBTextures = desktop || es3 || (!clamped && (Ext("GL_EXT_sRGB") || Ext("GL_EXT_texture_sRGB")));
    caps.hasSRGBDecode = !clamped && Ext("GL_EXT_texture_sRGB_decode");
    // Holds only the extension result without the clamp, which is why the users of this flag add
    // !clamped themselves.
    const bool s3tcName = Ext("GL_EXT_texture_compression_s3tc") || Ext("WEBGL_compressed_texture_s3tc") ||
                          Ext("WEBKIT_WEBGL_compressed_texture_s3tc");
    caps.hasSRGBS3TC = (desktop && !clamped && s3tcName) || Ext("GL_NV_sRGB_formats");
    caps.hasSRGBPVRTC = es && Ext("GL_EXT_pvrtc_sRGB");
    caps.hasMipLevelBias = desktop;
    shared.hasMipLevelBias = desktop;
    // At level 1 a texture's highest mip level can be limited only through the Apple extension;
    // the other levels have it built in.
    caps.hasMipMaxLevel = lv == 1 ? Ext("GL_APPLE_texture_max_level") : true;
    caps.isNotES2 = lv != 1;
    // 2 stands for full support of textures whose sides aren't powers of two, 1 for the restricted
    // form of plain ES 2.
    caps.npotSupport = (desktop || es3 || (!clamped && (Ext("GL_OES_texture_npot") || Ext("GL_ARB_texture_non_power_of_two")))) ? 2 : 1;
    shared.npotTextureSupport = shared.npotRenderTextureSupport = caps.npotSupport;
    // AMD drivers below 4.0 are refused first, even if they list the extension. If no branch
    // matches, the value from the reset at the top stays.
    if (caps.isAMD && mm < 40)
        caps.hasTextureStorage = false;
    else if (InRange(lv, 10, 13) || es3)
        caps.hasTextureStorage = true;
    else if (clamped)
        caps.hasTextureStorage = false;
    else if (Ext("GL_ARB_texture_storage"))
        caps.hasTextureStorage = true;
    else if (Ext("GL_EXT_texture_storage"))
        caps.hasTextureStorage = !(lv == 1 && !Ext("GL_APPLE_texture_max_level")) || caps.esMajorVersion > 2;
    // Level 2 is left out because multisampled textures arrived with ES 3.1, which corresponds to
    // level 3.
    caps.hasMultisampledTextures = desktop || InRange(lv, 3, 4) || (!clamped && Ext("GL_ARB_texture_multisample"));
    caps.hasSparseTextures = !clamped && (Ext("GL_ARB_sparse_texture") || Ext("GL_EXT_sparse_texture"));
    shared.sparseTextureTier = caps.hasSparseTextures ? 1 : 0;
    caps.hasTextureStorageES2 = lv == 1 && caps.hasTextureStorage;
    // A three-step value: 0 for none, 1 for a limited form, 2 for full swizzle. The old Radeon
    // series are tested first so that a high level can't turn it on for them. Level 6 stops at 1
    // even if the swizzle extension is listed. Texture formats 9 and 14 below depend on the
    // result.
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        caps.textureSwizzleKind = 0;
    else if (lv == 6)
        caps.textureSwizzleKind = 1;
    else if (es3 || InRange(lv, 7, 13))
        caps.textureSwizzleKind = 2;
    else if (!clamped && (Ext("GL_ARB_texture_swizzle") || Ext("GL_EXT_texture_swizzle")))
        caps.textureSwizzleKind = 2;
    else if (!clamped && (Ext("GL_APPLE_texture_format_BGRA8888") || Ext("GL_EXT_texture_format_BGRA8888") ||
                          Ext("GL_IMG_texture_format_BGRA8888")))
        caps.textureSwizzleKind = 1;
    caps.isNotDesktop = !desktop;
    caps.has3DTextures = lv == 1 ? Ext("GL_OES_texture_3D") : true;
    shared.has3DTextures = caps.has3DTextures;
    // Vivante GPUs are denied array textures at any level, which also sets the slice limit to 1
    // and turns off rendering to 3D and array textures.
    caps.has2DArrayTextures = !caps.isVivante && lv != 1;
    caps.hasCopyImage = InRange(lv, 11, 13) || lv == 4 ||
                        (!clamped && (Ext("GL_ARB_copy_image") || Ext("GL_OES_copy_image") || Ext("GL_EXT_copy_image")));
    caps.hasHalfLinearFilter = lv != 1 || Ext("GL_OES_texture_half_float_linear") || Ext("GL_ARB_texture_float");
    // Unlike half floats, filtering of full float textures isn't part of ES 3, so the ES levels
    // need an extension here.
    caps.hasFloatLinearFilter = desktop || Ext("GL_OES_texture_float_linear") || Ext("GL_ARB_texture_float");
    caps.isNotES = !es;
    caps.isDesktopContext = es ? HasARGV("force-desktop-glcontext") : true;
    caps.hasStencilTexturing = InRange(lv, 11, 13) || es3 || (!clamped && Ext("GL_ARB_stencil_texturing"));
    caps.hasSamplerObjects = InRange(lv, 7, 13) || es3 || (!clamped && Ext("GL_ARB_sampler_objects"));
    caps.hasInternalFormatQuery = InRange(lv, 11, 13) || (!clamped && Ext("GL_ARB_internalformat_query2"));
    // At most 32 units are used however many the driver has, and the three shared limits get the
    // same number.
    caps.maxTextureUnits = std::min(GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    shared.maxTexUnits = shared.maxTexImageUnits = shared.maxTexCoords = caps.maxTextureUnits;
    caps.hasVertexTextures = GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = shared.maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = shared.maxCubeMapSize = GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    // The layer limit is queried only where array textures are usable; 1 stands for "no array".
    caps.maxTextureArraySlices = caps.has2DArrayTextures ? GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    shared.hasRenderToTexture = true;
    shared.hasRenderToCubemap = true;
    shared.hasMipMappedRenderTextures = true;
    // Every cube face level can be a colour attachment on GL 3.2+ and ES 3: probes filter their mips.
    shared.hasMipMappedCubeRenderTextures = true;
    caps.maxRenderTextureSize = shared.maxRenderTextureSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // The anisotropy limit exists only with the extension, so it isn't queried without it. A limit
    // of 1 means no anisotropic filtering, which is how hasAnisoFilter is derived next.
    if (clamped || (!Ext("GL_EXT_texture_filter_anisotropic") && !Ext("WEBKIT_EXT_texture_filter_anisotropic")))
        caps.maxAnisoLevel = 1;
    else
        caps.maxAnisoLevel = GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    shared.maxAnisoLevel = caps.maxAnisoLevel;
    shared.hasAnisoFilter = caps.hasAnisoFilter;
    caps.copyTextureSupport = caps.hasCopyImage ? 31 : 0;
    caps.backBufferFormat = 0;
    caps.hasDepthTextures = lv != 1 || Ext("GL_OES_depth_texture") || Ext("GL_GOOGLE_depth_texture") ||
                            Ext("WEBGL_depth_texture") || Ext("GL_WEBGL_depth_texture") || Ext("GL_ARB_depth_texture");
    // At level 1 depth cube maps are assumed to work except on Adreno, where the extension must
    // confirm them.
    caps.hasDepthCubeTextures = desktop || es3 || (lv == 1 && (!caps.isAdreno || Ext("GL_OES_depth_texture_cube_map")));
    caps.hasPackedDepthStencil = desktop || es3 || (lv == 1 && (Ext("GL_OES_packed_depth_stencil") || Ext("GL_EXT_packed_depth_stencil")));
    // Reading stencil from a depth texture needs the three flags above together, so it must stay
    // below them.
    caps.hasStencilInDepthTexture = caps.hasDepthTextures && caps.hasDepthCubeTextures && caps.hasPackedDepthStencil;
    caps.hasInvalidateFramebuffer = InRange(lv, 11, 13) || es3 ||
                                    (!clamped && (Ext("GL_ARB_invalidate_subdata") || Ext("GL_EXT_discard_framebuffer")));
    caps.hasFramebufferBlit = desktop || es3 ||
                              (!clamped && ((Ext("GL_NV_framebuffer_blit") && Ext("GL_NV_read_buffer")) || Ext("GL_ARB_framebuffer_blit")));
    caps.hasSeparateReadDrawFramebuffers = caps.hasFramebufferBlit || Ext("GL_APPLE_framebuffer_multisample");
    caps.hasScaledMultisampleBlit = !clamped && Ext("GL_EXT_framebuffer_multisample_blit_scaled");
    // Intel and AMD count as lacking ES 2 compatibility on desktop even when they list the
    // extension.
    caps.isDesktopWithoutES2Compatibility = desktop && (!Ext("GL_ARB_ES2_compatibility") || caps.isIntel || caps.isAMD);
    caps.hasMRT = desktop || es3 || (lv == 1 && (Ext("WEBGL_draw_buffers") || (Ext("GL_NV_draw_buffers") && Ext("GL_NV_fbo_color_attachments"))));
    // The attachment count is held between 1 and 8: a driver answering 0 gives 1, one answering 16
    // gives 8.
    caps.maxMRTs = caps.hasMRT ? std::clamp(GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    caps.hasDepth24 = lv == 1 ? Ext("GL_OES_depth24") : true;
    caps.hasIndependentMRTBitDepths = lv != 1;
    caps.isLevel1 = lv == 1;
    caps.isDesktop = desktop;
    caps.hasAutoMipMapGeneration = shared.hasRenderToTexture;
    caps.hasRenderTo3DAndArrayTextures = shared.hasRenderToTexture && caps.has3DTextures && caps.has2DArrayTextures;
    caps.hasFramebufferSRGBControl = caps.isIntel || desktop ||
                                     (!clamped && (Ext("GL_EXT_sRGB_write_control") || Ext("GL_ARB_framebuffer_sRGB")));
    // The conditional takes in the whole && expression: only Vivante with separate read and draw
    // targets uses GL_DRAW_FRAMEBUFFER, the rest use GL_FRAMEBUFFER.
    caps.readFramebufferTargetForCopies =
        caps.hasSeparateReadDrawFramebuffers && caps.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    caps.hasSRGBReadWrite = caps.hasSRGBTextures &&
                            (desktop || es3 || (!clamped && (Ext("GL_EXT_sRGB") || Ext("GL_ARB_framebuffer_sRGB"))));
    shared.hasSRGBReadWrite = caps.hasSRGBReadWrite;
    caps.hasES2Compatibility = InRange(lv, 9, 13) || es || (!clamped && Ext("GL_ARB_ES2_compatibility"));
    caps.hasImplementationReadFormat = es || (InRange(lv, 9, 13) && !caps.isIntel) ||
                                       (InRange(lv, 6, 8) && !clamped && Ext("GL_ARB_ES2_compatibility") && !caps.isIntel);
    caps.hasNativeShadowMap = lv != 1;
    shared.hasNativeShadowMap = caps.hasNativeShadowMap;
    caps.hasShadows = lv == 1 ? caps.hasDepthTextures : true;
    // ES 3 isn't accepted by level because its core has only range mapping; mapping a whole buffer
    // remains an extension there. The next flag covers the range form.
    caps.hasBufferMapping = desktop || (!clamped && (Ext("GL_OES_mapbuffer") || Ext("GL_ARB_vertex_buffer_object")));
    caps.hasBufferRangeMapping = desktop || es3 || (!clamped && (Ext("GL_EXT_map_buffer_range") || Ext("GL_ARB_map_buffer_range")));
    caps.hasBufferRangeMapping2 = caps.hasBufferRangeMapping;
    caps.hasBufferCopy = desktop || es3 || (!clamped && Ext("GL_ARB_copy_buffer"));
    caps.hasHalfFloatVertex = desktop || es3 || (!clamped && Ext("GL_OES_vertex_half_float"));
    caps.hasVertexArrayObjects = desktop || InRange(lv, 3, 4) || Ext("GL_ARB_vertex_array_object") || Ext("GL_OES_vertex_array_object");
    caps.hasIndirectParameters = !clamped && Ext("GL_ARB_indirect_parameters");
    caps.hasQueryBufferObject = InRange(lv, 12, 13) || (!clamped && (Ext("GL_ARB_query_buffer_object") || Ext("GL_AMD_query_buffer_object")));
    caps.hasClearBufferObject = InRange(lv, 12, 13) || (!clamped && Ext("GL_ARB_clear_buffer_object"));
    // Desktop gets 2, ES gets 1, and GPUs on the old mobile list get 0.
    caps.npotMipSupport = !es ? 2 : caps.hasOldMobileGPUQuirk ? 0 : 1;
    caps.hasES3Compatibility = desktop && Ext("GL_ARB_ES3_compatibility");
    caps.hasES31Compatibility = desktop && Ext("GL_ARB_ES3_1_compatibility");
    // High precision in fragment shaders is optional in ES 2 only, so just level 1 has to ask. If
    // the entry point is absent the flag keeps its default.
    if (lv != 1)
        caps.hasHighPrecisionFragment = true;
    else if (glGetShaderPrecisionFormat != nullptr)
    {
        // A driver without high precision floats in fragment shaders answers zero for the range
        // and the precision; any non-zero number therefore proves support.
        GLint range[2] = {0, 0}, precision = 0;
        glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        caps.hasHighPrecisionFragment = precision != 0 || range[0] != 0 || range[1] != 0;
    }
    caps.isES = es;
    caps.hasShaderTextureLOD = lv == 1 ? Ext("GL_EXT_shader_texture_lod") : true;
    caps.hasSyncObjects = desktop || es3;
    // These renderers are excluded before any level or extension test. Init starts the program
    // binary cache only if this flag ends up true.
    if (Contains(renderer, "Immersion") || caps.isVivante)
        caps.hasProgramBinary = false;
    else if (InRange(lv, 9, 13) || es3)
        caps.hasProgramBinary = true;
    else if (clamped)
        caps.hasProgramBinary = false;
    else
        caps.hasProgramBinary = Ext("GL_OES_get_program_binary") || Ext("GL_ARB_get_program_binary");
    // The retrievable hint belongs to the desktop extension, GL 4.1 and ES 3. The OES extension
    // alone gives binaries without it.
    caps.hasProgramBinaryRetrievableHint = caps.hasProgramBinary && (InRange(lv, 9, 13) || es3 || Ext("GL_ARB_get_program_binary"));
    if (desktop)
        caps.hasGeometryShaders = true;
    else if (clamped)
        caps.hasGeometryShaders = lv == 4;
    else
        caps.hasGeometryShaders = Ext("GL_ARB_geometry_shader4") || Ext("GL_OES_geometry_shader") || Ext("GL_EXT_geometry_shader");
    caps.hasProgramPointSize = desktop || es3;
    if (InRange(lv, 8, 13))
        caps.hasTessellation = true;
    else if (clamped)
        caps.hasTessellation = lv == 4;
    else
        caps.hasTessellation = Ext("GL_ARB_tessellation_shader") || Ext("GL_OES_tessellation_shader") || Ext("GL_EXT_tessellation_shader");
    // Level 8 and up can write several feedback buffers, limited here to 4. Levels 6 and 7 and ES
    // 3 get 1 unless the extension allows more, and level 1 has none.
    if (lv == 1)
        caps.transformFeedbackBuffers = 0;
    else if (InRange(lv, 8, 13) || (!clamped && Ext("GL_ARB_transform_feedback3")))
        caps.transformFeedbackBuffers = std::min(GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else
        caps.transformFeedbackBuffers = desktop || es3 ? 1 : 0;
    // ES 2 states this limit in vectors of four components, so it is multiplied to match the other
    // levels: 256 vectors become 1024 components.
    caps.maxVertexUniforms = lv == 1 ? GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    caps.hasBufferStorage = InRange(lv, 12, 13) || (!clamped && (Ext("GL_ARB_buffer_storage") || Ext("GL_EXT_buffer_storage")));
    caps.hasUniformBuffers = desktop || es3 || (!clamped && Ext("GL_ARB_uniform_buffer_object"));
    if (caps.hasUniformBuffers)
    {
        caps.maxUniformBlockSize = GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        caps.maxUniformBufferBindings = std::min(GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    // Instancing also requires uniform buffers, so the uniform buffer test has to come first.
    caps.hasInstancing = caps.hasUniformBuffers &&
                         (desktop || es3 ||
                          (!clamped && (Ext("GL_NV_draw_instanced") || Ext("GL_EXT_draw_instanced") ||
                                        Ext("GL_ARB_draw_instanced") || Ext("ANGLE_instanced_arrays"))));
    // Overrides the result for desktop levels 6 to 8: instancing stays off there even though the
    // expression above accepted them.
    if (desktop && !InRange(lv, 9, 13))
        caps.hasInstancing = false;
    shared.hasInstancing = caps.hasInstancing;
    caps.maxVertexAttributes = std::min(GetInteger(GL_MAX_VERTEX_ATTRIBS), 11);
    shared.hasSeparateAlphaBlend = true;
    caps.hasBlendMinMax = lv == 1 ? Ext("GL_EXT_blend_minmax") : true;
    // Level 4 may use the extensions even when clamped; the other levels lose them. Geometry,
    // tessellation and ASTC treat level 4 as an exception in a similar way.
    caps.hasAdvancedBlend = (clamped && lv != 4) ? false
                                                 : (Ext("GL_KHR_blend_equation_advanced") || Ext("GL_NV_blend_equation_advanced"));
    caps.hasAdvancedBlendCoherent = !clamped && (Ext("GL_KHR_blend_equation_advanced_coherent") ||
                                                 Ext("GL_NV_blend_equation_advanced_coherent"));
    // NVIDIA, Tegra and Adreno are excluded although they may list the extension. The next flag
    // reads this one, so the order matters.
    caps.hasDisjointTimerQuery = !caps.isNvidia && !caps.isTegra && !caps.isAdreno && !clamped && Ext("GL_EXT_disjoint_timer_query");
    caps.hasTimerQuery = InRange(lv, 7, 13) ||
                         (!clamped && (Ext("GL_ARB_timer_query") || Ext("GL_NV_timer_query") || caps.hasDisjointTimerQuery));

    // Texture formats.
    caps.hasRGTextures = desktop || es3 || (!clamped && (Ext("GL_EXT_texture_rg") || Ext("GL_ARB_texture_rg")));
    caps.hasFloatTextures = desktop || es3 || (!clamped && (Ext("GL_OES_texture_float") || Ext("GL_ARB_texture_float")));
    caps.hasHalfTextures = desktop || es3 || (!clamped && (Ext("GL_OES_texture_half_float") || Ext("GL_ARB_texture_float")));
    caps.hasS3TC = !clamped && s3tcName;
    shared.hasS3TCCompression = caps.hasS3TC;
    bool* f = caps.supportsTextureFormat;
    // A first guess that later lines partly take back: formats 2, 5 and 6 are cleared further
    // down, which leaves 1, 3 and 4 of this range. The clearing must therefore stay after this
    // loop.
    for (int i = 1; i <= 5; ++i)
        f[i] = true;
    f[7] = f[13] = f[3] = f[4] = true;
    f[10] = !clamped && (s3tcName || Ext("GL_EXT_texture_compression_dxt1") || Ext("GL_ANGLE_texture_compression_dxt1"));
    f[11] = !clamped && (s3tcName || Ext("GL_CHROMIUM_texture_compression_dxt3") || Ext("GL_ANGLE_texture_compression_dxt3"));
    f[12] = !clamped && (s3tcName || Ext("GL_CHROMIUM_texture_compression_dxt5") || Ext("GL_ANGLE_texture_compression_dxt5"));
    // Needs formats 10 and 12 only; a driver lacking just format 11 still counts as supporting
    // DXT.
    shared.hasDXTSupport = f[10] && f[12];
    const bool pvrtc = !clamped && (Ext("GL_IMG_texture_compression_pvrtc") || Ext("WEBGL_compressed_texture_pvrtc"));
    for (int i = 30; i <= 33; ++i)
        f[i] = pvrtc;
    // AMD is excluded even at levels where ETC2 is part of the standard. ETC1 in format 34 follows
    // from this flag as well, because ETC2 decoders can read ETC1 data.
    const bool etc2 = !caps.isAMD && (InRange(lv, 11, 13) || es3 ||
                                      (!clamped && (Ext("GL_ARB_ES3_compatibility") || Ext("WEBGL_compressed_texture_es3"))));
    f[34] = (!clamped && (Ext("GL_OES_compressed_ETC1_RGB8_texture") || Ext("WEBGL_compressed_texture_etc1"))) || etc2;
    f[35] = f[36] = !clamped && (Ext("GL_AMD_compressed_ATC_texture") || Ext("GL_ATI_texture_compression_atitc") ||
                                 Ext("WEBGL_compressed_texture_atc"));
    for (int i = 41; i <= 47; ++i)
        f[i] = etc2;
    const bool astc = (clamped && lv != 4) ? false
                                           : (Ext("GL_KHR_texture_compression_astc_ldr") || Ext("WEBGL_compressed_texture_astc_ldr"));
    for (int i = 48; i <= 59; ++i)
        f[i] = astc;
    // Built from the RG, half and float flags set at the start of this section, so the one- and
    // two-channel formats disappear when either the channel layout or the number type is missing.
    f[15] = f[16] = caps.hasRGTextures && caps.hasHalfTextures;
    f[17] = caps.hasHalfTextures;
    f[18] = f[19] = caps.hasRGTextures && caps.hasFloatTextures;
    f[20] = caps.hasFloatTextures;
    // ES needs an extension for 16-bit normalised textures, desktop has them; in both cases full
    // swizzle support is required too.
    f[9] = (es ? Ext("GL_EXT_texture_norm16") : true) && caps.textureSwizzleKind == 2;
    f[2] = f[5] = f[6] = false;
    f[7] = true;
    f[8] = desktop;
    f[14] = caps.textureSwizzleKind != 0;

    // The trailing blank is part of the name. The literals live as long as the program, so the
    // shared record can keep the bare pointer.
    caps.keyword = desktop ? "glcore " : lv == 1 ? "gles " : es3 ? "gles3 " : "";
    // The same name is the shader platform of this device: a shader keeps only the sub-programs
    // whose platform name contains it (with its trailing blank, so "glcore" alone never matches).
    shared.shaderPlatformNameCount = 0;
    for (const char*& name : shared.shaderPlatformNames)
        name = nullptr;
    // A level in none of the groups has an empty keyword and registers no platform name, leaving
    // the count at 0.
    if (caps.keyword[0] != 0)
        shared.shaderPlatformNames[shared.shaderPlatformNameCount++] = caps.keyword;

    // The shared record's view of the same findings.
    shared.driverGLMajor = major;
    shared.driverGLMinor = minor;
    shared.maxTextureArraySlices = caps.maxTextureArraySlices;
    shared.maxMRTs = caps.maxMRTs;
    shared.has2DArrayTextures = caps.has2DArrayTextures;
    shared.hasRenderTo3D = caps.hasRenderTo3DAndArrayTextures;
    shared.hasStencil = shared.hasTwoSidedStencil = shared.hasRenderTargetStencil = true;
    shared.hasTimerQuery = caps.hasTimerQuery;
    shared.copyTextureSupport = caps.copyTextureSupport;
    shared.hasBlendSub = true;
    shared.hasBlendMinMax = caps.hasBlendMinMax;
    shared.hasBlendAdvanced = caps.hasAdvancedBlend;
    shared.hasDepthRenderTextures = caps.hasDepthTextures;
    shared.hasShadowMapRenderTextures = caps.hasNativeShadowMap;
    // GL core's deferred loops resolve their depth into the camera depth texture (the ES levels do not).
    shared.deferredProvidesDepthTexture = desktop;
    // Bounded by both sizes so that neither table is overrun if the format count changes.
    for (int format = 0; format < 62 && format < kTextureFormatCount; ++format)
        shared.supportsTextureFormat[format] = caps.supportsTextureFormat[format];

    // Render-texture formats compute kernels and draws may write as images.
    for (bool& format : shared.supportsRandomWriteFormat)
        format = false;
    // These formats follow from compute support and the level only. They are set here, before
    // InitRenderTextureCaps runs, so no framebuffer probe has a say in them.
    if (caps.hasComputeShaders)
    {
        for (int format : {0, 2, 11, 14, 17, 19})
            shared.supportsRandomWriteFormat[format] = true;
        if (desktop)
            for (int format : {8, 12, 13, 15, 16, 18})
                shared.supportsRandomWriteFormat[format] = true;
    }
    // Collects the accepted indices for the log. Each number brings its own leading blank, which
    // is why the log line below has none after its colon.
    std::string randomWrite;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
        if (shared.supportsRandomWriteFormat[format])
            randomWrite += Format(" %d", format).c_str();
    printf_console("Sparse textures: %s\n", caps.hasSparseTextures ? "yes" : "no");
    printf_console("Random-write formats:%s\n", randomWrite.empty() ? " none" : randomWrite.c_str());
}

// Decides which render texture formats work, combining the flags with a trial framebuffer. It
// needs a current context, the filled capability record and an initialised translate table, so it
// runs last in Init.
void ApiGLES::InitRenderTextureCaps(GraphicsCapabilities& shared)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const bool clamped = caps.clamped;
    const bool desktop = caps.isDesktop, es3 = level >= 2 && level <= 4;
    auto Ext = [this](const char* name) { return QueryExtension(name); };
    bool* rt = shared.supportsRenderTextureFormat;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        rt[i] = false;
    rt[0] = true;
    // Formats 1 and 3 are taken straight from the flags, since the probe attaches its texture as a
    // colour target only.
    rt[1] = caps.hasDepthTextures;
    rt[3] = caps.hasNativeShadowMap;
    for (int format : {4, 5, 6})
        rt[format] = TestRenderTextureFormat(format);
    // The flag stands in front of && in the lines below, so a format that fails it isn't probed
    // and no texture with an unsupported format is created.
    const bool halfBuffer = desktop || es3 || (!clamped && (Ext("GL_EXT_color_buffer_half_float") || Ext("GL_ARB_texture_float")));
    const bool floatBuffer = desktop || es3 || (!clamped && (Ext("GL_EXT_color_buffer_float") || Ext("GL_ARB_texture_float") ||
                                                            Ext("WEBGL_color_buffer_float")));
    rt[2] = halfBuffer && TestRenderTextureFormat(2);
    rt[11] = floatBuffer && TestRenderTextureFormat(11);
    rt[12] = caps.hasRGTextures && floatBuffer && TestRenderTextureFormat(12);
    rt[14] = caps.hasRGTextures && floatBuffer && TestRenderTextureFormat(14);
    rt[13] = caps.hasRGTextures && halfBuffer && TestRenderTextureFormat(13);
    rt[15] = caps.hasRGTextures && halfBuffer && TestRenderTextureFormat(15);
    rt[8] = (level == 1 ? Ext("GL_EXT_texture_type_2_10_10_10_REV") : true) && TestRenderTextureFormat(8);
    rt[16] = caps.hasRGTextures;
    // Level 1 is ruled out before the probe for these three formats.
    for (int format : {17, 18, 19})
        rt[format] = level != 1 && TestRenderTextureFormat(format);
    const bool packedFloat = desktop || es3 ||
                             (!clamped && ((Ext("GL_APPLE_color_buffer_packed_float") && Ext("GL_APPLE_texture_packed_float")) ||
                                           Ext("GL_EXT_packed_float")));
    rt[22] = packedFloat && TestRenderTextureFormat(22);
    // Must come last, because it skips formats not marked as supported in the table filled above.
    InitAntiAliasingMasks(shared);
}

// The sample counts the driver makes for an internal format as a multisampled render buffer (the
// storage of a multisampled surface): bit n for n samples. Drivers without the format query (before
// GL 4.2 and ES 3, without GL_ARB_internalformat_query) are taken to make every power of two up to
// their maximum.
uint32_t ApiGLES::RenderbufferSampleMask(GLenum internalFormat, int maxSamples)
{
    uint32_t mask = 0;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // The function pointer is tested first as it can be null on older drivers. After that either
    // GL 4.2, an ES 3 level or the extension is enough.
    const bool query = glGetInternalformativ != nullptr &&
                       ((caps.isDesktop && (caps.majorVersion > 4 || (caps.majorVersion == 4 && caps.minorVersion >= 2))) ||
                        (level >= 2 && level <= 4) || QueryExtension("GL_ARB_internalformat_query"));
    if (query)
    {
        // If the driver reports no counts for the format, the mask stays 0, meaning no
        // multisampling. The power-of-two guess below isn't used in that case.
        GLint count = 0;
        glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &count);
        if (count > 0)
        {
            // Reads at most 32 counts, and the vector's own size is passed along so the driver
            // can't write past its end.
            std::vector<GLint> samples(static_cast<size_t>(std::min(count, 32)), 0);
            glGetInternalformativ(GL_RENDERBUFFER, internalFormat, GL_SAMPLES, static_cast<GLsizei>(samples.size()), samples.data());
            // Counts below 2 aren't multisampling, and counts of 32 or more wouldn't fit the mask.
            // With 8, 4 and 2 reported and a maximum of 4, bits 4 and 2 are set, giving 20.
            for (GLint n : samples)
                if (n >= 2 && n < 32 && n <= maxSamples)
                    mask |= 1u << n;
        }
        return mask;
    }
    // For a maximum of 8 this sets bits 2, 4 and 8, giving 276. A maximum of 6 stops at 4.
    for (int n = 2; n <= maxSamples && n < 32; n *= 2)
        mask |= 1u << n;
    return mask;
}

// Fills the per-format anti-aliasing masks a render texture's sample count is checked against.
void ApiGLES::InitAntiAliasingMasks(GraphicsCapabilities& shared)
{
    // Zero means no multisampled count is available, so formats skipped below are already correct.
    std::fill(std::begin(shared.antiAliasingMask), std::end(shared.antiAliasingMask), 0u);
    std::fill(std::begin(shared.antiAliasingMaskSRGB), std::end(shared.antiAliasingMaskSRGB), 0u);
    std::fill(std::begin(shared.antiAliasingDepthMask), std::end(shared.antiAliasingDepthMask), 0u);
    shared.antiAliasingDepthMask[0] = 0xFFFFFFFFu; // no depth buffer takes any count
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // Without multisampling the colour masks stay zero and only the entry for "no depth buffer" is
    // set.
    if (!caps.hasMultisampleRenderbuffers || caps.maxAntiAliasing < 2)
        return;
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        if (!shared.supportsRenderTextureFormat[format])
            continue;
        for (bool sRGB : {false, true})
        {
            // The linear and sRGB variants of a format can have different internal formats, so
            // they are queried separately. A variant without a table entry or internal format
            // keeps its zero mask.
            const int entry = translate.GetRenderTextureFormatEntry(format, sRGB);
            const GLenum internal = entry > 0 ? translate.GetFormatDesc(entry).internalFormat : 0;
            if (internal == 0)
                continue;
            (sRGB ? shared.antiAliasingMaskSRGB : shared.antiAliasingMask)[format] = RenderbufferSampleMask(internal, caps.maxAntiAliasing);
        }
    }
    // Starts at 1 to keep the special value in slot 0.
    for (int depth = 1; depth < kAntiAliasingDepthKindCount; ++depth)
    {
        const int entry = translate.GetDepthFormatEntry(static_cast<DepthBufferFormat>(depth));
        const GLenum internal = entry > 0 ? translate.GetFormatDesc(entry).internalFormat : 0;
        if (internal != 0)
            shared.antiAliasingDepthMask[depth] = RenderbufferSampleMask(internal, caps.maxAntiAliasing);
    }
}

// Creates a small texture of the format, attaches it to a temporary framebuffer and asks the
// driver whether the result is complete. This catches formats that can be sampled but not rendered
// to. The translate table must be ready, and a format without an internal format fails without
// touching GL.
bool ApiGLES::TestRenderTextureFormat(RenderTextureFormat format)
{
    const FormatDescGLES& desc = translate.GetFormatDesc(translate.GetRenderTextureFormatEntry(format, false));
    if (desc.internalFormat == 0)
        return false;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Passing a null pointer allocates storage without uploading pixels; 16 by 16 is enough
    // because only completeness is tested, nothing is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(desc.internalFormat), 16, 16, 0, desc.externalFormat, desc.type, nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The status has to be read while the trial framebuffer is still bound.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Both bindings are reset to 0 and not to what they were before, so callers can't rely on
    // earlier bindings surviving the probe.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

// Brings the device up in a fixed order: entry points, capabilities, format table, then render
// texture probes. contextLevel is updated on the way and tells the caller which level was really
// chosen.
void ApiGLES::Init(int& contextLevel)
{
    // Takes whichever context is current on the calling thread, so it must be made current before
    // Init is called; otherwise this is null.
    context = wglGetCurrentContext();
    SetCurrentApiGLES(this);
    // A provisional level for the loading step; InitCaps replaces it here and in the shared record
    // once the driver's version is known.
    level = contextLevel;
    GetGraphicsCapabilities().glLevel = contextLevel;
    // Has to come before DescribeDriver, whose strings and integers are the first queries made to
    // the driver here.
    Load(contextLevel);
    InitCaps(DescribeDriver(), GetGraphicsCapsGLES(), GetGraphicsCapabilities(), contextLevel);
    if (GetGraphicsCapsGLES().hasProgramBinary)
        InitProgramBinaryCache();
    // Receives the level after InitCaps may have lowered it, and the finished capability record.
    // The probes on the next line look formats up in this table, so it can't be set up later.
    translate.Init(GetGraphicsCapsGLES(), contextLevel);
    InitRenderTextureCaps(GetGraphicsCapabilities());
}
