/*
 * Adds Direct3D 11 sub-programs to a shader's text and to its program blob. AddD3D11SubPrograms
 * splits the blob so far into records, WithD3D11SubPrograms inserts text blocks and appends one
 * record for each, and SetProgramBlob joins, compresses and hands both to the shader. Text and
 * blob are tied only by GpuProgramIndex, a record's position in the list, so existing records must
 * keep their places. A program that does not assemble or a blob that does not compress stops the
 * tool.
 */
#include "DemoD3D11.h"
#include "DemoD3D11Shaders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Compression/Compressor.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Shaders/Tinctor/ParsedShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "ShaderAssembler.h"

namespace demod3d11
{
namespace
{
bool gSolidClear = false;

// The position through the built-in object-to-clip matrix ("QorvaPerDraw" at slot 0, offset 0; the
// matrix's columns are the buffer's registers 0 to 3).
const char* const kVertexProgramText = R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_output SV_Position 0 o0.xyzw float
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xyz
dcl_output_siv o0.xyzw, position
dcl_temps 1
mul r0.xyzw, v0.yyyy, cb0[1].xyzw
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
ret
)";

// The material's colour ("_Color" of "$Globals" at slot 0).
const char* const kPixelProgramText = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_output SV_Target 0 o0.xyzw float
dcl_constantbuffer cb0[1], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

// Assembles each flat program once and returns the kept bytes by reference. The choice compares
// the pointer, not the text, so only the two constants above may be passed: any other pointer
// lands in the pixel slot.
const std::vector<uint8_t>& Assembled(const char* text)
{
    static std::vector<uint8_t> vertex, pixel;
    std::vector<uint8_t>& out = text == kVertexProgramText ? vertex : pixel;
    if (out.empty())
        out = AssembleOrAbort(text);
    return out;
}


// One record: a vertex (type 15) or pixel (type 17) program of Shader Model 4.0 for the keywords,
// its code the 6-byte header (version 1; SRV, CBV, sampler, UAV counts; input primitive) and the container.
std::vector<uint8_t> Record(bool vertex, const std::vector<std::string>& keywords, const std::vector<uint8_t>& container, bool positionChannel)
{
    // The writes below are the record's layout, field after field, and follow the same order as
    // StageProgramRecord; a word added or moved shifts what a reader finds behind it.
    RecordWriter r;
    r.Word(Tinctor::kSubProgramBlobVersion);
    r.Word(vertex ? 15 : 17);
    for (int i = 0; i < 3; ++i)
        r.Word(0);
    r.Word(static_cast<uint32_t>(keywords.size()));
    for (const std::string& k : keywords)
        r.String(k);
    // Only the constant-buffer count is 1, because the flat programs bind no textures, samplers or
    // random-write views.
    std::vector<uint8_t> code = {1, 0, 1, 0, 0, 0};
    code.insert(code.end(), container.begin(), container.end());
    r.Bytes(code.data(), code.size());
    // The first word is a bit mask of the channels and the second the number of pairs that follow,
    // so the position alone gives 1 << 0 = 1, then one pair 0, 0. A program fed by the vertex id
    // writes an empty mask and no pairs.
    if (vertex && positionChannel)
    {
        r.Word(1);  // source channels: the position
        r.Word(1);
        r.Word(0);  // vertex channel 0 to the Vertex input
        r.Word(0);
    }
    else
    {
        r.Word(0);
        r.Word(0);
    }
    r.Word(2);  // the constants outside buffers (none), then the program's buffer
    r.String("");
    r.Word(0);
    r.Word(0);
    const char* buffer = vertex ? "QorvaPerDraw" : "$Globals";
    r.String(buffer);
    // Sizes in bytes: a 4 x 4 float matrix is 64, a four-component colour 16.
    r.Word(vertex ? 64 : 16);
    r.Word(1);
    if (vertex)
        r.Constant("glstate_matrix_mvp", 0, 4, 4, 1, 0, 0);
    else
        r.Constant("_Color", 0, 1, 4, 0, 0, 0);
    // The word after the name tells a buffer (1) from a texture (0 in StageProgramRecord); the
    // next is the slot, 0.
    r.Word(1);  // its binding
    r.String(buffer);
    r.Word(1);
    r.Word(0);
    r.Word(0);
    return r.bytes;
}

std::vector<uint8_t> SubProgramRecord(bool vertex, const std::vector<std::string>& keywords)
{
    return Record(vertex, keywords, Assembled(vertex ? kVertexProgramText : kPixelProgramText), true);
}

// Has to end in the opening brace: WithD3D11SubPrograms finds the brace from the key's length.
const char kGLCoreKey[] = "SubProgram \"glcore \" {";

// The end (one past the closing brace) of the block whose opening brace is at open, reading quoted
// strings as text; the keyword strings of a "Keywords { ... }" at its top level go to keywords.
size_t BlockEnd(const std::string& text, size_t open, std::vector<std::string>& keywords)
{
    int depth = 0;
    bool inKeywords = false;
    for (size_t i = open; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            size_t close = i + 1;
            // A backslash skips the character after it too, so an escaped quote does not end the
            // string.
            while (close < text.size() && text[close] != '"')
                close += text[close] == '\\' ? 2 : 1;
            if (inKeywords)
                keywords.push_back(text.substr(i + 1, close - i - 1));
            // Jumps to the closing quote, so braces inside a string do not change the depth.
            i = close;
            continue;
        }
        if (c == '{')
        {
            ++depth;
            // The block's own brace makes the depth 1, so a keyword list directly inside it opens
            // at 2.
            if (depth == 2)
            {
                // "Keywords" (blanks aside) directly before this brace.
                const size_t back = text.find_last_not_of(" \t\r\n", i - 1);
                // The word's eight letters have to end at back, hence the start at back - 7 and
                // the check that keeps it from going below zero.
                inKeywords = back != std::string::npos && back >= 7 && text.compare(back - 7, 8, "Keywords") == 0;
            }
        }
        else if (c == '}')
        {
            inKeywords = false;
            if (--depth == 0)
                return i + 1;
        }
    }
    // The braces do not balance; the caller then stops inserting.
    return std::string::npos;
}

// The shader's name (the string after the leading "Shader ").
std::string ShaderName(const std::string& text)
{
    const size_t open = text.find("Shader \"");
    const size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 8);
    return close == std::string::npos ? std::string() : text.substr(open + 8, close - open - 8);
}

// The "Name" of the pass that holds the text at `at` ("" for a pass without one).
std::string PassName(const std::string& text, size_t at)
{
    // The nearest "Pass {" at or before the position is taken as the pass that holds it.
    const size_t pass = text.rfind("Pass {", at);
    if (pass == std::string::npos)
        return std::string();
    const size_t name = text.find("Name \"", pass);
    const size_t program = text.find("Program \"", pass);
    // A name found behind the pass's first program belongs to something later, such as the next
    // pass, so this pass counts as unnamed.
    if (name == std::string::npos || name > program)
        return std::string();
    const size_t close = text.find('"', name + 6);
    return text.substr(name + 6, close - name - 6);
}

// Least significant byte first, the order in which SplitProgramBlob reads: 0x0102 becomes 02 01 00
// 00.
void AppendWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> AssembleOrAbort(const char* text)
{
    dynamic_array<uint8_t> container;
    std::string error;
    if (!AssembleShader(text, container, error))
    {
        std::fprintf(stderr, "DemoGame: a Direct3D 11 program does not assemble: %s\n", error.c_str());
        std::abort();
    }
    return std::vector<uint8_t>(container.begin(), container.end());
}

void SetSolidClearGame(bool solid)
{
    gSolidClear = solid;
}

bool IsSolidClearGame()
{
    return gSolidClear;
}

const std::vector<uint8_t>& GetVertexProgramContainer()
{
    return Assembled(kVertexProgramText);
}

const std::vector<uint8_t>& GetPixelProgramContainer()
{
    return Assembled(kPixelProgramText);
}

std::string WithD3D11SubPrograms(const std::string& text, std::vector<std::vector<uint8_t>>& records)
{
    // Makes a second run harmless: no records are added, and AddD3D11SubPrograms then leaves the
    // shader alone.
    if (text.find("SubProgram \"d3d11 \"") != std::string::npos)
        return text;
    const std::string shader = ShaderName(text);
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(kGLCoreKey); at != std::string::npos; at = text.find(kGLCoreKey, from))
    {
        std::vector<std::string> keywords;
        // sizeof counts the terminator, so minus 2 gives the offset of the key's last character,
        // the opening brace.
        const size_t end = BlockEnd(text, at + sizeof(kGLCoreKey) - 2, keywords);
        if (end == std::string::npos)
            break;
        // The program block around it: the last "Program \"" before it that is not a "SubProgram".
        size_t program = text.rfind("Program \"", at);
        // "SubProgram" contains the searched text, so earlier sub-programs of the same block are
        // found first; the three letters before the hit tell them apart.
        while (program != std::string::npos && program >= 3 && text.compare(program - 3, 3, "Sub") == 0)
            program = program == 0 ? std::string::npos : text.rfind("Program \"", program - 1);
        const std::string kind = program == std::string::npos ? "" : text.substr(program + 9, 2);
        // Copied before the kind is checked, so a block that gets no addition still reaches the
        // result, and the next search starts behind it.
        result += text.substr(from, end - from);
        from = end;
        if (kind != "vp" && kind != "fp")
            continue;
        const bool vertex = kind == "vp";
        const std::string pass = PassName(text, at);
        // The pixel stage's GLSL block has no keywords: it gets one program for each variant the
        // pass has programs for, besides the flat one where it has none.
        std::vector<std::vector<std::string>> variants = {keywords};
        if (!vertex)
        {
            const std::vector<std::vector<std::string>> programs = StageProgramVariants(shader, pass);
            // Replaces the block's own keywords. The "Standard" pass "FORWARD", for example,
            // yields two pixel programs, one without keywords and one for SHADOWS_SCREEN.
            if (!programs.empty())
                variants = programs;
        }
        else
        {
            // A vertex stage with a single-pass stereo program of its own gets that variant too.
            std::vector<std::string> stereo = keywords;
            stereo.push_back("QORVA_SINGLE_PASS_STEREO");
            // Without this check a shader lacking a stereo translation would get a flat program
            // under the stereo keyword.
            if (FindStageProgram(shader, pass, true, stereo) != nullptr)
                variants.push_back(stereo);
        }
        for (const std::vector<std::string>& variant : variants)
        {
            std::string sub = "\n      SubProgram \"d3d11 \" {";
            if (!variant.empty())
            {
                sub += " Keywords {";
                for (const std::string& k : variant)
                    sub += " \"" + k + "\"";
                sub += " }";
            }
            // The index is the size before the push below: with 3 records so far the text names 3,
            // and the new record lands there.
            sub += " GpuProgramIndex " + std::to_string(records.size()) + " }";
            result += sub;
            const StageProgram* translated = FindStageProgram(shader, pass, vertex, variant);
            // Without a translation the flat program stands in, under the same keywords.
            records.push_back(translated ? StageProgramRecord(*translated, vertex, variant) : SubProgramRecord(vertex, variant));
        }
    }
    // Adds what follows the last handled block; with no "glcore " block this is the whole text.
    return result + text.substr(from);
}

std::vector<std::vector<uint8_t>> SplitProgramBlob(const std::vector<uint8_t>& blob)
{
    std::vector<std::vector<uint8_t>> records;
    // Reads past the end give 0, so an empty blob has a count of 0 and yields no records.
    auto word = [&](size_t at) {
        return at + 4 <= blob.size() ? uint32_t(blob[at]) | uint32_t(blob[at + 1]) << 8 | uint32_t(blob[at + 2]) << 16 | uint32_t(blob[at + 3]) << 24
                                     : 0u;
    };
    const uint32_t count = word(0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t offset = word(4 + 8 * i), length = word(8 + 8 * i);
        // Summed in 64 bits, since offset plus length could wrap in 32 and pass the check. A
        // record reaching past the end stops the split, keeping those before it.
        if (uint64_t(offset) + length > blob.size())
            break;
        records.emplace_back(blob.begin() + offset, blob.begin() + offset + length);
    }
    return records;
}

std::vector<uint8_t> JoinProgramBlob(const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> blob;
    AppendWord(blob, static_cast<uint32_t>(records.size()));
    // The first record starts behind the count and the table of pairs. Two records of 10 and 6
    // bytes give offsets 4 + 8 * 2 = 20 and 30, and a blob of 36 bytes.
    uint32_t offset = 4 + 8 * static_cast<uint32_t>(records.size());
    for (const auto& record : records)
    {
        AppendWord(blob, offset);
        AppendWord(blob, static_cast<uint32_t>(record.size()));
        offset += static_cast<uint32_t>(record.size());
    }
    for (const auto& record : records)
        blob.insert(blob.end(), record.begin(), record.end());
    return blob;
}

void AddD3D11SubPrograms(Shader& shader, const std::vector<uint8_t>& blobSoFar)
{
    std::vector<std::vector<uint8_t>> records = SplitProgramBlob(blobSoFar);
    // Growth of the list is the sign that the text changed; without it neither text nor blob is
    // set here.
    const size_t before = records.size();
    const std::string text = WithD3D11SubPrograms(shader.GetScript().c_str(), records);
    if (records.size() == before)
        return;
    SetProgramBlob(shader, text, records);
}

// The caller supplies the assembled container; only the record around it is that of the flat
// vertex program, minus the position channel.
std::vector<uint8_t> VertexIdProgramRecord(const std::vector<uint8_t>& container)
{
    return Record(true, {}, container, false);
}

std::vector<uint8_t> ColorPixelProgramRecord()
{
    return SubProgramRecord(false, {});
}

void SetProgramBlob(Shader& shader, const std::string& text, const std::vector<std::vector<uint8_t>>& records)
{
    const std::vector<uint8_t> blob = JoinProgramBlob(records);
    Compressor* compressor = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    // Sized for the worst case, as the compressed length is unknown until Compress returns.
    std::vector<uint8_t> compressed(compressor ? compressor->GetMaxCompressedSize(blob.size()) : 0);
    // Goes in as the buffer's capacity and comes back as the bytes used, to which the buffer is
    // then cut.
    size_t size = compressed.size();
    const bool ok = compressor && compressor->Compress(blob.data(), blob.size(), compressed.data(), &size, 0);
    // Released before the result is checked, so both outcomes pass through here.
    if (compressor)
        DestroyCompressor(compressor, kMemTempAlloc);
    if (!ok)
    {
        std::fprintf(stderr, "DemoGame: the Direct3D 11 program blob does not compress\n");
        std::abort();
    }
    compressed.resize(size);
    shader.SetScriptDirect(text.c_str());
    // The uncompressed size goes along because an LZ4 block does not record it.
    shader.SetProgramBlobToWrite(compressed, static_cast<uint32_t>(blob.size()));
}
}  // namespace demod3d11
