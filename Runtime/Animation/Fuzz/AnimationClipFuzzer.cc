// libFuzzer target over the stored animation clip: the input is read into a new clip by one of its
// readers (length % 3: 0 the native streamed reader, 1 the byte-swapping one, 2 the tolerant reader
// through the clip's own type tree), then written back, and its range, statistics and runtime data
// checks run; the clip is destroyed after each input.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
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
    AnimationClip* clip = NewObject<AnimationClip>();
    switch (size % 3)
    {
        case 0:
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).BeginRead(&provider, 0, data.size());
            clip->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        case 1:
        {
            StreamedBinaryRead<true> reader;
            reader.Init(kTransferSwapBytes).BeginRead(&provider, 0, data.size());
            clip->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        default:
        {
            TypeTree tree(kMemTempAlloc);
            GenerateTypeTree(*clip, tree, 0);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
            clip->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
    }
    clip->NotifyModified();
    clip->GetRange();
    AnimationClipStats stats;
    clip->GetStatistics(stats);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    clip->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    DestroySingleObject(clip);
    return 0;
}
