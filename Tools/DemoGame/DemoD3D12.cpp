#include "DemoD3D12.h"

#include "DemoD3D11.h"
#include "Files/Compression/Lz4Codec.h"
#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/Shader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace demod3d12
{
namespace
{
bool gD3D12Game = false;
const char kGLCoreKey[] = "SubProgram \"glcore \" {";


// The panes' programs: the position through the built-in mvp ("QorvaPerDraw", slot 0) and the uv
// tiled and offset by "_MainTex_ST" ("$Globals" slot 1, at 16); the checker ("_MainTex", t0 with s0)
// times "_Color" ("$Globals" slot 0, at 0) with the colour's alpha. Both stages lay "$Globals" out
// alike (32 bytes), as a compiler does, since the device keeps one block per name and size.
const char* const kTexturedVertexText = R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input TEXCOORD 0 v1.xy float
sig_output SV_Position 0 o0.xyzw float
sig_output TEXCOORD 0 o1.xy float
dcl_constantbuffer cb0[4], immediateIndexed
dcl_constantbuffer cb1[2], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xy
dcl_output_siv o0.xyzw, position
dcl_output o1.xy
dcl_temps 1
mul r0.xyzw, v0.yyyy, cb0[1].xyzw
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mad o1.xy, v1.xyxx, cb1[1].xyxx, cb1[1].zwzz
ret
)";

const char* const kTexturedPixelText = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_input TEXCOORD 0 v1.xy float
sig_output SV_Target 0 o0.xyzw float
dcl_constantbuffer cb0[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mul o0.xyz, r0.xyzx, cb0[0].xyzx
mov o0.w, cb0[0].w
ret
)";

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
    void Vector(const char* name, int index)
    {
        String(name);
        for (int v : {0, 1, 4, 0, 0, index})
            Word(static_cast<uint32_t>(v));
    }
};

// A textured sub-program record (vertex type 15 or pixel type 17) for the keywords.
std::vector<uint8_t> TexturedRecord(bool vertex, const std::vector<std::string>& keywords)
{
    static const std::vector<uint8_t> vertexCode = demod3d11::AssembleOrAbort(kTexturedVertexText);
    static const std::vector<uint8_t> pixelCode = demod3d11::AssembleOrAbort(kTexturedPixelText);
    const std::vector<uint8_t>& container = vertex ? vertexCode : pixelCode;
    RecordWriter r;
    r.Word(Tinctor::kSubProgramBlobVersion);
    r.Word(vertex ? 15 : 17);
    for (int i = 0; i < 3; ++i)
        r.Word(0);
    r.Word(static_cast<uint32_t>(keywords.size()));
    for (const std::string& k : keywords)
        r.String(k);
    // Header: version 1; shader-resource, constant-buffer, sampler and random-write counts; primitive.
    std::vector<uint8_t> code = vertex ? std::vector<uint8_t>{1, 0, 2, 0, 0, 0} : std::vector<uint8_t>{1, 1, 1, 1, 0, 0};
    code.insert(code.end(), container.begin(), container.end());
    r.Bytes(code.data(), code.size());
    if (vertex)
    {
        r.Word((1u << 0) | (1u << 3));  // channels: the position and the first uv, each to its input
        r.Word(2);
        for (uint32_t channel : {0u, 3u})
        {
            r.Word(channel);
            r.Word(channel);
        }
        r.Word(3);  // buffers: no constants outside them; "QorvaPerDraw"; "$Globals"
        r.String("");
        r.Word(0);
        r.Word(0);
        r.String("QorvaPerDraw");
        r.Word(64);
        r.Word(1);
        r.String("glstate_matrix_mvp");
        for (int v : {0, 4, 4, 1, 0, 0})
            r.Word(static_cast<uint32_t>(v));
        r.String("$Globals");
        r.Word(32);
        r.Word(1);
        r.Vector("_MainTex_ST", 16);
        r.Word(2);  // bindings: the two buffers
        r.String("QorvaPerDraw");
        r.Word(1);
        r.Word(0);
        r.Word(0);
        r.String("$Globals");
        r.Word(1);
        r.Word(1);
        r.Word(0);
    }
    else
    {
        r.Word(0);
        r.Word(0);
        r.Word(2);
        r.String("");
        r.Word(0);
        r.Word(0);
        r.String("$Globals");
        r.Word(32);
        r.Word(1);
        r.Vector("_Color", 0);
        r.Word(2);  // bindings: the buffer, then the texture at t0 with sampler 0, 2D
        r.String("$Globals");
        r.Word(1);
        r.Word(0);
        r.Word(0);
        r.String("_MainTex");
        r.Word(0);
        r.Word(0);
        r.Word((0u << 8) | 2u);
    }
    return r.bytes;
}

// The keyword strings of a "Keywords { ... }" inside [from, to).
std::vector<std::string> KeywordsIn(const std::string& text, size_t from, size_t to)
{
    std::vector<std::string> keywords;
    const size_t at = text.find("Keywords {", from);
    if (at == std::string::npos || at >= to)
        return keywords;
    const size_t close = text.find('}', at);
    for (size_t q = text.find('"', at); q != std::string::npos && q < close; q = text.find('"', q + 1))
    {
        const size_t end = text.find('"', q + 1);
        if (end == std::string::npos || end > close)
            break;
        keywords.push_back(text.substr(q + 1, end - q - 1));
        q = end;
    }
    return keywords;
}

// The shader's "d3d11 " sub-programs become the textured ones, numbered anew in a blob of their own;
// sub-programs of other platforms go.
void UseTexturedPrograms(Shader& shader)
{
    const std::string text = shader.GetScript().c_str();
    const char kAny[] = "SubProgram \"";
    std::string result;
    std::vector<std::vector<uint8_t>> records;
    size_t from = 0;
    for (size_t at = text.find(kAny); at != std::string::npos; at = text.find(kAny, from))
    {
        const size_t open = text.find('{', at);
        const size_t end = open == std::string::npos ? std::string::npos : BlockEnd(text, open);
        if (end == std::string::npos)
            break;
        result += text.substr(from, at - from);
        from = end;
        if (text.compare(at, 19, "SubProgram \"d3d11 \"") != 0)
            continue;
        size_t program = text.rfind("Program \"", at);
        while (program != std::string::npos && program >= 3 && text.compare(program - 3, 3, "Sub") == 0)
            program = program == 0 ? std::string::npos : text.rfind("Program \"", program - 1);
        const bool vertex = program != std::string::npos && text.compare(program + 9, 2, "vp") == 0;
        const std::vector<std::string> keywords = KeywordsIn(text, open, end);
        std::string sub = "SubProgram \"d3d11 \" {";
        if (!keywords.empty())
        {
            sub += " Keywords {";
            for (const std::string& k : keywords)
                sub += " \"" + k + "\"";
            sub += " }";
        }
        result += sub + " GpuProgramIndex " + std::to_string(records.size()) + " }";
        records.push_back(TexturedRecord(vertex, keywords));
    }
    result += text.substr(from);
    const std::vector<uint8_t> blob = demod3d11::JoinProgramBlob(records);
    Lz4Compressor compressor;
    std::vector<uint8_t> compressed(compressor.GetMaxCompressedSize(blob.size()));
    size_t size = compressed.size();
    if (!compressor.Compress(blob.data(), blob.size(), compressed.data(), &size, 0))
    {
        std::fprintf(stderr, "DemoGame: the Direct3D 12 program blob does not compress\n");
        std::abort();
    }
    compressed.resize(size);
    shader.SetScriptDirect(result.c_str());
    shader.SetProgramBlobToWrite(compressed, static_cast<uint32_t>(blob.size()));
}
}  // namespace

size_t BlockEnd(const std::string& text, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            size_t close = i + 1;
            while (close < text.size() && text[close] != '"')
                close += text[close] == '\\' ? 2 : 1;
            i = close;
        }
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i + 1;
    }
    return std::string::npos;
}

void SetD3D12Game(bool on)
{
    gD3D12Game = on;
}

bool IsD3D12Game()
{
    return gD3D12Game;
}

std::string WithoutGLSubPrograms(const std::string& text)
{
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(kGLCoreKey); at != std::string::npos; at = text.find(kGLCoreKey, from))
    {
        const size_t end = BlockEnd(text, at + sizeof(kGLCoreKey) - 2);
        if (end == std::string::npos)
            break;
        result += text.substr(from, at - from);
        from = end;
    }
    return result + text.substr(from);
}

void PrepareShaderForD3D12(Shader& shader)
{
    if (!gD3D12Game || KeepOwnPrograms(shader))
        return;
    const std::string text = shader.GetScript().c_str();
    if (text.find("SubProgram \"d3d11 \"") == std::string::npos)
        return;
    shader.SetScriptDirect(WithoutGLSubPrograms(text).c_str());
    // The see-through panes sample the checker: their programs read the texture.
    if (text.find("Shader \"Demo/Transparent\"") != std::string::npos)
        UseTexturedPrograms(shader);
}

}  // namespace demod3d12
