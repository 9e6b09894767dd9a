// Root signatures from binding counts (checked against vkd3d's own reading of the serialized form),
// program data with its stage, level and binding-tier checks, and parameter values written into
// constant-buffer blocks.
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Tests/OutputCapture.h"
#include "GfxDevice/Tests/TestLog.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12RootSignature.h"
#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/Direct3D12/D3D12ModuleRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "D3D12TestSupport.h"

namespace
{
// Checks three steps between a compiled shader and a draw. A key of binding counts becomes a
// serialized root signature plus a lookup from table kind and stage to parameter index; a blob
// becomes a program object with stage, level and counts; a stream of parameter sections becomes
// bytes in a constant block. The first two use this fixture, which adds nothing to D3D12DeviceTest
// but a suite name, while the last writes into plain vectors and needs no device. Refusals are
// observed through the log, so testlog::Start comes before the calls whose messages are counted.
class D3D12Programs : public D3D12DeviceTest
{
};

// One descriptor range to compare. Register and space have no field here because
// ExpectSerializedAs requires 0 for both.
struct ExpectedRange
{
    d3d12::D3D12_DESCRIPTOR_RANGE_TYPE type;
    uint32_t count;
    // Either an explicit start within the table or the append value. With SRVs and CBVs in one
    // table, the CBVs start where the SRVs end: 2 SRVs put the first CBV at offset 2.
    uint32_t offset;
};
// One descriptor table. Its position in the expected vector is the root parameter index, the same
// number GetRootTableIndex must return, so the order of the entries matters.
struct ExpectedParameter
{
    d3d12::D3D12_SHADER_VISIBILITY visibility;
    std::vector<ExpectedRange> ranges;
};

// What vkd3d reads back from the serialized signature of the key.
void ExpectSerializedAs(const D3D12RootSignatureKey& key, const std::vector<ExpectedParameter>& expected)
{
    d3d12::ID3DBlob* blob = nullptr;
    // An ASSERT in this helper returns from the helper alone; the calling test carries on with its
    // next statement.
    ASSERT_TRUE(SerializeD3D12RootSignature(key, &blob));
    d3d12::ID3D12RootSignatureDeserializer* deserializer = nullptr;
    ASSERT_EQ(0, d3d12::vkd3d_create_root_signature_deserializer(blob->GetBufferPointer(), blob->GetBufferSize(),
                                                                d3d12::IIDOf<d3d12::ID3D12RootSignatureDeserializer>(),
                                                                reinterpret_cast<void**>(&deserializer)));
    // The description belongs to the deserializer, so the deserializer may be released only after
    // the last comparison below.
    const d3d12::D3D12_ROOT_SIGNATURE_DESC* desc = deserializer->GetRootSignatureDesc();
    EXPECT_EQ(uint32_t(d3d12::D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT), uint32_t(desc->Flags));
    EXPECT_EQ(0u, desc->NumStaticSamplers);
    // Must be an ASSERT: the loop indexes pParameters up to expected.size(), which would run past
    // the array if fewer parameters came back. The range count below is asserted for the same
    // reason.
    ASSERT_EQ(expected.size(), desc->NumParameters);
    for (size_t p = 0; p < expected.size(); ++p)
    {
        SCOPED_TRACE("parameter " + std::to_string(p));
        const d3d12::D3D12_ROOT_PARAMETER& parameter = desc->pParameters[p];
        EXPECT_EQ(d3d12::D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, parameter.ParameterType);
        EXPECT_EQ(expected[p].visibility, parameter.ShaderVisibility);
        ASSERT_EQ(expected[p].ranges.size(), parameter.DescriptorTable.NumDescriptorRanges);
        for (size_t r = 0; r < expected[p].ranges.size(); ++r)
        {
            const d3d12::D3D12_DESCRIPTOR_RANGE& range = parameter.DescriptorTable.pDescriptorRanges[r];
            EXPECT_EQ(expected[p].ranges[r].type, range.RangeType);
            EXPECT_EQ(expected[p].ranges[r].count, range.NumDescriptors);
            EXPECT_EQ(expected[p].ranges[r].offset, range.OffsetInDescriptorsFromTableStart);
            // SRVs, CBVs, samplers and UAVs have separate register classes, so two ranges of one
            // table can both start at register 0 without clashing.
            EXPECT_EQ(0u, range.BaseShaderRegister);
            EXPECT_EQ(0u, range.RegisterSpace);
        }
    }
    deserializer->Release();
    blob->Release();
}
}  // namespace

TEST_F(D3D12Programs, RootSignatureKeysAndTheirTables)
{
    using namespace d3d12;
    // The Direct3D 12 value for "place directly after the previous range". The tables expected
    // with it hold a single range, so it amounts to offset 0.
    const uint32_t kAppend = 0xFFFFFFFFu;
    {
        SCOPED_TRACE("fragment sampler only");
        D3D12RootSignatureKey key{};
        // The key's arrays are indexed by stage from 0: index 0 yields vertex visibility and index
        // 1 pixel visibility, as the expected tables show.
        key.samplerCount[1] = 1;
        ExpectSerializedAs(key, {{D3D12_SHADER_VISIBILITY_PIXEL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, kAppend}}}});
        D3D12RootSignature* signature = CreateRootSignature(key);
        ASSERT_NE(nullptr, signature);
        EXPECT_NE(nullptr, signature->rootSignature);
        EXPECT_EQ(0, GetRootTableIndex(*signature, kD3D12TableSamplers, 1));
        for (int stage = 0; stage < 5; ++stage)
        {
            EXPECT_EQ(kD3D12NoRootTable, GetRootTableIndex(*signature, kD3D12TableResources, stage));
            if (stage != 1)
            {
                EXPECT_EQ(kD3D12NoRootTable, GetRootTableIndex(*signature, kD3D12TableSamplers, stage));
            }
        }
        // The key has a single UAV count for all stages, so the UAV table is looked up with stage
        // 0 whichever stage uses it.
        EXPECT_EQ(kD3D12NoRootTable, GetRootTableIndex(*signature, kD3D12TableUAVs, 0));
        EXPECT_EQ(1, GetBindingCount(*signature, kD3D12CountSampler, 1));
        DestroyRootSignature(signature);
    }
    {
        SCOPED_TRACE("vertex SRV 2 CBV 1, fragment SRV 1 sampler 1, UAV 1");
        D3D12RootSignatureKey key{};
        key.srvCount[0] = 2;
        key.cbvCount[0] = 1;
        key.srvCount[1] = 1;
        key.samplerCount[1] = 1;
        key.uavAndCompute = 1;
        // A stage's SRVs and CBVs share one table, while samplers need their own, since Direct3D
        // 12 does not let them mix with other descriptor types. The four tables become parameters
        // 0 to 3: vertex resources, pixel resources, pixel samplers, UAVs.
        ExpectSerializedAs(key, {{D3D12_SHADER_VISIBILITY_VERTEX, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0}, {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 1, 2}}},
                                 {D3D12_SHADER_VISIBILITY_PIXEL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0}}},
                                 {D3D12_SHADER_VISIBILITY_PIXEL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, kAppend}}},
                                 {D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, kAppend}}}});
        D3D12RootSignature* signature = CreateRootSignature(key);
        ASSERT_NE(nullptr, signature);
        EXPECT_EQ(0, GetRootTableIndex(*signature, kD3D12TableResources, 0));
        EXPECT_EQ(1, GetRootTableIndex(*signature, kD3D12TableResources, 1));
        EXPECT_EQ(2, GetRootTableIndex(*signature, kD3D12TableSamplers, 1));
        EXPECT_EQ(3, GetRootTableIndex(*signature, kD3D12TableUAVs, 0));
        EXPECT_EQ(kD3D12NoRootTable, GetRootTableIndex(*signature, kD3D12TableSamplers, 0));
        for (int stage = 2; stage < 5; ++stage)
        {
            EXPECT_EQ(kD3D12NoRootTable, GetRootTableIndex(*signature, kD3D12TableResources, stage));
            EXPECT_EQ(kD3D12NoRootTable, GetRootTableIndex(*signature, kD3D12TableSamplers, stage));
        }
        EXPECT_EQ(2, GetBindingCount(*signature, kD3D12CountSRV, 0));
        EXPECT_EQ(1, GetBindingCount(*signature, kD3D12CountCBV, 0));
        DestroyRootSignature(signature);
    }
    {
        SCOPED_TRACE("compute: every table visible to all stages");
        D3D12RootSignatureKey key{};
        key.srvCount[0] = 3;
        key.cbvCount[0] = 2;
        key.samplerCount[0] = 1;
        // Bit 0x80 marks a compute key and the low bits hold the UAV count, so the UAV range must
        // have 2 descriptors, not 130. The flag also turns the tables of index 0 from vertex
        // visibility to all stages.
        key.uavAndCompute = 0x80 | 2;
        ExpectSerializedAs(key, {{D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 0}, {D3D12_DESCRIPTOR_RANGE_TYPE_CBV, 2, 3}}},
                                 {D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, kAppend}}},
                                 {D3D12_SHADER_VISIBILITY_ALL, {{D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, kAppend}}}});
        D3D12RootSignature* signature = CreateRootSignature(key);
        ASSERT_NE(nullptr, signature);
        DestroyRootSignature(signature);
    }
    {
        SCOPED_TRACE("empty key: no parameters");
        ExpectSerializedAs(D3D12RootSignatureKey{}, {});
    }
    // Keys compare as two words.
    D3D12RootSignatureKey a{}, b{};
    // The compute bit alone must make keys differ, because the same counts then give tables with
    // other visibility.
    b.uavAndCompute = 0x80;
    EXPECT_FALSE(a == b);
    b.uavAndCompute = 0;
    EXPECT_TRUE(a == b);
}

TEST_F(D3D12Programs, ProgramDataStagesLevelsAndBindingTiers)
{
    testlog::Start();
    // What one program type must give. A refused type returns null with an error; a type with the
    // warning set is logged but still made.
    struct Case
    {
        int type;
        bool made;
        int stage;
        int level;
        bool warning;
    };
    // Types 13 to 22 are accepted, and 12 and 23 are the neighbours just outside. Stages here
    // count from 1 for vertex, unlike the root signature key, whose arrays have vertex at 0.
    const Case cases[] = {{12, false, 0, 0, false}, {23, false, 0, 0, false}, {13, true, 1, 1, true},  {14, true, 2, 1, true},
                          {15, true, 1, 4, false},  {16, true, 1, 7, false},  {17, true, 2, 4, false}, {18, true, 2, 7, false},
                          {19, true, 3, 4, false},  {20, true, 3, 7, false},  {21, true, 4, 7, false}, {22, true, 5, 7, false}};
    // One vertex shader container serves every type below, so stage and level must come from the
    // type number and not from the bytecode.
    const dynamic_array<uint8_t> bytecode = AssembleForTest("vs_5_0\nsig_input POSITION 0 v0.xyzw float\nsig_output SV_POSITION 0 o0.xyzw float\n"
                                                            "dcl_input v0.xyzw\ndcl_output_siv o0.xyzw, position\nmov o0.xyzw, v0.xyzw\nret\n");
    ASSERT_FALSE(bytecode.empty());
    // The six-byte header: format version 1, then 2 SRVs, 3 CBVs, 4 samplers, 1 UAV and input
    // primitive 3. The container starts at byte 6. The counts that matter most differ, so a
    // swapped pair would show.
    std::vector<uint8_t> blob = {1, 2, 3, 4, 1, 3};
    blob.insert(blob.end(), bytecode.begin(), bytecode.end());
    for (const Case& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type));
        testlog::Start();
        GpuProgram* made = CreateD3D12GpuProgram(c.type, blob.data(), blob.size());
        EXPECT_EQ(c.made, made != nullptr);
        EXPECT_EQ(c.made ? 0 : 1, testlog::CountContaining("Unexpected shader GPU program type: " + std::to_string(c.type) + "."));
        EXPECT_EQ(c.warning ? 1 : 0, testlog::CountContaining("Unsupported shader type " + std::to_string(c.type) + " found"));
        if (!made)
            continue;
        D3D12GpuProgram* program = static_cast<D3D12GpuProgram*>(made);
        EXPECT_EQ(c.stage, program->GetStage());
        EXPECT_EQ(c.level, program->GetLevel());
        EXPECT_EQ(2, program->GetCount(D3D12GpuProgram::kSRVs));
        EXPECT_EQ(3, program->GetCount(D3D12GpuProgram::kCBVs));
        EXPECT_EQ(4, program->GetCount(D3D12GpuProgram::kSamplers));
        EXPECT_EQ(1, program->GetCount(D3D12GpuProgram::kUAVs));
        EXPECT_EQ(3, program->GetCount(D3D12GpuProgram::kInputPrimitive));
        // Asserted before the memcmp, which reads this many bytes from the program's copy of the
        // pointer.
        ASSERT_EQ(bytecode.size(), program->GetBytecode().BytecodeLength);
        EXPECT_EQ(0, std::memcmp(bytecode.data(), program->GetBytecode().pShaderBytecode, bytecode.size()));
        QORVA_DELETE(program, kMemGfxDevice);
    }

    // Another format version, or data shorter than the header: no bytecode and no counts.
    for (std::vector<uint8_t> other : {std::vector<uint8_t>{2, 1, 1, 1, 1, 1, 9, 9}, std::vector<uint8_t>{1, 1, 1, 1, 1}})
    {
        testlog::Start();
        D3D12GpuProgram* program = static_cast<D3D12GpuProgram*>(CreateD3D12GpuProgram(16, other.data(), other.size()));
        ASSERT_NE(nullptr, program);
        EXPECT_FALSE(program->HasBytecode());
        EXPECT_EQ(0, program->GetCount(D3D12GpuProgram::kCBVs));
        // Both blobs still give a program object. The 8-byte one fails on its version and must not
        // log this message; the 5-byte one has the right version but is one byte short of a
        // header.
        EXPECT_EQ(other.size() < 6 ? 1 : 0, testlog::CountContaining("is shorter than its header"));
        QORVA_DELETE(program, kMemGfxDevice);
    }

    // The tiers: only the first limit passed is reported; tier 3 (lavapipe) checks nothing.
    struct TierCase
    {
        int tier;
        uint8_t srv, cbv, sampler;
        const char* error;
    };
    // The first row exceeds all three limits and must report CBVs; the second exceeds SRVs and
    // samplers and must report SRVs. That fixes the order of the checks: CBVs, SRVs, samplers.
    // Counts equal to a limit pass, and tier 2 limits just the CBVs here.
    const TierCase tiers[] = {
        {1, 200, 15, 20, "Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {1, 129, 14, 20, "Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: 129."},
        {1, 128, 14, 17, "Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: 17."},
        {1, 128, 14, 16, nullptr},
        {2, 255, 15, 255, "Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {2, 255, 14, 255, nullptr},
        {3, 255, 255, 255, nullptr},
    };
    for (const TierCase& t : tiers)
    {
        testlog::Start();
        // Same order as the blob header after its version byte: SRVs, CBVs, samplers, UAVs, input
        // primitive.
        const uint8_t counts[5] = {t.srv, t.cbv, t.sampler, 0, 0};
        CheckD3D12BindingTier(t.tier, counts);
        EXPECT_EQ(t.error ? 1 : 0, testlog::CountContaining("Resource binding tier")) << t.tier;
        if (t.error)
        {
            EXPECT_EQ(1, testlog::CountContaining(t.error));
        }
    }
    // A hull program with 15 CBVs is made on any tier (lavapipe's is 3: no error).
    testlog::Start();
    // Exactly a header with nothing after it, which is long enough for the counts to be read. Its
    // 15 CBVs are one over the limit of the lower tiers.
    std::vector<uint8_t> hull = {1, 0, 15, 0, 0, 0};
    GpuProgram* program = CreateD3D12GpuProgram(21, hull.data(), hull.size());
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(0, testlog::CountContaining("Resource binding tier"));
    QORVA_DELETE(program, kMemGfxDevice);
}

TEST(D3D12ConstantBlocks, SectionsAreWrittenInTheirPackedLayout)
{
    GpuProgramConstantBuffer buffer;
    buffer.nameId = 7;
    buffer.size = 160;
    // 0: float[3] at 0; 1: float3 at 48; 2: int2 at 64; 3: matrix at 80; 4: float at 144; 5: float at 156 (the last 4 bytes).
    buffer.values.push_back({1, 0, 3, 0, 1, 1, 0, 0});
    // The second number is the byte offset in the block. Section headers name an entry by its
    // position in this list, not by its first number: index 5 is the entry that starts with 6, at
    // byte 156.
    buffer.values.push_back({2, 48, 0, 0, 1, 3, 0, 0});
    buffer.values.push_back({3, 64, 0, 1, 1, 2, 0, 0});
    buffer.values.push_back({4, 80, 0, 0, 4, 4, 1, 0});
    buffer.values.push_back({5, 144, 0, 0, 1, 1, 0, 0});
    buffer.values.push_back({6, 156, 0, 0, 1, 1, 0, 0});
    // The 0xEE fill makes bytes that were never written recognisable.
    std::vector<uint8_t> bytes(160, 0xEE);
    D3D12ConstantBlock block;
    block.size = 160;
    block.data = bytes.data();

    std::vector<uint8_t> section;
    // A header is one 32-bit word: the signed index in the low half, the element count in the high
    // half. Index 0 with count 3 is 0x00030000; index -1 with count 0 is 0x0000FFFF and ends the
    // section.
    auto header = [&](int index, int count) {
        const uint32_t word = (uint32_t(uint16_t(int16_t(index)))) | (uint32_t(count) << 16);
        section.insert(section.end(), reinterpret_cast<const uint8_t*>(&word), reinterpret_cast<const uint8_t*>(&word) + 4);
    };
    auto floats = [&](std::vector<float> values) {
        section.insert(section.end(), reinterpret_cast<const uint8_t*>(values.data()),
                       reinterpret_cast<const uint8_t*>(values.data()) + values.size() * 4);
    };
    header(0, 3);
    // Array elements of one float are packed in the stream, 12 bytes here, and spread to 16-byte
    // steps in the block.
    floats({1.0f, 2.0f, 3.0f});
    header(1, 1);
    // A vector takes four floats in the stream whatever its width. The 99 is filler that must be
    // read past but not stored, which the check of byte 60 confirms.
    floats({4.0f, 5.0f, 6.0f, 99.0f});
    header(2, 1);
    // Integers also arrive as floats and are converted toward zero: -8.9 becomes -8, not -9.
    floats({7.9f, -8.9f, 99.0f, 99.0f});
    header(3, 1);
    std::vector<float> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    floats(matrix);
    // Index 4 is skipped on purpose, so byte 144 must keep its fill. A lone float takes 4 bytes in
    // the stream and 4 in the block: 156 + 4 is exactly 160, so writing a full 16-byte register
    // would leave the block.
    header(5, 1);
    floats({12.5f});
    header(-1, 0);
    const size_t read = WriteD3D12ConstantBufferSection(block, buffer, section.data(), section.size());
    // The return value counts everything consumed, headers and end marker included: 16 + 20 + 20 +
    // 68 + 8 + 4 = 136 bytes.
    EXPECT_EQ(section.size(), read);

    auto floatAt = [&](size_t offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    auto intAt = [&](size_t offset) {
        int32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    // A float array of 3: 36 bytes, elements at 0, 16 and 32; the padding between them untouched.
    EXPECT_EQ(1.0f, floatAt(0));
    EXPECT_EQ(2.0f, floatAt(16));
    EXPECT_EQ(3.0f, floatAt(32));
    EXPECT_EQ(0xEE, bytes[4]);
    EXPECT_EQ(0xEE, bytes[36]);
    // A float3: 12 bytes.
    EXPECT_EQ(4.0f, floatAt(48));
    EXPECT_EQ(6.0f, floatAt(56));
    EXPECT_EQ(0xEE, bytes[60]);
    // An int2, truncated.
    EXPECT_EQ(7, intAt(64));
    EXPECT_EQ(-8, intAt(68));
    EXPECT_EQ(0xEE, bytes[72]);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float(i), floatAt(80 + 4 * i));
    EXPECT_EQ(0xEE, bytes[144]);
    EXPECT_EQ(12.5f, floatAt(156));

    // Writes stay inside the block and the parameter list: each refused with an error.
    testlog::Start();
    GpuProgramConstantBuffer small;
    small.size = 16;
    // 8 + 16 = 24 is past the end at 16. The whole write is refused rather than trimmed, so the
    // block must stay all zero.
    small.values.push_back({1, 8, 0, 0, 1, 4, 0, 0});  // a float4 at 8 of a 16-byte block
    std::vector<uint8_t> smallBytes(16, 0);
    D3D12ConstantBlock smallBlock;
    smallBlock.size = 16;
    smallBlock.data = smallBytes.data();
    section.clear();
    header(0, 1);
    floats({1, 2, 3, 4});
    // This list has one entry, so index 3 is unknown. Its error can appear only if the refused
    // write before it still moved the reader past its four floats.
    header(3, 1);
    floats({1});
    header(-1, 0);
    WriteD3D12ConstantBufferSection(smallBlock, small, section.data(), section.size());
    EXPECT_EQ(1, testlog::CountContaining("d3d12: constant buffer write of 16 bytes at 8 is outside its 16 bytes"));
    EXPECT_EQ(1, testlog::CountContaining("d3d12: constant buffer parameter 3 is not in its buffer"));
    EXPECT_EQ(std::vector<uint8_t>(16, 0), smallBytes);
    // Data cut short.
    section.clear();
    header(0, 1);
    // The float4 needs 16 bytes and 8 are left, so reading must stop with an error instead of
    // running past the section.
    floats({1, 2});
    WriteD3D12ConstantBufferSection(smallBlock, small, section.data(), section.size());
    EXPECT_EQ(1, testlog::CountContaining("is cut short"));
}
