/*
 * Drives one kit effect unit for each filter component. A subclass picks the unit's type in its
 * constructor, keeps the settings in its own fields, clamps them in CheckConsistency and pushes
 * them to the unit by parameter index in Update. The unit comes and goes independently of the
 * fields: Init makes it when a sound system is available, and Cleanup releases it. Until it
 * exists, updates send nothing. Init sets only the bypass, so a new unit gets its settings from
 * the next Update, which AddToManager runs right after Init. The low-pass cutoff is the exception,
 * being sent separately from its curve.
 */
#include "Audio/AudioFilter.h"

#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioSource.h"
#include "Audio/ReverbPresets.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(AudioFilter, "AudioFilter", true, false)
IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, "AudioLowPassFilter", false, true)
IMPLEMENT_OBJECT_CLASS(AudioHighPassFilter, "AudioHighPassFilter", false, true)
IMPLEMENT_OBJECT_CLASS(AudioEchoFilter, "AudioEchoFilter", false, true)
IMPLEMENT_OBJECT_CLASS(AudioDistortionFilter, "AudioDistortionFilter", false, true)
IMPLEMENT_OBJECT_CLASS(AudioChorusFilter, "AudioChorusFilter", false, true)
IMPLEMENT_OBJECT_CLASS(AudioReverbFilter, "AudioReverbFilter", false, true)

namespace
{
const char* const kFilterFile = "Runtime/Audio/AudioFilter";
#define FILTER_CHECK(call) FMOD_CHECK_IN(kFilterFile, call)

// Through GetCutoffFrequency this key gives 10 + 21990 x 0.22727273, about 5008 Hz.
const float kDefaultCutoffKey = 0.22727273f;

// Null when there is no manager, audio is disabled or the system is not open; callers then go
// without a unit.
AudioKit::System* FilterSystem()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() ? manager->GetFMODSystem() : nullptr;
}
}  // namespace

// ---- AudioFilter ----
void AudioFilter::Init()
{
    AudioKit::System* system = FilterSystem();
    // Keeps an existing unit, so repeated calls are harmless, and makes none for a filter whose
    // type was never chosen.
    if (!system || m_DSP || m_Type == AudioKit::FMOD_DSP_TYPE_FORCEINT)
        return;
    FILTER_CHECK(system->createDSPByType(m_Type, &m_DSP));
    // A unit made while the component is disabled starts bypassed, so it does not colour the sound
    // before AddToManager.
    if (m_DSP)
        FILTER_CHECK(m_DSP->setBypass(!GetEnabled()));
}

AudioKit::DSP* AudioFilter::GetOrCreateDSP()
{
    if (!m_DSP)
        Init();
    return m_DSP;
}

// Sends freshly loaded fields to a unit that already exists; without one this has no effect.
void AudioFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Update();
}

void AudioFilter::AddToManager()
{
    if (!FilterSystem())
        return;
    Init();
    Update();
    // Comes after Update, so the unit is switched in with its parameters set. It is needed for a
    // unit kept from an earlier enable, which RemoveFromManager left bypassed and Init does not
    // touch.
    if (m_DSP)
        FILTER_CHECK(m_DSP->setBypass(false));
}

// The unit is kept and only bypassed, ready for the next AddToManager.
void AudioFilter::RemoveFromManager()
{
    if (m_DSP)
        FILTER_CHECK(m_DSP->setBypass(true));
}

void AudioFilter::Cleanup()
{
    if (m_DSP)
        FILTER_CHECK(m_DSP->release());
    // Clearing the pointer lets Cleanup run twice and lets GetOrCreateDSP build a new unit later.
    m_DSP = nullptr;
}

void AudioFilter::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

// ---- AudioLowPassFilter ----
AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = AudioKit::FMOD_DSP_TYPE_LOWPASS;
    m_LowpassLevelCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, kDefaultCutoffKey));
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowpassResonanceQ = std::clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    // An empty curve, for example from loaded data, gets the default key, so there is a first key
    // to read.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, kDefaultCutoffKey));
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1.0f;
    m_NeedsCurveUpgrade = false;
    // Emptied on purpose: CheckConsistency below then puts the single default key back.
    m_LowpassLevelCustomCurve = AnimationCurve();
    CheckConsistency();
}

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!m_NeedsCurveUpgrade)
        return;
    // Cleared before the source is looked up, so the conversion is tried once. Scaling a second
    // time would squeeze a curve that is already normalised.
    m_NeedsCurveUpgrade = false;
    // Old curves were kept in world distance; they now run over distance / the source's maximum.
    // Without a positive maximum distance the curve stays as it is.
    GameObject* go = GetGameObjectPtr();
    AudioSource* source = go ? static_cast<AudioSource*>(go->QueryComponentImplementation(kClassIDAudioSource)) : nullptr;
    // With a maximum distance of 500, a key at 250 moves to 0.5.
    if (source && source->GetMaxDistance() > 0.0f)
        m_LowpassLevelCustomCurve.ScaleTime(1.0f / source->GetMaxDistance());
}

// Sends the resonance only. The cutoff, parameter 0, depends on distance and arrives through
// SetCutoffParameter.
void AudioLowPassFilter::Update()
{
    if (m_DSP)
        FILTER_CHECK(m_DSP->setParameter(1, m_LowpassResonanceQ));
}

// Reads the first key alone, whatever shape the curve has after it: a value of 0.5 gives 10 +
// 10995 = 11005 Hz.
float AudioLowPassFilter::GetCutoffFrequency() const
{
    const float key = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : 0.0f;
    return 10.0f + 21990.0f * std::clamp(key, 0.0f, 1.0f);
}

// The inverse of GetCutoffFrequency: 22000 Hz becomes 1, and anything at or below 10 Hz becomes 0.
// The whole curve is replaced by one key, so a distance curve set earlier is lost. The unit itself
// is not touched here.
void AudioLowPassFilter::SetCutoffFrequency(float hz)
{
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, std::clamp((hz - 10.0f) / 21990.0f, 0.0f, 1.0f)));
    curve.StripInvalidKeys();
    m_LowpassLevelCustomCurve = curve;
    m_LowpassLevelCustomCurve.InvalidateCache();
}

// Goes straight to the unit and leaves the curve alone, so GetCutoffFrequency does not reflect it.
void AudioLowPassFilter::SetCutoffParameter(float hz)
{
    if (m_DSP)
        FILTER_CHECK(m_DSP->setParameter(0, hz));
}

void AudioLowPassFilter::SetCustomLowpassLevelCurve(const AnimationCurve& curve)
{
    if (curve == m_LowpassLevelCustomCurve)
        return;
    m_LowpassLevelCustomCurve = curve;
    // The curve ends at 1; one whose last key lies at time 0 or before stays as it is.
    const int count = m_LowpassLevelCustomCurve.GetKeyCount();
    const float last = count > 0 ? m_LowpassLevelCustomCurve.GetKey(count - 1).time : 0.0f;
    // Keys at 0, 5 and 10 become 0, 0.5 and 1. The test also keeps an empty curve, whose last time
    // counts as 0, from causing a division by zero.
    if (last > 0.0f && std::isfinite(last))
        m_LowpassLevelCustomCurve.ScaleTime(1.0f / last);
}

void AudioLowPassFilter::SetLowpassResonanceQ(float q)
{
    m_LowpassResonanceQ = q;
    Update();
}

// ---- the other built-in filters: fields, clamps and their unit's parameters ----
namespace
{
// Skips a missing unit, so the Update methods below can run before one is made.
void Send(AudioKit::DSP* dsp, int index, float value)
{
    if (dsp)
        FILTER_CHECK(dsp->setParameter(index, value));
}
}  // namespace

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = AudioKit::FMOD_DSP_TYPE_HIGHPASS;
}
void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = std::clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}
void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}
void AudioHighPassFilter::Update()
{
    Send(m_DSP, 0, m_CutoffFrequency);
    Send(m_DSP, 1, m_HighpassResonanceQ);
}

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = AudioKit::FMOD_DSP_TYPE_ECHO;
}
void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The lower bound compares the delay as a signed value: 2^31 and above become 10.
    const int32_t delay = (int32_t)m_Delay;
    // The signed test comes first, then the upper bound: 3 becomes 10 and 6000 becomes 5000.
    m_Delay = delay < 10 ? 10u : m_Delay > 5000u ? 5000u : m_Delay;
    m_DecayRatio = std::clamp(m_DecayRatio, 0.0f, 1.0f);
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix = std::clamp(m_WetMix, 0.0f, 1.0f);
}
void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}
// Parameter 2 is not sent and keeps the unit's own value. The wet mix is 4 and the dry mix 3, so
// the indices do not follow the order of the fields.
void AudioEchoFilter::Update()
{
    Send(m_DSP, 0, (float)m_Delay);
    Send(m_DSP, 1, m_DecayRatio);
    Send(m_DSP, 4, m_WetMix);
    Send(m_DSP, 3, m_DryMix);
}

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = AudioKit::FMOD_DSP_TYPE_DISTORTION;
}
void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = std::clamp(m_DistortionLevel, 0.0f, 1.0f);
}
void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}
void AudioDistortionFilter::Update() { Send(m_DSP, 0, m_DistortionLevel); }

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = AudioKit::FMOD_DSP_TYPE_CHORUS;
}
void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The depth shares the 0 to 1 range of the mixes, so one loop over pointers clamps all five in
    // place.
    for (float* mix : {&m_DryMix, &m_WetMix1, &m_WetMix2, &m_WetMix3, &m_Depth})
        *mix = std::clamp(*mix, 0.0f, 1.0f);
    m_Delay = std::clamp(m_Delay, 0.1f, 100.0f);
    m_Rate = std::clamp(m_Rate, 0.0f, 20.0f);
}
void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}
void AudioChorusFilter::Update()
{
    // The position in this array is the parameter index, so the delay is parameter 4; reordering
    // the entries would send values to the wrong parameters.
    const float values[7] = {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth};
    for (int i = 0; i < 7; ++i)
        Send(m_DSP, i, values[i]);
}

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = AudioKit::FMOD_DSP_TYPE_SFXREVERB;
}
void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryLevel = std::clamp(m_DryLevel, -10000.0f, 0.0f);
    m_Room = std::clamp(m_Room, -10000.0f, 0.0f);
    m_RoomHF = std::clamp(m_RoomHF, -10000.0f, 0.0f);
    m_RoomRolloff = std::clamp(m_RoomRolloff, 0.0f, 10.0f);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = std::clamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = std::clamp(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_HFReference = std::clamp(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = std::clamp(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 10000.0f);
}
void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = m_Room = m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    // With the user preset, ApplyPreset leaves the defaults set above as they are.
    m_ReverbPreset = kReverbUserPreset;
}
void AudioReverbFilter::ApplyPreset()
{
    // A preset outside 0 to 26 counts as the user preset: the fields speak for themselves.
    const AudioKit::FMOD_REVERB_PROPERTIES* p = GetReverbPreset(m_ReverbPreset);
    if (!p)
        return;
    // A preset replaces these fields for good. The dry level, the room rolloff and the reflections
    // delay are not among them and keep their own values.
    m_Room = (float)p->Room;
    m_RoomHF = (float)p->RoomHF;
    m_RoomLF = (float)p->RoomLF;
    m_DecayTime = p->DecayTime;
    m_DecayHFRatio = p->DecayHFRatio;
    m_ReflectionsLevel = (float)p->Reflections;
    m_ReverbLevel = (float)p->Reverb;
    m_ReverbDelay = p->ReverbDelay;
    m_HFReference = p->HFReference;
    m_LFReference = p->LFReference;
    m_Diffusion = p->Diffusion;
    m_Density = p->Density;
}
void AudioReverbFilter::Update()
{
    // Runs before the values are gathered, so while a preset is chosen, edits to the fields it
    // covers are overwritten on each update.
    ApplyPreset();
    // Ordered by parameter index, which differs from the order in Transfer: the reflections delay
    // is 6, and the low-frequency pair comes last as 12 and 13.
    const float values[14] = {m_DryLevel,    m_Room,        m_RoomHF,    m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
                              m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,   m_HFReference,  m_RoomLF,           m_LFReference};
    for (int i = 0; i < 14; ++i)
        Send(m_DSP, i, values[i]);
}
// Switching to the user preset keeps the values the previous preset wrote, which then serve as the
// starting point for edits.
void AudioReverbFilter::SetReverbPreset(int preset)
{
    m_ReverbPreset = preset;
    ApplyPreset();
    Update();
}

// Each class needs both calls, its registration and then its transfers, so a new filter type has
// to add its own pair here.
void RegisterAudioFilterClasses()
{
    AudioFilter::RegisterClassA();
    RegisterTransferRedirects<AudioFilter>();
    AudioLowPassFilter::RegisterClassA();
    RegisterTransferRedirects<AudioLowPassFilter>();
    AudioHighPassFilter::RegisterClassA();
    RegisterTransferRedirects<AudioHighPassFilter>();
    AudioEchoFilter::RegisterClassA();
    RegisterTransferRedirects<AudioEchoFilter>();
    AudioDistortionFilter::RegisterClassA();
    RegisterTransferRedirects<AudioDistortionFilter>();
    AudioChorusFilter::RegisterClassA();
    RegisterTransferRedirects<AudioChorusFilter>();
    AudioReverbFilter::RegisterClassA();
    RegisterTransferRedirects<AudioReverbFilter>();
}
