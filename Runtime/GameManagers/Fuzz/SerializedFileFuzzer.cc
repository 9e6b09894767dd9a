// libFuzzer target over the serialized-file reader as the player uses it: header, metadata, type
// trees and every object read through the persistent manager (objects whose stored type tree
// differs from the class's go through SafeBinaryRead), with the classes, transfer redirects,
// converters and message tables set up as at start-up. The input's length chooses the road:
//   length % 4 == 1: LoadFileCompletelyThreaded (all objects), then AwakeAllThreadedObjects;
//   length % 4 == 2: LoadGlobalSettingsFromFile, then LoadWholeFile;
//   otherwise LoadWholeFile.
// Then every object the load made is destroyed and the persistent manager made again.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GlobalManagersLoading.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
void StartUp()
{
    StartObjectFuzzing({.classes = {&RegisterGameManagersClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects},
                        .managerContext = true,
                        .messages = true});
    CreatePersistentManager();
}

const std::string& ScratchPath()
{
    static const std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qorva-fuzz-" + std::to_string(getpid()) + ".assets";
    }();
    return path;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        StartUp();
        return true;
    }();
    (void)started;

    const std::string& path = ScratchPath();
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    if (size != 0)
        fwrite(data, 1, size, file);
    fclose(file);

    dynamic_array<int> before(kMemTempAlloc);
    Object::FindInstanceIDsOfType(kClassIDObject, before, true);

    PersistentManager& manager = GetPersistentManager();
    if (size % 4 == 1)
    {
        BulkLoadProgress progress;
        manager.LoadFileCompletelyThreaded(path.c_str(), nullptr, nullptr, -1, false, progress);
        manager.AwakeAllThreadedObjects();
    }
    else if (size % 4 == 2)
    {
        LoadGlobalSettingsFromFile(path.c_str());
        manager.LoadWholeFile(path.c_str());
    }
    else
        manager.LoadWholeFile(path.c_str());

    // Managers the load put into the context go with the other objects it made.
    for (int slot = 0; slot < kManagerCount; ++slot)
        if (GetManagerFromContext(slot) != nullptr)
            SetManagerInContext(slot, nullptr);
    dynamic_array<int> after(kMemTempAlloc);
    Object::FindInstanceIDsOfType(kClassIDObject, after, true);
    for (int id : after)
        if (!std::binary_search(before.begin(), before.end(), id))
            DestroySingleObject(Object::IDToPointer(id));
    DestroyPersistentManager();
    CreatePersistentManager();
    unlink(path.c_str());
    return 0;
}
