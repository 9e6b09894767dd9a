#pragma once
// The joints' shared part: the kit constraint, the joint's description and its common interface.

#include "Platform/PhysicsKit/BulletKitInternal.h"

namespace bulletkit
{
// --- joints ---
// A kit joint keeps its description (actors, frames, thresholds, flags, limits, drive); the scene
// that holds both actors builds its Bullet constraint before a step and rebuilds it when an actor
// changes. Frames given in the actors' frames are mapped into the bodies' inertia frames. Breaking
// is judged after the step from the force and torque the solver applied at the joint's frame.
class BulletJointBase;
extern btAlignedObjectArray<BulletJointBase*> gJoints;

class BulletConstraint : public PxConstraint
{
public:
    explicit BulletConstraint(BulletJointBase& joint) : m_Joint(joint) {}
    void getForce(PxVec3& linear, PxVec3& angular) const override;
    void setMinResponseThreshold(float threshold) override { m_Threshold = threshold; }
    float getMinResponseThreshold() const override { return m_Threshold; }
    PxConstraintFlags getFlags() const override;
private:
    BulletJointBase& m_Joint;
    float m_Threshold = 0.0f;
};

class BulletJointBase
{
public:
    BulletJointBase(PxJoint& self, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1, unsigned id)
        : self(self), constraintObject(*this), id(id)
    {
        actors[0] = a0;
        actors[1] = a1;
        frames[0] = f0;
        frames[1] = f1;
        constraintObject.externalReference = &self;
        ClearFeedback();
        globalSlot = gJoints.size();
        gJoints.push_back(this);
        LinkActors();
    }
    virtual ~BulletJointBase()
    {
        RemoveConstraint();
        delete worldBody;
        UnlinkActors();
        // Out of the list of all joints from its known place; the last one takes it, as Bullet's
        // own removal from a list does (the order of the joints stays what it always was).
        const int last = gJoints.size() - 1;
        if (globalSlot >= 0 && globalSlot <= last && gJoints[globalSlot] == this)
        {
            gJoints.swap(globalSlot, last);
            gJoints[globalSlot]->globalSlot = globalSlot;
            gJoints.pop_back();
        }
        globalSlot = -1;
    }
    // The Bullet constraint for the two bodies and their frames in the bodies' inertia frames.
    virtual btTypedConstraint* Build(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB) = 0;
    // Frames changed in place (no actor change).
    virtual void UpdateFrames(const btTransform& frameA, const btTransform& frameB) = 0;
    // Settings that depend on the step's length (drive impulses).
    virtual void BeforeStep(float) {}
    // A force the joint applies itself rather than through solver rows (on actor 0, at its frame).
    virtual PxVec3 OwnForce() const { return PxVec3(); }
    // After the solve: a joint with projection on moves a body back when its error is too large.
    virtual void Project() {}
    // The linear axes of frame 0 the joint locks (bit i for axis i), whose gap the step closes
    // after moving the bodies.
    virtual unsigned LockedLinearAxes() const { return 0; }
    // Moves the two bodies (as their masses and inertias share it) to close the gap between the
    // frames along the locked linear axes that the step's motion opened, down to what the velocity
    // pass meant to leave of the gap the step began with (its error reduction of it); answers the
    // largest gap it moved.
    float CloseLockedGap();
    // The gaps along the locked linear axes as the step begins, and what the step is to leave.
    void NoteStartGaps(float reduction);

    // An actor's body, or the joint's own fixed body standing for the world (not Bullet's shared
    // one, whose constraint list would outlive the kit's allocator).
    const btRigidBody& BodyOf(int index) const { return const_cast<BulletJointBase*>(this)->BodyOf(index); }
    btRigidBody& BodyOf(int index)
    {
        if (actors[index] != nullptr)
            return *CoreOf(*actors[index]).body;
        if (worldBody == nullptr)
        {
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
            worldBody = new btRigidBody(info);
        }
        return *worldBody;
    }
    // The frame in the body's inertia frame (the world's for no actor).
    btTransform BodyFrame(int index) const
    {
        if (actors[index] == nullptr)
            return ToBt(frames[index]);
        return ToBt(CoreOf(*actors[index]).cmass.getInverse() * frames[index]);
    }
    PxTransform WorldFrame(int index) const
    {
        return actors[index] != nullptr ? actors[index]->getGlobalPose() * frames[index] : frames[index];
    }
    // The rotation of frame 1 relative to frame 0, its twist about X, in (-pi, pi].
    float TwistAngle() const
    {
        const PxQuat relative = WorldFrame(0).q.getConjugate() * WorldFrame(1).q;
        float angle = 2.0f * std::atan2(relative.x, relative.w);
        if (angle > 3.14159265f)
            angle -= 6.28318531f;
        else if (angle <= -3.14159265f)
            angle += 6.28318531f;
        return angle;
    }
    // The scene both actors are in, null when they are not in one scene (or the joint is broken).
    BulletScene* WantedScene() const
    {
        if (flags & PxConstraintFlag::eBROKEN)
            return nullptr;
        BulletScene* scene = nullptr;
        for (PxRigidActor* actor : actors)
        {
            if (actor == nullptr)
                continue;
            BulletScene* own = CoreOf(*actor).scene;
            if (own == nullptr || (scene != nullptr && own != scene))
                return nullptr;
            scene = own;
        }
        return scene;
    }
    void RemoveConstraint();
    // Bullet writes the feedback only for constraints it solves (not those between two bodies it
    // does not move): it starts each step at zero, what an unsolved joint applies.
    void ClearFeedback()
    {
        feedback.m_appliedForceBodyA.setZero();
        feedback.m_appliedTorqueBodyA.setZero();
        feedback.m_appliedForceBodyB.setZero();
        feedback.m_appliedTorqueBodyB.setZero();
    }
    void Sync(BulletScene& scene, float dt);
    void Break() { flags |= PxConstraintFlag::eBROKEN; RemoveConstraint(); }
    bool Involves(const PxRigidActor* actor) const { return actors[0] == actor || actors[1] == actor; }
    void MarkRebuild() { rebuild = true; }
    // The joint enters (leaves) its actors' lists of joints.
    void LinkActors();
    void UnlinkActors();
    // Actor `index` is gone: the slot holds the world from now on (its list is the caller's to clear).
    void ForgetActor(int index)
    {
        actors[index] = nullptr;
        actorSlots[index] = -1;
    }

    PxJoint& self;
    BulletConstraint constraintObject;
    unsigned id;
    PxRigidActor* actors[2];
    PxTransform frames[2];
    float breakForce = 3.40282347e38f, breakTorque = 3.40282347e38f;
    PxConstraintFlags flags = 0;
    btTypedConstraint* constraint = nullptr;
    btRigidBody* worldBody = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    btJointFeedback feedback;
    btTransform builtFrames[2];
    float gapTargets[3] = {0, 0, 0};
    bool rebuild = true;
    PxVec3 lastForce, lastTorque;
    // Its place in gJoints and in each actor's list of joints.
    int globalSlot = -1;
    int actorSlots[2] = {-1, -1};
};

// The joint's common interface over the description; Interface is the kit joint kind.
template<class Interface>
class BulletJoint : public Interface, public BulletJointBase
{
public:
    BulletJoint(PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1, unsigned id)
        : BulletJointBase(*this, a0, f0, a1, f1, id)
    {
    }
    void release() override
    {
        BulletKitRecord("joint%u.release()", id);
        KitDelete(this);
    }
    void setActors(PxRigidActor* a0, PxRigidActor* a1) override
    {
        BulletKitRecord("joint%u.setActors(%s, %s)", id, a0 != nullptr ? "actor" : "world", a1 != nullptr ? "actor" : "world");
        if (a0 == a1 && a0 != nullptr)
            return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "a joint needs two different actors", __LINE__);
        UnlinkActors();
        actors[0] = a0;
        actors[1] = a1;
        LinkActors();
        rebuild = true;
        WakeActors();
    }
    void getActors(PxRigidActor*& a0, PxRigidActor*& a1) const override
    {
        a0 = actors[0];
        a1 = actors[1];
    }
    void setLocalPose(PxU32 index, const PxTransform& pose) override
    {
        BulletKitRecord("joint%u.setLocalPose(%u, %g, %g, %g; %g, %g, %g, %g)", id, index, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y,
               pose.q.z, pose.q.w);
        if (index > 1 || !pose.isFinite())
            return gFoundation->Report(PxErrorCode::eINVALID_PARAMETER, "invalid joint frame", __LINE__);
        frames[index] = pose;
    }
    PxTransform getLocalPose(PxU32 index) const override { return frames[index > 1 ? 1 : index]; }
    void setBreakForce(float force, float torque) override
    {
        BulletKitRecord("joint%u.setBreakForce(%g, %g)", id, force, torque);
        breakForce = force;
        breakTorque = torque;
    }
    void getBreakForce(float& force, float& torque) const override
    {
        force = breakForce;
        torque = breakTorque;
    }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value) override
    {
        BulletKitRecord("joint%u.setConstraintFlag(%d, %d)", id, (int)flag, (int)value);
        const PxConstraintFlags before = flags;
        flags = value ? (flags | flag) : (flags & ~(PxU32)flag);
        // Bullet decides at insertion whether the two bodies collide.
        if ((before ^ flags) & PxConstraintFlag::eCOLLISION_ENABLED)
            rebuild = true;
    }
    PxConstraintFlags getConstraintFlags() const override { return flags; }
    PxConstraint* getConstraint() const override { return const_cast<BulletConstraint*>(&constraintObject); }

protected:
    void WakeActors()
    {
        for (PxRigidActor* actor : actors)
            if (actor != nullptr && CoreOf(*actor).dynamic)
                CoreOf(*actor).body->activate(true);
    }
};
}  // namespace bulletkit
