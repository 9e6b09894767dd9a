// Programs, parameter streams, buffers, input layouts and the per-draw flush of the Direct3D 11 device
// over the in-memory Direct3D 11, with programs assembled from Shader Model 4/5 text.
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/d3d11/D3D11Buffers.h"
#include "GfxDevice/d3d11/D3D11Programs.h"
#include "GfxDevice/d3d11/DXBCContainer.h"
#include "GfxDevice/d3d11/Tests/D3D11TestSupport.h"
#include "ShaderAssembler.h"

#include <array>
#include <cmath>
#include <cstring>

using namespace d3d11test;

namespace
{
const char* const kVertexText = R"(vs_4_0
sig_input POSITION 0 v0.xyz float
sig_input TEXCOORD 0 v1.xy float
sig_output SV_Position 0 o0.xyzw float
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xyz
dcl_input v1.xy
dcl_output_siv o0.xyzw, position
dcl_temps 1
mul r0.xyzw, v0.yyyy, cb0[1].xyzw
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
ret
)";

const char* const kPixelText = R"(ps_4_0
sig_input SV_Position 0 v0.xyzw float used:none
sig_output SV_Target 0 o0.xyzw float
dcl_output o0.xyzw
mov o0.xyzw, l(1.000000, 0.000000, 0.000000, 1.000000)
ret
)";

std::vector<uint8_t> Assemble(const std::string& text)
{
    dynamic_array<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleShader(text, container, error)) << error;
    return std::vector<uint8_t>(container.begin(), container.end());
}

// A container whose program chunk is only a version token of the type and model and a "ret".
std::vector<uint8_t> ProgramOfType(uint32_t type, uint32_t major)
{
    const uint32_t tokens[3] = {type << 16 | major << 4, 3, 0x0100003E};
    const DXBCChunk chunk = {DXBCFourCC('S', 'H', 'E', 'X'), tokens, sizeof(tokens)};
    dynamic_array<uint8_t> out;
    DXBCBuildContainer(&chunk, 1, out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The serialized program: the 6-byte header (version 1 and the binding counts) or the 1-byte one.
std::vector<uint8_t> Serialized(const std::vector<uint8_t>& container, bool longHeader = true)
{
    std::vector<uint8_t> data = longHeader ? std::vector<uint8_t>{1, 0, 1, 0, 0, 0} : std::vector<uint8_t>{0};
    data.insert(data.end(), container.begin(), container.end());
    return data;
}

D3D11ShaderProgram* Create(int type, const std::vector<uint8_t>& data)
{
    CreateGpuProgramOutput output;
    return static_cast<D3D11ShaderProgram*>(CreateD3D11GpuProgram(type, data.data(), static_cast<uint32_t>(data.size()), output));
}

void AppendWord(std::vector<uint8_t>& out, uint32_t word)
{
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(&out[at], &word, 4);
}

void AppendFloats(std::vector<uint8_t>& out, std::initializer_list<float> values)
{
    for (float v : values)
    {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        AppendWord(out, w);
    }
}

// The position of a parameter in a buffer's sorted value list.
uint32_t PositionOf(const GpuProgramConstantBuffer& cb, int nameId)
{
    for (size_t i = 0; i < cb.values.size(); ++i)
        if (cb.values[i].nameId == nameId)
            return static_cast<uint32_t>(i);
    ADD_FAILURE() << "no parameter " << nameId;
    return 0;
}

float FloatAt(const D3D11ConstantBuffer* cb, uint32_t offset)
{
    float v;
    std::memcpy(&v, cb->data + offset, 4);
    return v;
}

int32_t IntAt(const D3D11ConstantBuffer* cb, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, cb->data + offset, 4);
    return v;
}

void Destroy(GpuProgram* program)
{
    GetD3D11GfxDevice()->DestroyGpuProgram(program);
}
}  // namespace

// Kinds by program type and feature level (4 for 15, 17, 19; 7 for the other model-5 types; 1 below
// level 10.0), the warning for types the level does not run, and the two header lengths.
TEST_F(D3D11Backend, ShaderModelKindsByTypeAndLevel)
{
    for (bool low : {false, true})
    {
        Restart(low ? std::vector<std::string>{"-force-feature-level-9-3"} : std::vector<std::string>{}, "");
        D3D11Device d;
        ASSERT_NE(d.device, nullptr);
        const struct
        {
            int type;
            int kind;
            bool warned;
        } cases[] = {{15, low ? 1 : 4, low}, {17, low ? 1 : 4, low}, {19, low ? 1 : 4, low}, {16, low ? 1 : 7, low},
                     {18, low ? 1 : 7, low}, {20, low ? 1 : 7, low}, {21, low ? 1 : 7, low}, {22, low ? 1 : 7, low},
                     {13, 1, !low},          {14, 1, !low},          {99, 1, true}};
        const std::vector<uint8_t> container = ProgramOfType(1, 4);
        for (const auto& c : cases)
        {
            dynamic_array<uint8_t> out;
            OutputCapture capture;
            const std::vector<uint8_t> data = Serialized(container);
            const int kind = ReadD3D11ShaderBytecode(c.type, data.data(), static_cast<uint32_t>(data.size()), out);
            const std::string printed = capture.Stop();
            EXPECT_EQ(kind, c.kind) << c.type << (low ? " at 9.3" : " at 11.0");
            EXPECT_EQ(printed.find("Unsupported shader type " + std::to_string(c.type) + " found") != std::string::npos, c.warned)
                << c.type << ": " << printed;
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), container);
        }
        // The 1-byte header, and data no longer than its header.
        dynamic_array<uint8_t> out;
        const std::vector<uint8_t> shortHeader = Serialized(container, false);
        ReadD3D11ShaderBytecode(15, shortHeader.data(), static_cast<uint32_t>(shortHeader.size()), out);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), container);
        const uint8_t headerOnly[6] = {1, 0, 1, 0, 0, 0};
        ReadD3D11ShaderBytecode(15, headerOnly, 6, out);
        EXPECT_TRUE(out.empty());
    }
}

// Programs of the five stages are made by their creation calls and named with the serialized size;
// what the runtime refuses (a broken checksum, another stage's program, model 5 at level 10.0, no
// container at all) leaves an unsupported program with the creation error on the console.
TEST_F(D3D11Backend, ProgramsOfFiveStagesAndWhatTheRuntimeRefuses)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    const struct
    {
        int type;
        std::vector<uint8_t> container;
        int stage;
        const char* call;
        const char* name;
    } made[] = {
        {15, Assemble(kVertexText), 1, "CreateVertexShader", "VS-"},   {17, Assemble(kPixelText), 2, "CreatePixelShader", "PS-"},
        {20, ProgramOfType(2, 5), 3, "CreateGeometryShader", "GS-"},  {21, ProgramOfType(3, 5), 4, "CreateHullShader", "HS-"},
        {22, ProgramOfType(4, 5), 5, "CreateDomainShader", "DS-"},
    };
    for (const auto& c : made)
    {
        ResetD3D11StandInLog();
        const std::vector<uint8_t> data = Serialized(c.container);
        D3D11ShaderProgram* program = Create(c.type, data);
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->IsSupported()) << c.call << ": " << (GetD3D11StandInLog().errors.empty() ? "" : GetD3D11StandInLog().errors[0]);
        EXPECT_EQ(program->stageKind, c.stage);
        EXPECT_EQ(CountD3D11StandInCalls(c.call), 1);
        EXPECT_EQ(GetD3D11StandInDebugName(program->shader), c.name + std::to_string(data.size()));
        Destroy(program);
    }

    std::vector<uint8_t> broken = Assemble(kVertexText);
    broken[broken.size() - 8] ^= 1;  // a byte of the program, inside its chunk
    const struct
    {
        int type;
        std::vector<uint8_t> data;
        const char* console;
        const char* refusal;  // the runtime's error, empty when the runtime is not called
    } refused[] = {
        {15, Serialized(broken), "D3D shader create error for vertex shader [0x80070057]\n", "CreateVertexShader: the container's checksum is wrong"},
        {15, Serialized(Assemble(kPixelText)), "D3D shader create error for vertex shader [0x80070057]\n",
         "CreateVertexShader: the container holds a pixel program"},
        {19, std::vector<uint8_t>{1, 0, 0, 0, 0, 0}, "d3d11: the geometry program's serialized data (6 bytes) holds no shader container", ""},
    };
    for (const auto& c : refused)
    {
        ResetD3D11StandInLog();
        OutputCapture capture;
        D3D11ShaderProgram* program = Create(c.type, c.data);
        const std::string printed = capture.Stop();
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(program->shader, nullptr);
        EXPECT_NE(printed.find(c.console), std::string::npos) << printed;
        const auto& errors = GetD3D11StandInLog().errors;
        if (c.refusal[0] != 0)
            EXPECT_TRUE(errors.size() == 1 && errors[0] == c.refusal) << (errors.empty() ? "no refusal" : errors[0]);
        else
            EXPECT_TRUE(errors.empty());
        Destroy(program);
    }
}

// Model 5 needs feature level 11.0: a 10.0 device refuses it and takes model 4.
TEST_F(D3D11Backend, ShaderModelFiveNeedsLevelEleven)
{
    Restart({}, R"({"adapters": [{"name": "Ten", "featureLevel": "10.0"}]})");
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    OutputCapture capture;
    D3D11ShaderProgram* five = Create(18, Serialized(ProgramOfType(0, 5)));
    D3D11ShaderProgram* four = Create(17, Serialized(ProgramOfType(0, 4)));
    const std::string printed = capture.Stop();
    EXPECT_FALSE(five->IsSupported());
    EXPECT_TRUE(four->IsSupported());
    EXPECT_NE(printed.find("D3D shader create error for pixel shader [0x80070057]"), std::string::npos) << printed;
    ASSERT_EQ(GetD3D11StandInLog().errors.size(), 1u);
    EXPECT_EQ(GetD3D11StandInLog().errors[0], "CreatePixelShader: shader model 5.0 needs feature level 11.0");
    Destroy(five);
    Destroy(four);
}

// A container of one "Aon9" chunk whose level-9 token stream carries partial-precision bits: the
// stream starts 12 bytes + the word at byte 20 after the chunk's code (that word is 12 here, so the
// stream starts at byte 16 of the data).
namespace
{
const uint32_t kPartialPrecision = 0x200000;
dynamic_array<uint8_t> Aon9Container()
{
    const uint32_t pp = kPartialPrecision;
    std::vector<uint32_t> data = {0, 0, 0, 12};
    const std::vector<uint32_t> stream = {
        0x02000001, 0x800F0000 | pp, 0x80E40001,                // mov (2 operands): the destination loses the bit
        0x0200001F, 0x80000005 | pp, 0x900F0000 | pp,           // dcl: only the token two after loses it
        0x0200001A, 0x800F0001 | pp, 0x80E40002,                // opcode 26: left alone
        0x03000002, 0x800F0002 | pp, 0x80E40000, 0x80E40001 | pp,  // add: the destination only
        0x0000FFFF,
    };
    data.insert(data.end(), stream.begin(), stream.end());
    const DXBCChunk chunk9 = {DXBCFourCC('A', 'o', 'n', '9'), data.data(), static_cast<uint32_t>(data.size() * 4)};
    dynamic_array<uint8_t> container;
    DXBCBuildContainer(&chunk9, 1, container);
    return container;
}
}  // namespace

// A level-9 program on an Adreno 3xx: the partial-precision bit goes from the destination token of
// each instruction (two after a declaration), opcodes left alone keep it, and the checksum is valid.
TEST_F(D3D11Backend, AdrenoPatchClearsPartialPrecisionAndKeepsTheChecksum)
{
    const uint32_t pp = kPartialPrecision;
    const dynamic_array<uint8_t> container = Aon9Container();
    dynamic_array<uint8_t> patched(container);
    ASSERT_TRUE(PatchAon9PartialPrecision(patched));
    EXPECT_EQ(DXBCCheckContainer(patched.data(), patched.size()), kDXBCValid);
    DXBCChunk chunk;
    ASSERT_NE(DXBCFindChunk(patched.data(), patched.size(), DXBCFourCC('A', 'o', 'n', '9'), chunk), nullptr);
    const uint32_t* after = static_cast<const uint32_t*>(chunk.data) + 4;
    const std::vector<uint32_t> expected = {
        0x02000001, 0x800F0000, 0x80E40001,
        0x0200001F, 0x80000005 | pp, 0x900F0000,
        0x0200001A, 0x800F0001 | pp, 0x80E40002,
        0x03000002, 0x800F0002, 0x80E40000, 0x80E40001 | pp,
        0x0000FFFF,
    };
    EXPECT_EQ(std::vector<uint32_t>(after, after + expected.size()), expected);
    // Nothing to clear, or no chunk: unchanged.
    EXPECT_FALSE(PatchAon9PartialPrecision(patched));
    dynamic_array<uint8_t> plain;
    const std::vector<uint8_t> program = ProgramOfType(1, 4);
    plain.assign(program.begin(), program.end());
    EXPECT_FALSE(PatchAon9PartialPrecision(plain));
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.end()), program);
}

// Reading a program's serialized data patches it only on an Adreno 3xx at a level-9 feature level: the
// adapter's name and the level decide, the program kind does not (a level-9 kind there).
TEST_F(D3D11Backend, ProgramsAreReadPatchedOnAdreno3xxAtLevel9Only)
{
    const dynamic_array<uint8_t> container = Aon9Container();
    dynamic_array<uint8_t> patched(container);
    ASSERT_TRUE(PatchAon9PartialPrecision(patched));
    const std::vector<uint8_t> data = Serialized(std::vector<uint8_t>(container.begin(), container.end()));
    const struct
    {
        const char* adapter;
        const char* level;
        int type;
        bool patch;
    } cases[] = {
        {"Adreno 330", "-force-feature-level-9-3", 13, true},
        {"Adreno 330", "-force-feature-level-9-1", 14, true},
        {"Adreno 420", "-force-feature-level-9-3", 13, false},
        {"Qorva Level Nine", "-force-feature-level-9-3", 13, false},
        {"Adreno 330", "-force-feature-level-10-0", 15, false},
    };
    for (const auto& c : cases)
    {
        Restart({c.level}, std::string(R"({"adapters": [{"name": ")") + c.adapter + R"(", "featureLevel": "11.0"}]})");
        D3D11Device d;
        ASSERT_NE(d.device, nullptr) << c.adapter << " " << c.level;
        EXPECT_EQ(GetGraphicsCapabilities().isAdreno, c.patch) << c.adapter << " " << c.level;
        dynamic_array<uint8_t> out;
        ReadD3D11ShaderBytecode(c.type, data.data(), static_cast<uint32_t>(data.size()), out);
        const dynamic_array<uint8_t>& expected = c.patch ? patched : container;
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>(expected.begin(), expected.end()))
            << c.adapter << " " << c.level;
        d.Destroy();
    }
}

// The parameter stream into the buffers: integers truncated (1.9 to 1, -1.9 to -1), scalars one per
// register, three-column vectors written without their fourth word, vector arrays and matrices as
// blocks; the program's textures reach the stage, and its buffers join the active list.
TEST_F(D3D11Backend, ParameterStreamsReachTheSharedBuffers)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11ShaderProgram* program = Create(15, Serialized(Assemble(kVertexText)));
    ASSERT_TRUE(program->IsSupported());
    const int buffer = Tinctor::FastPropertyName("D3D11TestGlobals").index;
    const int ints = Tinctor::FastPropertyName("_Ints").index, scalar = Tinctor::FastPropertyName("_Scalar").index,
              three = Tinctor::FastPropertyName("_Three").index, array = Tinctor::FastPropertyName("_Array").index,
              matrix = Tinctor::FastPropertyName("_Matrix").index;
    GpuProgramParameters params;
    d.device->CreateConstantBuffer(buffer, 256, nullptr);
    const int cb = params.AddConstantBuffer(buffer, 256, nullptr, 3);
    params.AddValueParam(ints, 0, 0, 1, 4, cb, nullptr);
    params.AddValueParam(scalar, 16, 2, 0, 1, cb, nullptr);
    params.AddValueParam(three, 48, 0, 0, 3, cb, nullptr);
    params.AddValueParam(array, 64, 2, 0, 4, cb, nullptr);
    params.AddMatrixParam("_Matrix", matrix, 96, 0, 0, 4, 4, cb, 1, nullptr);
    params.CalculateValuesSize();
    const GpuProgramConstantBuffer& declared = params.GetConstantBuffers()[0];

    std::vector<uint8_t> stream;
    AppendWord(stream, 0xFFFF);  // nothing outside buffers
    AppendWord(stream, 1u << 16 | PositionOf(declared, ints));
    AppendFloats(stream, {1.9f, -1.9f, 2.5f, -0.5f});
    AppendWord(stream, 2u << 16 | PositionOf(declared, scalar));
    AppendFloats(stream, {7.0f, 8.0f});
    AppendWord(stream, 1u << 16 | PositionOf(declared, three));
    AppendFloats(stream, {1, 2, 3, 99});
    AppendWord(stream, 2u << 16 | PositionOf(declared, array));
    AppendFloats(stream, {10, 11, 12, 13, 14, 15, 16, 17});
    AppendWord(stream, 1u << 16 | PositionOf(declared, matrix));
    for (int i = 0; i < 16; ++i)
        AppendFloats(stream, {100.0f + i});
    AppendWord(stream, 0xFFFF);
    AppendWord(stream, 0);  // no textures
    AppendWord(stream, 0xFFFFFFFFu);

    dynamic_array<D3D11ConstantBuffer*> active;
    ApplyD3D11ProgramParameters(*d.device, *program, params, stream.data(), &active);
    D3D11ConstantBuffer* written = d.device->GetConstantBuffers().Find(buffer, 256);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0], written);
    EXPECT_EQ(written->bindIndex[1], 3);
    EXPECT_EQ(IntAt(written, 0), 1);
    EXPECT_EQ(IntAt(written, 4), -1);
    EXPECT_EQ(IntAt(written, 8), 2);
    EXPECT_EQ(IntAt(written, 12), 0);
    EXPECT_EQ(FloatAt(written, 16), 7.0f);
    EXPECT_EQ(FloatAt(written, 32), 8.0f);
    EXPECT_EQ(FloatAt(written, 20), 0.0f) << "a scalar takes one word of its register";
    EXPECT_EQ(FloatAt(written, 48 + 8), 3.0f);
    EXPECT_EQ(FloatAt(written, 48 + 12), 0.0f) << "a three-column vector leaves the fourth word";
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(FloatAt(written, 64 + 4 * i), 10.0f + i);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(FloatAt(written, 96 + 4 * i), 100.0f + i);
    EXPECT_TRUE(written->dirty);
    Destroy(program);
}

namespace
{
typedef std::array<double, 16> Matrix;  // column-major

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}

Matrix Inverse(Matrix m)
{
    Matrix inv{};
    for (int i = 0; i < 4; ++i)
        inv[i * 4 + i] = 1;
    auto at = [](Matrix& x, int r, int c) -> double& { return x[c * 4 + r]; };
    for (int col = 0; col < 4; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(at(m, r, col)) > std::fabs(at(m, pivot, col)))
                pivot = r;
        for (int c = 0; c < 4; ++c)
        {
            std::swap(at(m, col, c), at(m, pivot, c));
            std::swap(at(inv, col, c), at(inv, pivot, c));
        }
        const double d = at(m, col, col);
        for (int c = 0; c < 4; ++c)
        {
            at(m, col, c) /= d;
            at(inv, col, c) /= d;
        }
        for (int r = 0; r < 4; ++r)
            if (r != col)
            {
                const double f = at(m, r, col);
                for (int c = 0; c < 4; ++c)
                {
                    at(m, r, c) -= f * at(m, col, c);
                    at(inv, r, c) -= f * at(inv, col, c);
                }
            }
    }
    return inv;
}

Matrix Transposed(const Matrix& m)
{
    Matrix t{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            t[r * 4 + c] = m[c * 4 + r];
    return t;
}

Matrix FromEngine(const Matrix4x4f& m)
{
    Matrix out{};
    for (int i = 0; i < 16; ++i)
        out[i] = m.GetPtr()[i];
    return out;
}

Matrix4x4f ToEngine(const Matrix& m)
{
    Matrix4x4f out;
    for (int i = 0; i < 16; ++i)
        out.GetPtr()[i] = static_cast<float>(m[i]);
    return out;
}

void ExpectMatrixAt(const uint8_t* bytes, const Matrix& expected, const char* what)
{
    float values[16];
    std::memcpy(values, bytes, 64);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << what << " element " << i;
}

// Makes the program the vertex stage's, with the parameters and a parameter stream that sets nothing.
void SetVertexProgram(D3D11GfxDevice& device, GpuProgram* program, const GpuProgramParameters& params)
{
    std::vector<uint8_t> stream;
    for (uint32_t w : {0xFFFFu, 0xFFFFu, 0u, 0xFFFFFFFFu})
        AppendWord(stream, w);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* blocks[kShaderTypeCount] = {nullptr, &params};
    const uint8_t* streams[kShaderTypeCount] = {nullptr, stream.data()};
    device.SetShaderPrograms(programs, blocks, streams);
}
}  // namespace

// A vertex program that reads only "glstate_matrix_mvp" gets the Direct3D-form projection x view x
// world and nothing else in its buffer; a second reading the inverse-transpose of the model-view gets
// that too. Both values are computed here from the matrices given to the device.
TEST_F(D3D11Backend, TheFlushWritesOnlyTheBuiltinMatricesProgramsUse)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11ShaderProgram* program = Create(15, Serialized(Assemble(kVertexText)));
    ASSERT_TRUE(program->IsSupported());
    const Matrix world = {1.5, 0, 0, 0, 0, 0.8, 0.6, 0, 0, -1.2, 1.6, 0, 2, -3, 4, 1};
    const Matrix view = {0.8, 0, -0.6, 0, 0, 1, 0, 0, 0.6, 0, 0.8, 0, -1, 0.5, -7, 1};
    const double n = 0.3, f = 100, s = 1.7320508;  // 60 degrees
    Matrix projection{};
    projection[0] = s / 1.25;
    projection[5] = s;
    projection[10] = (f + n) / (n - f);
    projection[11] = -1;
    projection[14] = 2 * f * n / (n - f);
    Matrix deviceProjection = projection;  // depth 0..1: the third row half itself plus half the fourth
    for (int c = 0; c < 4; ++c)
        deviceProjection[c * 4 + 2] = 0.5 * projection[c * 4 + 2] + 0.5 * projection[c * 4 + 3];
    const Matrix worldView = Multiply(view, world);

    for (bool withInverse : {false, true})
    {
        const int name = Tinctor::FastPropertyName(withInverse ? "D3D11TestPerDrawB" : "D3D11TestPerDrawA").index;
        GpuProgramParameters params;
        d.device->CreateConstantBuffer(name, 128, nullptr);
        const int cb = params.AddConstantBuffer(name, 128, nullptr, 0);
        params.AddMatrixParam("glstate_matrix_mvp", Tinctor::FastPropertyName("glstate_matrix_mvp").index, 0, 0, 0, 4, 4, cb, 0, nullptr);
        if (withInverse)
            params.AddMatrixParam("glstate_matrix_invtrans_modelview0", Tinctor::FastPropertyName("glstate_matrix_invtrans_modelview0").index,
                                  64, 0, 0, 4, 4, cb, 0, nullptr);
        params.CalculateValuesSize();
        d.device->SetWorldMatrix(ToEngine(world));
        d.device->SetViewMatrix(ToEngine(view));
        d.device->SetWorldMatrix(ToEngine(world));
        d.device->SetProjectionMatrix(ToEngine(projection));
        SetVertexProgram(*d.device, program, params);
        const DrawRecord record = DrawOnce(*d.device);
        const D3D11ConstantBuffer* buffer = d.device->GetConstantBuffers().Find(name, 128);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(record.draw.constantBuffers[0][0], buffer->buffer);
        EXPECT_EQ(record.draw.shaders[0], program->shader);
        const uint8_t* gpu = GetD3D11StandInSubresource(buffer->buffer, 0, nullptr, nullptr, nullptr);
        ASSERT_NE(gpu, nullptr);
        ExpectMatrixAt(gpu, Multiply(deviceProjection, worldView), "mvp");
        if (withInverse)
            ExpectMatrixAt(gpu + 64, Transposed(Inverse(worldView)), "inverse-transpose");
        else
            EXPECT_EQ(std::vector<uint8_t>(gpu + 64, gpu + 128), std::vector<uint8_t>(64, 0)) << "nothing but the mvp is written";
        (void)FromEngine;
    }
    Destroy(program);
}

// The usage table's map types: usage 1 discards at any offset; usage 2 discards at offset 0 and maps
// without overwrite elsewhere, the address the offset into the mapping; default buffers are written at
// creation only (the runtime refuses to map them, the lock prints the failure and gives null).
TEST_F(D3D11Backend, BuffersMapByTheirUsage)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    const struct
    {
        int usage;
        uint32_t offset;
        int mapType;  // -1: refused
    } cases[] = {{1, 0, D3D11_MAP_WRITE_DISCARD}, {1, 256, D3D11_MAP_WRITE_DISCARD}, {2, 0, D3D11_MAP_WRITE_DISCARD},
                 {2, 256, D3D11_MAP_WRITE_NO_OVERWRITE}, {0, 0, -1}, {3, 256, -1}};
    for (const auto& c : cases)
    {
        GfxBuffer* buffer = d.device->CreateVertexBuffer();
        d.device->UpdateBuffer(buffer, c.usage, 0, 1024, nullptr, 0);
        ID3D11Buffer* d3d = static_cast<D3D11GfxBuffer*>(buffer)->buffer;
        ASSERT_NE(d3d, nullptr);
        ResetD3D11StandInLog();
        OutputCapture capture;
        uint8_t* address = static_cast<uint8_t*>(d.device->BeginBufferWrite(buffer, c.offset, 64));
        const std::string printed = capture.Stop();
        if (c.mapType < 0)
        {
            EXPECT_EQ(address, nullptr);
            EXPECT_NE(printed.find("d3d11: failed to lock vertex buffer"), std::string::npos) << printed;
        }
        else
        {
            ASSERT_NE(address, nullptr) << c.usage << " at " << c.offset;
            EXPECT_EQ(GetD3D11StandInLog().lastMapType, static_cast<UINT>(c.mapType)) << c.usage << " at " << c.offset;
            EXPECT_EQ(address - c.offset, GetD3D11StandInSubresource(d3d, 0, nullptr, nullptr, nullptr));
            d.device->EndBufferWrite(buffer, 64);
        }
        d.device->DeleteBuffer(buffer);
    }
}

// Refills of a dynamic buffer of the same size map it in place; a new size or usage makes a new one
// (named "VertexBuffer-<size>"; index buffers get no name); a buffer without storage is not locked.
TEST_F(D3D11Backend, BuffersAreRefilledInPlaceOrRecreated)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    ResetD3D11StandInLog();
    GfxBuffer* buffer = d.device->CreateVertexBuffer();
    {
        OutputCapture capture;
        EXPECT_EQ(d.device->BeginBufferWrite(buffer, 0, 0), nullptr);
        EXPECT_EQ(capture.Stop(), "d3d11: attempt to lock null vertex buffer\n");
    }
    std::vector<uint8_t> first(64), second(64);
    for (int i = 0; i < 64; ++i)
        first[i] = uint8_t(i), second[i] = uint8_t(200 - i);
    auto bytes = [&] {
        size_t size = 0;
        const uint8_t* data = GetD3D11StandInSubresource(static_cast<D3D11GfxBuffer*>(buffer)->buffer, 0, nullptr, nullptr, &size);
        return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
    };
    // The frame statistics count every update with data as one vertex-buffer upload of its size.
    GfxFrameStats& stats = d.device->GetFrameStats();
    stats.ResetCounters();
    stats.running = true;
    const struct
    {
        int usage;
        uint32_t size;
        const std::vector<uint8_t>* data;
        int creations;  // CreateBuffer calls so far
        int maps;
        int uploads;  // vertex-buffer uploads so far
    } steps[] = {{1, 64, &first, 1, 0, 1}, {1, 64, &second, 1, 1, 2}, {1, 64, nullptr, 1, 1, 2}, {1, 128, nullptr, 2, 1, 2},
                 {0, 64, &first, 3, 1, 3}, {0, 64, &second, 4, 1, 4}, {2, 64, &first, 5, 1, 5}, {2, 64, &second, 5, 2, 6}};
    for (const auto& step : steps)
    {
        d.device->UpdateBuffer(buffer, step.usage, 0, step.size, step.data ? step.data->data() : nullptr, 0);
        EXPECT_EQ(CountD3D11StandInCalls("CreateBuffer"), step.creations) << step.usage << " " << step.size;
        EXPECT_EQ(CountD3D11StandInCalls("Map"), step.maps) << step.usage << " " << step.size;
        EXPECT_EQ(GetD3D11StandInDebugName(static_cast<D3D11GfxBuffer*>(buffer)->buffer), "VertexBuffer-" + std::to_string(step.size));
        if (step.data)
        {
            EXPECT_EQ(bytes(), *step.data);
        }
        EXPECT_EQ(stats.drawCalls.vertexBufferUploads, step.uploads) << step.usage << " " << step.size;
        EXPECT_EQ(stats.drawCalls.vertexBufferUploadBytes, 64 * step.uploads) << step.usage << " " << step.size;
    }
    // A write counts its size; the index buffer's update counts as an index-buffer upload.
    ASSERT_NE(d.device->BeginBufferWrite(buffer, 16, 32), nullptr);
    d.device->EndBufferWrite(buffer, 32);
    EXPECT_EQ(stats.drawCalls.vertexBufferUploads, 7);
    EXPECT_EQ(stats.drawCalls.vertexBufferUploadBytes, 6 * 64 + 32);
    EXPECT_EQ(stats.drawCalls.indexBufferUploads, 0);
    d.device->DeleteBuffer(buffer);
    GfxBuffer* indices = d.device->CreateIndexBuffer();
    const uint16_t triangle[3] = {0, 1, 2};
    d.device->UpdateBuffer(indices, 0, 0, sizeof(triangle), triangle, 0);
    ASSERT_NE(static_cast<D3D11GfxBuffer*>(indices)->buffer, nullptr);
    EXPECT_EQ(GetD3D11StandInDebugName(static_cast<D3D11GfxBuffer*>(indices)->buffer), "");
    EXPECT_EQ(stats.drawCalls.indexBufferUploads, 1);
    EXPECT_EQ(stats.drawCalls.indexBufferUploadBytes, int(sizeof(triangle)));
    stats.running = false;
    d.device->DeleteBuffer(indices);
}

// Shaders whose inputs are the same share one signature (and so their layouts), whatever else their
// code holds; "ISG1" stands in for a missing "ISGN"; code without either has none. Declarations hold
// all eight elements; layouts are made once per (signature, kind) with 8, 10, 10 and 9 elements.
TEST_F(D3D11Backend, InputSignaturesAreSharedByContentAndLayoutsByKind)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11InputLayoutCache& cache = d.device->GetInputLayoutCache();
    const std::vector<uint8_t> a = Assemble(kVertexText);
    std::string otherCode = kVertexText;
    otherCode.replace(otherCode.find("ret\n"), 4, "mov o0.x, l(1.000000)\nret\n");
    const std::vector<uint8_t> b = Assemble(otherCode);
    std::string positionsOnly = kVertexText;
    for (const std::string line : {"sig_input TEXCOORD 0 v1.xy float\n", "dcl_input v1.xy\n"})
        positionsOnly.erase(positionsOnly.find(line), line.size());
    const std::vector<uint8_t> c = Assemble(positionsOnly);
    ASSERT_NE(a, b);
    const D3D11InputSignature* sa = cache.GetInputSignature(a.data(), a.size());
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(cache.GetInputSignature(b.data(), b.size()), sa);
    EXPECT_NE(cache.GetInputSignature(c.data(), c.size()), sa);
    EXPECT_EQ(cache.GetSignatureCount(), 2u);
    EXPECT_EQ(DXBCCheckContainer(sa->data(), sa->size()), kDXBCValid);
    DXBCChunk isgn;
    ASSERT_NE(DXBCFindChunk(a.data(), a.size(), DXBCFourCC('I', 'S', 'G', 'N'), isgn), nullptr);
    EXPECT_EQ(sa->size(), 32u + 4 + 8 + isgn.size);
    const DXBCChunk renamed = {DXBCFourCC('I', 'S', 'G', '1'), isgn.data, isgn.size};
    dynamic_array<uint8_t> only1;
    DXBCBuildContainer(&renamed, 1, only1);
    const D3D11InputSignature* s1 = cache.GetInputSignature(only1.data(), only1.size());
    ASSERT_NE(s1, nullptr);
    DXBCChunk chunk;
    EXPECT_NE(DXBCFindChunk(s1->data(), s1->size(), DXBCFourCC('I', 'S', 'G', '1'), chunk), nullptr);
    const std::vector<uint8_t> none = ProgramOfType(1, 4);
    EXPECT_EQ(cache.GetInputSignature(none.data(), none.size()), nullptr);

    VertexChannelsLayout layout{};
    layout.channels[0] = {0, 0, 0, 3};  // positions only, then the second texture coordinates in stream 1
    layout.channels[4] = {1, 12, 1, 2};
    D3D11VertexDeclaration* declaration = reinterpret_cast<D3D11VertexDeclaration*>(d.device->GetVertexDeclaration(layout));
    ASSERT_NE(declaration, nullptr);
    ASSERT_EQ(declaration->elements.size(), 8u);
    const char* const semantics[8] = {"POSITION", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD", "TEXCOORD", "TEXCOORD", "TANGENT"};
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_INPUT_ELEMENT_DESC& e = declaration->elements[i];
        EXPECT_STREQ(e.SemanticName, semantics[i]);
        EXPECT_EQ(e.SemanticIndex, static_cast<UINT>(i >= 3 && i <= 6 ? i - 3 : 0));
        const bool present = i == 0 || i == 4;
        EXPECT_EQ(e.Format, i == 0 ? DXGI_FORMAT_R32G32B32_FLOAT : (i == 4 ? DXGI_FORMAT_R16G16_FLOAT : DXGI_FORMAT_R8G8B8A8_UNORM)) << i;
        EXPECT_EQ(e.AlignedByteOffset, present && i == 4 ? 12u : 0u) << i;
        EXPECT_EQ(e.InputSlot, i == 4 ? 1u : 0u) << i;
    }
    ID3D11InputLayout* plain = cache.GetInputLayout(declaration, sa, false, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(cache.GetInputLayout(declaration, sa, false, 3), plain) << "the kind only counts when instanced";
    EXPECT_EQ(GetD3D11StandInDebugName(plain), "InputLayout-8");
    const struct
    {
        int kind;
        const char* name;
    } kinds[] = {{4, "InputLayout-10"}, {2, "InputLayout-10"}, {1, "InputLayout-9"}};
    for (const auto& k : kinds)
    {
        ID3D11InputLayout* instanced = cache.GetInputLayout(declaration, sa, true, k.kind);
        ASSERT_NE(instanced, nullptr);
        EXPECT_NE(instanced, plain);
        EXPECT_EQ(GetD3D11StandInDebugName(instanced), k.name);
        EXPECT_EQ(cache.GetInputLayout(declaration, sa, true, k.kind), instanced);
    }
    EXPECT_EQ(cache.GetInputLayout(declaration, nullptr, false, 0), nullptr);
}

// Stereo mode 1 draws each range once per eye: the second eye's draw has the right eye's constant
// buffer where the first had the left's (the eye-index buffer has one per eye), and each eye's own
// scissor rectangle; a single rectangle holds for both eyes.
TEST_F(D3D11Backend, TheSecondEyeOfAStereoDrawHasItsOwnBuffersAndScissor)
{
    D3D11Device d;
    ASSERT_NE(d.device, nullptr);
    D3D11GfxDevice& device = *d.device;
    ASSERT_TRUE(d.MakeWindow(64, 32));
    D3D11ShaderProgram* program = Create(15, Serialized(Assemble(kVertexText)));
    ASSERT_TRUE(program->IsSupported());
    const int eyeIndex = Tinctor::FastPropertyName("QorvaStereoEyeIndex").index;
    GpuProgramParameters params;
    params.AddConstantBuffer(eyeIndex, 16, nullptr, 1);
    params.CalculateValuesSize();
    SetVertexProgram(device, program, params);
    const D3D11ConstantBuffer* left = device.GetConstantBuffers().Find(Tinctor::FastPropertyName("QorvaEyeIndex_Left").index, 16);
    const D3D11ConstantBuffer* right = device.GetConstantBuffers().Find(Tinctor::FastPropertyName("QorvaEyeIndex_Right").index, 16);
    ASSERT_TRUE(left && right && left->buffer != right->buffer);

    device.SetStereoViewport(0, RectInt(0, 0, 32, 32));
    device.SetStereoViewport(1, RectInt(32, 0, 32, 32));
    device.SetSinglePassStereo(1);
    const RectInt eyes[2] = {RectInt(1, 2, 10, 20), RectInt(33, 4, 12, 22)};
    device.SetStereoScissorRects(eyes);
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    ChannelAssigns channels;
    auto drawBothEyes = [&](const D3D11StandInDraw*& first, const D3D11StandInDraw*& second) {
        const size_t before = GetD3D11StandInLog().draws.size();
        device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
        ASSERT_EQ(GetD3D11StandInLog().draws.size(), before + 2);
        first = &GetD3D11StandInLog().draws[before];
        second = &GetD3D11StandInLog().draws[before + 1];
    };
    auto edges = [](const RECT& r) { return std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}; };
    const std::array<LONG, 4> leftEdges = {1, 2, 11, 22}, rightEdges = {33, 4, 45, 26};
    const D3D11StandInDraw *first = nullptr, *second = nullptr;
    drawBothEyes(first, second);
    EXPECT_EQ(first->constantBuffers[0][1], left->buffer) << "the left eye first";
    EXPECT_EQ(second->constantBuffers[0][1], right->buffer);
    EXPECT_EQ(edges(first->scissor), leftEdges);
    EXPECT_EQ(edges(second->scissor), rightEdges);
    EXPECT_FLOAT_EQ(second->viewport.TopLeftX, 32.0f);
    // The next draw starts with the eye the last ended with.
    drawBothEyes(first, second);
    EXPECT_EQ(first->constantBuffers[0][1], right->buffer);
    EXPECT_EQ(second->constantBuffers[0][1], left->buffer);
    EXPECT_EQ(edges(first->scissor), rightEdges);
    EXPECT_EQ(edges(second->scissor), leftEdges);
    // One rectangle (on the back buffer: flipped within its height 32) for both eyes.
    device.SetScissorRect(RectInt(4, 6, 8, 10));
    drawBothEyes(first, second);
    const std::array<LONG, 4> flipped = {4, 16, 12, 26};
    EXPECT_EQ(edges(first->scissor), flipped);
    EXPECT_EQ(edges(second->scissor), flipped);
    device.SetSinglePassStereo(0);
    Destroy(program);
}
