#pragma once
// AudioFilter (class id 181, abstract): a component that owns one built-in effect unit of the kit,
// made by type on first need, bypassed while the component is disabled and released at cleanup.
// AudioLowPassFilter (class id 169): the low-pass unit; its cutoff follows a curve over the
// normalised distance to the listener (value 0..1 -> 10 + 21,990 x value Hz), set every update by
// the source on its object (or the listener); its resonance is "m_LowpassResonanceQ".
#include "Math/AnimationCurve.h"
#include "Objects/GameObjects/Behaviour.h"

namespace AudioKit
{
class DSP;
}

class AudioFilter : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioFilter, Behaviour)
public:
    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Sends the fields to the unit's parameters (the subclass's).
    void Update() override {}

    void Init();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    void Cleanup();

protected:
    int m_Type = 65536;  // no built-in unit
    AudioKit::DSP* m_DSP = nullptr;
};

class AudioLowPassFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter)
public:
    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;

    float GetCutoffFrequency() const;
    void SetCutoffFrequency(float hz);
    void SetCutoffParameter(float hz);
    AnimationCurve GetCustomLowpassLevelCurve() const { return m_LowpassLevelCustomCurve; }
    const AnimationCurve& GetCurve() const { return m_LowpassLevelCustomCurve; }
    void SetCustomLowpassLevelCurve(const AnimationCurve& curve);
    float GetLowpassResonanceQ() const { return m_LowpassResonanceQ; }
    void SetLowpassResonanceQ(float q);

    AnimationCurve m_LowpassLevelCustomCurve;
    float m_LowpassResonanceQ = 1.0f;
    bool m_NeedsCurveUpgrade = false;  // read from data of version 2 or older
};

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    if (transfer.IsVersionSmallerOrEqual(2))
        m_NeedsCurveUpgrade = true;
}

// AudioHighPassFilter (165): cutoff (Hz) and resonance.
class AudioHighPassFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter)
public:
    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
        transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
    }
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

// AudioEchoFilter (168): delay (ms), decay ratio, dry and wet mixes.
class AudioEchoFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter)
public:
    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Delay, "m_Delay");
        transfer.Transfer(m_DecayRatio, "m_DecayRatio");
        transfer.Transfer(m_WetMix, "m_WetMix");
        transfer.Transfer(m_DryMix, "m_DryMix");
    }
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;
};

// AudioDistortionFilter (170): the distortion level.
class AudioDistortionFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter)
public:
    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
    }
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    float m_DistortionLevel = 0.5f;
};

// AudioChorusFilter (166): dry mix, three taps' wet mixes, delay (ms), rate (Hz) and depth.
class AudioChorusFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter)
public:
    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_DryMix, "m_DryMix");
        transfer.Transfer(m_WetMix1, "m_WetMix1");
        transfer.Transfer(m_WetMix2, "m_WetMix2");
        transfer.Transfer(m_WetMix3, "m_WetMix3");
        transfer.Transfer(m_Delay, "m_Delay");
        transfer.Transfer(m_Rate, "m_Rate");
        transfer.Transfer(m_Depth, "m_Depth");
    }
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    float m_DryMix = 0.5f, m_WetMix1 = 0.5f, m_WetMix2 = 0.5f, m_WetMix3 = 0.5f;
    float m_Delay = 40.0f, m_Rate = 0.8f, m_Depth = 0.03f;
};

// AudioReverbFilter (164): an SFX reverb whose preset (0 to 26; 27 the user's) sets its fields on
// every update; "m_RoomRolloff" is kept but never sent.
class AudioReverbFilter : public AudioFilter
{
    DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter)
public:
    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_DryLevel, "m_DryLevel");
        transfer.Transfer(m_Room, "m_Room");
        transfer.Transfer(m_RoomHF, "m_RoomHF");
        transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
        transfer.Transfer(m_DecayTime, "m_DecayTime");
        transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
        transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
        transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
        transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
        transfer.Transfer(m_Diffusion, "m_Diffusion");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_HFReference, "m_HFReference");
        transfer.Transfer(m_RoomLF, "m_RoomLF");
        transfer.Transfer(m_LFReference, "m_LFReference");
        transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    }
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void ApplyPreset();
    void SetReverbPreset(int preset);

    float m_DryLevel = 0, m_Room = 0, m_RoomHF = 0, m_RoomRolloff = 10, m_DecayTime = 1, m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000, m_ReflectionsDelay = 0, m_ReverbLevel = 0, m_ReverbDelay = 0.04f;
    float m_Diffusion = 100, m_Density = 100, m_HFReference = 5000, m_RoomLF = 0, m_LFReference = 250;
    int m_ReverbPreset = 27;
};

// The component as a built-in filter, or null.
inline AudioFilter* AsAudioFilter(Qorva::Component& component)
{
    return component.IsDerivedFrom(kClassIDAudioFilter) ? static_cast<AudioFilter*>(&component) : nullptr;
}

// Registers AudioFilter and the built-in filter classes with their transfers.
void RegisterAudioFilterClasses();
