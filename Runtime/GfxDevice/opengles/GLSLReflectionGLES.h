#pragma once
// The one reflection of a linked GLSL program, shared by draw programs and compute kernels: loose
// uniforms, uniform blocks and their members, samplers, images, storage blocks and atomic counters,
// with the naming rules of the program generator ("hlslcc_mtx4x4"/"hlslcc_mtx3x3" matrices passed as
// vectors, "hlslcc_zcmp" comparison samplers, "<buffer>_counter" counters). Each user turns the result
// into its own parameter lists.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/opengles/GLESTypes.h"

#include <string>
#include <vector>

class ApiGLES;
class GpuProgramParameters;

// Value kinds of reflected uniforms.
enum GLSLValueKind
{
    kGLSLValueFloat = 0,
    kGLSLValueInt = 1,
    kGLSLValueBool = 2,
    kGLSLValueUInt = 3,
};

struct GLSLValueGLES
{
    std::string name;
    GLint location = -1;  // the offset inside its block for block members
    int block = -1;       // uniform block index, -1 for loose uniforms
    int arraySize = 0;    // 0: no array
    int kind = kGLSLValueFloat;
    int columns = 1, rows = 1;
    int matrixFlags = 0;  // matrices: 1, or 3 when passed as an array of vectors
};

struct GLSLBlockGLES
{
    std::string name;
    int size = 0;
    int binding = 0;  // the block's index: each block is bound at its index
    bool instancing = false;
};

struct GLSLSamplerGLES
{
    std::string name;
    int unit = 0;
    TextureDimension dimension = kTexDim2D;
};

struct GLSLImageGLES
{
    std::string name;
    int unit = 0;
};

// A storage block (binding 0 or more) or a counter of no storage block (binding -1).
struct GLSLBufferGLES
{
    std::string name;
    int binding = -1;
    int counterBinding = -1, counterOffset = -1;
};

// The storage-buffer table by binding point: which bindings the program has and their counters.
struct GLSLBufferSlotGLES
{
    bool used = false;
    int counterBinding = -1, counterOffset = -1;
};

struct GLSLProgramReflectionGLES
{
    std::vector<GLSLBlockGLES> blocks;
    std::vector<GLSLValueGLES> values;  // loose uniforms and block members, in the driver's order
    std::vector<GLSLSamplerGLES> samplers;
    std::vector<GLSLImageGLES> images;
    std::vector<GLSLBufferGLES> buffers;  // storage blocks in binding order, then the other counters
    std::vector<GLSLBufferSlotGLES> bufferSlots;
};

// Reflects the linked program, which it makes current: sets each block's binding to its index and
// each sampler's unit (the number of samplers before it). Unsupported array uniforms are logged
// ("GLSL: unsupported array parameter '%s'") and left out.
void ReflectGLSLProgram(ApiGLES& api, GLuint program, GLSLProgramReflectionGLES& out);

// The draw programs' view: values, matrices, constant buffers (instancing blocks marked built in),
// textures and buffers, then the value layout.
void FillGpuProgramParameters(const GLSLProgramReflectionGLES& reflection, GpuProgramParameters& params);
