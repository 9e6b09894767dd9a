/*
 * Fills, checks and searches the arrays that hold a mesh's blend shapes. Channels refer to ranges
 * of shapes and full weights, and shapes refer to ranges of one shared vertex array, all by index.
 * SetBlendShapeVertices appends a frame's deltas to that array, and IsValid confirms that the
 * ranges stay inside it.
 */
#include "Meshes/BlendShapeData.h"

namespace
{
const float kBlendShapeEpsilon = 1e-5f;
}

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear_dealloc();
    fullWeights.clear_dealloc();
}

bool BlendShapeData::IsValid(uint32_t vertexCount) const
{
    // Widened to 64 bits because a 32-bit sum could wrap: first 4294967295 plus count 1 would
    // become 0 and pass.
    for (const MeshBlendShape& shape : shapes)
        if (uint64_t(shape.firstVertex) + shape.vertexCount > vertices.size())
            return false;
    // A channel with no frames is accepted; negative values are not.
    for (const MeshBlendShapeChannel& channel : channels)
        if (channel.frameIndex < 0 || channel.frameCount < 0 ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(shapes.size()) ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(fullWeights.size()))
            return false;
    for (const BlendShapeVertex& vertex : vertices)
        if (vertex.index >= vertexCount)
            return false;
    return true;
}

const QorvaStr& GetBlendShapeChannelName(const BlendShapeData& data, int index)
{
    // Static because the function returns a reference, which must outlive the call.
    static const QorvaStr kEmpty;
    if (index < 0 || size_t(index) >= data.channels.size())
        return kEmpty;
    return data.channels[index].name;
}

int GetBlendShapeChannelIndex(const BlendShapeData& data, const char* name)
{
    // A linear search, so the first of several channels with the same name wins.
    for (size_t i = 0; i < data.channels.size(); ++i)
        if (data.channels[i].name == name)
            return int(i);
    return -1;
}

int GetBlendShapeChannelIndexByHash(const BlendShapeData& data, uint32_t hash)
{
    // Compares the stored hashes only; if two names share a hash, the lower index is returned.
    for (size_t i = 0; i < data.channels.size(); ++i)
        if (data.channels[i].nameHash == hash)
            return int(i);
    return -1;
}

void SetBlendShapeVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals, const Vector3f* deltaTangents,
                           uint32_t vertexCount, BlendShapeData& data, int frameIndex)
{
    // The shape entry must already exist at frameIndex; only its run and flags are set here, not
    // its full weight or channel.
    MeshBlendShape& shape = data.shapes[frameIndex];
    shape.firstVertex = uint32_t(data.vertices.size());
    shape.hasNormals = false;
    shape.hasTangents = false;
    data.vertices.reserve(data.vertices.size() + vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const bool hasNormal = deltaNormals != nullptr && Magnitude(deltaNormals[i]) > kBlendShapeEpsilon;
        const bool hasTangent = deltaTangents != nullptr && Magnitude(deltaTangents[i]) > kBlendShapeEpsilon;
        // One vertex with a significant normal delta is enough to flag the whole frame.
        shape.hasNormals |= hasNormal;
        shape.hasTangents |= hasTangent;
        // A kept vertex stores all three deltas, even short ones: a still position with a normal
        // change of 0.1 is kept with both.
        if (Magnitude(deltaVertices[i]) > kBlendShapeEpsilon || hasNormal || hasTangent)
        {
            BlendShapeVertex vertex;
            vertex.vertex = deltaVertices[i];
            vertex.normal = deltaNormals ? deltaNormals[i] : Vector3f::zero;
            vertex.tangent = deltaTangents ? deltaTangents[i] : Vector3f::zero;
            vertex.index = i;
            data.vertices.push_back(vertex);
        }
    }
    // Counts only the vertices kept, which may be zero.
    shape.vertexCount = uint32_t(data.vertices.size()) - shape.firstVertex;
}
