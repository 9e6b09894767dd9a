/*
 * Loads the OpenGL entry points into ApiGLES and puts a cache of bound state in front of them, so
 * that repeated binds and enables are skipped. Load resolves core names first, then names from
 * reported extensions, and can place logging wrappers over the result. ResetState then brings
 * context and cache to the same known values, after which the Enable, Bind and Use methods compare
 * with the cache before calling GL. The cache holds only while such state changes go through these
 * methods; the Delete methods drop removed names from it.
 */
#include "GfxDevice/opengles/ApiGLES.h"

#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>

namespace
{
// Null until SetCurrentApiGLES is called. It is a plain pointer that nothing here deletes, so the
// object must outlive its time as the current one.
ApiGLES* gCurrentApi = nullptr;
bool gLogCalls = false;
std::vector<std::string> gCallLog;

// The driver's functions while the logging wrappers stand in the ApiGLES.
struct RealEntryPoints
{
// Expands the entry point list into one null function pointer per GL function, with the same names
// as the members of ApiGLES. The list is included again below with other meanings of GLES_ENTRY.
#define GLES_ENTRY(result, name, params, args) result (*name) params = nullptr;
#include "GfxDevice/opengles/ApiGLESEntryPoints.def"
};
// There is a single set for the whole program, so the wrappers call the functions saved by the
// last Load that ran with logging on.
RealEntryPoints gReal;

// Formats one argument by its type. Pointers are written as addresses, so a string argument shows
// where it is and not what it says, and enums appear as decimal numbers because GLenum is an
// unsigned integer.
template <class T>
void AppendArgument(std::string& text, T value)
{
    char buffer[64];
    if constexpr (std::is_pointer_v<T>)
    {
        if (value == nullptr)
            std::snprintf(buffer, sizeof(buffer), "null");
        else
            std::snprintf(buffer, sizeof(buffer), "%p", reinterpret_cast<const void*>(value));
    }
    else if constexpr (std::is_floating_point_v<T>)
        std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    else if constexpr (std::is_signed_v<T>)
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(value));
    else
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(value));
    text += buffer;
}

// Builds one line of the form name(a, b) and appends it to the log, which grows until
// ClearGLCallLog. The comma fold handles the arguments from left to right, so they appear in call
// order.
template <class... Args>
void LogCall(const char* name, Args... args)
{
    std::string text = name;
    text += '(';
    bool first = true;
    ((text += first ? "" : ", ", first = false, AppendArgument(text, args)), ...);
    text += ')';
    gCallLog.push_back(std::move(text));
}

// One wrapper per entry point: logs the call, then calls the driver.
struct LoggingEntryPoints
{
// An entry with args (target, buffer) becomes a static function that calls LogCall("name", target,
// buffer) and then the saved driver function. Binding buffer 5 to GL_ARRAY_BUFFER is logged with
// the arguments (34962, 5). Returning the call directly works for void functions as well.
#define GLES_ENTRY(result, name, params, args)   \
    static result name params                    \
    {                                            \
        LogCall(#name LOGGING_ARGS args);        \
        return gReal.name args;                  \
    }
// Strips the parentheses from args and puts a comma in front. For a function without arguments
// __VA_OPT__ drops the comma, so LogCall receives just the name.
#define LOGGING_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#include "GfxDevice/opengles/ApiGLESEntryPoints.def"
#undef LOGGING_ARGS
};

// Overwrites the pointer with whatever the lookup gives, including null. Use it where the new name
// should win, and ResolveIfNull where an earlier result should be kept.
template <class T>
void Resolve(T& pointer, const char* name)
{
    pointer = reinterpret_cast<T>(GetGLProcAddress(name));
}

// Fills a pointer still null from another name.
template <class T>
void ResolveIfNull(T& pointer, const char* name)
{
    if (pointer == nullptr)
        Resolve(pointer, name);
}

// Levels 6 to 13 are desktop GL and 1 to 4 are ES. Any other value, such as 5, is neither, and
// Load then skips the parts meant for one of the two.
bool IsDesktopLevel(int level) { return level >= 6 && level <= 13; }
bool IsESLevel(int level) { return level >= 1 && level <= 4; }
}  // namespace

ApiGLES* GetCurrentApiGLES() { return gCurrentApi; }
void SetCurrentApiGLES(ApiGLES* api) { gCurrentApi = api; }

GLProc GetGLProcAddress(const char* name)
{
    // Asks the window system layer first and falls back to the exports of the GL library, so a
    // name the first does not know can still be found.
    if (PROC proc = wglGetProcAddress(name))
        return reinterpret_cast<GLProc>(proc);
    // The library is opened on the first fallback and kept open, since the pointers taken from it
    // must stay valid. If it cannot be opened, the handle stays null and later fallbacks return
    // null without another try.
    static void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<GLProc>(dlsym(library, name)) : nullptr;
}

// Only sets the flag. The wrappers are put in place by Load, so a change has no effect on the
// pointers of an ApiGLES that is already loaded.
void SetGLCallLogging(bool enabled) { gLogCalls = enabled; }
bool IsGLCallLogging() { return gLogCalls; }
std::vector<std::string>& GetGLCallLog() { return gCallLog; }
void ClearGLCallLog() { gCallLog.clear(); }

// Needs a current context, and the level member must already be set, because QueryExtension reads
// that member and not contextLevel. The order of the blocks is the order of preference: Resolve
// replaces what came before, while ResolveIfNull only fills a gap.
void ApiGLES::Load(int contextLevel)
{
#define GLES_ENTRY(result, name, params, args) name = nullptr;
#include "GfxDevice/opengles/ApiGLESEntryPoints.def"

    // The core names, unconditionally (the list's first part, in its order).
#define GLES_ENTRY(result, name, params, args) Resolve(name, #name);
// Empty on purpose, so that this pass takes only the list's first part and passes over the extra
// entries, which are looked up by name below.
#define GLES_EXTRA_ENTRY(result, name, params, args)
#include "GfxDevice/opengles/ApiGLESEntryPoints.def"

    // Names of extensions and older versions. libglvnd hands out a dispatch stub for any name, so a
    // pointer from an extension's name is taken only when the extension is reported.
    const bool es = IsESLevel(contextLevel);
    const bool desktop = IsDesktopLevel(contextLevel);
    if (QueryExtension("GL_EXT_sparse_texture"))
        Resolve(glTexturePageCommitmentEXT, "glTexturePageCommitmentEXT");
    // These names are looked up without an extension check, for desktop contexts only. On an ES
    // context the same pointers can come from the extension blocks that follow.
    if (desktop)
    {
        Resolve(glQueryCounter, "glQueryCounter");
        Resolve(glGetQueryObjectui64v, "glGetQueryObjectui64v");
        Resolve(glDrawBuffer, "glDrawBuffer");
        Resolve(glPolygonMode, "glPolygonMode");
        Resolve(glClearDepth, "glClearDepth");
        Resolve(glDrawElementsBaseVertex, "glDrawElementsBaseVertex");
        Resolve(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertex");
        Resolve(glClearBufferData, "glClearBufferData");
        Resolve(glClearBufferSubData, "glClearBufferSubData");
        Resolve(glBufferStorage, "glBufferStorage");
        Resolve(glDebugMessageControl, "glDebugMessageControl");
        Resolve(glDebugMessageCallback, "glDebugMessageCallback");
        Resolve(glDebugMessageInsert, "glDebugMessageInsert");
        Resolve(glObjectLabel, "glObjectLabel");
        Resolve(glGetObjectLabel, "glGetObjectLabel");
        Resolve(glPushDebugGroup, "glPushDebugGroup");
        Resolve(glPopDebugGroup, "glPopDebugGroup");
        Resolve(glUniform1uiv, "glUniform1uiv");
        Resolve(glUniform2uiv, "glUniform2uiv");
        Resolve(glUniform3uiv, "glUniform3uiv");
        Resolve(glUniform4uiv, "glUniform4uiv");
        Resolve(glUniformMatrix2fv, "glUniformMatrix2fv");
        Resolve(glVertexAttribDivisor, "glVertexAttribDivisor");
        Resolve(glBindFragDataLocation, "glBindFragDataLocation");
        Resolve(glGetTexImage, "glGetTexImage");
    }
    if (QueryExtension("GL_EXT_buffer_storage"))
        ResolveIfNull(glBufferStorage, "glBufferStorageEXT");
    // The EXT multisample render-buffer function replaces the core one whenever it is there.
    if (QueryExtension("GL_EXT_multisampled_render_to_texture"))
    {
        Resolve(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
        Resolve(glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
    }
    // Comes after the EXT block, so the IMG functions are used only where that block left a
    // pointer null.
    if (QueryExtension("GL_IMG_multisampled_render_to_texture"))
    {
        ResolveIfNull(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
        ResolveIfNull(glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleIMG");
    }
    if (QueryExtension("GL_APPLE_framebuffer_multisample"))
    {
        ResolveIfNull(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
        Resolve(glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    }
    if (QueryExtension("GL_NV_framebuffer_multisample"))
        ResolveIfNull(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");
    // On ES the functions of this extension carry the KHR suffix, while desktop GL has them under
    // the plain names taken above. Without the es test a desktop context would have its pointers
    // replaced by the suffixed names.
    if (es && QueryExtension("GL_KHR_debug"))
    {
        Resolve(glDebugMessageControl, "glDebugMessageControlKHR");
        Resolve(glDebugMessageCallback, "glDebugMessageCallbackKHR");
        Resolve(glDebugMessageInsert, "glDebugMessageInsertKHR");
        Resolve(glObjectLabel, "glObjectLabelKHR");
        Resolve(glGetObjectLabel, "glGetObjectLabelKHR");
        Resolve(glPushDebugGroup, "glPushDebugGroupKHR");
        Resolve(glPopDebugGroup, "glPopDebugGroupKHR");
    }
    // The older desktop extension has messages but no labels or groups, so only the three message
    // functions can be filled from it.
    if (QueryExtension("GL_ARB_debug_output"))
    {
        ResolveIfNull(glDebugMessageControl, "glDebugMessageControlARB");
        ResolveIfNull(glDebugMessageCallback, "glDebugMessageCallbackARB");
        ResolveIfNull(glDebugMessageInsert, "glDebugMessageInsertARB");
    }
    if (QueryExtension("GL_EXT_debug_marker"))
    {
        Resolve(glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
        Resolve(glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    }
    if (QueryExtension("GL_EXT_debug_label"))
    {
        Resolve(glLabelObjectEXT, "glLabelObjectEXT");
        Resolve(glGetObjectLabelEXT, "glGetObjectLabelEXT");
    }
    // The EXT names are tried before the NV ones below, so the NV functions serve only where these
    // are missing.
    if (QueryExtension("GL_EXT_disjoint_timer_query"))
    {
        ResolveIfNull(glGenQueries, "glGenQueriesEXT");
        ResolveIfNull(glDeleteQueries, "glDeleteQueriesEXT");
        ResolveIfNull(glQueryCounter, "glQueryCounterEXT");
        ResolveIfNull(glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    }
    if (QueryExtension("GL_NV_timer_query"))
    {
        ResolveIfNull(glQueryCounter, "glQueryCounterNV");
        ResolveIfNull(glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
    }
    if (QueryExtension("GL_OES_texture_3D"))
    {
        ResolveIfNull(glTexImage3D, "glTexImage3DOES");
        ResolveIfNull(glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (QueryExtension("GL_OES_vertex_array_object"))
    {
        ResolveIfNull(glBindVertexArray, "glBindVertexArrayOES");
        ResolveIfNull(glDeleteVertexArrays, "glDeleteVertexArraysOES");
        ResolveIfNull(glGenVertexArrays, "glGenVertexArraysOES");
    }
    // The NV name is tried only when the EXT extension is not reported, not when its lookup fails.
    // The other pairs joined by else work the same way.
    if (QueryExtension("GL_EXT_draw_buffers"))
        ResolveIfNull(glDrawBuffers, "glDrawBuffersEXT");
    else if (QueryExtension("GL_NV_draw_buffers"))
        ResolveIfNull(glDrawBuffers, "glDrawBuffersNV");
    if (QueryExtension("GL_NV_read_buffer"))
        ResolveIfNull(glReadBuffer, "glReadBufferNV");
    if (QueryExtension("GL_NV_framebuffer_blit"))
        ResolveIfNull(glBlitFramebuffer, "glBlitFramebufferNV");
    if (QueryExtension("GL_EXT_discard_framebuffer"))
        Resolve(glDiscardFramebufferEXT, "glDiscardFramebufferEXT");
    if (QueryExtension("GL_EXT_map_buffer_range"))
    {
        ResolveIfNull(glMapBufferRange, "glMapBufferRangeEXT");
        ResolveIfNull(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // Two names are tried for the one pointer; the second lookup happens only if the first
        // gave null.
        ResolveIfNull(glUnmapBuffer, "glUnmapBufferOES");
        ResolveIfNull(glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (QueryExtension("GL_OES_mapbuffer"))
    {
        Resolve(glMapBufferOES, "glMapBufferOES");
        ResolveIfNull(glUnmapBuffer, "glUnmapBufferOES");
    }
    if (QueryExtension("GL_OES_get_program_binary"))
    {
        ResolveIfNull(glGetProgramBinary, "glGetProgramBinaryOES");
        ResolveIfNull(glProgramBinary, "glProgramBinaryOES");
    }
    if (QueryExtension("GL_OES_copy_image"))
        ResolveIfNull(glCopyImageSubData, "glCopyImageSubDataOES");
    else if (QueryExtension("GL_EXT_copy_image"))
        ResolveIfNull(glCopyImageSubData, "glCopyImageSubDataEXT");
    if (QueryExtension("GL_OES_tessellation_shader"))
    {
        ResolveIfNull(glPatchParameteri, "glPatchParameteriOES");
        ResolveIfNull(glPatchParameterfv, "glPatchParameterfvOES");
    }
    else if (QueryExtension("GL_EXT_tessellation_shader"))
    {
        ResolveIfNull(glPatchParameteri, "glPatchParameteriEXT");
        ResolveIfNull(glPatchParameterfv, "glPatchParameterfvEXT");
    }
    if (QueryExtension("GL_OES_draw_elements_base_vertex"))
    {
        ResolveIfNull(glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        ResolveIfNull(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (QueryExtension("GL_EXT_draw_elements_base_vertex"))
    {
        ResolveIfNull(glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        ResolveIfNull(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (QueryExtension("GL_ARB_sparse_texture"))
        Resolve(glTexPageCommitmentARB, "glTexPageCommitmentARB");
    if (QueryExtension("GL_EXT_texture_storage"))
    {
        ResolveIfNull(glTexStorage2D, "glTexStorage2DEXT");
        ResolveIfNull(glTexStorage3D, "glTexStorage3DEXT");
    }
    // Both extensions fill the same pointer, so callers need not know which one supplied the
    // barrier.
    if (QueryExtension("GL_KHR_blend_equation_advanced"))
        Resolve(glBlendBarrierKHR, "glBlendBarrierKHR");
    else if (QueryExtension("GL_NV_blend_equation_advanced"))
        Resolve(glBlendBarrierKHR, "glBlendBarrierNV");

    // Must stay last: it saves the final pointers and then covers them, so a pointer resolved
    // later would bypass the log. Null pointers stay null, which keeps the null checks elsewhere
    // working as tests for a missing function.
    if (gLogCalls)
    {
#define GLES_ENTRY(result, name, params, args) \
    gReal.name = name;                         \
    if (name != nullptr)                       \
        name = &LoggingEntryPoints::name;
#include "GfxDevice/opengles/ApiGLESEntryPoints.def"
    }
}

// Answers from the driver's current extension list on each call, so it costs a scan every time.
// The argument "no-extensions" makes every extension look absent, which also keeps Load from
// taking any extension function.
bool ApiGLES::QueryExtension(const char* name) const
{
    if (HasARGV("no-extensions"))
        return false;
    // The query may run before the pointers are logged: use the driver's functions directly.
    auto getString = gLogCalls && gReal.glGetString ? gReal.glGetString : glGetString;
    auto getStringi = gLogCalls && gReal.glGetStringi ? gReal.glGetStringi : glGetStringi;
    auto getIntegerv = gLogCalls && gReal.glGetIntegerv ? gReal.glGetIntegerv : glGetIntegerv;
    // Level 1 gets the extensions as one string separated by spaces; higher levels ask for them
    // one by one through glGetStringi.
    if (level == 1)
    {
        if (getString == nullptr)
            return false;
        const char* list = reinterpret_cast<const char*>(getString(GL_EXTENSIONS));
        const size_t length = std::strlen(name);
        // Only whole words count, since strstr also finds a name inside a longer one. After a
        // partial match the search moves on by the length of the name. A null list ends the loop
        // at once, and the answer is false.
        for (const char* p = list; p != nullptr && (p = std::strstr(p, name)) != nullptr; p += length)
        {
            const bool startOk = p == list || p[-1] == ' ';
            const bool endOk = p[length] == 0 || p[length] == ' ';
            if (startOk && endOk)
                return true;
        }
        return false;
    }
    if (getStringi == nullptr || getIntegerv == nullptr)
        return false;
    // Stays 0 if the query writes nothing, so the loop does not run and the extension counts as
    // missing.
    GLint count = 0;
    getIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Level 1 returns the driver's string as it is. At higher levels a space is put before each name,
// so the result looks like " GL_A GL_B" and starts with a space. Unlike QueryExtension it calls
// the member pointers, so with logging on these calls show up in the log.
std::string ApiGLES::GetExtensionsString() const
{
    std::string result;
    if (level == 1)
    {
        if (const GLubyte* list = glGetString ? glGetString(GL_EXTENSIONS) : nullptr)
            result = reinterpret_cast<const char*>(list);
        return result;
    }
    if (glGetStringi == nullptr)
        return result;
    const GLint count = GetInteger(GL_NUM_EXTENSIONS);
    for (GLint i = 0; i < count; ++i)
    {
        result += ' ';
        result += reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    }
    return result;
}

// Gives a string literal for each code, so the result stays valid and needs no freeing.
const char* GetGLErrorName(GLenum code)
{
    switch (code)
    {
        case 0: return "GL_NO_ERROR: No error occurred";
        case 0x500: return "GL_INVALID_ENUM: enum argument out of range";
        case 0x501: return "GL_INVALID_VALUE: Numeric argument out of range";
        case 0x502: return "GL_INVALID_OPERATION: Operation illegal in current state";
        case 0x503: return "GL_STACK_OVERFLOW_KHR: OpenGL stack overflow";
        case 0x504: return "GL_STACK_UNDERFLOW_KHR: OpenGL stack underflow";
        case 0x505: return "GL_OUT_OF_MEMORY: Not enough memory left to execute command";
        case 0x506: return "GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or incompatible with command";
        default: return "Unknown error";
    }
}

void ApiGLES::CheckErrors(const char* message, const char* file, int line)
{
    if (glGetError == nullptr)
        return;
    // GL can hold more than one error flag and each call returns and clears one, so the loop runs
    // until it reads 0.
    for (GLenum code = glGetError(); code != 0;)
    {
        std::string text = message != nullptr ? std::string(message) + ": " + GetGLErrorName(code) : GetGLErrorName(code);
        DebugStringToFile(text.c_str(), 0, file, line, kLogModeAssert);
        // The count is kept across calls. The eleventh error ends the loop, which also stops it
        // from running forever if glGetError keeps returning a code.
        if (++m_ErrorCount > 10)
        {
            printf_console("GLES: error count exceeds %i, stop reporting errors\n", 10);
            return;
        }
        code = glGetError();
    }
}

// Returns 0 when the function is missing or GL rejects the name. There is room for a single value,
// so names that return several, such as GL_VIEWPORT, must not be passed.
GLint ApiGLES::GetInteger(GLenum name) const
{
    GLint value = 0;
    if (glGetIntegerv != nullptr)
        glGetIntegerv(name, &value);
    return value;
}

// The bound-state cache

void ApiGLES::ResetState(GLuint defaultFramebuffer, GLuint defaultVertexArray)
{
    // The capability record must be filled before this runs, since it decides which calls below
    // are made. The entry points must be loaded too, as most of them are called without a null
    // check.
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    // With caching off every setter below calls GL even if the cache already holds the value, and
    // still records it. This is what brings the two into step when the context's real state is
    // unknown.
    m_Caching = false;
    m_EnabledCaps = 0;
    Disable(kGLDepthTest);
    Disable(kGLBlend);
    Disable(kGLSampleAlphaToCoverage);
    Disable(kGLStencilTest);
    Disable(kGLPolygonOffsetFill);
    Disable(kGLScissorTest);
    if (caps.hasFramebufferSRGBControl)
        Disable(kGLFramebufferSRGB);
    Enable(kGLDither);
    if (caps.isDesktop && caps.hasMultisampleRenderbuffers)
        Enable(kGLMultisample);
    if (caps.isDesktop)
        Enable(kGLTextureCubeMapSeamless);
    glDepthFunc(GL_NEVER);
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GL_FRONT, GL_BACK})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(255);
    SetCullMode(2);
    glFrontFace(GL_CW);
    if (caps.isDesktop && glPolygonMode != nullptr)
    {
        Disable(kGLPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // The smaller of the driver's unit count and the size of the cache arrays, so the loops below
    // neither name a unit the driver lacks nor write past the arrays.
    const int units = caps.maxTextureUnits < kGLMaxTextureUnits ? caps.maxTextureUnits : kGLMaxTextureUnits;
    if (caps.hasSamplerObjects)
        for (int i = 0; i < units; ++i)
            BindSampler(i, 0);
    for (GLBufferTarget t : {kGLArrayBuffer, kGLElementArrayBuffer})
        BindBuffer(t, 0);
    if (caps.hasDrawIndirect)
        BindBuffer(kGLDrawIndirectBuffer, 0);
    if (caps.hasBufferCopy)
    {
        BindBuffer(kGLCopyReadBuffer, 0);
        BindBuffer(kGLCopyWriteBuffer, 0);
    }
    if (caps.hasQueryBufferObject)
        BindBuffer(kGLQueryBuffer, 0);
    if (caps.hasIndirectParameters)
        BindBuffer(kGLParameterBuffer, 0);
    // Every indexed point the device uses is bound to 0, so that none keeps what a plug-in or an
    // earlier context left.
    if (caps.hasUniformBuffers)
        for (int i = 0; i < std::min(caps.maxUniformBufferBindings, int(kGLMaxUniformBufferBindings)); ++i)
            BindUniformBufferBase(i, 0);
    // No valid count is 0, so the next SetPatchVertices with a positive count is sure to reach GL.
    m_PatchVertices = 0;
    if (level >= 2)
        for (int i = 0; i < kGLMaxTransformFeedbackBindings; ++i)
            BindTransformFeedbackBufferBase(i, 0);
    if (caps.hasComputeShaders)
    {
        for (int i = 0; i < std::min(caps.maxStorageBufferBindings, int(kGLMaxStorageBufferBindings)); ++i)
            BindShaderStorageBufferBase(i, 0);
        for (int i = 0; i < std::min(caps.maxAtomicCounterBindings, int(kGLMaxAtomicCounterBindings)); ++i)
            BindAtomicCounterBufferBase(i, 0);
        BindDispatchIndirectBuffer(0);
    }
    UseProgram(0, false);
    // Goes downwards so that unit 0 is bound last and is left as the active unit.
    for (int unit = units - 1; unit >= 0; --unit)
        BindTexture(unit, 0, GL_TEXTURE_2D);
    if (level >= 2)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // An alignment of 1 means rows without padding: a row of three RGB pixels with 8 bits per
    // channel takes 9 bytes, where the GL default of 4 would make it 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    BindFramebuffer(kGLDrawFramebuffer, defaultFramebuffer);
    BindFramebuffer(kGLReadFramebuffer, 0);
    // Comes before the loop that disables the attributes, because enabled attributes belong to the
    // vertex array that is bound at that moment.
    if (caps.hasVertexArrayObjects)
        BindVertexArray(defaultVertexArray);
    const int attributes = caps.maxVertexAttributes < kGLMaxVertexAttributes ? caps.maxVertexAttributes : kGLMaxVertexAttributes;
    for (int i = 0; i < attributes; ++i)
        DisableVertexAttribArray(i);
    // Puts the remembered attribute layouts back to their default values, so none from an earlier
    // context is taken for current.
    for (VertexAttribPointerGLES& pointer : m_AttribPointers)
        pointer = VertexAttribPointerGLES();
    // From here on the setters skip calls whose value is already in the cache.
    m_Caching = true;
}

// Each capability has one bit in a 64-bit mask, so the enum value must stay below 64. The bit is
// recorded even while caching is off, which is how ResetState fills the mask.
void ApiGLES::Enable(GLEnableCap cap)
{
    const uint64_t bit = uint64_t(1) << cap;
    if (m_Caching && (m_EnabledCaps & bit))
        return;
    m_EnabledCaps |= bit;
    glEnable(translate.EnableCap(cap));
}

void ApiGLES::Disable(GLEnableCap cap)
{
    const uint64_t bit = uint64_t(1) << cap;
    if (m_Caching && !(m_EnabledCaps & bit))
        return;
    m_EnabledCaps &= ~bit;
    glDisable(translate.EnableCap(cap));
}

// Mode 0 turns culling off, 1 culls front faces and any other value back faces. Turning it off
// leaves the GL face setting alone; a later change to another mode sets the face again before
// enabling.
void ApiGLES::SetCullMode(int mode)
{
    if (m_Caching && m_CullMode == mode)
        return;
    m_CullMode = mode;
    if (mode == 0)
    {
        Disable(kGLCullFace);
        return;
    }
    glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
    Enable(kGLCullFace);
}

void ApiGLES::BindFramebuffer(GLFramebufferTarget target, GLuint framebuffer)
{
    const GLenum glTarget = translate.FramebufferTarget(target);
    // Where the translation yields plain GL_FRAMEBUFFER, one bind sets both the draw and the read
    // binding. The cache must then match in both slots to skip the call, and both are updated. The
    // index 1 - target relies on the two enum values being 0 and 1.
    const bool shared = glTarget == GL_FRAMEBUFFER;
    if (m_Caching && m_Framebuffers[target] == framebuffer && (!shared || m_Framebuffers[1 - target] == framebuffer))
        return;
    m_Framebuffers[target] = framebuffer;
    if (shared)
        m_Framebuffers[1 - target] = framebuffer;
    glBindFramebuffer(glTarget, framebuffer);
}

void ApiGLES::BindBuffer(GLBufferTarget target, GLuint buffer)
{
    if (m_Caching && m_Buffers[target] == buffer)
        return;
    m_Buffers[target] = buffer;
    glBindBuffer(translate.BufferTarget(target), buffer);
}

namespace
{
// Per indexed kind: its generic target and the GL target.
const GLBufferTarget kIndexedTargets[kGLIndexedKindCount] = {kGLUniformBuffer, kGLTransformFeedbackBuffer, kGLShaderStorageBuffer,
                                                             kGLAtomicCounterBuffer};
// Both tables are indexed by GLIndexedBufferKind, so their entries must stay in the order uniform,
// transform feedback, storage, atomic counter. A new kind needs an entry in each and a case in
// IndexedPoints.
const GLenum kIndexedGLTargets[kGLIndexedKindCount] = {GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER,
                                                       GL_ATOMIC_COUNTER_BUFFER};
}  // namespace

// Returns the cache array of a kind and its length, so that the binding, lookup and delete code
// can treat all kinds alike. Any kind not named in the switch is taken as atomic counters.
GLuint* ApiGLES::IndexedPoints(GLIndexedBufferKind kind, int& count)
{
    switch (kind)
    {
        case kGLIndexedUniform: count = kGLMaxUniformBufferBindings; return m_UniformBuffers;
        case kGLIndexedTransformFeedback: count = kGLMaxTransformFeedbackBindings; return m_TransformFeedbackBuffers;
        case kGLIndexedShaderStorage: count = kGLMaxStorageBufferBindings; return m_StorageBuffers;
        default: count = kGLMaxAtomicCounterBindings; return m_AtomicCounterBuffers;
    }
}

// The cast only lets it reuse the non-const IndexedPoints; nothing is written. An index outside
// the cached range gives 0, which does not mean that GL has nothing bound there.
GLuint ApiGLES::GetBoundBufferBase(GLIndexedBufferKind kind, int index) const
{
    int count = 0;
    const GLuint* points = const_cast<ApiGLES*>(this)->IndexedPoints(kind, count);
    return index >= 0 && index < count ? points[index] : 0;
}

void ApiGLES::BindBufferBase(GLIndexedBufferKind kind, int index, GLuint buffer)
{
    if (index < 0)
        return;
    int count = 0;
    GLuint* points = IndexedPoints(kind, count);
    // An index past the cached range is still bound in GL but cannot be remembered, so such a call
    // is never skipped. A negative index is ignored.
    GLuint* cached = index < count ? &points[index] : nullptr;
    // A skipped call leaves the generic target as it was, so a caller that goes on to use that
    // target must bind it with BindBuffer.
    if (m_Caching && cached != nullptr && *cached == buffer)
        return;
    if (cached != nullptr)
        *cached = buffer;
    // Binding a point binds the generic target too.
    m_Buffers[kIndexedTargets[kind]] = buffer;
    glBindBufferBase(kIndexedGLTargets[kind], static_cast<GLuint>(index), buffer);
}

void ApiGLES::UseProgram(GLuint program, bool tessellated)
{
    // The flag follows the program even when the name is already current.
    m_ProgramTessellated = program != 0 && tessellated;
    if (m_Caching && m_Program == program)
        return;
    m_Program = program;
    glUseProgram(program);
}

void ApiGLES::SetPatchVertices(int count)
{
    // GL accepts only positive counts, and the function exists only with tessellation support; in
    // both cases the call is ignored and the cache stays as it was.
    if (count <= 0 || glPatchParameteri == nullptr)
        return;
    if (m_Caching && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    glPatchParameteri(GL_PATCH_VERTICES, count);
}

void ApiGLES::BindVertexArray(GLuint vertexArray)
{
    if (m_Caching && m_VertexArray == vertexArray)
        return;
    m_VertexArray = vertexArray;
    glBindVertexArray(vertexArray);
}

void ApiGLES::ActiveTexture(int unit)
{
    if (m_Caching && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

// The unit indexes the cache arrays directly, so it must be from 0 to kGLMaxTextureUnits - 1. When
// the texture is already bound, the active unit is not changed; code that goes on to edit the
// texture through its target must call ActiveTexture itself.
void ApiGLES::BindTexture(int unit, GLuint texture, GLenum target)
{
    if (m_Caching && m_Textures[unit] == texture && m_TextureTargets[unit] == target)
        return;
    ActiveTexture(unit);
    m_Textures[unit] = texture;
    m_TextureTargets[unit] = target;
    glBindTexture(target, texture);
}

void ApiGLES::BindSampler(int unit, GLuint sampler)
{
    if (m_Caching && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    glBindSampler(static_cast<GLuint>(unit), sampler);
}

// One bit per attribute in a 32-bit mask, so the index must be from 0 to 31.
void ApiGLES::EnableVertexAttribArray(int index)
{
    const uint32_t bit = 1u << index;
    if (m_Caching && (m_EnabledAttribs & bit))
        return;
    m_EnabledAttribs |= bit;
    glEnableVertexAttribArray(static_cast<GLuint>(index));
}

void ApiGLES::DisableVertexAttribArray(int index)
{
    const uint32_t bit = 1u << index;
    if (m_Caching && !(m_EnabledAttribs & bit))
        return;
    m_EnabledAttribs &= ~bit;
    glDisableVertexAttribArray(static_cast<GLuint>(index));
}

void ApiGLES::VertexAttribPointer(int index, GLuint buffer, GLint components, GLenum type, uint8_t kind, GLsizei stride,
                                  uintptr_t offset)
{
    VertexAttribPointerGLES& cached = m_AttribPointers[index];
    // Type, component count and kind are compared apart: a packed key would take two different
    // layouts for one (a 32-bit unsigned type against two components, kinds 0 and 5).
    if (m_Caching && cached.valid && cached.buffer == buffer && cached.offset == offset && cached.stride == stride &&
        cached.type == type && cached.components == components && cached.kind == kind)
        return;
    // The attribute takes its data from the buffer bound to GL_ARRAY_BUFFER at the time of the
    // pointer call, so this bind has to come first. The offset is counted in bytes from the start
    // of that buffer.
    BindBuffer(kGLArrayBuffer, buffer);
    // Kind 2 passes integers to the shader unchanged, kind 1 normalizes them and any other kind
    // converts them to float as they are. An unsigned byte of 255 arrives as 255, 1.0 or 255.0.
    if (kind == 2)
        glVertexAttribIPointer(static_cast<GLuint>(index), components, type, stride, reinterpret_cast<const void*>(offset));
    else
        glVertexAttribPointer(static_cast<GLuint>(index), components, type, kind == 1 ? GL_TRUE : GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset));
    cached.buffer = buffer;
    cached.offset = offset;
    cached.stride = stride;
    cached.type = type;
    cached.components = components;
    cached.kind = kind;
    cached.valid = true;
}

GLuint ApiGLES::GenTexture(GLenum target)
{
    GLuint name = 0;
    // glCreateTextures makes a complete object of the given target at once, which the direct state
    // access functions need. A name from glGenTextures becomes a texture only when it is first
    // bound, so the target is not used in that case.
    if (GetGraphicsCapsGLES().hasDirectStateAccess && glCreateTextures != nullptr)
        glCreateTextures(target, 1, &name);
    else
        glGenTextures(1, &name);
    return name;
}

void ApiGLES::DeleteTexture(GLuint& texture)
{
    // The Delete methods set the caller's name to GLuint(-1) when done, so both that value and 0
    // mean there is nothing to delete and a second call does nothing.
    if (texture == 0 || texture == GLuint(-1))
        return;
    // Unbinding switches units, so the active one is remembered and set again before the texture
    // is deleted.
    const int previous = m_ActiveUnit;
    for (int unit = 0; unit < kGLMaxTextureUnits; ++unit)
    {
        if (m_Textures[unit] != texture)
            continue;
        ActiveTexture(unit);
        // Uses the target recorded for this unit, since GL keeps a separate binding for each
        // target. Clearing the cached name matters because GL may give the same name to a new
        // texture, which would then look already bound.
        glBindTexture(m_TextureTargets[unit], 0);
        m_Textures[unit] = 0;
    }
    ActiveTexture(previous);
    glDeleteTextures(1, &texture);
    texture = GLuint(-1);
}

GLuint ApiGLES::GenFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

void ApiGLES::DeleteFramebuffer(GLuint& framebuffer, GLuint fallback)
{
    if (framebuffer == 0 || framebuffer == GLuint(-1))
        return;
    // Falling back to the framebuffer that is being deleted would bind it again, so 0 is used in
    // that case. The replacement goes through BindFramebuffer, which keeps the cache in step.
    const GLuint replacement = fallback == framebuffer ? 0 : fallback;
    for (GLFramebufferTarget t : {kGLDrawFramebuffer, kGLReadFramebuffer})
        if (m_Framebuffers[t] == framebuffer)
            BindFramebuffer(t, replacement);
    glDeleteFramebuffers(1, &framebuffer);
    framebuffer = GLuint(-1);
}

GLuint ApiGLES::CreateRenderbuffer()
{
    GLuint name = 0;
    if (GetGraphicsCapsGLES().hasDirectStateAccess && glCreateRenderbuffers != nullptr)
        glCreateRenderbuffers(1, &name);
    else
        glGenRenderbuffers(1, &name);
    return name;
}

void ApiGLES::DeleteRenderbuffer(GLuint& renderbuffer)
{
    if (renderbuffer == 0 || renderbuffer == GLuint(-1))
        return;
    // Renderbuffer bindings are not cached here, so 0 is bound every time without checking what
    // was bound before.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = GLuint(-1);
}

GLuint ApiGLES::CreateSampler()
{
    GLuint name = 0;
    if (GetGraphicsCapsGLES().hasDirectStateAccess && glCreateSamplers != nullptr)
        glCreateSamplers(1, &name);
    else
        glGenSamplers(1, &name);
    return name;
}

void ApiGLES::DeleteSampler(GLuint& sampler)
{
    if (sampler == 0 || sampler == GLuint(-1))
        return;
    // GL unbinds it from every unit itself; the cache follows.
    for (GLuint& bound : m_Samplers)
        if (bound == sampler)
            bound = 0;
    glDeleteSamplers(1, &sampler);
    sampler = GLuint(-1);
}

void ApiGLES::DeleteShader(GLuint& shader)
{
    if (shader == 0 || shader == GLuint(-1))
        return;
    // GL only marks a shader that is still attached to a program and frees it once it is detached,
    // so this may be called right after linking.
    glDeleteShader(shader);
    shader = GLuint(-1);
}

void ApiGLES::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == GLuint(-1))
        return;
    // GL would keep a program in use alive until another takes its place. Switching to 0 first
    // lets it go at once and clears the tessellation flag along with it.
    if (m_Program == program)
        UseProgram(0, false);
    glDeleteProgram(program);
    program = GLuint(-1);
}

bool ApiGLES::IsVertexArray(GLuint vertexArray) const
{
    // GL answers true only for a name that has been bound at least once; one fresh from
    // GenVertexArray is not yet a vertex array.
    return glIsVertexArray != nullptr && glIsVertexArray(vertexArray) == GL_TRUE;
}

GLuint ApiGLES::GenVertexArray()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return name;
}

void ApiGLES::DeleteVertexArray(GLuint& vertexArray)
{
    if (vertexArray == 0 || vertexArray == GLuint(-1))
        return;
    if (m_VertexArray == vertexArray)
        BindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    vertexArray = GLuint(-1);
}

void ApiGLES::DeleteBuffer(GLuint& buffer)
{
    if (buffer == 0 || buffer == GLuint(-1))
        return;
    // Only the cache is changed, with no GL call, because GL itself drops these bindings of the
    // current context when the buffer is deleted.
    for (GLuint& bound : m_Buffers)
        if (bound == buffer)
            bound = 0;
    // GL resets every binding of a deleted buffer in the current context, indexed points too.
    for (int kind = 0; kind < kGLIndexedKindCount; ++kind)
    {
        int count = 0;
        GLuint* points = IndexedPoints(GLIndexedBufferKind(kind), count);
        std::replace(points, points + count, buffer, GLuint(0));
    }
    // A new buffer may get the same name, and an attribute with the same layout would then be
    // taken as already set. Marking the record invalid makes the next VertexAttribPointer go to
    // GL.
    for (VertexAttribPointerGLES& pointer : m_AttribPointers)
        if (pointer.buffer == buffer)
            pointer.valid = false;
    glDeleteBuffers(1, &buffer);
    buffer = GLuint(-1);
}

// A program with tessellation stages accepts only GL_PATCHES, so the flag kept by UseProgram
// overrides the topology. UseProgram must therefore run before the draw, and SetPatchVertices
// decides how many vertices form a patch.
GLenum ApiGLES::DrawMode(GfxPrimitiveType topology) const
{
    return m_ProgramTessellated ? GLenum(GL_PATCHES) : translate.Topology(topology);
}

// A single instance, or a device without instancing, takes the plain call and draws once.
void ApiGLES::DrawArrays(GfxPrimitiveType topology, GLint first, GLsizei count, GLsizei instances)
{
    const GLenum mode = DrawMode(topology);
    if (instances > 1 && GetGraphicsCapsGLES().hasInstancing)
        glDrawArraysInstanced(mode, first, count, instances);
    else
        glDrawArrays(mode, first, count);
}

void ApiGLES::DrawElements(GfxPrimitiveType topology, uintptr_t byteOffset, GLsizei count, GLint baseVertex,
                           GLsizei instances)
{
    const GLenum mode = DrawMode(topology);
    // With an element array buffer bound, GL reads this pointer as a byte offset into it. Indices
    // are 16 bits wide, so drawing from the seventh index on needs an offset of 12.
    const void* indices = reinterpret_cast<const void*>(byteOffset);
    const bool instanced = instances > 1 && GetGraphicsCapsGLES().hasInstancing;
    if (baseVertex != 0 && GetGraphicsCapsGLES().hasDrawBaseVertex)
    {
        if (instanced)
            glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
        else
            glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
    else if (instanced)
        glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
}

void ApiGLES::DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t byteOffset)
{
    // The draw arguments are read from the buffer bound to the indirect draw target, so that
    // buffer must be bound first; the offset is in bytes.
    glDrawArraysIndirect(DrawMode(topology), reinterpret_cast<const void*>(byteOffset));
}

void ApiGLES::DrawTransformFeedback(GfxPrimitiveType topology, GLsizei count)
{
    // The capture takes the primitives the stages put out: the topology's, also behind patches.
    glBeginTransformFeedback(translate.Topology(topology));
    // Draws from vertex 0 without instancing. The program and the capture buffers must be bound
    // beforehand, as GL does not allow them to change while the capture is active.
    glDrawArrays(DrawMode(topology), 0, count);
    glEndTransformFeedback();
}

// Kind 1 blocks until the GPU has finished everything submitted so far; any other kind only sends
// the commands on and returns.
void ApiGLES::Submit(int kind)
{
    if (kind == 1)
        glFinish();
    else
        glFlush();
}

const char* ApiGLES::GetString(int kind) const
{
    if (glGetString == nullptr || kind < 0 || kind > 3)
        return "";
    // The four enums follow each other from GL_VENDOR, so kinds 0 to 3 give vendor, renderer,
    // version and extensions. A core profile has no single extension string and returns null for
    // kind 3, which becomes an empty string.
    const GLubyte* text = glGetString(GLenum(GL_VENDOR + kind));
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

FramebufferBitsGLES ApiGLES::QueryFramebufferBits() const
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    FramebufferBitsGLES bits;
    // The core profile has no GL_RED_BITS and the rest: the attachments of the bound draw
    // framebuffer are asked instead (the window's back-left buffer, depth and stencil for 0).
    const GLuint framebuffer = m_Framebuffers[kGLDrawFramebuffer];
    const GLenum color = framebuffer == 0 ? GLenum(GL_BACK_LEFT) : GLenum(GL_COLOR_ATTACHMENT0);
    const GLenum depth = framebuffer == 0 ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
    const GLenum stencil = framebuffer == 0 ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
    const GLenum target = translate.FramebufferTarget(kGLDrawFramebuffer);
    auto attachment = [&](GLenum point, GLenum name) {
        GLint type = GL_NONE, value = 0;
        if (glGetFramebufferAttachmentParameteriv == nullptr)
            return 0;
        // The type is asked first because a size query on an empty attachment raises a GL error. A
        // missing attachment counts as 0 bits.
        glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_NONE)
            return 0;
        glGetFramebufferAttachmentParameteriv(target, point, name, &value);
        return value;
    };
    bits.red = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
    bits.green = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
    bits.blue = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
    bits.alpha = attachment(color, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
    bits.depth = attachment(depth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    bits.stencil = attachment(stencil, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    // These counts are read only where the device supports them; otherwise the fields keep their
    // defaults.
    if (caps.hasMultisampleRenderbuffers)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (caps.hasCoverageSample)
    {
        bits.coverageSamples = GetInteger(0x8ED4);  // GL_COVERAGE_SAMPLES_NV
        bits.coverageBuffers = GetInteger(0x8ED3);  // GL_COVERAGE_BUFFERS_NV
    }
    return bits;
}

// Only the values whose bit is set are sent, and color is read only with the color bit. glClear
// obeys the depth mask, the stencil mask and the scissor, so the caller must have them set;
// ResetState, for one, leaves depth writes off.
void ApiGLES::Clear(GLbitfield bits, const float color[4], bool alphaOnly, float depth, GLint stencil)
{
    if (bits == 0)
        return;
    if (alphaOnly)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (bits & GL_COLOR_BUFFER_BIT)
        glClearColor(color[0], color[1], color[2], color[3]);
    if (bits & GL_DEPTH_BUFFER_BIT)
    {
        // The float version exists in ES and in desktop contexts with ES2 compatibility. The
        // double version is the other choice and is used only if it was loaded.
        if (GetGraphicsCapsGLES().hasES2Compatibility || glClearDepth == nullptr)
            glClearDepthf(depth);
        else
            glClearDepth(depth);
    }
    if (bits & GL_STENCIL_BUFFER_BIT)
        glClearStencil(stencil);
    glClear(bits);
    // Opens all four channels again instead of restoring an earlier mask, so a caller that had a
    // narrower one must set it anew.
    if (alphaOnly)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ApiGLES::SetObjectLabel(GLObjectKind kind, GLuint name, const char* text)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasDebugLabel && !caps.hasKHRDebug)
        return;
    // The two functions mark a null-terminated text differently: the KHR one takes a length of -1,
    // the EXT one a length of 0. If neither function was loaded, the label is dropped without an
    // error.
    if (caps.hasKHRDebug && glObjectLabel != nullptr)
        glObjectLabel(translate.ObjectLabelType(kind), name, -1, text);
    else if (glLabelObjectEXT != nullptr)
        glLabelObjectEXT(translate.ObjectLabelType(kind), name, 0, text);
}
