/*
 * Simulates cloth on the CPU behind the PhysX cloth interfaces. PxClothFabricCreate turns a
 * triangle mesh into a shared fabric of distance constraints in three phases plus tethers, and
 * each cloth holds particles that are moved against such a fabric. KitStepCloth drives one cloth:
 * the time step is cut into iterations, and each one moves the frame, integrates the particles,
 * solves the fabric, then applies collision, separation and motion constraints in that order.
 * Particle positions are local to the cloth's pose. Fabrics count the cloths using them, and two
 * global lists let KitReleaseAllCloth destroy whatever is left, cloths before fabrics.
 */
#include "Platform/PhysicsKit/ClothKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
void* KitAllocate(size_t bytes)
{
    return PxGetFoundation()->getAllocatorCallback().allocate(bytes, "Cloth", __FILE__, __LINE__);
}
void KitFree(void* block)
{
    // Null is accepted, so an array that never allocated can be destroyed and can grow for the
    // first time without a special case.
    if (block != nullptr)
        PxGetFoundation()->getAllocatorCallback().deallocate(block);
}
void Report(PxErrorCode::Enum code, const char* message, int line)
{
    // Messages are dropped when no foundation exists or when its error level masks out this code.
    if (PxFoundation* foundation = PxGetFoundation())
        if ((static_cast<int>(code) & static_cast<int>(foundation->getErrorLevel())) != 0)
            foundation->getErrorCallback().reportError(code, message, "ClothKit.cpp", line);
}

// A flat array of plain records in the foundation's memory.
template<class T>
class KitArray
{
public:
    // Elements are moved with memcpy and no constructor or destructor runs on them, so T must be
    // trivially copyable. Memory comes from the foundation, which must still exist when the array
    // is destroyed.
    KitArray() {}
    KitArray(const KitArray&) = delete;
    KitArray& operator=(const KitArray&) = delete;
    ~KitArray() { KitFree(m_Data); }
    PxU32 size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](PxU32 i) { return m_Data[i]; }
    const T& operator[](PxU32 i) const { return m_Data[i]; }
    // Keeps the block, so refilling to the same size does not allocate again.
    void clear() { m_Size = 0; }
    void reserve(PxU32 n)
    {
        if (n <= m_Capacity)
            return;
        // The new block is filled before the old one is freed. Elements past m_Size stay
        // uninitialised.
        T* grown = static_cast<T*>(KitAllocate(sizeof(T) * n));
        if (m_Size != 0)
            std::memcpy(static_cast<void*>(grown), m_Data, sizeof(T) * m_Size);
        KitFree(m_Data);
        m_Data = grown;
        m_Capacity = n;
    }
    // Elements added by growing hold raw memory until the caller writes them. Shrinking keeps the
    // capacity and leaves the dropped elements in place.
    void resize(PxU32 n)
    {
        reserve(n);
        m_Size = n;
    }
    // Capacity goes 0, 8, 16, 32 and so on, which keeps the average cost of an append constant.
    // The value must not lie inside this array, because growing frees the old block before the
    // value is read.
    void push_back(const T& value)
    {
        if (m_Size == m_Capacity)
            reserve(m_Capacity < 8 ? 8 : m_Capacity * 2);
        m_Data[m_Size++] = value;
    }
    void assign(const T* values, PxU32 n)
    {
        resize(n);
        if (n != 0)
            std::memcpy(static_cast<void*>(m_Data), values, sizeof(T) * n);
    }

private:
    T* m_Data = nullptr;
    PxU32 m_Size = 0, m_Capacity = 0;
};

template<class T, class... Args>
T* KitNewObject(Args&&... args)
{
    // Placement new into foundation memory. Such an object has to be destroyed through
    // KitDeleteObject, not with delete.
    return new (KitAllocate(sizeof(T))) T(static_cast<Args&&>(args)...);
}
template<class T>
void KitDeleteObject(T* object)
{
    // The pointer must have the type the object was created as: with several bases, a base pointer
    // can differ from the start of the block that KitFree needs.
    object->~T();
    KitFree(object);
}

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The per-iteration share of a stiffness given per 1/10 s, so a cloth behaves alike at any frequency.
inline float IterationStiffness(float stiffness, float iterationDt)
{
    const float k = Clamp01(stiffness);
    if (k >= 1.0f)
        return 1.0f;
    // What remains of the error shrinks by (1 - k) per 1/10 s however that time is cut up. With
    // stiffness 0.5 and 1/60 s iterations the exponent is 1/6, giving about 0.109 per iteration,
    // and six of them leave 0.891^6 = 0.5 of the error.
    return 1.0f - std::pow(1.0f - k, iterationDt * 10.0f);
}

// Holds two particles of a fabric at a distance. Used for stretch along mesh edges and for bending
// across them.
struct FabricConstraint
{
    PxU32 first, second;
    float restLength;
};

class KitClothFabric;
class KitCloth;
// Every living fabric and cloth, entered by its constructor and removed by its destructor. A list
// is null whenever it would be empty, and the loops in KitReleaseAllCloth end on that.
KitArray<KitClothFabric*>* gFabrics = nullptr;
KitArray<KitCloth*>* gCloths = nullptr;

template<class T>
void Forget(KitArray<T*>*& list, T* item)
{
    // Takes the item out by moving the last entry into its place, so the order of the list is not
    // kept. The list itself is freed with its last entry, which leaves no memory behind in the
    // foundation.
    if (list == nullptr)
        return;
    for (PxU32 i = 0; i < list->size(); ++i)
        if ((*list)[i] == item)
        {
            (*list)[i] = (*list)[list->size() - 1];
            list->resize(list->size() - 1);
            break;
        }
    if (list->empty())
    {
        KitDeleteObject(list);
        list = nullptr;
    }
}
template<class T>
void Remember(KitArray<T*>*& list, T* item)
{
    // The list is created on first use, because the foundation that supplies its memory need not
    // exist at static initialisation.
    if (list == nullptr)
        list = KitNewObject<KitArray<T*> >();
    list->push_back(item);
}

// The cooked mesh, shared by any number of cloths. It is deleted once release() has been called
// and no cloth uses it, whichever happens last.
class KitClothFabric : public PxClothFabric
{
public:
    // Phases in solving order: vertical, horizontal (stretch), bending.
    enum { kPhaseCount = 3 };
    PxU32 particleCount = 0;
    KitArray<FabricConstraint> constraints;
    // One past the last constraint of each phase. With 10 vertical, 6 horizontal and 4 bending
    // constraints this is {10, 16, 20}.
    PxU32 phaseEnd[kPhaseCount] = {0, 0, 0};
    // Per particle: the anchor it is tethered to (~0: none) and the rest distance.
    KitArray<PxU32> tetherAnchor;
    KitArray<float> tetherLength;
    // Number of particles whose anchor is not ~0. Zero lets the solver skip the tether pass.
    PxU32 tetherCount = 0;
    int users = 0;
    bool released = false;

    KitClothFabric() { Remember(gFabrics, this); }
    ~KitClothFabric() override { Forget(gFabrics, this); }
    void release() override
    {
        // With cloths still attached this just records the request, and the last Unuse() does the
        // deletion.
        released = true;
        if (users == 0)
            KitDeleteObject(this);
    }
    void Unuse()
    {
        // May delete this object, so the caller must not touch the fabric afterwards.
        if (--users == 0 && released)
            KitDeleteObject(this);
    }
    PxU32 getNbParticles() const override { return particleCount; }
    PxU32 getNbPhases() const override { return kPhaseCount; }
    PxClothFabricPhaseType::Enum getPhaseType(PxU32 phase) const override
    {
        static const PxClothFabricPhaseType::Enum kTypes[kPhaseCount] = {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL,
                                                                         PxClothFabricPhaseType::eBENDING};
        return phase < kPhaseCount ? kTypes[phase] : PxClothFabricPhaseType::eINVALID;
    }
    // Constraints are not grouped into sets, so each one is reported as a set of its own.
    PxU32 getNbSets() const override { return constraints.size(); }
    PxU32 getNbTethers() const override { return tetherCount; }
};

// One simulated cloth. Velocity is not stored: it is the difference between m_Current and
// m_Previous, so whatever moves one of them and not the other also changes the speed. The object
// is its own PxClothParticleData, which lets lockParticleData() return it without allocating.
class KitCloth : public PxCloth, public PxClothParticleData
{
public:
    KitCloth(const PxTransform& pose, KitClothFabric& fabric, const PxClothParticle* particles, PxClothFlags flags)
        : m_Fabric(&fabric), m_Pose(pose), m_Target(pose), m_Flags(flags)
    {
        // Counted here and given back by Unuse() in the destructor, so the fabric outlives this
        // cloth even if it is released in between.
        ++fabric.users;
        m_Current.assign(particles, fabric.particleCount);
        // Both arrays start out equal, so the cloth begins at rest.
        m_Previous.assign(particles, fabric.particleCount);
        Remember(gCloths, this);
    }
    ~KitCloth() override
    {
        Forget(gCloths, this);
        // Comes last because it may delete the fabric.
        m_Fabric->Unuse();
    }

    // PxActor
    void release() override
    {
        // The scene has to let go of the actor while it still exists.
        if (m_Scene != nullptr)
            m_Scene->removeActor(*this, false);
        KitDeleteObject(this);
    }
    PxActorType::Enum getType() const override { return PxActorType::eCLOTH; }
    PxU32 getConcreteType() const override { return PxConcreteType::eCLOTH; }
    PxScene* getScene() const override { return m_Scene; }
    void setActorFlag(PxActorFlag::Enum flag, bool value) override { m_ActorFlags = value ? (m_ActorFlags | flag) : (m_ActorFlags & ~PxU32(flag)); }
    PxActorFlags getActorFlags() const override { return m_ActorFlags; }

    // PxCloth
    PxClothFabric* getFabric() const override { return m_Fabric; }
    PxU32 getNbParticles() const override { return m_Current.size(); }
    PxClothParticleData* lockParticleData(PxU32) override
    {
        // One lock at a time: a second call gets null until unlock(). The pointers handed out lead
        // straight into the cloth's arrays, so writes take effect without being copied back.
        if (m_Locked)
            return nullptr;
        m_Locked = true;
        particles = m_Current.data();
        previousParticles = m_Previous.data();
        return this;
    }
    void unlock() override { m_Locked = false; }
    void setParticles(const PxClothParticle* current, const PxClothParticle* previous) override
    {
        const PxU32 n = m_Current.size();
        // Null for current keeps the present positions. Null for previous copies the current ones,
        // which stops the particles. Arrays that are given must hold one entry per particle.
        // memmove is used because the source may be the cloth's own memory, obtained from
        // lockParticleData().
        if (current != nullptr)
            std::memmove(static_cast<void*>(m_Current.data()), current, sizeof(PxClothParticle) * n);
        std::memmove(static_cast<void*>(m_Previous.data()), previous != nullptr ? previous : m_Current.data(), sizeof(PxClothParticle) * n);
        wakeUp();
    }
    // A teleport: with pose and target equal, the next Step sees no frame motion and the particles
    // are carried along without inertia.
    void setGlobalPose(const PxTransform& pose) override { m_Pose = m_Target = pose; }
    PxTransform getGlobalPose() const override { return m_Pose; }
    void setTargetPose(const PxTransform& pose) override
    {
        // Compared with the present pose, so sending an unchanged target again does not keep the
        // cloth awake. The movement itself is spread over the iterations of the next Step.
        if (!(pose.p == m_Pose.p) || !(pose.q == m_Pose.q))
            wakeUp();
        m_Target = pose;
    }
    // Jumps to the target at once, so that motion produces no inertia in the next Step.
    void clearInterpolation() override { m_Pose = m_Target; }

    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) override { SetSpheres(m_Motion, constraints); }
    bool getMotionConstraints(PxClothParticleMotionConstraint* buffer) const override
    {
        // Without constraints the buffer is left untouched. Otherwise it must have room for
        // getNbMotionConstraints() entries.
        if (m_Motion.empty())
            return false;
        std::memcpy(buffer, m_Motion.data(), sizeof(PxClothParticleMotionConstraint) * m_Motion.size());
        return true;
    }
    PxU32 getNbMotionConstraints() const override { return m_Motion.size(); }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) override { SetSpheres(m_Separation, constraints); }
    PxU32 getNbSeparationConstraints() const override { return m_Separation.size(); }

    void setCollisionSpheres(const PxClothCollisionSphere* spheres, PxU32 count) override
    {
        // Null spheres count as none, which then drops all capsules too.
        m_Spheres.assign(spheres, spheres != nullptr ? count : 0);
        // Capsules naming spheres that are gone are dropped.
        PxU32 kept = 0;
        // Compacts the pairs in place; kept never passes i, so nothing is overwritten before it is
        // read. With four spheres left, the pairs (0,1), (1,4), (2,3) become (0,1), (2,3).
        for (PxU32 i = 0; i + 1 < m_Capsules.size(); i += 2)
            if (m_Capsules[i] < m_Spheres.size() && m_Capsules[i + 1] < m_Spheres.size())
            {
                m_Capsules[kept++] = m_Capsules[i];
                m_Capsules[kept++] = m_Capsules[i + 1];
            }
        m_Capsules.resize(kept);
    }
    PxU32 getNbCollisionSpheres() const override { return m_Spheres.size(); }
    void addCollisionCapsule(PxU32 first, PxU32 second) override
    {
        // Spheres must be set before the capsules that join them. Together with the filtering in
        // setCollisionSpheres() this keeps every stored index in range, and PushOut() relies on
        // that without checking.
        if (first >= m_Spheres.size() || second >= m_Spheres.size())
            return Report(PxErrorCode::eINVALID_PARAMETER, "collision capsule names a sphere the cloth does not have", __LINE__);
        m_Capsules.push_back(first);
        m_Capsules.push_back(second);
    }
    PxU32 getNbCollisionCapsules() const override { return m_Capsules.size() / 2; }
    void getCollisionData(PxClothCollisionSphere* spheres, PxU32* capsules) const override
    {
        // Either pointer may be null to skip that part. The buffers must hold
        // getNbCollisionSpheres() spheres and two indices for each capsule.
        if (spheres != nullptr && !m_Spheres.empty())
            std::memcpy(spheres, m_Spheres.data(), sizeof(PxClothCollisionSphere) * m_Spheres.size());
        if (capsules != nullptr && !m_Capsules.empty())
            std::memcpy(capsules, m_Capsules.data(), sizeof(PxU32) * m_Capsules.size());
    }
    void setVirtualParticles(PxU32 count, const PxU32* indices, PxU32 weightCount, const PxVec3* weights) override
    {
        m_Virtual.clear();
        // The weights are replaced first because the indices below are checked against the new
        // table. Null weights leave it empty, so each virtual particle is then rejected with a
        // report.
        m_VirtualWeights.assign(weights, weights != nullptr ? weightCount : 0);
        if (indices == nullptr)
            return;
        m_Virtual.reserve(count * 4);
        for (PxU32 i = 0; i < count; ++i)
        {
            // Four numbers per virtual particle: three particle indices and the index of its
            // weight triple.
            const PxU32* v = indices + i * 4;
            if (v[0] >= m_Current.size() || v[1] >= m_Current.size() || v[2] >= m_Current.size() || v[3] >= m_VirtualWeights.size())
            {
                Report(PxErrorCode::eINVALID_PARAMETER, "virtual particle names a particle or weight the cloth does not have", __LINE__);
                continue;
            }
            for (int k = 0; k < 4; ++k)
                m_Virtual.push_back(v[k]);
        }
    }
    PxU32 getNbVirtualParticles() const override { return m_Virtual.size() / 4; }

    void setExternalAcceleration(const PxVec3& a) override
    {
        if (a != m_ExternalAcceleration)
            wakeUp();
        m_ExternalAcceleration = a;
    }
    PxVec3 getExternalAcceleration() const override { return m_ExternalAcceleration; }
    // Clamping keeps 1 - damping at zero or above, as Step raises it to a fractional power.
    void setDampingCoefficient(const PxVec3& d) override { m_Damping = PxVec3(Clamp01(d.x), Clamp01(d.y), Clamp01(d.z)); }
    PxVec3 getDampingCoefficient() const override { return m_Damping; }
    void setFrictionCoefficient(float f) override { m_Friction = Clamp01(f); }
    float getFrictionCoefficient() const override { return m_Friction; }
    // Zero turns the weighting off. Negative values are raised to zero so that the divisor in
    // Collide() stays at least 1.
    void setCollisionMassScale(float s) override { m_CollisionMassScale = s < 0.0f ? 0.0f : s; }
    float getCollisionMassScale() const override { return m_CollisionMassScale; }
    void setInertiaScale(float s) override { m_InertiaScale = s; }
    float getInertiaScale() const override { return m_InertiaScale; }
    void setSolverFrequency(float f) override { m_SolverFrequency = f < 1.0f ? 1.0f : f; }
    float getSolverFrequency() const override { return m_SolverFrequency; }
    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) override
    {
        // m_Stretch is indexed directly by the type, so values outside the enum's range are
        // ignored.
        if (type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT)
            m_Stretch[type] = config;
    }
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const override
    {
        return type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT ? m_Stretch[type] : PxClothStretchConfig();
    }
    void setTetherConfig(const PxClothTetherConfig& config) override { m_Tether = config; }
    PxClothTetherConfig getTetherConfig() const override { return m_Tether; }
    void setClothFlag(PxClothFlag::Enum flag, bool value) override { m_Flags = value ? (m_Flags | flag) : (m_Flags & ~PxU32(flag)); }
    PxClothFlags getClothFlags() const override { return m_Flags; }

    void setSleepLinearVelocity(float v) override { m_SleepVelocity = v; }
    float getSleepLinearVelocity() const override { return m_SleepVelocity; }
    bool isSleeping() const override { return m_Sleeping; }
    // m_StillTime is left alone here. wakeUp() clears it, so a woken cloth has to be still for the
    // full delay again.
    void putToSleep() override { m_Sleeping = true; }
    void wakeUp() override
    {
        m_Sleeping = false;
        m_StillTime = 0.0f;
    }

    PxBounds3 getWorldBounds(float inflation) const override
    {
        PxBounds3 box;
        const PxU32 n = m_Current.size();
        if (n == 0)
        {
            box.minimum = box.maximum = m_Pose.p;
            return box;
        }
        // Seeds beyond any expected coordinate, so the first particle sets both corners.
        PxVec3 lo(1e30f), hi(-1e30f);
        for (PxU32 i = 0; i < n; ++i)
        {
            const PxVec3 w = m_Pose.transform(m_Current[i].pos);
            lo = PxVec3(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
            hi = PxVec3(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
        }
        // The inflation is a factor on the half extents, not a margin: 1 gives the exact box. An x
        // range of 2 to 6 with 1.5 has centre 4 and half extent 3, giving 1 to 7.
        const PxVec3 c = (lo + hi) * 0.5f, e = (hi - lo) * (0.5f * inflation);
        box.minimum = c - e;
        box.maximum = c + e;
        return box;
    }

    void Step(float dt, const PxVec3& gravity);
    PxScene* m_Scene = nullptr;

private:
    void SetSpheres(KitArray<PxClothParticleMotionConstraint>& list, const PxClothParticleMotionConstraint* values)
    {
        // Null removes the constraints, and wakes the cloth if there were some.
        if (values == nullptr)
        {
            if (!list.empty())
                wakeUp();
            list.clear();
            return;
        }
        const PxU32 n = m_Current.size();
        // Wakes the cloth just when the bytes differ, so a caller may send the same constraints
        // every frame and the cloth can still fall asleep. The size test comes first, which keeps
        // memcmp from reading past a shorter list.
        if (list.size() != n || std::memcmp(list.data(), values, sizeof(*values) * n) != 0)
            wakeUp();
        list.assign(values, n);
    }
    void MoveFrame(const PxTransform& from, const PxTransform& to);
    void SolvePhases(float iterationDt);
    void Collide(float iterationDt);
    // Pushes p out of every sphere and capsule; answers whether it moved, and the normal of the last push.
    bool PushOut(PxVec3& p, PxVec3& normal) const;

    KitClothFabric* m_Fabric;
    KitArray<PxClothParticle> m_Current, m_Previous;
    KitArray<PxClothParticleMotionConstraint> m_Motion, m_Separation;
    KitArray<PxClothCollisionSphere> m_Spheres;
    // Pairs of indices into m_Spheres, one pair per capsule.
    KitArray<PxU32> m_Capsules;
    // Groups of four: three particles and an index into m_VirtualWeights.
    KitArray<PxU32> m_Virtual;
    KitArray<PxVec3> m_VirtualWeights;
    // The virtual particles' changes to each particle within one collision pass (scratch).
    KitArray<PxClothParticle> m_VirtualDelta;
    // With a collision mass scale: each particle's weight factor in the next fabric solve, 1 over
    // (1 + scale x the speed at which the last collision pushed it out), 1 without a push.
    KitArray<float> m_CollisionWeights;
    // m_Pose is the frame the particle positions refer to now, m_Target the frame the next Step
    // ends in.
    PxTransform m_Pose, m_Target;
    PxVec3 m_ExternalAcceleration;
    PxVec3 m_Damping;
    float m_Friction = 0.0f;
    float m_CollisionMassScale = 0.0f;
    float m_InertiaScale = 1.0f;
    float m_SolverFrequency = 60.0f;
    PxClothStretchConfig m_Stretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig m_Tether;
    PxClothFlags m_Flags;
    PxActorFlags m_ActorFlags = 0;
    float m_SleepVelocity = 0.0f;
    // Seconds in a row, summed over Steps, that the cloth has been slower than m_SleepVelocity.
    float m_StillTime = 0.0f;
    bool m_Sleeping = false;
    bool m_Locked = false;
};

// How long every particle must stay below the sleep velocity before the cloth sleeps.
const float kSleepAfterSeconds = 0.25f;

PxQuat Slerp(const PxQuat& a, PxQuat b, float t)
{
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation. Flipping one makes the blend take the shorter way round.
    if (cosine < 0.0f)
    {
        b = PxQuat(-b.x, -b.y, -b.z, -b.w);
        cosine = -cosine;
    }
    float wa = 1.0f - t, wb = t;
    // For nearly equal rotations the sine in the divisor approaches zero, so the plain linear
    // weights are kept. The result is normalised below in either case.
    if (cosine < 0.9995f)
    {
        const float angle = std::acos(cosine), s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    PxQuat q(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
    const float m = q.magnitude();
    return m > 0.0f ? PxQuat(q.x / m, q.y / m, q.z / m, q.w / m) : PxQuat();
}

// The frame moved from `from` to `to`: free particles keep the inertia scale's share of their world
// place (current and previous alike, so their world velocity is kept by that share too).
void KitCloth::MoveFrame(const PxTransform& from, const PxTransform& to)
{
    const float s = m_InertiaScale;
    if (s == 0.0f || ((from.p == to.p) && (from.q == to.q)))
        return;
    // Turns coordinates of the old frame into those of the new one for the same world point.
    const PxTransform delta = to.getInverse() * from;
    const PxU32 n = m_Current.size();
    PxClothParticle* cur = m_Current.data();
    PxClothParticle* prev = m_Previous.data();
    for (PxU32 i = 0; i < n; ++i)
    {
        // Fixed particles keep their local position and so follow the frame rigidly.
        if (cur[i].invWeight == 0.0f)
            continue;
        // Scale 1 leaves the particle where it was in the world, scale 0 carries it with the
        // frame. If the frame moves from x = 0 to 1 with scale 0.25, local x = 5 becomes 5 + (4 -
        // 5) * 0.25 = 4.75, which is 5.75 in the world, between 5 and 6.
        cur[i].pos += (delta.transform(cur[i].pos) - cur[i].pos) * s;
        prev[i].pos += (delta.transform(prev[i].pos) - prev[i].pos) * s;
    }
}

void KitCloth::SolvePhases(float h)
{
    PxClothParticle* x = m_Current.data();
    const FabricConstraint* c = m_Fabric->constraints.data();
    static const PxClothFabricPhaseType::Enum kTypes[KitClothFabric::kPhaseCount] = {
        PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL, PxClothFabricPhaseType::eBENDING};
    // The factors come from the Collide() of an earlier iteration. Before the first such pass the
    // sizes differ, and the plain weights are used.
    const bool weighted = m_CollisionMassScale > 0.0f && !m_Spheres.empty() && m_CollisionWeights.size() == m_Current.size();
    const float* factor = m_CollisionWeights.data();
    PxU32 begin = 0;
    for (int phase = 0; phase < KitClothFabric::kPhaseCount; ++phase)
    {
        const PxU32 end = m_Fabric->phaseEnd[phase];
        const PxClothStretchConfig& config = m_Stretch[kTypes[phase]];
        // Stiffness and multiplier are combined and clamped to 0..1, then scaled to this
        // iteration's length. A phase with zero stiffness is skipped.
        const float k = IterationStiffness(config.stiffness * config.stiffnessMultiplier, h);
        if (k > 0.0f)
            for (PxU32 i = begin; i < end; ++i)
            {
                // Each constraint works on positions already corrected by those before it, so the
                // order of the constraints affects the result.
                PxClothParticle& a = x[c[i].first];
                PxClothParticle& b = x[c[i].second];
                const float wa = weighted ? a.invWeight * factor[c[i].first] : a.invWeight;
                const float wb = weighted ? b.invWeight * factor[c[i].second] : b.invWeight;
                const float wsum = wa + wb;
                // Neither end can move, and the division below would be by zero.
                if (wsum == 0.0f)
                    continue;
                const PxVec3 d = b.pos - a.pos;
                const float len2 = d.dot(d);
                // Coinciding particles give no direction to push along.
                if (len2 < 1e-20f)
                    continue;
                const float len = std::sqrt(len2);
                // The length error is split by weight. With k = 1, rest length 1, length 1.2 and
                // both weights 1, the scale is 0.2 / (1.2 * 2), so each end moves 0.1 and the
                // length becomes 1. A fixed end has weight 0 and leaves the whole correction to
                // the other.
                const float scale = k * (len - c[i].restLength) / (len * wsum);
                a.pos += d * (scale * wa);
                b.pos += d * (-scale * wb);
            }
        // Has to advance for skipped phases too, or the next phase would solve this one's
        // constraints.
        begin = end;
    }
    // Tethers keep each free particle within its rest distance of its anchor.
    const float kt = IterationStiffness(m_Tether.stiffness, h);
    if (kt > 0.0f && m_Fabric->tetherCount != 0)
    {
        const PxU32* anchor = m_Fabric->tetherAnchor.data();
        const float* length = m_Fabric->tetherLength.data();
        // A limit below 1 would pull particles closer than the cooked distance, so it is raised to
        // 1.
        const float limit = m_Tether.stretchLimit < 1.0f ? 1.0f : m_Tether.stretchLimit;
        const PxU32 n = m_Current.size();
        for (PxU32 i = 0; i < n; ++i)
        {
            if (anchor[i] == ~0u || x[i].invWeight == 0.0f)
                continue;
            const PxVec3 d = x[i].pos - x[anchor[i]].pos;
            const float len2 = d.dot(d), rest = length[i] * limit;
            // Works in one direction only: slack tethers do nothing.
            if (len2 <= rest * rest)
                continue;
            const float len = std::sqrt(len2);
            // Only the tethered end is moved. With length 2, limit 1.1 and kt = 0.5, a particle at
            // distance 2.5 exceeds 2.2 by 0.3 and is pulled in by 0.15, to 2.35.
            x[i].pos += d * (-kt * (len - rest) / len);
        }
    }
}

bool KitCloth::PushOut(PxVec3& p, PxVec3& normal) const
{
    // One pass over the spheres, then one over the capsules. Each shape tests the point as the
    // earlier ones left it. When nothing is hit, normal is not written.
    bool moved = false;
    const PxClothCollisionSphere* s = m_Spheres.data();
    for (PxU32 i = 0; i < m_Spheres.size(); ++i)
    {
        const PxVec3 d = p - s[i].pos;
        const float len2 = d.dot(d), r = s[i].radius;
        if (len2 >= r * r)
            continue;
        const float len = std::sqrt(len2);
        // At the very centre there is no outward direction, so up in the cloth's frame is used.
        normal = len > 1e-12f ? d * (1.0f / len) : PxVec3(0.0f, 1.0f, 0.0f);
        p = s[i].pos + normal * r;
        moved = true;
    }
    for (PxU32 i = 0; i + 1 < m_Capsules.size(); i += 2)
    {
        const PxClothCollisionSphere& a = s[m_Capsules[i]];
        const PxClothCollisionSphere& b = s[m_Capsules[i + 1]];
        const PxVec3 axis = b.pos - a.pos;
        const float len2 = axis.dot(axis);
        // Position of the nearest axis point, 0 at the first sphere and 1 at the second after
        // clamping. Two spheres at the same place count as the first one.
        float t = len2 > 1e-20f ? (p - a.pos).dot(axis) / len2 : 0.0f;
        t = Clamp01(t);
        const PxVec3 centre = a.pos + axis * t;
        // The radius tapers linearly along the axis: between radii 1 and 0.5 it is 0.75 halfway.
        const float r = a.radius + (b.radius - a.radius) * t;
        const PxVec3 d = p - centre;
        const float dist2 = d.dot(d);
        if (dist2 >= r * r)
            continue;
        const float dist = std::sqrt(dist2);
        normal = dist > 1e-12f ? d * (1.0f / dist) : PxVec3(0.0f, 1.0f, 0.0f);
        p = centre + normal * r;
        moved = true;
    }
    return moved;
}

// Coulomb friction of one contact: the point's motion over the iteration along the surface is taken
// away while it is at most `friction` times the push depth (the point sticks), else shortened by that
// much (it slides). Returns the change to the point.
PxVec3 FrictionCorrection(const PxVec3& motion, const PxVec3& normal, float depth, float friction)
{
    // Removes the part of the motion along the normal, leaving the slide on the surface.
    const PxVec3 tangential = motion - normal * motion.dot(normal);
    const float length = tangential.magnitude(), limit = friction * depth;
    // With friction 0.5 and depth 0.02 the limit is 0.01: a slide of 0.008 is cancelled, one of
    // 0.03 is cut to 0.02. Zero motion is caught here as well, so the division below has a length
    // above zero.
    if (length <= limit)
        return tangential * -1.0f;
    return tangential * (-limit / length);
}

void KitCloth::Collide(float h)
{
    PxClothParticle* x = m_Current.data();
    const PxClothParticle* prev = m_Previous.data();
    const PxU32 n = m_Current.size();
    const float friction = m_Friction;
    const bool weighing = m_CollisionMassScale > 0.0f;
    if (weighing && m_CollisionWeights.size() != n)
        m_CollisionWeights.resize(n);
    PxVec3 normal;
    for (PxU32 i = 0; i < n; ++i)
    {
        // Reset before the skips below, so that every entry is defined: fixed and untouched
        // particles read 1 in the next solve, and resize() leaves raw memory.
        if (weighing)
            m_CollisionWeights.data()[i] = 1.0f;
        if (x[i].invWeight == 0.0f)
            continue;
        const PxVec3 before = x[i].pos;
        if (!PushOut(x[i].pos, normal))
            continue;
        const float depth = (x[i].pos - before).magnitude();
        // Depth over h is the push-out speed. With scale 2, depth 0.01 and h = 1/60 the speed is
        // 0.6 and the factor 1 / 2.2, about 0.45. The particle then counts as heavier in the next
        // fabric solve, so its neighbours give way more than it does.
        if (weighing)
            m_CollisionWeights.data()[i] = 1.0f / (1.0f + m_CollisionMassScale * depth / h);
        // m_Previous holds the position at the start of this iteration, so the difference is the
        // motion friction acts on.
        if (friction > 0.0f)
            x[i].pos += FrictionCorrection(x[i].pos - prev[i].pos, normal, depth, friction);
    }
    // Virtual particles: each triangle's weighted point is pushed out like a particle, with the same
    // friction on its own motion, and the change is shared among the triangle's free particles so that
    // the point moves by it (each by its weight over the sum of the squared weights). The changes are
    // gathered first and each particle takes the mean of those it got, so the result does not depend on
    // the order of the triangles (which would show as a drift the way the mesh was split).
    const PxU32 virtualCount = m_Virtual.size() / 4;
    if (virtualCount == 0)
        return;
    if (m_VirtualDelta.size() != n)
        m_VirtualDelta.resize(n);
    // Clears both the sums and the counts, as all-zero bits are 0.0f.
    std::memset(static_cast<void*>(m_VirtualDelta.data()), 0, sizeof(PxClothParticle) * n);
    PxClothParticle* gathered = m_VirtualDelta.data();  // the summed change, and in invWeight their count
    bool any = false;
    for (PxU32 v = 0; v < virtualCount; ++v)
    {
        const PxU32* idx = m_Virtual.data() + v * 4;
        const PxVec3& w = m_VirtualWeights[idx[3]];
        const PxClothParticle& a = x[idx[0]];
        const PxClothParticle& b = x[idx[1]];
        const PxClothParticle& c = x[idx[2]];
        const PxVec3 point = a.pos * w.x + b.pos * w.y + c.pos * w.z;
        PxVec3 pushed = point;
        if (!PushOut(pushed, normal))
            continue;
        // Fixed corners take no share. The sum below covers the remaining corners, so these make
        // up for them.
        const float wa = a.invWeight > 0.0f ? w.x : 0.0f, wb = b.invWeight > 0.0f ? w.y : 0.0f, wc = c.invWeight > 0.0f ? w.z : 0.0f;
        const float sum = wa * wa + wb * wb + wc * wc;
        if (sum <= 0.0f)
            continue;
        PxVec3 change = pushed - point;
        if (friction > 0.0f)
        {
            const PxVec3 was = prev[idx[0]].pos * w.x + prev[idx[1]].pos * w.y + prev[idx[2]].pos * w.z;
            change += FrictionCorrection(pushed - was, normal, change.magnitude(), friction);
        }
        // With weights of 1/3 and all corners free the sum is 1/3, so each corner moves by 3 * 1/3
        // = 1 times the change, and so does the point. With one corner fixed the sum is 2/9 and
        // the two others move 1.5 times the change: 2 * 1/3 * 1.5 = 1 again.
        change = change * (1.0f / sum);
        const float share[3] = {wa, wb, wc};
        for (int k = 0; k < 3; ++k)
            if (share[k] > 0.0f)
            {
                gathered[idx[k]].pos += change * share[k];
                gathered[idx[k]].invWeight += 1.0f;
            }
        any = true;
    }
    if (!any)
        return;
    for (PxU32 i = 0; i < n; ++i)
        if (gathered[i].invWeight > 0.0f)
            x[i].pos += gathered[i].pos * (1.0f / gathered[i].invWeight);
}

void KitCloth::Step(float dt, const PxVec3& gravity)
{
    // Written as a negation so that a NaN time step is turned away too.
    if (!(dt > 0.0f) || (m_ActorFlags & PxActorFlag::eDISABLE_SIMULATION))
        return;
    const PxTransform start = m_Pose, end = m_Target;
    if (m_Sleeping)
    {
        // A sleeping cloth goes with its frame.
        m_Pose = end;
        return;
    }
    const PxU32 n = m_Current.size();
    // Rounded up, so an iteration is hardly longer than the solver's period: 1/60 s at 120 Hz
    // gives 2. The small subtraction stops a product such as 1.00001 from costing a second
    // iteration.
    const PxU32 iterations = std::max<PxU32>(1u, static_cast<PxU32>(std::ceil(dt * m_SolverFrequency - 1e-3f)));
    const float h = dt / static_cast<float>(iterations);
    // The flag takes out gravity alone; the external acceleration is added in either case.
    const PxVec3 worldAcceleration = ((m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY) ? PxVec3() : gravity) + m_ExternalAcceleration;
    // Damping is the share of velocity lost per 1/60 s. With 0.2 and h = 1/120 each iteration
    // keeps 0.8^0.5 = 0.894, and two of them keep 0.8.
    const PxVec3 keep(std::pow(1.0f - m_Damping.x, h * 60.0f), std::pow(1.0f - m_Damping.y, h * 60.0f), std::pow(1.0f - m_Damping.z, h * 60.0f));
    PxClothParticle* x = m_Current.data();
    PxClothParticle* prev = m_Previous.data();
    const bool moving = !(start.p == end.p) || !(start.q == end.q);
    PxTransform frame = start;
    float fastest2 = 0.0f;
    for (PxU32 it = 0; it < iterations; ++it)
    {
        if (moving)
        {
            const float t = static_cast<float>(it + 1) / static_cast<float>(iterations);
            // Interpolated from the start pose each time, so errors do not add up. t reaches 1 in
            // the last iteration, and the frame ends at the target.
            const PxTransform next(start.p + (end.p - start.p) * t, Slerp(start.q, end.q, t));
            MoveFrame(frame, next);
            frame = next;
        }
        // Particles live in the cloth's frame, so the world acceleration is rotated into it. Times
        // h squared it is a displacement for one iteration.
        const PxVec3 a = frame.q.rotateInv(worldAcceleration) * (h * h);
        for (PxU32 i = 0; i < n; ++i)
        {
            if (x[i].invWeight == 0.0f)
            {
                // Keeps fixed particles at zero velocity, also after they were moved from outside.
                prev[i].pos = x[i].pos;
                continue;
            }
            const PxVec3 p = x[i].pos;
            // Displacement over the last iteration, with every correction made after integration
            // included. That is how constraints and collisions come to change the velocity.
            const PxVec3 v = p - prev[i].pos;
            prev[i].pos = p;
            x[i].pos = p + PxVec3(v.x * keep.x, v.y * keep.y, v.z * keep.z) + a;
        }
        // Runs before collision, so contacts have the say over the fabric within an iteration. The
        // separation and motion constraints after it can override both.
        SolvePhases(h);
        if (!m_Spheres.empty())
            Collide(h);
        if (!m_Separation.empty())
        {
            const PxClothParticleSeparationConstraint* s = m_Separation.data();
            for (PxU32 i = 0; i < n; ++i)
            {
                if (x[i].invWeight == 0.0f)
                    continue;
                const PxVec3 d = x[i].pos - s[i].pos;
                const float len2 = d.dot(d), r = s[i].radius;
                // Separation spheres keep their particle outside. At the exact centre there is no
                // direction to push, so the particle is left for a later iteration.
                if (len2 >= r * r || len2 < 1e-20f)
                    continue;
                x[i].pos = s[i].pos + d * (r / std::sqrt(len2));
            }
        }
        // Motion constraints last: every particle ends inside its sphere (on its centre for radius 0).
        if (!m_Motion.empty())
        {
            const PxClothParticleMotionConstraint* m = m_Motion.data();
            for (PxU32 i = 0; i < n; ++i)
            {
                // There is no test for fixed particles here, so the motion constraints move those
                // as well.
                const float r = m[i].radius;
                if (r <= 0.0f)
                {
                    x[i].pos = m[i].pos;
                    continue;
                }
                const PxVec3 d = x[i].pos - m[i].pos;
                const float len2 = d.dot(d);
                if (len2 > r * r)
                    x[i].pos = m[i].pos + d * (r / std::sqrt(len2));
            }
        }
        // Only the last iteration is measured, after all its constraints, so the speed is that of
        // the final state relative to the cloth's frame.
        if (it + 1 == iterations)
            for (PxU32 i = 0; i < n; ++i)
            {
                const PxVec3 v = x[i].pos - prev[i].pos;
                fastest2 = std::max(fastest2, v.dot(v));
            }
    }
    m_Pose = m_Target = end;
    const float fastest = std::sqrt(fastest2) / h;
    // Strictly below, so with the default sleep velocity of 0 a cloth does not fall asleep by
    // itself. At 60 steps a second the delay is about 15 steps.
    if (fastest < m_SleepVelocity)
    {
        m_StillTime += dt;
        if (m_StillTime >= kSleepAfterSeconds)
            m_Sleeping = true;
    }
    else
        m_StillTime = 0.0f;
}

// One triangle's view of an edge. Putting the lower index first gives both directions the same
// key: 7 to 3 and 3 to 7 are both 3 << 32 | 7. Sorting then brings the triangles that share an
// edge together.
struct EdgeRecord
{
    uint64_t key;    // lower index << 32 | higher index
    PxU32 opposite;  // the triangle's third particle
    bool operator<(const EdgeRecord& o) const { return key < o.key || (key == o.key && opposite < o.opposite); }
};

struct HeapEntry
{
    float distance;
    PxU32 particle;
    // Reversed because the standard heap functions keep the largest element on top.
    bool operator<(const HeapEntry& o) const { return distance > o.distance; }  // smallest on top
};

const PxVec3& PointAt(const PxClothMeshDesc& desc, PxU32 i)
{
    return *reinterpret_cast<const PxVec3*>(static_cast<const char*>(desc.points.data) + size_t(i) * desc.points.stride);
}

PxU32 IndexAt(const PxClothMeshDesc& desc, PxU32 i)
{
    // i counts corners over the whole mesh: 7 is corner 1 of triangle 2. The stride applies to
    // triangles, while the three indices within one are packed.
    const char* triangle = static_cast<const char*>(desc.triangles.data) + size_t(i / 3) * desc.triangles.stride;
    if (desc.flags & PxMeshFlag::e16_BIT_INDICES)
        return reinterpret_cast<const uint16_t*>(triangle)[i % 3];
    return reinterpret_cast<const PxU32*>(triangle)[i % 3];
}

// Tethers: every free particle to its nearest fixed one, by the shortest path along the mesh edges
// (geodesic) or straight; particles that reach none get no tether.
void CookTethers(KitClothFabric& fabric, const PxClothMeshDesc& desc, const float* invMass, const KitArray<EdgeRecord>& edges,
                 bool geodesic)
{
    const PxU32 n = fabric.particleCount;
    fabric.tetherAnchor.resize(n);
    fabric.tetherLength.resize(n);
    for (PxU32 i = 0; i < n; ++i)
    {
        // Fixed particles start as their own anchors at distance 0. The rest start as unreached,
        // at a distance any real path beats.
        fabric.tetherAnchor[i] = invMass[i] == 0.0f ? i : ~0u;
        fabric.tetherLength[i] = invMass[i] == 0.0f ? 0.0f : 3.4e38f;
    }
    if (!geodesic)
    {
        for (PxU32 i = 0; i < n; ++i)
            if (invMass[i] != 0.0f)
                for (PxU32 j = 0; j < n; ++j)
                    if (invMass[j] == 0.0f)
                    {
                        const PxVec3 d = PointAt(desc, i) - PointAt(desc, j);
                        const float len = d.magnitude();
                        // The strict comparison lets the fixed particle with the lowest index win
                        // a tie.
                        if (len < fabric.tetherLength[i])
                        {
                            fabric.tetherLength[i] = len;
                            fabric.tetherAnchor[i] = j;
                        }
                    }
    }
    else
    {
        // The unique edges as a compressed adjacency list, then one multi-source Dijkstra.
        KitArray<PxU32> start, neighbours;
        start.resize(n + 1);
        std::fill(start.data(), start.data() + n + 1, 0u);
        for (PxU32 e = 0; e < edges.size(); ++e)
            if (e == 0 || edges[e].key != edges[e - 1].key)
            {
                ++start[PxU32(edges[e].key >> 32) + 1];
                ++start[PxU32(edges[e].key & 0xFFFFFFFFu) + 1];
            }
        // Turns the counts into offsets. For the edges 0-1 and 0-2 the counts 0, 2, 1, 1 become 0,
        // 2, 3, 4: particle 0 owns slots 0 and 1, particle 1 slot 2, particle 2 slot 3.
        for (PxU32 i = 0; i < n; ++i)
            start[i + 1] += start[i];
        neighbours.resize(start[n]);
        KitArray<PxU32> fill;
        // A moving write position per particle, so that start keeps the offsets for the search.
        fill.assign(start.data(), n);
        for (PxU32 e = 0; e < edges.size(); ++e)
            if (e == 0 || edges[e].key != edges[e - 1].key)
            {
                const PxU32 a = PxU32(edges[e].key >> 32), b = PxU32(edges[e].key & 0xFFFFFFFFu);
                neighbours[fill[a]++] = b;
                neighbours[fill[b]++] = a;
            }
        KitArray<HeapEntry> heap;
        // All fixed particles start in the heap together, so one search finds the nearest of them
        // for each particle. Without any, the heap is empty and no tethers result.
        for (PxU32 i = 0; i < n; ++i)
            if (invMass[i] == 0.0f)
                heap.push_back({0.0f, i});
        std::make_heap(heap.data(), heap.data() + heap.size());
        while (!heap.empty())
        {
            std::pop_heap(heap.data(), heap.data() + heap.size());
            const HeapEntry top = heap[heap.size() - 1];
            heap.resize(heap.size() - 1);
            // A particle is pushed again whenever its distance improves. Older, longer entries
            // stay in the heap and are dropped here.
            if (top.distance > fabric.tetherLength[top.particle])
                continue;
            for (PxU32 k = start[top.particle]; k < start[top.particle + 1]; ++k)
            {
                const PxU32 next = neighbours[k];
                const float d = top.distance + (PointAt(desc, next) - PointAt(desc, top.particle)).magnitude();
                if (d < fabric.tetherLength[next])
                {
                    fabric.tetherLength[next] = d;
                    // The anchor is inherited along the path, so it names the fixed particle where
                    // the path began.
                    fabric.tetherAnchor[next] = fabric.tetherAnchor[top.particle];
                    heap.push_back({d, next});
                    std::push_heap(heap.data(), heap.data() + heap.size());
                }
            }
        }
    }
    fabric.tetherCount = 0;
    for (PxU32 i = 0; i < n; ++i)
    {
        // Fixed particles were their own anchors only to seed the search; they carry no tether.
        if (invMass[i] == 0.0f || fabric.tetherAnchor[i] == ~0u)
            fabric.tetherAnchor[i] = ~0u;
        else
            ++fabric.tetherCount;
    }
}
}  // namespace

bool PxClothMeshDesc::isValid() const
{
    // Triangles may be missing altogether, and quads are rejected. Whether the indices fit the
    // points is checked by PxClothFabricCreate instead.
    if (points.count == 0 || points.data == nullptr || points.stride < sizeof(PxVec3))
        return false;
    if (invMasses.data != nullptr && invMasses.stride < sizeof(float))
        return false;
    if (quads.count != 0)
        return false;
    // A triangle needs at least 6 bytes with 16-bit indices and 12 with 32-bit ones.
    const PxU32 indexBytes = (flags & PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
    if (triangles.count != 0 && (triangles.data == nullptr || triangles.stride < 3 * indexBytes))
        return false;
    return true;
}

PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravity, bool useGeodesicTether)
{
    if (!desc.isValid())
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "invalid cloth mesh description", __LINE__);
        return nullptr;
    }
    const PxU32 n = desc.points.count;
    const PxU32 indexCount = desc.triangles.count * 3;
    // All indices are checked before the fabric is made, so a rejected mesh allocates nothing and
    // the steps below can index without tests.
    for (PxU32 i = 0; i < indexCount; ++i)
        if (IndexAt(desc, i) >= n)
        {
            Report(PxErrorCode::eINVALID_PARAMETER, "cloth triangle index past the points", __LINE__);
            return nullptr;
        }
    KitClothFabric* fabric = KitNewObject<KitClothFabric>();
    fabric->particleCount = n;
    KitArray<float> invMass;
    invMass.resize(n);
    // Without inverse masses every particle gets 1, so none is fixed and no tethers are cooked.
    for (PxU32 i = 0; i < n; ++i)
        invMass[i] = desc.invMasses.data != nullptr
                         ? *reinterpret_cast<const float*>(static_cast<const char*>(desc.invMasses.data) + size_t(i) * desc.invMasses.stride)
                         : 1.0f;

    // Every triangle edge with its opposite particle; sorted, equal keys are the same edge.
    KitArray<EdgeRecord> edges;
    edges.reserve(indexCount);
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        const PxU32 v[3] = {IndexAt(desc, t * 3), IndexAt(desc, t * 3 + 1), IndexAt(desc, t * 3 + 2)};
        for (int e = 0; e < 3; ++e)
        {
            const PxU32 a = v[e], b = v[(e + 1) % 3], c = v[(e + 2) % 3];
            // A triangle that repeats a corner has an edge without length, which is left out.
            if (a == b)
                continue;
            edges.push_back({(uint64_t(std::min(a, b)) << 32) | std::max(a, b), c});
        }
    }
    // Shared edges must be neighbours both for the loop below and for the adjacency list in
    // CookTethers().
    std::sort(edges.data(), edges.data() + edges.size());

    // Stretch along each edge: vertical when it lies within 45 degrees of gravity, else horizontal;
    // bending between the opposite particles of two triangles sharing an edge.
    const float g = gravity.magnitude();
    const PxVec3 down = g > 0.0f ? gravity * (1.0f / g) : PxVec3();
    KitArray<FabricConstraint> vertical, horizontal, bending;
    for (PxU32 e = 0; e < edges.size(); ++e)
    {
        const PxU32 a = PxU32(edges[e].key >> 32), b = PxU32(edges[e].key & 0xFFFFFFFFu);
        // The first record of an edge makes the stretch constraint, each further one a bending
        // constraint with the record before it. A square of triangles (0,1,2) and (0,2,3) has six
        // records and five edges, giving five stretch constraints and one bending constraint, 1 to
        // 3.
        if (e > 0 && edges[e].key == edges[e - 1].key)
        {
            const PxU32 c = edges[e - 1].opposite, d = edges[e].opposite;
            // Skips triangles with the same third particle, and pairs in which both are fixed and
            // nothing could move.
            if (c != d && (invMass[c] != 0.0f || invMass[d] != 0.0f))
                bending.push_back({c, d, (PointAt(desc, c) - PointAt(desc, d)).magnitude()});
            continue;
        }
        if (invMass[a] == 0.0f && invMass[b] == 0.0f)
            continue;
        const PxVec3 d = PointAt(desc, b) - PointAt(desc, a);
        const float len = d.magnitude();
        // The absolute value is needed because an edge runs from lower to higher index, whichever
        // way that points. With gravity along -y, the edge (1, -2, 0) has 2 against 0.707 * 2.236
        // = 1.58 and is vertical. Edges of zero length go to horizontal.
        const bool isVertical = len > 0.0f && std::fabs(d.dot(down)) >= 0.70710678f * len;
        (isVertical ? vertical : horizontal).push_back({a, b, len});
    }
    fabric->constraints.reserve(vertical.size() + horizontal.size() + bending.size());
    // This order must match phaseEnd and the phase types in getPhaseType() and SolvePhases().
    for (KitArray<FabricConstraint>* phase : {&vertical, &horizontal, &bending})
        for (PxU32 i = 0; i < phase->size(); ++i)
            fabric->constraints.push_back((*phase)[i]);
    fabric->phaseEnd[0] = vertical.size();
    fabric->phaseEnd[1] = vertical.size() + horizontal.size();
    fabric->phaseEnd[2] = fabric->constraints.size();
    CookTethers(*fabric, desc, invMass.data(), edges, useGeodesicTether);
    return fabric;
}

PxCloth* KitCreateCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles, PxClothFlags flags)
{
    if (particles == nullptr || fabric.getNbParticles() == 0)
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "a cloth needs its fabric's particles", __LINE__);
        return nullptr;
    }
    // The cast needs a fabric made by PxClothFabricCreate. The particle array must hold as many
    // entries as the fabric has particles; the cloth copies them. A pose that is not finite is
    // replaced by a default one.
    return KitNewObject<KitCloth>(globalPose.isFinite() ? globalPose : PxTransform(), static_cast<KitClothFabric&>(fabric), particles, flags);
}

// Just stores the pointer, which getScene() reports and release() uses to leave the scene.
void KitSetClothScene(PxCloth& cloth, PxScene* scene) { static_cast<KitCloth&>(cloth).m_Scene = scene; }

void KitStepCloth(PxCloth& cloth, float dt, const PxVec3& gravity) { static_cast<KitCloth&>(cloth).Step(dt, gravity); }

void KitReleaseAllCloth()
{
    // Each release shrinks the list and the last one sets it to null, which ends the loop. Cloths
    // go first because their destructors still reach their fabrics; a fabric already released is
    // deleted with its last cloth.
    while (gCloths != nullptr)
        (*gCloths)[gCloths->size() - 1]->release();
    // Deletes directly, since no cloth is left to use these fabrics. Their destructors take them
    // off the list.
    while (gFabrics != nullptr)
        KitDeleteObject((*gFabrics)[gFabrics->size() - 1]);
}
