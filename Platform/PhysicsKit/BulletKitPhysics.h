/*
 * Creates the kit's scenes, actors, materials, cloths and meshes, and releases leftovers when it
 * is destroyed. Actors and materials are entered in a list as they are made; the two Forget
 * overloads take them out again, and the destructor empties both lists by releasing from the end.
 * An actor also stores its own index in the list, which makes its removal cheap. Scenes are handed
 * to the caller without being listed, so the destructor does not release them.
 */
#pragma once
// The kit's physics object: it makes scenes, actors, materials and cloths and releases what is left.

#include "Platform/PhysicsKit/BulletKitJoints.h"

namespace bulletkit
{
extern BulletPhysics* gPhysics;

// --- BulletPhysics ---
class BulletPhysics : public PxPhysics
{
public:
    BulletPhysics(BulletFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(foundation), m_Scale(scale) {}
    ~BulletPhysics() override
    {
        // Cloths, joints and actors still alive go with the physics object, after the scenes they were in.
        KitReleaseAllCloth();
        // Each release has to take its object off the list, here and in the loops below, or the
        // loop would never end. Going from the end keeps the index valid while the list shrinks.
        while (gJoints.size() > 0)
            gJoints[gJoints.size() - 1]->self.release();
        gJoints.clear();
        while (m_Actors.size() > 0)
            m_Actors[m_Actors.size() - 1]->release();
        BulletReleaseAllMeshes();
        BulletReleaseAllHeightFields();
        // Materials go last: with no actors left, Forget has no shapes to walk for each of them.
        while (m_Materials.size() > 0)
            m_Materials[m_Materials.size() - 1]->release();
    }
    void release() override
    {
        BulletKitRecord("physics.release()");
        // gPhysics still points here while the destructor runs and is cleared only afterwards.
        // Past this line no member may be touched.
        KitDelete(this);
        gPhysics = nullptr;
    }
    PxScene* createScene(const PxSceneDesc& desc) override
    {
        // The id is taken before the description is checked, so a refused scene uses one up too
        // and the record can name it.
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createScene(scene%u, gravity %g, %g, %g, flags %u, contact blocks %u)", id, desc.gravity.x, desc.gravity.y,
               desc.gravity.z, desc.flags, desc.nbContactDataBlocks);
        if (!desc.isValid())
        {
            m_Foundation.Report(PxErrorCode::eINVALID_PARAMETER, "invalid scene description", __LINE__);
            return nullptr;
        }
        return KitNew<BulletScene>(desc, id);
    }
    PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
                         PxClothFlags flags) override
    {
        BulletKitRecord("physics.createCloth(%u particles)", fabric.getNbParticles());
        return KitCreateCloth(globalPose, fabric, particles, flags);
    }
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose) override
    {
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createRigidDynamic(actor%u)", id);
        // A pose with NaN or infinite parts is replaced by a default-constructed one rather than
        // refused, so the caller still gets an actor.
        BulletRigidDynamic* actor = KitNew<BulletRigidDynamic>(pose.isFinite() ? pose : PxTransform(), id);
        // The size before the push is the index the actor is about to get; Forget relies on it.
        actor->core.physicsSlot = m_Actors.size();
        m_Actors.push_back(actor);
        return actor;
    }
    PxRigidStatic* createRigidStatic(const PxTransform& pose) override
    {
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createRigidStatic(actor%u)", id);
        BulletRigidStatic* actor = KitNew<BulletRigidStatic>(pose.isFinite() ? pose : PxTransform(), id);
        actor->core.physicsSlot = m_Actors.size();
        m_Actors.push_back(actor);
        return actor;
    }
    PxMaterial* createMaterial(float s, float d, float r) override
    {
        const unsigned id = m_Foundation.NextId();
        BulletKitRecord("physics.createMaterial(material%u, %g, %g, %g)", id, s, d, r);
        BulletMaterial* material = KitNew<BulletMaterial>(*this, s, d, r, id);
        m_Materials.push_back(material);
        return material;
    }
    PxConvexMesh* createConvexMesh(PxInputStream& stream) override { return BulletReadConvexMesh(stream); }
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream) override { return BulletReadTriangleMesh(stream); }
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc) override { return BulletCreateHeightField(desc); }
    PxU32 getNbMaterials() const override { return (PxU32)m_Materials.size(); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start) const override
    {
        PxU32 n = 0;
        // Copies at most `size` entries from `start` on: with 5 materials, start 3 and size 10, it
        // writes 2 and returns 2. A start past the end returns 0.
        for (PxU32 i = start; i < (PxU32)m_Materials.size() && n < size; ++i)
            buffer[n++] = m_Materials[i];
        return n;
    }
    const PxTolerancesScale& getTolerancesScale() const override { return m_Scale; }
    PxFoundation& getFoundation() override { return m_Foundation; }
    // Walks every shape of every listed actor, so that none keeps a pointer to the material, then
    // lets each actor work out its friction again from what remains.
    void Forget(BulletMaterial* material)
    {
        m_Materials.remove(material);
        for (int i = 0; i < m_Actors.size(); ++i)
        {
            ActorCore& core = CoreOf(*m_Actors[i]);
            for (int j = 0; j < core.shapes.size(); ++j)
                core.shapes[j]->DropMaterial(material);
            core.UpdateFrictionFromMaterial();
        }
    }
    // The last actor takes the place of the one that goes, as a removal from the array would do,
    // without a search.
    void Forget(PxActor* actor)
    {
        ActorCore& core = CoreOf(*actor);
        const int slot = core.physicsSlot, last = m_Actors.size() - 1;
        core.physicsSlot = -1;
        // A slot that does not lead back to this actor is not used; the array is searched instead.
        // The range tests come first so that the array is not read outside its bounds.
        if (slot < 0 || slot > last || m_Actors[slot] != actor)
            return m_Actors.remove(actor);
        // With 5 actors and slot 1 leaving, the actor at 4 moves to 1 and is told its new slot
        // before the list shrinks to 4. If the last actor leaves, it is written over itself and
        // popped.
        m_Actors[slot] = m_Actors[last];
        CoreOf(*m_Actors[slot]).physicsSlot = slot;
        m_Actors.pop_back();
    }
    unsigned NextId() { return m_Foundation.NextId(); }

private:
    btAlignedObjectArray<PxActor*> m_Actors;
    BulletFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    btAlignedObjectArray<BulletMaterial*> m_Materials;
};
}  // namespace bulletkit
