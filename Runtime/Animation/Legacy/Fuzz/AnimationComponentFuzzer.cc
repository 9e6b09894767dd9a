// libFuzzer target over the stored Animation component: the input is read into a new component by one
// of its readers (length % 3: 0 the native streamed reader, 1 the byte-swapping one, 2 the tolerant
// reader through its own type tree), its states are built and its culling type set again, then it is
// written back and destroyed.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/Legacy/Animation.h"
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
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + size);
    MemoryStreamReader provider(data);
    Animation* component = NewObject<Animation>();
    switch (size % 3)
    {
        case 0:
        {
            StreamedBinaryRead<false> reader;
            reader.Init(0).BeginRead(&provider, 0, data.size());
            component->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        case 1:
        {
            StreamedBinaryRead<true> reader;
            reader.Init(kTransferSwapBytes).BeginRead(&provider, 0, data.size());
            component->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
        default:
        {
            TypeTree tree(kMemTempAlloc);
            GenerateTypeTree(*component, tree, 0);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
            component->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().EndRead();
            break;
        }
    }
    component->BuildAnimationStates();
    component->SetCullingType(component->GetCullingType());
    component->Sample();
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    component->VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
    DestroySingleObject(component);
    return 0;
}
