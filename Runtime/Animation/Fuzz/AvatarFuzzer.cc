// libFuzzer target over the stored avatar: the input is read into a new avatar by one of its
// readers (length % 3: 0 the native streamed reader, 1 the byte-swapping one, 2 the tolerant reader
// through the avatar's own type tree); then every bone query runs, the consistency step, and the
// avatar is written back; the avatar is destroyed after each input.
#include "Animation/AnimationClasses.h"
#include "Animation/Avatar.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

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
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + size);
    MemoryStreamReader provider(data);
    Avatar* avatar = NewObject<Avatar>();
    switch (size % 3)
    {
        case 0:
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).BeginRead(&provider, 0, data.size());
            avatar->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        case 1:
        {
            StreamedBinaryRead<true> reader;
            reader.Init(kTransferSwapBytes).BeginRead(&provider, 0, data.size());
            avatar->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        default:
        {
            TypeTree tree(kMemTempAlloc);
            GenerateTypeTree(*avatar, tree, 0);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
            avatar->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
    }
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
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    avatar->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    DestroySingleObject(avatar);
    return 0;
}
