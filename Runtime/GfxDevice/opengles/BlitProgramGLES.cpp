/*
 * Generates GLSL for the level of the context, links it once and then draws textured rectangles
 * with it. Prepare has to succeed before Blit draws anything; it takes the texts from
 * MakeBlitProgramSources and creates the buffers, uniform locations and device states that later
 * blits share. Blit maps the source rectangle to texture coordinates through one uniform and makes
 * the destination rectangle the viewport, so the mesh never changes. Release deletes the GL
 * objects and returns the object to its unprepared state.
 */
#include "GfxDevice/opengles/BlitProgramGLES.h"

#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "GfxDevice/opengles/GpuProgramGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include <cstdio>

namespace
{
// The placeholders are the version line and the macros, in that order, because a #version
// directive has to come before other code. One attribute carries the position in xy and the
// unscaled texture coordinate in zw.
const char kVertexFormatBlit[] =
    "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\nVARYING_OUT vec2 texCoord;\n"
    "void main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n    texCoord = vertex.zw * uvOffsetAndScale.zw + "
    "uvOffsetAndScale.xy;\n}\n";
// Takes version, macros, helper function and output expression, in the order FormattedBlit passes
// them. These texts are printf formats, so a literal percent sign in the GLSL would have to be
// doubled.
const char kFragmentFormatBlit[] =
    "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n    DECLARE_FRAG_COLOR;\n"
    "#endif\nuniform sampler2D tex;\n%svoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
// ES 2.0 shaders have a built-in colour output, so DECLARE_FRAG_COLOR stays undefined here and the
// #ifdef in the fragment text drops the declaration.
const char kLevel1MacrosBlit[] =
    "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR "
    "gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char kMacrosBlit[] =
    "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n#define DECLARE_FRAG_COLOR out vec4 "
    "fragColor\n#define FRAG_COLOR fragColor\n#define SAMPLE_TEXTURE_2D texture\n";
// step gives 1 from the threshold upwards and so makes mix choose the power curve; below it the
// linear part is taken. For example 0.001 becomes 0.01292, and 1.0 becomes 1.055 - 0.055 = 1.0.
const char kLinearToSRGBBlit[] =
    "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
    "step(vec3(0.003130), c));\n}\n";

bool IsESLevelBlit(int level) { return level >= 1 && level <= 4; }

// Formats twice: the first pass only measures, the second writes into a string with one extra
// character for the terminator, which the resize then cuts off. The vertex format uses only a and
// b, and printf ignores surplus arguments, so c and d may stay null there. A format with four
// placeholders needs all four.
std::string FormattedBlit(const char* format, const char* a, const char* b, const char* c = nullptr, const char* d = nullptr)
{
    const int length = std::snprintf(nullptr, 0, format, a, b, c, d);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, a, b, c, d);
    text.resize(static_cast<size_t>(length));
    return text;
}
}  // namespace

BlitProgramSourcesGLES MakeBlitProgramSources(int level, int variant, bool sRGBConversion)
{
    // Levels outside 1 to 4 get desktop GLSL and levels 2 to 4 get ES 3.00. Level 1 has no version
    // line, which GLSL ES reads as version 1.00.
    const char* version = !IsESLevelBlit(level) ? "#version 150" : level >= 2 ? "#version 300 es" : "";
    const char* macros = level == 1 ? kLevel1MacrosBlit : kMacrosBlit;
    const char* function = sRGBConversion ? kLinearToSRGBBlit : "";
    // Only the colour channels are encoded; alpha is linear in sRGB formats too. Any variant other
    // than 0 keeps the source alpha.
    const char* output = sRGBConversion ? (variant == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)")
                                        : (variant == 0 ? "vec4(c.rgb, 1.0)" : "c");
    BlitProgramSourcesGLES sources;
    sources.vertex = FormattedBlit(kVertexFormatBlit, version, macros);
    sources.fragment = FormattedBlit(kFragmentFormatBlit, version, macros, function, output);
    return sources;
}

// The variant and the conversion count on the first call only. One object therefore serves one
// combination, and another combination needs its own object.
bool BlitProgramGLES::Prepare(GfxDeviceGLES& device, int variant, bool sRGBConversion)
{
    if (m_Prepared)
        return m_Program != 0;
    // Set before the build starts, so a failed build is remembered as well and does not compile
    // again at each grab.
    m_Prepared = true;
    ApiGLES& api = device.GetApi();
    const BlitProgramSourcesGLES sources = MakeBlitProgramSources(GetGraphicsCapsGLES().level, variant, sRGBConversion);
    GLuint vertex = CompileCheckedShaderGLES(GL_VERTEX_SHADER, kGLStageVertex, sources.vertex);
    GLuint fragment = CompileCheckedShaderGLES(GL_FRAGMENT_SHADER, kGLStageFragment, sources.fragment);
    if (vertex != 0 && fragment != 0)
    {
        GLuint program = api.glCreateProgram();
        api.glAttachShader(program, vertex);
        api.glAttachShader(program, fragment);
        // Attribute locations take effect at link time, so this has to come before the link. Blit
        // relies on the vertex data being at location 0.
        api.glBindAttribLocation(program, 0, "vertex");
        if (LinkCheckedProgramGLES(program))
            m_Program = program;
    }
    // GL keeps a deleted shader alive while it is attached to a program, so both can go as soon as
    // the link is done.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (m_Program == 0)
        return false;
    // Locations are assigned by the link and stay valid as long as the program is not linked
    // again.
    m_TextureLocation = api.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = api.glGetUniformLocation(m_Program, "uvOffsetAndScale");

    // One triangle that covers the target: (x, y, u, v) per vertex.
    static const float kVertices[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    static const uint16_t kIndices[3] = {0, 1, 2};
    api.glGenBuffers(1, &m_VertexBuffer);
    api.BindBuffer(kGLArrayBuffer, m_VertexBuffer);
    api.glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    api.glGenBuffers(1, &m_IndexBuffer);
    api.BindElementArrayBuffer(m_IndexBuffer);
    api.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    api.BindElementArrayBuffer(0);

    // Depth writes and stencil are off and all four colour channels are written, so a blit changes
    // only the colour of the target. The states are created once here and merely set in Blit.
    GfxDepthState depth;
    depth.depthWrite = false;
    depth.depthFunc = 0;
    GfxStencilState stencil;
    stencil.stencilEnable = false;
    GfxBlendState blend;
    blend.renderTargetWriteMask = 0xf;
    blend.srcBlend = blend.srcBlendAlpha = 1;
    blend.dstBlend = blend.dstBlendAlpha = 0;
    GfxRasterState raster;
    raster.cullMode = 0;
    m_Depth = device.CreateDepthState(depth);
    m_Stencil = device.CreateStencilState(stencil);
    m_Blend = device.CreateBlendState(blend);
    m_Raster = device.CreateRasterState(raster);
    return true;
}

// Does nothing without a linked program or with an empty source, whose size is a divisor below.
// Viewport, scissor and program are put back; the blend, depth, stencil and raster states, texture
// unit 0 and the vertex attributes are left as the draw needed them.
void BlitProgramGLES::Blit(GfxDeviceGLES& device, int sourceWidth, int sourceHeight, GLuint sourceTexture, int x, int y,
                           int width, int height, int destinationX, int destinationY, int destinationWidth,
                           int destinationHeight)
{
    if (m_Program == 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    ApiGLES& api = device.GetApi();
    // Offset and scale as fractions of the source. The rectangle (64, 32, 128, 64) of a 256 x 128
    // texture gives (0.25, 0.25, 0.5, 0.5), so u runs from 0.25 to 0.75 over the viewport.
    const float uv[4] = {float(x) / float(sourceWidth), float(y) / float(sourceHeight), float(width) / float(sourceWidth),
                         float(height) / float(sourceHeight)};
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(RectInt(destinationX, destinationY, destinationWidth, destinationHeight));
    device.DisableScissor();

    const GLuint previousProgram = api.GetCurrentProgram();
    const bool previousTessellated = api.IsCurrentProgramTessellated();
    api.UseProgram(m_Program, false);
    api.EnableVertexAttribArray(0);
    // One vertex is four floats, hence the stride of 16 bytes.
    api.VertexAttribPointer(0, m_VertexBuffer, 4, GL_FLOAT, 0, 16, 0);
    // Arrays left enabled by earlier draws may point to buffers that do not suit this one. With
    // attributes 0, 1 and 3 enabled, the mask leaves 1 and 3 to be switched off.
    const uint32_t others = api.GetEnabledVertexAttribs() & ~1u;
    for (int location = 1; location < kGLMaxVertexAttributes; ++location)
        if (others & (1u << location))
            api.DisableVertexAttribArray(location);
    api.BindElementArrayBuffer(m_IndexBuffer);
    api.BindTexture(0, sourceTexture, GL_TEXTURE_2D);
    // Uniform calls act on the program in use, so they have to follow UseProgram. The value 0 is
    // the texture unit bound just above.
    api.glUniform1i(m_TextureLocation, 0);
    api.glUniform4fv(m_UVLocation, 1, uv);
    device.SetBlendState(m_Blend);
    device.SetDepthState(m_Depth);
    device.SetStencilState(m_Stencil, 0);
    device.SetRasterState(m_Raster);
    // The long edge of the triangle passes through (1, 1), so it covers the whole viewport, and
    // clipping leaves mesh coordinates from 0 to 1. A single triangle also has no inner diagonal
    // on which pixels would be shaded twice.
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    api.BindElementArrayBuffer(0);
    api.UseProgram(previousProgram, previousTessellated);

    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void BlitProgramGLES::Release(GfxDeviceGLES& device)
{
    ApiGLES& api = device.GetApi();
    api.DeleteProgram(m_Program);
    api.DeleteBuffer(m_VertexBuffer);
    api.DeleteBuffer(m_IndexBuffer);
    *this = BlitProgramGLES();
}
