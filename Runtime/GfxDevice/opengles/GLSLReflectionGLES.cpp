/*
 * Asks the driver what a linked GLSL program contains and turns the answers into plain lists, then
 * into the parameter lists of a draw program. The order of the queries matters: uniform blocks and
 * atomic counter buffers are read first, because the uniforms refer to them by index, and storage
 * blocks come last, because they claim the counters found among the uniforms. Names are cleaned of
 * the generator's prefixes and suffixes on the way. Reflection also writes to the program, setting
 * block bindings and sampler units, so it must run with the program's context current.
 */
#include "GfxDevice/opengles/GLSLReflectionGLES.h"

#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/Instancing.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <algorithm>
#include <cstring>

namespace
{
// Includes the terminating zero, so a name of up to 1023 characters fits.
const int kMaxNameLength = 1024;
// Bindings above this are no storage-buffer table entries (the table grows to the largest binding).
const int kMaxStorageBinding = 4096;

// Searching backwards from position 0 can match at the start alone, so the rest of the text is not
// scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The length test comes first: without it the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Kind, columns and rows of a value type; false for types that are no values.
bool ValueShape(GLenum type, int& kind, int& columns, int& rows)
{
    // Scalars and vectors keep this one row; callers tell a matrix by rows being above 1.
    rows = 1;
    switch (type)
    {
        case GL_FLOAT: kind = kGLSLValueFloat; columns = 1; return true;
        case GL_FLOAT_VEC2: kind = kGLSLValueFloat; columns = 2; return true;
        case GL_FLOAT_VEC3: kind = kGLSLValueFloat; columns = 3; return true;
        case GL_FLOAT_VEC4: kind = kGLSLValueFloat; columns = 4; return true;
        case GL_INT: kind = kGLSLValueInt; columns = 1; return true;
        case GL_INT_VEC2: kind = kGLSLValueInt; columns = 2; return true;
        case GL_INT_VEC3: kind = kGLSLValueInt; columns = 3; return true;
        case GL_INT_VEC4: kind = kGLSLValueInt; columns = 4; return true;
        case GL_UNSIGNED_INT: kind = kGLSLValueUInt; columns = 1; return true;
        case GL_UNSIGNED_INT_VEC2: kind = kGLSLValueUInt; columns = 2; return true;
        case GL_UNSIGNED_INT_VEC3: kind = kGLSLValueUInt; columns = 3; return true;
        case GL_UNSIGNED_INT_VEC4: kind = kGLSLValueUInt; columns = 4; return true;
        case GL_BOOL: kind = kGLSLValueBool; columns = 1; return true;
        case GL_BOOL_VEC2: kind = kGLSLValueBool; columns = 2; return true;
        case GL_BOOL_VEC3: kind = kGLSLValueBool; columns = 3; return true;
        case GL_BOOL_VEC4: kind = kGLSLValueBool; columns = 4; return true;
        // Of the matrices just the square 3x3 and 4x4 ones count as values; other shapes fall to
        // the default.
        case GL_FLOAT_MAT3: kind = kGLSLValueFloat; columns = rows = 3; return true;
        case GL_FLOAT_MAT4: kind = kGLSLValueFloat; columns = rows = 4; return true;
        default: return false;
    }
}

// Maps a sampler type to its texture dimension; shadow and integer variants share the dimension of
// the plain one. On false, dim is left as it was.
bool SamplerDimension(GLenum type, TextureDimension& dim)
{
    switch (type)
    {
        case GL_SAMPLER_2D: case GL_SAMPLER_2D_SHADOW: case GL_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D:
            dim = kTexDim2D;
            return true;
        case GL_SAMPLER_3D: case GL_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_3D:
            dim = kTexDim3D;
            return true;
        case GL_SAMPLER_CUBE: case GL_SAMPLER_CUBE_SHADOW: case GL_INT_SAMPLER_CUBE: case GL_UNSIGNED_INT_SAMPLER_CUBE:
            dim = kTexDimCUBE;
            return true;
        case GL_SAMPLER_2D_ARRAY:
            dim = kTexDim2DArray;
            return true;
        default:
            return false;
    }
}

bool IsImageType(GLenum type)
{
    switch (type)
    {
        case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY:
        case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D: case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY:
        case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D: case GL_UNSIGNED_INT_IMAGE_CUBE:
        case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
            return true;
        default:
            return false;
    }
}

// The generator's naming rules; false when the uniform is left out (logged).
bool ApplyNameRules(std::string& name, GLenum& type, GLint& arraySize, int& matrixFlags, bool& isArray)
{
    // Matrices passed as arrays of column vectors: "hlslcc_mtx4x4" or "hlslcc_mtx3x3" and the name.
    matrixFlags = 1;
    // Such a matrix is reported as an array of vectors, so the type is turned back into a matrix
    // and the vector count into a matrix count. Two 4x4 matrices arrive as 8 vec4 and leave as an
    // array of 2.
    if (StartsWith(name, "hlslcc_mtx"))
    {
        if (type == GL_FLOAT_VEC3)
        {
            type = GL_FLOAT_MAT3;
            arraySize /= 3;
        }
        else if (type == GL_FLOAT_VEC4)
        {
            type = GL_FLOAT_MAT4;
            arraySize /= 4;
        }
        // The prefix with its size, such as "hlslcc_mtx4x4", is 13 characters long; a name with
        // nothing after it becomes empty.
        name = name.size() > 13 ? name.substr(13) : std::string();
        // A single matrix loses its "[0]" here, before the array test below, which would otherwise
        // take it for an array of one.
        if (arraySize == 1 && EndsWith(name, "[0]"))
            name.resize(name.size() - 3);
        matrixFlags = 3;
    }
    // The "[0]" suffix also marks arrays of one element, whose size alone would not tell them from
    // a plain uniform.
    isArray = arraySize > 1 || (name.size() >= 4 && EndsWith(name, "[0]"));
    if (isArray)
    {
        if (!EndsWith(name, "[0]"))
        {
            ErrorString(Format("GLSL: unsupported array parameter '%s'", name.c_str()));
            return false;
        }
        name.resize(name.size() - 3);
    }
    else if (StartsWith(name, "hlslcc_zcmp"))
        name = name.substr(11);
    return true;
}

// An atomic counter waiting for its storage block: the name is already without "_counter", so it
// can be compared with the block's name directly.
struct CounterEntry
{
    std::string name;
    int binding, offset;
};
}  // namespace

void ReflectGLSLProgram(ApiGLES& api, GLuint program, GLSLProgramReflectionGLES& out)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    out = GLSLProgramReflectionGLES();
    // The glUniform1i calls for the samplers below act on the current program, so it has to be
    // this one.
    api.UseProgram(program, false);

    GLint blockCount = 0;
    if (caps.hasUniformBuffers)
        api.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    for (GLint b = 0; b < blockCount; ++b)
    {
        char name[kMaxNameLength] = {};
        api.glGetActiveUniformBlockName(program, GLuint(b), kMaxNameLength, nullptr, name);
        GLint size = 0;
        api.glGetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // Binding equals index for each block, so a value's block index also names the binding
        // point its data comes from.
        api.glUniformBlockBinding(program, GLuint(b), GLuint(b));
        GLSLBlockGLES block;
        block.name = name;
        block.size = std::max(size, 0);
        block.binding = b;
        block.instancing = IsInstancingConstantBufferName(name);
        out.blocks.push_back(block);
    }

    // Indexed by the driver's counter buffer index, which is what a counter uniform reports; the
    // entry gives the real binding point.
    std::vector<int> counterBufferBindings;
    if (caps.hasComputeShaders)
    {
        GLint counterBuffers = 0;
        api.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &counterBuffers);
        for (GLint i = 0; i < counterBuffers; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            api.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr, &binding);
            counterBufferBindings.push_back(binding);
        }
    }

    std::vector<CounterEntry> counters;
    GLint uniformCount = 0;
    api.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint i = 0; i < uniformCount; ++i)
    {
        char raw[kMaxNameLength] = {};
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        api.glGetActiveUniform(program, GLuint(i), kMaxNameLength, &length, &arraySize, &type, raw);
        // The length is clamped to 0..1023, so the copy cannot run past the buffer whatever the
        // driver reports.
        std::string name(raw, size_t(std::clamp<GLsizei>(length, 0, kMaxNameLength - 1)));
        if (StartsWith(name, "gl_"))
            continue;
        const GLuint index = GLuint(i);
        // The lookup needs the raw name, since the driver does not know the names that
        // ApplyNameRules produces.
        GLint location = api.glGetUniformLocation(program, raw);
        GLint block = -1, offset = -1;
        // Block members and atomic counters have no location. For them the byte offset takes its
        // place, and block receives the uniform block index or, when there is none, the atomic
        // counter buffer index.
        if (location == -1 && caps.hasUniformBuffers)
        {
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
            api.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            location = offset;
            if (block < 0 && caps.hasComputeShaders)
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                api.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &block);
            }
        }
        int matrixFlags = 1;
        bool isArray = false;
        if (!ApplyNameRules(name, type, arraySize, matrixFlags, isArray))
            continue;

        GLSLValueGLES value;
        TextureDimension dim = kTexDim2D;
        if (ValueShape(type, value.kind, value.columns, value.rows))
        {
            value.name = name;
            value.location = location;
            // The range check protects FillGpuProgramParameters, which uses this number to index
            // its list of constant buffers.
            value.block = block >= 0 && block < blockCount ? block : -1;
            value.arraySize = isArray ? arraySize : 0;
            value.matrixFlags = value.rows > 1 ? matrixFlags : 0;
            out.values.push_back(value);
        }
        else if (SamplerDimension(type, dim))
        {
            // Units are handed out in the order samplers are met: the first gets 0, the second 1,
            // and so on.
            const int unit = int(out.samplers.size());
            api.glUniform1i(location, unit);
            out.samplers.push_back({name, unit, dim});
        }
        else if (IsImageType(type))
        {
            // Image units are read back rather than assigned, so the binding given in the shader
            // stands.
            GLint unit = 0;
            api.glGetUniformiv(program, location, &unit);
            out.images.push_back({name, unit});
        }
        else if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER && caps.hasComputeShaders && name.size() > 8 &&
                 EndsWith(name, "_counter"))
        {
            // Here block is a counter buffer index, not a uniform block index, and is translated
            // to the binding point; -1 means it is unknown.
            const int binding = block >= 0 && block < int(counterBufferBindings.size()) ? counterBufferBindings[size_t(block)]
                                                                                      : -1;
            counters.push_back({name.substr(0, name.size() - 8), binding, offset});
        }
    }

    if (!caps.hasComputeShaders)
        return;
    // Storage blocks by binding, each with the counter named after it.
    GLint storageBlocks = 0;
    api.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageBlocks);
    std::vector<GLSLBufferGLES> byBinding;
    for (GLint i = 0; i < storageBlocks; ++i)
    {
        char name[kMaxNameLength] = {};
        api.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kMaxNameLength, nullptr, name);
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        api.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
        // The tables below are sized by the largest binding, so an extreme value would cost a huge
        // allocation.
        if (binding < 0 || binding > kMaxStorageBinding)
            continue;
        GLSLBufferGLES buffer;
        buffer.name = name;
        buffer.binding = binding;
        for (auto it = counters.begin(); it != counters.end(); ++it)
            if (it->name == buffer.name)
            {
                buffer.counterBinding = it->binding;
                buffer.counterOffset = it->offset;
                // Erasing ends the search, as the iterator is no longer valid, and keeps the
                // counter from being listed again among the leftovers.
                counters.erase(it);
                break;
            }
        // Both tables grow together and stay the same length. A first block at binding 5 makes 6
        // entries, of which 0 to 4 stay unused.
        if (size_t(binding) >= byBinding.size())
        {
            byBinding.resize(size_t(binding) + 1);
            out.bufferSlots.resize(size_t(binding) + 1);
        }
        // Should two blocks report the same binding, the later one replaces the earlier.
        byBinding[size_t(binding)] = buffer;
        out.bufferSlots[size_t(binding)] = {true, buffer.counterBinding, buffer.counterOffset};
    }
    // Walking the table skips the gaps and yields the blocks in binding order, whatever order the
    // driver listed them in.
    for (size_t b = 0; b < byBinding.size(); ++b)
        if (out.bufferSlots[b].used)
            out.buffers.push_back(byBinding[b]);
    // Counters that matched no block are kept under their own name, with binding -1.
    for (const CounterEntry& counter : counters)
        out.buffers.push_back({counter.name, -1, counter.binding, counter.offset});
}

void FillGpuProgramParameters(const GLSLProgramReflectionGLES& reflection, GpuProgramParameters& params)
{
    auto NameId = [](const std::string& name) { return Tinctor::FastPropertyName(name.c_str()).index; };
    // Filled in block order, so a value's block index finds the constant buffer number that params
    // returned for it.
    std::vector<int> buffers;
    for (const GLSLBlockGLES& block : reflection.blocks)
        buffers.push_back(params.AddConstantBuffer(NameId(block.name), block.size, nullptr, block.binding, block.instancing));
    for (const GLSLValueGLES& v : reflection.values)
    {
        // -1 stands for a loose uniform, which belongs to no constant buffer.
        const int cb = v.block >= 0 ? buffers[size_t(v.block)] : -1;
        if (v.rows > 1)
            params.AddMatrixParam(v.name.c_str(), NameId(v.name), v.location, v.arraySize, v.kind, v.rows, v.columns, cb,
                                  v.matrixFlags, nullptr);
        else
            params.AddValueParam(NameId(v.name), v.location, v.arraySize, v.kind, v.columns, cb, nullptr);
    }
    for (const GLSLSamplerGLES& s : reflection.samplers)
        params.AddTextureParam(NameId(s.name), s.unit, -1, s.dimension, nullptr);
    for (const GLSLBufferGLES& b : reflection.buffers)
        params.AddBufferParam(NameId(b.name), b.binding, nullptr, b.counterBinding, b.counterOffset);
    // Comes last, when the values and matrices it lays out have been added.
    params.CalculateValuesSize();
}
