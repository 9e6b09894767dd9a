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
#include "Serialization/MemoryStream.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

namespace
{
template<class Reader>
void ReadWith(Reader& reader, Mesh& mesh, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader provider(bytes);
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    mesh.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
}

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
    switch (data[0] & 3)
    {
    case 0:
    {
        StreamedBinaryRead<false> reader;
        ReadWith(reader, *mesh, bytes);
        break;
    }
    case 1:
    {
        StreamedBinaryRead<true> reader;
        ReadWith(reader, *mesh, bytes);
        break;
    }
    case 2:
    {
        TypeTree tree(kMemTempAlloc);
        GenerateTypeTree(*mesh, tree, 0);
        MemoryStreamReader provider(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
        mesh->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().EndRead();
        break;
    }
    default:
    {
        CompressedMesh compressed;
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        compressed.Transfer(reader);
        reader.GetCachedReader().EndRead();
        compressed.Decompress(*mesh);
        mesh->ValidateLoadedData();
        break;
    }
    }
    Exercise(*mesh);
    DestroySingleObject(mesh);
    return 0;
}
