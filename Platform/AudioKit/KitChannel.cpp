// Channels: one playback of a sound (or a unit), its parameters, its 3D state and the voice loop
// that renders it into its source unit.
#include "Platform/AudioKit/KitObjects.h"
#include "Platform/AudioKit/KitMpegVoice.h"
#include "Platform/AudioKit/KitSpeakers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioKit
{
ChannelImpl::ChannelImpl(SystemImpl* system) : m_System(system)
{
    FMOD_DSP_DESCRIPTION description = {};
    std::snprintf(description.name, sizeof(description.name), "Channel");
    m_Source = KitNew<DSPImpl>(system, kDSPChannel, &description);
    if (m_Source)
        m_Source->m_Channel = this;
}

ChannelImpl::~ChannelImpl()
{
    if (m_Voice)
        m_System->ReturnMpegVoice(m_Voice);
    for (DSPImpl* d : m_Chain)
        d->DisconnectEverything();
    KitDelete(m_Source);
}

void ChannelImpl::AttachTo(ChannelGroupImpl* group)
{
    Tail()->disconnectAll(false, true);
    m_Group = group;
    if (group)
        group->m_Head->Connect(Tail());
    m_System->ConnectReverbSend(this);
}

#define KIT_CHANNEL_CHECK()                                            \
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);     \
    if (m_Ended)                                                       \
        return FMOD_ERR_INVALID_HANDLE
#define KIT_CHANNEL_SET(member, value) \
    do                                 \
    {                                  \
        KIT_CHANNEL_CHECK();           \
        member = value;                \
        return FMOD_OK;                \
    } while (0)
#define KIT_CHANNEL_GET(out, member)       \
    do                                     \
    {                                      \
        if (!(out))                        \
            return FMOD_ERR_INVALID_PARAM; \
        KIT_CHANNEL_CHECK();               \
        *(out) = member;                   \
        return FMOD_OK;                    \
    } while (0)

FMOD_RESULT ChannelImpl::stop()
{
    std::recursive_mutex& mutex = m_System->m_Lock;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (m_Ended)
        return FMOD_ERR_INVALID_HANDLE;
    // The end callback runs at once; the channel is gone afterwards.
    m_System->FinishChannel(this, true);
    return FMOD_OK;
}

FMOD_RESULT ChannelImpl::setPaused(bool paused) { KIT_CHANNEL_SET(m_Paused, paused); }
FMOD_RESULT ChannelImpl::getPaused(bool* paused) { KIT_CHANNEL_GET(paused, m_Paused); }
FMOD_RESULT ChannelImpl::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    KIT_CHANNEL_SET(m_Volume, volume);
}
FMOD_RESULT ChannelImpl::getVolume(float* volume) { KIT_CHANNEL_GET(volume, m_Volume); }
FMOD_RESULT ChannelImpl::setFrequency(float frequency)
{
    if (!std::isfinite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    KIT_CHANNEL_SET(m_Frequency, frequency);
}
FMOD_RESULT ChannelImpl::getFrequency(float* frequency) { KIT_CHANNEL_GET(frequency, m_Frequency); }
FMOD_RESULT ChannelImpl::setPan(float pan)
{
    if (!std::isfinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    KIT_CHANNEL_SET(m_Pan, std::clamp(pan, -1.0f, 1.0f));
}
FMOD_RESULT ChannelImpl::setMute(bool mute) { KIT_CHANNEL_SET(m_Mute, mute); }
FMOD_RESULT ChannelImpl::getMute(bool* mute) { KIT_CHANNEL_GET(mute, m_Mute); }
FMOD_RESULT ChannelImpl::setPriority(int priority)
{
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_SET(m_Priority, priority);
}

FMOD_RESULT ChannelImpl::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_SET(m_Delay[delaytype], ((uint64_t)delayhi << 32) | delaylo);
}
FMOD_RESULT ChannelImpl::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_CHECK();
    if (delayhi)
        *delayhi = (unsigned)(m_Delay[delaytype] >> 32);
    if (delaylo)
        *delaylo = (unsigned)m_Delay[delaytype];
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    if (!prop)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_CHECK();
    m_Reverb = *prop;
    m_System->ConnectReverbSend(this);
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop) { KIT_CHANNEL_GET(prop, m_Reverb); }

FMOD_RESULT ChannelImpl::setChannelGroup(ChannelGroup* channelgroup)
{
    KIT_CHANNEL_CHECK();
    ChannelGroupImpl* group = channelgroup ? dynamic_cast<ChannelGroupImpl*>(channelgroup) : m_System->m_Master;
    if (!group)
        return FMOD_ERR_INVALID_PARAM;
    AttachTo(group);
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::getChannelGroup(ChannelGroup** channelgroup) { KIT_CHANNEL_GET(channelgroup, m_Group); }
FMOD_RESULT ChannelImpl::setCallback(FMOD_CHANNEL_CALLBACK callback) { KIT_CHANNEL_SET(m_Callback, callback); }

FMOD_RESULT ChannelImpl::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    KIT_CHANNEL_CHECK();
    if (!(m_Mode & FMOD_3D))
        return FMOD_ERR_NEEDS3D;
    if (pos)
        m_Position = *pos;
    if (vel)
        m_Velocity = *vel;
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    KIT_CHANNEL_CHECK();
    if (pos)
        *pos = m_Position;
    if (vel)
        *vel = m_Velocity;
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_CHECK();
    m_MinDistance = mindistance;
    m_MaxDistance = maxdistance;
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    if (!(insideconeangle >= 0.0f) || !(outsideconeangle >= insideconeangle))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_CHECK();
    m_ConeInside = insideconeangle;
    m_ConeOutside = outsideconeangle;
    m_ConeOutsideVolume = outsidevolume;
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (!orientation)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_SET(m_ConeOrientation, *orientation);
}
FMOD_RESULT ChannelImpl::get3DConeOrientation(FMOD_VECTOR* orientation) { KIT_CHANNEL_GET(orientation, m_ConeOrientation); }
FMOD_RESULT ChannelImpl::set3DDopplerLevel(float level)
{
    if (!(level >= 0.0f && level <= 5.0f))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_SET(m_DopplerLevel, level);
}
FMOD_RESULT ChannelImpl::set3DPanLevel(float level)
{
    if (!(level >= 0.0f && level <= 1.0f))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_SET(m_PanLevel, level);
}
FMOD_RESULT ChannelImpl::set3DSpread(float angle)
{
    if (!(angle >= 0.0f && angle <= 360.0f))
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_SET(m_Spread, angle);
}
FMOD_RESULT ChannelImpl::isPlaying(bool* isplaying)
{
    if (!isplaying)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    *isplaying = !m_Ended && !m_EndQueued;
    return m_Ended ? FMOD_ERR_INVALID_HANDLE : FMOD_OK;
}
FMOD_RESULT ChannelImpl::isVirtual(bool* isvirtual) { KIT_CHANNEL_GET(isvirtual, m_Virtual); }
FMOD_RESULT ChannelImpl::getAudibility(float* audibility) { KIT_CHANNEL_GET(audibility, Audibility()); }
FMOD_RESULT ChannelImpl::getCurrentSound(Sound** sound) { KIT_CHANNEL_GET(sound, m_Sound); }

FMOD_RESULT ChannelImpl::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    KIT_CHANNEL_CHECK();
    if (m_PlayedDSP)
    {
        // A played unit has no data to move in: its position is the time it has played, in frames
        // of the output's rate.
        if (postype == FMOD_TIMEUNIT_PCM)
            m_Cursor = position;
        else if (postype == FMOD_TIMEUNIT_MS)
            m_Cursor = std::floor((double)position * m_System->m_SampleRate / 1000.0);
        else
            return FMOD_ERR_FORMAT;
        return FMOD_OK;
    }
    if (!m_Sound)
        return FMOD_ERR_UNSUPPORTED;
    if (m_Sound->m_OpenState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (postype != FMOD_TIMEUNIT_PCM && postype != FMOD_TIMEUNIT_MS && postype != FMOD_TIMEUNIT_PCMBYTES)
        return FMOD_ERR_FORMAT;
    const unsigned frames = m_Sound->ToFrames(position, postype);
    if (m_Sound->m_LengthFrames != 0xFFFFFFFFu && frames >= m_Sound->m_LengthFrames && frames != 0)
        return FMOD_ERR_INVALID_POSITION;
    m_Cursor = frames;
    if (m_Sound->IsUserStream())
    {
        m_Sound->m_StreamWindowStart = ~0ull;
        if (m_Sound->m_SetPositionCallback)
            m_Sound->m_SetPositionCallback(m_Sound, 0, frames, FMOD_TIMEUNIT_PCM);
    }
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    if (!position)
        return FMOD_ERR_INVALID_PARAM;
    KIT_CHANNEL_CHECK();
    if (m_PlayedDSP)
    {
        if (postype == FMOD_TIMEUNIT_PCM)
            *position = (unsigned)m_Cursor;
        else if (postype == FMOD_TIMEUNIT_MS)
            *position = (unsigned)(m_Cursor * 1000.0 / m_System->m_SampleRate);
        else
            return FMOD_ERR_FORMAT;
        return FMOD_OK;
    }
    if (!m_Sound)
    {
        *position = 0;
        return FMOD_OK;
    }
    *position = m_Sound->FromFrames((unsigned)m_Cursor, postype);
    return FMOD_OK;
}

FMOD_RESULT ChannelImpl::addDSP(DSP* dsp, DSPConnection** connection)
{
    KIT_CHANNEL_CHECK();
    DSPImpl* unit = ChainableDSP(dsp);
    if (!unit)
        return FMOD_ERR_INVALID_PARAM;
    unit->remove();
    return AppendDSPToChain(unit, Tail(), m_Chain, connection);
}

FMOD_RESULT ChannelImpl::setMode(FMOD_MODE mode)
{
    KIT_CHANNEL_CHECK();
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    if (mode & loopBits)
        m_Mode = (m_Mode & ~loopBits) | (mode & loopBits);
    if (mode & (FMOD_2D | FMOD_3D))
        m_Mode = (m_Mode & ~(FMOD_2D | FMOD_3D)) | (mode & (FMOD_2D | FMOD_3D));
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::getMode(FMOD_MODE* mode) { KIT_CHANNEL_GET(mode, m_Mode); }
FMOD_RESULT ChannelImpl::setUserData(void* userdata)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    m_UserData = userdata;
    return FMOD_OK;
}
FMOD_RESULT ChannelImpl::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_System->m_Lock);
    *userdata = m_UserData;
    return FMOD_OK;
}

float ChannelImpl::Audibility() const
{
    float level = m_Mute ? 0.0f : m_Volume;
    if (m_Mode & FMOD_3D)
        level *= (1.0f - m_PanLevel) + m_PanLevel * m_Level3D;
    if (m_Group)
        level *= m_Group->EffectiveVolume();
    return level;
}

namespace
{
FMOD_VECTOR Sub(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
const float kSpeedOfSound = 340.0f;
}  // namespace

void ChannelImpl::Update3D()
{
    if (!(m_Mode & FMOD_3D))
    {
        m_Level3D = 1.0f;
        m_Pan3D = 0.0f;
        m_Doppler = 1.0f;
        return;
    }
    const SystemImpl& s = *m_System;
    FMOD_VECTOR toSource = Sub(m_Position, s.m_ListenerPos);
    const float distance = std::sqrt(Dot(toSource, toSource));
    // Attenuation: the rolloff callback's answer, else the inverse law between min and max distance.
    float level;
    if (s.m_RolloffCallback)
        level = s.m_RolloffCallback(this, distance);
    else
    {
        const float d = std::clamp(distance, m_MinDistance, m_MaxDistance);
        const float scaled = m_MinDistance + (d - m_MinDistance) * s.m_RolloffScale;
        level = scaled > 0.0f ? m_MinDistance / scaled : 1.0f;
    }
    if (!std::isfinite(level))
        level = 0.0f;
    level = std::clamp(level, 0.0f, 1.0f);
    // Cone: full level inside, the outside volume beyond, linear between.
    if (m_ConeInside < 360.0f && distance > 0.0f)
    {
        const float orientationLength = std::sqrt(Dot(m_ConeOrientation, m_ConeOrientation));
        if (orientationLength > 0.0f)
        {
            const float cosine = -Dot(toSource, m_ConeOrientation) / (distance * orientationLength);
            const float angle = 2.0f * std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
            float cone = 1.0f;
            if (angle >= m_ConeOutside)
                cone = m_ConeOutsideVolume;
            else if (angle > m_ConeInside)
                cone = 1.0f + (m_ConeOutsideVolume - 1.0f) * (angle - m_ConeInside) / (m_ConeOutside - m_ConeInside);
            level *= cone;
        }
    }
    m_Level3D = level;
    // Pan: the source's direction on the listener's right axis, narrowed by the spread.
    float pan = 0.0f;
    if (distance > 1e-6f)
    {
        FMOD_VECTOR right = Cross(s.m_ListenerUp, s.m_ListenerForward);
        const float rightLength = std::sqrt(Dot(right, right));
        if (rightLength > 0.0f)
            pan = Dot(toSource, right) / (distance * rightLength);
    }
    m_Pan3D = std::clamp(pan * (1.0f - m_Spread / 360.0f), -1.0f, 1.0f);
    // Doppler: relative speeds along the line from the listener to the source.
    float doppler = 1.0f;
    if (distance > 1e-6f && s.m_DopplerScale > 0.0f && m_DopplerLevel > 0.0f)
    {
        const float c = kSpeedOfSound * s.m_DistanceFactor;
        const float listenerSpeed = Dot(s.m_ListenerVel, toSource) / distance;
        const float sourceSpeed = Dot(m_Velocity, toSource) / distance;
        const float raw = (c + listenerSpeed) / std::max(c + sourceSpeed, 1e-3f);
        doppler = 1.0f + (raw - 1.0f) * s.m_DopplerScale * m_DopplerLevel;
    }
    m_Doppler = std::clamp(doppler, 0.1f, 10.0f);
}

namespace
{
// One sample of the sound's data as float.
struct Pcm16
{
    static float Get(const uint8_t* data, size_t index) { return reinterpret_cast<const int16_t*>(data)[index] * (1.0f / 32768.0f); }
};
struct Pcm8
{
    static float Get(const uint8_t* data, size_t index) { return (int8_t)data[index] * (1.0f / 128.0f); }
};
struct Pcm24
{
    static float Get(const uint8_t* data, size_t index)
    {
        const uint8_t* p = data + index * 3;
        int32_t v = (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
        return v * (1.0f / 8388608.0f);
    }
};
struct Pcm32
{
    static float Get(const uint8_t* data, size_t index) { return reinterpret_cast<const int32_t*>(data)[index] * (1.0f / 2147483648.0f); }
};
struct PcmFloat
{
    static float Get(const uint8_t* data, size_t index) { return reinterpret_cast<const float*>(data)[index]; }
};

struct VoiceSpan
{
    const uint8_t* data;
    int channels;
    double cursor;
    double step;
    unsigned length;     // frames in the sound
    bool loop;
    unsigned loopStart;
    unsigned loopEnd;    // one past the loop's last frame
    float gain[2][2];    // [source channel (0 or 1)][output L/R]
    size_t base = 0;     // the frame that data starts with (for windows of a longer sound)
    const float* mix = nullptr;  // sources of more than two channels: [source channel][output channel]
};

// The most channels a sound holds, and an output.
constexpr int kMaxMixSourceChannels = 32, kMaxMixOutChannels = 8;

// One output frame of a source of more than two channels: frame `first` interpolated towards frame
// `next` (sample offsets) by `frac`, each channel mixed into `o` by its row of the matrix `m`: a
// multiply-add per source channel and output channel.
template<class Format>
inline void MixMatrixFrame(const uint8_t* data, size_t first, size_t next, float frac, size_t channels, const float* m, float* o,
                           int outChannels)
{
    if (outChannels == 2)
    {
        // The usual output: both sides summed in registers (a frame read as it is at the source's rate).
        float left = 0.0f, right = 0.0f;
        if (frac == 0.0f)
            for (size_t c = 0; c < channels; ++c, m += 2)
            {
                const float s = Format::Get(data, first + c);
                left += s * m[0];
                right += s * m[1];
            }
        else
            for (size_t c = 0; c < channels; ++c, m += 2)
            {
                float s = Format::Get(data, first + c);
                s += (Format::Get(data, next + c) - s) * frac;
                left += s * m[0];
                right += s * m[1];
            }
        o[0] += left;
        o[1] += right;
        return;
    }
    for (size_t c = 0; c < channels; ++c, m += outChannels)
    {
        float s = Format::Get(data, first + c);
        if (frac != 0.0f)
            s += (Format::Get(data, next + c) - s) * frac;
        for (int k = 0; k < outChannels; ++k)
            o[k] += s * m[k];
    }
}

// Renders up to `frames` frames; returns the frames rendered (fewer when a one-shot sound ended).
// The interpolation partner of the last frame is the loop start when looping, else the last frame.
// One output frame of a mono or stereo source: frame `index` interpolated towards frame `next` by
// `frac`, mixed into `o` by the voice's gains. Forward and backward rendering share it.
template<class Format, int SourceChannels>
inline void MixInterpolatedFrame(const uint8_t* data, size_t base, size_t index, size_t next, float frac, float g00, float g01, float g10,
                                 float g11, float* o, int outChannels)
{
    if constexpr (SourceChannels == 1)
    {
        const float a = Format::Get(data, index - base);
        const float s = frac == 0.0f ? a : a + (Format::Get(data, next - base) - a) * frac;
        o[0] += s * g00;
        if (outChannels > 1)
            o[1] += s * g01;
    }
    else
    {
        const float a0 = Format::Get(data, (index - base) * 2), a1 = Format::Get(data, (index - base) * 2 + 1);
        float s0 = a0, s1 = a1;
        if (frac != 0.0f)
        {
            s0 += (Format::Get(data, (next - base) * 2) - a0) * frac;
            s1 += (Format::Get(data, (next - base) * 2 + 1) - a1) * frac;
        }
        if (outChannels > 1)
        {
            o[0] += s0 * g00 + s1 * g10;
            o[1] += s0 * g01 + s1 * g11;
        }
        else
            o[0] += (s0 * g00 + s1 * g11);
    }
}

template<class Format, int SourceChannels>
unsigned RenderVoice(VoiceSpan& v, float* out, unsigned frames, int outChannels, bool silent)
{
    double cursor = v.cursor;
    const double step = v.step;
    const unsigned end = v.loop ? v.loopEnd : v.length;
    unsigned i = 0;
    const float g00 = v.gain[0][0], g01 = v.gain[0][1], g10 = v.gain[1][0], g11 = v.gain[1][1];
    const uint8_t* const data = v.data;
    const size_t base = v.base;
    const size_t channels = (size_t)v.channels;
    const float* const mix = v.mix;
    while (i < frames)
    {
        if (cursor >= end)
        {
            if (!v.loop || v.loopEnd <= v.loopStart)
                break;
            cursor = v.loopStart + std::fmod(cursor - v.loopStart, (double)(v.loopEnd - v.loopStart));
        }
        // Frames until the cursor passes the end of this stretch.
        unsigned run = frames - i;
        const double left = (end - cursor) / step;
        if (left < run)
            run = (unsigned)std::ceil(left);
        if (run == 0)
            run = 1;
        if (silent)
        {
            cursor += step * run;
            i += run;
            continue;
        }
        float* o = out + (size_t)i * outChannels;
        for (unsigned k = 0; k < run; ++k, o += outChannels)
        {
            const size_t index = (size_t)cursor;
            const float frac = (float)(cursor - (double)index);
            size_t next = index + 1;
            if (next >= end)
                next = v.loop ? v.loopStart : index;
            if constexpr (SourceChannels == 0)
                MixMatrixFrame<Format>(data, (index - base) * channels, (next - base) * channels, frac, channels, mix, o, outChannels);
            else
                MixInterpolatedFrame<Format, SourceChannels>(data, base, index, next, frac, g00, g01, g10, g11, o, outChannels);
            cursor += step;
        }
        i += run;
    }
    v.cursor = cursor;
    return i;
}

// Where a cursor that moved backwards below the loop's start lies inside the loop.
inline double WrapBackward(double cursor, unsigned loopStart, unsigned loopEnd)
{
    const double span = (double)(loopEnd - loopStart);
    const double under = std::fmod((double)loopStart - cursor, span);
    return under == 0.0 ? (double)loopStart : (double)loopEnd - under;
}

// A negative step plays the sound backwards: the cursor falls from where it is to the sound's
// first frame (the loop's start when looping, from where it goes on at the loop's last frame).
// Each frame is interpolated with the one after it, as going forwards.
template<class Format, int SourceChannels>
unsigned RenderVoiceBackward(VoiceSpan& v, float* out, unsigned frames, int outChannels, bool silent)
{
    double cursor = v.cursor;
    const double step = -v.step;
    const bool loop = v.loop && v.loopEnd > v.loopStart;
    const unsigned low = loop ? v.loopStart : 0u;
    const unsigned end = loop ? v.loopEnd : v.length;
    if (end == 0)
        return 0;
    if (cursor > (double)(end - 1))
        cursor = loop ? v.loopStart + std::fmod(cursor - v.loopStart, (double)(v.loopEnd - v.loopStart)) : (double)(end - 1);
    const float g00 = v.gain[0][0], g01 = v.gain[0][1], g10 = v.gain[1][0], g11 = v.gain[1][1];
    const uint8_t* const data = v.data;
    const size_t base = v.base;
    const size_t channels = (size_t)v.channels;
    const float* const mix = v.mix;
    unsigned i = 0;
    while (i < frames)
    {
        if (cursor < (double)low)
        {
            if (!loop)
                break;
            cursor = WrapBackward(cursor, v.loopStart, v.loopEnd);
        }
        // Frames until the cursor falls below the stretch's first frame.
        unsigned run = frames - i;
        const double left = std::floor((cursor - (double)low) / step) + 1.0;
        if (left < run)
            run = (unsigned)left;
        if (silent)
        {
            cursor -= step * run;
            i += run;
            continue;
        }
        float* o = out + (size_t)i * outChannels;
        for (unsigned k = 0; k < run; ++k, o += outChannels)
        {
            const size_t index = (size_t)cursor;
            const float frac = (float)(cursor - (double)index);
            size_t next = index + 1;
            if (next >= end)
                next = loop ? v.loopStart : index;
            if constexpr (SourceChannels == 0)
                MixMatrixFrame<Format>(data, (index - base) * channels, (next - base) * channels, frac, channels, mix, o, outChannels);
            else
                MixInterpolatedFrame<Format, SourceChannels>(data, base, index, next, frac, g00, g01, g10, g11, o, outChannels);
            cursor -= step;
        }
        i += run;
    }
    v.cursor = cursor;
    return i;
}

template<class Format>
unsigned RenderFormat(VoiceSpan& v, float* out, unsigned frames, int outChannels, bool silent, float volume)
{
    if (v.channels == 1)
        return v.step < 0.0 ? RenderVoiceBackward<Format, 1>(v, out, frames, outChannels, silent) : RenderVoice<Format, 1>(v, out, frames, outChannels, silent);
    if (v.channels == 2)
        return v.step < 0.0 ? RenderVoiceBackward<Format, 2>(v, out, frames, outChannels, silent) : RenderVoice<Format, 2>(v, out, frames, outChannels, silent);
    // More channels: each to its speaker or folded down, by the voice's mix scaled by the volume here.
    float m[kMaxMixSourceChannels * kMaxMixOutChannels];
    if (!silent)
    {
        // Without a mix (no such voice is made) or beyond the kit's limits the voice only keeps time.
        if (!v.mix || v.channels > kMaxMixSourceChannels || outChannels > kMaxMixOutChannels)
            silent = true;
        else
            for (int i = 0; i < v.channels * outChannels; ++i)
                m[i] = v.mix[i] * volume;
    }
    const float* const mix = v.mix;
    v.mix = m;
    const unsigned done =
        v.step < 0.0 ? RenderVoiceBackward<Format, 0>(v, out, frames, outChannels, silent) : RenderVoice<Format, 0>(v, out, frames, outChannels, silent);
    v.mix = mix;
    return done;
}

// A sample left compressed: each stretch up to the sample's (or the loop's) end is decoded by the
// channel's voice into the frames it spans, with the interpolation partner of the end's last frame
// (the loop start when looping) after them, and rendered as 16-bit PCM.
unsigned RenderCompressed(MpegVoice& voice, std::vector<int16_t>& scratch, VoiceSpan& v, float* out, unsigned frames, int outChannels,
                          bool silent, float volume)
{
    const size_t channels = (size_t)v.channels;
    unsigned done = 0;
    while (done < frames)
    {
        const unsigned end = v.loop ? v.loopEnd : v.length;
        if (v.cursor >= end)
        {
            if (!v.loop || v.loopEnd <= v.loopStart)
                break;
            v.cursor = v.loopStart + std::fmod(v.cursor - v.loopStart, (double)(v.loopEnd - v.loopStart));
        }
        unsigned run = frames - done;
        if (v.step > 0.0)
        {
            const double left = (end - v.cursor) / v.step;
            if (left < run)
                run = std::max(1u, (unsigned)std::ceil(left));
        }
        const uint64_t first = (uint64_t)v.cursor;
        const uint64_t last = std::min<uint64_t>(end - 1, (uint64_t)(v.cursor + (run - 1) * v.step) + 1);
        const size_t count = (size_t)(last - first + 1);
        // The window keeps the cursor's own coordinates, so that it steps exactly as over the whole sample.
        VoiceSpan w = v;
        w.base = (size_t)first;
        w.length = (unsigned)(first + count);
        w.loop = false;
        if (!silent)
        {
            const int16_t* decoded = voice.Frames(first, last);
            if (!decoded)
                break;
            scratch.assign(decoded, decoded + count * channels);
            if (last == end - 1 && v.loop)
            {
                const int16_t* partner = voice.Frames(v.loopStart, v.loopStart);
                if (!partner)
                    break;
                scratch.insert(scratch.end(), partner, partner + channels);
                w.loop = true;
                w.loopStart = w.loopEnd = (unsigned)(first + count);
            }
            w.data = reinterpret_cast<const uint8_t*>(scratch.data());
        }
        const unsigned got = RenderFormat<Pcm16>(w, out + (size_t)done * outChannels, run, outChannels, silent, volume);
        v.cursor = w.cursor;
        done += got;
        if (got == 0)
            break;
    }
    return done;
}
}  // namespace

void ChannelImpl::LevelAndPan(float& volume, float& pan) const
{
    volume = m_Mute ? 0.0f : m_Volume;
    pan = m_Pan;
    if (m_Mode & FMOD_3D)
    {
        volume *= (1.0f - m_PanLevel) + m_PanLevel * m_Level3D;
        pan = pan * (1.0f - m_PanLevel) + m_Pan3D * m_PanLevel;
    }
}

void ChannelImpl::MixPlayedDSP(float* out, unsigned frames, int outChannels, uint64_t tick, unsigned first, unsigned last)
{
    // The unit runs for the whole block (once a tick however many channels reach it); the frames
    // of the block this channel sounds in are mixed. Its output has the output's channels: the pan
    // balances the two front sides as for a stereo sound, the others take the level alone.
    m_PlayedDSP->Process(frames, outChannels, tick);
    m_Cursor += last - first;
    const size_t count = (size_t)frames * outChannels;
    if (m_PlayedDSP->m_Buffer.count < count)
        return;
    float volume, pan;
    LevelAndPan(volume, pan);
    const float left = outChannels > 1 ? volume * (pan > 0.0f ? 1.0f - pan : 1.0f) : volume;
    const float right = volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
    const float* in = m_PlayedDSP->m_Buffer.data;
    for (size_t f = first; f < last; ++f)
    {
        const size_t at = f * (size_t)outChannels;
        out[at] += in[at] * left;
        if (outChannels > 1)
            out[at + 1] += in[at + 1] * right;
        for (int c = 2; c < outChannels; ++c)
            out[at + c] += in[at + c] * volume;
    }
}

void ChannelImpl::Render(float* out, unsigned frames, int outChannels, uint64_t tick)
{
    if (m_Ended || m_EndQueued)
        return;
    // A played unit has no sound; its channel keeps the same schedule, level and pan as any other.
    SoundImpl* sound = m_Sound;
    if (!m_PlayedDSP && (!sound || sound->m_OpenState.load() != FMOD_OPENSTATE_READY))
        return;
    // The DSP-clock delays act on exact samples of this block.
    const uint64_t blockEnd = tick + frames;
    unsigned first = 0, last = frames;
    const uint64_t start = m_Delay[FMOD_DELAYTYPE_DSPCLOCK_START];
    if (start >= blockEnd)
        return;
    if (start > tick)
        first = (unsigned)(start - tick);
    bool endAfter = false, pauseAfter = false;
    const uint64_t endClock = m_Delay[FMOD_DELAYTYPE_DSPCLOCK_END];
    if (endClock != 0 && endClock < blockEnd)
    {
        last = endClock > tick ? (unsigned)(endClock - tick) : 0;
        endAfter = true;
    }
    const uint64_t pauseClock = m_Delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE];
    if (pauseClock != 0 && pauseClock < blockEnd && !endAfter)
    {
        last = pauseClock > tick ? (unsigned)(pauseClock - tick) : 0;
        pauseAfter = true;
    }
    if (m_Paused || (m_Group && m_Group->EffectivePaused()))
        return;
    if (last > first && m_PlayedDSP)
        MixPlayedDSP(out, frames, outChannels, tick, first, last);
    else if (last > first)
    {
        VoiceSpan v;
        v.channels = sound->m_Channels;
        v.cursor = m_Cursor;
        const float pitch = m_Group ? m_Group->EffectivePitch() : 1.0f;
        v.step = (double)m_Frequency * pitch * m_Doppler / m_System->m_SampleRate;
        if (!std::isfinite(v.step))
            v.step = 0.0;
        v.loop = (m_Mode & FMOD_LOOP_NORMAL) || (m_Mode & FMOD_LOOP_BIDI);
        v.length = sound->m_LengthFrames;
        v.loopStart = std::min(sound->m_LoopStart, v.length);
        v.loopEnd = std::min(sound->m_LoopEnd + 1, v.length);
        // Only frames held in memory play backwards; a stream or a sample left compressed holds its
        // place, silent, while its frequency is negative.
        bool holdSilent = false;
        if (v.step < 0.0 && (sound->IsUserStream() || m_Voice))
        {
            v.step = 0.0;
            holdSilent = true;
        }
        // A sound started at its first frame with a negative frequency plays from its last frame (the
        // loop's last when looping), so that it ends at its first as a forward one ends at its last.
        if (v.step < 0.0 && !m_Rendered && v.cursor == 0.0 && v.length > 0)
            v.cursor = (double)((v.loop && v.loopEnd > v.loopStart ? v.loopEnd : v.length) - 1);
        m_Rendered = true;
        float volume, pan;
        LevelAndPan(volume, pan);
        if (outChannels == 1)
        {
            v.gain[0][0] = v.gain[0][1] = volume;
            v.gain[1][0] = v.gain[1][1] = volume * 0.5f;
            v.gain[0][0] = v.channels == 2 ? volume * 0.5f : volume;
        }
        else if (v.channels == 1)
        {
            // Constant power: full level on one side at the extremes.
            v.gain[0][0] = volume * std::sqrt((1.0f - pan) * 0.5f);
            v.gain[0][1] = volume * std::sqrt((1.0f + pan) * 0.5f);
            v.gain[1][0] = v.gain[1][1] = 0.0f;
        }
        else
        {
            // Balance for stereo sources.
            v.gain[0][0] = volume * (pan > 0.0f ? 1.0f - pan : 1.0f);
            v.gain[1][1] = volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
            v.gain[0][1] = v.gain[1][0] = 0.0f;
        }
        if (v.channels > 2)
        {
            if (m_MixChannels != v.channels || m_MixOutChannels != outChannels)
            {
                m_Mix.resize((size_t)v.channels * outChannels);
                MultichannelMix(v.channels, outChannels, m_Mix.data());
                m_MixChannels = v.channels;
                m_MixOutChannels = outChannels;
            }
            v.mix = m_Mix.data();
        }
        const bool silent = m_Virtual || volume == 0.0f || holdSilent;
        float* o = out + (size_t)first * outChannels;
        const unsigned want = last - first;
        const double before = v.cursor;
        unsigned done = 0;
        if (sound->IsUserStream())
        {
            // The stream's window is refilled from the read callback as the cursor leaves it.
            while (done < want)
            {
                const uint64_t frame = (uint64_t)v.cursor;
                if (sound->m_LengthFrames != 0xFFFFFFFFu && frame >= sound->m_LengthFrames)
                {
                    if (!v.loop)
                        break;
                    // Looping: the stream starts over from its reader's first frame.
                    v.cursor = std::max(0.0, v.cursor - (double)sound->m_LengthFrames);
                    sound->RewindStream();
                    continue;
                }
                if (!sound->FillStreamWindow(frame))
                    break;
                VoiceSpan w = v;
                w.data = sound->m_StreamWindow;
                w.cursor = v.cursor - (double)sound->m_StreamWindowStart;
                w.length = sound->StreamWindowFrames(sound->m_StreamWindowStart);
                w.loop = false;
                // The frames that stay inside the window (all that are left when the stream holds still).
                const double inside = v.step > 0.0 ? std::max(1.0, std::floor((w.length - w.cursor) / v.step)) : (double)(want - done);
                const unsigned chunk = (unsigned)std::min<double>(want - done, inside);
                unsigned got = 0;
                switch (sound->m_Format)
                {
                case FMOD_SOUND_FORMAT_PCM8: got = RenderFormat<Pcm8>(w, o + (size_t)done * outChannels, chunk, outChannels, silent, volume); break;
                case FMOD_SOUND_FORMAT_PCM24: got = RenderFormat<Pcm24>(w, o + (size_t)done * outChannels, chunk, outChannels, silent, volume); break;
                case FMOD_SOUND_FORMAT_PCM32: got = RenderFormat<Pcm32>(w, o + (size_t)done * outChannels, chunk, outChannels, silent, volume); break;
                case FMOD_SOUND_FORMAT_PCMFLOAT: got = RenderFormat<PcmFloat>(w, o + (size_t)done * outChannels, chunk, outChannels, silent, volume); break;
                default: got = RenderFormat<Pcm16>(w, o + (size_t)done * outChannels, chunk, outChannels, silent, volume); break;
                }
                v.cursor = w.cursor + (double)sound->m_StreamWindowStart;
                done += got;
                if (got == 0)
                    break;
            }
        }
        else if (m_Voice)
            done = RenderCompressed(*m_Voice, m_CompressedScratch, v, o, want, outChannels, silent, volume);
        else
        {
            v.data = sound->m_Data;
            switch (sound->m_Format)
            {
            case FMOD_SOUND_FORMAT_PCM8: done = RenderFormat<Pcm8>(v, o, want, outChannels, silent, volume); break;
            case FMOD_SOUND_FORMAT_PCM24: done = RenderFormat<Pcm24>(v, o, want, outChannels, silent, volume); break;
            case FMOD_SOUND_FORMAT_PCM32: done = RenderFormat<Pcm32>(v, o, want, outChannels, silent, volume); break;
            case FMOD_SOUND_FORMAT_PCMFLOAT: done = RenderFormat<PcmFloat>(v, o, want, outChannels, silent, volume); break;
            default: done = RenderFormat<Pcm16>(v, o, want, outChannels, silent, volume); break;
            }
        }
        // Sync points crossed in this block (one-shot: no wrap handled between before and after).
        for (size_t p = 0; p < sound->m_SyncPoints.size(); ++p)
        {
            const double point = sound->m_SyncPoints[p];
            bool crossed;
            if (v.step < 0.0)  // backwards: from before down to the cursor
                crossed = v.cursor <= before ? (point <= before && point > v.cursor) : (point <= before || point > v.cursor);
            else
                crossed = v.cursor >= before ? (point >= before && point < v.cursor) : (point >= before || point < v.cursor);
            if (crossed)
                m_System->m_Events.push_back({this, FMOD_CHANNEL_CALLBACKTYPE_SYNCPOINT, (int)p});
        }
        // A sound that ran backwards off its first frame ends there.
        m_Cursor = std::max(0.0, v.cursor);
        if (done < want)
            endAfter = true;
    }
    if (endAfter)
    {
        m_EndQueued = true;
        m_System->m_Events.push_back({this, FMOD_CHANNEL_CALLBACKTYPE_END, 0});
    }
    else if (pauseAfter)
    {
        m_Paused = true;
        m_Delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = 0;
    }
}
}  // namespace AudioKit
