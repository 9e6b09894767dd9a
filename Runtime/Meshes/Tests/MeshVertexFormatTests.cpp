// Vertex formats: unique formats per layout, the declaration layouts the device is given (missing
// channels left out or fed from default streams, texture coordinates reused, extra layouts after the
// format's streams), the declaration cache from many threads, default streams and static formats.
#include "Meshes/MeshVertexFormat.h"

#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{
ChannelInfo Info(int stream, int offset, int format, int dimension)
{
    return ChannelInfo{uint8_t(stream), uint8_t(offset), uint8_t(format), uint8_t(dimension)};
}

bool Same(const ChannelInfo& a, const ChannelInfo& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
}

std::string Describe(const VertexChannelsLayout& layout)
{
    std::string text;
    for (const ChannelInfo& c : layout.channels)
        text += "(" + std::to_string(c.stream) + "," + std::to_string(c.offset) + "," + std::to_string(c.format) + "," +
                std::to_string(c.dimension) + ")";
    return text;
}

class VertexFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyMeshVertexFormatManager();
        CreateMeshVertexFormatManager();
        // VERTEX, NORMAL, COLOR and TANGENT always supplied by this test's device.
        SetAlwaysSuppliedVertexChannelsForTests(0x87);
    }
    void TearDown() override
    {
        SetAlwaysSuppliedVertexChannelsForTests(-1);
        DestroyMeshVertexFormatManager();
        CreateMeshVertexFormatManager();
    }
    MeshRecordingDevice device;
};
}  // namespace

TEST_F(VertexFormatTest, EqualLayoutsShareAFormat)
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    const VertexChannelsLayout a = MakeDefaultChannelLayout(0x0B);  // position, normal, uv
    VertexChannelsLayout b = a;
    MeshVertexFormat* first = manager.GetVertexFormat(a);
    EXPECT_EQ(1u, first->GetID());
    EXPECT_EQ(0x0Bu, first->GetChannelMask());
    EXPECT_EQ(first, manager.GetVertexFormat(b));
    b.channels[kShaderChannelTexCoord0].offset += 1;  // one offset byte differs
    MeshVertexFormat* second = manager.GetVertexFormat(b);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, second->GetID());
    EXPECT_EQ(2u, manager.GetFormatCount());
    // The default formats: position 12, normal 12, uv 8 bytes in channel order.
    EXPECT_TRUE(Same(Info(0, 0, 0, 3), a.channels[kShaderChannelVertex]));
    EXPECT_TRUE(Same(Info(0, 12, 0, 3), a.channels[kShaderChannelNormal]));
    EXPECT_TRUE(Same(Info(0, 24, 0, 2), a.channels[kShaderChannelTexCoord0]));
    const VertexChannelsLayout colour = MakeDefaultChannelLayout(0x85);  // position, colour, tangent
    EXPECT_TRUE(Same(Info(0, 12, 2, 4), colour.channels[kShaderChannelColor]));
    EXPECT_TRUE(Same(Info(0, 16, 0, 4), colour.channels[kShaderChannelTangent]));
}

TEST_F(VertexFormatTest, DeclarationLayoutsForRequestedChannels)
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    MeshVertexFormat& mesh = *manager.GetVertexFormat(MakeDefaultChannelLayout(0x09));  // position, uv
    struct Case
    {
        const char* what;
        uint32_t channels;
        std::vector<std::pair<int, ChannelInfo> > expected;  // every other channel absent
    };
    const Case cases[] = {
        {"own channels", 0x09, {{0, Info(0, 0, 0, 3)}, {3, Info(0, 12, 0, 2)}}},
        {"TEXCOORD2 from TEXCOORD", 0x21, {{0, Info(0, 0, 0, 3)}, {5, Info(0, 12, 0, 2)}}},
        {"TEXCOORD1 and 3 from TEXCOORD", 0x50, {{4, Info(0, 12, 0, 2)}, {6, Info(0, 12, 0, 2)}}},
        {"colour from the default stream", 0x05, {{0, Info(0, 0, 0, 3)}, {2, Info(1, 0, 2, 4)}}},
        {"normal and tangent share one", 0x83, {{0, Info(0, 0, 0, 3)}, {1, Info(1, 0, 2, 4)}, {7, Info(1, 4, 2, 4)}}},
        {"two default streams in first-needed order", 0x86, {{1, Info(1, 0, 2, 4)}, {2, Info(2, 0, 2, 4)}, {7, Info(1, 4, 2, 4)}}},
    };
    for (const Case& c : cases)
    {
        const VertexChannelsLayout layout = mesh.BuildDeclarationLayout(c.channels, nullptr);
        VertexChannelsLayout expected = {};
        for (const auto& entry : c.expected)
            expected.channels[entry.first] = entry.second;
        EXPECT_EQ(Describe(expected), Describe(layout)) << c.what;
    }
    // Without a device default for it, a missing channel is left out.
    SetAlwaysSuppliedVertexChannelsForTests(0x01);
    EXPECT_EQ(Describe(VertexChannelsLayout{}), Describe(mesh.BuildDeclarationLayout(0x02, nullptr)));
}

TEST_F(VertexFormatTest, ExtraLayoutsFollowTheFormatsStreams)
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    MeshVertexFormat& base = *manager.GetVertexFormat(MakeDefaultChannelLayout(0x01));  // position in stream 0
    VertexChannelsLayout extraLayout = {};
    extraLayout.channels[kShaderChannelColor] = Info(0, 0, 2, 4);
    extraLayout.channels[kShaderChannelTexCoord0] = Info(1, 0, 0, 2);
    MeshVertexFormat& extra = *manager.GetVertexFormat(extraLayout);
    // Extra streams 0 and 1 become 1 and 2; the default stream for the normal is 3.
    const VertexChannelsLayout layout = base.BuildDeclarationLayout(0x0F, &extra);
    VertexChannelsLayout expected = {};
    expected.channels[kShaderChannelVertex] = Info(0, 0, 0, 3);
    expected.channels[kShaderChannelNormal] = Info(3, 0, 2, 4);
    expected.channels[kShaderChannelColor] = Info(1, 0, 2, 4);
    expected.channels[kShaderChannelTexCoord0] = Info(2, 0, 0, 2);
    EXPECT_EQ(Describe(expected), Describe(layout));
}

TEST_F(VertexFormatTest, EachKeyIsCreatedOnceAndThreadsLeaveOneEntryPerKey)
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    MeshVertexFormat& format = *manager.GetVertexFormat(MakeDefaultChannelLayout(0x8F));
    MeshVertexFormat& extra = *manager.GetVertexFormat(MakeDefaultChannelLayout(0x02));
    const size_t callsBefore = device.Calls().size();
    format.GetVertexDeclaration(0x0F, nullptr);
    format.GetVertexDeclaration(0x0F, nullptr);
    EXPECT_EQ(1u, format.GetCachedDeclarationCount());
    EXPECT_EQ(callsBefore + 1, device.Calls().size());
    // Channels outside the format, the device's defaults and the coordinates fold into one key.
    format.GetVertexDeclaration(0x0F | 0x100, nullptr);
    EXPECT_EQ(1u, format.GetCachedDeclarationCount());

    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&format, &extra, t] {
            for (int round = 0; round < 200; ++round)
                for (uint32_t channels = 1; channels < 0x100; channels += 7)
                    format.GetVertexDeclaration(channels, (round + t) % 2 ? &extra : nullptr);
        });
    for (std::thread& thread : threads)
        thread.join();
    // Keys: each distinct folded channel set, without and with the extra layout, plus the first one.
    std::set<uint64_t> keys = {0x0F};
    const uint32_t fold = 0x87 | format.GetChannelMask() | 0x78;
    for (uint32_t channels = 1; channels < 0x100; channels += 7)
        for (uint64_t high : {uint64_t(0), uint64_t(extra.GetID()) << 32})
            keys.insert(high | (channels & fold));
    EXPECT_EQ(keys.size(), format.GetCachedDeclarationCount());
}

TEST_F(VertexFormatTest, DefaultStreamsAreAddedForMissingChannels)
{
    MeshBuffers buffers;
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0].stride = 32;
    // Normal and tangent missing: one stream of kind 1; colour missing: one of kind 0.
    AddDefaultStreams(device, buffers, 10, 0x87, 0x01);
    ASSERT_EQ(3, buffers.vertexStreamCount);
    EXPECT_EQ(device.GetDefaultVertexBuffer(1, 10).buffer, buffers.vertexStreams[1].buffer);
    EXPECT_EQ(device.GetDefaultVertexBuffer(0, 10).buffer, buffers.vertexStreams[2].buffer);
    EXPECT_EQ(8u, buffers.vertexStreams[1].stride);
    // Nothing missing, or not supplied by the device: nothing added.
    MeshBuffers none;
    AddDefaultStreams(device, none, 10, 0x09, 0x09);
    AddDefaultStreams(device, none, 10, 0x10, 0x00);
    EXPECT_EQ(0, none.vertexStreamCount);
}

TEST_F(VertexFormatTest, StaticFormatsResolveOnceTheManagerExists)
{
    // The player installs the resolver with the manager; this test's process has no start-up table.
    SetVertexFormatResolver(ResolveMeshVertexFormat);
    static DefaultMeshVertexFormat lines;
    static DefaultMeshVertexFormat extraNormal;
    ASSERT_TRUE(RegisterVertexFormatRequest(lines, 13));
    ASSERT_TRUE(RegisterVertexFormatRequest(extraNormal, 2));
    EXPECT_EQ(nullptr, GetMeshVertexFormat(lines));
    ResolveStaticVertexFormats();
    ASSERT_NE(nullptr, GetMeshVertexFormat(lines));
    EXPECT_EQ(13u, GetMeshVertexFormat(lines)->GetChannelMask());
    EXPECT_EQ(2u, GetMeshVertexFormat(extraNormal)->GetChannelMask());
    EXPECT_EQ(GetMeshVertexFormat(lines), GetMeshVertexFormatManager().GetVertexFormat(MakeDefaultChannelLayout(13)));
    SetVertexFormatResolver(nullptr);
}
