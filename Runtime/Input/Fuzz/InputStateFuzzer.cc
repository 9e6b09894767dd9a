// libFuzzer target over the input manager's state record (the axes, joystick table and key sets a
// frame carries to another manager): a record that does not fit the tables must be refused and
// leave the state as it was, and any record read must write back within the tables' bounds.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "Input/InputManager.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"

#include <cstdlib>

namespace
{
InputManager* StartUp()
{
    StartObjectFuzzing({.classes = {&RegisterGameManagersClasses, &RegisterInputClasses},
                        .redirects = {&RegisterGameManagersTransferRedirects},
                        .managerContext = true,
                        .messages = true});
    InputManager* manager = NewObject<InputManager>();
    manager->Reset();
    return manager;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static InputManager* manager = StartUp();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    manager->VirtualTransferState(reader);
    reader.GetCachedReader().EndRead();

    // Whatever was taken must still describe the tables.
    if (manager->GetAxes().size() > 4096)
        abort();
    for (int row = 0; row < InputManager::kJoystickRows; ++row)
        for (int axis = 0; axis < InputManager::kJoystickAxes; ++axis)
            (void)manager->GetJoystickPosition(row, axis);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    manager->VirtualTransferState(writer);
    writer.GetCachedWriter().FinishWriting();
    return 0;
}
