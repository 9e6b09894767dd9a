/*
 * Turns one combined GLSL source into a linked GL program and feeds that program its uniform
 * values. Creation splits the source by stage, patches the texts, takes the program from the
 * binary cache or compiles and links it, and then reflects it into m_Parameters. That layout
 * drives the uploads: ApplyValues decodes a packed value stream by position in it, and
 * ApplyCameraMatrices sends just the camera matrices that changed. Loose uniforms go straight to
 * GL, with m_Shadow remembering small values already sent, while block members go into a CPU copy
 * that must be bound after writing.
 */
#include "GfxDevice/opengles/GpuProgramGLES.h"

#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GfxDeviceGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/opengles/GLSLReflectionGLES.h"
#include "GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "GfxDevice/opengles/UniformBuffersGLES.h"

#include "GfxDevice/IfdefSections.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// One vertex input under its two GLSL spellings. From the texture coordinates on, the target is
// one above the location, because the unused row takes up target 3 but has no location.
struct AttributeRow
{
    const char* legacy;
    const char* in;
    int location;
    int target;
    const char* channel;
};
const AttributeRow kAttributeRows[] = {
    {"_glesVertex", "in_POSITION0", 0, 0, "Vertex"},
    {"_glesColor", "in_COLOR0", 1, 1, "Color"},
    {"_glesNormal", "in_NORMAL0", 2, 2, "Normal"},
    {"_gles_unused__", "_gles_unused__", -1, 3, nullptr},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, 4, "TexCoord"},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, 5, "TexCoord1"},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, 6, "TexCoord2"},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, 7, "TexCoord3"},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, 8, "TexCoord4"},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, 9, "TexCoord5"},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, 10, "TexCoord6"},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, 11, "TexCoord7"},
};

// Needs a current API, as the pointer is dereferenced at once; the destructor, which may run
// without one, checks for that first.
ApiGLES& ProgramApi() { return *GetCurrentApiGLES(); }

std::string Trim(const std::string& text)
{
    const char* blanks = " \n\t\r";
    const size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

int CountOccurrences(const std::string& text, const char* what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Starts the compile without reading its status. CheckShader does that later, so program creation
// can issue all its stages before it asks for the first result.
GLuint CompileShader(GLenum type, const std::string& source)
{
    ApiGLES& api = ProgramApi();
    GLuint shader = api.glCreateShader(type);
    const char* text = source.c_str();
    api.glShaderSource(shader, 1, &text, nullptr);
    api.glCompileShader(shader);
    return shader;
}

// On failure the log goes to the console together with the source, and the shader object is
// deleted, so the caller must not attach it.
bool CheckShader(GLuint& shader, GLShaderStage stage, const std::string& source)
{
    ApiGLES& api = ProgramApi();
    GLint status = 0;
    api.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    api.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero in the log length, so a length of 1 means an empty log.
    if (length > 1)
    {
        std::string log(static_cast<size_t>(length), '\0');
        api.glGetShaderInfoLog(shader, length, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        printf_console("-------- Shader compilation failed\n");
        PrintSourceLines(source);
        printf_console("-------- failed compiling:\n");
        printf_console("%s\n", TranslateGLES::ShaderStageName(stage));
        printf_console("%s\n", log.c_str());
    }
    else
        ErrorString("GLSL compilation failed, no infolog provided");
    api.DeleteShader(shader);
    return false;
}

bool CheckProgram(GLuint& program)
{
    ApiGLES& api = ProgramApi();
    GLint status = 0;
    api.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint length = 0;
    api.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1)
    {
        std::string log(static_cast<size_t>(length), '\0');
        api.glGetProgramInfoLog(program, length, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        char text[2048];
        std::snprintf(text, sizeof(text), "-------- GLSL link error: %s\n\n", log.c_str());
        ErrorString(static_cast<const char*>(text));
    }
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    api.DeleteProgram(program);
    return false;
}

}  // namespace

GLuint CompileCheckedShaderGLES(GLenum type, int stage, const std::string& source)
{
    GLuint shader = CompileShader(type, source);
    if (!CheckShader(shader, static_cast<GLShaderStage>(stage), source))
        return 0;
    return shader;
}

// Shaders must be attached and attribute locations bound before the call, since linking fixes
// both. A failed program has been deleted by CheckProgram, and the caller's name is set to 0 to
// match.
bool LinkCheckedProgramGLES(GLuint& program)
{
    ProgramApi().glLinkProgram(program);
    if (CheckProgram(program))
        return true;
    program = 0;
    return false;
}

namespace
{
// Gives the table's inputs that occur in the vertex text their fixed locations and records which
// shader channel feeds them. The test is a plain text search, so a name inside a comment counts
// too. GL applies these locations at the next link, so this must run before it.
bool BindAttributeLocations(const std::string& vertex, GLuint program, ChannelAssigns& channels)
{
    ApiGLES& api = ProgramApi();
    const int limit = GetGraphicsCapsGLES().maxVertexAttributes;
    for (const AttributeRow& row : kAttributeRows)
    {
        for (const char* name : {row.legacy, row.in})
        {
            if (vertex.find(name) == std::string::npos || row.location < 0)
                continue;
            // Only an input the shader mentions can fail here. With a limit of 8,
            // _glesMultiTexCoord4 at location 7 fits, while _glesMultiTexCoord5 at 8 is refused.
            if (row.location >= limit)
            {
                ErrorString("Shader uses too many vertex attributes for this platform");
                return false;
            }
            api.glBindAttribLocation(program, static_cast<GLuint>(row.location), name);
            const int channel = row.channel ? ShaderChannelFromName(row.channel) : -1;
            if (channel >= 0)
                channels.Bind(channel, row.target);
        }
    }
    // A tessellated program's control-point position feeds the vertex target.
    if (CountOccurrences(vertex, "INTERNALTESSPOS") >= 2)
    {
        channels.Bind(kShaderChannelVertex, 0);
        api.glBindAttribLocation(program, 0,
                                 vertex.find("in_INTERNALTESSPOS0") != std::string::npos ? "in_INTERNALTESSPOS0"
                                                                                           : "_glesInternalTessPos");
    }
    // A single mention, such as a declaration that nothing reads, gets no tangent. Otherwise it
    // takes the first free target from 6 up: if the shader uses _glesMultiTexCoord2, which holds
    // target 6, but not _glesMultiTexCoord3, the tangent gets target 7 and location 6. This has to
    // follow the table loop, which fills the slots searched here.
    if (CountOccurrences(vertex, "TANGENT") >= 2)
    {
        int target = 6;
        while (target < 12 && channels.slots[target] != -1)
            ++target;
        if (target < 12)
        {
            channels.Bind(kShaderChannelTangent, target);
            api.glBindAttribLocation(program, static_cast<GLuint>(target - 1),
                                     vertex.find("in_TANGENT0") != std::string::npos ? "in_TANGENT0" : "_glesTANGENT");
        }
    }
    return true;
}

// Value kinds as the packed buffer sorts them.
enum { kScalar = 0, kVector = 1, kMatrix = 2 };
// Bytes one element takes in the packed stream, indexed by kind. A vector fills 16 bytes whatever
// its column count, and a matrix 64 even if the shader's is 3 x 3.
const uint32_t kElementBytes[3] = {4, 16, 64};

// The uniforms, samplers, uniform blocks and storage blocks of a linked program, in the engine's
// parameter layout.
void Reflect(GpuProgramGLES& program)
{
    GLSLProgramReflectionGLES reflection;
    ReflectGLSLProgram(ProgramApi(), program.m_Program, reflection);
    FillGpuProgramParameters(reflection, program.m_Parameters);
    // Bindings are kept in block order, so index b here must match constant buffer b in
    // m_Parameters; both upload paths rely on it.
    for (const GLSLBlockGLES& block : reflection.blocks)
        program.m_ConstantBufferBindings.push_back(block.binding);
    program.m_BufferSlots = reflection.bufferSlots;
    // One shadow per loose value parameter, empty at first, so that the first value is not
    // mistaken for one already sent.
    program.m_Shadow.assign(program.m_Parameters.GetValueParams().size(), std::vector<float>());
}
}  // namespace

void PrintSourceLines(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.find_first_not_of(" \t\r") != std::string::npos)
        {
            if (line.size() > 1023)
                line.resize(1023);
            printf_console("%s\n", line.c_str());
        }
        start = end + 1;
    }
}

// Cuts the text after its leading #version and #extension lines, so that new lines can go in
// without displacing #version, which GLSL wants first. For a #version line, an empty line and then
// void main, the head ends just before void. Scanning stops at the first other text, a comment
// included, and head plus tail gives back the whole source.
void SplitAfterDirectives(const std::string& source, std::string& head, std::string& tail)
{
    size_t i = 0;
    for (;;)
    {
        while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i])))
            ++i;
        if (i < source.size() && source[i] == '#' &&
            (source.compare(i + 1, 3, "ver") == 0 || source.compare(i + 1, 3, "ext") == 0))
        {
            while (i < source.size() && source[i] != '\n' && source[i] != '\r')
                ++i;
            continue;
        }
        break;
    }
    head = source.substr(0, i);
    tail = source.substr(i);
}

// Leaves patched untouched when it refuses the text, so the caller must go by the result and not
// by the string.
bool PatchVertexSource(const std::string& source, std::string& patched)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if (!caps.hasVertexTextures &&
        (source.find("texture2D") != std::string::npos || source.find("tex2D") != std::string::npos))
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return false;
    }
    patched = source;
    if (caps.isAdreno)
    {
        std::string head, tail;
        SplitAfterDirectives(patched, head, tail);
        patched = head + "#define QORVA_ADRENO_ES3 1\n" + tail;
    }
    return true;
}

// Each insertion splits the text anew and lands right after the directives, so the later one comes
// first: on an ES Adreno device the result can read directives, define, precision line, rest. The
// precision line matters because GLSL ES fragment shaders have no default precision for float.
std::string PatchFragmentSource(const std::string& source)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    std::string patched = source;
    std::string head, tail;
    if (caps.isES && patched.find("precision highp float") == std::string::npos &&
        patched.find("precision mediump float") == std::string::npos)
    {
        SplitAfterDirectives(patched, head, tail);
        patched = head + (caps.hasHighPrecisionFragment ? "precision highp float;\n" : "precision mediump float;\n") + tail;
    }
    if (caps.isAdreno)
    {
        SplitAfterDirectives(patched, head, tail);
        patched = head + "#define QORVA_ADRENO_ES3 1\n" + tail;
    }
    return patched;
}

namespace
{
// The vertices of the mesh each patch takes for the primitive the evaluation stage generates.
int PatchVerticesOfTessellationMode(GLint mode)
{
    switch (mode)
    {
        case GL_QUADS: return 4;
        case GL_ISOLINES: return 2;
        default: return 3;  // triangles, and a control stage without an evaluation stage
    }
}
}  // namespace

GpuProgramGLES::GpuProgramGLES()
{
    m_Value = kGpuProgramTypeGLSL;
}

void GpuProgramGLES::Use(ApiGLES& api) const
{
    const bool tessellated = IsTessellated();
    api.UseProgram(m_Program, tessellated);
    // The patch size is GL state and not part of the program, so it is set again whenever a
    // tessellated program is used.
    if (tessellated && GetGraphicsCapsGLES().hasTessellation)
        api.SetPatchVertices(m_PatchVertices);
}

// Without a current API there is nothing to delete through, so the GL names are simply let go.
GpuProgramGLES::~GpuProgramGLES()
{
    if (GetCurrentApiGLES() == nullptr)
        return;
    ApiGLES& api = ProgramApi();
    for (GLuint& shader : m_Shaders)
        api.DeleteShader(shader);
    api.DeleteProgram(m_Program);
}

// Failure still returns the object, so callers must look at m_NotSupported and not at the pointer.
// The output parameters are filled on success alone, though channel assigns may have been written
// before a later step fails.
GpuProgramGLES* CreateGpuProgramGLES(const std::string& source, CreateGpuProgramOutput& output, const char* shaderName)
{
    GpuProgramGLES* program = QORVA_NEW(GpuProgramGLES, kMemGfxDevice)();
    if (source.empty())
        return program;
    // Set up front and cleared by the last steps, so each early return after this leaves the
    // program marked.
    program->m_NotSupported = 1;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    ApiGLES& api = ProgramApi();

    std::string rest = source, remaining;
    std::string blocks[5];  // vertex, fragment, geometry, domain, hull
    const char* const kStages[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    for (int i = 0; i < 5; ++i)
    {
        // Each pass searches what the previous one left over. What remains after the fifth is put
        // in front of each stage's own text.
        blocks[i] = ExtractIfdefSections(kStages[i], rest, &remaining);
        rest = remaining;
    }
    std::string vertex = Trim(rest + blocks[0]);
    std::string fragment = Trim(rest + blocks[1]);
    // An optional stage without a section of its own stays empty, and the tests below read an
    // empty text as no such stage. Otherwise the shared text alone would be compiled as one.
    const std::string geometry = blocks[2].size() > 2 ? Trim(rest + blocks[2]) : std::string();
    const std::string domain = blocks[3].size() > 2 ? Trim(rest + blocks[3]) : std::string();
    const std::string hull = blocks[4].size() > 2 ? Trim(rest + blocks[4]) : std::string();
    if (caps.isES)
    {
        if (vertex.find("#version") == std::string::npos)
            vertex = "#version 100\n" + vertex;
        if (fragment.find("#version") == std::string::npos)
            fragment = "#version 100\n" + fragment;
    }

    bool ok = true;
    if ((!geometry.empty() && !caps.hasGeometryShaders) || ((!hull.empty() || !domain.empty()) && !caps.hasTessellation))
        ok = false;
    // The texts the driver compiles: a refused vertex stage has none.
    std::string patchedVertex, patchedFragment;
    bool vertexAccepted = false;
    if (ok)
    {
        vertexAccepted = PatchVertexSource(vertex, patchedVertex);
        patchedFragment = PatchFragmentSource(fragment);
    }
    // A program built before from the same compiled texts comes back from the binary cache; the key
    // is taken after the version line and the patches, so a binary made under other patches (another
    // GPU's define, another default precision) is never loaded for these.
    std::string cachePath;
    if (ok && caps.hasProgramBinary && IsProgramBinaryCacheReady())
    {
        cachePath = ProgramCacheFileName(patchedVertex, patchedFragment, geometry, hull, domain);
        GLuint cached = 0;
        if (LoadCachedProgram(cached, [&](GLuint p) { return BindAttributeLocations(vertex, p, output.CreateChannelAssigns()); },
                              cachePath))
            program->m_Program = cached;
    }

    // A cache hit skips compiling and linking but still goes through the queries and the
    // reflection below.
    const bool fromCache = program->m_Program != 0;
    if (ok && !fromCache)
    {
        if (vertexAccepted)
            program->m_Shaders[0] = CompileShader(GL_VERTEX_SHADER, patchedVertex);
        program->m_Shaders[1] = CompileShader(GL_FRAGMENT_SHADER, patchedFragment);
        if (!geometry.empty())
            program->m_Shaders[2] = CompileShader(GL_GEOMETRY_SHADER, geometry);
        if (!hull.empty())
            program->m_Shaders[3] = CompileShader(GL_TESS_CONTROL_SHADER, hull);
        if (!domain.empty())
            program->m_Shaders[4] = CompileShader(GL_TESS_EVALUATION_SHADER, domain);
        // From here on the order is that of m_Shaders: hull is 3 and domain 4, the reverse of
        // their places in blocks. Both tables and the array must agree on it.
        const std::string* sources[5] = {&patchedVertex, &patchedFragment, &geometry, &hull, &domain};
        const GLShaderStage stages[5] = {kGLStageVertex, kGLStageFragment, kGLStageGeometry, kGLStageTessControl,
                                         kGLStageTessEvaluation};
        // The loop does not stop at the first failure, so the log shows each stage that did not
        // compile.
        for (int i = 0; i < 5; ++i)
            if (program->m_Shaders[i] != 0 && !CheckShader(program->m_Shaders[i], stages[i], *sources[i]))
                ok = false;
    }
    if (ok && !fromCache)
    {
        GLuint name = api.glCreateProgram();
        // The hint takes effect at the next link, so it has to be set before glLinkProgram.
        if (caps.hasProgramBinaryRetrievableHint)
            api.glProgramParameteri(name, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
        for (int i : {0, 3, 4, 2, 1})
            if (program->m_Shaders[i] != 0 && program->m_Shaders[i] != GLuint(-1))
                api.glAttachShader(name, program->m_Shaders[i]);
        ChannelAssigns& channels = output.CreateChannelAssigns();
        if (!BindAttributeLocations(vertex, name, channels))
        {
            api.DeleteProgram(name);
            ok = false;
        }
        else
        {
            api.glLinkProgram(name);
            ok = CheckProgram(name);
            // m_Program is set only after a good link; CheckProgram has already deleted a failed
            // one.
            if (ok)
                program->m_Program = name;
            if (ok && !cachePath.empty())
                StoreCachedProgram(name, cachePath);
        }
    }
    if (ok)
    {
        program->m_HasGeometry = !geometry.empty();
        program->m_HasHull = !hull.empty();
        program->m_HasDomain = !domain.empty();
        // The patch size the draws need is the vertices GL reads from the mesh per patch: the
        // control stage's input, not what it writes (a hull may make ten control points of a
        // triangle). GLSL sizes the control stage's inputs by the largest patch, so the input is the
        // primitive the evaluation stage declares it tessellates.
        if (program->IsTessellated())
        {
            GLint mode = 0;
            // GL raises an error when this is asked of a program without an evaluation stage. Then
            // mode stays 0 and the patch size falls back to 3.
            if (program->m_HasDomain)
                api.glGetProgramiv(program->m_Program, GL_TESS_GEN_MODE, &mode);
            program->m_PatchVertices = PatchVerticesOfTessellationMode(mode);
        }
        if (program->m_HasGeometry)
        {
            GLint input = 0;
            api.glGetProgramiv(program->m_Program, GL_GEOMETRY_INPUT_TYPE, &input);
            switch (input)
            {
                case GL_POINTS: program->m_GeometryInput = 5; break;
                case GL_LINES: program->m_GeometryInput = 3; break;
                case GL_LINE_STRIP: program->m_GeometryInput = 4; break;
                case GL_TRIANGLES: program->m_GeometryInput = 0; break;
                case GL_TRIANGLE_STRIP: program->m_GeometryInput = 1; break;
                // GL_LINES_ADJACENCY and GL_TRIANGLES_ADJACENCY inputs end up here. The program
                // has linked by now, yet it is deleted and reported as failed.
                default:
                    ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
                    api.DeleteProgram(program->m_Program);
                    ok = false;
            }
        }
    }
    if (!ok)
    {
        printf_console("Note: Creation of internal variant of shader '%s' failed.\n", shaderName ? shaderName : "<unknown>");
        return program;
    }
    Reflect(*program);
    // The count is known only after reflection, so the object keeps its linked program here but
    // stays marked as unsupported.
    if (static_cast<int>(program->m_Parameters.GetTextureParams().size()) > caps.maxTextureUnits)
    {
        printf_console("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                       shaderName ? shaderName : "<unknown>");
        return program;
    }
    program->m_NotSupported = 0;
    GpuProgramParameters& outParams = output.CreateParams();
    outParams = program->m_Parameters;
    return program;
}

namespace
{
// A loose matrix uniform: 3 x 3 ones reduced, row arrays (flag 2) as vectors.
void UploadMatrixUniform(ApiGLES& api, const GpuProgramValueParameter& p, const float* values, uint32_t count)
{
    if (p.rows == 3)
    {
        // The source has 16 floats per matrix, four to a column, while GL wants nine packed
        // tightly, so each column drops its fourth float. For the second matrix's third column,
        // floats 24 to 26 go to 15 to 17.
        std::vector<float> reduced(size_t(count) * 9);
        for (uint32_t e = 0; e < count; ++e)
            for (int c = 0; c < 3; ++c)
                std::memcpy(&reduced[e * 9 + c * 3], values + e * 16 + c * 4, 12);
        if (p.flags & 2)
            api.glUniform3fv(p.index, static_cast<GLsizei>(count * 3), reduced.data());
        else
            api.glUniformMatrix3fv(p.index, static_cast<GLsizei>(count), GL_FALSE, reduced.data());
    }
    else if (p.flags & 2)
        api.glUniform4fv(p.index, static_cast<GLsizei>(count * 4), values);
    else
        api.glUniformMatrix4fv(p.index, static_cast<GLsizei>(count), GL_FALSE, values);
}
}  // namespace

// The argument changed has one bit per builtin matrix. The program's own camera matrices are
// looked up on the first call and kept, so a call that touches none of them returns before any GL
// work.
void GpuProgramGLES::ApplyCameraMatrices(GfxDeviceGLES& device, const BuiltinShaderParamValues& builtins, uint32_t changed)
{
    if (!m_CameraMatricesFound)
    {
        m_CameraMatrixBits = CollectCameraMatrixParams(m_Parameters, m_CameraMatrices);
        m_CameraMatricesFound = true;
    }
    if (!(changed & m_CameraMatrixBits))
        return;
    ApiGLES& api = device.GetApi();
    Use(api);  // the uniforms are the bound program's (a no-op when it is)
    const std::vector<GpuProgramConstantBuffer>& buffers = m_Parameters.GetConstantBuffers();
    uint32_t boundBuffers = 0;
    for (const CameraMatrixParam& entry : m_CameraMatrices)
    {
        if (!(changed & (1u << entry.builtin)))
            continue;
        const float* values = builtins.GetMatrixParam(entry.builtin);
        if (entry.constantBuffer < 0)
        {
            UploadMatrixUniform(api, entry.param, values, 1);
            continue;
        }
        const GpuProgramConstantBuffer& cb = buffers[size_t(entry.constantBuffer)];
        UniformBufferGLES& ub = device.GetUniformBuffers().Get(cb.nameId, cb.size);
        // A 3 x 3 matrix takes 48 bytes in a block: three columns, each padded to 16.
        ub.Write(entry.param.index, values, entry.param.rows == 3 ? 48 : 64);
        // Buffers below 32 are collected as bits and bound once after the loop, even when several
        // matrices landed in one. From 32 on the mask has no bit for them, so they are bound at
        // once.
        if (entry.constantBuffer < 32)
            boundBuffers |= 1u << entry.constantBuffer;
        else
            device.GetUniformBuffers().Bind(m_ConstantBufferBindings[size_t(entry.constantBuffer)], ub);
    }
    // A changed buffer reaches GL when it is bound again.
    for (size_t b = 0; b < buffers.size() && b < 32; ++b)
        if (boundBuffers & (1u << b))
            device.GetUniformBuffers().Bind(m_ConstantBufferBindings[b], device.GetUniformBuffers().Get(buffers[b].nameId, buffers[b].size));
}

// Empties the shadows but keeps one per parameter. An empty shadow differs in size from a real
// record, so the next value is sent even if it is unchanged.
void GpuProgramGLES::ResetValueShadow()
{
    for (std::vector<float>& shadow : m_Shadow)
        shadow.clear();
}

namespace
{
// Reads a record header: element count and parameter position; false at the section's end.
bool ReadRecord(const uint8_t*& cursor, uint32_t& count, uint32_t& position)
{
    uint32_t header;
    std::memcpy(&header, cursor, 4);
    cursor += 4;
    // The end marker has been consumed too, which leaves the cursor at the next section. For other
    // headers the count is in the high half: 0x00020005 means two elements for parameter 5.
    if (header == 0xffff)
        return false;
    count = header >> 16;
    position = header & 0xffff;
    return true;
}

// The 32-bit integer a packed float stands for: booleans 0 or 1, unsigned values not below 0.
GLint IntegerValue(int type, float value)
{
    if (type == kGLSLValueBool)
        return value != 0.0f ? 1 : 0;
    // The unsigned value travels in a GLint with its bits unchanged, so 3000000000 comes out right
    // when the caller casts it back to GLuint.
    if (type == kGLSLValueUInt)
        return static_cast<GLint>(value > 0.0f ? static_cast<GLuint>(value) : 0u);
    return static_cast<GLint>(value);
}

// Parameters are ordered by kind, scalars first. With 2 scalars and 3 vectors, position 1 is a
// scalar, 4 a vector and 5 a matrix.
int KindOf(uint32_t position, uint32_t scalars, uint32_t vectors)
{
    return position < scalars ? kScalar : position < scalars + vectors ? kVector : kMatrix;
}
}  // namespace

// Reads one section for loose uniforms and then one for each constant buffer, in m_Parameters
// order, each closed by the end marker. A buffer with nothing to set still needs its marker, or
// later sections are read against the wrong buffer. Returns the position just past the last
// section.
const uint8_t* GpuProgramGLES::ApplyValues(GfxDeviceGLES& device, const uint8_t* cursor)
{
    ApiGLES& api = device.GetApi();
    Use(api);
    // After a change of generation the shadow no longer vouches for what GL holds, so the values
    // are sent again.
    if (m_ShadowGeneration != device.GetStateGeneration())
    {
        ResetValueShadow();
        m_ShadowGeneration = device.GetStateGeneration();
    }
    const GpuValueParameterList& globals = m_Parameters.GetValueParams();
    const uint32_t scalars = m_Parameters.GetScalarCount(), vectors = m_Parameters.GetVectorCount();
    float packed[64 * 4];
    uint32_t count, position;
    while (ReadRecord(cursor, count, position))
    {
        const GpuProgramValueParameter& p = globals[position];
        const int kind = KindOf(position, scalars, vectors);
        const float* values = reinterpret_cast<const float*>(cursor);
        // The cursor moves on before the skips below, since the next header follows these values
        // whether they are used or not.
        cursor += size_t(count) * kElementBytes[kind];
        if (count == 0 || p.index < 0)
            continue;
        if (kind == kMatrix)
        {
            // Matrices have no shadow, so ApplyCameraMatrices can overwrite the same uniform
            // without leaving a stale one behind.
            UploadMatrixUniform(api, p, values, count);
            continue;
        }
        const uint32_t components = kind == kScalar ? 1 : p.columns;
        const uint32_t floats = count * components;
        const float* source = values;
        if (kind == kVector)
        {
            // The packed array holds 256 floats: 64 four-component vectors fit, and a record of 65
            // is skipped.
            if (floats > 64 * 4)
                continue;
            // The stream gives each vector 16 bytes, but GL wants them tight. For three-component
            // vectors, element 1 moves from floats 4 to 6 down to 3 to 5.
            for (uint32_t e = 0; e < count; ++e)
                std::memcpy(packed + e * components, values + e * 4, components * 4);
            source = packed;
        }
        // Records of up to 64 floats are compared bit by bit with the last ones sent, before any
        // integer conversion; longer ones are uploaded without a comparison.
        if (floats <= 64)
        {
            std::vector<float>& shadow = m_Shadow[position];
            if (shadow.size() == floats && std::memcmp(shadow.data(), source, floats * 4) == 0)
                continue;
            shadow.assign(source, source + floats);
        }
        if (p.type == kGLSLValueUInt)
        {
            GLuint uints[64 * 4];
            for (uint32_t i = 0; i < floats && i < 256; ++i)
                uints[i] = static_cast<GLuint>(IntegerValue(kGLSLValueUInt, source[i]));
            switch (components)
            {
                case 1: api.glUniform1uiv(p.index, static_cast<GLsizei>(count), uints); break;
                case 2: api.glUniform2uiv(p.index, static_cast<GLsizei>(count), uints); break;
                case 3: api.glUniform3uiv(p.index, static_cast<GLsizei>(count), uints); break;
                default: api.glUniform4uiv(p.index, static_cast<GLsizei>(count), uints); break;
            }
            continue;
        }
        if (p.type == kGLSLValueInt || p.type == kGLSLValueBool)
        {
            GLint ints[64 * 4];
            for (uint32_t i = 0; i < floats && i < 256; ++i)
                ints[i] = IntegerValue(p.type, source[i]);
            switch (components)
            {
                case 1: api.glUniform1iv(p.index, static_cast<GLsizei>(count), ints); break;
                case 2: api.glUniform2iv(p.index, static_cast<GLsizei>(count), ints); break;
                case 3: api.glUniform3iv(p.index, static_cast<GLsizei>(count), ints); break;
                default: api.glUniform4iv(p.index, static_cast<GLsizei>(count), ints); break;
            }
            continue;
        }
        switch (components)
        {
            case 1: api.glUniform1fv(p.index, static_cast<GLsizei>(count), source); break;
            case 2: api.glUniform2fv(p.index, static_cast<GLsizei>(count), source); break;
            case 3: api.glUniform3fv(p.index, static_cast<GLsizei>(count), source); break;
            default: api.glUniform4fv(p.index, static_cast<GLsizei>(count), source); break;
        }
    }

    // Constant buffers: the values are written into the buffer's CPU copy at their offsets.
    const std::vector<GpuProgramConstantBuffer>& buffers = m_Parameters.GetConstantBuffers();
    for (size_t b = 0; b < buffers.size(); ++b)
    {
        const GpuProgramConstantBuffer& cb = buffers[b];
        UniformBufferGLES& ub = device.GetUniformBuffers().Get(cb.nameId, cb.size);
        while (ReadRecord(cursor, count, position))
        {
            const GpuProgramValueParameter& p = cb.values[position];
            const int kind = KindOf(position, cb.scalarCount, cb.vectorCount);
            const uint8_t* values = cursor;
            cursor += size_t(count) * kElementBytes[kind];
            if (kind == kMatrix)
                ub.Write(p.index, values, count * (p.rows == 3 ? 48 : 64));
            else
            {
                // Array elements in a block lie 16 bytes apart, even scalars, while packed scalars
                // are 4 apart: element 2 of a scalar array is read at byte 8 and written at
                // p.index + 32. Only the element's own bytes are written, because another member
                // may lie right behind it.
                const uint32_t bytes = (kind == kScalar ? 1 : p.columns) * 4;
                for (uint32_t e = 0; e < count; ++e)
                {
                    // The shader reads integer bits for these types, so the packed floats are
                    // converted before they go into the copy.
                    if (p.type != kGLSLValueFloat)
                    {
                        GLint ints[4];
                        const float* f = reinterpret_cast<const float*>(values + e * kElementBytes[kind]);
                        for (uint32_t c = 0; c < bytes / 4; ++c)
                            ints[c] = IntegerValue(p.type, f[c]);
                        ub.Write(p.index + static_cast<int>(e * 16), ints, bytes);
                    }
                    else
                        ub.Write(p.index + static_cast<int>(e * 16), values + e * kElementBytes[kind], bytes);
                }
            }
        }
        // Binding comes after the writes, because it is what brings the changed copy to GL. It
        // happens even when the section had no records, so that each block of this program has its
        // own buffer bound.
        device.GetUniformBuffers().Bind(m_ConstantBufferBindings[b], ub);
    }
    return cursor;
}
