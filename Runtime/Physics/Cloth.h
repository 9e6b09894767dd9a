#pragma once
// Cloth (class id 183): simulates the mesh of the SkinnedMeshRenderer on its game object as a kit
// cloth. The skinned positions are the cloth's target: each particle (welded vertex) may move at
// most its coefficient's maxDistance away from its skinned place (0 fixes it to the skin) and keeps
// out of a sphere behind the skinned surface. The cloth lives in the frame of the renderer's actual
// root bone; sphere and capsule colliders push it. Each frame the renderer's skinning hands the
// skinned vertices over, the cloth scene steps, and the simulated positions and normals are written
// back into the renderer's vertices.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Random/Rand.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Physics/CapsuleCollider.h"  // the stored collider references
#include "Physics/SphereCollider.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"
#include "Serialization/TransferPPtr.h"

#include <utility>

class PxCloth;
class PxScene;
class SkinnedMeshRenderer;
class Transform;

// How far a particle may leave its skinned place, and how far behind the skinned surface its
// separation sphere sits. The largest float means unconstrained.
struct ClothConstrainCoefficients
{
    DECLARE_SERIALIZE(ClothConstrainCoefficients)
    float maxDistance = 3.4028235e38f;
    float collisionSphereDistance = 3.4028235e38f;
};
static_assert(sizeof(ClothConstrainCoefficients) == 8, "the managed ClothSkinningCoefficient layout");

template<class TransferFunction>
void ClothConstrainCoefficients::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxDistance, "maxDistance");
    transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
}

// Each component is extent × (1 − 2t), drawn for z, then y, then x.
Vector3f RandomPointInsideBox(Rand& rand, const Vector3f& extents);

class Cloth : public Behaviour
{
    DECLARE_OBJECT_CLASS(Cloth, Behaviour)
public:
    typedef std::pair<PPtr<SphereCollider>, PPtr<SphereCollider> > SphereColliderPair;
    static const float kUnconstrained;

    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cloth() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void WillDestroyComponent() override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Properties: each stores the (clamped) value and passes it to the kit cloth when there is one.
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetStretchingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetBendingStiffness(float value);
    bool GetEnableTethers() const { return m_UseTethers; }
    void SetEnableTethers(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool value);
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldVelocityScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldAccelerationScale(float value);
    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetCollisionMassScale(float value);
    bool GetEnableContinuousCollision() const { return m_UseContinuousCollision; }
    void SetEnableContinuousCollision(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetUseVirtualParticles(bool value);
    float GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSolverFrequency(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);

    void SetEnabledFading(bool enabled, float interpolationTime);
    void ClearTransformMotion();
    // Copies as many entries as the cloth has from `source` (the caller checked the length).
    void SetCoefficients(const ClothConstrainCoefficients* source);
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // The stored coefficients as a loaded cloth has them (the demo tool writes them).
    dynamic_array<ClothConstrainCoefficients>& GetCoefficientsForWrite() { return m_Coefficients; }
    const dynamic_array<PPtr<CapsuleCollider> >& GetCapsuleColliders() const { return m_CapsuleColliders; }
    dynamic_array<PPtr<CapsuleCollider> >& GetCapsuleCollidersForWrite() { return m_CapsuleColliders; }
    const dynamic_array<SphereColliderPair>& GetSphereColliders() const { return m_SphereColliders; }
    dynamic_array<SphereColliderPair>& GetSphereCollidersForWrite() { return m_SphereColliders; }
    void SetupCollisionShapes();

    // Particle positions (root-bone frame) and normals; particle-count entries each.
    size_t GetParticleCount() const { return m_ParticleCount; }
    const Vector3f* GetParticlePositions() const { return m_Particles.data(); }
    const Vector3f* GetParticleNormals() const { return m_Normals.data(); }
    size_t GetRenderVertexCount() const { return m_RenderVertexCount; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    PxCloth* GetKitCloth() const { return m_Cloth; }
    float GetFadeWeight() const { return m_FadeWeight; }
    int GetPauseCount() const { return m_PauseCount; }
    bool IsDirty() const { return m_Dirty; }

    void Initialize();
    void Cleanup();
    // The skinning hook: the skinned vertices (position at each `stride`, normals the same or null).
    void UpdateFromSkinnedMesh(const Vector3f* positions, const Vector3f* normals, const void* tangents, size_t stride);
    // After the cloth scene stepped: the simulated particles into the remembered output buffers.
    void ReadBackSimulation();
    void PauseSimulation(bool pause);

    // The stored form's cloth module random numbers (seeded with 1).
    static Rand& GetClothRandom();

private:
    void ApplyProperties();
    void ReleaseKitCloth();
    void CalculateNormals();
    void UpdateCollisionSpheres();
    void RefreshWorldBounds();
    SkinnedMeshRenderer* FindRenderer() const;
    void LinkRenderer(bool link);

    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    float m_SolverFrequency;
    float m_SleepThreshold;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    dynamic_array<PPtr<CapsuleCollider> > m_CapsuleColliders;
    dynamic_array<SphereColliderPair> m_SphereColliders;

    PxCloth* m_Cloth = nullptr;
    PxScene* m_ClothScene = nullptr;
    int m_MeshInstanceID = 0;
    size_t m_ParticleCount = 0;
    size_t m_RenderVertexCount = 0;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_Particles;
    dynamic_array<Vector3f> m_Normals;
    dynamic_array<int> m_SphereColliderIDs;
    dynamic_array<uint32_t> m_Capsules;  // pairs of sphere indices
    dynamic_array<float> m_CollisionSpheres;  // x, y, z, radius
    Vector3f* m_OutPositions = nullptr;
    Vector3f* m_OutNormals = nullptr;
    size_t m_OutStride = 0;
    AABB m_WorldBounds;
    float m_FadeWeight = 0.0f;
    float m_TargetFadeWeight = 1.0f;
    float m_FadeTime = 0.1f;
    int m_PauseCount = 0;
    bool m_PutToSleepByPause = false;
    bool m_Dirty = false;
    bool m_Teleport = true;
    bool m_HasFixedParticles = false;
    Vector3f m_LastRootPosition;
    BehaviourManagerNode m_LateUpdateNode;
};

template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency");
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
}

// The cloth scene of the physics world: made on first use with the world's gravity; released when a
// frame finds no cloth in it and with the main scene.
PxScene* GetClothScene();
PxScene* GetClothSceneIfExists();
void ReleaseClothScene();
// The frame's cloth work (player-loop slot 34): skin the renderers linked to cloths, step the cloth
// scene by the frame's delta time while the world plays, read every cloth back, then upload.
void UpdateCloth();
void UploadClothVertices();
