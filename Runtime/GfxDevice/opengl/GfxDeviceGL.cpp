/*
 * Drives legacy desktop OpenGL: it creates the master context, links two-stage GLSL programs from
 * one source text and turns state, buffer and draw requests into GL calls. State objects are
 * interned by their descriptor bytes, so setters compare pointers and skip redundant work. The
 * cached bindings must mirror what GL holds, with null, -1 or ~0u standing for unknown, and
 * InvalidateState has to follow a switch to a context with other state. SetShadersThreadable binds
 * a program and uploads its packed values; DrawBuffers then points the vertex arrays, uploads the
 * matrices marked dirty since and draws. Matrix setters load the fixed-function stacks at once but
 * leave the program's uniforms to that next draw.
 */
#include <GL/glew.h>

#include "GfxDevice/opengl/GfxDeviceGL.h"
#include "GfxDevice/CameraMatrixParams.h"
#include "GfxDevice/opengl/GraphicsCapsGL.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/PluginAPI/QorvaPluginInterfaces.h"
#include "GfxDevice/PluginDeviceEvents.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/Formats/TextureFormat.h"
#include "GfxDevice/opengl/GLContext.h"
#include "GfxDevice/VideoMemory.h"

#include "Platform/Windows/WinUser.h"

#include <algorithm>
#include <cstring>

void GetPrimaryDisplayDeviceIds(int& vendorId, int& deviceId);

namespace
{
// Indexed by the descriptor's blend value, so the order is part of the contract: source 5 with
// destination 10 gives GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, the usual transparency.
const GLenum kBlendFactors[] = {GL_ZERO,      GL_ONE,           GL_DST_COLOR,           GL_SRC_COLOR,
                                GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,
                                GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kBlendOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
// Values 0 and 1 both map to GL_NEVER. SetDepthState handles 0 itself by switching the test off,
// so the first entry is reached only by stencil functions.
const GLenum kCompares[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kTopologies[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES, GL_LINE_STRIP, GL_POINTS};
const GLenum kVertexFormats[] = {GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};

// The four lookups replace an out-of-range value with a neutral one instead of reading past the
// table. Their upper bounds are written out by hand and must change together with the table sizes.
GLenum BlendFactor(int v) { return v >= 0 && v <= 10 ? kBlendFactors[v] : GL_ONE; }
GLenum BlendOp(int v) { return v >= 0 && v <= 4 ? kBlendOps[v] : GL_FUNC_ADD; }
GLenum Compare(int v) { return v >= 0 && v <= 8 ? kCompares[v] : GL_ALWAYS; }
GLenum StencilOp(int v) { return v >= 0 && v <= 7 ? kStencilOps[v] : GL_KEEP; }

// Copies the raw object representation, padding included, so two descriptors get the same key only
// when their padding bytes agree as well. The type has to be plain data without pointers to owned
// memory for this to identify its content.
template <class T>
std::vector<uint8_t> BytesOf(const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// Returns one shared object per distinct descriptor, which is what lets the setters treat an equal
// pointer as equal state. The map owns the object until ReleaseStates, so callers must not delete
// it.
template <class Device, class Desc>
Device* Intern(std::map<std::vector<uint8_t>, Device*>& states, const Desc& desc)
{
    std::vector<uint8_t> key = BytesOf(desc);
    auto found = states.find(key);
    if (found != states.end())
        return found->second;
    Device* state = QORVA_NEW(Device, kMemGfxDevice)();
    state->sourceState = desc;
    states.emplace(std::move(key), state);
    return state;
}

// Every pointer handed out by Intern for this map dangles afterwards, which is why the device does
// this only while it is being destroyed.
template <class Device>
void ReleaseStates(std::map<std::vector<uint8_t>, Device*>& states)
{
    for (auto& entry : states)
        QORVA_DELETE(entry.second, kMemGfxDevice);
    states.clear();
}

void GLAPIENTRY GLDebugMessageCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                                      const void*)
{
    // The driver's text goes in as an argument of "%s", so a percent sign within it is not taken
    // for a format directive.
    printf_console("%s", FormatGLDebugMessage(source, type, id, severity, message).c_str());
}

void EnableGLDebugOutput()
{
    if (!GLEW_ARB_debug_output || glDebugMessageCallbackARB == nullptr)
        return;
    // Outside a debug context the driver reports nothing until debug output is switched on.
    if (GLEW_KHR_debug)
        glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output makes the driver call back inside the GL call that caused the message, on
    // the same thread, so a breakpoint in the callback shows the culprit on the stack.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
    glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallbackARB(GLDebugMessageCallback, nullptr);
}

// Legacy GLSL: the compile or link log as a warning; the object deleted on failure.
bool CheckGLSLShaderErrors(GLuint& shader, int stage)
{
    // The result is true on failure. The handle is then deleted and zeroed through the reference,
    // so the program's destructor passes over it.
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return false;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length >= 1)
    {
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        char text[4096];
        // Text beyond the 4096-byte buffer is cut off by snprintf, which still terminates it, so a
        // long driver log is reported in part.
        std::snprintf(text, sizeof(text), "GLSL shader load error (stage %i shader %i):\n%s\n", stage, int(shader), log.data());
        WarningString(static_cast<const char*>(text));
    }
    glDeleteShader(shader);
    shader = 0;
    return true;
}

// Follows the same convention as the shader check: true means the link failed, the log has been
// reported and the handle has been deleted and set to 0.
bool CheckGLSLProgramErrors(GLuint& program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return false;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length >= 1)
    {
        std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        char text[4096];
        std::snprintf(text, sizeof(text), "GLSL program load error (program %i):\n%s\n", int(program), log.data());
        WarningString(static_cast<const char*>(text));
    }
    glDeleteProgram(program);
    program = 0;
    return true;
}

// Ties a fixed-function attribute name to an input slot and to the name of the mesh channel that
// feeds it.
struct BuiltinAttribute
{
    const char* name;
    int slot;
    const char* channel;
};
// Slots 0 to 2 are the position, color and normal arrays, and texture coordinate set n sits in
// slot n + 4, so gl_MultiTexCoord3 is slot 7. SetupVertexInput decodes the same numbering, with
// generic attributes from slot 12 on, so both must change together.
const BuiltinAttribute kBuiltinAttributes[] = {
    {"gl_Vertex", 0, "Vertex"},
    {"gl_Color", 1, "Color"},
    {"gl_Normal", 2, "Normal"},
    {"gl__unused__", 3, ""},
    {"gl_MultiTexCoord0", 4, "TexCoord"},
    {"gl_MultiTexCoord1", 5, "TexCoord1"},
    {"gl_MultiTexCoord2", 6, "TexCoord2"},
    {"gl_MultiTexCoord3", 7, "TexCoord3"},
    {"gl_MultiTexCoord4", 8, "TexCoord4"},
    {"gl_MultiTexCoord5", 9, "TexCoord5"},
    {"gl_MultiTexCoord6", 10, "TexCoord6"},
    {"gl_MultiTexCoord7", 11, "TexCoord7"},
};
}  // namespace

// ---- GLSL programs ------------------------------------------------------------------------------

std::string AssembleGLSLStageSource(const std::string& source, const char* stageDefine)
{
    // GLSL requires the version directive ahead of other code, so the defines are inserted just
    // after that line. For a source starting with "#version 120" and a newline, insert becomes 13;
    // without such a line it stays 0 and the defines come first. The directive is recognised only
    // at the very start of a line.
    size_t insert = 0;
    for (size_t line = 0; line < source.size();)
    {
        size_t end = source.find('\n', line);
        if (source.compare(line, 9, "#version ") == 0)
        {
            insert = end == std::string::npos ? source.size() : end + 1;
            break;
        }
        if (end == std::string::npos)
            break;
        line = end + 1;
    }
    std::string text = source.substr(0, insert);
    // A version line that ends the text without a newline would otherwise run into the first
    // define.
    if (insert == source.size() && !source.empty() && source.back() != '\n')
        text += "\n";
    // The empty precision defines make ES qualifiers vanish on desktop GLSL. With the stage
    // define, four lines are inserted, so a line after them is numbered four higher in a compile
    // log than in the source.
    return text + "#define highp\n#define mediump\n#define lowp\n" + stageDefine + source.substr(insert);
}

// Builds one console line, such as "GLDebug: OpenGL: error(high) 1280: text". An enum value
// outside the lists gives an empty word and a null message an empty text; output longer than the
// 2048-byte buffer is cut.
std::string FormatGLDebugMessage(unsigned source, unsigned type, unsigned id, unsigned severity, const char* message)
{
    const char* sourceName = source == GL_DEBUG_SOURCE_API_ARB               ? "OpenGL"
                             : source == GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB   ? "Windows"
                             : source == GL_DEBUG_SOURCE_SHADER_COMPILER_ARB ? "Shader Compiler"
                             : source == GL_DEBUG_SOURCE_THIRD_PARTY_ARB     ? "Third Party"
                             : source == GL_DEBUG_SOURCE_APPLICATION_ARB     ? "Application"
                             : source == GL_DEBUG_SOURCE_OTHER_ARB           ? "Other"
                                                                             : "";
    const char* typeName = type == GL_DEBUG_TYPE_ERROR_ARB                 ? "error"
                           : type == GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB ? "deprecated behavior"
                           : type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB  ? "undefined behavior"
                           : type == GL_DEBUG_TYPE_PORTABILITY_ARB         ? "portability"
                           : type == GL_DEBUG_TYPE_PERFORMANCE_ARB         ? "performance"
                           : type == GL_DEBUG_TYPE_OTHER_ARB               ? "message"
                           : type == GL_DEBUG_TYPE_MARKER                  ? "marker"
                           : type == GL_DEBUG_TYPE_PUSH_GROUP              ? "push group"
                           : type == GL_DEBUG_TYPE_POP_GROUP               ? "pop group"
                                                                           : "";
    const char* severityName = severity == GL_DEBUG_SEVERITY_HIGH_ARB       ? "high"
                               : severity == GL_DEBUG_SEVERITY_MEDIUM_ARB   ? "medium"
                               : severity == GL_DEBUG_SEVERITY_LOW_ARB      ? "low"
                               : severity == GL_DEBUG_SEVERITY_NOTIFICATION ? "notification"
                                                                            : "";
    char text[2048];
    std::snprintf(text, sizeof(text), "GLDebug: %s: %s(%s) %d: %s\n", sourceName, typeName, severityName, int(id),
                  message != nullptr ? message : "");
    return text;
}

// Compiles and links the text, then reflects the active uniforms and attributes into the parameter
// list and channel bindings. On a compile or link failure it returns before creating either
// output, with m_NotSupported set. It leaves its own program current in GL, so the device must
// forget which one it had bound.
GlslGpuProgram::GlslGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    // SetShadersThreadable casts a GpuProgram to this class only when this value is 1, so it is
    // set before the early return for an empty source.
    m_Value = 1;
    if (source.empty())
        return;
    // Both stages come from the same text; the source selects its part by testing VERTEX or
    // FRAGMENT.
    const std::string vertexText = AssembleGLSLStageSource(source, "#define VERTEX\n");
    const std::string fragmentText = AssembleGLSLStageSource(source, "#define FRAGMENT\n");
    auto compile = [](GLenum type, const std::string& text) {
        GLuint shader = glCreateShader(type);
        const char* p = text.c_str();
        glShaderSource(shader, 1, &p, nullptr);
        glCompileShader(shader);
        return shader;
    };
    m_Vertex = compile(GL_VERTEX_SHADER, vertexText);
    m_Fragment = compile(GL_FRAGMENT_SHADER, fragmentText);
    m_Program = glCreateProgram();
    glAttachShader(m_Program, m_Vertex);
    glAttachShader(m_Program, m_Fragment);
    glLinkProgram(m_Program);
    // The checks stop at the first failure, so a bad vertex stage hides the fragment and link
    // logs. Handles that were not checked keep their values and are freed by the destructor.
    if (CheckGLSLShaderErrors(m_Vertex, 1) || CheckGLSLShaderErrors(m_Fragment, 2) || CheckGLSLProgramErrors(m_Program))
    {
        m_NotSupported = 1;
        return;
    }

    // Value parameters with their locations; samplers become texture parameters on consecutive units.
    glUseProgram(m_Program);
    GLint uniforms = 0;
    glGetProgramiv(m_Program, GL_ACTIVE_UNIFORMS, &uniforms);
    int unit = 0;
    for (GLint i = 0; i < uniforms; ++i)
    {
        char raw[1024] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_Program, GLuint(i), sizeof(raw), &length, &size, &type, raw);
        // Uniforms with the gl_ prefix are fed by GL itself from the fixed-function state, such as
        // the matrix stacks the device loads, and have no location to set.
        if (std::strncmp(raw, "gl_", 3) == 0)
            continue;
        const GLint location = glGetUniformLocation(m_Program, raw);
        bool endsWithIndex0 = false;
        const bool isArray = IsArrayUniformName(raw, int(length), int(size), &endsWithIndex0);
        std::string name(raw, size_t(length));
        // GL reports an array by its first element. Cutting the three characters of "[0]" turns
        // "_Colors[0]" into "_Colors", the name properties are looked up by.
        if (endsWithIndex0)
            name.resize(name.size() - 3);
        // A bracket that survives the cut belongs to an outer array, as in "lights[2].colors",
        // which a flat property name cannot address.
        if (isArray && name.find('[') != std::string::npos)
        {
            ErrorString(("GLSL: unsupported array parameter '" + name + "'").c_str());
            continue;
        }
        const int nameId = Tinctor::FastPropertyName(name.c_str()).index;
        const int arraySize = isArray ? int(size) : 0;
        TextureDimension dim = kTexDimNone;
        // The value cases pass 0 for float, 1 for int and 2 for bool, followed by the component
        // count. Samplers only choose a dimension here and are registered below the switch. A type
        // without a case, such as a 2 x 2 matrix, gets no parameter and is not reported.
        switch (type)
        {
            case GL_INT: m_Parameters.AddValueParam(nameId, location, arraySize, 1, 1, -1, nullptr); break;
            case GL_INT_VEC2: m_Parameters.AddValueParam(nameId, location, arraySize, 1, 2, -1, nullptr); break;
            case GL_INT_VEC3: m_Parameters.AddValueParam(nameId, location, arraySize, 1, 3, -1, nullptr); break;
            case GL_INT_VEC4: m_Parameters.AddValueParam(nameId, location, arraySize, 1, 4, -1, nullptr); break;
            case GL_BOOL: m_Parameters.AddValueParam(nameId, location, arraySize, 2, 1, -1, nullptr); break;
            case GL_BOOL_VEC2: m_Parameters.AddValueParam(nameId, location, arraySize, 2, 2, -1, nullptr); break;
            case GL_BOOL_VEC3: m_Parameters.AddValueParam(nameId, location, arraySize, 2, 3, -1, nullptr); break;
            case GL_BOOL_VEC4: m_Parameters.AddValueParam(nameId, location, arraySize, 2, 4, -1, nullptr); break;
            case GL_FLOAT: m_Parameters.AddValueParam(nameId, location, arraySize, 0, 1, -1, nullptr); break;
            case GL_FLOAT_VEC2: m_Parameters.AddValueParam(nameId, location, arraySize, 0, 2, -1, nullptr); break;
            case GL_FLOAT_VEC3: m_Parameters.AddValueParam(nameId, location, arraySize, 0, 3, -1, nullptr); break;
            case GL_FLOAT_VEC4: m_Parameters.AddValueParam(nameId, location, arraySize, 0, 4, -1, nullptr); break;
            case GL_FLOAT_MAT3:
                m_Parameters.AddMatrixParam(name.c_str(), nameId, location, arraySize, 0, 3, 3, -1, 1, nullptr);
                break;
            case GL_FLOAT_MAT4:
                m_Parameters.AddMatrixParam(name.c_str(), nameId, location, arraySize, 0, 4, 4, -1, 1, nullptr);
                break;
            case GL_SAMPLER_2D:
            case GL_SAMPLER_2D_SHADOW:
            case GL_SAMPLER_2D_RECT: dim = kTexDim2D; break;
            case GL_SAMPLER_3D: dim = kTexDim3D; break;
            case GL_SAMPLER_CUBE: dim = kTexDimCUBE; break;
            default: break;
        }
        if (dim == kTexDimNone)
            continue;
        // Units are handed out in the order GL lists the samplers, so the first two get units 0
        // and 1 whatever their names. The unit is stored in the program object, so setting it once
        // here is enough, but it needs this program to be current.
        m_Parameters.AddTextureParam(nameId, unit, -1, dim, nullptr);
        glUniform1i(location, unit);
        ++unit;
    }
    m_Parameters.CalculateValuesSize();
    // One entry per value parameter, at the same position as in the parameter list. An empty entry
    // matches no real upload, so the first values always reach GL.
    m_ValueCache.assign(m_Parameters.GetValueParams().size(), std::vector<uint32_t>());

    // Attributes: built-in names by the table, the others on the generic slots.
    ChannelAssigns& channels = output.CreateChannelAssigns();
    GLint attributes = 0;
    glGetProgramiv(m_Program, GL_ACTIVE_ATTRIBUTES, &attributes);
    for (GLint i = 0; i < attributes; ++i)
    {
        char name[1024] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(m_Program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        int slot = -1;
        const char* channelName = "";
        if (std::strncmp(name, "gl_", 3) != 0)
            slot = 12 + glGetAttribLocation(m_Program, name);
        else
        {
            for (const BuiltinAttribute& builtin : kBuiltinAttributes)
                if (std::strncmp(name, builtin.name, std::strlen(builtin.name)) == 0)
                {
                    slot = builtin.slot;
                    channelName = builtin.channel;
                }
            // A gl_ attribute missing from the table is reported and left unbound; the rest of the
            // program is still set up.
            if (slot < 0)
            {
                ErrorString((std::string("Unrecognized vertex attribute: ") + name).c_str());
                continue;
            }
        }
        const int channel = *channelName != 0 ? ShaderChannelFromName(channelName) : -1;
        if (channel >= 0 && slot >= 0)
            channels.Bind(channel, slot);
    }
    // Units were assigned without a limit above, so a program with more samplers than the hardware
    // has units is marked unsupported here.
    if (int(m_Parameters.GetTextureParams().size()) > GetGraphicsCapabilities().maxTexUnits)
        m_NotSupported = 1;
    // The caller packs values by its own copy of the parameters while ApplyValues decodes them by
    // m_Parameters, so positions and counts in the two must stay identical.
    GpuProgramParameters& outParams = output.CreateParams();
    outParams = m_Parameters;
}

// Handles already zeroed by a failed check are skipped. A context of the share group has to be
// current for the deletions to take effect.
GlslGpuProgram::~GlslGpuProgram()
{
    for (GLuint* handle : {&m_Vertex, &m_Fragment})
        if (*handle != 0)
            glDeleteShader(*handle);
    if (m_Program != 0)
        glDeleteProgram(m_Program);
}

namespace
{
// The packed buffer sorts its values: scalars, then vectors, then matrices.
enum { kValueScalar = 0, kValueVector = 1, kValueMatrix = 2 };
// Sizes in the packed buffer, not in the shader: a vector takes four floats even for a vec2, and a
// matrix takes sixteen even when the uniform is 3 x 3.
const uint32_t kValueElementBytes[3] = {4, 16, 64};

// True when the words equal the cached ones (counts of at most 64 words); else the cache takes them.
bool SameAsCached(std::vector<uint32_t>& cache, const void* words, uint32_t count)
{
    // The limit bounds the cost of comparing. An array of four 4 x 4 matrices is 64 words and is
    // compared; one of five is 80 words and counts as changed every time, though the cache still
    // takes it.
    if (count <= 64 && cache.size() == count && std::memcmp(cache.data(), words, size_t(count) * 4) == 0)
        return true;
    const uint32_t* begin = static_cast<const uint32_t*>(words);
    cache.assign(begin, begin + count);
    return false;
}
}  // namespace

// Refreshes just the camera matrices whose bits are set in changed, for a view or projection that
// moved after the pass values were uploaded. The program must be the current one, since glUniform
// calls act on that.
void GlslGpuProgram::ApplyCameraMatrices(const BuiltinShaderParamValues& builtins, uint32_t changed)
{
    const GpuValueParameterList& values = m_Parameters.GetValueParams();
    if (!m_CameraMatricesFound)
    {
        // The search runs once per program. It records pairs of matrix index and parameter
        // position, plus a mask that lets later calls leave early when none of the program's
        // matrices changed.
        for (size_t position = 0; position < values.size(); ++position)
        {
            const int index = CameraMatrixOfParam(values[position]);
            if (index < 0)
                continue;
            m_CameraMatrices.emplace_back(index, position);
            m_CameraMatrixBits |= 1u << index;
        }
        m_CameraMatricesFound = true;
    }
    if (!(changed & m_CameraMatrixBits))
        return;
    for (const auto& [builtin, position] : m_CameraMatrices)
    {
        if (!(changed & (1u << builtin)))
            continue;
        const GpuProgramValueParameter& p = values[position];
        const float* source = builtins.GetMatrixParam(builtin);
        // The per-parameter cache learns the upload, so that a later pass's values are compared
        // with what GL holds.
        std::vector<uint32_t>& cache = m_ValueCache[position];
        if (p.rows == 4 && p.columns == 4)
        {
            glUniformMatrix4fv(p.index, 1, GL_FALSE, source);
            cache.assign(reinterpret_cast<const uint32_t*>(source), reinterpret_cast<const uint32_t*>(source) + 16);
        }
        else if (p.rows == 3 && p.columns == 3)
        {
            float reduced[9];
            // Takes the upper left 3 x 3 part column by column: column 1 is read from floats 4 to
            // 6 and written to floats 3 to 5. The fourth float of each column is dropped.
            for (int c = 0; c < 3; ++c)
                std::memcpy(reduced + c * 3, source + c * 4, 12);
            glUniformMatrix3fv(p.index, 1, GL_FALSE, reduced);
            cache.assign(reinterpret_cast<const uint32_t*>(reduced), reinterpret_cast<const uint32_t*>(reduced) + 9);
        }
    }
}

// Decodes a run of entries, each a 32-bit header followed by its data, and uploads them to the
// current program. Returns the position just past the end marker, where the texture parameters
// begin. With compareValues false the cache is neither consulted nor updated.
const uint8_t* GlslGpuProgram::ApplyValues(const uint8_t* cursor, bool compareValues)
{
    const GpuValueParameterList& values = m_Parameters.GetValueParams();
    const uint32_t scalars = m_Parameters.GetScalarCount(), vectors = m_Parameters.GetVectorCount();
    for (;;)
    {
        uint32_t header;
        std::memcpy(&header, cursor, 4);
        cursor += 4;
        if (header == 0xffff)
            break;
        // The high half is the element count and the low half the position in the value list:
        // header 0x00020003 means two elements for parameter 3. The end marker is a count of 0 at
        // position 0xffff.
        const uint32_t count = header >> 16, position = header & 0xffff;
        // The list is ordered by kind, so the position alone tells the element size. With two
        // scalars and three vectors, positions 0 and 1 are scalars, 2 to 4 vectors and 5 onwards
        // matrices.
        const int kind = position < scalars ? kValueScalar : position < scalars + vectors ? kValueVector : kValueMatrix;
        const float* source = reinterpret_cast<const float*>(cursor);
        // The cursor moves on before the entry is judged, because skipping an unusable entry must
        // still step over its data or the next header would be misread.
        cursor += size_t(count) * kValueElementBytes[kind];
        if (position >= values.size() || count == 0 || values[position].index < 0)
            continue;
        const GpuProgramValueParameter& p = values[position];
        std::vector<uint32_t>& cache = m_ValueCache[position];
        if (kind == kValueMatrix)
        {
            if (p.rows == 4 && p.columns == 4)
            {
                if (!(compareValues && SameAsCached(cache, source, count * 16)))
                    glUniformMatrix4fv(p.index, GLsizei(count), GL_FALSE, source);
            }
            else if (p.rows == 3 && p.columns == 3)
            {
                // Matrices arrive as sixteen floats each, while glUniformMatrix3fv wants nine
                // tightly packed, so each element is reduced into a temporary array. The cache
                // compares that reduced form.
                std::vector<float> reduced(size_t(count) * 9);
                for (uint32_t e = 0; e < count; ++e)
                    for (int c = 0; c < 3; ++c)
                        std::memcpy(&reduced[e * 9 + size_t(c) * 3], source + e * 16 + size_t(c) * 4, 12);
                if (!(compareValues && SameAsCached(cache, reduced.data(), count * 9)))
                    glUniformMatrix3fv(p.index, GLsizei(count), GL_FALSE, reduced.data());
            }
            continue;
        }
        // Packed vectors have a stride of four floats, but glUniform*fv expects no gaps. For three
        // vec2 elements, floats 0-1, 4-5 and 8-9 are gathered into six consecutive ones.
        const uint32_t components = kind == kValueScalar ? 1 : std::clamp<uint32_t>(p.columns, 1, 4);
        const uint32_t stride = kind == kValueScalar ? 1 : 4;
        std::vector<float> packed(size_t(count) * components);
        for (uint32_t e = 0; e < count; ++e)
            std::memcpy(&packed[size_t(e) * components], source + size_t(e) * stride, components * 4);
        // Int and bool parameters travel as floats and are converted here, truncating towards
        // zero, so 2.9 becomes 2. The cache stores the converted words, so a change that vanishes
        // in the conversion causes no upload.
        if (p.type != 0)
        {
            std::vector<GLint> ints(packed.size());
            for (size_t i = 0; i < packed.size(); ++i)
                ints[i] = GLint(packed[i]);
            if (compareValues && SameAsCached(cache, ints.data(), uint32_t(ints.size())))
                continue;
            switch (components)
            {
                case 1: glUniform1iv(p.index, GLsizei(count), ints.data()); break;
                case 2: glUniform2iv(p.index, GLsizei(count), ints.data()); break;
                case 3: glUniform3iv(p.index, GLsizei(count), ints.data()); break;
                default: glUniform4iv(p.index, GLsizei(count), ints.data()); break;
            }
            continue;
        }
        if (compareValues && SameAsCached(cache, packed.data(), uint32_t(packed.size())))
            continue;
        switch (components)
        {
            case 1: glUniform1fv(p.index, GLsizei(count), packed.data()); break;
            case 2: glUniform2fv(p.index, GLsizei(count), packed.data()); break;
            case 3: glUniform3fv(p.index, GLsizei(count), packed.data()); break;
            default: glUniform4fv(p.index, GLsizei(count), packed.data()); break;
        }
    }
    return cursor;
}

// ---- the device ---------------------------------------------------------------------------------

GfxDeviceGL::GfxDeviceGL()
{
    m_Renderer = kGfxRendererOpenGL;
    // Zero is a real binding meaning no texture, so ~0u is used for units whose binding is
    // unknown.
    std::fill(std::begin(m_UnitTextures), std::end(m_UnitTextures), ~0u);
}

// Brings the device up in a fixed order: context, GL entry points, capabilities, then state and
// back buffers. Each step uses what the earlier ones produced, and false means the caller should
// delete the device.
bool GfxDeviceGL::Init()
{
    SetGLWindowClassName(u"WindowGLClassName");
    if (CreateMasterGraphicsContext(kGLContextLevelLegacy) == 0)
        return false;
    GraphicsContextHandle master = GetMasterGraphicsContext();
    if (master == nullptr)
        return false;
    SetActiveGraphicsContext(master);
    // The device is not notified, because it has neither entry points nor capabilities yet to
    // re-synchronise itself with.
    MakeGraphicsContextCurrent(master, true, 0);
    // Headless, GLEW finds no GLX display after it has loaded the GL entry points; that is enough here.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
    {
        printf_console("OPENGL: glewInit failed: %s\n", reinterpret_cast<const char*>(glewGetErrorString(result)));
        // The destructor does nothing while m_Context is null, so the master made above has to be
        // removed here.
        DestroyMasterGraphicsContext();
        return false;
    }

    GLDriverDescription driver;
    auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        return value != nullptr ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    driver.version = text(GL_VERSION);
    driver.renderer = text(GL_RENDERER);
    driver.vendor = text(GL_VENDOR);
    driver.extensions = text(GL_EXTENSIONS);
    driver.getInteger = [](unsigned name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        // Asking for a limit the driver does not know raises an error and leaves value at 0.
        // Reading the error clears it, so that it is not blamed on a later call.
        glGetError();
        return int(value);
    };
    GLint formatCount = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formatCount);
    driver.compressedFormats.resize(size_t(std::max(formatCount, 0)));
    if (formatCount > 0)
        glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, driver.compressedFormats.data());
    GLboolean stereo = GL_FALSE;
    glGetBooleanv(GL_STEREO, &stereo);
    driver.stereo = stereo == GL_TRUE;
    const char* memorySource = "";
    driver.videoMemoryMB = float(GetVideoMemoryMB(nullptr, &memorySource));
    driver.videoMemorySource = memorySource != nullptr ? memorySource : "";
    GetPrimaryDisplayDeviceIds(driver.vendorID, driver.rendererID);
    // ResetState below loops over limits filled in here, such as the texture coordinate sets and
    // vertex attributes, so this has to come first.
    FillGLGraphicsCaps(driver, GetGraphicsCapabilities(), GetGraphicsCapsGL());
    EnableGLDebugOutput();

    // A non-null value also marks the initialisation as far enough along for the destructor to
    // have something to tear down.
    m_Context = GetCurrentGLContextHandle();
    ResizeGLDisplayRecords(m_Displays);
    ResetState();
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferDepth = AllocRenderSurface(false);
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
    {
        surface->backBuffer = true;
        // The surfaces stand for the window's own buffers; their size is unknown until
        // UpdateBackBufferSize reads it from the window, and stays 0 if there is none.
        surface->width = surface->height = 0;
    }
    UpdateBackBufferSize(master);
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
    // Sent last, so that plugins meet a device with its capabilities, state and active targets in
    // place.
    InvokeGfxDeviceEventCallbacks(this, m_Renderer, kGfxDeviceEventInitialize);
    return true;
}

// Tears down in reverse dependence: plugins hear of it while everything still exists, GL objects
// are deleted while a context remains, and the master context goes last. A device whose Init
// failed returns at once.
GfxDeviceGL::~GfxDeviceGL()
{
    if (m_Context == nullptr)
        return;
    InvokeGfxDeviceEventCallbacks(this, m_Renderer, kGfxDeviceEventShutdown);
    DestroyGLDisplayWindows(m_Displays);
    // Entries that do not own their texture name merely refer to one made elsewhere, so their GL
    // texture is left alone.
    for (auto& entry : m_Textures)
        if (entry.second.ownsName)
            glDeleteTextures(1, &entry.second.name);
    m_Textures.clear();
    for (GLuint framebuffer : {m_TargetFramebuffer, m_ResolveFramebuffer})
        if (framebuffer != 0)
            glDeleteFramebuffers(1, &framebuffer);
    m_Declarations.Clear();
    ReleaseStates(m_BlendStates);
    ReleaseStates(m_DepthStates);
    ReleaseStates(m_StencilStates);
    ReleaseStates(m_RasterStates);
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
        if (surface != nullptr)
            DeallocRenderSurface(surface);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    DestroyMasterGraphicsContext();
}

GfxDevice* CreateGfxDeviceGL()
{
    GfxDeviceGL* device = QORVA_NEW_ALIGNED(GfxDeviceGL, kMemGfxDevice, 16)();
    if (!device->Init())
    {
        // Init has already removed the master in its own failure path, so deleting the object is
        // all that remains.
        QORVA_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// Brings GL and the cached values to one known state. Null state pointers and -1 make the next
// setters issue their calls even for a state that was set before. Needs a current context and
// filled capabilities.
void GfxDeviceGL::ResetState()
{
    m_Blend = nullptr;
    m_Depth = nullptr;
    m_Stencil = nullptr;
    m_Raster = nullptr;
    m_StencilRef = -1;
    m_CullInEffect = -1;
    m_ActiveUnit = -1;
    std::fill(std::begin(m_UnitTextures), std::end(m_UnitTextures), ~0u);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        glDisableClientState(array);
    for (int set = 0; set < GetGraphicsCapabilities().maxTexCoords; ++set)
    {
        // The texture coordinate array switch belongs to the selected client texture unit, so each
        // unit has to be selected before its array can be disabled.
        glClientActiveTexture(GL_TEXTURE0 + GLenum(set));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    for (int a = 0; a < GetGraphicsCapsGL().maxVertexAttributes; ++a)
        glDisableVertexAttribArray(GLuint(a));
    m_EnabledArrays = 0;
    glUseProgram(0);
    m_BoundProgram = 0;
    // Modelview is left selected on purpose: SetViewMatrix and SetWorldMatrix load their matrices
    // without choosing a mode.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    glActiveTexture(GL_TEXTURE0);
    m_ActiveUnit = 0;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    m_ArrayBuffer = m_ElementBuffer = 0;
    if (GetGraphicsCapsGL().hasSeamlessCubeMap)
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glEnable(GL_NORMALIZE);
    // The two winding flags outlive the reset, so GL is brought back to them rather than to a
    // default.
    ApplyFrontFace();
}

void GfxDeviceGL::InvalidateState()
{
    GfxDevice::InvalidateState();
    // Uniforms may no longer hold the camera matrices of this point in the frame, so all of them
    // are due at the next draw.
    m_CameraMatricesDirty = kAllCameraMatrices;
    ResetState();
}

void GfxDeviceGL::SetActiveContext(void* context)
{
    ActivateGraphicsContext(static_cast<GraphicsContextHandle>(context), 7);
    UpdateBackBufferSize(context);
}

// The back buffer is the size of the context's window: clears know a whole-target clear by it.
void GfxDeviceGL::UpdateBackBufferSize(void* context)
{
    GraphicsContextHandle handle = static_cast<GraphicsContextHandle>(context);
    // A missing handle, a context without a window or a failed query keeps the previous size.
    RECT rect{};
    if (handle == nullptr || handle->window == nullptr || !GetClientRect(handle->window, &rect))
        return;
    for (RenderSurfaceBase* surface : {m_BackBufferColor, m_BackBufferDepth})
        if (surface != nullptr)
        {
            surface->width = rect.right - rect.left;
            surface->height = rect.bottom - rect.top;
        }
}

void GfxDeviceGL::PresentFrame()
{
    // The extra displays' contexts have GL state of their own: after visiting them the cached state
    // no longer describes the context drawn with.
    if (SwapGLDisplayWindows(m_Displays))
        InvalidateState();
    // Whichever context is active was skipped among the extra displays, so it is presented exactly
    // once, here.
    PresentGraphicsContext(GetActiveGraphicsContext());
}

bool GfxDeviceGL::ActivateDisplay(int displayIndex) { return ActivateGLDisplayWindow(m_Displays, displayIndex); }

bool GfxDeviceGL::SetActiveDisplay(int displayIndex)
{
    if (!SetGLActiveDisplay(m_Displays, displayIndex))
        return false;
    // The display's context carries its own GL state, so the cache filled for the previous one
    // does not describe it. The viewport is set afterwards, for the same reason.
    InvalidateState();
    const GLDisplayRecord& display = m_Displays[static_cast<size_t>(displayIndex)];
    SetViewport(RectInt(0, 0, display.width, display.height));
    return true;
}
void GfxDeviceGL::Flush() { glFlush(); }
void GfxDeviceGL::FinishRendering() { glFinish(); }

// ---- state --------------------------------------------------------------------------------------

DeviceBlendState* GfxDeviceGL::CreateBlendState(const GfxBlendState& desc) { return Intern(m_BlendStates, desc); }
DeviceDepthState* GfxDeviceGL::CreateDepthState(const GfxDepthState& desc) { return Intern(m_DepthStates, desc); }
DeviceStencilState* GfxDeviceGL::CreateStencilState(const GfxStencilState& desc) { return Intern(m_StencilStates, desc); }
DeviceRasterState* GfxDeviceGL::CreateRasterState(const GfxRasterState& desc) { return Intern(m_RasterStates, desc); }

void GfxDeviceGL::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr || state == m_Blend)
        return;
    m_Blend = state;
    const GfxBlendState& b = state->sourceState;
    const uint8_t mask = b.renderTargetWriteMask;
    // The write mask runs from red in bit 3 down to alpha in bit 0: 15 writes all four channels
    // and 14 keeps the target's alpha.
    glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
    // One and zero for both color and alpha just replace the target, so blending is switched off.
    // The color mask was set before this test because it applies without blending too.
    const bool off = b.srcBlend == 1 && b.dstBlend == 0 && b.srcBlendAlpha == b.srcBlend && b.dstBlendAlpha == 0;
    if (off)
    {
        glDisable(GL_BLEND);
        return;
    }
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (caps.hasSeparateAlphaBlend)
        glBlendFuncSeparate(BlendFactor(b.srcBlend), BlendFactor(b.dstBlend), BlendFactor(b.srcBlendAlpha),
                            BlendFactor(b.dstBlendAlpha));
    else
        glBlendFunc(BlendFactor(b.srcBlend), BlendFactor(b.dstBlend));
    // Operation 0 is plain addition and needs no capability, 1 and 2 need subtraction, and 3 and 4
    // need min and max. Values above 4 pass because BlendOp turns them into addition.
    auto supported = [&](int op) {
        return op == 0 || op > 4 || ((op == 1 || op == 2) ? caps.hasBlendSub : caps.hasBlendMinMax);
    };
    if (supported(b.blendOp) && supported(b.blendOpAlpha))
    {
        if (caps.hasSeparateAlphaBlend)
            glBlendEquationSeparate(BlendOp(b.blendOp), BlendOp(b.blendOpAlpha));
        else
            glBlendEquation(BlendOp(b.blendOp));
    }
    glEnable(GL_BLEND);
}

void GfxDeviceGL::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr || state == m_Depth)
        return;
    m_Depth = state;
    // Function 0 stands for no depth test. GL writes no depth while the test is disabled, so the
    // depth mask set at the end has no effect in that case.
    if (state->sourceState.depthFunc == 0)
        glDisable(GL_DEPTH_TEST);
    else
    {
        glDepthFunc(Compare(state->sourceState.depthFunc));
        glEnable(GL_DEPTH_TEST);
    }
    glDepthMask(state->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGL::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is not part of the state object, so the same object with another
    // reference still has to be sent: going from reference 1 to 2 repeats the calls.
    if (state == nullptr || (state == m_Stencil && stencilRef == m_StencilRef))
        return;
    m_Stencil = state;
    m_StencilRef = stencilRef;
    const GfxStencilState& s = state->sourceState;
    if (!s.stencilEnable)
    {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    glStencilFuncSeparate(GL_FRONT, Compare(s.stencilFuncFront), stencilRef, s.readMask);
    glStencilOpSeparate(GL_FRONT, StencilOp(s.stencilFailOpFront), StencilOp(s.stencilZFailOpFront), StencilOp(s.stencilPassOpFront));
    glStencilFuncSeparate(GL_BACK, Compare(s.stencilFuncBack), stencilRef, s.readMask);
    glStencilOpSeparate(GL_BACK, StencilOp(s.stencilFailOpBack), StencilOp(s.stencilZFailOpBack), StencilOp(s.stencilPassOpBack));
    glStencilMask(s.writeMask);
}

// Combines the state's own settings with the device-wide overrides, so it is also called when only
// an override changed. A null state is ignored; the overrides then take effect with the next real
// state.
void GfxDeviceGL::ApplyRaster(const DeviceRasterState* state)
{
    if (state == nullptr)
        return;
    // A forced mode of 0 or more replaces the state's cull mode, and a negative one leaves it in
    // charge. The value in effect is cached apart from the state pointer, because either source
    // can change it.
    const int cull = m_ForceCull >= 0 ? m_ForceCull : state->sourceState.cullMode;
    if (cull != m_CullInEffect)
    {
        m_CullInEffect = cull;
        if (cull == 0)
            glDisable(GL_CULL_FACE);
        else
        {
            glCullFace(cull == 1 ? GL_FRONT : GL_BACK);
            glEnable(GL_CULL_FACE);
        }
    }
    // The global bias (shadow casters) is added to every state's.
    const float factor = state->sourceState.slopeScaledDepthBias + m_GlobalSlopeDepthBias;
    const float units = float(state->sourceState.depthBias) + m_GlobalDepthBias;
    glPolygonOffset(factor, units);
    // The test is on the sums, so a state bias of -1 with a global bias of 1 cancels out and
    // switches the offset off.
    if (factor != 0.0f || units != 0.0f)
        glEnable(GL_POLYGON_OFFSET_FILL);
    else
        glDisable(GL_POLYGON_OFFSET_FILL);
}

void GfxDeviceGL::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    // SetRasterState ignores an unchanged pointer, so a new global bias would not reach GL without
    // this.
    ApplyRaster(m_Raster);
}

void GfxDeviceGL::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_Raster)
        return;
    m_Raster = state;
    ApplyRaster(state);
}

void GfxDeviceGL::ApplyFrontFace()
{
    // Equal flags give clockwise and different flags counter-clockwise. A mirrored object reverses
    // its winding and so does the user flag, so with both set the two reversals cancel and the
    // result is the same as with neither.
    glFrontFace(m_UserBackface == m_OddNegativeScale ? GL_CW : GL_CCW);
}

void GfxDeviceGL::SetUserBackfaceMode(bool enable)
{
    m_UserBackface = enable;
    ApplyFrontFace();
}

void GfxDeviceGL::SetOddNegativeScale(bool odd)
{
    m_OddNegativeScale = odd;
    ApplyFrontFace();
}

void GfxDeviceGL::SetForceCullMode(int mode)
{
    if (mode == m_ForceCull)
        return;
    m_ForceCull = mode;
    ApplyRaster(m_Raster);
}

void GfxDeviceGL::SetWireframe(bool enable)
{
    m_Wireframe = enable;
    if (enable)
    {
        // GL keeps separate offset switches for filled and line polygons; this one lets the offset
        // from ApplyRaster act on wireframe as well.
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        glDisable(GL_POLYGON_OFFSET_LINE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

void GfxDeviceGL::SetSRGBWrite(bool enable)
{
    if (!GetGraphicsCapsGL().hasSRGBReadWrite)
        return;
    m_SRGBWrite = enable;
    if (enable)
        glEnable(GL_FRAMEBUFFER_SRGB);
    else
        glDisable(GL_FRAMEBUFFER_SRGB);
}

// GL applies the color and depth write masks to clears, so they are opened first. The matching
// cached state is then forgotten, otherwise setting the same state again would be skipped and the
// masks would stay open.
void GfxDeviceGL::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    GLbitfield bits = 0;
    if (clearFlags & kGfxClearColor)
    {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_Blend = nullptr;
        glClearColor(color.r, color.g, color.b, color.a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        glDepthMask(GL_TRUE);
        m_Depth = nullptr;
        glClearDepth(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearStencil)
    {
        glClearStencil(GLint(stencil));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits != 0)
        glClear(bits);
}

void GfxDeviceGL::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::SetScissorRect(const RectInt& rect)
{
    // The enable is tracked to save a call, but the rectangle is always sent.
    if (!m_ScissorEnabled)
    {
        glEnable(GL_SCISSOR_TEST);
        m_ScissorEnabled = true;
    }
    m_Scissor = rect;
    glScissor(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGL::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    glDisable(GL_SCISSOR_TEST);
    m_ScissorEnabled = false;
}

void GfxDeviceGL::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinMatricesDirty = true;
    m_CameraMatricesDirty |= kCameraMatricesOfProjection;
    GfxDevice::SetProjectionMatrix(matrix);
    m_Projection = matrix;
    // The mode is switched back right after the load, since the view and world setters assume
    // modelview is selected.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(matrix.GetPtr());
    glMatrixMode(GL_MODELVIEW);
}

void GfxDeviceGL::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    // The combined matrix is recomputed by the base class, so programs that use it need a new
    // upload even if the view and projection bits were already handled.
    m_CameraMatricesDirty |= kCameraMatricesOfViewProjection;
}

// The device-form projection's flip changes the projection and the view-projection.
void GfxDeviceGL::SetInvertProjectionMatrix(bool invert)
{
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_BuiltinMatricesDirty = true;
    m_CameraMatricesDirty |= kCameraMatricesOfProjection;
}

void GfxDeviceGL::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinMatricesDirty = true;
    m_CameraMatricesDirty |= kCameraMatricesOfView;
    GfxDevice::SetViewMatrix(matrix);
    m_View = matrix;
    // A new view discards the previous world matrix, here and on the modelview stack, so the view
    // has to be set before the world.
    m_World.SetIdentity();
    glLoadMatrixf(matrix.GetPtr());
}

void GfxDeviceGL::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinMatricesDirty = true;
    GfxDevice::SetWorldMatrix(matrix);
    m_World = matrix;
    // Modelview becomes view times world, which transforms a vertex by the world first. Reloading
    // the view each time keeps the previous object's world from accumulating. Camera matrices do
    // not depend on the world, so their bits are not raised.
    glLoadMatrixf(m_View.GetPtr());
    glMultMatrixf(matrix.GetPtr());
}

// ---- buffers and draws --------------------------------------------------------------------------

GfxBuffer* GfxDeviceGL::CreateIndexBuffer()
{
    // No GL buffer exists yet; UpdateBuffer allocates the storage, and using the buffer before
    // that counts as a null buffer.
    BufferGL* buffer = QORVA_NEW(BufferGL, kMemGfxDevice)(kGfxBufferIndex);
    LinkBufferToList(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGL::CreateVertexBuffer()
{
    BufferGL* buffer = QORVA_NEW(BufferGL, kMemGfxDevice)(kGfxBufferVertex);
    LinkBufferToList(buffer);
    return buffer;
}

void GfxDeviceGL::BindArrayBuffer(uint32_t name)
{
    if (m_ArrayBuffer != name)
        glBindBuffer(GL_ARRAY_BUFFER, name);
    m_ArrayBuffer = name;
}

void GfxDeviceGL::BindElementBuffer(uint32_t name)
{
    if (!m_InsideFrame)
        m_ElementBuffer = ~0u;  // outside a frame someone else may have bound another
    if (m_ElementBuffer != name)
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    m_ElementBuffer = name;
}

// Closes an open write, which a non-zero mappedSize denotes. Memory-backed buffers have nothing to
// unmap, so for them clearing that size is enough.
void GfxDeviceGL::FinishWrite(BufferGL& buffer)
{
    if (buffer.glName == 0 && buffer.systemCopy.empty())
    {
        printf_console("OPENGL: attempt to use null buffer\n");
        return;
    }
    if (buffer.mappedSize == 0)
        return;
    if (buffer.glName != 0)
    {
        const GLenum target = buffer.kind == kGfxBufferIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
        // Unmapping acts on whatever is bound to the target, and other buffers may have been bound
        // since the mapping began.
        if (buffer.kind == kGfxBufferIndex)
            BindElementBuffer(buffer.glName);
        else
            BindArrayBuffer(buffer.glName);
        // The flush offset counts from the start of the mapped range, so 0 is right even for a
        // write in the middle of the buffer. The condition mirrors the access chosen in
        // BeginBufferWrite, as GL accepts this call only for explicitly flushed mappings.
        if (buffer.flushExplicit && GetGraphicsCapsGL().hasBufferRangeMapping)
            glFlushMappedBufferRange(target, 0, GLsizeiptr(buffer.mappedSize));
        glUnmapBuffer(target);
    }
    buffer.mappedSize = 0;
}

// A changed mode or size, or a buffer without storage, allocates anew; otherwise the contents are
// rewritten in place. Mode 4 keeps the data in system memory with no GL object, and the other
// modes use a GL buffer.
void GfxDeviceGL::UpdateBuffer(GfxBuffer* gfxBuffer, int, int mode, uint64_t size, const void* data, uint32_t)
{
    BufferGL& buffer = *static_cast<BufferGL*>(gfxBuffer);
    if (buffer.mappedSize != 0)
        FinishWrite(buffer);
    const bool fresh = (buffer.glName == 0 && buffer.systemCopy.empty()) || mode != buffer.mode || size != buffer.size;
    buffer.mode = mode;
    buffer.size = size;
    if (fresh)
    {
        if (mode == 4)
        {
            if (buffer.glName != 0)
                glDeleteBuffers(1, &buffer.glName);
            buffer.glName = 0;
            buffer.systemCopy.resize(size_t(size), 0);
            if (data != nullptr)
                std::memcpy(buffer.systemCopy.data(), data, size_t(size));
            return;
        }
        // Swapping with an empty vector really frees the memory. It must end up empty, because a
        // filled system copy makes the draw and write paths use client memory instead of the GL
        // buffer.
        std::vector<uint8_t>().swap(buffer.systemCopy);
        if (buffer.glName != 0)
        {
            // GL may hand out the deleted name again straight away. If the cache still held it,
            // binding the new buffer would be skipped although GL has nothing bound.
            if (m_ArrayBuffer == buffer.glName)
                m_ArrayBuffer = ~0u;
            if (m_ElementBuffer == buffer.glName)
                m_ElementBuffer = ~0u;
            glDeleteBuffers(1, &buffer.glName);
        }
        glGenBuffers(1, &buffer.glName);
        const GLenum target = buffer.kind == kGfxBufferIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
        if (buffer.kind == kGfxBufferIndex)
            BindElementBuffer(buffer.glName);
        else
            BindArrayBuffer(buffer.glName);
        glBufferData(target, GLsizeiptr(size), data, mode != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        // Dynamic storage created without data is expected to be filled through later writes,
        // which then flush explicitly.
        buffer.flushExplicit = mode != 0 && data == nullptr;
        return;
    }
    // With storage of the right size and mode in place, null data means there is nothing to
    // change.
    if (data == nullptr)
        return;
    if (void* out = BeginBufferWrite(gfxBuffer, 0, size))
    {
        std::memcpy(out, data, size_t(size));
        EndBufferWrite(gfxBuffer, size);
    }
}

// Returns a pointer through which the caller fills the range, or null on an empty or oversized
// range or a failed mapping. A successful call must be paired with EndBufferWrite before the
// buffer is drawn from; a write still open is closed first.
void* GfxDeviceGL::BeginBufferWrite(GfxBuffer* gfxBuffer, uint64_t offset, uint64_t size)
{
    BufferGL& buffer = *static_cast<BufferGL*>(gfxBuffer);
    if (buffer.glName == 0 && buffer.systemCopy.empty())
    {
        printf_console("GL: attempt to use null buffer\n");
        return nullptr;
    }
    if (buffer.mappedSize != 0)
        FinishWrite(buffer);
    // Size 0 asks for the rest of the buffer: with 1000 bytes and offset 200 it becomes 800. At
    // offset 1000 nothing is left and the call returns null.
    if (size == 0)
        size = buffer.size > offset ? buffer.size - offset : 0;
    if (offset + size > buffer.size || size == 0)
        return nullptr;
    buffer.mappedOffset = offset;
    buffer.mappedSize = size;
    if (!buffer.systemCopy.empty())
        return buffer.systemCopy.data() + offset;
    const GLenum target = buffer.kind == kGfxBufferIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    if (buffer.kind == kGfxBufferIndex)
        BindElementBuffer(buffer.glName);
    else
        BindArrayBuffer(buffer.glName);
    void* pointer = nullptr;
    if (!GetGraphicsCapsGL().hasBufferRangeMapping)
    {
        // The older call maps the entire buffer, so the offset is added afterwards.
        uint8_t* whole = static_cast<uint8_t*>(glMapBuffer(target, GL_WRITE_ONLY));
        pointer = whole != nullptr ? whole + offset : nullptr;
    }
    else
    {
        const bool whole = offset == 0 && size == buffer.size;
        // Explicitly flushed buffers keep their old contents. The others declare the mapped bytes
        // disposable, so the driver need not wait for draws still reading them, and a write of the
        // whole buffer lets it discard all the storage.
        const GLbitfield access = buffer.flushExplicit ? GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT
                                  : whole             ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT
                                                      : GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
        pointer = glMapBufferRange(target, GLintptr(offset), GLsizeiptr(size), access);
    }
    // Without this the buffer would count as being written, and the next use would try to unmap
    // it.
    if (pointer == nullptr)
        buffer.mappedSize = 0;
    return pointer;
}

void GfxDeviceGL::EndBufferWrite(GfxBuffer* gfxBuffer, uint64_t)
{
    // The written size passed by the caller is not used; the full range opened by BeginBufferWrite
    // is what gets flushed.
    FinishWrite(*static_cast<BufferGL*>(gfxBuffer));
}

void GfxDeviceGL::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr)
        return;
    BufferGL* buffer = static_cast<BufferGL*>(gfxBuffer);
    // The name may be reused by GL after deletion, so a cached copy must not survive it. A
    // memory-backed buffer has name 0, and forgetting that costs at most one extra bind.
    if (m_ArrayBuffer == buffer->glName)
        m_ArrayBuffer = ~0u;
    if (m_ElementBuffer == buffer->glName)
        m_ElementBuffer = ~0u;
    buffer->listNode.RemoveFromList();
    if (buffer->mappedSize != 0)
        FinishWrite(*buffer);
    if (buffer->glName != 0)
        glDeleteBuffers(1, &buffer->glName);
    QORVA_DELETE(buffer, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGL::DeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    // Legacy GL has no declaration object, so the opaque handle is really a heap copy of the
    // layout. ReleaseVertexDeclaration and DrawBuffers cast it back, and all three must agree on
    // the type.
    VertexChannelsLayout* copy = QORVA_NEW(VertexChannelsLayout, kMemGfxDevice)(layout);
    return reinterpret_cast<VertexDeclaration*>(copy);
}

void GfxDeviceGL::DeclarationCache::ReleaseVertexDeclaration(VertexDeclaration* declaration)
{
    VertexChannelsLayout* layout = reinterpret_cast<VertexChannelsLayout*>(declaration);
    QORVA_DELETE(layout, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGL::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_Declarations.GetVertexDeclaration(layout);
}

// Points GL's arrays at the streams for the slots the program reads, then switches off arrays left
// over from the previous call. Slots without a channel, data or buffer are passed over. Starting
// each pointer at baseVertex stands in for a base vertex argument in the draw call.
void GfxDeviceGL::SetupVertexInput(const VertexStreamSource* streams, int streamCount, const VertexChannelsLayout& layout,
                                   const ChannelAssigns& channels, uint32_t baseVertex)
{
    uint32_t used = 0;
    bool colorSet = false;
    for (int slot = 0; slot < ChannelAssigns::kSlotCount; ++slot)
    {
        if (!(channels.targetMask & (1u << slot)))
            continue;
        const int channel = channels.slots[slot];
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        if (info.dimension == 0 || info.stream >= streamCount || streams[info.stream].buffer == nullptr)
            continue;
        const BufferGL& buffer = *static_cast<const BufferGL*>(streams[info.stream].buffer);
        if (buffer.glName == 0 && buffer.systemCopy.empty())
            continue;
        if (slot == 3)
        {
            printf_console("Warning: unspecified texcoord bound\n");
            continue;
        }
        // The pointer calls below capture the buffer bound at that moment. For a memory-backed
        // buffer the name is 0, which makes GL read the pointer as a client address.
        BindArrayBuffer(buffer.glName);
        const uint8_t* base = buffer.systemCopy.empty() ? nullptr : buffer.systemCopy.data();
        // With a GL buffer the base is null and the sum is a byte offset: channel offset 12, base
        // vertex 100 and stride 32 give 3212.
        const void* pointer = base + info.offset + size_t(baseVertex) * streams[info.stream].stride;
        const GLsizei stride = GLsizei(streams[info.stream].stride);
        const GLenum type = kVertexFormats[info.format < 5 ? info.format : 0];
        // Format 2 is GL_UNSIGNED_BYTE and is always passed as four components, whatever dimension
        // the layout states.
        const int size = info.format == 2 ? 4 : info.dimension;
        switch (slot)
        {
            case 0:
                glVertexPointer(size, type, stride, pointer);
                glEnableClientState(GL_VERTEX_ARRAY);
                break;
            case 1:
                glColorPointer(size, type, stride, pointer);
                glEnableClientState(GL_COLOR_ARRAY);
                colorSet = true;
                break;
            case 2:
                glNormalPointer(type, stride, pointer);
                glEnableClientState(GL_NORMAL_ARRAY);
                break;
            default:
                if (slot <= 11)
                {
                    // Slots 4 to 11 are texture coordinate sets, so slot 6 selects client unit 2.
                    glClientActiveTexture(GL_TEXTURE0 + GLenum(slot - 4));
                    glTexCoordPointer(size, type, stride, pointer);
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                }
                else if (slot - 12 < GetGraphicsCapsGL().maxVertexAttributes)
                {
                    // GL_TRUE normalises integer data, so an unsigned byte of 255 reaches the
                    // shader as 1.0; float data is unaffected.
                    glVertexAttribPointer(GLuint(slot - 12), size, type, GL_TRUE, stride, pointer);
                    glEnableVertexAttribArray(GLuint(slot - 12));
                }
                break;
        }
        used |= 1u << slot;
    }
    // Without a color array GL uses the current color, which is undefined after a draw that had
    // one enabled, so it is reset to white each time.
    if (!colorSet)
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // Slots enabled last time but not now. If slots 0, 1, 2 and 4 were on and only 0 and 4 are
    // used, the color and normal arrays get disabled; left on, they could make GL read through
    // outdated pointers.
    const uint32_t stale = m_EnabledArrays & ~used;
    for (int slot = 0; slot < ChannelAssigns::kSlotCount; ++slot)
    {
        if (!(stale & (1u << slot)))
            continue;
        if (slot <= 2)
            glDisableClientState(slot == 0 ? GL_VERTEX_ARRAY : slot == 1 ? GL_COLOR_ARRAY : GL_NORMAL_ARRAY);
        else if (slot <= 11)
        {
            glClientActiveTexture(GL_TEXTURE0 + GLenum(slot - 4));
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        else
            glDisableVertexAttribArray(GLuint(slot - 12));
    }
    m_EnabledArrays = used;
}

// Draws a list of ranges with the program bound earlier. A missing declaration, or an index buffer
// without storage, draws nothing. A null index buffer selects non-indexed drawing.
void GfxDeviceGL::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                              const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                              const ChannelAssigns& channels)
{
    if (declaration == nullptr)
        return;
    const VertexChannelsLayout& layout = *reinterpret_cast<const VertexChannelsLayout*>(declaration);
    const BufferGL* indices = static_cast<const BufferGL*>(indexBuffer);
    if (indices != nullptr && indices->glName == 0 && indices->systemCopy.empty())
        return;
    // The arrays start at each range's base vertex (ranges of one chunk of a shared buffer).
    uint32_t arraysBase = rangeCount > 0 ? ranges[0].baseVertex : 0;
    SetupVertexInput(streams, streamCount, layout, channels, arraysBase);
    if (indices != nullptr)
        BindElementBuffer(indices->glName);
    ApplyBuiltinTransformParams();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // The arrays are pointed again only when the base vertex changes, so neighbouring ranges
        // with the same one share the setup.
        if (range.baseVertex != arraysBase)
        {
            arraysBase = range.baseVertex;
            SetupVertexInput(streams, streamCount, layout, channels, arraysBase);
        }
        const GLenum topology = range.topology >= 0 && range.topology <= 5 ? kTopologies[range.topology] : GL_TRIANGLES;
        if (indices != nullptr)
        {
            const uint8_t* base = indices->systemCopy.empty() ? nullptr : indices->systemCopy.data();
            // Indices are 16 bits wide and the start is given in bytes, so index 300 lies at byte
            // 600. As with vertices, a null base turns the pointer into an offset within the bound
            // buffer.
            glDrawElements(topology, GLsizei(range.indexCount), GL_UNSIGNED_SHORT, base + range.firstIndexByte);
        }
        else
            glDrawArrays(topology, GLint(range.firstVertex), GLsizei(range.vertexCount));
    }
}

// ---- programs -----------------------------------------------------------------------------------

GpuProgram* GfxDeviceGL::CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize,
                                          CreateGpuProgramOutput& output)
{
    // Text programs (type 0) are two-stage GLSL here, as legacy GLSL programs (type 1) are.
    if (programType != 0 && programType != 1)
        return GfxDevice::CreateGpuProgram(programType, source, sourceSize, output);
    // The explicit length is used because the source bytes need not end in a null.
    const std::string text(reinterpret_cast<const char*>(source), sourceSize);
    GlslGpuProgram* program = QORVA_NEW(GlslGpuProgram, kMemGfxDevice)(text, output);
    // Building the program made it current: the bound program is no longer known.
    m_BoundProgram = ~0u;
    return program;
}

void GfxDeviceGL::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    GlslGpuProgram* glsl = static_cast<GlslGpuProgram*>(program);
    // Keeping the freed address would be risky: a new program could be allocated there, look
    // unchanged to SetShadersThreadable and miss its matrix upload.
    if (glsl == m_Program)
        m_Program = nullptr;
    if (glsl->GetProgram() == m_BoundProgram)
    {
        // GL postpones deleting a program that is in use, so it is released first.
        glUseProgram(0);
        m_BoundProgram = 0;
    }
    QORVA_DELETE(glsl, kMemGfxDevice);
}

void GfxDeviceGL::DestroyGpuProgramVariant(GpuProgramVariant* variant)
{
    if (variant != nullptr && variant->program != nullptr && variant->program == m_Program)
    {
        m_Program = nullptr;
        // Marking the binding unknown makes the next shader change call glUseProgram even if GL
        // reuses the same name.
        m_BoundProgram = ~0u;
    }
    DestroyGpuProgramVariantShared(*this, variant);
}

// Packs parameter values for all stages into one scratch buffer and passes pointers into it to
// SetShadersThreadable. Without parameter lists the programs are passed on bare and no values are
// uploaded.
void GfxDeviceGL::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                       const ShaderPropertySheet& properties, const ShaderPropertySheet* globals)
{
    m_ParameterScratch.clear();
    GpuProgram* prepared[kShaderTypeCount] = {};
    const GpuProgramParameters* preparedParameters[kShaderTypeCount] = {};
    size_t offsets[kShaderTypeCount] = {};
    if (programs != nullptr && parameters != nullptr)
        PrepareGpuProgramParametersForStages(programs, parameters, &properties, globals, m_BuiltinParamValues,
                                             m_ParameterScratch, prepared, preparedParameters, offsets);
    else if (programs != nullptr)
        std::copy(programs, programs + kShaderTypeCount, prepared);
    // The scratch buffer may move while it grows, so packing records offsets, and these become
    // pointers only once it is complete. An offset of SIZE_MAX means the stage has no data.
    const uint8_t* data[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
        if (prepared[i] != nullptr && parameters != nullptr && offsets[i] != SIZE_MAX)
            data[i] = m_ParameterScratch.data() + offsets[i];
    SetShadersThreadable(prepared, preparedParameters, data);
}

void GfxDeviceGL::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const*,
                                       const uint8_t* const* parameterData)
{
    // One linked GLSL program covers both stages, so only the vertex entry is looked at. A null
    // entry, another kind of program or one with no GL name unbinds the current program.
    GpuProgram* vertex = programs != nullptr ? programs[kShaderVertex] : nullptr;
    GlslGpuProgram* program = vertex != nullptr && vertex->m_Value == 1 ? static_cast<GlslGpuProgram*>(vertex) : nullptr;
    if (program != nullptr && program->GetProgram() == 0)
        program = nullptr;
    const GLuint name = program != nullptr ? program->GetProgram() : 0;
    if (name != m_BoundProgram)
    {
        glUseProgram(name);
        m_BoundProgram = name;
    }
    if (program != m_Program)
    {
        m_BuiltinMatricesDirty = true;  // the new program's built-in matrices are not set yet
        // A program bound without values keeps the camera matrices of its last application.
        m_CameraMatricesDirty = kAllCameraMatrices;
    }
    // Recorded even without parameter data, so that the next draw can still upload matrices to it.
    m_Program = program;
    if (program == nullptr)
        return;
    const uint8_t* cursor = parameterData != nullptr ? parameterData[kShaderVertex] : nullptr;
    if (cursor == nullptr)
        return;
    cursor = program->ApplyValues(cursor, !GetGraphicsCapsGL().uploadParametersAlways);
    // The values were packed from the camera matrices of this point of the frame.
    m_CameraMatricesDirty = 0;
    // ApplyValues stopped right after the values, which is where the texture parameters start.
    ApplyTextureParamsFromBuffer(cursor, *this, kShaderVertex);
}

// Uploads property overrides to the program already bound, between a pass and its draws. It does
// nothing without a program, and leaves the matrix flags as they are.
void GfxDeviceGL::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (m_Program == nullptr)
        return;
    m_ParameterScratch.clear();
    m_Program->GetParameters().PrepareOverridingValues(properties, m_ParameterScratch);
    const uint8_t* cursor = m_Program->ApplyValues(m_ParameterScratch.data(), !GetGraphicsCapsGL().uploadParametersAlways);
    ApplyTextureParamsFromBuffer(cursor, *this, kShaderVertex);
}

// The bound program's built-in per-object matrices, from the device's world, view and projection.
void GfxDeviceGL::ApplyBuiltinTransformParams()
{
    // Without a program the fixed-function matrix stacks serve the draw, and the dirty flags stay
    // raised for the next one.
    if (m_Program == nullptr)
        return;
    // The view or the projection changed since the pass was applied: its camera matrices follow.
    if (m_CameraMatricesDirty != 0)
    {
        m_Program->ApplyCameraMatrices(m_BuiltinParamValues, m_CameraMatricesDirty);
        m_CameraMatricesDirty = 0;
    }
    if (!m_BuiltinMatricesDirty)
        return;
    const Matrix4x4f& view = *reinterpret_cast<const Matrix4x4f*>(m_BuiltinParamValues.GetMatrixParam(kShaderMatView));
    const Matrix4x4f& proj = *reinterpret_cast<const Matrix4x4f*>(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj));
    Matrix4x4f worldView;
    MultiplyMatrices4x4(view, m_WorldMatrix, worldView);
    // The bindings are, in order, world-view-projection, world-view, world, inverse world,
    // transposed world-view and inverse transposed world-view. A negative index means the program
    // does not use that matrix, so its product or inverse is not computed.
    for (int i = 0; i < kShaderInstanceMatrixCount; ++i)
    {
        const GpuProgramInstanceMatrixBinding& binding = m_Program->GetParameters().GetInstanceMatrixBinding(i);
        if (binding.index < 0)
            continue;
        Matrix4x4f m;
        switch (i)
        {
            case 0: MultiplyMatrices4x4(proj, worldView, m); break;
            case 1: m = worldView; break;
            case 2: m = m_WorldMatrix; break;
            case 3: Matrix4x4f::Invert_General3D(m_WorldMatrix, m); break;
            case 4:
                m = worldView;
                m.Transpose();
                break;
            default:
                Matrix4x4f::Invert_General3D(worldView, m);
                m.Transpose();
                break;
        }
        // A 3 x 3 uniform gets the first three floats of the first three columns, dropping
        // translation.
        if (binding.rows == 3)
        {
            float reduced[9];
            for (int c = 0; c < 3; ++c)
                std::memcpy(reduced + c * 3, m.GetPtr() + c * 4, 12);
            glUniformMatrix3fv(binding.index, 1, GL_FALSE, reduced);
        }
        else
            glUniformMatrix4fv(binding.index, 1, GL_FALSE, m.GetPtr());
    }
    // Cleared once all bindings are done, so further draws with the same object and program skip
    // the matrix work. The matrix setters and a program change raise it again.
    m_BuiltinMatricesDirty = false;
}
