// The channel iterators and texture-coordinate choices of a mesh: each iterator walks its channel
// in place, from the vertex data's start plus the stream's and the channel's offsets, one stream
// stride a vertex; channels whose format or dimension do not fit give null with stride 0, fitting
// ones without data null with stride 1.
#include "MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace meshchanneliterators
{
// Three vertices with positions, normals, colours, two texture sets (the second of one float) and
// tangents, each value telling its vertex.
Mesh* FullMesh()
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = {Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    const std::vector<Vector3f> normals = {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    const std::vector<Vector4f> tangents = {Vector4f(1, 0, 0, 1), Vector4f(0, 1, 0, -1), Vector4f(0, 0, 1, 1)};
    const std::vector<ColorRGBA32> colors = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(50, 60, 70, 80), ColorRGBA32(90, 100, 110, 120)};
    const std::vector<float> uv0 = {0.0f, 0.5f, 0.25f, 0.75f, 1.0f, 0.125f};
    const std::vector<float> uv1 = {3.0f, 4.0f, 5.0f};
    mesh->SetVertices(positions.data(), 3);
    mesh->SetNormals(normals.data(), 3);
    mesh->SetTangents(tangents.data(), 3);
    mesh->SetColors(colors.data(), 3);
    mesh->SetUv(0, uv0.data(), 2, 3);
    mesh->SetUv(1, uv1.data(), 1, 3);
    return mesh;
}

template<class T>
std::vector<T> Walk(StrideIterator<T> begin, StrideIterator<T> end)
{
    std::vector<T> values;
    for (StrideIterator<T> it = begin; it != end; ++it)
        values.push_back(*it);
    return values;
}

// Where the channel starts by the vertex data's own record.
uint8_t* ChannelStart(const Mesh& mesh, int channel)
{
    const VertexData& data = mesh.GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    return data.GetDataPtr() + data.GetStream(info.stream).offset + info.offset;
}

TEST(MeshChannelIterators, EachChannelIsWalkedInPlaceOneStrideAVertex)
{
    Mesh* mesh = FullMesh();
    const std::vector<Vector3f> positions = Walk(mesh->GetVertexBegin(), mesh->GetVertexEnd());
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[2], Vector3f(7, 8, 9));
    EXPECT_EQ(Walk(mesh->GetNormalBegin(), mesh->GetNormalEnd())[1], Vector3f(1, 0, 0));
    EXPECT_EQ(Walk(mesh->GetTangentBegin(), mesh->GetTangentEnd())[1], Vector4f(0, 1, 0, -1));
    const std::vector<ColorRGBA32> colors = Walk(mesh->GetColorBegin(), mesh->GetColorEnd());
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[2], ColorRGBA32(90, 100, 110, 120));
    const std::vector<Vector2f> uv = Walk(mesh->GetUvBegin(0), mesh->GetUvEnd(0));
    ASSERT_EQ(uv.size(), 3u);
    EXPECT_EQ(uv[1], Vector2f(0.25f, 0.75f));
    // A two-float set read one float a vertex: the first float of each.
    EXPECT_EQ(Walk(mesh->GetFloatUvBegin(0), mesh->GetFloatUvEnd(0)), (std::vector<float>{0.0f, 0.25f, 1.0f}));
    EXPECT_EQ(Walk(mesh->GetFloatUvBegin(1), mesh->GetFloatUvEnd(1)), (std::vector<float>{3.0f, 4.0f, 5.0f}));

    for (int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord0, kShaderChannelTangent})
    {
        const StrideIterator<float> begin(ChannelStart(*mesh, channel), static_cast<int>(mesh->GetStride(channel)));
        const void* ours = channel == kShaderChannelVertex ? mesh->GetVertexBegin().GetPointer()
                           : channel == kShaderChannelNormal ? mesh->GetNormalBegin().GetPointer()
                           : channel == kShaderChannelColor ? mesh->GetColorBegin().GetPointer()
                           : channel == kShaderChannelTexCoord0 ? mesh->GetUvBegin(0).GetPointer()
                                                                : mesh->GetTangentBegin().GetPointer();
        EXPECT_EQ(ours, begin.GetPointer()) << channel;
    }
    EXPECT_EQ(mesh->GetVertexBegin().GetStride(), static_cast<int>(mesh->GetStride(kShaderChannelVertex)));
    EXPECT_EQ(mesh->GetVertexEnd() - mesh->GetVertexBegin(), 3);
    // Writing through an iterator changes the mesh's own data.
    *(mesh->GetVertexBegin() + 1) = Vector3f(-1, -2, -3);
    std::vector<Vector3f> extracted(3);
    mesh->ExtractVertexArray(extracted.data());
    EXPECT_EQ(extracted[1], Vector3f(-1, -2, -3));
    DestroyMesh(mesh);
}

TEST(MeshChannelIterators, ChannelsThatDoNotFitAreNullWithStrideZero)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    const std::vector<float> uv = {1.0f, 2.0f};
    mesh->SetVertices(positions.data(), 2);
    mesh->SetUv(0, uv.data(), 1, 2);
    // Missing channels: no format fits a dimension of 0.
    EXPECT_TRUE(mesh->GetNormalBegin().IsNull());
    EXPECT_EQ(mesh->GetNormalBegin().GetStride(), 0);
    EXPECT_TRUE(mesh->GetColorEnd().IsNull());
    EXPECT_EQ(mesh->GetColorEnd().GetStride(), 0);
    // One float a vertex does not make a two-float coordinate, but a float one.
    EXPECT_TRUE(mesh->GetUvBegin(0).IsNull());
    EXPECT_EQ(mesh->GetUvBegin(0).GetStride(), 0);
    EXPECT_FALSE(mesh->GetFloatUvBegin(0).IsNull());
    // Sets beyond the four name no channel.
    EXPECT_TRUE(mesh->GetFloatUvBegin(4).IsNull());
    EXPECT_TRUE(mesh->GetFloatUvBegin(-1).IsNull());
    DestroyMesh(mesh);
}

TEST(MeshChannelIterators, FittingChannelsWithoutVertexDataAreNullWithStrideOne)
{
    Mesh* mesh = FullMesh();
    // Emptied, keeping the layout: the channels still fit but there is no data.
    mesh->Clear(true);
    ASSERT_FALSE(mesh->HasVertexData());
    ASSERT_TRUE(mesh->HasChannel(kShaderChannelVertex));
    for (const StrideIterator<Vector3f>& it : {mesh->GetVertexBegin(), mesh->GetVertexEnd(), mesh->GetNormalBegin()})
    {
        EXPECT_TRUE(it.IsNull());
        EXPECT_EQ(it.GetStride(), 1);
    }
    EXPECT_EQ(mesh->GetColorBegin().GetStride(), 1);
    DestroyMesh(mesh);
}

// The albedo, baked-GI and real-time-GI passes read the first, second and third set, or the nearest
// lower set the mesh has.
TEST(MeshChannelIterators, TexCoordChannelsForTheGIPassesFallBackToLowerSets)
{
    Mesh* mesh = NewMesh();
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0)};
    const std::vector<float> uv = {0.5f, 0.5f};
    mesh->SetVertices(positions.data(), 1);
    EXPECT_EQ(mesh->GetTexCoordChannelForAlbedo(), -1);
    EXPECT_EQ(mesh->GetTexCoordChannelForRealtimeGI(), -1);
    mesh->SetUv(0, uv.data(), 2, 1);
    EXPECT_EQ(mesh->GetTexCoordChannelForAlbedo(), kShaderChannelTexCoord0);
    EXPECT_EQ(mesh->GetTexCoordChannelForBakedGI(), kShaderChannelTexCoord0);
    EXPECT_EQ(mesh->GetTexCoordChannelForRealtimeGI(), kShaderChannelTexCoord0);
    mesh->SetUv(1, uv.data(), 2, 1);
    EXPECT_EQ(mesh->GetTexCoordChannelForBakedGI(), kShaderChannelTexCoord1);
    EXPECT_EQ(mesh->GetTexCoordChannelForRealtimeGI(), kShaderChannelTexCoord1);
    mesh->SetUv(2, uv.data(), 2, 1);
    EXPECT_EQ(mesh->GetTexCoordChannelForAlbedo(), kShaderChannelTexCoord0);
    EXPECT_EQ(mesh->GetTexCoordChannelForRealtimeGI(), kShaderChannelTexCoord2);
    DestroyMesh(mesh);
}
} // namespace meshchanneliterators
