/*
 * Feeds raw bytes through the reader their first byte selects into a freshly reset camera, then
 * brings the values into range, builds a projection matrix and writes the camera back to memory.
 * The result reports the read alone; the later steps run even after a failed one, so they must
 * cope with partly filled fields. Classes have to be registered before the first probe, because it
 * creates a camera object.
 */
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
#include "Serialization/Tests/ObjectStreamReads.h"

#include <cstring>

void InitializeCameraFuzzing()
{
    // A local static's initializer runs once, so repeated calls do not register the classes again.
    static bool initialized = [] {
        StartObjectModel({.classes = {RegisterInputClasses, RegisterRenderingClasses}});
        return true;
    }();
    (void)initialized;
}

namespace
{
using objectstreamreads::ReadStreamed;
using objectstreamreads::ReadWithTree;
}  // namespace

bool ProbeCameraBytes(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A single byte of input leaves this empty, so the readers must accept no data.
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
