// libFuzzer target over the stored Shader (class 48). The first byte chooses the reader for the
// rest: 0 the native streamed reader, 1 the byte-swapping streamed reader, 2 the reader that goes
// through the class's own type tree. What was read is then used the way loading does: the text is
// parsed and built into a runtime shader on the null device (its sub-programs read from the
// decompressed program blob), every blob entry is asked for, and the object is written back.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Mono/MonoManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"

namespace
{
void StartUp()
{
    StartObjectFuzzing({.foundation = {.staticInitEntries = true},
                        .classes = {&RegisterGameManagersClasses, &RegisterMonoClasses, &RegisterTinctorClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects},
                        .managerContext = true});
    // The null device builds every program type, so the build reaches the variants.
    static NullGfxDevice device;
    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        StartUp();
        return true;
    }();
    (void)started;
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Shader* shader = NewObject<Shader>();
    // The byte-swapping reader is told no flags.
    FuzzReadWith(*shader, bytes, FuzzReader(data[0] % 3), 0);
    // Loading: parse and build (the blob's entries are read by the build), then the lookups the
    // renderers make.
    shader->AwakeFromLoad(kDidLoadFromDisk);
    shader->ParseIfNeeded();
    for (int index = -1; index < 64; ++index)
    {
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        shader->GetSubProgramData(index, &entry, &length);
    }
    shader->GetActiveSubShaderIndex();
    int passIndex = 0;
    shader->GetShadowCasterPass(0, &passIndex);
    shader->IsBatchingDisabled(0.5f);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBytes(*shader, written, 0);
    DestroySingleObject(shader);
    CleanupDefaultRuntimeShader();
    return 0;
}
