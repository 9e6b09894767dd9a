#pragma once
// TerrainCollider (class id 154): makes a terrain asset's height field solid for 3D physics. Its
// shape is the kit height field the asset's heightmap builds, placed at the collider's position
// (the terrain's rotation and scale never reach it); it links itself into the heightmap's collider
// list, so that every height edit rebuilds it; with tree colliders enabled (while the world plays)
// the box, sphere and capsule colliders of the tree prototypes' prefabs stand at every tree, grouped
// into one static actor per cell of a grid over the terrain.

#include "Physics/Collider.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainServices.h"

class TerrainCollider : public Collider
{
    DECLARE_OBJECT_CLASS(TerrainCollider, Collider)
public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool SupportsIsTrigger() const override { return false; }
    void SetIsTrigger(bool trigger) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override {}
    void Cleanup() override;
    void TransformChanged(int mask) override;
    void SetStaticPose() override;
    bool GetHitTextureCoordinate(const Vector3f& point, Vector2f& uv) const override;

    void SetTerrainData(int instanceID);
    TerrainData* GetTerrainData() const;
    int GetTerrainDataInstanceID() const { return m_TerrainData.GetInstanceID(); }
    bool GetEnableTreeColliders() const { return m_EnableTreeColliders; }
    void SetEnableTreeColliders(bool enable) { m_EnableTreeColliders = enable; }
    const Vector3f& GetInverseSize() const { return m_InverseSize; }
    size_t GetTreeActorSlotCount() const { return m_TreeActors.size(); }
    size_t GetTreeActorCount() const;
    PxRigidStatic* GetTreeActor(size_t slot) const { return m_TreeActors[slot]; }
    bool IsLinked() const { return m_Link.IsInList(); }

    // The tree grid's cells per side for a number of trees: the integer part of
    // sqrt(n / 64) + (1 - 2^-24) in single precision.
    static int TreeGridSide(size_t treeCount);

private:
    // The node in the heightmap's collider list; a height edit rebuilds the owner.
    class Link : public TerrainColliderLink
    {
    public:
        explicit Link(TerrainCollider& owner) : m_Owner(owner) {}
        void RecreateShape(void*) override { m_Owner.Create(nullptr); }
    private:
        TerrainCollider& m_Owner;
    };

    void CreateTreeColliders(TerrainData& data);
    void ReleaseTreeActors();
    static void OnTerrainChanged(void* receiver, int messageIndex, MessageData& data);

    PPtr<TerrainData> m_TerrainData;
    bool m_EnableTreeColliders;
    Link m_Link;
    dynamic_array<PxRigidStatic*> m_TreeActors;
    Vector3f m_InverseSize;
};

template<class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    transfer.Transfer(m_EnableTreeColliders, "m_EnableTreeColliders");
}

void RegisterTerrainColliderClass();
