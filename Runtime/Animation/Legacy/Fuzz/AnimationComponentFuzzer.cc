// libFuzzer target over the stored Animation component: the input is read into a new component by
// one of its readers (FuzzReadObject), its states are built, its culling type set again and it is
// sampled, then it is written back and destroyed.
#include "Animation/AnimationClasses.h"
#include "Animation/Legacy/Animation.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/TransferRedirects.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    StartObjectFuzzing({.classes = {&RegisterAnimationClasses, &RegisterLegacyAnimationClasses}});
    Animation* component = NewObject<Animation>();
    FuzzReadObject(*component, bytes, size);
    component->BuildAnimationStates();
    component->SetCullingType(component->GetCullingType());
    component->Sample();
    FuzzWriteObject(*component);
    DestroySingleObject(component);
    return 0;
}
