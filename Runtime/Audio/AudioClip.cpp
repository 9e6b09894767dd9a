// AudioClip: the asset side of a sound (format description, resource region, run-time record)
// over the sound layer's handles.
#include "Audio/AudioClip.h"
#include "Audio/Video/MoviePlayback.h"

#include "Audio/AudioCustomFilter.h"
#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioScriptingMethods.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace AudioKit;

IMPLEMENT_OBJECT_CLASS(SampleClip, "SampleClip", true, false)
IMPLEMENT_OBJECT_CLASS(AudioClip, "AudioClip", false, true)

namespace
{
const char* const kAudioClipFile = "Runtime/Audio/AudioClip";
// Guards every clip's queue.
std::mutex gQueueLock;

// False also when there is no manager, so a caller that gets past this test still has to check the
// managers it uses for null.
bool AudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && manager->IsAudioDisabled();
}

// The clip of a kit sound made by the sound layer (its user data carries the instance tag).
AudioClip* ClipOfSound(Sound* sound)
{
    // Null for a sound without user data or whose user data does not carry the instance tag. The
    // kit's callbacks turn that into an error code, since they have no other way to find their
    // clip.
    void* user = nullptr;
    if (!sound || sound->getUserData(&user) != FMOD_OK || !user)
        return nullptr;
    SoundHandle::Instance* instance = static_cast<SoundHandle::Instance*>(SoundUserDataOwner(user, kSoundHandleInstanceTypeText));
    return instance ? instance->m_Clip : nullptr;
}

int HookInstanceID(const AudioClip* clip) { return clip->GetInstanceID(); }
const char* HookName(const AudioClip* clip) { return clip->GetName(); }
int HookCompression(const AudioClip* clip) { return clip->m_CompressionFormat; }
float HookFrequency(const AudioClip* clip) { return (float)clip->m_Frequency; }
float HookLength(const AudioClip* clip) { return clip->m_Length; }
// Lets the sound layer read a clip's identity and format through plain functions.
// RegisterAudioClipClasses hands out its address, so it has to live as long as the program.
const SoundClipHooks kClipHooks = {HookInstanceID, HookName, HookCompression, HookFrequency, HookLength};

// The reading position of one opened stream source. Open makes it, Close frees it, and Read and
// Seek get it back as user data. The source is only borrowed: the clip's legacy record owns it.
struct StreamReadState
{
    AudioStreamSource* source;
    unsigned position;
    // The expected total taken when the source was opened, which may be more than has arrived so
    // far.
    unsigned size;
};
}  // namespace

// ---- SampleClip ----
SampleClip::SampleClip(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SampleClip::~SampleClip() { m_Sound.Release(); }

int SampleClip::GetLoadState() const
{
    if (AudioDisabled())
        return 0;
    return SoundHandleAPI::GetLoadState(m_Sound.GetInstance());
}

void SampleClip::ReleaseIfSameHandle(SoundHandle handle)
{
    // Releases only while the clip still holds that very handle, so a clip that has been given
    // another sound in the meantime keeps it.
    if (handle.IsValid() && handle == m_Sound)
        m_Sound.Release();
}

void SampleClip::RestoreFromModifiedList()
{
    if (SoundManager* manager = GetSoundManager())
    {
        // This shortens the manager's own list, so code that walks the list must not keep
        // iterators into it across this call. The cast, like the ones below, requires the object
        // to be an AudioClip.
        auto& list = manager->m_ModifiedClips;
        list.erase(std::remove(list.begin(), list.end(), static_cast<AudioClip*>(this)), list.end());
    }
    m_InModifiedList = false;
    // A persistent clip would be read again from its file; its data reloads through AwakeFromLoad.
    // A clip a script made has no file: it makes its sound again itself.
    if (IsPersistent())
        static_cast<AudioClip*>(this)->AwakeFromLoad(kDefaultAwakeFromLoad);
    else
        static_cast<AudioClip*>(this)->RestoreScriptSound();
}

// ---- AudioClip ----
AudioClip::AudioClip(MemLabelIdentifier label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip()
{
    // AwakeFromLoad clears this pointer when it hands the instance over, so what is still here
    // belongs to the clip alone.
    if (m_PendingInstance)
    {
        // Made on the loading thread and never integrated: the sound layer never saw it.
        if (m_PendingInstance->m_FSB)
            m_PendingInstance->m_FSB->release();
        m_PendingInstance->m_FSB = nullptr;
        QORVA_DELETE(m_PendingInstance, kMemAudio);
    }
    if (m_Legacy)
    {
        // After MainThreadCleanup the source is already null and the delete does nothing.
        delete m_Legacy->streamSource;
        QORVA_DELETE(m_Legacy, kMemAudio);
    }
}

// Makes the record on first use. Its mere presence switches the clip to the legacy paths: the
// length, channel and sample counts then come from the open sound and not from the serialized
// fields.
LegacyClipData& AudioClip::Legacy()
{
    if (!m_Legacy)
        m_Legacy = QORVA_NEW(LegacyClipData, kMemAudio)();
    return *m_Legacy;
}

bool AudioClip::NeedsLegacy(const char* operation) const
{
    if (m_Legacy)
        return true;
    ErrorStringObject(Format("Trying to call %s on non-legacy AudioClip!", operation), this);
    return false;
}

FMOD_MODE AudioClip::CalculateFMODMode() const
{
    const int c = m_CompressionFormat;
    // The formats numbered 4, 5 and 8 ask for hardware decoding and the others for software
    // mixing.
    FMOD_MODE mode = (c == 4 || c == 5 || c == 8) ? FMOD_HARDWARE : FMOD_SOFTWARE;
    mode |= FMOD_LOOP_NORMAL | FMOD_3D;
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        // A tracker file never gets FMOD_NONBLOCKING: with background loading set it logs the
        // error and loads in the foreground.
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will therefore block the system. "
                              "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                              this);
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    // The load type is adjusted in a local copy and the stored setting stays as it was. With more
    // than two channels, a compressed clip meant to stay compressed in memory is streamed instead.
    // With one or two channels, a streamed clip shorter than half a second is kept compressed in
    // memory: 0.3 s changes, 0.5 s does not. A six-channel clip of 0.3 s set to streaming still
    // streams.
    int loadType = m_LoadType;
    if (m_Channels > 2)
    {
        if (m_CompressionFormat != 0 && loadType == kCompressedInMemory)
            loadType = kStreaming;
    }
    else if (m_Length < 0.5f && loadType == kStreaming)
        loadType = kCompressedInMemory;
    if (loadType == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    else if (loadType == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    return mode;
}

uint32_t AudioClip::InstanceFlags(FMOD_MODE mode) const
{
    // Limits an instance to one playback for streams and for tracker files kept compressed in
    // memory. The stream test uses the computed mode, so it also covers clips that
    // CalculateFMODMode turned into streams.
    return ((m_IsTrackerFormat && m_LoadType == kCompressedInMemory) || (mode & FMOD_CREATESTREAM)) ? kSoundHandleOnePlaybackPerInstance : 0;
}

void AudioClip::LoadFromResource()
{
    // A clip without a resource leaves m_Sound as it is, so callers look at the handle afterwards
    // to learn whether there is a sound.
    if (AudioDisabled() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (!manager)
        return;
    const FMOD_MODE mode = CalculateFMODMode();
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, mode, InstanceFlags(mode), this, false);
}

void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    // Prepares the sound on the loading thread for preloaded clips that are not set to stream. The
    // result waits in m_PendingInstance and does not become the clip's sound until AwakeFromLoad
    // integrates it.
    if (AudioDisabled() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    // A second call must not overwrite an instance that is still waiting, or the first one would
    // be lost.
    if (!manager || m_PendingInstance)
        return;
    manager->CreateFMODSound(&m_PendingInstance, m_Resource.m_Source.c_str(), CalculateFMODMode(), this, m_Resource.m_Size,
                             m_Resource.m_Offset, nullptr);
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Takes over the instance made by AwakeFromLoadThreaded. Without one, or without this mode
    // bit, a preloaded clip that does not stream goes through Reload below.
    if ((mode & 2) && m_PendingInstance)
    {
        SoundHandle::Instance* pending = m_PendingInstance;
        // Cleared before the hand-over so that the destructor does not free an instance the sound
        // manager now has. The flags come from the mode stored in the instance, the one its sound
        // was really made with.
        m_PendingInstance = nullptr;
        if (SoundManager* manager = GetSoundManager())
            m_Sound = manager->IntegrateFMODSound(pending, m_Resource, InstanceFlags(pending->m_Mode), m_SubsoundIndex,
                                                  SoundHandleShared::kLoadingContainer);
        return;
    }
    if (m_PreloadAudioData && m_LoadType != kStreaming)
        Reload();
}

SoundHandle AudioClip::CreateSound()
{
    if (AudioDisabled())
        return SoundHandle();
    // A clip without a legacy record has just one source, its resource. For the others the order
    // of the tests decides: web source, movie, script, and the resource last.
    if (!m_Legacy)
    {
        LoadFromResource();
        return m_Sound;
    }
    LegacyClipData& legacy = *m_Legacy;
    SoundManager* manager = GetSoundManager();
    AudioManager* audio = GetAudioManagerPtr();
    if (legacy.externalSource && legacy.streamSource)
    {
        // A web sound that is not streamed has to wait for the whole download. Until then the
        // handle is empty, and ReadyToPlay comes back here on later calls.
        if (!(legacy.webStream || legacy.streamSource->IsDone()) || !manager || !audio || !audio->GetFMODSystem())
            return SoundHandle();
        // The web sound opens through the four stream-source callbacks.
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.suggestedsoundtype = (FMOD_SOUND_TYPE)legacy.type;
        info.useropen = StreamSourceCallbacks::Open;
        info.userclose = StreamSourceCallbacks::Close;
        info.userread = StreamSourceCallbacks::Read;
        info.userseek = StreamSourceCallbacks::Seek;
        FMOD_MODE mode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | (legacy.webStream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
        SoundHandle::Instance* instance = nullptr;
        // The name argument is really the source's address. StreamSourceCallbacks::Open casts it
        // back, so the two casts have to stay in step.
        if (manager->CreateFMODSound(&instance, reinterpret_cast<const char*>(legacy.streamSource), mode, this, 0, 0, &info) != FMOD_OK)
            return SoundHandle();
        return manager->GetHandleFromFMODSound(instance, 0, this);
    }
    if (legacy.externalSource && legacy.movie)
    {
        // An endless 16-bit stream of the movie's channels and rate, read from the clip's queue.
        if (!manager)
            return SoundHandle();
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.length = 0xFFFFFFFFu;
        info.format = FMOD_SOUND_FORMAT_PCM16;
        info.numchannels = legacy.movie->GetMovieAudioChannelCount();
        // Counted in frames and chosen so that one read and one hand-over from the movie fit in
        // the queue together; see MovieReadFrames.
        info.decodebuffersize = MovieReadFrames(info.numchannels, (unsigned)legacy.movie->GetAudioBufferUsedSize());
        info.defaultfrequency = legacy.movie->GetMovieAudioRate();
        info.pcmreadcallback = moviepcmread;
        // A movie without audio reports no channels or no rate, and no sound is made for it.
        if (info.numchannels < 1 || info.defaultfrequency < 1)
            return SoundHandle();
        const FMOD_MODE mode = FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF | FMOD_IGNORETAGS;
        SoundHandle::Instance* instance = nullptr;
        if (manager->CreateFMODSound(&instance, nullptr, mode, this, 0, 0, &info) != FMOD_OK || !instance)
            return SoundHandle();
        return manager->GetHandleFromFMODSound(instance, 0, this);
    }
    // An external clip with neither source nor movie has nothing to open, so it returns the handle
    // it holds. After Reload, which releases first, that handle is empty.
    if (legacy.externalSource)
        return m_Sound;
    if (legacy.scriptCreated)
    {
        if (!manager)
            return m_Sound;
        FMOD_CREATESOUNDEXINFO info;
        std::memset(&info, 0, sizeof(info));
        info.cbsize = sizeof(info);
        info.suggestedsoundtype = (FMOD_SOUND_TYPE)legacy.type;
        info.format = (FMOD_SOUND_FORMAT)legacy.format;
        info.defaultfrequency = m_Frequency;
        info.numchannels = m_Channels;
        // The length is in bytes, 4 for each float: 44100 stereo frames give 44100 * 2 * 4 =
        // 352800. The product is formed in 64 bits, and CreateUserSound has already refused
        // lengths that do not fit in 32.
        info.length = (unsigned)((uint64_t)legacy.sampleCount * m_Channels * 4);
        // Both callbacks find their clip through the sound's user data. For a clip that is not
        // streamed the kit runs the reader while it creates the sound, so the script methods have
        // to be recorded before this point.
        info.pcmreadcallback = ScriptPCMReadCallback;
        info.pcmsetposcallback = ScriptPCMSetPositionCallback;
        const FMOD_MODE mode = FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | (legacy.stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
        const FMOD_RESULT result = manager->CreateSoundInternal(GetName(), mode, &info, m_Sound, 0, this);
        FMOD_CHECK_TEXT(kAudioClipFile, result, "GetSoundManager()->CreateSoundInternal (GetName(), mode, &exinfo, m_Sound, 0, this)");
        return m_Sound;
    }
    LoadFromResource();
    return m_Sound;
}

bool AudioClip::Reload()
{
    if (AudioDisabled())
        return false;
    // The clip's own handle goes first and then the manager's hold on the resource, so that
    // CreateSound opens a fresh sound and does not get the old one back.
    m_Sound.Release();
    SoundManager* manager = GetSoundManager();
    if (manager && !m_Resource.m_Source.empty())
        manager->UnloadClip(this, m_Resource);
    m_Sound = CreateSound();
    if (!m_Sound.IsValid())
        return false;
    // 0 marks the sound as open, which stops ReadyToPlay from reloading it again. On failure the
    // old state stays.
    if (m_Legacy)
        m_Legacy->openState = 0;
    return true;
}

bool AudioClip::ReadyToPlay()
{
    if (AudioDisabled())
        return false;
    if (m_Legacy)
    {
        // Web and movie clips are opened by polling. While openState is not 0, each call tries
        // Reload, and a failure stores 3 so that the next call tries again. A web sound still
        // downloading thus answers false until CreateSound accepts its source. Script-made clips
        // are left out, as a reload would ask their reader again.
        if ((m_Legacy->streamSource || m_Legacy->movie) && !m_Legacy->scriptCreated && m_Legacy->openState != 0)
        {
            Reload();
            m_Legacy->openState = m_Sound.IsValid() ? 0 : 3;
            if (!m_Sound.IsValid())
                return false;
        }
        // The other legacy clips count as ready without a look at the sound.
        return true;
    }
    return SoundHandleAPI::GetLoadState(m_Sound.GetInstance()) == SoundHandleShared::kLoaded;
}

bool AudioClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    LoadFromResource();
    // The clip's state now differs from what its settings would give, so it joins the modified
    // list. UnloadAudioData does the same for the opposite case, a preloaded clip that was
    // unloaded. RestoreFromModifiedList later returns both to their settings.
    if (!m_PreloadAudioData)
        if (SoundManager* manager = GetSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    const int state = SoundHandleAPI::GetLoadState(m_Sound.GetInstance());
    // Only a warning: the unload goes ahead. A clip without a valid handle is not mid-load and
    // gives none.
    if (m_Sound.IsValid() && state != SoundHandleShared::kLoaded && state != SoundHandleShared::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be "
                            "doing too many dynamic load/unload operations which will negatively affect performance.",
                            this);
    if (SoundManager* manager = GetSoundManager())
    {
        manager->UnloadClip(this, m_Resource);
        if (m_PreloadAudioData)
            manager->RegisterModifiedClip(this);
    }
    return true;
}

SoundChannel AudioClip::CreateChannel(bool paused)
{
    if (AudioDisabled())
        return SoundChannel();
    // A clip that was not preloaded gets its sound on first playback. If there is still no sound,
    // the caller receives an empty channel.
    if (!m_Sound.IsValid())
        LoadFromResource();
    if (!m_Sound.IsValid())
        return SoundChannel();
    return m_Sound.CreateChannel(paused);
}

void AudioClip::ReleaseSound()
{
    if (AudioDisabled())
        return;
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this, m_Resource);
}

// Saves the samples of a script-made clip before its sound goes away, and RestoreScriptSound puts
// them back. Streams are left out, because their reader supplies the data anew.
void AudioClip::KeepScriptSamples()
{
    if (AudioDisabled() || !m_Legacy || !m_Legacy->scriptCreated || m_Legacy->stream || !m_Sound.IsValid())
        return;
    LegacyClipData& legacy = *m_Legacy;
    const size_t frames = legacy.sampleCount > 0 ? size_t(legacy.sampleCount) : 0;
    // Holds frames times channels values, so 1000 stereo frames need 2000 floats. Negative counts
    // are taken as 0, which keeps the multiplication from wrapping to a huge size.
    legacy.savedSamples.assign(frames * size_t(m_Channels > 0 ? m_Channels : 0), 0.0f);
    legacy.hasSavedSamples = frames > 0 && m_Sound->GetData(legacy.savedSamples.data(), unsigned(frames), 0);
    if (!legacy.hasSavedSamples)
        legacy.savedSamples.clear();
}

void AudioClip::RestoreScriptSound()
{
    // A clip that already has a sound is left alone, so a second call changes nothing.
    if (AudioDisabled() || !m_Legacy || !m_Legacy->scriptCreated || m_Sound.IsValid())
        return;
    LegacyClipData& legacy = *m_Legacy;
    // A sample comes back with the frames it held, its reader not asked again (it made them once,
    // and a script's reader may count what it wrote); a stream reads from its reader anew.
    legacy.restoring = legacy.hasSavedSamples;
    // The flag has to be set around this call alone: the reader callback sees it and returns
    // without running the script. Cleared afterwards, it lets later reads reach the script again.
    m_Sound = CreateSound();
    legacy.restoring = false;
    if (legacy.hasSavedSamples && m_Sound.IsValid())
        m_Sound->SetData(legacy.savedSamples.data(), unsigned(legacy.sampleCount), 0);
    // Swapping in an empty buffer by shrinking gives the memory back, as clear alone keeps the
    // capacity.
    legacy.savedSamples.clear();
    legacy.savedSamples.shrink_to_fit();
    legacy.hasSavedSamples = false;
}

void AudioClip::MainThreadCleanup()
{
    // The sound is released before the stream source is deleted, because the kit's file callbacks
    // read through a raw pointer to that source.
    ReleaseSound();
    if (m_Legacy)
    {
        delete m_Legacy->streamSource;
        m_Legacy->streamSource = nullptr;
        // The movie no longer hands its sound to this clip.
        if (m_Legacy->movie && m_Legacy->movie->GetAudioClip() == this)
            m_Legacy->movie->ClearAudioClip();
        m_Legacy->movie = nullptr;
    }
    if (SoundManager* manager = GetSoundManager())
    {
        auto& list = manager->m_ModifiedClips;
        // The list holds plain pointers, so a clip left in it would dangle once the object is
        // gone.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    Super::MainThreadCleanup();
}

unsigned AudioClip::GetSampleCount() const
{
    // Without a legacy record the count is worked out from the format fields and cut to a whole
    // number: 44100 Hz and 1.5 s give 66150 frames. No open sound is needed, so it also works
    // before loading.
    if (!m_Legacy || AudioDisabled())
        return (unsigned)((float)m_Frequency * m_Length);
    return m_Sound.IsValid() ? m_Sound->GetLengthPCM() : 0;
}

float AudioClip::GetLengthSec() const
{
    if (!m_Legacy || AudioDisabled())
        return m_Length;
    // The sound reports milliseconds: 1500 gives 1.5 s. A legacy clip that is not open has length
    // 0.
    return m_Sound.IsValid() ? m_Sound->GetLengthMS() * 0.001f : 0.0f;
}

int AudioClip::GetChannelCount() const
{
    if (!m_Legacy || AudioDisabled())
        return m_Channels;
    return m_Sound.IsValid() ? m_Sound->GetNumChannels() : 0;
}

int AudioClip::GetFrequency() const
{
    // Unlike the length and the channel count, the frequency falls back to the stored value when a
    // legacy clip has no open sound, and not to 0.
    if (m_Legacy && !AudioDisabled() && m_Sound.IsValid())
        return (int)m_Sound->GetFrequency();
    return m_Frequency;
}

bool AudioClip::GetData(float* data, unsigned samples, unsigned offsetSamples)
{
    if (AudioDisabled() || !m_Sound.IsValid())
        return false;
    return m_Sound->GetData(data, samples, offsetSamples);
}

bool AudioClip::SetData(const float* data, unsigned samples, unsigned offsetSamples)
{
    if (AudioDisabled() || !m_Sound.IsValid())
        return false;
    if (!m_Sound->SetData(data, samples, offsetSamples))
        return false;
    // The samples now differ from the asset's, so the clip is listed for restoring. This happens
    // only after the write has succeeded.
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

void AudioClip::CaptureScriptCallbacks()
{
    if (AudioDisabled())
        return;
    LegacyClipData& legacy = Legacy();
    if (!IsScriptingRuntimeLoaded())
        return;
    // The domain is recorded now because the kit may call the reader on a thread of its own, which
    // ScriptThreadScope then attaches to this domain.
    legacy.scriptDomain = scripting_domain_get();
    // Only a clip that scripts see (one made by AudioClip.Create) has callbacks to run.
    if (GetCachedScriptingObject() == nullptr)
        return;
    if (const AudioScriptingMethods* methods = GetAudioScriptingMethods())
    {
        legacy.pcmReaderMethod = methods->pcmReaderCallback.method;
        legacy.pcmSetPositionMethod = methods->pcmSetPositionCallback.method;
    }
}

bool AudioClip::CreateUserSound(const char* name, int lengthSamples, int16_t channels, int frequency, bool stream)
{
    if (AudioDisabled())
        return false;
    LegacyClipData& legacy = Legacy();
    // Drops the earlier sound first, so a clip set up a second time does not keep the old one.
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
        if (!m_Resource.m_Source.empty())
            manager->UnloadClip(this, m_Resource);
    m_BitsPerSample = 32;
    m_Channels = channels;
    m_Frequency = frequency;
    legacy.scriptCreated = true;
    legacy.sampleCount = lengthSamples;
    legacy.stream = stream;
    legacy.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    SetName(name);
    // Has to come before CreateSound, which may already run the reader.
    CaptureScriptCallbacks();
    // The kit's byte length is 32-bit: longer clips are refused instead of wrapping.
    if ((uint64_t)(lengthSamples < 0 ? 0 : lengthSamples) * (uint64_t)(channels < 0 ? 0 : channels) * 4 > 0xFFFFFFFFull)
    {
        ErrorStringObject("AudioClip.Create: the clip's sample data would exceed 4 GiB", this);
        return true;
    }
    m_Sound = CreateSound();
    return true;
}

// The extension comes without its dot and in either case: "OGG" gives 14, ".ogg" gives 0 for
// unknown. CreateSound casts the number to FMOD_SOUND_TYPE, so these values have to match the
// kit's.
int GetAudioTypeFromExtension(const char* extension)
{
    QorvaStr e = extension ? extension : "";
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    if (e == "ogg")
        return 14;
    if (e == "mp2" || e == "mp3")
        return 13;
    if (e == "wav")
        return 20;
    if (e == "it")
        return 10;
    if (e == "xm")
        return 21;
    if (e == "s3m")
        return 17;
    if (e == "mod")
        return 12;
    return 0;
}

bool IsAudioFormatSupportedByPlatform(const char* extension)
{
    const int type = GetAudioTypeFromExtension(extension);
    // 13 stands for mp2 and mp3 in the mapping above. InitStream refuses the same type, so the two
    // have to agree.
    return type != 0 && type != 13;
}

bool AudioClip::InitStream(AudioStreamSource* source, const char* url, MoviePlayback* movie, bool stream, bool compressed, int audioType)
{
    // Without a source the clip is bound to the movie. SetMoviePlayback makes no legacy record
    // while audio is disabled, hence the test of m_Legacy.
    if (!source)
    {
        SetMoviePlayback(movie);
        if (movie && m_Legacy)
        {
            m_Legacy->externalSource = true;
            Reload();
        }
        return true;
    }
    LegacyClipData& legacy = Legacy();
    QorvaStr text = url ? url : "";
    // Takes what follows the last dot: "music.theme.OGG" gives "ogg" and type 14. A type passed by
    // the caller wins, which is the way to open a URL whose ending says nothing.
    const size_t dot = text.find_last_of('.');
    QorvaStr extension = dot == QorvaStr::npos ? QorvaStr() : text.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    legacy.type = audioType != 0 ? audioType : GetAudioTypeFromExtension(extension.c_str());
    if (legacy.type == 0)
    {
        ErrorStringObject(Format("Unable to determine the audio type from the URL (%s) . Please specify the type.", text.c_str()), this);
        return false;
    }
    // These are the numbers for it, mod, s3m and xm from GetAudioTypeFromExtension.
    if (stream && (legacy.type == 10 || legacy.type == 12 || legacy.type == 17 || legacy.type == 21))
    {
        ErrorStringObject("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.",
                          this);
        return false;
    }
    if (legacy.type == 13)
    {
        ErrorStringObject(Format("Streaming of '%s' on this platform is not supported", extension.c_str()), this);
        return false;
    }
    // Ownership passes here: the clip deletes the source from now on. The refusals above return
    // before this line, so there the source stays with the caller.
    legacy.streamSource = source;
    legacy.externalSource = true;
    legacy.webStream = stream;
    legacy.webCompressed = compressed;
    {
        std::lock_guard<std::mutex> lock(gQueueLock);
        // QueueAudioData keeps the queue below this limit, so later appends fit without moving the
        // buffer.
        legacy.queue.reserve(kQueueLimit);
    }
    // The result is ignored on purpose of timing: a source still downloading cannot open yet, and
    // ReadyToPlay tries again. True means that the source was accepted.
    Reload();
    return true;
}

void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    if (AudioDisabled())
        return;
    LegacyClipData& legacy = Legacy();
    legacy.movie = movie;
    if (movie)
    {
        legacy.externalSource = true;
        // A clip plays from a web source or from a movie, not both, and CreateSound looks at the
        // source first. A null movie only clears the pointer and leaves the format as it was.
        delete legacy.streamSource;
        legacy.streamSource = nullptr;
        m_Channels = movie->GetMovieAudioChannelCount();
        m_Frequency = movie->GetMovieAudioRate();
        m_BitsPerSample = 16;
        legacy.format = FMOD_SOUND_FORMAT_PCM16;
        legacy.type = FMOD_SOUND_TYPE_RAW;
        // Any value but 0 makes the next ReadyToPlay open the movie's sound.
        legacy.openState = 3;
    }
}

MoviePlayback* AudioClip::GetMoviePlayback()
{
    if (AudioDisabled() || !NeedsLegacy("GetMoviePlayback"))
        return nullptr;
    return m_Legacy->movie;
}

bool AudioClip::SetFMODSound(SoundHandle::Instance* instance)
{
    if (AudioDisabled())
        return false;
    Legacy();
    m_Sound.Release();
    if (SoundManager* manager = GetSoundManager())
    {
        if (!m_Resource.m_Source.empty())
            manager->UnloadClip(this, m_Resource);
        CaptureScriptCallbacks();
        m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
    }
    // Marks the given sound as open, so ReadyToPlay does not replace it through Reload.
    m_Legacy->openState = 0;
    return true;
}

bool AudioClip::QueueAudioData(const void* data, uint32_t size)
{
    if (AudioDisabled() || !NeedsLegacy("QueueAudioData"))
        return false;
    std::lock_guard<std::mutex> lock(gQueueLock);
    std::vector<uint8_t>& queue = m_Legacy->queue;
    // A block goes in whole or not at all, and the queue stays strictly below the limit. The sum
    // is taken in 64 bits so that a large size cannot wrap past the test.
    if ((uint64_t)queue.size() + size >= kQueueLimit)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    queue.insert(queue.end(), bytes, bytes + size);
    return true;
}

// Picks a read size that cannot stall the movie. A read fails only while the queue holds less than
// one read. If a read is at most the limit minus one hand-over, the queue plus that hand-over is
// then below the limit, and QueueAudioData accepts it.
unsigned AudioClip::MovieReadFrames(int channels, unsigned handOverBytes)
{
    // Two bytes for each 16-bit sample: a stereo frame is 4 bytes, so 1024 frames need 4096 bytes
    // of room. A channel count below 1 is taken as 1.
    const uint64_t frameBytes = 2u * (uint64_t)std::max(channels, 1);
    const uint64_t room = handOverBytes < kQueueLimit ? kQueueLimit - handOverBytes : 0;
    unsigned frames = kMovieReadFrames;
    // Halving stops at one frame, so the result is never 0, even when a single hand-over fills the
    // whole queue.
    while (frames > 1 && frames * frameBytes > room)
        frames /= 2;
    return frames;
}

bool AudioClip::GetQueuedAudioData(void** buffer, uint32_t size)
{
    if (AudioDisabled() || !NeedsLegacy("GetQueuedAudioData"))
        return false;
    std::lock_guard<std::mutex> lock(gQueueLock);
    std::vector<uint8_t>& queue = m_Legacy->queue;
    // Too little data leaves the queue untouched, so the bytes are still there for the next
    // request.
    if (queue.size() < size || !buffer || !*buffer)
        return false;
    std::memcpy(*buffer, queue.data(), size);
    queue.erase(queue.begin(), queue.begin() + size);
    return true;
}

uint32_t AudioClip::GetQueuedAudioSize()
{
    if (AudioDisabled() || !m_Legacy)
        return 0;
    std::lock_guard<std::mutex> lock(gQueueLock);
    return (uint32_t)m_Legacy->queue.size();
}

void AudioClip::ClearQueue()
{
    if (!NeedsLegacy("ClearQueue"))
        return;
    std::lock_guard<std::mutex> lock(gQueueLock);
    m_Legacy->queue.clear();
}

FMOD_RESULT AudioClip::moviepcmread(Sound* sound, void* data, unsigned datalen)
{
    AudioClip* clip = ClipOfSound(sound);
    if (!clip)
        return FMOD_ERR_FILE_NOTFOUND;
    void* buffer = data;
    // Asks for the full request or nothing. While the movie is behind, the kit hears "not ready"
    // and not the end of the sound, so the stream goes on.
    return clip->GetQueuedAudioData(&buffer, datalen) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

namespace
{
// Runs a clip's managed callback on whichever thread the kit reads on: other threads are attached
// to the domain the callbacks were recorded in for the call.
class ScriptThreadScope
{
public:
    explicit ScriptThreadScope(void* domain) : m_Attached(!Thread::CurrentThreadIsMainThread())
    {
        // Only threads other than the main one are attached, and the destructor undoes just that,
        // whichever way the callback returns.
        if (m_Attached)
            AttachCurrentThreadToScripting(static_cast<MonoDomain*>(domain));
    }
    ~ScriptThreadScope()
    {
        if (m_Attached)
            DetachCurrentThreadFromScripting();
    }

private:
    bool m_Attached;
};
}  // namespace

FMOD_RESULT AudioClip::ScriptPCMReadCallback(Sound* sound, void* data, unsigned datalen)
{
    AudioClip* clip = ClipOfSound(sound);
    if (!clip)
        return FMOD_ERR_FILE_EOF;
    if (!clip->NeedsLegacy("ScriptPCMReadCallback"))
        return FMOD_ERR_FILE_EOF;
    LegacyClipData& legacy = *clip->m_Legacy;
    MonoObject* managed = clip->GetCachedScriptingObject();
    // Without a managed reader (or while the kept frames are put back) the kit's zeroed buffer
    // stays as it is.
    if (!legacy.pcmReaderMethod || !managed || !IsScriptingRuntimeLoaded() || legacy.restoring)
        return FMOD_OK;
    // Declared before the lock, so on return the lock is released first and the thread is detached
    // last.
    ScriptThreadScope scope(legacy.scriptDomain);
    std::lock_guard<std::mutex> lock(ScriptCallbackHelper::ReaderLock());
    // The reader array is reused for every request; a larger request runs in pieces of its size.
    float* out = static_cast<float*>(data);
    // datalen is in bytes, the loop counts floats. A request of 40000 bytes is 10000 floats; with
    // a capacity of 4096 it would run as 4096, 4096 and 1808, one script call each.
    const size_t total = datalen / sizeof(float);
    for (size_t at = 0; at < total;)
    {
        const size_t piece = std::min(total - at, ScriptCallbackHelper::kReaderCapacity);
        MonoArray* array = ScriptCallbackHelper::ReaderArray(piece);
        if (!array)
            break;
        // The array is shared by every clip's reader: it starts each request silent, so that a clip
        // without a reader (or one that leaves part of it alone) never plays another clip's samples.
        float* shared = static_cast<float*>(scripting_array_element_address(array, 0, sizeof(float)));
        std::memset(shared, 0, piece * sizeof(float));
        ScriptingInvocation invocation(managed, scripting_method_handle_for(static_cast<MonoMethod*>(legacy.pcmReaderMethod)));
        invocation.arguments.AddArray(array);
        invocation.objectInstanceIDContextForException = clip->GetInstanceID();
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        // A piece whose reader threw is not copied, so that stretch of the kit's buffer stays as
        // it was, and the loop goes on with the next piece.
        if (!exception)
            std::memcpy(out + at, shared, piece * sizeof(float));
        at += piece;
    }
    return FMOD_OK;
}

FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(Sound* sound, int, unsigned position, FMOD_TIMEUNIT)
{
    AudioClip* clip = ClipOfSound(sound);
    if (!clip || !clip->NeedsLegacy("ScriptPCMSetPositionCallback"))
        return FMOD_ERR_FILE_COULDNOTSEEK;
    LegacyClipData& legacy = *clip->m_Legacy;
    MonoObject* managed = clip->GetCachedScriptingObject();
    // A clip without a position callback still seeks successfully; the script is just not told.
    if (!legacy.pcmSetPositionMethod || !managed || !IsScriptingRuntimeLoaded())
        return FMOD_OK;
    ScriptThreadScope scope(legacy.scriptDomain);
    ScriptingInvocation invocation(managed, scripting_method_handle_for(static_cast<MonoMethod*>(legacy.pcmSetPositionMethod)));
    invocation.arguments.AddInt(static_cast<int>(position));
    invocation.objectInstanceIDContextForException = clip->GetInstanceID();
    invocation.Invoke();
    return FMOD_OK;
}

// ---- Stream-source file callbacks ----
namespace StreamSourceCallbacks
{
FMOD_RESULT Open(const char* name, int, unsigned* filesize, void** handle, void** userdata)
{
    // Undoes the cast in CreateSound: the "name" is the source's address.
    AudioStreamSource* source = reinterpret_cast<AudioStreamSource*>(const_cast<char*>(name));
    if (!source)
        return FMOD_ERR_INVALID_PARAM;
    source->Lock();
    // With no bytes yet there is no header to detect the format from, so the open is put off and
    // not failed for good.
    if (source->GetSize() == 0)
    {
        source->Unlock();
        return FMOD_ERR_NOTREADY;
    }
    const unsigned size = source->GetExpectedSize();
    if (filesize)
        *filesize = size;
    StreamReadState* state = QORVA_NEW(StreamReadState, kMemAudio)();
    state->source = source;
    state->position = 0;
    state->size = size;
    *handle = source;
    *userdata = state;
    source->Unlock();
    return FMOD_OK;
}

FMOD_RESULT Close(void* handle, void* userdata)
{
    if (!handle)
        return FMOD_ERR_INVALID_PARAM;
    // Frees only the reading position. The source stays with the clip, which may open it again.
    QORVA_DELETE(static_cast<StreamReadState*>(userdata), kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT Read(void* handle, void* buffer, unsigned sizebytes, unsigned* bytesread, void* userdata)
{
    if (!handle || !userdata)
        return FMOD_ERR_INVALID_PARAM;
    StreamReadState* state = static_cast<StreamReadState*>(userdata);
    AudioStreamSource* source = state->source;
    source->Lock();
    const unsigned received = source->GetSize();
    // Guards the subtraction below, which would wrap if the source held less than has already been
    // read.
    if (received < state->position)
    {
        source->Unlock();
        return FMOD_ERR_NOTREADY;
    }
    // Gives what has arrived and no more. At position 1000 with 1500 bytes received, a request for
    // 1024 copies 500, moves to 1500 and reports end of file together with the count.
    const unsigned n = std::min(received - state->position, sizebytes);
    if (n)
        std::memcpy(buffer, source->GetData() + state->position, n);
    state->position += n;
    if (bytesread)
        *bytesread = n;
    source->Unlock();
    return n < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT Seek(void* handle, unsigned pos, void* userdata)
{
    if (!handle || !userdata)
        return FMOD_ERR_INVALID_PARAM;
    StreamReadState* state = static_cast<StreamReadState*>(userdata);
    state->source->Lock();
    // The target must lie within both the bytes received and the size announced at opening; the
    // end itself is allowed. A refused seek leaves the position alone.
    if (pos > state->source->GetSize() || pos > state->size)
    {
        state->source->Unlock();
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    state->position = pos;
    state->source->Unlock();
    return FMOD_OK;
}
}  // namespace StreamSourceCallbacks

void RegisterAudioClipClasses()
{
    // The base class is registered before the class derived from it.
    SampleClip::RegisterClassA();
    RegisterTransferRedirects<SampleClip>();
    AudioClip::RegisterClassA();
    RegisterTransferRedirects<AudioClip>();
    SetSoundClipHooks(&kClipHooks);
}
