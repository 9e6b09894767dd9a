#pragma once
// Blend shapes of a mesh: named channels, each with frames at increasing full weights, each frame a
// sparse run of per-vertex deltas.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/Vector3.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"

#include <cstdint>

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        transfer.Align();
    }
};

struct MeshBlendShapeChannel
{
    QorvaStr name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

class BlendShapeData
{
public:
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    BlendShapeData() : vertices(kMemDynamicArray), shapes(kMemDynamicArray), channels(kMemDynamicArray), fullWeights(kMemDynamicArray) {}

    void Clear();
    // True when every frame, channel and vertex index lies inside its array (vertex indices below
    // `vertexCount`); the check loaded data must pass.
    bool IsValid(uint32_t vertexCount) const;

    static const char* GetTypeString() { return "BlendShapeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};

// "" for an index outside the channels.
const QorvaStr& GetBlendShapeChannelName(const BlendShapeData& data, int index);
int GetBlendShapeChannelIndex(const BlendShapeData& data, const char* name);
int GetBlendShapeChannelIndexByHash(const BlendShapeData& data, uint32_t hash);

// Stores the deltas of one frame sparsely: vertices whose position delta, or given normal or
// tangent delta, is longer than 1e-5. `normals` and `tangents` may be null.
void SetBlendShapeVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals, const Vector3f* deltaTangents,
                           uint32_t vertexCount, BlendShapeData& data, int frameIndex);
