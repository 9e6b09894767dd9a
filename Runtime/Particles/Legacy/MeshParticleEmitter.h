/*
 * Holds the settings that choose how a mesh is sampled for new particles, together with their
 * stored form. SetupParticles overrides the base emitter's step and reads these settings on each
 * call, so a change takes effect with the next particles set up.
 */
#pragma once
// MeshParticleEmitter (class id 87): spawns particles on the vertices or the triangle surfaces of
// a mesh (scaled by the emitter's world scale), with a velocity along the surface normal.

#include "Particles/Legacy/ParticleEmitter.h"

#include "Meshes/Mesh.h"
#include "Serialization/TransferPPtr.h"

class MeshParticleEmitter : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(MeshParticleEmitter, ParticleEmitter)
public:
    MeshParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshParticleEmitter() override;

    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int firstIndex) override;

    // Static, so re-seeding affects all mesh emitters at once.
    static Rand& GetRand();
    static void ReseedRand();

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    bool GetInterpolateTriangles() const { return m_InterpolateTriangles; }
    void SetInterpolateTriangles(bool on) { m_InterpolateTriangles = on; }
    bool GetSystematic() const { return m_Systematic; }
    // While on, this overrides m_InterpolateTriangles.
    void SetSystematic(bool on) { m_Systematic = on; }
    float GetMinNormalVelocity() const { return m_MinNormalVelocity; }
    // Neither bound is clamped or ordered. The speed is a linear blend of the two, so a minimum
    // above the maximum still works, and a negative speed goes against the normal.
    void SetMinNormalVelocity(float v) { m_MinNormalVelocity = v; }
    float GetMaxNormalVelocity() const { return m_MaxNormalVelocity; }
    void SetMaxNormalVelocity(float v) { m_MaxNormalVelocity = v; }
    unsigned GetVertexCursor() const { return m_VertexIndex; }

private:
    bool m_InterpolateTriangles;
    bool m_Systematic;
    float m_MinNormalVelocity;
    float m_MaxNormalVelocity;
    PPtr<Mesh> m_Mesh;
    // Next vertex for systematic spawning; it is not transferred, so it is no part of the stored
    // data.
    unsigned m_VertexIndex;
};

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    // Pads after the two bools so the floats that follow start aligned; moving a field changes the
    // stored layout.
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}
