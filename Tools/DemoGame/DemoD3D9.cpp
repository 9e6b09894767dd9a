/*
 * Gives a shader's program blocks a Direct3D 9 sub-program in the text and packs the two matching
 * records into a compressed blob. The text names the records by index, 0 for the vertex one and 1
 * for the pixel one, so their order in the blob must stay as it is. At the end,
 * PrepareShaderForWriting runs the demo's back ends in turn on the same shader.
 */
#include "DemoD3D9.h"
#include "DemoD3D12.h"
#include "DemoD3D11.h"
#include "DemoDeviceTwin.h"

#include "Files/Compression/Lz4Codec.h"
#include "SM3Assembler.h"
#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/Shader.h"

#include <cstdio>
#include <cstdlib>

namespace demod3d9
{
const char* const kVertexProgram = R"(vs_2_0
dcl_position v0
dcl_texcoord0 v1
m4x4 oPos, v0, c0            // glstate_matrix_mvp
mad oT0.xy, v1, c4, c4.zwzw  // _MainTex_ST
)";

const char* const kPixelProgram = R"(ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0  // _MainTex
mul r0, r0, c0    // _Color
mov oC0, r0
)";

namespace
{
class BlobWriter
{
public:
    void Word(uint32_t w)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(w >> shift));
    }
    void Bytes(const uint8_t* data, size_t length)
    {
        // The length goes in before the padding, so the true size is kept: 5 bytes give the word
        // 5, the 5 bytes and then 3 zeros.
        Word(static_cast<uint32_t>(length));
        bytes.insert(bytes.end(), data, data + length);
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
    void String(const std::string& s) { Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

    std::vector<uint8_t> bytes;
};

struct Constant
{
    const char* name;
    int rows;
    int dimension;
    bool matrix;
    int reg;
};

struct Texture
{
    const char* name;
    int unit;
    int sampler;
    int dimension;
};

std::vector<uint8_t> Tokens(const char* text)
{
    std::vector<uint32_t> tokens;
    std::string error;
    if (!AssembleShaderModel3(text, tokens, error))
    {
        std::fprintf(stderr, "DemoGame: a Direct3D 9 program does not assemble: %s\n", error.c_str());
        std::abort();
    }
    std::vector<uint8_t> bytes;
    for (uint32_t t : tokens)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(t >> shift));
    return bytes;
}

std::vector<uint8_t> Entry(int type, const char* program, const std::vector<std::pair<int, int>>& bindings,
                           const std::vector<Constant>& constants, const std::vector<Texture>& textures)
{
    BlobWriter w;
    w.Word(Tinctor::kSubProgramBlobVersion);
    w.Word(static_cast<uint32_t>(type));
    w.Word(0);
    w.Word(0);
    w.Word(0);
    w.Word(0);  // no keywords
    const std::vector<uint8_t> code = Tokens(program);
    w.Bytes(code.data(), code.size());
    // Each binding sets the bit of its source channel: the pairs {0, 0} and {3, 4} give 1 | 8 = 9.
    // A channel has to be below 32 for the shift.
    uint32_t sourceMask = 0;
    for (const auto& b : bindings)
        sourceMask |= 1u << b.first;
    w.Word(sourceMask);
    w.Word(static_cast<uint32_t>(bindings.size()));
    for (const auto& b : bindings)
    {
        w.Word(static_cast<uint32_t>(b.first));
        w.Word(static_cast<uint32_t>(b.second));
    }
    // One entry: the constants outside any buffer.
    w.Word(1);
    w.String("");
    w.Word(0);
    w.Word(static_cast<uint32_t>(constants.size()));
    for (const Constant& c : constants)
    {
        w.String(c.name);
        w.Word(0);  // float
        w.Word(static_cast<uint32_t>(c.rows));
        w.Word(static_cast<uint32_t>(c.dimension));
        w.Word(c.matrix ? 1 : 0);
        w.Word(0);  // not an array
        w.Word(static_cast<uint32_t>(c.reg));
    }
    w.Word(static_cast<uint32_t>(textures.size()));
    for (const Texture& t : textures)
    {
        w.String(t.name);
        w.Word(0);  // a texture
        w.Word(static_cast<uint32_t>(t.unit));
        // The dimension takes the low byte and the sampler the bits above it, so sampler 0 with
        // dimension 2 gives 2. A dimension of 256 or more would run into the sampler.
        w.Word((static_cast<uint32_t>(t.sampler) << 8) | static_cast<uint32_t>(t.dimension));
    }
    return w.bytes;
}
}  // namespace

std::string WithD3D9SubPrograms(const std::string& text)
{
    if (text.find("SubProgram \"d3d9 \"") != std::string::npos)
        return text;
    std::string result;
    size_t from = 0;
    for (size_t at = text.find("Program \""); at != std::string::npos; at = text.find("Program \"", from))
    {
        // "SubProgram" also ends in the word searched for.
        if (at >= 3 && text.compare(at - 3, 3, "Sub") == 0)
        {
            // 9 is the length of the text searched for, with its space and quote. The search
            // resumes behind it, or it would find the same place again without end.
            result += text.substr(from, at + 9 - from);
            from = at + 9;
            continue;
        }
        const size_t open = text.find('{', at);
        if (open == std::string::npos)
            break;
        // Any block that is not a "vp" one gets index 1, the pixel record.
        const bool vertex = text.compare(at, 13, "Program \"vp\" ") == 0;
        result += text.substr(from, open + 1 - from) + "\n      SubProgram \"d3d9 \" { GpuProgramIndex " + (vertex ? "0" : "1") + " }";
        from = open + 1;
    }
    return result + text.substr(from);
}

std::vector<uint8_t> ProgramBlob()
{
    // Channels: vertex 0 and the first texture coordinate 3, to the position and texcoord0 inputs.
    const std::vector<uint8_t> vertex =
        Entry(9, kVertexProgram, {{0, 0}, {3, 4}}, {{"glstate_matrix_mvp", 4, 4, true, 0}, {"_MainTex_ST", 1, 4, false, 4}}, {});
    const std::vector<uint8_t> pixel = Entry(11, kPixelProgram, {}, {{"_Color", 1, 4, false, 0}}, {{"_MainTex", 0, 0, 2}});
    BlobWriter w;
    w.Word(2);
    // The table is one count word, then an offset and a size for each of the two records: 4 + 2 *
    // 8 = 20, where the first record starts.
    const uint32_t first = 4 + 2 * 8;
    w.Word(first);
    w.Word(static_cast<uint32_t>(vertex.size()));
    w.Word(first + static_cast<uint32_t>(vertex.size()));
    w.Word(static_cast<uint32_t>(pixel.size()));
    w.bytes.insert(w.bytes.end(), vertex.begin(), vertex.end());
    w.bytes.insert(w.bytes.end(), pixel.begin(), pixel.end());
    return w.bytes;
}

void AddD3D9SubPrograms(Shader& shader)
{
    const std::string text = shader.GetScript().c_str();
    const std::string changed = WithD3D9SubPrograms(text);
    // Unchanged text had d3d9 programs already or has no program block; the shader's blob is then
    // left alone too.
    if (changed == text)
        return;
    shader.SetScriptDirect(changed.c_str());
    static const std::vector<uint8_t> blob = ProgramBlob();
    Lz4Compressor compressor;
    std::vector<uint8_t> compressed(compressor.GetMaxCompressedSize(blob.size()));
    size_t size = compressed.size();
    if (!compressor.Compress(blob.data(), blob.size(), compressed.data(), &size, 0))
    {
        std::fprintf(stderr, "DemoGame: the Direct3D 9 program blob does not compress\n");
        std::abort();
    }
    // The buffer was made for the worst case and is cut to the bytes used; the uncompressed size
    // is handed over separately.
    compressed.resize(size);
    shader.SetProgramBlobToWrite(compressed, static_cast<uint32_t>(blob.size()));
}
}  // namespace demod3d9

void PrepareShaderForWriting(Shader& shader)
{
    // The order matters: the Direct3D 9 records come first, so indices 0 and 1 stay theirs, and
    // the Direct3D 12 step drops GLSL only from text that has d3d11 programs by then.
    demod3d9::AddD3D9SubPrograms(shader);
    // The Direct3D 11 programs' records follow the Direct3D 9 ones in the same blob.
    const bool withD3D9 = std::string(shader.GetScript().c_str()).find("SubProgram \"d3d9 \"") != std::string::npos;
    demod3d11::AddD3D11SubPrograms(shader, withD3D9 ? demod3d9::ProgramBlob() : std::vector<uint8_t>());
    demod3d12::PrepareShaderForD3D12(shader);
    demodevicetwin::PrepareShaderForDeviceTwin(shader);
}
