#pragma once
// ParticleAnimator (class id 12): once per emitter update it ages the emitter's particles, removes
// the dead, animates their colour over their life (five keys), damps and pushes them, turns their
// velocity about an axis, moves, grows and spins them and rebuilds the emitter's bounds. With
// autodestruct it destroys its game object once the effect is over.

#include "Particles/Legacy/LegacyParticleTypes.h"

#include "Foundation/Random/Rand.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"

// A colour key's stored form: "ColorRGBA" version 2 with one hidden "rgba" word, red lowest.
struct LegacyColorKey
{
    ColorRGBA32 color;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = color.GetUInt32();
        transfer.Transfer(rgba, "rgba", 1);
        if (transfer.IsReading())
            color = ColorRGBA32(rgba);
    }
};

class ParticleAnimator : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(ParticleAnimator, Qorva::Component)
public:
    enum { kColorKeys = 5 };
    enum AutodestructState { kAutodestructOff = 0, kAutodestructArmed = 1, kAutodestructSeen = 2 };

    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleAnimator() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void UpdateAnimator(ParticleArray& particles, ParticleEmitterInfo& info, float deltaTime);
    bool ShouldAutodestruct(const ParticleEmitterInfo& info) const;

    static Rand& GetRand();
    static void ReseedRand();
    // The world-playing test autodestruct asks (the engine's; tests give their own, null restores).
    static void SetWorldPlayingQuery(bool (*query)());

    void GetColorAnimation(ColorRGBAf* out) const;
    void SetColorAnimation(const ColorRGBAf* colors);
    ColorRGBA32 GetColorKey(int i) const { return m_ColorAnimation[i].color; }
    void SetColorKey(int i, ColorRGBA32 color) { m_ColorAnimation[i].color = color; }
    bool GetDoesAnimateColor() const { return m_DoesAnimateColor; }
    void SetDoesAnimateColor(bool on) { m_DoesAnimateColor = on; }
    const Vector3f& GetWorldRotationAxis() const { return m_WorldRotationAxis; }
    void SetWorldRotationAxis(const Vector3f& v) { m_WorldRotationAxis = v; }
    const Vector3f& GetLocalRotationAxis() const { return m_LocalRotationAxis; }
    void SetLocalRotationAxis(const Vector3f& v) { m_LocalRotationAxis = v; }
    const Vector3f& GetRndForce() const { return m_RndForce; }
    void SetRndForce(const Vector3f& v) { m_RndForce = v; }
    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& v) { m_Force = v; }
    float GetSizeGrow() const { return m_SizeGrow; }
    void SetSizeGrow(float v) { m_SizeGrow = v; }
    float GetDamping() const { return m_Damping; }
    void SetDamping(float v) { m_Damping = v; }
    bool GetStopSimulation() const { return m_StopSimulation; }
    void SetStopSimulation(bool on) { m_StopSimulation = on; }
    int GetAutodestructState() const { return m_Autodestruct; }
    bool GetAutodestruct() const { return m_Autodestruct != kAutodestructOff; }
    void SetAutodestruct(bool on) { m_Autodestruct = on ? kAutodestructArmed : kAutodestructOff; }

private:
    bool m_DoesAnimateColor;
    LegacyColorKey m_ColorAnimation[kColorKeys];
    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    float m_SizeGrow;
    Vector3f m_RndForce;
    Vector3f m_Force;
    float m_Damping;
    bool m_StopSimulation;
    int m_Autodestruct;
};

// The blend of packed colour words a and b by w (0..255), two channels at a time.
inline uint32_t BlendPackedColor(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t low = (((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * w) >> 8) + (a & 0x00FF00FFu)) & 0x00FF00FFu;
    const uint32_t high = ((((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8)) * w + (a & 0xFF00FF00u)) & 0xFF00FF00u;
    return low | high;
}

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kColorKeys] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]",
                                                      "colorAnimation[4]"};
    const int kFlags = 0x800;
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    for (int i = 0; i < kColorKeys; ++i)
        transfer.Transfer(m_ColorAnimation[i], kKeyNames[i], kFlags);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow", kFlags);
    transfer.Transfer(m_RndForce, "rndForce", kFlags);
    transfer.Transfer(m_Force, "force", kFlags);
    transfer.Transfer(m_Damping, "damping", kFlags);
    transfer.Transfer(m_StopSimulation, "stopSimulation", 1);
    bool autodestruct = m_Autodestruct != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
        m_Autodestruct = autodestruct ? (m_Autodestruct != kAutodestructOff ? m_Autodestruct : int(kAutodestructArmed)) : int(kAutodestructOff);
    // Every transfer keeps the damping a share of the velocity.
    m_Damping = m_Damping < 0.0f ? 0.0f : (m_Damping > 1.0f ? 1.0f : m_Damping);
}
