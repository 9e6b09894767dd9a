/*
 * Gives the kit's user data a type check and ends the life of holder blocks. A tag is the CRC-32
 * of the owner type's text, so a raw pointer coming back from the kit yields an owner only when
 * the tag matches the type asked for. The clip hooks start as stubs with neutral answers and
 * return to them when null is set.
 */
#include "Audio/sound/SoundHandle.h"

#include "Foundation/Hashes/CRC32.h"

#include <cstring>

const char* const kSoundChannelInstanceTypeText = "SoundChannelInstance";
const char* const kSoundHandleInstanceTypeText = "SoundHandle::Instance";

uint32_t SoundUserDataTag(const char* typeText)
{
    static const uint32_t channelTag = ComputeCRC32(kSoundChannelInstanceTypeText, std::strlen(kSoundChannelInstanceTypeText));
    static const uint32_t handleTag = ComputeCRC32(kSoundHandleInstanceTypeText, std::strlen(kSoundHandleInstanceTypeText));
    // Compares addresses, not characters: the two shared constants get the cached tags, while
    // equal text at another address is hashed again to the same value.
    if (typeText == kSoundChannelInstanceTypeText)
        return channelTag;
    if (typeText == kSoundHandleInstanceTypeText)
        return handleTag;
    return ComputeCRC32(typeText, std::strlen(typeText));
}

void* SoundUserDataOwner(const void* userData, const char* typeText)
{
    const SoundUserDataGeneric* data = static_cast<const SoundUserDataGeneric*>(userData);
    if (!data || data->tag != SoundUserDataTag(typeText))
        return nullptr;
    return data->owner;
}

bool SoundHandleHolder::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    QORVA_DELETE(this, label);
    return true;
}

namespace
{
int NoInstanceID(const AudioClip*) { return 0; }
const char* NoName(const AudioClip*) { return ""; }
int NoCompression(const AudioClip*) { return -1; }
float NoFloat(const AudioClip*) { return 0.0f; }
const SoundClipHooks kNoClipHooks = {NoInstanceID, NoName, NoCompression, NoFloat, NoFloat};
SoundClipHooks gClipHooks = kNoClipHooks;
}  // namespace

void SetSoundClipHooks(const SoundClipHooks* hooks) { gClipHooks = hooks ? *hooks : kNoClipHooks; }
const SoundClipHooks& GetSoundClipHooks() { return gClipHooks; }
