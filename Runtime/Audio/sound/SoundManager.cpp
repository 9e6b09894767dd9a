/*
 * Opens sounds through the kit, follows them while they load, starts playbacks on them and frees
 * them once they are no longer wanted. A new instance goes from CreateFMODSound to
 * IntegrateFMODSound, which puts it on the loading or the loaded list; later changes of list go
 * through MoveTo. Playbacks requested before a sound is ready wait on its instance, and
 * SoundManager::Update starts them when the kit allows it. Deletion is deferred: DisposeSound
 * queues an instance, and Update deletes it after its load has finished or failed. Update
 * therefore has to run regularly for loads, waiting playbacks and disposal to make progress.
 */
#include "Audio/sound/SoundManager.h"

#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"

#include <algorithm>
#include <cstring>

using namespace AudioKit;

namespace
{
const char* const kSoundManagerFile = "Runtime/Audio/sound/SoundManager";
#define SOUND_REPORT(result, text) FMOD_CHECK_TEXT(kSoundManagerFile, (result), (text))

const int kCompressionFormatWithLoopOffset = 7;
const unsigned kCompressedLoopOffset = 2112;

// Does nothing when the instance is not on the list, which lets MoveTo and the destructor run it
// on all three lists without knowing where the instance is. It compares pointers and reads nothing
// from the instance.
void Remove(std::vector<SoundHandle::Instance*>& list, SoundHandle::Instance* instance)
{
    list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

int ClipID(const AudioClip* clip) { return clip ? GetSoundClipHooks().getInstanceID(clip) : 0; }
const char* ClipName(const AudioClip* clip) { return clip ? GetSoundClipHooks().getName(clip) : ""; }

void WarnWithClip(const QorvaStr& text, const AudioClip* clip) { DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeWarning, ClipID(clip)); }
void ErrorWithClip(const QorvaStr& text, const AudioClip* clip) { DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError, ClipID(clip)); }

// Null while there is no audio manager; the functions that play or create sounds turn that into
// FMOD_ERR_UNINITIALIZED and take their normal failure path.
System* KitSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetFMODSystem() : nullptr;
}

// The sub-sound `index` of a container, or null.
Sound* SubSound(Sound* sound, int index)
{
    // The count starts at 0, so a failed query reads as "no sub-sounds". Callers take null to mean
    // that the sound is not a container and play the sound itself.
    int numSubSounds = 0;
    SOUND_REPORT(sound->getNumSubSounds(&numSubSounds), "sound->getNumSubSounds (&numSubSounds)");
    if (numSubSounds <= 0)
        return nullptr;
    Sound* sub = nullptr;
    if (sound->getSubSound(index, &sub) != FMOD_OK)
        return nullptr;
    return sub;
}

// Bytes of one sample of one channel. The 0 for other formats is also the test by which
// TransferData refuses data it cannot convert.
int BytesOf(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0;
    }
}

// Writes float samples in the sound's format: truncated toward zero, clamped to the type's range.
void WriteSamples(uint8_t* out, const float* in, size_t count, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        // Eight-bit samples are signed here. 1.0 scales to 128 and is clamped to 127, while -1.0
        // fits exactly as -128; without the clamp the cast would overflow at full level.
        for (size_t i = 0; i < count; ++i)
            out[i] = (uint8_t)(int8_t)std::clamp(in[i] * 128.0f, -128.0f, 127.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (size_t i = 0; i < count; ++i)
        {
            // Goes through memcpy because the locked kit memory is only known as bytes, so neither
            // its alignment nor its type is assumed.
            const int16_t v = (int16_t)std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
            std::memcpy(out + 2 * i, &v, 2);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (size_t i = 0; i < count; ++i)
        {
            // Stored low byte first. 0.5 becomes 4194304, or 0x400000, and is written as 00 00 40.
            const int32_t v = (int32_t)std::clamp((double)in[i] * 8388608.0, -8388608.0, 8388607.0);
            out[3 * i] = (uint8_t)v;
            out[3 * i + 1] = (uint8_t)(v >> 8);
            out[3 * i + 2] = (uint8_t)(v >> 16);
        }
        break;
    default:
        // Reached for float data only, since TransferData turns away formats for which BytesOf
        // gives 0. Values outside -1 to 1 are kept as they are, unlike in the integer formats.
        std::memcpy(out, in, count * sizeof(float));
        break;
    }
}

// The inverse of WriteSamples, apart from what rounding and clamping took away: 1.0 written to an
// 8-bit sound is stored as 127 and reads back as 0.9921875.
void ReadSamples(float* out, const uint8_t* in, size_t count, FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (size_t i = 0; i < count; ++i)
            out[i] = (int8_t)in[i] * (1.0f / 128.0f);
        break;
    case FMOD_SOUND_FORMAT_PCM16:
        for (size_t i = 0; i < count; ++i)
        {
            int16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = v * (1.0f / 32768.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCM24:
        for (size_t i = 0; i < count; ++i)
        {
            // The three bytes are placed in the top of the word and shifted back down, so that the
            // sign bit of the 24-bit value spreads over the upper byte. Bytes 00 00 C0 give
            // 0xC0000000, then -4194304 after the shift, and so -0.5.
            const int32_t v = (int32_t)((uint32_t)in[3 * i] << 8 | (uint32_t)in[3 * i + 1] << 16 | (uint32_t)in[3 * i + 2] << 24) >> 8;
            out[i] = v * (1.0f / 8388608.0f);
        }
        break;
    default:
        std::memcpy(out, in, count * sizeof(float));
        break;
    }
}
}  // namespace

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetSoundManager() : nullptr;
}

// Folds the two loading stages into one value, so a caller cannot tell a container that is opening
// from a sub-sound that is. An unloaded or unknown state gives 0.
int ScriptingLoadStateOf(int loadState)
{
    switch (loadState)
    {
    case SoundHandleShared::kLoadingContainer:
    case SoundHandleShared::kLoadingSubSound: return 1;
    case SoundHandleShared::kLoaded: return 2;
    case SoundHandleShared::kFailed: return 3;
    default: return 0;
    }
}

// ---- SoundHandle ----
SoundHandle::SoundHandle(SoundHandleHolder* holder) : m_Holder(holder)
{
    if (m_Holder)
        m_Holder->AddRef();
}
SoundHandle::SoundHandle(const SoundHandle& other) : SoundHandle(other.m_Holder) {}
SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (other.m_Holder)
        other.m_Holder->AddRef();
    Release();
    m_Holder = other.m_Holder;
    return *this;
}
SoundHandle::~SoundHandle() { Release(); }

void SoundHandle::Release()
{
    if (!m_Holder)
        return;
    // The instance is read before the reference is dropped, because the holder may be freed by
    // that call. After Dispose the target is null and the instance has given up its own reference,
    // so the last handle frees the holder here and no instance is touched.
    Instance* instance = GetInstance();
    SoundHandleHolder* holder = m_Holder;
    m_Holder = nullptr;
    // The instance keeps its own reference, so the holder outlives this release while it lives.
    holder->Release();
    if (instance)
        instance->ReleaseIfNotReferenced();
}

SoundHandle::Instance* SoundHandle::GetInstance() const { return m_Holder ? static_cast<Instance*>(m_Holder->target) : nullptr; }
SoundHandleAPI* SoundHandle::operator->() const
{
    AssertMainThread("SoundHandle::operator->");
    return GetInstance();
}

// May change this handle: for a sound limited to one playback per instance, the call can point it
// at a fresh clone, which is why the handle is passed on by reference. An empty handle or a failed
// sound gives an empty channel.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    Instance* instance = GetInstance();
    if (!instance || instance->m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandle::Instance ----
SoundHandle::Instance::Instance()
    : m_SubSoundIndex(-1),
      m_FSB(nullptr),
      m_Sound(nullptr),
      m_LoadState(SoundHandleShared::kUnloaded),
      m_Mode(0),
      m_Clip(nullptr),
      m_Flags(0),
      m_RingPrevious(this),
      m_RingNext(this),
      m_DisposeRequested(false)
{
    // The kit is given the address of m_UserData, which in turn holds this, so an instance must
    // stay at the address where it was created for as long as its kit sound lives.
    m_UserData = {SoundUserDataTag(kSoundHandleInstanceTypeText), this, kSoundHandleInstanceTypeText};
    // The holder starts with a count of 1, which is the instance's own reference. With one outside
    // handle the count is 2, and ReleaseIfNotReferenced takes a return to 1 as "nobody else holds
    // it".
    m_Holder = QORVA_NEW(SoundHandleHolder, kMemAudio)(this);
}

// The ring links an instance with the clones made for its extra playbacks. An instance alone
// points at itself, so leaving twice does no harm; this happens when Dispose is followed by the
// destructor.
void SoundHandle::Instance::LeaveRing()
{
    m_RingPrevious->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrevious = m_RingPrevious;
    m_RingPrevious = m_RingNext = this;
}

SoundHandle::Instance::~Instance()
{
    // Stopped waiting channels are deleted; playing ones stop, and the kit's end callback deletes them.
    std::vector<SoundChannelInstance*> channels = m_Channels;
    // Walks a copy and looks each channel up in the live list first, so a channel that has left
    // the list since the copy was made is skipped without being dereferenced.
    for (SoundChannelInstance* channel : channels)
    {
        if (std::find(m_Channels.begin(), m_Channels.end(), channel) == m_Channels.end())
            continue;
        if (channel->m_StopRequested || !channel->m_FMODChannel)
            QORVA_DELETE(channel, kMemAudio);
        else
            channel->Stop();
    }
    if (m_Holder)
    {
        // The target is cleared before the reference is dropped, so handles still held elsewhere
        // find null and not a dead instance. The holder itself lives on until the last of them
        // lets go.
        m_Holder->target = nullptr;
        m_Holder->Release();
        m_Holder = nullptr;
    }
    LeaveRing();
    // While m_FSB is set, it owns the sub-sound in m_Sound, and releasing the container frees
    // both. Only a sound that stands alone is released through m_Sound.
    if (m_FSB)
        SOUND_REPORT(m_FSB->release(), "m_FSB->release()");
    else if (m_Sound)
        SOUND_REPORT(m_Sound->release(), "m_Sound->release()");
    if (SoundManager* manager = GetSoundManager())
    {
        Remove(manager->m_Loading, this);
        Remove(manager->m_Loaded, this);
        Remove(manager->m_Disposed, this);
    }
}

// Moves the instance at most one stage further per call: from the container to its sub-sound, then
// from the sub-sound to loaded. A container load therefore needs at least two updates when there
// is a sub-sound, and one when there is none.
void SoundHandle::Instance::UpdateLoadState()
{
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    if (m_LoadState == SoundHandleShared::kLoadingContainer && m_FSB)
    {
        // The state variable starts as READY, so when the query fails without reporting an error
        // state its value says nothing about the load. The stage is left as it is and asked again
        // at the next update.
        if (m_FSB->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK && state != FMOD_OPENSTATE_ERROR)
            return;
        if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kFailed;
        else if (state == FMOD_OPENSTATE_READY)
        {
            if (Sound* sub = SubSound(m_FSB, m_SubSoundIndex))
            {
                m_Sound = sub;
                m_LoadState = SoundHandleShared::kLoadingSubSound;
            }
            else
            {
                // Without a sub-sound the opened file is itself the playable sound. Ownership
                // moves from m_FSB to m_Sound, and clearing m_FSB keeps to the rule that a set
                // m_FSB means a container.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = SoundHandleShared::kLoaded;
                SOUND_REPORT(m_Sound->setUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            }
        }
    }
    else if (m_LoadState == SoundHandleShared::kLoadingSubSound && m_Sound)
    {
        if (m_Sound->getOpenState(&state, nullptr, nullptr, nullptr) != FMOD_OK && state != FMOD_OPENSTATE_ERROR)
            return;
        if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kFailed;
        else if (state == FMOD_OPENSTATE_READY)
        {
            SOUND_REPORT(m_Sound->setUserData(&m_UserData), "m_Sound->setUserData(&m_UserData)");
            m_LoadState = SoundHandleShared::kLoaded;
        }
    }
}

// Called after a handle lets go. An instance that is still loading is not queued here even with no
// handle left, because its load has yet to reach an end state.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    if (m_Holder && m_Holder->refCount.load() == 1 &&
        (m_LoadState == SoundHandleShared::kLoaded || m_LoadState == SoundHandleShared::kFailed))
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
}

// Forced disposal, whoever still holds handles: it stops the channels, empties the outstanding
// handles and queues the instance. The instance is not deleted here, so the caller may still be
// inside a loop over a copied list.
void SoundHandle::Instance::Dispose()
{
    std::vector<SoundChannelInstance*> channels = m_Channels;
    for (SoundChannelInstance* channel : channels)
        if (std::find(m_Channels.begin(), m_Channels.end(), channel) != m_Channels.end())
            channel->Stop();
    if (m_Holder)
    {
        m_Holder->target = nullptr;
        m_Holder->Release();
        m_Holder = nullptr;
    }
    LeaveRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// Starts a playback at once on a loaded sound, or returns a channel that waits for the sound. Each
// channel that is returned stands in m_Channels; one that has no kit channel yet is also in
// m_WaitingChannels, the list that Update works through. An empty result means that nothing was
// started and nothing will be retried.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AssertMainThread("SoundHandle::Instance::CreateChannel");
    SoundManager* manager = GetSoundManager();
    if (m_LoadState == SoundHandleShared::kFailed || !manager)
        return SoundChannel();
    if (m_DisposeRequested)
    {
        ErrorWithClip("Error: Trying to play disposed sound!\n", m_Clip);
        return SoundChannel();
    }
    if ((m_Flags & kSoundHandleOnePlaybackPerInstance) && !m_Channels.empty())
    {
        // A second playback gets its own instance of the same resource.
        Instance* clone = nullptr;
        if (manager->CreateFMODSound(&clone, m_Resource.m_Source.c_str(), m_Mode, m_Clip, m_Resource.m_Size, m_Resource.m_Offset,
                                     nullptr) != FMOD_OK)
            return SoundChannel();
        // For a blocking mode IntegrateFMODSound raises this starting state to loaded straight
        // away; for a non-blocking one the clone stays on the loading list. The two branches below
        // rest on that difference.
        SoundHandle cloneHandle = manager->IntegrateFMODSound(clone, m_Resource, m_Flags, m_SubSoundIndex, SoundHandleShared::kLoadingContainer);
        // Inserts the clone right after this instance. The old next neighbour must be relinked
        // before m_RingNext is overwritten, or it could no longer be reached: a ring of A and B
        // becomes A, clone, B.
        clone->m_RingNext = m_RingNext;
        clone->m_RingPrevious = this;
        m_RingNext->m_RingPrevious = clone;
        m_RingNext = clone;
        if (clone->m_LoadState == SoundHandleShared::kFailed)
        {
            manager->DisposeSound(clone);
            return SoundChannel();
        }
        // From here on the caller's handle names the clone and no longer this instance. The
        // earlier playback stays with this instance.
        handle = cloneHandle;
        // The recursion goes one level deep: the clone has no channels yet, so the one-playback
        // branch is not entered again.
        if (clone->m_LoadState == SoundHandleShared::kLoaded)
            return clone->CreateChannel(handle, paused);
        SoundChannel waiting = SoundChannel::Create(handle, paused);
        clone->m_WaitingChannels.push_back(waiting.GetInstance());
        clone->m_Channels.push_back(waiting.GetInstance());
        return waiting;
    }
    if (m_LoadState == SoundHandleShared::kLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        Channel* fmodChannel = nullptr;
        System* system = KitSystem();
        // Started paused (third argument), so that no sound gets out before the channel instance
        // has been bound and its settings have reached the kit.
        const FMOD_RESULT result = system ? system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmodChannel) : FMOD_ERR_UNINITIALIZED;
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            WarnWithClip("Ran out of virtual channels. Sound will not be played.", m_Clip);
            QORVA_DELETE(channel.GetInstance(), kMemAudio);
            return SoundChannel();
        }
        // The stream is not ready yet, which is treated as a delay and not as a failure: the
        // channel is returned as usual, keeps its settings and is tried again by Update.
        if (result == FMOD_ERR_NOTREADY)
        {
            WarnWithClip(Format("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result)), m_Clip);
            m_WaitingChannels.push_back(channel.GetInstance());
        }
        else if (result == FMOD_OK && fmodChannel)
            channel->SetFMODChannel(fmodChannel);
        else
        {
            ErrorWithClip(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)), m_Clip);
            QORVA_DELETE(channel.GetInstance(), kMemAudio);
            return SoundChannel();
        }
        m_Channels.push_back(channel.GetInstance());
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    m_WaitingChannels.push_back(channel.GetInstance());
    m_Channels.push_back(channel.GetInstance());
    return channel;
}

// ---- Sample data ----
int SoundHandleAPI::GetLoadState(const SoundHandleAPI* api) { return api ? static_cast<const SoundHandle::Instance*>(api)->m_LoadState : 0; }

namespace
{
// Gives null unless the sound is fully loaded, so the getters below answer 0 for a null, loading
// or failed sound. A 0 from them can thus mean "not known yet" as well as a real zero.
const SoundHandle::Instance* LoadedInstance(const SoundHandleAPI* api)
{
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(api);
    return instance && instance->m_LoadState == SoundHandleShared::kLoaded && instance->m_Sound ? instance : nullptr;
}
}  // namespace

unsigned SoundHandleAPI::GetLengthPCM() const
{
    const SoundHandle::Instance* instance = LoadedInstance(this);
    unsigned length = 0;
    if (instance)
        SOUND_REPORT(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM), "m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)");
    return length;
}
float SoundHandleAPI::GetLengthMS() const
{
    const SoundHandle::Instance* instance = LoadedInstance(this);
    unsigned length = 0;
    if (instance)
        SOUND_REPORT(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS), "m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)");
    // The kit counts whole milliseconds, and a float holds those exactly up to 16777216, about 4.6
    // hours; longer lengths are rounded.
    return (float)length;
}
int SoundHandleAPI::GetNumChannels() const
{
    const SoundHandle::Instance* instance = LoadedInstance(this);
    int channels = 0;
    if (instance)
        SOUND_REPORT(instance->m_Sound->getFormat(NULL, NULL, &channels, NULL), "m_Sound->getFormat(NULL, NULL, &channels, NULL)");
    return channels;
}
float SoundHandleAPI::GetFrequency() const
{
    const SoundHandle::Instance* instance = LoadedInstance(this);
    float frequency = 0.0f;
    if (instance)
        SOUND_REPORT(instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL), "m_Sound->getDefaults(&frequency, NULL, NULL, NULL)");
    return frequency;
}

namespace
{
const char* const kStreamedSet =
    "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback was provided, the "
    "'stream' argument must be false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow "
    "modification of the data.";
const char* const kStreamedGet =
    "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback was provided, the "
    "'stream' argument must be false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow "
    "modification of the data.";

// Both directions of the sample-data copy; `write` decides which.
bool TransferData(SoundHandle::Instance* instance, float* samples, unsigned frames, unsigned offset, bool write)
{
    // Counts in frames, one sample for each channel, so the caller's array must hold frames times
    // the channel count. The checks run from the cheapest to those that ask the kit, and nothing
    // is locked until all of them have passed.
    if (!instance || !instance->m_Sound)
        return false;
    if (instance->m_Mode & FMOD_CREATESTREAM)
    {
        ErrorWithClip(write ? kStreamedSet : kStreamedGet, instance->m_Clip);
        return false;
    }
    // GetHandle hands a shared instance to everyone who asks for the same resource, so a write
    // would change the sound for all of them. Reading is allowed.
    if (write && (instance->m_Flags & kSoundHandleShared))
    {
        ErrorWithClip("Cannot set data on shared sample", instance->m_Clip);
        return false;
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int numChannels = 0, bitsPerSample = 0;
    SOUND_REPORT(instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample),
           "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)");
    // The format starts as NONE, so a failed query ends here too. Past this point the sample size
    // and the channel count are positive, which the divisions below depend on.
    if (BytesOf(format) == 0 || numChannels <= 0)
    {
        ErrorWithClip(write ? "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this."
                            : "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.",
                      instance->m_Clip);
        return false;
    }
    unsigned clipSampleCount = 0;
    SOUND_REPORT(instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM),
           "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)");
    if (frames > clipSampleCount)
    {
        if (write)
            WarnWithClip(Format("Data too long to fit the audioclip: %s. %i sample(s) discarded", ClipName(instance->m_Clip),
                                (int)(frames - clipSampleCount)),
                         instance->m_Clip);
        else
            WarnWithClip(Format("Data longer than the AudioClip: %s. %i sample(s) copied", ClipName(instance->m_Clip), (int)clipSampleCount),
                         instance->m_Clip);
        frames = clipSampleCount;
    }
    // For 16-bit stereo a frame takes 2 * 16 / 8 = 4 bytes, so offset 1000 becomes byte 4000. The
    // products are formed in 64 bits and refused above 32 bits, because a product cut short would
    // lock the wrong range.
    const uint64_t frameBytes = (uint64_t)numChannels * bitsPerSample / 8;
    const uint64_t offsetBytes64 = (uint64_t)offset * frameBytes, lengthBytes64 = (uint64_t)frames * frameBytes;
    if (offsetBytes64 > 0xFFFFFFFFu || lengthBytes64 > 0xFFFFFFFFu)
        return false;
    const unsigned offsetBytes = (unsigned)offsetBytes64, lengthBytes = (unsigned)lengthBytes64;
    void *ptr1 = nullptr, *ptr2 = nullptr;
    unsigned len1 = 0, len2 = 0;
    FMOD_RESULT result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2);
    if (SOUND_REPORT(result, "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") != FMOD_OK)
        return false;
    const int bytes = bitsPerSample / 8;
    if (!write && (uint64_t)len1 + len2 > lengthBytes)
        WarnWithClip(Format("Array can not hold the number of samples (%d)", (int)(len1 + len2 - lengthBytes)), instance->m_Clip);
    else
    {
        // The lock comes back in two parts when the range runs past the end of the sound and wraps
        // to its start. Take 50 frames at offset 80 in a 100-frame mono 16-bit sound: the first
        // part has 40 bytes, or 20 samples, and the second 60 bytes, or 30 samples. Both counts
        // are single samples, not frames, so samples + first is where the second part continues in
        // the caller's array.
        const size_t first = len1 / bytes, second = len2 / bytes;
        if (write)
        {
            WriteSamples(static_cast<uint8_t*>(ptr1), samples, first, format);
            if (ptr2)
                WriteSamples(static_cast<uint8_t*>(ptr2), samples + first, second, format);
        }
        else
        {
            ReadSamples(samples, static_cast<uint8_t*>(ptr1), first, format);
            if (ptr2)
                ReadSamples(samples + first, static_cast<uint8_t*>(ptr2), second, format);
        }
    }
    // Runs whether or not anything was copied, with the same pointers and lengths that lock gave
    // out; without it the sound would stay locked.
    SOUND_REPORT(instance->m_Sound->unlock(ptr1, ptr2, len1, len2), "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
    return true;
}
}  // namespace

bool SoundHandleAPI::SetData(const float* samples, unsigned frames, unsigned offset)
{
    AssertMainThread("SoundHandleAPI::SetData");
    return TransferData(static_cast<SoundHandle::Instance*>(this), const_cast<float*>(samples), frames, offset, true);
}

bool SoundHandleAPI::GetData(float* samples, unsigned frames, unsigned offset)
{
    AssertMainThread("SoundHandleAPI::GetData");
    return TransferData(static_cast<SoundHandle::Instance*>(this), samples, frames, offset, false);
}

// ---- SoundManager ----
SoundManager::SoundManager() : m_UpdatedLoadingCount(0), m_LoadedCount(0), m_DisposedProcessedCount(0), m_DisposedLoadingCount(0) {}

SoundManager::~SoundManager()
{
    // Pending loads are given time to finish first, since Update deletes a disposed instance only
    // after its load has ended. The pass limit keeps a load that never finishes from blocking
    // shutdown for good; what is left over is deleted directly further down.
    System* system = KitSystem();
    for (int pass = 0; !m_Loading.empty() && pass < 100000; ++pass)
    {
        Update();
        if (system)
            system->update();
        if (!m_Loading.empty())
            Thread::Sleep(0.001);
    }
    // A copy is needed because DisposeSound takes each instance off m_Loaded while the loop runs.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_Loaded))
        DisposeSound(instance);
    FlushDisposedSounds();
    // Whatever still waits (an instance that never finished) goes now.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_Loading))
        QORVA_DELETE(instance, kMemAudio);
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_Disposed))
        QORVA_DELETE(instance, kMemAudio);
    for (SoundChannelInstance* channel : std::vector<SoundChannelInstance*>(m_Channels))
        QORVA_DELETE(channel, kMemAudio);
    m_Channels.clear();
    m_ModifiedClips.clear();
}

// Keeps an instance on exactly one of the three lists. It is removed from all of them first, so
// the call works from any state, also for a new instance that is on none, and cannot create a
// duplicate.
void SoundManager::MoveTo(SoundHandle::Instance* instance, std::vector<SoundHandle::Instance*>& list)
{
    Remove(m_Loading, instance);
    Remove(m_Loaded, instance);
    Remove(m_Disposed, instance);
    list.push_back(instance);
}

// On success the new instance is on no list and has no outside handle, so the caller must pass it
// to IntegrateFMODSound or it will not be updated or freed. On failure it is deleted and the
// output is null. A non-blocking open can succeed here and still fail later, which UpdateLoadState
// finds out.
FMOD_RESULT SoundManager::CreateFMODSound(SoundHandle::Instance** instance, const char* name, FMOD_MODE mode, AudioClip* clip, uint64_t length,
                                          uint64_t offset, FMOD_CREATESOUNDEXINFO* info)
{
    if (!instance)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_CREATESOUNDEXINFO defaults;
    std::memset(&defaults, 0, sizeof(defaults));
    defaults.cbsize = sizeof(defaults);
    // The 32-bit pair keeps only the low half of large values, while the 64-bit pair carries them
    // whole: a length of 4294967300 is stored as 4 in the first and unchanged in the second.
    defaults.length = (unsigned)length;
    defaults.fileoffset = (unsigned)offset;
    defaults.length64 = length;
    defaults.fileoffset64 = offset;
    defaults.suggestedsoundtype = (mode & FMOD_NONBLOCKING) ? FMOD_SOUND_TYPE_UNKNOWN : FMOD_SOUND_TYPE_FSB;
    FMOD_CREATESOUNDEXINFO* used = info ? info : &defaults;
    SoundHandle::Instance* created = QORVA_NEW(SoundHandle::Instance, kMemAudio)();
    created->m_LoadState = (mode & FMOD_NONBLOCKING) ? SoundHandleShared::kLoadingContainer : SoundHandleShared::kLoadingSubSound;
    created->m_Mode = mode;
    created->m_Clip = clip;
    // Set before the kit opens the sound, so the instance can be found from the sound's user data
    // from the start. A caller's own info structure is written to here as well.
    used->userdata = &created->m_UserData;
    System* system = KitSystem();
    Sound* sound = nullptr;
    FMOD_RESULT result = system ? system->createSound(name, mode, used, &sound) : FMOD_ERR_UNINITIALIZED;
    // A blocking open with the default info first claims the FSB type. If the kit rejects the
    // format, the second try leaves it to the kit to detect the type.
    if (result == FMOD_ERR_FORMAT && system)
    {
        defaults.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(name, mode, used, &sound);
    }
    if (result != FMOD_OK)
    {
        ErrorString(Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", name ? name : "", FMOD_ErrorString(result)));
        QORVA_DELETE(created, kMemAudio);
        *instance = nullptr;
        return result;
    }
    // The sound is stored as a container at first, whatever it is. Whether it has sub-sounds is
    // settled later, here in IntegrateFMODSound for blocking modes or in UpdateLoadState for the
    // others.
    created->m_FSB = sound;
    created->m_Sound = nullptr;
    *instance = created;
    return FMOD_OK;
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int subSoundIndex,
                                             int loadState)
{
    // A blocking open has already finished, so the container stage can be resolved on the spot and
    // the instance goes straight to the loaded list. A non-blocking one keeps its stage and is
    // polled by Update.
    if (!(instance->m_Mode & FMOD_NONBLOCKING) && loadState == SoundHandleShared::kLoadingContainer)
    {
        if (Sound* sub = instance->m_FSB ? SubSound(instance->m_FSB, subSoundIndex) : nullptr)
            instance->m_Sound = sub;
        else
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        loadState = SoundHandleShared::kLoaded;
    }
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_Flags = flags;
    instance->m_LoadState = loadState;
    instance->m_Resource = resource;
    if (instance->m_Sound)
        SOUND_REPORT(instance->m_Sound->setUserData(&instance->m_UserData), "instance->m_Sound->setUserData(&instance->m_UserData)");
    MoveTo(instance, loadState == SoundHandleShared::kLoaded ? m_Loaded : m_Loading);
    if (instance->m_Clip && GetSoundClipHooks().getCompressionFormat(instance->m_Clip) == kCompressionFormatWithLoopOffset)
    {
        const float frequency = GetSoundClipHooks().getFrequency(instance->m_Clip);
        const float seconds = GetSoundClipHooks().getLengthSeconds(instance->m_Clip);
        // The loop is moved by the offset but keeps the clip's length. At 44100 Hz and 2 seconds
        // it runs from sample 2112 to 88200 + 2112 = 90312.
        const unsigned end = (unsigned)(frequency * seconds + (float)kCompressedLoopOffset);
        Sound* target = instance->m_FSB ? instance->m_FSB : instance->m_Sound;
        if (target)
            target->setLoopPoints(kCompressedLoopOffset, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM);
    }
    // The returned handle adds the first outside reference. If the caller drops it and no other
    // handle exists, a loaded instance is queued for disposal.
    return SoundHandle(instance->GetHolder());
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags, AudioClip* clip,
                                    bool forceNew)
{
    AssertMainThread("SoundManager::GetHandle");
    // Only loaded instances are reused, so two requests made while the first is still loading give
    // two instances. Source, sub-sound index and mode must all match, and it is the existing
    // instance's shared flag that counts, not the flags passed in.
    if (!forceNew)
        for (SoundHandle::Instance* instance : m_Loaded)
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex && instance->m_Mode == mode &&
                (instance->m_Flags & kSoundHandleShared) && instance->GetHolder())
                return SoundHandle(instance->GetHolder());
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSound(&instance, resource.m_Source.c_str(), mode, clip, resource.m_Size, resource.m_Offset, nullptr) !=
        FMOD_OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandleShared::kLoadingContainer);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, AudioClip*)
{
    if (!instance || (!instance->m_FSB && !instance->m_Sound))
        return SoundHandle();
    // The same kit sound must not end up in two loaded instances, as both would release it. If a
    // loaded instance already has it, that one's handle is returned and the instance passed in is
    // left as it was.
    Sound* kitSound = instance->m_Sound ? instance->m_Sound : instance->m_FSB;
    for (SoundHandle::Instance* loaded : m_Loaded)
        if (loaded->m_Sound == kitSound && loaded->GetHolder())
            return SoundHandle(loaded->GetHolder());
    // IntegrateFMODSound looks for the sound in m_FSB when it resolves the container stage, so a
    // sound already in m_Sound is put back there first.
    if (instance->m_Sound)
    {
        instance->m_FSB = instance->m_Sound;
        instance->m_Sound = nullptr;
    }
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoadingContainer);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* info, SoundHandle& handle, uint32_t flags,
                                              AudioClip* clip)
{
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSound(&instance, name, mode, clip, 0, 0, info);
    if (result != FMOD_OK)
    {
        handle.Release();
        return result;
    }
    // The opened sound is used directly as the playable one. Filling m_Sound and passing kLoaded
    // bypasses the search for a sub-sound, and setUserData then runs on this very sound.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    handle = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoaded);
    return FMOD_OK;
}

// Tells the caller whether the channel may leave the waiting list. False keeps it there for
// another try at the next update, after a hard playback error as well as after a shortage of
// channels.
bool SoundManager::StartWaitingChannel(SoundHandle::Instance* instance, SoundChannelInstance* channel)
{
    System* system = KitSystem();
    Channel* fmodChannel = nullptr;
    const FMOD_RESULT result = system ? system->playSound(FMOD_CHANNEL_FREE, instance->m_Sound, true, &fmodChannel) : FMOD_ERR_UNINITIALIZED;
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarnWithClip("Ran out of virtual channels. Sound will not be played.", instance->m_Clip);
        return false;
    }
    if (result == FMOD_ERR_NOTREADY)
    {
        WarnWithClip(Format("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result)), instance->m_Clip);
        return false;
    }
    if (result != FMOD_OK || !fmodChannel)
    {
        ErrorWithClip(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)), instance->m_Clip);
        return false;
    }
    // The kit channel must be bound before anything can be forwarded to it. The pause state comes
    // last, because playback began paused and the buffered position, volume and other settings
    // should be in place before it can be heard.
    channel->SetFMODChannel(fmodChannel);
    channel->ApplyBufferedParameters();
    channel->UpdateVolume();
    channel->UpdatePauseState();
    return true;
}

void SoundManager::UpdateChannels()
{
    // An update of one channel may end others, so the loop runs over a copy and touches only
    // channels that are still registered.
    for (SoundChannelInstance* channel : std::vector<SoundChannelInstance*>(m_Channels))
        if (std::find(m_Channels.begin(), m_Channels.end(), channel) != m_Channels.end())
            channel->Update();
}

void SoundManager::Update()
{
    UpdateChannels();
    // Channels that could not start yet (no free channel, streaming not ready) try again every
    // update until they start or are stopped, on loaded instances too.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_Loaded))
        for (SoundChannelInstance* channel : std::vector<SoundChannelInstance*>(instance->m_WaitingChannels))
        {
            auto& waiting = instance->m_WaitingChannels;
            // The stop flag is tested first, so a stopped channel leaves the list without taking a
            // kit channel.
            if (channel->m_StopRequested || StartWaitingChannel(instance, channel))
                waiting.erase(std::remove(waiting.begin(), waiting.end(), channel), waiting.end());
        }
    int updated = 0;
    // Runs after the pass over the loaded list, so a sound that finishes loading now gets one
    // attempt per channel in this update, and any that fail are retried in the next one.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_Loading))
    {
        ++updated;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandleShared::kFailed)
        {
            // The disposal pass below copies its list after this loop, so a failed sound is
            // deleted within the same update, together with its waiting channels.
            DisposeSound(instance);
            continue;
        }
        if (instance->m_LoadState != SoundHandleShared::kLoaded)
            continue;
        const bool hadWaiting = !instance->m_WaitingChannels.empty();
        // Starts as false when nobody was waiting, so a sound loaded ahead of use is kept. With
        // two waiting channels, both stopped, it stays true and the sound is disposed; one channel
        // still wanted is enough to keep it.
        bool allStopped = hadWaiting;
        for (SoundChannelInstance* channel : std::vector<SoundChannelInstance*>(instance->m_WaitingChannels))
        {
            auto& waiting = instance->m_WaitingChannels;
            if (channel->m_StopRequested)
            {
                waiting.erase(std::remove(waiting.begin(), waiting.end(), channel), waiting.end());
                continue;
            }
            allStopped = false;
            if (StartWaitingChannel(instance, channel))
                waiting.erase(std::remove(waiting.begin(), waiting.end(), channel), waiting.end());
        }
        if (allStopped)
            DisposeSound(instance);
        else
            MoveTo(instance, m_Loaded);
    }
    int processed = 0, stillLoading = 0;
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_Disposed))
    {
        ++processed;
        if (instance->m_LoadState == SoundHandleShared::kLoaded || instance->m_LoadState == SoundHandleShared::kFailed)
        {
            // Taken off the list here: while the audio manager shuts down, the instance cannot
            // reach this manager to take itself off.
            Remove(m_Disposed, instance);
            QORVA_DELETE(instance, kMemAudio);
        }
        else
        {
            // Disposed in the middle of a load: the instance is polled until the load ends and
            // deleted by a later update, so that its kit sound is not released while still
            // opening.
            instance->UpdateLoadState();
            ++stillLoading;
        }
    }
    // Statistics of this update. The loaded count is taken after the moves above, while the others
    // count what each loop visited, including instances that have since been deleted.
    m_UpdatedLoadingCount = updated;
    m_LoadedCount = (int)m_Loaded.size();
    m_DisposedProcessedCount = processed;
    m_DisposedLoadingCount = stillLoading;
}

// Only queues, so it can be called from a handle's release or from inside a loop over copied
// lists. The flag makes repeated calls harmless and makes CreateChannel refuse new playbacks from
// now on.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    if (!instance || instance->m_DisposeRequested)
        return;
    instance->m_DisposeRequested = true;
    MoveTo(instance, m_Disposed);
}

// Blocks until the disposal queue is empty or the pass limit is reached. The first pass does not
// sleep, so finished sounds go at once; one that is still loading needs at least one pass to see
// the load end and another to be deleted. Each pass is a full Update, so other sounds and channels
// advance too.
void SoundManager::FlushDisposedSounds()
{
    System* system = KitSystem();
    for (int pass = 0; !m_Disposed.empty() && pass < 100000; ++pass)
    {
        if (pass > 0)
            Thread::Sleep(0.01);
        Update();
        if (system)
            system->update();
    }
}

void SoundManager::UnloadClip(AudioClip* clip, const StreamedResource& resource)
{
    // Dispose is used and not DisposeSound, because playbacks must stop and handles held elsewhere
    // must become empty. It moves instances between lists, hence the copy. Instances are matched
    // by resource, so clones made for extra playbacks are caught as well.
    for (auto* list : {&m_Loading, &m_Loaded})
        for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(*list))
            if (instance->m_Resource == resource)
                instance->Dispose();
    FlushDisposedSounds();
    m_ModifiedClips.erase(std::remove(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip), m_ModifiedClips.end());
}

void SoundManager::RegisterModifiedClip(AudioClip* clip)
{
    // Keeps each clip once; the entry lasts until UnloadClip is called for it or the manager is
    // destroyed.
    if (std::find(m_ModifiedClips.begin(), m_ModifiedClips.end(), clip) == m_ModifiedClips.end())
        m_ModifiedClips.push_back(clip);
}
#undef SOUND_REPORT
