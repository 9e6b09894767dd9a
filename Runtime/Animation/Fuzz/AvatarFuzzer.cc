// libFuzzer target over the stored avatar: the input is read into a new avatar by one of its
// readers (length % 3: 0 the native streamed reader, 1 the byte-swapping one, 2 the tolerant reader
// through the avatar's own type tree); then every bone query runs, the consistency step, and the
// avatar is written back; the avatar is destroyed after each input.
#include "Animation/AnimationClasses.h"
#include "Animation/Avatar.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    StartObjectFuzzing({.classes = {&RegisterAnimationClasses}});
    Avatar* avatar = NewObject<Avatar>();
    FuzzReadObject(*avatar, bytes, size);
    avatar->CheckConsistency();
    float sum = avatar->GetHumanScale() + avatar->GetLeftFeetBottomHeight() + avatar->GetRightFeetBottomHeight();
    for (int bone = -1; bone <= 54; ++bone)
    {
        sum += float(avatar->HumanBoneToSkeletonIndex(bone)) + avatar->GetBoneAxisLength(bone) + avatar->GetBonePreRotation(bone).w +
               avatar->GetBoneLimitSign(bone).y + avatar->GetBoneZYRoll(bone, float3{0.5f, -0.5f, 0.25f}).w +
               avatar->GetBoneZYPostQ(bone, float4{0.0f, 0.0f, 0.0f, 1.0f}, float4{0.0f, 0.6f, 0.0f, 0.8f}).w;
        sum += avatar->HasCollider(bone) ? 1.0f : 0.0f;
    }
    for (int muscle = 0; muscle < 92; muscle += 7)
        avatar->SetMuscleLimits(muscle, -10.0f, 10.0f);
    volatile float sink = sum;
    (void)sink;
    FuzzWriteObject(*avatar);
    DestroySingleObject(avatar);
    return 0;
}
