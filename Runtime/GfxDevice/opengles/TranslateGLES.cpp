/*
 * Turns the engine's own format, state and stage numbers into OpenGL and OpenGL ES constants
 * through lookup tables. Init fills the member tables from the device's capabilities and level.
 * The const lookups only read them, so Init has to run first; ShaderStageName and
 * VertexAttributeKey are static and don't depend on it. A format lookup goes in two steps: a
 * format number gives an entry index, optionally moved to its sRGB twin, and that index selects a
 * row of the format table. The free functions at the end test a row's flags, choose the format in
 * which pixels are uploaded, and rewrite pixel rows into it.
 */
#include "GfxDevice/opengles/TranslateGLES.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <cstring>

namespace
{
// Indexed by texture format number; each value is a row of the table built in Init. Slot 1, for
// example, leads to row 13, the alpha row. Zero means unsupported. Several slots may share a row:
// 6 and 20 both give 25, and slots 48 to 53 and 54 to 59 give the same ASTC rows 62 to 72. The
// order isn't always rising: slot 31 gives 44 and slot 32 gives 42.
const int kTextureFormatToEntry[kTextureFormatSlotCount] = {
    0,  13, 18, 1,  3,  9,  25, 15, 5,  14, 34, 36, 38, 17, 7,  19, 20, 21, 22, 23, 25, 0,  0,  24, 0,  0,  0,  0,  0,  0,  40,
    44, 42, 46, 50, 48, 49, 0,  0,  0,  0,  58, 59, 60, 61, 52, 54, 56, 62, 64, 66, 68, 70, 72, 62, 64, 66, 68, 70, 72, 0,  0};

// Render-texture format 21 has no format of its own: it maps to the unsupported entry 0 rather
// than to an index outside the table.
const int kRenderTextureFormatToEntry[kRenderTextureFormatSlotCount] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0, 0, 25,
                                                                         23, 20, 22, 19, 12, 29, 28, 27, 7,  0, 26};

// Each pair is a linear row and its sRGB row in the format table. Rows with no pair, such as the
// float, integer, ATC and EAC ones, keep their linear row when sRGB is asked for.
const int kSRGBPairs[][2] = {{1, 2},   {3, 4},   {5, 6},   {7, 8},   {9, 10},  {34, 35}, {36, 37}, {38, 39},
                             {40, 41}, {42, 43}, {44, 45}, {46, 47}, {50, 51}, {52, 53}, {54, 55}, {56, 57},
                             {62, 63}, {64, 65}, {66, 67}, {68, 69}, {70, 71}, {72, 73}};
}  // namespace

// The tables are positional: the order of each local array is the numbering its callers use, so
// reordering one changes meanings without a compile error. Constants that a context lacks are
// mostly stored anyway; only the choices that read caps or level adapt.
void TranslateGLES::Init(const GraphicsCapsGLES& caps, int level)
{
    const bool es2 = level == 1;
    const bool immutable = caps.hasTextureStorage;
    // ES 2 without texture storage takes unsized internal formats in glTexImage2D, whereas
    // glTexStorage accepts only sized ones. So ES 2 switches to sized names as soon as storage is
    // available.
    const bool sized = !es2 || immutable;
    const GLenum rgba8 = sized ? GL_RGBA8 : GL_RGBA;
    const GLenum srgba8 = sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT;
    GLenum srgb8, srgbaFormat, srgbFormat, srgbaInternal;
    if (caps.hasSRGBTextures)
    {
        // The EXT_sRGB extension for ES 2 wants the same unsized sRGB name as internal format and
        // as pixel format. With sized names the pixel format is plain GL_RGB or GL_RGBA, and only
        // the internal format says sRGB.
        srgb8 = sized ? GL_SRGB8 : GL_SRGB_EXT;
        srgbaFormat = sized ? GL_RGBA : GL_SRGB_ALPHA_EXT;
        srgbFormat = sized ? GL_RGB : GL_SRGB_EXT;
        srgbaInternal = srgba8;
    }
    else
    {
        // Without sRGB textures these values equal the linear ones, so rows 2, 4 and 6 still
        // create a texture, but sampling does no sRGB decoding.
        srgb8 = sized ? GL_RGB8 : GL_RGB;
        srgbaFormat = GL_RGBA;
        srgbFormat = GL_RGB;
        srgbaInternal = rgba8;
    }
    // Default for when BGRA isn't uploaded natively: the row describes plain RGBA storage and
    // pixels.
    GLenum bgraInternal = rgba8, bgraFormat = GL_RGBA;
    if (caps.textureSwizzleKind == 1)
    {
        if (level >= 6)
        {
            // From level 6 up, BGRA is only the order of the client's pixels and the storage stays
            // GL_RGBA8.
            bgraInternal = GL_RGBA8;
            bgraFormat = GL_BGRA;
        }
        else
        {
            bgraFormat = GL_BGRA_EXT;
            // The ES BGRA extension makes BGRA an internal format too: the sized name for texture
            // storage, the unsized one for glTexImage2D. Level 3 with storage, for instance, gives
            // GL_BGRA8_EXT with GL_BGRA_EXT.
            bgraInternal = immutable ? GL_BGRA8_EXT : GL_BGRA_EXT;
        }
    }
    // The OES half-float token has a different numeric value from the core one, so the two can't
    // be interchanged. The vertex format table below uses this choice as well.
    const GLenum half = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    // Flags are combined with + further down, which equals a bitwise or only while no bit is added
    // twice.
    const uint32_t F = immutable ? kFormatFlagImmutable : 0;
    // Used by the alpha row alone. It is zero on ES 2 even when texture storage exists, and also
    // when the swizzle kind is 0.
    const uint32_t alphaFlags = (!es2 && immutable && caps.textureSwizzleKind != 0) ? 4 : 0;
    // Vivante GPUs lose the immutable flag for the DXT rows only; the other compressed rows keep
    // it.
    const uint32_t dxtFlags = caps.isVivante ? 1 : F + 1;
    const uint32_t etcFlags = F + 3;
    const GLenum depth16 = caps.hasNonLinearDepth ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    // Row 31 takes packed depth-stencil if the device has it, then a 24-bit depth format, and last
    // the same 16-bit format as row 30.
    GLenum d24Internal, d24Format, d24Type;
    if (caps.hasPackedDepthStencil)
        d24Internal = GL_DEPTH24_STENCIL8, d24Format = GL_DEPTH_STENCIL, d24Type = GL_UNSIGNED_INT_24_8;
    else if (caps.hasDepth24)
        d24Internal = GL_DEPTH_COMPONENT24, d24Format = GL_DEPTH_COMPONENT, d24Type = GL_UNSIGNED_BYTE;
    else
        d24Internal = depth16, d24Format = GL_DEPTH_COMPONENT, d24Type = GL_UNSIGNED_SHORT;
    // An ETC2 decoder reads ETC1 data unchanged, so newer contexts use the ETC2 names. ES 2 has a
    // single ETC1 format, so there the linear and sRGB rows are identical.
    const GLenum etc1 = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    const GLenum etc1s = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2;
    const bool swizzle2 = caps.textureSwizzleKind == 2;
    // If the sRGB variants of S3TC or PVRTC are missing, their sRGB rows repeat the linear format:
    // the texture still loads, but its colours are sampled without decoding.
    const bool s3tcSRGB = caps.hasSRGBS3TC;
    const bool pvrSRGB = caps.hasSRGBPVRTC;

    // Columns are internal format, pixel format, pixel type, flags, a row number in the swizzle
    // table below, and a byte size. Row numbers are fixed: both maps and the sRGB pairs at the top
    // use them, and GetDepthFormatEntry has 30 and 31 written in, so a row inserted in the middle
    // shifts all of them. Row 0 is all zeros and stands for unsupported. Compressed rows have no
    // pixel format or type, because glCompressedTexImage2D takes neither.
    const FormatDescGLES table[kFormatEntryCount] = {
        {0, 0, 0, 0, 0, 0},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, F, 3, 3},
        {srgb8, srgbFormat, GL_UNSIGNED_BYTE, F, 3, 3},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, F, 4, 4},
        {srgbaInternal, srgbaFormat, GL_UNSIGNED_BYTE, F, 4, 4},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, F, 5, 3},
        {srgb8, srgbFormat, GL_UNSIGNED_BYTE, F, 5, 3},
        {bgraInternal, bgraFormat, GL_UNSIGNED_BYTE, F, 6, 4},
        {srgbaInternal, bgraFormat, GL_UNSIGNED_BYTE, F, 6, 4},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, F, 8, 4},
        {srgba8, GL_RGBA, GL_UNSIGNED_BYTE, F, 8, 4},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, F, 4, 4},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, F, 1, 1},
        {swizzle2 ? GLenum(GL_R8) : GLenum(GL_ALPHA), swizzle2 ? GLenum(GL_RED) : GLenum(GL_ALPHA), GL_UNSIGNED_BYTE, alphaFlags, 7, 1},
        {GL_R16, GL_RED, GL_UNSIGNED_SHORT, F, 7, 2},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, F, 3, 2},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, F, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, F, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, F, 6, 2},
        {GL_R16F, GL_RED, half, F + kFormatFlagHalf, 1, 2},
        {GL_RG16F, GL_RG, half, F + kFormatFlagHalf, 2, 4},
        {GL_RGBA16F, GL_RGBA, half, F + kFormatFlagHalf, 4, 8},
        {GL_R32F, GL_RED, GL_FLOAT, F + kFormatFlagFloat, 1, 4},
        {GL_RG32F, GL_RG, GL_FLOAT, F + kFormatFlagFloat, 2, 8},
        {GL_RGB32F, GL_RGB, GL_FLOAT, F + kFormatFlagFloat, 3, 12},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT, F + kFormatFlagFloat, 4, 16},
        {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, F, 3, 4},
        {GL_R32I, GL_RED_INTEGER, GL_INT, F + kFormatFlagInteger, 1, 4},
        {GL_RG32I, GL_RG_INTEGER, GL_INT, F + kFormatFlagInteger, 2, 8},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, F + kFormatFlagInteger, 4, 16},
        {depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, F + kFormatFlagDepth, 4, 2},
        {d24Internal, d24Format, d24Type, F + kFormatFlagDepth + kFormatFlagStencil, 4, 3},
        {GL_STENCIL_INDEX8, 0, 0, F + kFormatFlagStencil, 4, 1},
        {GL_COVERAGE_COMPONENT4_NV, 0, 0, F, 4, 0},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, dxtFlags, 3, 8},
        {s3tcSRGB ? GLenum(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT) : GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 0, 0, dxtFlags, 3, 8},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, dxtFlags, 4, 16},
        {s3tcSRGB ? GLenum(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT) : GLenum(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT), 0, 0, dxtFlags, 4, 16},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, dxtFlags, 4, 16},
        {s3tcSRGB ? GLenum(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT) : GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), 0, 0, dxtFlags, 4, 16},
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, F + 1, 3, 32},
        {pvrSRGB ? GLenum(GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT) : GLenum(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG), 0, 0, F + 1, 3, 32},
        {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, F + 1, 3, 32},
        {pvrSRGB ? GLenum(GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT) : GLenum(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 0, 0, F + 1, 3, 32},
        {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, F + 1, 4, 32},
        {pvrSRGB ? GLenum(GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT) : GLenum(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG), 0, 0, F + 1, 4, 32},
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, F + 1, 4, 32},
        {pvrSRGB ? GLenum(GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT) : GLenum(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG), 0, 0, F + 1, 4, 32},
        {GL_ATC_RGB_AMD, 0, 0, F + 1, 3, 8},
        {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, F + 1, 4, 16},
        {etc1, 0, 0, etcFlags, 3, 16},
        {etc1s, 0, 0, etcFlags, 3, 16},
        {GL_COMPRESSED_RGB8_ETC2, 0, 0, etcFlags, 3, 8},
        {GL_COMPRESSED_SRGB8_ETC2, 0, 0, etcFlags, 3, 8},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etcFlags, 4, 8},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etcFlags, 4, 8},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, etcFlags, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, etcFlags, 4, 16},
        {GL_COMPRESSED_R11_EAC, 0, 0, etcFlags, 1, 8},
        {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, etcFlags, 1, 8},
        {GL_COMPRESSED_RG11_EAC, 0, 0, etcFlags, 2, 16},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, etcFlags, 2, 16},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, F + 1, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, F + 1, 4, 16},
    };
    std::memcpy(m_Formats, table, sizeof(table));
    // Start from identity so that an entry without an sRGB twin maps to itself, then overwrite the
    // paired ones. Entry 3 becomes 4, 21 stays 21, and an entry that is already sRGB, such as 4,
    // also stays. The loop has to come before the pairs or it would erase them.
    for (int i = 0; i < kFormatEntryCount; ++i)
        m_LinearToSRGB[i] = i;
    for (const auto& pair : kSRGBPairs)
        m_LinearToSRGB[pair[0]] = pair[1];
    // The size comes from the destination, so the source maps must have at least as many slots as
    // the members.
    std::memcpy(m_TextureFormats, kTextureFormatToEntry, sizeof(m_TextureFormats));
    std::memcpy(m_RenderTextureFormats, kRenderTextureFormatToEntry, sizeof(m_RenderTextureFormats));

    // Without separate read and draw framebuffers both slots hold GL_FRAMEBUFFER, so binding
    // through one also replaces what was bound through the other.
    const GLenum drawTarget = caps.hasSeparateReadDrawFramebuffers ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    const GLenum readTarget = caps.hasSeparateReadDrawFramebuffers ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTargets[0] = drawTarget;
    m_FramebufferTargets[1] = readTarget;
    m_TextureTargets[0] = GL_TEXTURE_2D;
    // Dimensions the context lacks get the invalid enum, which TextureTarget passes on to its
    // caller; 2D and cube are taken as present.
    m_TextureTargets[1] = caps.has3DTextures ? GL_TEXTURE_3D : kGLInvalidEnum;
    m_TextureTargets[2] = GL_TEXTURE_CUBE_MAP;
    m_TextureTargets[3] = caps.has2DArrayTextures ? GL_TEXTURE_2D_ARRAY : kGLInvalidEnum;
    const GLenum vertexFormats[5] = {GL_FLOAT, half, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    std::memcpy(m_VertexFormats, vertexFormats, sizeof(vertexFormats));
    const GLenum bufferTargets[kGLBufferTargetCount] = {
        GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER,          GL_COPY_WRITE_BUFFER,    GL_COPY_READ_BUFFER,
        GL_PIXEL_PACK_BUFFER,    GL_PIXEL_UNPACK_BUFFER,   GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
        GL_PARAMETER_BUFFER_ARB, GL_QUERY_BUFFER,          GL_UNIFORM_BUFFER,       GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
    std::memcpy(m_BufferTargets, bufferTargets, sizeof(bufferTargets));
    // These are the object types of EXT_debug_label, whose first six names differ from the ones
    // KHR_debug uses, such as GL_BUFFER.
    const GLenum labels[kGLObjectKindCount] = {GL_BUFFER_OBJECT_EXT,  GL_SHADER_OBJECT_EXT,        GL_PROGRAM_OBJECT_EXT,
                                               GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT,   GL_PROGRAM_PIPELINE_OBJECT_EXT,
                                               GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    std::memcpy(m_ObjectLabels, labels, sizeof(labels));
    // This order is shared with the names in ShaderStageName, and ShaderStageFromGL returns
    // positions in it; change them together.
    const GLenum stages[kGLStageCount] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                          GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
    std::memcpy(m_ShaderStages, stages, sizeof(stages));
    const GLint z = GL_ZERO, o = GL_ONE, R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA;
    // Each row names the sources for red, green, blue and alpha in that order. Row 6 swaps red and
    // blue for BGRA data, and row 7 gives black with alpha read from the red channel, which lets a
    // GL_R8 texture act as an alpha texture.
    const GLint swizzles[kSwizzleKindCount][4] = {{z, z, z, o}, {R, z, z, o}, {R, G, z, o}, {R, G, B, o}, {R, G, B, A},
                                                  {B, G, R, o}, {B, G, R, A}, {z, z, z, R}, {A, R, G, B}};
    std::memcpy(m_Swizzles, swizzles, sizeof(swizzles));
    // Both 0 and 8 mean always, so a compare function left at zero passes instead of rejecting
    // everything.
    const GLenum compare[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    std::memcpy(m_CompareFunctions, compare, sizeof(compare));
    // Operations 3 and 4 stop at the limits of the stencil range; 6 and 7 wrap round.
    const GLenum stencil[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    std::memcpy(m_StencilOps, stencil, sizeof(stencil));
    // Ordinary alpha blending, for example, is source factor 5 with destination factor 10.
    const GLenum factors[11] = {GL_ZERO,      GL_ONE,           GL_DST_COLOR,           GL_SRC_COLOR,
                                GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
    std::memcpy(m_BlendFactors, factors, sizeof(factors));
    // Operations 0 to 4 are core equations, and 21 to 35 need the advanced blend equation
    // extension. The 16 invalid slots from 5 to 20 keep the later numbers in place.
    const GLenum equations[36] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
                                  kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum,
                                  kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum,
                                  kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum, kGLInvalidEnum,
                                  kGLInvalidEnum, GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR,
                                  GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR,
                                  GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR,
                                  GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    std::memcpy(m_BlendEquations, equations, sizeof(equations));
    // Topology 2 has no GL primitive here, so a draw that uses it has to be converted or refused
    // before it reaches GL.
    const GLenum topologies[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLInvalidEnum, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    std::memcpy(m_Topologies, topologies, sizeof(topologies));
    m_DrawBuffers[0] = GL_NONE;
    m_DrawBuffers[1] = kGLInvalidEnum;
    m_DrawBuffers[2] = GL_BACK;
    // Colour attachment enums are consecutive, so slots 3 to 10 stand for attachments 0 to 7,
    // after none, invalid and the back buffer.
    for (int i = 0; i < 8; ++i)
        m_DrawBuffers[3 + i] = GL_COLOR_ATTACHMENT0 + i;
    // The first row is for textures without mipmaps, the second for those with them. Filter 1 with
    // mipmaps reads the nearest level, while filter 2 blends two levels. Blending needs mipmaps,
    // so filter 2 is invalid in the first row.
    const GLenum minFilters[2][3] = {{GL_NEAREST, GL_LINEAR, kGLInvalidEnum},
                                     {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
    std::memcpy(m_MinFilters, minFilters, sizeof(minFilters));
    m_MagFilters[0] = GL_NEAREST;
    m_MagFilters[1] = GL_LINEAR;
    // Magnification has no mipmap modes, so filter 2 falls back to plain linear.
    m_MagFilters[2] = GL_LINEAR;
    const GLenum caps27[kEnableCapCount] = {
        GL_BLEND, GL_COLOR_LOGIC_OP, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_CLAMP,
        GL_DEPTH_TEST, GL_DITHER, GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL,
        GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_POLYGON_SMOOTH, GL_PRIMITIVE_RESTART,
        GL_PRIMITIVE_RESTART_FIXED_INDEX, GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE,
        GL_SAMPLE_COVERAGE, GL_SAMPLE_SHADING, GL_SAMPLE_MASK, GL_SCISSOR_TEST, GL_STENCIL_TEST,
        GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE};
    std::memcpy(m_EnableCaps, caps27, sizeof(caps27));
    // Each slot holds a single bit, so barriers for several uses can be joined with a bitwise or
    // into one glMemoryBarrier call.
    const GLbitfield barriers[13] = {
        GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT, GL_UNIFORM_BARRIER_BIT,
        GL_TEXTURE_FETCH_BARRIER_BIT, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
        GL_PIXEL_BUFFER_BARRIER_BIT, GL_TEXTURE_UPDATE_BARRIER_BIT, GL_BUFFER_UPDATE_BARRIER_BIT,
        GL_FRAMEBUFFER_BARRIER_BIT, GL_TRANSFORM_FEEDBACK_BARRIER_BIT, GL_ATOMIC_COUNTER_BARRIER_BIT,
        GL_SHADER_STORAGE_BARRIER_BIT};
    std::memcpy(m_MemoryBarriers, barriers, sizeof(barriers));
}

int TranslateGLES::GetTextureFormatEntry(TextureFormat format, bool sRGB) const
{
    // An out-of-range number gives the unsupported entry instead of reading past the map. Entry 0
    // has no sRGB twin, so it stays 0 whatever sRGB says.
    if (format < 0 || format >= kTextureFormatSlotCount)
        return 0;
    const int entry = m_TextureFormats[format];
    return sRGB ? m_LinearToSRGB[entry] : entry;
}

// Works like the texture lookup but with its own numbering: format 0 gives entry 3, or 4 for sRGB,
// while format 2 gives the half-float entry 21 either way.
int TranslateGLES::GetRenderTextureFormatEntry(RenderTextureFormat format, bool sRGB) const
{
    if (format < 0 || format >= kRenderTextureFormatSlotCount)
        return 0;
    const int entry = m_RenderTextureFormats[format];
    return sRGB ? m_LinearToSRGB[entry] : entry;
}

int TranslateGLES::GetDepthFormatEntry(DepthBufferFormat format) const
{
    // Rows 30 and 31 of the format table are the 16-bit depth row and the depth-stencil row; any
    // other depth format gives the unsupported entry.
    return format == 1 ? 30 : format == 2 ? 31 : 0;
}

GLenum TranslateGLES::TextureTarget(TextureDimension dim) const
{
    switch (dim)
    {
        case kTexDim2D: return m_TextureTargets[0];
        case kTexDim3D: return m_TextureTargets[1];
        case kTexDimCUBE: return m_TextureTargets[2];
        case kTexDim2DArray: return m_TextureTargets[3];
        default: return kGLInvalidEnum;
    }
}

int TranslateGLES::ShaderStageFromGL(GLenum type) const
{
    for (int i = 0; i < kGLStageCount; ++i)
        if (m_ShaderStages[i] == type)
            return i;
    // An unknown type returns the invalid enum cast to int, so compare with that value before
    // using the result as an index.
    return static_cast<int>(kGLInvalidEnum);
}

const char* TranslateGLES::ShaderStageName(GLShaderStage stage)
{
    static const char* const kNames[kGLStageCount] = {"vertex shader",
                                                      "tessellation control shader",
                                                      "tessellation evaluation shader",
                                                      "geometry evaluation shader",
                                                      "fragment evaluation shader",
                                                      "compute evaluation shader"};
    // An out-of-range stage gives an empty string, never null, so the result can go straight into
    // a message.
    return stage >= 0 && stage < kGLStageCount ? kNames[stage] : "";
}

// Packs an attribute's format into one byte: type in bits 0 and 1, component count less one in
// bits 2 and 3, and kind from bit 4 up. Type 2 with 4 components and kind 1 gives 2 + 12 + 16 =
// 30.
uint8_t TranslateGLES::VertexAttributeKey(int type, int components, int kind)
{
    static const uint8_t kKinds[6] = {0, 16, 48, 32, 64, 0};
    // Clamping keeps the count within its two bits; a larger one would spill into the kind bits.
    // Kinds outside 0 to 5 are treated as kind 0, which shares its code with kind 5.
    const int clampedComponents = components < 1 ? 1 : components > 4 ? 4 : components;
    return static_cast<uint8_t>((type & 3) | ((clampedComponents - 1) << 2) | kKinds[kind < 0 || kind > 5 ? 0 : kind]);
}

bool IsDepthStencilFormat(const FormatDescGLES& desc)
{
    // Both bits must be set: the 16-bit depth row and the stencil-only row each carry one of them
    // and fail.
    return (desc.flags & (kFormatFlagDepth | kFormatFlagStencil)) == (kFormatFlagDepth | kFormatFlagStencil);
}

bool IsFloatFormat(const FormatDescGLES& desc)
{
    // True for half as well as full floats. The packed GL_R11F_G11F_B10F row carries neither flag,
    // so it doesn't count as float here.
    return (desc.flags & (kFormatFlagFloat | kFormatFlagHalf)) != 0;
}

bool IsIntegerFormat(const FormatDescGLES& desc)
{
    return (desc.flags & kFormatFlagInteger) != 0;
}

bool MustDecompressTextureFormat(const GraphicsCapsGLES& caps, TextureFormat format)
{
    // The range checks come first because they guard the array index at the end. An unsupported
    // format that isn't compressed gives false; GetUploadTextureFormat has its own fallbacks for
    // some of those.
    return format >= 0 && format < kTextureFormatSlotCount && IsCompressedTextureFormat(format) &&
           !caps.supportsTextureFormat[format];
}

TextureFormat GetUploadTextureFormat(const GraphicsCapsGLES& caps, TextureFormat format)
{
    // This has to precede the switch, whose default would return an unsupported compressed format
    // unchanged.
    if (MustDecompressTextureFormat(caps, format))
        return kTexFormatRGBA32;
    switch (format)
    {
        // Alpha-only data is widened to RGBA on desktop unless swizzle kind 2 is in use, where the
        // alpha row is a GL_R8 texture.
        case kTexFormatAlpha8: return caps.isDesktop && caps.textureSwizzleKind != 2 ? kTexFormatRGBA32 : format;
        case kTexFormatARGB4444: return kTexFormatRGBA4444;
        case kTexFormatARGB32: return kTexFormatRGBA32;
        case kTexFormatBGR24: return kTexFormatRGB24;
        // Prefers the format itself, then the same floats in RGBA order. The last resort is 8 bits
        // per channel, which loses the float range and precision.
        case kTexFormatARGBFloat:
            return caps.supportsTextureFormat[kTexFormatARGBFloat]   ? format
                   : caps.supportsTextureFormat[kTexFormatRGBAFloat] ? kTexFormatRGBAFloat
                                                                      : kTexFormatRGBA32;
        case kTexFormatBGRA32: return caps.supportsTextureFormat[kTexFormatBGRA32] ? format : kTexFormatRGBA32;
        default: return format;
    }
}

// Converts row by row, since the two formats can differ in bytes per row. Both buffers are walked
// without extra padding, so the destination needs rowCount times its own row size; a rowCount of
// zero or less writes nothing.
void ConvertImageForUpload(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int rowCount,
                           const uint8_t* source, uint8_t* destination)
{
    const int sourceRow = GetRowBytesFromWidthAndFormat(width, sourceFormat);
    const int destinationRow = GetRowBytesFromWidthAndFormat(width, destinationFormat);
    for (int row = 0; row < rowCount; ++row)
    {
        ConvertImagePixels(source, sourceFormat, destination, destinationFormat, width);
        source += sourceRow;
        destination += destinationRow;
    }
}
