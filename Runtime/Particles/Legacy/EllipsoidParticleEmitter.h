#pragma once
// EllipsoidParticleEmitter (class id 15): spawns particles inside an ellipsoid (or a shell of it)
// around the emitter's path, with velocity along directions derived from the spawn offset.

#include "Particles/Legacy/ParticleEmitter.h"

class EllipsoidParticleEmitter : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EllipsoidParticleEmitter() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex) override;

    static Rand& GetRand();
    static void ReseedRand();

    const Vector3f& GetEllipsoid() const { return m_Ellipsoid; }
    void SetEllipsoid(const Vector3f& e) { m_Ellipsoid = e; }
    float GetMinEmitterRange() const { return m_MinEmitterRange; }
    void SetMinEmitterRange(float range) { m_MinEmitterRange = range; }

private:
    Vector3f m_Ellipsoid;
    float m_MinEmitterRange;
};

// The spawn offset: a point on the unit sphere (two draws) scaled per axis by the half extents and
// by the cube root of a value between minEmitterRange and 1 (one draw).
Vector3f RandomPointInEllipsoid(Rand& rand, const Vector3f& halfExtents, float minEmitterRange);

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", 0x800);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
