#pragma once
// AudioClip (class id 83, over SampleClip 271): one piece of sound. A clip read from data holds
// its format description and a StreamedResource that points at its encoded bank inside a
// resource file; the sound layer turns that region into a kit sound. Preloaded clips create their
// sound on the loading thread (AwakeFromLoadThreaded) and hand it to the sound layer in
// AwakeFromLoad. Clips made at run time (script PCM callbacks, web streams, movies, recordings)
// carry a LegacyClipData record.
#include "Audio/sound/SoundManager.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/LinkedList.h"

#include <cstdint>
#include <mutex>
#include <vector>

class MoviePlayback;

enum AudioClipLoadType
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreaming = 2,
};

// The growing download a web clip streams from; the clip owns it.
class AudioStreamSource
{
public:
    virtual ~AudioStreamSource() {}
    virtual bool IsDone() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual unsigned GetExpectedSize() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual unsigned GetSize() = 0;
};

// The four file callbacks over a stream source (the source object is the file name).
namespace StreamSourceCallbacks
{
AudioKit::FMOD_RESULT Open(const char* name, int unicode, unsigned* filesize, void** handle, void** userdata);
AudioKit::FMOD_RESULT Close(void* handle, void* userdata);
AudioKit::FMOD_RESULT Read(void* handle, void* buffer, unsigned sizebytes, unsigned* bytesread, void* userdata);
AudioKit::FMOD_RESULT Seek(void* handle, unsigned pos, void* userdata);
}  // namespace StreamSourceCallbacks

struct LegacyClipData
{
    int type = 0;
    int format = 0;
    std::vector<uint8_t> queue;
    bool scriptCreated = false;
    int sampleCount = 0;
    bool stream = true;
    AudioStreamSource* streamSource = nullptr;
    bool externalSource = false;
    MoviePlayback* movie = nullptr;
    int openState = 3;
    void* scriptDomain = nullptr;
    void* pcmReaderMethod = nullptr;
    void* pcmSetPositionMethod = nullptr;
    bool webStream = false;
    bool webCompressed = false;
    // A script-made sample's frames, kept while the sound system restarts (the kit's sounds all go).
    std::vector<float> savedSamples;
    bool hasSavedSamples = false;
    // Set while a sample is made again from its kept frames: the script's reader is not asked.
    bool restoring = false;
};

class SampleClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(SampleClip, NamedObject)
public:
    SampleClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SampleClip() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    // The load state of m_Sound (0 when nothing is loaded or audio is disabled).
    virtual int GetLoadState() const;
    void ReleaseIfSameHandle(SoundHandle handle);
    void RestoreFromModifiedList();

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int m_LoadType = 0;
    SoundHandle m_Sound;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;
    bool m_InModifiedList = false;
};

class AudioClip : public SampleClip
{
    DECLARE_OBJECT_CLASS(AudioClip, SampleClip)
public:
    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    AudioKit::FMOD_MODE CalculateFMODMode() const;
    uint32_t InstanceFlags(AudioKit::FMOD_MODE mode) const;
    bool LoadAudioData();
    bool UnloadAudioData();
    bool ReadyToPlay();
    SoundChannel CreateChannel(bool paused);
    SoundHandle CreateSound();
    bool Reload();
    void ReleaseSound();
    // Around a restart of the sound system: a script-made sample keeps its frames, and a
    // script-made clip makes its sound again (a sample from the kept frames, a stream anew).
    void KeepScriptSamples();
    void RestoreScriptSound();

    unsigned GetSampleCount() const;
    float GetLengthSec() const;
    int GetChannelCount() const;
    int GetFrequency() const;
    int GetLoadTypeValue() const { return m_LoadType; }
    bool GetPreloadAudioData() const { return m_PreloadAudioData; }
    bool GetLoadInBackground() const { return m_LoadInBackground; }
    bool IsLegacy() const { return m_Legacy != nullptr; }
    LegacyClipData* GetLegacyData() const { return m_Legacy; }

    bool GetData(float* data, unsigned samples, unsigned offsetSamples);
    bool SetData(const float* data, unsigned samples, unsigned offsetSamples);

    bool CreateUserSound(const char* name, int lengthSamples, int16_t channels, int frequency, bool stream);
    bool InitStream(AudioStreamSource* source, const char* url, MoviePlayback* movie, bool stream, bool compressed, int audioType);
    void SetMoviePlayback(MoviePlayback* movie);
    MoviePlayback* GetMoviePlayback();
    bool SetFMODSound(SoundHandle::Instance* instance);
    bool QueueAudioData(const void* data, uint32_t size);
    // The bytes a movie clip's queue holds now (the kit reads them MovieReadFrames at a time).
    uint32_t GetQueuedAudioSize();
    static constexpr unsigned kMovieReadFrames = 4096;
    static constexpr unsigned kQueueLimit = 65536;  // the queue holds fewer bytes than this
    // The frames of one kit read of a movie clip's queue: 4,096, halved while one read of 16-bit
    // frames of `channels` would not fit in the queue beside one hand-over of `handOverBytes` (a
    // queue too full for the next hand-over must hold a whole read, else the sound stops for good).
    static unsigned MovieReadFrames(int channels, unsigned handOverBytes);
    bool GetQueuedAudioData(void** buffer, uint32_t size);
    void ClearQueue();

    // Kit callbacks (any kit thread).
    static AudioKit::FMOD_RESULT moviepcmread(AudioKit::Sound* sound, void* data, unsigned datalen);
    static AudioKit::FMOD_RESULT ScriptPCMReadCallback(AudioKit::Sound* sound, void* data, unsigned datalen);
    static AudioKit::FMOD_RESULT ScriptPCMSetPositionCallback(AudioKit::Sound* sound, int subsound, unsigned position,
                                                              AudioKit::FMOD_TIMEUNIT postype);

    // The pending instance that the loading thread made (for tests).
    SoundHandle::Instance* GetPendingInstance() const { return m_PendingInstance; }

private:
    void LoadFromResource();
    LegacyClipData& Legacy();
    void CaptureScriptCallbacks();
    bool NeedsLegacy(const char* operation) const;

    LegacyClipData* m_Legacy = nullptr;
    SoundHandle::Instance* m_PendingInstance = nullptr;
};

// FMOD_SOUND_TYPE of a file extension ("ogg" 14, "mp2"/"mp3" 13, "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12; else 0).
int GetAudioTypeFromExtension(const char* extension);
bool IsAudioFormatSupportedByPlatform(const char* extension);
// Registers SampleClip and AudioClip with their transfers, and the clip hooks of the sound layer.
void RegisterAudioClipClasses();

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}
