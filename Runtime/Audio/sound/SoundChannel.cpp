/*
 * Wraps one playing or waiting sound voice so that callers can set its parameters before the kit
 * has given it a channel. Callers hold SoundChannel handles, which reach the SoundChannelInstance
 * through a counted holder whose target becomes null when the instance dies. Setters write to a
 * parameter buffer; without a kit channel they also mark dirty bits, and with one they pass the
 * value straight on. SetFMODChannel attaches the kit channel and replays the marked values, then
 * volume, pitch and pause. The kit's end callback detaches the channel and deletes the instance,
 * so a handle must be tested before use.
 */
#include "Audio/sound/SoundChannel.h"

#include "Audio/AudioErrors.h"
#include "Audio/sound/SoundManager.h"

#include <algorithm>
#include <cstring>

using namespace AudioKit;

namespace
{
const char* const kSoundChannelFile = "Runtime/Audio/sound/SoundChannel";
// An expression, not a statement: the setters return its value as their own FMOD_RESULT, while
// Apply and the Update methods discard it.
#define CHANNEL_REPORT(result, text) FMOD_CHECK_TEXT(kSoundChannelFile, (result), (text))
}  // namespace

// ---- SoundChannel ----
SoundChannel::SoundChannel(SoundHandleHolder* holder) : m_Holder(holder)
{
    // A null holder is allowed and makes an empty handle, for which GetInstance returns null.
    if (m_Holder)
        m_Holder->AddRef();
}
// Delegates to the holder constructor, so the copy takes a reference of its own and both handles
// see the same instance.
SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Holder) {}
SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    if (other.m_Holder)
        other.m_Holder->AddRef();
    Release();
    m_Holder = other.m_Holder;
    return *this;
}
SoundChannel::~SoundChannel() { Release(); }
// Drops the reference and nulls the pointer, so a second call, or the destructor after an explicit
// Release, does nothing.
void SoundChannel::Release()
{
    if (m_Holder)
        m_Holder->Release();
    m_Holder = nullptr;
}
// Null in two cases: the handle is empty, or its instance has been destroyed and has cleared the
// holder's target.
SoundChannelInstance* SoundChannel::GetInstance() const { return m_Holder ? static_cast<SoundChannelInstance*>(m_Holder->target) : nullptr; }
// Returns null for an empty or expired handle, so callers test GetInstance before calling through
// the arrow.
SoundChannelInstance* SoundChannel::operator->() const
{
    AssertMainThread("SoundChannel::operator->");
    return GetInstance();
}
// The handle does not own the instance: letting go of it releases only the holder. The instance
// ends through its own destructor, which FMODChannelCallback reaches when the kit channel ends.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* instance = QORVA_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    return SoundChannel(instance->GetHolder());
}

// ---- SoundChannelInstance ----
SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_FMODChannel(nullptr),
      m_Sound(sound),
      m_Pitch(1.0f),
      m_BaseFrequency(1.0f),
      m_Paused(paused),
      m_PausedSecond(false),
      m_StopRequested(false),
      m_Owner(nullptr),
      m_OneShot(false)
{
    // Zeroed means no dirty bits, so a parameter that was never set is not replayed and the kit
    // keeps its own value for it.
    std::memset(&m_Buffer, 0, sizeof(m_Buffer));
    // SetFMODChannel hands the kit the address of this member, so the instance must stay at one
    // address while a channel is attached. The type text lets the callback check what the user
    // data belongs to.
    m_UserData = {SoundUserDataTag(kSoundChannelInstanceTypeText), this, kSoundChannelInstanceTypeText};
    for (float& factor : m_VolumeFactors)
        factor = 1.0f;
    // The instance keeps this reference until its destructor, so the holder exists at least as
    // long as the instance does.
    m_Holder = QORVA_NEW(SoundHandleHolder, kMemAudio)(this);
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.push_back(this);
}

// Takes the instance out of each list that may hold its raw pointer: the owner's, the sound's two
// and the manager's. A new list of instances needs its own removal here, or it would keep a
// dangling pointer.
SoundChannelInstance::~SoundChannelInstance()
{
    if (m_Owner)
        m_Owner->RemoveChannel(this);
    if (SoundHandle::Instance* instance = m_Sound.GetInstance())
    {
        // The instance may be on either list or on neither; when it is absent, remove returns end
        // and erase does nothing.
        auto& channels = instance->m_Channels;
        channels.erase(std::remove(channels.begin(), channels.end(), this), channels.end());
        auto& waiting = instance->m_WaitingChannels;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    }
    if (SoundManager* manager = GetSoundManager())
    {
        auto& all = manager->m_Channels;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    // The target is cleared before the reference is dropped, because handles can keep the holder
    // alive after this point and must then read null.
    m_Holder->target = nullptr;
    m_Holder->Release();
    // Comes last because the list clean-up above still reaches the sound through m_Sound.
    m_Sound.Release();
}

namespace
{
// Sets the bits in one of the buffer's dirty bytes and also the summary bit in byte 0. Apply tests
// the summary first, so a bit set without it would be passed over.
inline void MarkDirty(SoundChannelInstance::ParameterBuffer& b, int byte, uint8_t bits)
{
    b.dirty[byte] |= bits;
    b.dirty[0] |= kDirtySummary;
}
// Leaves the summary bit alone, since other parameters may still be pending. At worst Apply then
// runs through its tests and finds nothing to send.
inline void ClearDirty(SoundChannelInstance::ParameterBuffer& b, int byte, uint8_t bits) { b.dirty[byte] &= (uint8_t)~bits; }
}  // namespace

// Shared tail of the plain setters, placed after the value has gone into the buffer. Without a
// channel it marks the value for Apply and reports success; with one it clears the mark, so an
// older pending value is not replayed, and calls the kit. Both branches return, so code after the
// macro never runs.
#define SETTER_PATTERN(byte, bits, call, text)  \
    do                                          \
    {                                           \
        if (!m_FMODChannel)                     \
        {                                       \
            MarkDirty(m_Buffer, byte, bits);    \
            return FMOD_OK;                     \
        }                                       \
        ClearDirty(m_Buffer, byte, bits);       \
        return CHANNEL_REPORT(m_FMODChannel->call, text); \
    } while (0)

// The same for a setter given a pointer: a null one marks and clears nothing.
#define POINTED_SETTER_PATTERN(pointer, byte, bits, call, text) \
    do                                                          \
    {                                                           \
        if (!m_FMODChannel)                                     \
        {                                                       \
            if (pointer)                                        \
                MarkDirty(m_Buffer, byte, bits);                \
            return FMOD_OK;                                     \
        }                                                       \
        if (pointer)                                            \
            ClearDirty(m_Buffer, byte, bits);                   \
        return CHANNEL_REPORT(m_FMODChannel->call, text);       \
    } while (0)

// Either pointer may be null, and only the given parts are buffered. With no channel, a call with
// a position alone marks only the position; Apply later sends it together with whatever velocity
// the buffer holds, zero if none was given.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    AssertMainThread("SoundChannelInstance::set3DAttributes");
    uint8_t bits = 0;
    if (pos)
    {
        m_Buffer.position = *pos;
        bits |= kDirty3DPosition;
    }
    if (vel)
    {
        m_Buffer.velocity = *vel;
        bits |= kDirty3DVelocity;
    }
    if (!m_FMODChannel)
    {
        if (bits)
            MarkDirty(m_Buffer, 1, bits);
        return FMOD_OK;
    }
    ClearDirty(m_Buffer, 1, bits);
    return CHANNEL_REPORT(m_FMODChannel->set3DAttributes(pos, vel), "m_FMODChannel->set3DAttributes(pos, vel)");
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    AssertMainThread("SoundChannelInstance::set3DConeOrientation");
    if (orientation)
        m_Buffer.orientation = *orientation;
    // A null orientation changes no buffer state. With no channel the call then just succeeds;
    // with one, the null is still passed to the kit.
    POINTED_SETTER_PATTERN(orientation, 1, kDirtyConeOrientation, set3DConeOrientation(orientation), "m_FMODChannel->set3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    AssertMainThread("SoundChannelInstance::get3DConeOrientation");
    // The buffered value is the answer when there is no channel. With a channel, the kit is asked
    // next and writes to the same output.
    if (orientation)
        *orientation = m_Buffer.orientation;
    if (!m_FMODChannel)
        return FMOD_OK;
    return CHANNEL_REPORT(m_FMODChannel->get3DConeOrientation(orientation), "m_FMODChannel->get3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float dopplerlevel)
{
    AssertMainThread("SoundChannelInstance::set3DDopplerLevel");
    m_Buffer.dopplerLevel = dopplerlevel;
    SETTER_PATTERN(1, kDirtyDopplerLevel, set3DDopplerLevel(dopplerlevel), "m_FMODChannel->set3DDopplerLevel(dopplerlevel)");
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    AssertMainThread("SoundChannelInstance::set3DMinMaxDistance");
    m_Buffer.minDistance = minDist;
    m_Buffer.maxDistance = maxDist;
    if (!m_FMODChannel)
    {
        // The pair spans two dirty bytes, so both bits are marked and cleared together. Apply
        // relies on this and tests only the minimum's bit.
        MarkDirty(m_Buffer, 1, kDirtyMinDistance);
        MarkDirty(m_Buffer, 2, kDirtyMaxDistance);
        return FMOD_OK;
    }
    ClearDirty(m_Buffer, 1, kDirtyMinDistance);
    ClearDirty(m_Buffer, 2, kDirtyMaxDistance);
    // The kit gets a usable pair on this path; the buffer keeps the values as given.
    minDist = std::max(minDist, 0.0f);
    // Must follow the clamp of the minimum, which it uses as its floor: (5, 2) becomes (5, 5) and
    // (-1, -5) becomes (0, 0).
    maxDist = std::max(maxDist, minDist);
    return CHANNEL_REPORT(m_FMODChannel->set3DMinMaxDistance(minDist, maxDist), "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    AssertMainThread("SoundChannelInstance::set3DPanLevel");
    m_Buffer.panLevel = panlevel;
    panlevel = std::clamp(panlevel, 0.0f, 1.0f);
    SETTER_PATTERN(2, kDirtyPanLevel, set3DPanLevel(panlevel), "m_FMODChannel->set3DPanLevel(panlevel)");
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    AssertMainThread("SoundChannelInstance::set3DSpread");
    m_Buffer.spread = spread;
    spread = std::clamp(spread, 0.0f, 360.0f);
    SETTER_PATTERN(2, kDirtySpread, set3DSpread(spread), "m_FMODChannel->set3DSpread(spread)");
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(ChannelGroup* group)
{
    AssertMainThread("SoundChannelInstance::setChannelGroup");
    // Only the pointer is kept, so the group must still exist when Apply uses it. A null group is
    // marked and sent like any other value.
    m_Buffer.group = group;
    SETTER_PATTERN(2, kDirtyChannelGroup, setChannelGroup(group), "m_FMODChannel->setChannelGroup(group)");
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, unsigned delayhi, unsigned delaylo)
{
    AssertMainThread("SoundChannelInstance::setDelay");
    // The type indexes the delay arrays and is used as a shift count, so it is checked before
    // either use.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayHi[delaytype] = delayhi;
    m_Buffer.delayLo[delaytype] = delaylo;
    // Each type has one bit in the low half of the byte and one in the high half, always set and
    // cleared together. Type 2 gives 0x04 | 0x40 = 0x44.
    const uint8_t bits = (uint8_t)((1u << delaytype) | (1u << (delaytype + 4)));
    if (!m_FMODChannel)
    {
        m_Buffer.delayDirty |= bits;
        // Delays have a dirty byte of their own, so MarkDirty is not used, but the summary bit is
        // still needed for Apply to look at them.
        m_Buffer.dirty[0] |= kDirtySummary;
        return FMOD_OK;
    }
    m_Buffer.delayDirty &= (uint8_t)~bits;
    return CHANNEL_REPORT(m_FMODChannel->setDelay(delaytype, delayhi, delaylo), "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

// Answers from the buffer even when a channel is attached, so it returns what setDelay last
// stored, or zeros for a type never set. Either output may be null.
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, unsigned* delayhi, unsigned* delaylo)
{
    AssertMainThread("SoundChannelInstance::getDelay");
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi)
        *delayhi = m_Buffer.delayHi[delaytype];
    if (delaylo)
        *delaylo = m_Buffer.delayLo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    AssertMainThread("SoundChannelInstance::setMute");
    m_Buffer.mute = mute;
    SETTER_PATTERN(0, kDirtyMute, setMute(mute), "m_FMODChannel->setMute(mute)");
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    AssertMainThread("SoundChannelInstance::setPan");
    m_Buffer.pan = pan;
    SETTER_PATTERN(0, kDirtyPan, setPan(pan), "m_FMODChannel->setPan(pan)");
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    AssertMainThread("SoundChannelInstance::setPriority");
    m_Buffer.priority = priority;
    SETTER_PATTERN(0, kDirtyPriority, setPriority(priority), "m_FMODChannel->setPriority(priority)");
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AssertMainThread("SoundChannelInstance::setReverbProperties");
    // The structure is copied, so the caller's may go away before Apply sends it.
    if (reverbproperties)
        m_Buffer.reverb = *reverbproperties;
    POINTED_SETTER_PATTERN(reverbproperties, 0, kDirtyReverb, setReverbProperties(reverbproperties), "m_FMODChannel->setReverbProperties(reverbproperties)");
}

// Reads in the same two steps as get3DConeOrientation: the buffer first, then the kit if a channel
// is attached.
FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AssertMainThread("SoundChannelInstance::getReverbProperties");
    if (reverbproperties)
        *reverbproperties = m_Buffer.reverb;
    if (!m_FMODChannel)
        return FMOD_OK;
    return CHANNEL_REPORT(m_FMODChannel->getReverbProperties(reverbproperties), "m_FMODChannel->getReverbProperties(reverbproperties)");
}

// Without a kit channel the answer is false, so an instance still waiting for its sound counts as
// not playing.
FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    AssertMainThread("SoundChannelInstance::isPlaying");
    if (!m_FMODChannel)
    {
        if (playing)
            *playing = false;
        return FMOD_OK;
    }
    return CHANNEL_REPORT(m_FMODChannel->isPlaying(playing), "m_FMODChannel->isPlaying(playing)");
}

// Without a kit channel nothing can be heard, so the instance reports itself as virtual.
FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    AssertMainThread("SoundChannelInstance::isVirtual");
    if (!m_FMODChannel)
    {
        if (isVirtual)
            *isVirtual = true;
        return FMOD_OK;
    }
    return CHANNEL_REPORT(m_FMODChannel->isVirtual(isVirtual), "m_FMODChannel->isVirtual(isVirtual)");
}

// Without a channel this returns the buffered sample position. GetPositionMS reads a separate
// field, and neither is converted from the other.
FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned* position_pcm)
{
    AssertMainThread("SoundChannelInstance::GetPositionPCM");
    if (!m_FMODChannel)
    {
        if (position_pcm)
            *position_pcm = m_Buffer.positionPCM;
        return FMOD_OK;
    }
    return CHANNEL_REPORT(m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM), "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
}

FMOD_RESULT SoundChannelInstance::GetPositionMS(unsigned* position_ms)
{
    AssertMainThread("SoundChannelInstance::GetPositionMS");
    if (!m_FMODChannel)
    {
        if (position_ms)
            *position_ms = m_Buffer.positionMS;
        return FMOD_OK;
    }
    return CHANNEL_REPORT(m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS), "m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS)");
}

// Unlike the other setters, this one can leave its dirty bit set with a channel attached: the bit
// is cleared before the call and set again if the kit is not ready.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned position)
{
    AssertMainThread("SoundChannelInstance::SetPositionPCM");
    m_Buffer.positionPCM = position;
    if (!m_FMODChannel)
    {
        MarkDirty(m_Buffer, 0, kDirtyPositionPCM);
        return FMOD_OK;
    }
    ClearDirty(m_Buffer, 0, kDirtyPositionPCM);
    const FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    // "Not ready" waits for Update to try again.
    if (result == FMOD_ERR_NOTREADY)
    {
        // The position is already in the buffer, so setting the bit is enough for Update to repeat
        // the call. This result is returned without being reported, because it is expected while a
        // sound is still loading.
        MarkDirty(m_Buffer, 0, kDirtyPositionPCM);
        return result;
    }
    return CHANNEL_REPORT(result, "result");
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    AssertMainThread("SoundChannelInstance::SetLoop");
    m_Buffer.loop = loop;
    SETTER_PATTERN(0, kDirtyLoop, setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF), "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

// Replays onto a kit channel the values that were set while there was none. Each group tests its
// dirty bits, sends the buffered value and clears the bits, so a second call straight after the
// first returns at the summary test.
void SoundChannelInstance::ParameterBuffer::Apply(Channel* channel)
{
    if (!(dirty[0] & kDirtySummary))
        return;
    dirty[0] &= (uint8_t)~kDirtySummary;
    if (dirty[0] & kDirtyMute)
        CHANNEL_REPORT(channel->setMute(mute), "channel->setMute(mute)");
    dirty[0] &= (uint8_t)~kDirtyMute;
    if (dirty[2] & kDirtyCallback)
        CHANNEL_REPORT(channel->setCallback(callback), "channel->setCallback(callback)");
    dirty[2] &= (uint8_t)~kDirtyCallback;
    if (dirty[0] & kDirtyLoop)
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    dirty[0] &= (uint8_t)~kDirtyLoop;
    if (dirty[0] & kDirtyPositionPCM)
        CHANNEL_REPORT(channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM), "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    dirty[0] &= (uint8_t)~kDirtyPositionPCM;
    // Comes after the sample position, so if both are pending the millisecond position is applied
    // last and holds.
    if (dirty[0] & kDirtyPositionMS)
        CHANNEL_REPORT(channel->setPosition(positionMS, FMOD_TIMEUNIT_MS), "channel->setPosition(position_ms, FMOD_TIMEUNIT_MS)");
    dirty[0] &= (uint8_t)~kDirtyPositionMS;
    if (dirty[2] & kDirtyChannelGroup)
        CHANNEL_REPORT(channel->setChannelGroup(group), "channel->setChannelGroup(group)");
    dirty[2] &= (uint8_t)~kDirtyChannelGroup;
    if (dirty[0] & kDirtyPriority)
        CHANNEL_REPORT(channel->setPriority(priority), "channel->setPriority(priority)");
    dirty[0] &= (uint8_t)~kDirtyPriority;
    if (dirty[0] & kDirtyReverb)
        CHANNEL_REPORT(channel->setReverbProperties(&reverb), "channel->setReverbProperties(&reverbproperties)");
    dirty[0] &= (uint8_t)~kDirtyReverb;
    static const char* const kDelayTexts[FMOD_DELAYTYPE_MAX] = {
        "", "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])",
        "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])"};
    // A delay of type 0 stays in the buffer.
    for (int t = FMOD_DELAYTYPE_DSPCLOCK_START; t <= FMOD_DELAYTYPE_DSPCLOCK_PAUSE; ++t)
    {
        // The same two bits that setDelay sets. For type 3 the mask is 0x08 | 0x80 = 0x88; the
        // test below needs only the low one, because both are set together.
        const uint8_t bits = (uint8_t)((1u << t) | (1u << (t + 4)));
        if (delayDirty & (1u << t))
            CHANNEL_REPORT(channel->setDelay((FMOD_DELAYTYPE)t, delayHi[t], delayLo[t]), kDelayTexts[t]);
        delayDirty &= (uint8_t)~bits;
    }
    if (dirty[0] & kDirtyPan)
        CHANNEL_REPORT(channel->setPan(pan), "channel->setPan(pan)");
    dirty[0] &= (uint8_t)~kDirtyPan;
    // A velocity without a position waits for one.
    if (dirty[1] & kDirty3DPosition)
    {
        CHANNEL_REPORT(channel->set3DAttributes(&position, &velocity), "channel->set3DAttributes(&pos, &vel)");
        dirty[1] &= (uint8_t)~(kDirty3DPosition | kDirty3DVelocity);
    }
    if (dirty[1] & kDirtyConeOrientation)
        CHANNEL_REPORT(channel->set3DConeOrientation(&orientation), "channel->set3DConeOrientation(&orientation)");
    dirty[1] &= (uint8_t)~kDirtyConeOrientation;
    // One kit call carries both angles and the outside volume, so the inside bit stands for all
    // three, and all three bits are cleared below.
    if (dirty[1] & kDirtyConeInside)
        CHANNEL_REPORT(channel->set3DConeSettings(insideConeAngle, outsideConeAngle, outsideVolume),
               "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
    dirty[1] &= (uint8_t)~(kDirtyConeInside | kDirtyConeOutside | kDirtyConeOutsideVolume);
    if (dirty[1] & kDirtyDopplerLevel)
        CHANNEL_REPORT(channel->set3DDopplerLevel(dopplerLevel), "channel->set3DDopplerLevel(dopplerlevel)");
    dirty[1] &= (uint8_t)~kDirtyDopplerLevel;
    // The minimum's bit stands for the pair, as set3DMinMaxDistance marks both; the maximum's bit
    // is in byte 2 and is cleared separately.
    if (dirty[1] & kDirtyMinDistance)
        CHANNEL_REPORT(channel->set3DMinMaxDistance(minDistance, maxDistance), "channel->set3DMinMaxDistance(minDist, maxDist)");
    dirty[1] &= (uint8_t)~kDirtyMinDistance;
    dirty[2] &= (uint8_t)~kDirtyMaxDistance;
    if (dirty[2] & kDirtyPanLevel)
        CHANNEL_REPORT(channel->set3DPanLevel(panLevel), "channel->set3DPanLevel(panlevel)");
    dirty[2] &= (uint8_t)~kDirtyPanLevel;
    if (dirty[2] & kDirtySpread)
        CHANNEL_REPORT(channel->set3DSpread(spread), "channel->set3DSpread(spread)");
    dirty[2] &= (uint8_t)~kDirtySpread;
}

// Volume, pitch and pause have no dirty bits and are worked out afresh on each call. Pause goes
// last, so a channel handed over paused does not sound before its other settings are in place.
void SoundChannelInstance::ApplyBufferedParameters()
{
    if (!m_FMODChannel)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
    if (m_Owner)
        m_Owner->UpdateDSPActiveState();
}

// Attaches a kit channel, or detaches with null, in which case only the pointer changes and the
// buffer is kept.
void SoundChannelInstance::SetFMODChannel(Channel* fmodchannel)
{
    m_FMODChannel = fmodchannel;
    if (!fmodchannel)
        return;
    // Set before the callback is installed, because FMODChannelCallback finds its instance through
    // this user data.
    CHANNEL_REPORT(fmodchannel->setUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    CHANNEL_REPORT(fmodchannel->setCallback(FMODChannelCallback), "fmodchannel->setCallback(FMODChannelCallback)");
    // Must be read before the parameters are applied, since UpdatePitch multiplies by it. With the
    // constructor's 1.0 still in place, a pitch of 1 would ask for a frequency of 1.
    CHANNEL_REPORT(fmodchannel->getFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

// The volume is the product of the first three factors, and of the fourth as well for a one-shot.
// Factors 0.5, 0.8 and 1 give 0.4; a fourth factor of 0.5 makes a one-shot 0.2.
void SoundChannelInstance::UpdateVolume()
{
    if (!m_FMODChannel)
        return;
    float mixVolume = m_VolumeFactors[0] * m_VolumeFactors[1] * m_VolumeFactors[2];
    if (m_OneShot)
        mixVolume *= m_VolumeFactors[3];
    CHANNEL_REPORT(m_FMODChannel->setVolume(mixVolume), "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    if (!m_FMODChannel)
        return;
    // The pitch is relative to the channel's own frequency: 0.5 on a base of 44100 sets 22050.
    CHANNEL_REPORT(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency), "m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    if (!m_FMODChannel)
        return;
    // Two independent pause flags: clearing one does not resume the channel while the other is
    // still set.
    const bool paused = m_Paused || m_PausedSecond;
    CHANNEL_REPORT(m_FMODChannel->setPaused(paused), "m_FMODChannel->setPaused(paused)");
}

// Retries only the seeks still pending. A bit is cleared only when the kit accepts the position,
// so a refused seek is tried again on the next call. Failures are not reported here, as they may
// repeat on each call until the sound is ready.
void SoundChannelInstance::Update()
{
    if (!m_FMODChannel)
        return;
    if (m_Buffer.dirty[0] & kDirtyPositionPCM)
        if (m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
            m_Buffer.dirty[0] &= (uint8_t)~kDirtyPositionPCM;
    if (m_Buffer.dirty[0] & kDirtyPositionMS)
        if (m_FMODChannel->setPosition(m_Buffer.positionMS, FMOD_TIMEUNIT_MS) == FMOD_OK)
            m_Buffer.dirty[0] &= (uint8_t)~kDirtyPositionMS;
}

// Handles two states. An instance on its sound's waiting list may have no kit channel to stop, so
// it leaves its owner and is flagged; it stays on the list and is not deleted here. An attached
// kit channel is stopped directly.
void SoundChannelInstance::Stop()
{
    AssertMainThread("SoundChannelInstance::Stop");
    SoundHandle::Instance* instance = m_Sound.GetInstance();
    if (instance && std::find(instance->m_WaitingChannels.begin(), instance->m_WaitingChannels.end(), this) != instance->m_WaitingChannels.end())
    {
        if (m_Owner)
            m_Owner->RemoveChannel(this);
        // Cleared so that the destructor does not ask the former owner to remove this instance a
        // second time.
        m_Owner = nullptr;
        m_StopRequested = true;
    }
    // Kept as the last step: stopping a channel brings on the end callback, which deletes this
    // instance, so no member may be used after it.
    if (m_FMODChannel)
        CHANNEL_REPORT(m_FMODChannel->stop(), "m_FMODChannel->stop()");
}

// Called by the kit for channel events. It gets from the kit channel to the instance through the
// user data and ignores a channel whose data does not yield an instance of the expected type.
FMOD_RESULT SoundChannelInstance::FMODChannelCallback(Channel* fmodchannel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    void* userData = nullptr;
    CHANNEL_REPORT(fmodchannel->getUserData((void**)&userData), "fmodchannel->getUserData ((void**)&userData)");
    SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(SoundUserDataOwner(userData, kSoundChannelInstanceTypeText));
    if (!instance)
        return FMOD_OK;
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END)
    {
        // The ended kit channel is gone: the owner sees an instance without one (which plays nothing).
        instance->m_FMODChannel = nullptr;
        // The owner is told while the instance still exists and after its channel pointer is null,
        // so it counts the voice as ended. The destructor then removes the instance from the
        // owner.
        if (instance->m_Owner)
            instance->m_Owner->UpdateDSPActiveState();
        // The user data points into the instance, so the kit must drop it before the delete below.
        CHANNEL_REPORT(fmodchannel->setUserData(NULL), "fmodchannel->setUserData(NULL)");
        QORVA_DELETE(instance, kMemAudio);
    }
    else if (type == FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE)
    {
        // The voice has changed between virtual and real, which can alter whether the owner's
        // units need to run; the instance itself keeps its channel.
        if (instance->m_Owner)
            instance->m_Owner->UpdateDSPActiveState();
    }
    return FMOD_OK;
}
#undef CHANNEL_REPORT
#undef SETTER_PATTERN
#undef POINTED_SETTER_PATTERN
