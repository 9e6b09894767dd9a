#pragma once
// Shader Model 4 programs of the demo's shaders for the "d3d11 " sub-programs, each the translation
// of its pass's GLSL (same inputs, same arithmetic in the same order), so that a device running
// DXBC draws the picture the GL device draws. A pass without one here keeps the flat programs
// (position by the built-in mvp, "_Color").
//
// Buffers: the vertex stage reads "QorvaPerDraw" at slot 0 (the built-in "glstate_matrix_mvp" at 0,
// "qorva_ObjectToWorld" at 64) and the shader's "$Globals" at slot 1; the pixel stage its "$Globals"
// at slot 0. A shader's "$Globals" has one layout for all its passes and both stages, as a compiler
// lays out one effect's globals, since the devices keep one block per name and size.

#include <cstdint>
#include <string>
#include <vector>

namespace demod3d11
{
// The words of one serialized sub-program record.
struct RecordWriter
{
    std::vector<uint8_t> bytes;
    void Word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Bytes(const uint8_t* data, size_t size)
    {
        Word(static_cast<uint32_t>(size));
        bytes.insert(bytes.end(), data, data + size);
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void String(const std::string& text) { Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
    void Constant(const char* name, int type, int rows, int dimension, int isMatrix, int arraySize, int index)
    {
        String(name);
        for (int v : {type, rows, dimension, isMatrix, arraySize, index})
            Word(static_cast<uint32_t>(v));
    }
};

// A constant of a buffer: its byte offset, and 4 x 4 for a matrix (columns in consecutive registers)
// or 1 x n for a vector of n floats.
struct ProgramConstant
{
    const char* name;
    int offset;
    int rows;
    int columns;
};

struct ProgramBuffer
{
    const char* name;
    int size;
    std::vector<ProgramConstant> constants;
};

// A texture read at register t<slot>, through sampler s<sampler> (-1: read without one), of a
// dimension of the engine's (2: 2D, 4: cube).
struct ProgramTexture
{
    const char* name;
    int slot;
    int sampler;
    int dimension;
};

struct StageProgram
{
    std::string text;
    // Vertex stages: the shader channels read, each to the input of its own number.
    std::vector<int> channels;
    // In slot order.
    std::vector<const ProgramBuffer*> buffers;
    std::vector<ProgramTexture> textures;
};

// The program of a shader's pass (by the pass's "Name", "" for a pass without one) for a variant's
// keywords (in their order; none for the plain variant), or null.
const StageProgram* FindStageProgram(const std::string& shader, const std::string& pass, bool vertex,
                                     const std::vector<std::string>& keywords);

// The keyword sets a pass has programs for (the plain one as an empty set), for the pixel stage's
// sub-programs, whose GLSL blocks carry no keywords of their own.
std::vector<std::vector<std::string>> StageProgramVariants(const std::string& shader, const std::string& pass);

// A serialized sub-program record (vertex type 15, pixel type 17) of a program for the keywords.
std::vector<uint8_t> StageProgramRecord(const StageProgram& program, bool vertex, const std::vector<std::string>& keywords);
}  // namespace demod3d11
