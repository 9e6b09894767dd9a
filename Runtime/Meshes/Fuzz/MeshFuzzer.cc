// libFuzzer target over the mesh readers. The first byte chooses the road for the rest:
//   0: the native streamed reader, 1: the byte-swapping streamed reader,
//   2: the reader that goes through the stored type tree (the class's own tree),
//   3: a CompressedMesh read natively and decoded into a fresh mesh.
// Every road then walks what it loaded the way rendering and scripts do: triangles, bounds, skin
// data, extraction of every channel and a re-write.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Meshes/CompressedMesh.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/ObjectMemoryStream.h"

namespace
{
void Exercise(Mesh& mesh)
{
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles);
    mesh.CalculateTriangleCount();
    mesh.RecalculateBounds();
    mesh.GetCachedBonesBounds();
    mesh.GetSkinInfluence(1);
    mesh.GetSkinInfluence(2);
    const uint32_t count = mesh.GetVertexCount();
    dynamic_array<float> scratch(size_t(count) * 4 + 4, kMemTempAlloc);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        mesh.ExtractChannel(channel, kVertexFormatFloat, 4, scratch.data());
    dynamic_array<ColorRGBA32> colors(size_t(count) + 1, kMemTempAlloc);
    mesh.ExtractColorArray(colors.data());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBytes(mesh, written, 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzing({.classes = {&RegisterGameManagersClasses, &RegisterMeshClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects, &RegisterMeshTransferRedirects},
                        .managerContext = true,
                        .messages = true});
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Mesh* mesh = NewObject<Mesh>();
    if ((data[0] & 3) < 3)
    {
        // The byte-swapping reader is told no flags.
        FuzzReadWith(*mesh, bytes, FuzzReader(data[0] & 3), 0);
    }
    else
    {
        CompressedMesh compressed;
        FuzzStreamedRead<false>(compressed, bytes, 0);
        compressed.Decompress(*mesh);
        mesh->ValidateLoadedData();
    }
    Exercise(*mesh);
    DestroySingleObject(mesh);
    return 0;
}
