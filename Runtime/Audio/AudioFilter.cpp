#include "Audio/AudioFilter.h"

#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioSource.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(AudioFilter, "AudioFilter", true, false)
IMPLEMENT_OBJECT_CLASS(AudioLowPassFilter, "AudioLowPassFilter", false, true)

namespace
{
const char* const kFilterFile = "Runtime/Audio/AudioFilter";
#define FILTER_CHECK(call) FMOD_CHECK_IN(kFilterFile, call)

const float kDefaultCutoffKey = 0.22727273f;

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
    if (!system || m_DSP || m_Type == AudioKit::FMOD_DSP_TYPE_FORCEINT)
        return;
    FILTER_CHECK(system->createDSPByType(m_Type, &m_DSP));
    if (m_DSP)
        FILTER_CHECK(m_DSP->setBypass(!GetEnabled()));
}

AudioKit::DSP* AudioFilter::GetOrCreateDSP()
{
    if (!m_DSP)
        Init();
    return m_DSP;
}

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
    if (m_DSP)
        FILTER_CHECK(m_DSP->setBypass(false));
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP)
        FILTER_CHECK(m_DSP->setBypass(true));
}

void AudioFilter::Cleanup()
{
    if (m_DSP)
        FILTER_CHECK(m_DSP->release());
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
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, kDefaultCutoffKey));
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1.0f;
    m_NeedsCurveUpgrade = false;
    m_LowpassLevelCustomCurve = AnimationCurve();
    CheckConsistency();
}

void AudioLowPassFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!m_NeedsCurveUpgrade)
        return;
    m_NeedsCurveUpgrade = false;
    // Old curves were kept in world distance; they now run over distance / the source's maximum.
    // Without a positive maximum distance the curve stays as it is.
    GameObject* go = GetGameObjectPtr();
    AudioSource* source = go ? static_cast<AudioSource*>(go->QueryComponentImplementation(kClassIDAudioSource)) : nullptr;
    if (source && source->GetMaxDistance() > 0.0f)
        m_LowpassLevelCustomCurve.ScaleTime(1.0f / source->GetMaxDistance());
}

void AudioLowPassFilter::Update()
{
    if (m_DSP)
        FILTER_CHECK(m_DSP->setParameter(1, m_LowpassResonanceQ));
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    const float key = m_LowpassLevelCustomCurve.GetKeyCount() > 0 ? m_LowpassLevelCustomCurve.GetKey(0).value : 0.0f;
    return 10.0f + 21990.0f * std::clamp(key, 0.0f, 1.0f);
}

void AudioLowPassFilter::SetCutoffFrequency(float hz)
{
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, std::clamp((hz - 10.0f) / 21990.0f, 0.0f, 1.0f)));
    curve.StripInvalidKeys();
    m_LowpassLevelCustomCurve = curve;
    m_LowpassLevelCustomCurve.InvalidateCache();
}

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
    if (last > 0.0f && std::isfinite(last))
        m_LowpassLevelCustomCurve.ScaleTime(1.0f / last);
}

void AudioLowPassFilter::SetLowpassResonanceQ(float q)
{
    m_LowpassResonanceQ = q;
    Update();
}

void RegisterAudioFilterClasses()
{
    AudioFilter::RegisterClassA();
    RegisterTransferRedirects<AudioFilter>();
    AudioLowPassFilter::RegisterClassA();
    RegisterTransferRedirects<AudioLowPassFilter>();
}
