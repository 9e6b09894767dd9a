#pragma once
// The sound manager: every loaded sound's instance sits in one of its lists (loading, loaded,
// disposal); once per frame it advances load states, starts the playbacks that waited for their
// sound, and frees instances nothing references any more. SoundHandleAPI reads and writes the
// sample data of loaded sounds.
#include "Audio/sound/SoundChannel.h"
#include "Foundation/Strings/QorvaString.h"
#include "Serialization/TransferBase.h"

#include <cstdint>
#include <vector>

// Where a sound came from: a file path, offset and size inside it.
struct StreamedResource
{
    DECLARE_SERIALIZE(StreamedResource)
    QorvaStr m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;
    bool operator==(const StreamedResource& o) const { return m_Source == o.m_Source && m_Offset == o.m_Offset && m_Size == o.m_Size; }
};

template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Source, "m_Source");
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

namespace SoundHandleShared
{
enum LoadState
{
    kUnloaded = 0,
    kLoadingContainer = 1,
    kLoadingSubSound = 2,
    kLoaded = 3,
    kFailed = 4,
};
}  // namespace SoundHandleShared

// The scripting load state (AudioDataLoadState) of a handle's load state.
int ScriptingLoadStateOf(int loadState);

enum SoundHandleFlags
{
    kSoundHandleShared = 1,
    kSoundHandleOnePlaybackPerInstance = 2,
};

class SoundHandleAPI
{
public:
    virtual ~SoundHandleAPI() {}
    // 0 for a null instance.
    static int GetLoadState(const SoundHandleAPI* api);
    bool SetData(const float* samples, unsigned frames, unsigned offset);
    bool GetData(float* samples, unsigned frames, unsigned offset);
    unsigned GetLengthPCM() const;
    float GetLengthMS() const;
    int GetNumChannels() const;
    float GetFrequency() const;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    Instance();
    ~Instance() override;

    void UpdateLoadState();
    void ReleaseIfNotReferenced();
    void Dispose();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    SoundHandleHolder* GetHolder() const { return m_Holder; }

    SoundUserDataGeneric m_UserData;
    int m_SubSoundIndex;
    std::vector<SoundChannelInstance*> m_Channels;
    AudioKit::Sound* m_FSB;
    AudioKit::Sound* m_Sound;
    int m_LoadState;
    AudioKit::FMOD_MODE m_Mode;
    AudioClip* m_Clip;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    std::vector<SoundChannelInstance*> m_WaitingChannels;
    Instance* m_RingPrevious;
    Instance* m_RingNext;
    bool m_DisposeRequested;

private:
    friend class SoundManager;
    void LeaveRing();
    SoundHandleHolder* m_Holder;
};

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();

    // Offsets and lengths are 64-bit: resources can lie beyond 4 GiB in their file.
    AudioKit::FMOD_RESULT CreateFMODSound(SoundHandle::Instance** instance, const char* name, AudioKit::FMOD_MODE mode, AudioClip* clip,
                                          uint64_t length, uint64_t offset, AudioKit::FMOD_CREATESOUNDEXINFO* info);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int subSoundIndex,
                                   int loadState);
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, AudioKit::FMOD_MODE mode, uint32_t flags, AudioClip* clip,
                          bool forceNew);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, AudioClip* clip);
    AudioKit::FMOD_RESULT CreateSoundInternal(const char* name, AudioKit::FMOD_MODE mode, AudioKit::FMOD_CREATESOUNDEXINFO* info,
                                              SoundHandle& handle, uint32_t flags, AudioClip* clip);
    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    void FlushDisposedSounds();
    void UnloadClip(AudioClip* clip, const StreamedResource& resource);
    void RegisterModifiedClip(AudioClip* clip);

    std::vector<SoundChannelInstance*> m_Channels;
    std::vector<SoundHandle::Instance*> m_Loading;
    std::vector<SoundHandle::Instance*> m_Loaded;
    std::vector<SoundHandle::Instance*> m_Disposed;
    int m_UpdatedLoadingCount;
    int m_LoadedCount;
    int m_DisposedProcessedCount;
    int m_DisposedLoadingCount;
    std::vector<AudioClip*> m_ModifiedClips;

private:
    void MoveTo(SoundHandle::Instance* instance, std::vector<SoundHandle::Instance*>& list);
    // Starts a waiting channel on its loaded sound; false when it must keep waiting.
    bool StartWaitingChannel(SoundHandle::Instance* instance, SoundChannelInstance* channel);
};

// The sound manager of the audio manager (null while the audio system is closed).
SoundManager* GetSoundManager();
