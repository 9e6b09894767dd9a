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

// The component as a built-in filter, or null.
inline AudioFilter* AsAudioFilter(Qorva::Component& component)
{
    return component.IsDerivedFrom(kClassIDAudioFilter) ? static_cast<AudioFilter*>(&component) : nullptr;
}

// Registers AudioFilter and AudioLowPassFilter with their transfers.
void RegisterAudioFilterClasses();
