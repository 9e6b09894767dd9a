#pragma once
// Handles of the sound layer: a SoundHandle names a loaded sound (SoundHandle::Instance), a
// SoundChannel one playback (SoundChannelInstance). Both are reference-counted pointers to a
// holder block whose target the instance clears when it dies, so outstanding handles become empty.
#include "Foundation/Memory/MemoryManager.h"
#include "Platform/AudioKit/AudioKit.h"

#include <atomic>
#include <cstdint>

// What every kit object of this layer carries as user data: the CRC-32 of its owner type's text.
struct SoundUserDataGeneric
{
    uint32_t tag;
    void* owner;
    const char* typeText;
};
extern const char* const kSoundChannelInstanceTypeText;
extern const char* const kSoundHandleInstanceTypeText;
uint32_t SoundUserDataTag(const char* typeText);
// The owner when the user data carries the type's tag, else null.
void* SoundUserDataOwner(const void* userData, const char* typeText);

struct SoundHandleHolder
{
    explicit SoundHandleHolder(void* target) : refCount(1), label(kMemAudio), target(target) {}
    virtual ~SoundHandleHolder() {}
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference (the holder is then freed).
    bool Release();
    std::atomic<int32_t> refCount;
    MemLabelIdentifier label;
    void* target;
};

// What the owner of a playback (the audio source) hears from its channels.
class SoundChannelOwner
{
public:
    virtual ~SoundChannelOwner() {}
    virtual void UpdateDSPActiveState() = 0;
    virtual void RemoveChannel(class SoundChannelInstance* channel) = 0;
};

// What the sound layer asks of the clip that owns a sound (clips come with their own class).
class AudioClip;
struct SoundClipHooks
{
    int (*getInstanceID)(const AudioClip* clip);
    const char* (*getName)(const AudioClip* clip);
    int (*getCompressionFormat)(const AudioClip* clip);
    float (*getFrequency)(const AudioClip* clip);
    float (*getLengthSeconds)(const AudioClip* clip);
};
void SetSoundClipHooks(const SoundClipHooks* hooks);
const SoundClipHooks& GetSoundClipHooks();

class SoundHandleAPI;
class SoundChannel;

// A copyable handle to a loaded sound. Releasing the last outside handle of a loaded or failed
// sound queues it for disposal at the next SoundManager::Update.
class SoundHandle
{
public:
    class Instance;

    SoundHandle() : m_Holder(nullptr) {}
    explicit SoundHandle(SoundHandleHolder* holder);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release();
    SoundChannel CreateChannel(bool paused);
    // The instance as its read side, null for an empty handle.
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    bool operator==(const SoundHandle& other) const { return GetInstance() == other.GetInstance(); }

private:
    SoundHandleHolder* m_Holder;
};
