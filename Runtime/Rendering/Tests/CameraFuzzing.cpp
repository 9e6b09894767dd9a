#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "CameraFuzzing.h"

#include "GameManagers/GameManagerClasses.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Camera.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <cstring>

void InitializeCameraFuzzing()
{
    static bool initialized = [] {
        StartObjectModel({.classes = {RegisterInputClasses, RegisterRenderingClasses}});
        return true;
    }();
    (void)initialized;
}

namespace
{
template<class Reader>
bool ReadStreamed(const dynamic_array<uint8_t>& bytes, Camera& camera)
{
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    camera.VirtualRedirectTransfer(reader);
    const size_t end = reader.GetCachedReader().EndRead();
    return !reader.GetCachedReader().HasFailed() && end == bytes.size();
}

bool ReadWithTree(const uint8_t* data, size_t size, Camera& camera)
{
    uint32_t treeSize = 0;
    if (size < 4)
        return false;
    std::memcpy(&treeSize, data, 4);
    data += 4;
    size -= 4;
    if (treeSize > size)
        return false;
    TypeTree tree;
    const uint8_t* cursor = data;
    if (!tree.ReadStored(cursor, data + treeSize, 9, false))
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + treeSize, data + size);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    camera.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().EndRead();
    return !reader.GetCachedReader().HasFailed();
}
}  // namespace

bool ProbeCameraBytes(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    bool ok = false;
    switch (data[0])
    {
        case 0: ok = ReadStreamed<StreamedBinaryRead<false> >(bytes, *camera); break;
        case 1: ok = ReadStreamed<StreamedBinaryRead<true> >(bytes, *camera); break;
        case 2: ok = ReadWithTree(data + 1, size - 1, *camera); break;
        default: break;
    }
    // Whatever was read is brought into range and must still give matrices and a stored form.
    camera->CheckConsistency();
    camera->GetProjectionMatrix();
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter provider(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    camera->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    DestroySingleObject(camera);
    return ok;
}
