#pragma once
// ParticleEmitter (class id 88, abstract): owns an emitter's particles and, once a frame, emits new
// ones (the concrete emitters say where) and drives the animator, the world collider and the
// particle renderer of its game object. Every emitter whose game object is active is in one global
// list, in the order of first activation; the frame hook updates the list from head to tail.

#include "Particles/Legacy/LegacyParticleTypes.h"

#include "Foundation/Random/Rand.h"
#include "Math/Matrix3x3.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"

class ParticleAnimator;

class ParticleEmitter : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(ParticleEmitter, Qorva::Component)
public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Gives particles firstIndex .. end their start values (the concrete emitters).
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex) = 0;

    // The frame: every emitter of the global list (nothing below 0.0001 s of frame time).
    static void UpdateAllParticleSystems();
    void UpdateParticleSystem(float deltaTime);
    void TimedEmit(float deltaTime);
    void Emit(unsigned count, float invDeltaTime);
    void EmitOne(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color, float rotationDegrees,
                 float angularVelocityDegrees);
    void ClearParticles();
    // Script access; false (and an error) for a range outside the particles.
    bool ReadParticles(ManagedParticle* out, int start, int count) const;
    void WriteParticles(const ManagedParticle* in, int count);
    void SetEmit(bool emit);
    void ResetEmitterPosition();
    void InitParticleEnergy(Rand& rand, LegacyParticle& particle, float deltaTime);
    void CalcEmitterVelocity(Vector3f& velocity, Matrix3x3f& rotation, float invDeltaTime);

    // The frame delta time the emitters read (the time manager's; tests give their own, null restores).
    static void SetFrameDeltaTimeSource(float (*source)());
    static float GetFrameDeltaTime();
    static Rand& GetEmissionRand();
    static void ReseedRand();
    // The global list (its size, for tests and the shell).
    static size_t GetActiveEmitterCount();
    bool IsInEmitterList() const { return m_ListNode.IsInList(); }

    // --- data ---
    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    int GetParticleCount() const { return static_cast<int>(m_Particles.size()); }
    ParticleEmitterInfo& GetInfo() { return m_PrivateInfo; }
    const ParticleEmitterInfo& GetInfo() const { return m_PrivateInfo; }
    const Vector3f& GetEmitterPosition() const { return m_EmitterPos; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PrevEmitterPos; }
    float GetEmissionCarry() const { return m_EmissionFrac; }

    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool on) { m_Enabled = on; }
    bool IsEmitting() const { return m_Emit; }
    float GetMinSize() const { return m_MinSize; }
    void SetMinSize(float v) { m_MinSize = v < 0.0f ? 0.0f : v; }
    float GetMaxSize() const { return m_MaxSize; }
    void SetMaxSize(float v) { m_MaxSize = v < 0.0f ? 0.0f : v; }
    float GetMinEnergy() const { return m_MinEnergy; }
    void SetMinEnergy(float v) { m_MinEnergy = v < 0.0f ? 0.0f : v; }
    float GetMaxEnergy() const { return m_MaxEnergy; }
    void SetMaxEnergy(float v) { m_MaxEnergy = v < 0.0f ? 0.0f : v; }
    float GetMinEmission() const { return m_MinEmission; }
    void SetMinEmission(float v) { m_MinEmission = v < 0.0f ? 0.0f : v; }
    float GetMaxEmission() const { return m_MaxEmission; }
    void SetMaxEmission(float v) { m_MaxEmission = v < 0.0f ? 0.0f : v; }
    float GetEmitterVelocityScale() const { return m_EmitterVelocityScale; }
    void SetEmitterVelocityScale(float v) { m_EmitterVelocityScale = v; }
    const Vector3f& GetWorldVelocity() const { return m_WorldVelocity; }
    void SetWorldVelocity(const Vector3f& v) { m_WorldVelocity = v; }
    const Vector3f& GetLocalVelocity() const { return m_LocalVelocity; }
    void SetLocalVelocity(const Vector3f& v) { m_LocalVelocity = v; }
    const Vector3f& GetRndVelocity() const { return m_RndVelocity; }
    void SetRndVelocity(const Vector3f& v) { m_RndVelocity = v; }
    const Vector3f& GetTangentVelocity() const { return m_TangentVelocity; }
    void SetTangentVelocity(const Vector3f& v) { m_TangentVelocity = v; }
    float GetAngularVelocity() const { return m_AngularVelocity; }
    void SetAngularVelocity(float v) { m_AngularVelocity = v; }
    float GetRndAngularVelocity() const { return m_RndAngularVelocity; }
    void SetRndAngularVelocity(float v) { m_RndAngularVelocity = v < 0.0f ? 0.0f : v; }
    bool GetRndRotation() const { return m_RndInitialRotations; }
    void SetRndRotation(bool on) { m_RndInitialRotations = on; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool on) { m_UseWorldSpace = on; }
    bool GetOneShot() const { return m_OneShot; }
    void SetOneShot(bool on) { m_OneShot = on; }

protected:
    // Membership follows the game object's activity.
    void UpdateListMembership();
    // The values every concrete emitter's recipe starts from: the frame time, previous and current positions.
    struct SetupFrame
    {
        float deltaTime;
        Vector3f previous;
        Vector3f delta;  // current − previous
    };
    SetupFrame GetSetupFrame() const;
    // Steps 7 to 12 of the shared recipe after the spawn offset: random velocity, rotation, angular
    // velocity, colour and size (the ellipsoid's tangent velocity goes between, see the caller).
    void FinishParticleVelocity(Rand& rand, LegacyParticle& p, const Matrix3x3f& rotation);
    void FinishParticleLooks(Rand& rand, LegacyParticle& p);

    bool m_Enabled;
    bool m_Emit;
    float m_MinSize;
    float m_MaxSize;
    float m_MinEnergy;
    float m_MaxEnergy;
    float m_MinEmission;
    float m_MaxEmission;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_RndVelocity;
    float m_EmitterVelocityScale;
    Vector3f m_TangentVelocity;
    float m_AngularVelocity;
    float m_RndAngularVelocity;
    bool m_RndInitialRotations;
    bool m_UseWorldSpace;
    bool m_OneShot;

    Vector3f m_EmitterPos;
    Vector3f m_PrevEmitterPos;
    ParticleArray m_Particles;
    ParticleEmitterInfo m_PrivateInfo;
    float m_EmissionFrac;
    bool m_FirstFrame;
    ListNode<ParticleEmitter> m_ListNode;
};

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    const int kFlags = 0x800;
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_Emit, "m_Emit", kFlags);
    transfer.Align();
    transfer.Transfer(m_MinSize, "minSize", kFlags);
    transfer.Transfer(m_MaxSize, "maxSize", kFlags);
    transfer.Transfer(m_MinEnergy, "minEnergy", kFlags);
    transfer.Transfer(m_MaxEnergy, "maxEnergy", kFlags);
    transfer.Transfer(m_MinEmission, "minEmission", kFlags);
    transfer.Transfer(m_MaxEmission, "maxEmission", kFlags);
    transfer.Transfer(m_WorldVelocity, "worldVelocity", kFlags);
    transfer.Transfer(m_LocalVelocity, "localVelocity", kFlags);
    transfer.Transfer(m_RndVelocity, "rndVelocity", kFlags);
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    // Version 1 scaled the emitter's motion 40 times as strongly.
    if (transfer.IsOldVersion(1))
        m_EmitterVelocityScale /= 40.0f;
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity", kFlags);
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity", kFlags);
    transfer.Transfer(m_RndInitialRotations, "rndRotation", kFlags);
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}
