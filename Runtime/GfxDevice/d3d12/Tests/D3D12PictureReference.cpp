// The Direct3D 12 picture scenes drawn by plain OpenGL, without the engine: the reference pictures of
// the device's picture test.
//
//   d3d12_picture_reference
//
// On Mesa's surfaceless EGL platform (GL 4.5 core) it draws every scene of D3D12PictureScenes.h into
// a 64 x 64 RGBA8 frame buffer with a depth-stencil buffer and writes the pixels of each, one scene
// after another, as raw RGBA to standard output, bottom row first (as glReadPixels gives them).
#include "D3D12ReferenceGL.h"

#include <cstdio>
#include <vector>

#include "D3D12PictureScenes.h"

using namespace d3d12pictures;

namespace
{
// Renders each picture scene with OpenGL and streams the raw pixels to standard output. The main
// function opens the context, builds one frame buffer and one shader program, and passes both to
// DrawScene for every scene. DrawScene uploads the scene's data, translates the engine-style state
// numbers of each draw through small lookup tables, and reads the result back. GL state outlives a
// draw and a scene, so every draw sets its blend, depth, stencil, bias and cull state anew.
// Messages go to standard error, which keeps the pixel stream free of text.
int ReferenceFail(const char* what)
{
    std::fprintf(stderr, "d3d12_picture_reference: %s\n", what);
    return 1;
}

// The attribute locations match the three pointers set in DrawScene. Scale is applied before
// offset: with offsetScale (0.5, 0, 0.5, 1) an x of -1 becomes -1 * 0.5 + 0.5 = 0. Depth passes
// through with w = 1, so there is no perspective.
const char* kVertexSource = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 uv;
uniform vec4 offsetScale;
out vec4 vertexColour;
out vec2 vertexUV;
void main()
{
    gl_Position = vec4(position.xy * offsetScale.zw + offsetScale.xy, position.z, 1.0);
    vertexColour = colour;
    vertexUV = uv;
}
)";
// The kind numbers 1, 2 and 3 must agree with the texture kind constants, as DrawScene passes
// those in unchanged. Flat coordinates get a fixed third one: uv (0.5, 0.5) looks along (0, 0,
// 0.6) into the cube's positive Z face, the volume is read at depth 0.7, and the array at layer 1.
const char* kFragmentSource = R"(#version 450 core
in vec4 vertexColour;
in vec2 vertexUV;
uniform vec4 tint;
uniform int textured;
uniform int kind;
uniform sampler2D image;
uniform samplerCube cube;
uniform sampler3D volume;
uniform sampler2DArray layers;
out vec4 fragmentColour;
void main()
{
    vec4 c = vertexColour;
    if (textured != 0)
    {
        vec4 t = kind == 1 ? texture(cube, vec3(vertexUV * 2.0 - 1.0, 0.6))
                 : kind == 2 ? texture(volume, vec3(vertexUV, 0.7))
                 : kind == 3 ? texture(layers, vec3(vertexUV, 1.0))
                             : texture(image, vertexUV);
        c = t * vertexColour;
    }
    fragmentColour = c * tint;
}
)";


// Turns the scenes' blend factor number, 0 to 10, into GL's; the index isn't checked. Source 5
// with destination 10 is ordinary alpha blending.
GLenum Factor(int f)
{
    static const GLenum k[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                               GL_ONE_MINUS_SRC_ALPHA};
    return k[f];
}
// Valid for 0 to 8, and both ends mean "always". A depth function of 0 doesn't get here, because
// DrawScene turns the test off for it, but a stencil function of 0 does.
GLenum Compare(int f)
{
    static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return k[f];
}
// Valid for 0 to 7. Operations 3 and 4 stop at the ends of the stencil range, while 6 and 7 wrap
// around.
GLenum StencilOp(int op)
{
    static const GLenum k[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return k[op];
}

// Any kind that isn't cube, 3D or array counts as 2D.
GLenum Target(int kind)
{
    return kind == kTextureCube ? GL_TEXTURE_CUBE_MAP : kind == kTexture3D ? GL_TEXTURE_3D : kind == kTextureArray ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

// A texture of the kind bound to its target on the active unit; faces or slices one after another.
GLuint MakeTexture(int width, int height, const void* rgba, int filter, int wrap, int kind = kTexture2D, int depth = 1)
{
    // The texture stays bound to the active unit on return, and DrawScene relies on that for cube,
    // 3D and array textures. Null pixels allocate storage without contents, as for the render
    // texture; the cube path offsets the pointer and needs real data.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const GLenum target = Target(kind);
    glBindTexture(target, texture);
    const uint8_t* bytes = static_cast<const uint8_t*>(rgba);
    // The six faces lie back to back in GL's face order. With 4 x 4 texels a face takes 64 bytes,
    // so face 2 starts at byte 128.
    if (kind == kTextureCube)
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(face), 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         bytes + size_t(face) * width * height * 4);
    else if (kind == kTexture3D || kind == kTextureArray)
        glTexImage3D(target, 0, GL_RGBA8, width, height, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Only level 0 is uploaded, so the level range ends there.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    return texture;
}

// Makes and frees all objects of one scene; program and screen belong to the caller. On return
// pixels holds exactly one picture, whatever it held before.
void DrawScene(const Scene& scene, GLuint program, GLuint screen, std::vector<unsigned char>& pixels)
{
    GLuint vao = 0, vbo = 0, ibo = 0;
    // The vertex array object records the attribute layout and the index buffer binding, so it has
    // to be bound before either is set.
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scene.vertices.size() * sizeof(Vertex)), scene.vertices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    // These offsets fix the layout of Vertex: three floats, four colour bytes at 12, two floats at
    // 16. The bytes are normalized, so 255 arrives in the shader as 1.0.
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    for (GLuint a = 0; a < 3; ++a)
        glEnableVertexAttribArray(a);
    if (!scene.indices.empty())
    {
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * 2), scene.indices.data(), GL_STATIC_DRAW);
    }
    GLuint texture = 0, target = 0, targetFramebuffer = 0;
    // The scene's texture on unit 0 (2D) or on the unit of its kind's sampler.
    const int kind = scene.texture.kind;
    if (scene.texture.width > 0)
    {
        // The kind doubles as the texture unit. Unit 0 is made active again afterwards, because
        // the render texture and the binds in the draw loop act on the active unit.
        glActiveTexture(GL_TEXTURE0 + GLenum(kind));
        texture = MakeTexture(scene.texture.width, scene.texture.height, scene.texture.rgba.data(), scene.texture.filter, scene.texture.wrap,
                              kind, scene.texture.depth);
        glActiveTexture(GL_TEXTURE0);
    }
    bool targetCleared = false;
    // One render texture serves the whole scene, made when the first draw that writes or samples
    // it is found. Making it replaces the scene's 2D texture on unit 0, which is why the draw loop
    // binds again.
    for (const Draw& d : scene.draws)
        if (d.intoTexture || d.sampleTarget)
        {
            target = MakeTexture(kTextureSize, kTextureSize, nullptr, 1, 1);
            glGenFramebuffers(1, &targetFramebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
            break;
        }

    // Needed because setting up the render texture may have left its own frame buffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
    glViewport(0, 0, kSize, kSize);
    // Clip depth 0..1 is the depth buffer's 0..1, as on Direct3D (the depth slopes, and so the
    // slope-scaled bias, are the device's).
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // glClear obeys the write masks, and the last draw of the scene before may have left them
    // narrowed. Without these three lines parts of the old picture could survive.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(scene.clear[0], scene.clear[1], scene.clear[2], scene.clear[3]);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Clockwise triangles are front faces, the opposite of GL's default. The cull choice below
    // depends on it.
    glFrontFace(GL_CW);
    glUseProgram(program);
    // Each sampler type needs its own unit even when unused: GL rejects a draw when two samplers
    // of different types point at the same unit.
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glUniform1i(glGetUniformLocation(program, "cube"), 1);
    glUniform1i(glGetUniformLocation(program, "volume"), 2);
    glUniform1i(glGetUniformLocation(program, "layers"), 3);
    glUniform1i(glGetUniformLocation(program, "kind"), kind);
    glActiveTexture(GL_TEXTURE0);
    for (const Draw& d : scene.draws)
    {
        if (d.intoTexture)
        {
            glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
            glViewport(0, 0, kTextureSize, kTextureSize);
            // The render texture is cleared once, at the first draw into it, so later draws add to
            // what is there. The colour mask is opened first because the draw before may have
            // restricted it.
            if (!targetCleared)
            {
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                glClearColor(kTextureClear[0], kTextureClear[1], kTextureClear[2], kTextureClear[3]);
                glClear(GL_COLOR_BUFFER_BIT);
                targetCleared = true;
            }
        }
        else
        {
            glBindFramebuffer(GL_FRAMEBUFFER, screen);
            glViewport(0, 0, kSize, kSize);
        }
        // Only unit 0 changes between draws. A cube, 3D or array texture stays bound on its own
        // unit, so it needs no bind here.
        if (kind == kTexture2D || d.sampleTarget)
            glBindTexture(GL_TEXTURE_2D, d.sampleTarget ? target : texture);
        glUniform4fv(glGetUniformLocation(program, "offsetScale"), 1, d.offsetScale);
        glUniform4fv(glGetUniformLocation(program, "tint"), 1, d.tint);
        glUniform1i(glGetUniformLocation(program, "textured"), d.textured ? 1 : 0);
        // The render texture is 2D, so a draw that samples it overrides the scene's kind.
        glUniform1i(glGetUniformLocation(program, "kind"), d.sampleTarget ? kTexture2D : kind);
        // The mask runs from red in bit 8 down to alpha in bit 1: 15 writes all channels, 9 only
        // red and alpha.
        glColorMask((d.writeMask & 8) != 0, (d.writeMask & 4) != 0, (d.writeMask & 2) != 0, (d.writeMask & 1) != 0);
        // Source times one plus destination times zero is a plain overwrite, so blending can be
        // off.
        if (d.srcBlend == 1 && d.dstBlend == 0)
            glDisable(GL_BLEND);
        else
        {
            glEnable(GL_BLEND);
            glBlendFunc(Factor(d.srcBlend), Factor(d.dstBlend));
        }
        // The render texture has no depth buffer: depth and stencil do nothing there.
        if (d.depthFunc == 0 || d.intoTexture)
            glDisable(GL_DEPTH_TEST);
        else
        {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(Compare(d.depthFunc));
        }
        // GL writes no depth while the depth test is disabled, so this mask only matters for draws
        // that enabled it above.
        glDepthMask(d.depthWrite ? GL_TRUE : GL_FALSE);
        if (d.stencil && !d.intoTexture)
        {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(Compare(d.stencilFunc), d.stencilRef, 0xFF);
            // The stencil value changes only where both the stencil and the depth test pass;
            // either failure keeps it.
            glStencilOp(GL_KEEP, GL_KEEP, StencilOp(d.stencilPass));
            glStencilMask(0xFF);
        }
        else
            glDisable(GL_STENCIL_TEST);
        // The polygon offset: factor = slope bias + the global slope, units = bias + the global units.
        const float factor = d.slopeBias + d.globalBias[1], units = float(d.depthBias) + d.globalBias[0];
        // With slopeBias 1, depthBias 3 and globalBias {2, 0.5} the factor is 1.5 and the units
        // are 5. The global pair holds the units first and the slope second, the reverse of GL's
        // argument order.
        glPolygonOffset(factor, units);
        if (factor != 0.0f || units != 0.0f)
            glEnable(GL_POLYGON_OFFSET_FILL);
        else
            glDisable(GL_POLYGON_OFFSET_FILL);
        // 0 culls nothing, 1 culls front faces, and any other value culls back faces.
        if (d.cull == 0)
            glDisable(GL_CULL_FACE);
        else
        {
            glEnable(GL_CULL_FACE);
            glCullFace(d.cull == 1 ? GL_FRONT : GL_BACK);
        }
        // An instance count of 0 is one instance.
        const GLsizei instances = d.instances ? GLsizei(d.instances) : 1;
        // An index count of 0 selects the unindexed draw. Otherwise firstIndex becomes a byte
        // offset into the 16-bit indices, so index 6 starts at byte 12, and baseVertex is added to
        // every index read.
        if (d.indexCount == 0)
            glDrawArraysInstanced(GL_TRIANGLES, GLint(d.firstVertex), GLsizei(d.vertexCount), instances);
        else
            glDrawElementsInstancedBaseVertex(GL_TRIANGLES, GLsizei(d.indexCount), GL_UNSIGNED_SHORT,
                                              reinterpret_cast<void*>(uintptr_t(d.firstIndex) * 2), instances, GLint(d.baseVertex));
    }
    // The last draw may have gone into the render texture, and the read must come from the screen
    // buffer.
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
    pixels.resize(size_t(kSize) * kSize * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    glBindTexture(GL_TEXTURE_2D, 0);
    if (texture)
    {
        // The texture is unbound on the unit it was bound to, then unit 0 is made active again for
        // the next scene.
        glActiveTexture(GL_TEXTURE0 + GLenum(kind));
        glBindTexture(Target(kind), 0);
        glActiveTexture(GL_TEXTURE0);
        glDeleteTextures(1, &texture);
    }
    if (target)
    {
        glDeleteFramebuffers(1, &targetFramebuffer);
        glDeleteTextures(1, &target);
    }
    glDeleteBuffers(1, &vbo);
    if (ibo)
        glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
}
}  // namespace

int main()
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    if (const char* failed = OpenSurfacelessGL45(display, context))
        return ReferenceFail(failed);

    // There is no window surface, so renderbuffers stand in for one. Depth and stencil share a
    // single packed buffer.
    GLuint screen = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &screen);
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return ReferenceFail("frame buffer incomplete");

    GLuint vs = CompileReferenceShader(GL_VERTEX_SHADER, kVertexSource), fs = CompileReferenceShader(GL_FRAGMENT_SHADER, kFragmentSource);
    if (vs == 0 || fs == 0)
        return ReferenceFail("shader compile failed");
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return ReferenceFail("program link failed");

    std::vector<unsigned char> pixels;
    // Every failure exit lies above this loop, so a failed run has written no pixels. At 64 x 64
    // each picture is 16384 bytes, and scene n, counted from 0, starts at byte n * 16384.
    for (const Scene& scene : MakeScenes())
    {
        DrawScene(scene, program, screen, pixels);
        std::fwrite(pixels.data(), 1, pixels.size(), stdout);
    }

    // GL objects are deleted while the context still exists, so closing it comes last.
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &screen);
    CloseSurfacelessGL(display, context);
    return 0;
}
