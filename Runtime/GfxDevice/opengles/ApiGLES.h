#pragma once
// ApiGLES: the GL core/ES device's only way to reach OpenGL. One function pointer per entry point
// (ApiGLESEntryPoints.def), resolved once at device start; the translation tables; extension
// queries and error reports; and a cache of what is bound in the current context, so that a bind,
// enable or program change costs a GL call only when the value changes.

#include "GfxDevice/opengles/GLESTypes.h"
#include "GfxDevice/opengles/TranslateGLES.h"

#include <string>
#include <vector>

struct GraphicsCapsGLES;
struct GLDriverDescription;
struct GraphicsCapabilities;

enum
{
    kGLMaxTextureUnits = 32,
    kGLMaxVertexAttributes = 11,
    kGLMaxUniformBufferBindings = 64,
    kGLMaxTransformFeedbackBindings = 4,
    kGLMaxStorageBufferBindings = 24,
    kGLMaxAtomicCounterBindings = 8,
};

// The indexed buffer binding points the cache keeps.
enum GLIndexedBufferKind
{
    kGLIndexedUniform = 0,
    kGLIndexedTransformFeedback,
    kGLIndexedShaderStorage,
    kGLIndexedAtomicCounter,
    kGLIndexedKindCount
};

// What QueryFramebufferBits reads of the bound draw framebuffer (missing values 0).
struct FramebufferBitsGLES
{
    GLint red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    GLint samples = 0, sampleBuffers = 0;
    GLint coverageSamples = 0, coverageBuffers = 0;
};

// One vertex attribute pointer as last set: the cache compares every field apart.
struct VertexAttribPointerGLES
{
    GLuint buffer = 0;
    uintptr_t offset = 0;
    GLsizei stride = 0;
    GLenum type = 0;
    GLint components = 0;
    uint8_t kind = 0;  // 0 float, 1 normalised, 2 integer
    bool valid = false;
};

class ApiGLES
{
public:
#define GLES_ENTRY(result, name, params, args) result (*name) params = nullptr;
#include "GfxDevice/opengles/ApiGLESEntryPoints.def"

    // Device start: records the current context, makes this the current ApiGLES, loads the entry
    // points, fills the capabilities (the level may go down), builds the translation tables and
    // probes the render-texture formats.
    void Init(int& level);
    void Load(int level);
    // What the current context's driver says: strings, extension list, integer queries, adapter.
    GLDriverDescription DescribeDriver() const;
    // The capability pass over a driver description (tests hand in descriptions of other drivers).
    void InitCaps(const GLDriverDescription& driver, GraphicsCapsGLES& caps, GraphicsCapabilities& shared, int& level);
    void InitRenderTextureCaps(GraphicsCapabilities& shared);
    bool TestRenderTextureFormat(RenderTextureFormat format);
    void InitAntiAliasingMasks(GraphicsCapabilities& shared);
    uint32_t RenderbufferSampleMask(GLenum internalFormat, int maxSamples);

    bool QueryExtension(const char* name) const;
    std::string GetExtensionsString() const;
    // Logs every pending GL error (at most eleven; then one line and no more).
    void CheckErrors(const char* message, const char* file, int line);

    // The bound-state cache. ResetState puts the context into the known state and turns caching on.
    void ResetState(GLuint defaultFramebuffer, GLuint defaultVertexArray);
    bool IsCaching() const { return m_Caching; }
    void Enable(GLEnableCap cap);
    void Disable(GLEnableCap cap);
    bool IsEnabled(GLEnableCap cap) const { return (m_EnabledCaps >> cap) & 1; }
    void SetCullMode(int mode);
    void BindFramebuffer(GLFramebufferTarget target, GLuint framebuffer);
    GLuint GetBoundFramebuffer(GLFramebufferTarget target) const { return m_Framebuffers[target]; }
    void BindBuffer(GLBufferTarget target, GLuint buffer);
    void BindElementArrayBuffer(GLuint buffer) { BindBuffer(kGLElementArrayBuffer, buffer); }
    void BindDrawIndirectBuffer(GLuint buffer) { BindBuffer(kGLDrawIndirectBuffer, buffer); }
    void BindDispatchIndirectBuffer(GLuint buffer) { BindBuffer(kGLDispatchIndirectBuffer, buffer); }
    // The indexed binding points, each cached per index (an index past the cache's points is bound
    // every time).
    void BindUniformBufferBase(int index, GLuint buffer) { BindBufferBase(kGLIndexedUniform, index, buffer); }
    void BindTransformFeedbackBufferBase(int index, GLuint buffer) { BindBufferBase(kGLIndexedTransformFeedback, index, buffer); }
    void BindShaderStorageBufferBase(int index, GLuint buffer) { BindBufferBase(kGLIndexedShaderStorage, index, buffer); }
    void BindAtomicCounterBufferBase(int index, GLuint buffer) { BindBufferBase(kGLIndexedAtomicCounter, index, buffer); }
    GLuint GetBoundBufferBase(GLIndexedBufferKind kind, int index) const;
    // The program and whether it has tessellation stages: while a tessellated program is current
    // every draw goes out as patches.
    void UseProgram(GLuint program, bool tessellated);
    GLuint GetCurrentProgram() const { return m_Program; }
    bool IsCurrentProgramTessellated() const { return m_ProgramTessellated; }
    // GL_PATCH_VERTICES, set only when it changes.
    void SetPatchVertices(int count);
    void BindVertexArray(GLuint vertexArray);
    void ActiveTexture(int unit);
    void BindTexture(int unit, GLuint texture, GLenum target);
    void BindSampler(int unit, GLuint sampler);
    void EnableVertexAttribArray(int index);
    void DisableVertexAttribArray(int index);
    uint32_t GetEnabledVertexAttribs() const { return m_EnabledAttribs; }
    void VertexAttribPointer(int index, GLuint buffer, GLint components, GLenum type, uint8_t kind, GLsizei stride,
                             uintptr_t offset);

    GLuint GenTexture(GLenum target);
    void DeleteTexture(GLuint& texture);

    // Texture storage and uploads. Each works on the named texture: with direct state access on the
    // name itself, otherwise bound on the active unit, the previous binding restored afterwards.
    // Storage for levels (fewer for block formats: levels below one block are not allocated);
    // returns the level count actually allocated.
    int AllocateTextureStorage(GLuint texture, TextureDimension dim, int formatEntry, int levels, int samples, int width,
                               int height, int depth);
    // One whole level of one cube face or array layer (faceOrLayer), or of a 2D or 3D texture.
    void UploadTextureLevel(GLuint texture, TextureDimension dim, int faceOrLayer, int formatEntry, int level, int width,
                            int height, int depth, int byteSize, const void* data);
    // A sub-rectangle (a box for 3D and array textures) of one level.
    void UploadTextureRegion(GLuint texture, TextureDimension dim, int level, int x, int y, int z, int width, int height,
                             int depth, int formatEntry, int byteSize, const void* data);
    void SetTextureSwizzle(GLuint texture, TextureDimension dim, int swizzle);
    // Sparse 2D storage: false (after the tile-size error) when the size is no multiple of the page
    // size of the format; otherwise the page size and the number of sparse levels, the mip tail
    // below them committed.
    bool SetSparseStorage(GLuint texture, TextureDimension dim, int formatEntry, int levels, int width, int height,
                          int& tileWidth, int& tileHeight, int& sparseLevels);
    void CommitSparsePage(GLuint texture, TextureDimension dim, int level, int x, int y, int z, int width, int height,
                          int depth, bool commit);
    void GenerateMipmaps(GLuint texture, TextureDimension dim);
    GLuint GenFramebuffer();
    void DeleteFramebuffer(GLuint& framebuffer, GLuint fallback);
    GLuint GenVertexArray();
    void DeleteVertexArray(GLuint& vertexArray);
    void DeleteBuffer(GLuint& buffer);
    GLuint CreateRenderbuffer();
    // Unbinds the renderbuffer first.
    void DeleteRenderbuffer(GLuint& renderbuffer);
    GLuint CreateSampler();
    // Unbinds the sampler from every unit the cache has it on.
    void DeleteSampler(GLuint& sampler);
    void DeleteShader(GLuint& shader);
    // The current program is unbound first.
    void DeleteProgram(GLuint& program);
    bool IsVertexArray(GLuint vertexArray) const;

    void DrawArrays(GfxPrimitiveType topology, GLint first, GLsizei count, GLsizei instances);
    void DrawElements(GfxPrimitiveType topology, uintptr_t byteOffset, GLsizei count, GLint baseVertex, GLsizei instances);
    // From the bound draw-indirect buffer at the byte offset.
    void DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t byteOffset);
    // Captures `count` vertices of the topology into the bound transform-feedback buffers.
    void DrawTransformFeedback(GfxPrimitiveType topology, GLsizei count);
    void Clear(GLbitfield bits, const float color[4], bool alphaOnly, float depth, GLint stencil);
    // Kind 0 glFlush, 1 glFinish.
    void Submit(int kind);
    void SetObjectLabel(GLObjectKind kind, GLuint name, const char* text);
    GLint GetInteger(GLenum name) const;
    // Kind 0 vendor, 1 renderer, 2 version, 3 extensions; an empty text when the driver has none.
    const char* GetString(int kind) const;
    FramebufferBitsGLES QueryFramebufferBits() const;

    // The framebuffer blit: read-buffer kind 1 depth (no read buffer), 2 the window's back buffer,
    // 3 + i colour attachment i; buffer kind 0 colour, 1 depth, 2 stencil, 3 colour and depth.
    void BlitFramebuffer(GLuint source, int readBufferKind, GLuint destination, int srcX, int srcY, int srcWidth,
                         int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight, int bufferKind);

    TranslateGLES translate;
    void* context = nullptr;
    int level = 0;

private:
    // Binds a texture on the active unit for editing; the returned pair is what to bind back.
    struct TextureBinding
    {
        GLuint texture;
        GLenum target;
    };
    TextureBinding BindForEditing(GLuint texture, GLenum target);
    void RestoreBinding(const TextureBinding& previous);
    void BindBufferBase(GLIndexedBufferKind kind, int index, GLuint buffer);
    GLuint* IndexedPoints(GLIndexedBufferKind kind, int& count);
    // The primitive of a draw: patches while a tessellated program is current.
    GLenum DrawMode(GfxPrimitiveType topology) const;

    bool m_Caching = false;
    uint64_t m_EnabledCaps = 0;
    int m_CullMode = -1;
    GLuint m_Framebuffers[2] = {};
    GLuint m_Buffers[kGLBufferTargetCount] = {};
    GLuint m_UniformBuffers[kGLMaxUniformBufferBindings] = {};
    GLuint m_TransformFeedbackBuffers[kGLMaxTransformFeedbackBindings] = {};
    GLuint m_StorageBuffers[kGLMaxStorageBufferBindings] = {};
    GLuint m_AtomicCounterBuffers[kGLMaxAtomicCounterBindings] = {};
    GLuint m_Program = 0;
    bool m_ProgramTessellated = false;
    int m_PatchVertices = 0;  // 0: not known (GL's own value may be anything a plug-in left)
    GLuint m_VertexArray = 0;
    int m_ActiveUnit = 0;
    GLuint m_Textures[kGLMaxTextureUnits] = {};
    GLenum m_TextureTargets[kGLMaxTextureUnits] = {};
    GLuint m_Samplers[kGLMaxTextureUnits] = {};
    uint32_t m_EnabledAttribs = 0;
    VertexAttribPointerGLES m_AttribPointers[kGLMaxVertexAttributes];
    int m_ErrorCount = 0;
};

// The current ApiGLES (set by the device's Init) and its GL-only capabilities.
ApiGLES* GetCurrentApiGLES();
void SetCurrentApiGLES(ApiGLES* api);

// A GL entry point by name: the context's loader first, then the GL library itself.
typedef void (*GLProc)();
GLProc GetGLProcAddress(const char* name);

const char* GetGLErrorName(GLenum code);

// Call logging: with it on, ApiGLES::Load hands out wrappers that append every call with its
// arguments to the log before calling the driver.
void SetGLCallLogging(bool enabled);
bool IsGLCallLogging();
std::vector<std::string>& GetGLCallLog();
void ClearGLCallLog();
