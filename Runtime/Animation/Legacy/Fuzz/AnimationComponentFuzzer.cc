// libFuzzer target over the stored Animation component: the input is read into a new component by
// one of its readers (FuzzReadObject), its states are built, its culling type set again and it is
// sampled, then it is written back and destroyed.
#include "Animation/AnimationClasses.h"
#include "Animation/Legacy/Animation.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/TransferRedirects.h"

#include <cstddef>
#include <cstdint>

namespace
{
bool StartUp()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterAnimationClasses();
    RegisterLegacyAnimationClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    Animation* component = NewObject<Animation>();
    FuzzReadObject(*component, bytes, size);
    component->BuildAnimationStates();
    component->SetCullingType(component->GetCullingType());
    component->Sample();
    FuzzWriteObject(*component);
    DestroySingleObject(component);
    return 0;
}
