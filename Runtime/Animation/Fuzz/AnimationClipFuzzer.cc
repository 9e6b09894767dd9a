// libFuzzer target over the stored animation clip: the input is read into a new clip by one of its
// readers (length % 3: 0 the native streamed reader, 1 the byte-swapping one, 2 the tolerant reader
// through the clip's own type tree), then written back, and its range, statistics and runtime data
// checks run; the clip is destroyed after each input.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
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
    AnimationClip* clip = NewObject<AnimationClip>();
    FuzzReadObject(*clip, bytes, size);
    clip->NotifyModified();
    clip->GetRange();
    AnimationClipStats stats;
    clip->GetStatistics(stats);
    FuzzWriteObject(*clip);
    DestroySingleObject(clip);
    return 0;
}
