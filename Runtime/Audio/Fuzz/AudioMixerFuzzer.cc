// libFuzzer target over the stored audio mixer: the input is read into a new mixer by one of its
// readers (length % 3: 0 the native streamed reader, 1 the byte-swapping one, 2 the tolerant reader
// through the mixer's own type tree); a constant that passes its checks is looked up by name, GUID
// and path string, copied back to its stored form, and the mixer is written back.
#include "Audio/AudioMixer.h"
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
    StartObjectFuzzing({.classes = {&RegisterAudioMixerClasses}});
    AudioMixer* mixer = NewObject<AudioMixer>();
    FuzzReadObject(*mixer, bytes, size);
    size_t sum = 0;
    if (const AudioMixerConstant* constant = mixer->GetConstant())
    {
        for (const char* name : {"Master", "Start", "MusicVolume", ""})
            sum += (size_t)(FindSnapshotByName(*constant, name) + FindExposedParameter(*constant, name) + 2);
        for (uint32_t i = 0; i < constant->numGroups; ++i)
        {
            sum += (size_t)FindGroupIndex(*constant, constant->groupGUIDs[i]);
            if (const char* name = GetMixerBufferString(constant->groupNameBuffer.Get(), constant->groupNameBufferSize, i))
                sum += name[0];
        }
        for (uint32_t j = 0; j < constant->numEffects; ++j)
            if (constant->effects[j].type >= kMixerEffectFirstPlugin)
                sum += GetMixerBufferString(constant->pluginEffectNameBuffer.Get(), constant->pluginEffectNameBufferSize,
                                            (uint32_t)(constant->effects[j].type - kMixerEffectFirstPlugin)) != nullptr;
        AudioMixerConstantData data;
        GetAudioMixerConstantData(*constant, data);
        sum += data.groups.size();
    }
    volatile size_t sink = sum;
    (void)sink;
    FuzzWriteObject(*mixer);
    DestroySingleObject(mixer);
    return 0;
}
