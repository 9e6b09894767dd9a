/*
 * Simulates the vertices of a skinned mesh as a kit cloth, in a scene shared by all cloths, and
 * writes the result over the skinned vertices. Initialize builds particles, fabric and collision
 * shapes from the renderer's mesh. In a frame, UpdateFromSkinnedMesh gives the skinned positions
 * to the kit as targets and remembers the buffers, UpdateCloth steps the scene, and
 * ReadBackSimulation blends the particles into those buffers and forgets them. Several render
 * vertices may share one particle, so copies go through m_VertexToParticle. Property setters store
 * their value even without a kit cloth, and ApplyProperties sends them once it exists.
 */
#include "Physics/Cloth.h"

#include "Foundation/Log/Log.h"
#include "Input/TimeManager.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/CollisionMeshExtraction.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Platform/PhysicsKit/ClothKit.h"
#include "Renderers/SkinnedMeshRenderer.h"

#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Cloth, "Cloth", false, true)

const float Cloth::kUnconstrained = 3.4028235e38f;

namespace
{
inline PxVec3 ClothKit(const Vector3f& v) { return PxVec3(v.x, v.y, v.z); }
inline Vector3f ClothEngine(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

// Position and rotation only: the pose carries no scale, so Initialize scales the particles and
// UpdateFromSkinnedMesh scales the distances.
PxTransform ClothRootPose(Transform& root) { return PxTransform(ClothKit(root.GetPosition()), ToKit(root.GetRotation())); }

// The exact comparison of the setters: a NaN always differs.
inline bool ClothDiffers(float a, float b) { return !(a == b); }
inline bool ClothDiffers(const Vector3f& a, const Vector3f& b) { return ClothDiffers(a.x, b.x) || ClothDiffers(a.y, b.y) || ClothDiffers(a.z, b.z); }

float ClothClampZeroToOne(float value)
{
    if (value < 0.0f)
    {
        ErrorString("value must be greater than or equal to 0");
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

// The message is picked for a least value of 0 or 1, the two that the callers pass; another bound
// would need its own text.
float ClothClampAtLeast(float value, float least)
{
    if (value < least)
    {
        ErrorString(least == 0.0f ? "value must be greater than or equal to 0" : "value must be greater than or equal to 1");
        return least;
    }
    return value;
}

void SetClothStretchStiffness(PxCloth& cloth, PxClothFabricPhaseType::Enum type, float stiffness)
{
    // Read first so that the phase's other stretch settings survive the change of stiffness.
    PxClothStretchConfig config = cloth.getStretchConfig(type);
    config.stiffness = stiffness;
    cloth.setStretchConfig(type, config);
}

// The engine's own record of the cloths made, so that the frame's step finds each one's component.
PxScene* gClothScene = nullptr;
// Filled by UpdateCloth, then used and freed by UploadClothVertices.
dynamic_array<SkinnedMeshRenderer*>* gClothRenderers = nullptr;
}  // namespace

Vector3f RandomPointInsideBox(Rand& rand, const Vector3f& extents)
{
    Vector3f v;
    v.z = extents.z * (1.0f - 2.0f * rand.GetFloat());
    v.y = extents.y * (1.0f - 2.0f * rand.GetFloat());
    v.x = extents.x * (1.0f - 2.0f * rand.GetFloat());
    return v;
}

// One generator for all cloths, with a fixed seed, so the sequence is the same in each run but
// depends on how many cloths draw from it.
Rand& Cloth::GetClothRandom()
{
    static Rand random(1);
    return random;
}

Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_Coefficients(label),
      m_CapsuleColliders(label),
      m_SphereColliders(label),
      m_VertexToParticle(label),
      m_Triangles(label),
      m_Particles(label),
      m_Normals(label),
      m_SphereColliderIDs(label),
      m_Capsules(label),
      m_CollisionSpheres(label),
      m_WorldBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
      m_LastRootPosition(0, 0, 0),
      m_LateUpdateNode(this)
{
    Reset();
}

// The game object's other components may be gone already: only the kit cloth is released here (the
// renderer was unlinked when the cloth was deactivated or destroyed on its own).
Cloth::~Cloth() { ReleaseKitCloth(); }

void Cloth::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    Cleanup();
}

void Cloth::ReleaseKitCloth()
{
    if (m_Cloth == nullptr)
        return;
    // Fetched before the release because the cloth is the only holder of this pointer. The fabric
    // goes after the cloth that uses it.
    PxClothFabric* fabric = m_Cloth->getFabric();
    // A physics object that went away took its cloths with it.
    if (IsPhysicsKitUp())
    {
        m_Cloth->release();
        fabric->release();
    }
    m_Cloth = nullptr;
}

// Sets fields only; a kit cloth that already exists sees these values when ApplyProperties runs.
void Cloth::Reset()
{
    Super::Reset();
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0, 0, 0);
    m_RandomAcceleration = Vector3f(0, 0, 0);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120.0f;
    m_SleepThreshold = 0.1f;
}

void Cloth::AddToManager() { GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, 0); }
void Cloth::RemoveFromManager() { GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode); }

// --- properties ---
void Cloth::SetStretchingStiffness(float value)
{
    if (value <= 0.0f)
    {
        ErrorString("value must be greater than 0");
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (m_Cloth == nullptr)
        return;
    // Both directions of the weave share one stiffness, while bending is a phase with its own
    // setter.
    SetClothStretchStiffness(*m_Cloth, PxClothFabricPhaseType::eVERTICAL, value);
    SetClothStretchStiffness(*m_Cloth, PxClothFabricPhaseType::eHORIZONTAL, value);
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClothClampZeroToOne(value);
    if (m_Cloth != nullptr)
        SetClothStretchStiffness(*m_Cloth, PxClothFabricPhaseType::eBENDING, m_BendingStiffness);
}

void Cloth::SetEnableTethers(bool value)
{
    m_UseTethers = value;
    if (m_Cloth == nullptr)
        return;
    PxClothTetherConfig config;
    // Tethers hold free particles to fixed ones, so without a fixed particle they are switched off
    // whatever the setting. m_HasFixedParticles must be up to date before this runs.
    config.stiffness = (value && m_HasFixedParticles) ? 1.0f : 0.0f;
    config.stretchLimit = 1.0f;
    m_Cloth->setTetherConfig(config);
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    // The kit flag disables gravity, hence the negation.
    if (m_Cloth != nullptr)
        m_Cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClothClampZeroToOne(value);
    if (m_Cloth != nullptr)
        m_Cloth->setDampingCoefficient(PxVec3(m_Damping));
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    // Only a real change asks for a wake-up, so setting the same value each frame lets a resting
    // cloth sleep. The value itself reaches the kit in LateUpdate.
    if (ClothDiffers(value, m_ExternalAcceleration))
        m_Dirty = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (ClothDiffers(value, m_RandomAcceleration))
        m_Dirty = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (ClothDiffers(value, m_WorldVelocityScale))
        m_Dirty = true;
    m_WorldVelocityScale = value;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_Cloth != nullptr)
        m_Cloth->setInertiaScale(value);
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClothClampZeroToOne(value);
    if (m_Cloth != nullptr)
        m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClothClampAtLeast(value, 0.0f);
    if (m_Cloth != nullptr)
        m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetEnableContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_Cloth != nullptr)
        m_Cloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, value);
}

// One virtual particle per triangle at its centroid (weight 0 is (1/3, 1/3, 1/3)).
void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_Cloth == nullptr)
        return;
    if (!value)
    {
        // Zero counts remove the virtual particles set earlier.
        m_Cloth->setVirtualParticles(0, nullptr, 0, nullptr);
        return;
    }
    const size_t triangles = m_Triangles.size() / 3;
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Each virtual particle takes four entries: three corner particles and an index into the
    // weight table. Ten triangles need 40 entries but only one weight.
    indices.resize_uninitialized(triangles * 4);
    for (size_t t = 0; t < triangles; ++t)
    {
        indices[t * 4] = m_Triangles[t * 3];
        indices[t * 4 + 1] = m_Triangles[t * 3 + 1];
        indices[t * 4 + 2] = m_Triangles[t * 3 + 2];
        indices[t * 4 + 3] = 0;
    }
    const PxVec3 weight(1.0f / 3.0f);
    m_Cloth->setVirtualParticles(static_cast<PxU32>(triangles), indices.data(), 1, &weight);
}

void Cloth::SetSolverFrequency(float value)
{
    m_SolverFrequency = ClothClampAtLeast(value, 1.0f);
    if (m_Cloth != nullptr)
        m_Cloth->setSolverFrequency(m_SolverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClothClampAtLeast(value, 0.0f);
    if (m_Cloth != nullptr)
        m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

// Sends each stored property through its setter, which also clamps values that were loaded rather
// than set. The accelerations and the velocity scale are absent because LateUpdate reads them each
// time. Tethers need m_HasFixedParticles and virtual particles need m_Triangles, so Initialize
// calls this at its end.
void Cloth::ApplyProperties()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetEnableTethers(m_UseTethers);
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetEnableContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

void Cloth::SetEnabledFading(bool enabled, float interpolationTime)
{
    if (enabled)
    {
        // Must come before the fade time is stored, since enabling sets a fade time of 0.1 of its
        // own.
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTime = interpolationTime;
        m_TargetFadeWeight = 1.0f;
    }
    else
    {
        // The cloth stays enabled while it fades out; LateUpdate disables it when the weight
        // reaches 0.
        m_FadeTime = interpolationTime;
        m_TargetFadeWeight = 0.0f;
    }
}

void Cloth::SetCoefficients(const ClothConstrainCoefficients* source)
{
    // The source must hold as many entries as m_Coefficients, one per particle after Initialize.
    // With no entries yet, nothing is read and the values are not kept.
    if (!m_Coefficients.empty())
        std::memcpy(m_Coefficients.data(), source, sizeof(ClothConstrainCoefficients) * m_Coefficients.size());
}

// --- neighbours ---
SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    // Looked up on each call instead of being cached, so a renderer that was added or removed is
    // noticed. It may be null.
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<SkinnedMeshRenderer*>(go->QueryComponentExactTypeImplementation(kClassIDSkinnedMeshRenderer)) : nullptr;
}

void Cloth::LinkRenderer(bool link)
{
    if (SkinnedMeshRenderer* renderer = FindRenderer())
    {
        // Unlinking happens only if the renderer still points to this cloth, so another cloth's
        // link is left alone.
        if (link)
            renderer->SetCloth(this);
        else if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    }
}

// Makes the root's present place the starting point: the kit pose jumps there without a target to
// move towards, and the stored position gives LateUpdate no velocity. A sudden move of the
// character then does not whip the cloth.
void Cloth::ClearTransformMotion()
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    Transform& root = renderer->GetActualRootBone();
    if (m_Cloth != nullptr)
        m_Cloth->setGlobalPose(ClothRootPose(root));
    m_LastRootPosition = root.GetPosition();
}

// --- lifecycle ---
void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplyProperties();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
    {
        // An existing cloth has just been given its properties and only needs waking; otherwise it
        // is built now.
        if (m_Cloth == nullptr)
            Initialize();
        else
            m_Dirty = true;
    }
    else
        Cleanup();
    // Started over so that repeated loads do not pile up pauses; a disabled cloth then holds
    // exactly one.
    m_PauseCount = 0;
    if (!GetEnabled())
        PauseSimulation(true);
}

void Cloth::SetEnabled(bool enabled)
{
    // Besides saving work, this keeps the pause count balanced: each real change adds or removes
    // one pause.
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    PauseSimulation(!enabled);
    if (enabled)
    {
        // The cloth starts fully on the skin and fades to full simulation over 0.1 seconds.
        m_FadeWeight = 0.0f;
        m_TargetFadeWeight = 1.0f;
        m_FadeTime = 0.1f;
        // The particles are stale after the time spent disabled, so the next UpdateFromSkinnedMesh
        // places them on the skin.
        m_Teleport = true;
        LinkRenderer(true);
        // Without this, the distance the root moved while the cloth was disabled would count as
        // one frame's velocity.
        if (SkinnedMeshRenderer* renderer = FindRenderer())
            m_LastRootPosition = renderer->GetActualRootBone().GetPosition();
    }
    else
        LinkRenderer(false);
}

void Cloth::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup();
}

void Cloth::PauseSimulation(bool pause)
{
    // Counted even without a kit cloth, so the state is known when one is made later.
    m_PauseCount += pause ? 1 : -1;
    if (m_Cloth == nullptr)
        return;
    if (m_PauseCount != 0 && !m_Cloth->isSleeping())
    {
        // Records that the sleep came from a pause and not from the cloth coming to rest, so that
        // LateUpdate does not wake it for a changed property.
        m_PutToSleepByPause = true;
        m_Cloth->putToSleep();
    }
    else if (m_PutToSleepByPause)
    {
        m_PutToSleepByPause = false;
        m_Cloth->wakeUp();
    }
}

// Works with or without a kit cloth. The coefficients and the remembered mesh id stay, so
// Initialize can use them again; the cleared output pointers make ReadBackSimulation do nothing.
void Cloth::Cleanup()
{
    ReleaseKitCloth();
    LinkRenderer(false);
    m_ParticleCount = 0;
    m_RenderVertexCount = 0;
    m_OutPositions = nullptr;
    m_OutNormals = nullptr;
    m_OutStride = 0;
}

void Cloth::CalculateNormals()
{
    const size_t n = m_ParticleCount;
    m_Normals.resize_uninitialized(n);
    Vector3f* normals = m_Normals.data();
    const Vector3f* p = m_Particles.data();
    std::memset(static_cast<void*>(normals), 0, sizeof(Vector3f) * n);
    const uint16_t* t = m_Triangles.data();
    const size_t indexCount = m_Triangles.size();
    for (size_t i = 0; i + 2 < indexCount; i += 3)
    {
        const Vector3f& a = p[t[i]];
        // The cross product is not normalised, so its length is twice the triangle's area and
        // larger faces weigh more. Corners (0,0,0), (2,0,0) and (0,1,0) add (0,0,2) to each of
        // their particles.
        const Vector3f face = Cross(p[t[i + 1]] - a, p[t[i + 2]] - a);
        normals[t[i]] += face;
        normals[t[i + 1]] += face;
        normals[t[i + 2]] += face;
    }
    for (size_t i = 0; i < n; ++i)
    {
        const float length = Magnitude(normals[i]);
        // A particle without triangles, or whose faces cancel out, gets a zero normal instead of a
        // division by almost nothing.
        normals[i] = length > 1e-5f ? normals[i] / length : Vector3f(0, 0, 0);
    }
}

// Needs a kit cloth. The factor 1 takes the box without enlarging it.
void Cloth::RefreshWorldBounds()
{
    const PxBounds3 box = m_Cloth->getWorldBounds(1.0f);
    m_WorldBounds = AABB(ClothEngine(box.getCenter()), ClothEngine(box.getExtents()));
}

// Builds everything anew. Each early return leaves m_Cloth null, which the other methods treat as
// no simulation.
void Cloth::Initialize()
{
    Cleanup();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", this);
        return;
    }
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform& root = renderer->GetActualRootBone();
    m_LastRootPosition = root.GetPosition();
    // Coefficients belong to a mesh's particles, so they are dropped when the renderer has another
    // mesh. If the remembered id no longer resolves to an object, they are kept.
    if (m_MeshInstanceID != 0 && m_MeshInstanceID != mesh->GetInstanceID() && Object::IDToPointer(m_MeshInstanceID) != nullptr)
        m_Coefficients.clear();
    m_MeshInstanceID = mesh->GetInstanceID();
    if (!ExtractCollisionTriangles(*mesh, m_Particles, m_Triangles, m_VertexToParticle))
    {
        ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", this);
        return;
    }
    // Set before the later exits on purpose of the vertex count check in UpdateFromSkinnedMesh: a
    // mesh whose particles are all fixed then matches and is not built again each frame.
    m_ParticleCount = m_Particles.size();
    m_RenderVertexCount = m_VertexToParticle.size();

    // Degenerate triangles: the last one takes the place, which is looked at again.
    for (size_t i = 0; i < m_Triangles.size();)
    {
        const uint16_t a = m_Triangles[i], b = m_Triangles[i + 1], c = m_Triangles[i + 2];
        // Vertices that share a particle can leave a triangle with two equal corners, which has no
        // area.
        if (a == b || b == c || a == c)
        {
            const size_t last = m_Triangles.size() - 3;
            m_Triangles[i] = m_Triangles[last];
            m_Triangles[i + 1] = m_Triangles[last + 1];
            m_Triangles[i + 2] = m_Triangles[last + 2];
            m_Triangles.resize_uninitialized(last);
        }
        else
            i += 3;
    }
    CalculateNormals();

    PxScene* scene = GetClothScene();
    if (scene == nullptr)
        return;
    m_ClothScene = scene;
    // The particles are in the root's space, so gravity is turned into it too; the kit uses its
    // direction to tell vertical threads from horizontal ones.
    const Vector3f localGravity = RotateVectorByQuat(Inverse(root.GetRotation()), ClothEngine(scene->getGravity()));

    // Existing entries stay and added ones get the defaults, so there is one for each particle
    // from here on.
    m_Coefficients.resize_initialized(m_ParticleCount, ClothConstrainCoefficients());

    m_HasFixedParticles = false;
    const Matrix3x3f scale = root.GetWorldScale();
    // Built into the positions because the kit pose has no scale.
    for (size_t i = 0; i < m_ParticleCount; ++i)
        m_Particles[i] = scale.MultiplyPoint3(m_Particles[i]);

    dynamic_array<PxClothParticle> particles(kMemTempAlloc);
    particles.resize_uninitialized(m_ParticleCount);
    bool anyFree = false;
    for (size_t i = 0; i < m_ParticleCount; ++i)
    {
        // A maximum distance of 0 pins the particle: its inverse weight of 0 means infinite mass.
        // A distance of 0.1 gives inverse weight 1.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i].pos = ClothKit(m_Particles[i]);
        particles[i].invWeight = free ? 1.0f : 0.0f;
        anyFree |= free;
        m_HasFixedParticles |= !free;
    }
    if (!anyFree)
    {
        LogStringObject("All cloth particles are fixed so the Cloth component is not initialized", this);
        return;
    }
    PxClothMeshDesc desc;
    desc.points.count = static_cast<PxU32>(m_ParticleCount);
    desc.points.stride = sizeof(PxClothParticle);
    // Positions and inverse weights lie in the same array, so both streams step by a whole
    // particle. The array must live until the fabric is made.
    desc.points.data = &particles[0].pos;
    desc.invMasses.count = static_cast<PxU32>(m_ParticleCount);
    desc.invMasses.stride = sizeof(PxClothParticle);
    desc.invMasses.data = &particles[0].invWeight;
    desc.triangles.count = static_cast<PxU32>(m_Triangles.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = m_Triangles.data();
    // Matches the uint16_t indices, three to a triangle, so the stride above is 6 bytes.
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    PxClothFabric* fabric = PxClothFabricCreate(*GetPhysicsSDK(), desc, ClothKit(localGravity), true);
    if (fabric == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", this);
        return;
    }
    m_Cloth = GetPhysicsSDK()->createCloth(PxTransform(), *fabric, particles.data(), 0);
    if (m_Cloth == nullptr)
    {
        // ReleaseKitCloth finds the fabric through the cloth, so without a cloth it has to be
        // released here.
        fabric->release();
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", this);
        return;
    }
    SetupCollisionShapes();
    // UpdateCloth gets from the kit actor back to this component through this pointer.
    m_Cloth->userData = this;
    scene->addActor(*m_Cloth);
    m_OutPositions = nullptr;
    m_OutNormals = nullptr;
    m_OutStride = 0;
    RefreshWorldBounds();
    ApplyProperties();
}

// --- collision shapes ---
void Cloth::SetupCollisionShapes()
{
    if (m_Cloth == nullptr)
        return;
    m_SphereColliderIDs.clear();
    m_Capsules.clear();
    // Gives a sphere the same index each time it appears. Pairs (A, B) and (B, C) give spheres 0,
    // 1, 2 and capsules 0-1 and 1-2.
    auto indexOf = [this](int id) -> int {
        for (size_t i = 0; i < m_SphereColliderIDs.size(); ++i)
            if (m_SphereColliderIDs[i] == id)
                return static_cast<int>(i);
        m_SphereColliderIDs.push_back(id);
        return static_cast<int>(m_SphereColliderIDs.size() - 1);
    };
    for (const SphereColliderPair& pair : m_SphereColliders)
    {
        SphereCollider* first = pair.first;
        SphereCollider* second = pair.second;
        const int a = first != nullptr ? indexOf(first->GetInstanceID()) : -1;
        const int b = second != nullptr ? indexOf(second->GetInstanceID()) : -1;
        // A pair with one sphere, or the same sphere twice, stays a plain sphere without a
        // capsule.
        if (first != nullptr && second != nullptr && first != second)
        {
            m_Capsules.push_back(static_cast<uint32_t>(a));
            m_Capsules.push_back(static_cast<uint32_t>(b));
        }
    }
    // The end spheres of capsule colliders follow the listed spheres: after three spheres, the
    // first capsule joins 3 and 4. UpdateCollisionSpheres must add them in this same order.
    uint32_t next = static_cast<uint32_t>(m_SphereColliderIDs.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
        if (static_cast<CapsuleCollider*>(capsule) != nullptr)
        {
            m_Capsules.push_back(next);
            m_Capsules.push_back(next + 1);
            next += 2;
        }
    UpdateCollisionSpheres();
    // The list holds four floats per sphere, x, y, z and radius, read by the kit as one record.
    // The spheres go in before the capsules that refer to them by index.
    m_Cloth->setCollisionSpheres(reinterpret_cast<const PxClothCollisionSphere*>(m_CollisionSpheres.data()),
                                 static_cast<PxU32>(m_CollisionSpheres.size() / 4));
    for (size_t i = 0; i + 1 < m_Capsules.size(); i += 2)
        m_Cloth->addCollisionCapsule(m_Capsules[i], m_Capsules[i + 1]);
}

void Cloth::UpdateCollisionSpheres()
{
    m_CollisionSpheres.clear();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    // Collision spheres are given in the root's space without scale, the same space as the kit
    // cloth's particles.
    const Matrix4x4f toRoot = renderer->GetActualRootBone().GetWorldToLocalMatrixNoScale();
    auto add = [this](const Vector3f& centre, float radius) {
        m_CollisionSpheres.push_back(centre.x);
        m_CollisionSpheres.push_back(centre.y);
        m_CollisionSpheres.push_back(centre.z);
        m_CollisionSpheres.push_back(radius);
    };
    for (int id : m_SphereColliderIDs)
    {
        SphereCollider* sphere = dynamic_cast<SphereCollider*>(Object::IDToPointer(id));
        if (sphere == nullptr)
            continue;
        add(toRoot.MultiplyPoint3(sphere->GetWorldCenter()), sphere->ComputeWorldRadius(Vector3f(1, 1, 1)));
    }
    for (const PPtr<CapsuleCollider>& pointer : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = pointer;
        if (capsule == nullptr)
            continue;
        float radius, halfHeight;
        capsule->ComputeWorldSize(Vector3f(1, 1, 1), radius, halfHeight);
        Matrix4x4f t;
        MultiplyMatrices4x4(toRoot, capsule->GetWorldMatrix(), t);
        // A capsule becomes two spheres on its local x axis, one at each end: a half height of 0.5
        // puts them at 0.5 and -0.5 before the change into root space.
        add(t.MultiplyPoint3(Vector3f(halfHeight, 0, 0)), radius);
        add(t.MultiplyPoint3(Vector3f(-halfHeight, 0, 0)), radius);
    }
}

// --- per frame ---
void Cloth::LateUpdate()
{
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (m_Cloth != nullptr)
    {
        Vector3f acceleration = m_ExternalAcceleration + RandomPointInsideBox(GetClothRandom(), m_RandomAcceleration);
        if (SkinnedMeshRenderer* renderer = FindRenderer())
        {
            const Vector3f current = renderer->GetActualRootBone().GetPosition();
            // The wind of motion is added only when fixed particles tie the cloth to the root.
            if (m_HasFixedParticles)
            {
                const float inverseDt = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
                // Points against the movement, so the cloth trails behind. A root that moved 0.1
                // along x in 0.02 seconds gives -5.
                const Vector3f v = (m_LastRootPosition - current) * inverseDt;
                // Grows with the square of the speed, like air drag: -5 times 5 times a scale of
                // 0.5 adds -12.5.
                acceleration += v * Magnitude(v) * m_WorldVelocityScale;
            }
            m_LastRootPosition = current;
        }
        m_Cloth->setExternalAcceleration(ClothKit(acceleration));
    }
    if (ClothDiffers(m_FadeWeight, m_TargetFadeWeight))
    {
        // A fade time of 0 jumps to the target at once and avoids the division below.
        if (m_FadeTime == 0.0f)
            m_FadeWeight = m_TargetFadeWeight;
        else
        {
            // A steady rate: 0.02 seconds of a 0.1 second fade is a step of 0.2, so five such
            // frames go from 0 to 1. The min and max below stop it at the target.
            const float step = dt / m_FadeTime;
            if (m_FadeWeight < m_TargetFadeWeight)
                m_FadeWeight = std::min(m_FadeWeight + step, m_TargetFadeWeight);
            else
                m_FadeWeight = std::max(m_FadeWeight - step, m_TargetFadeWeight);
        }
        if (m_FadeWeight == 0.0f && m_TargetFadeWeight == 0.0f)
            SetEnabled(false);
    }
    // Changes made through the setters wake a resting cloth, but not one that a pause put to
    // sleep. The mark is cleared in both cases.
    if (m_Cloth != nullptr && m_Dirty && !m_PutToSleepByPause)
        m_Cloth->wakeUp();
    m_Dirty = false;
}

void Cloth::UpdateFromSkinnedMesh(const Vector3f* positions, const Vector3f* normals, const void*, size_t stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    Mesh* mesh = renderer->GetMesh();
    // The vertex map fits one mesh and one vertex count, so a change of either means building the
    // cloth again before the buffers are read.
    if (mesh == nullptr || mesh->GetInstanceID() != m_MeshInstanceID || m_RenderVertexCount != mesh->GetVertexCount())
        Initialize();
    if (m_Cloth == nullptr || positions == nullptr)
        return;
    Transform& root = renderer->GetActualRootBone();
    const PxTransform target = ClothRootPose(root);
    // A target rather than a jump, so the kit sees the root's movement over the step and the cloth
    // feels its inertia.
    m_Cloth->setTargetPose(target);
    const size_t vertices = m_RenderVertexCount;
    auto positionAt = [positions, stride](size_t i) -> const Vector3f& {
        return *reinterpret_cast<const Vector3f*>(reinterpret_cast<const uint8_t*>(positions) + i * stride);
    };
    // Outside play the scene is not stepped, so the particles are placed on the skin each time.
    if (m_Teleport || !IsWorldPlaying())
    {
        m_Teleport = false;
        dynamic_array<PxClothParticle> particles(kMemTempAlloc);
        particles.resize_uninitialized(m_ParticleCount);
        if (PxClothParticleData* data = m_Cloth->lockParticleData(PxDataAccessFlag::eREADABLE))
        {
            // The current particles are read first to keep their inverse weights; only the
            // positions are replaced.
            std::memcpy(particles.data(), data->particles, sizeof(PxClothParticle) * m_ParticleCount);
            data->unlock();
        }
        for (size_t i = 0; i < vertices; ++i)
            particles[m_VertexToParticle[i]].pos = ClothKit(positionAt(i));
        // The same array serves as current and previous positions, which leaves the particles
        // without velocity.
        m_Cloth->setParticles(particles.data(), particles.data());
        m_Cloth->setGlobalPose(target);
        m_Cloth->clearInterpolation();
    }
    const Vector3f lossy = root.GetWorldScaleLossy();
    // Distances are single numbers, so an uneven scale is averaged: (1, 2, 3) gives 2, and a
    // maximum distance of 0.5 becomes 1.
    const float s = (lossy.x + lossy.y + lossy.z) / 3.0f;

    dynamic_array<PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    constraints.resize_uninitialized(m_ParticleCount);
    bool constrained = false;
    for (size_t i = 0; i < vertices; ++i)
    {
        const uint16_t p = m_VertexToParticle[i];
        float radius = m_Coefficients[p].maxDistance;
        // The unconstrained value is the largest float and must not be scaled, as that could
        // overflow.
        if (radius < kUnconstrained)
        {
            radius *= s;
            constrained = true;
        }
        constraints[p].pos = ClothKit(positionAt(i));
        constraints[p].radius = radius;
    }
    // During a fade the constraints are sent even if none limits a particle, because
    // ReadBackSimulation takes the skin positions from them.
    if (constrained || m_FadeWeight != 1.0f)
        m_Cloth->setMotionConstraints(constraints.data());
    else if (m_Cloth->getNbMotionConstraints() != 0)
        m_Cloth->setMotionConstraints(nullptr);

    bool separated = false;
    if (normals != nullptr)
    {
        const float bound = Magnitude(mesh->GetBounds().GetExtent());
        for (size_t i = 0; i < vertices; ++i)
        {
            const uint16_t p = m_VertexToParticle[i];
            const Vector3f& n = *reinterpret_cast<const Vector3f*>(reinterpret_cast<const uint8_t*>(normals) + i * stride);
            // Twice the maximum distance is enough room, and the mesh's extent caps it, so an
            // unconstrained particle still gets a finite radius.
            const float d = std::min(2.0f * m_Coefficients[p].maxDistance, bound);
            const float D = d + m_Coefficients[p].collisionSphereDistance;
            // The sphere lies behind the skin, with its surface collisionSphereDistance below it.
            // At scale 1, a maximum of 0.1 and a distance of 0.02 give radius 0.2 and a centre
            // 0.22 behind the skin.
            constraints[p].pos = ClothKit(positionAt(i) - n * D);
            constraints[p].radius = d;
            if (D < kUnconstrained)
            {
                constraints[p].radius = s * d;
                separated = true;
            }
        }
    }
    if (separated)
        m_Cloth->setSeparationConstraints(constraints.data());
    else if (m_Cloth->getNbSeparationConstraints() != 0)
        m_Cloth->setSeparationConstraints(nullptr);

    // Only pointers are kept, so the buffers must stay valid until ReadBackSimulation has written
    // to them.
    m_OutPositions = const_cast<Vector3f*>(positions);
    m_OutNormals = const_cast<Vector3f*>(normals);
    m_OutStride = stride;
    // The colliders may have moved since the last frame. Only spheres are sent again; the capsules
    // refer to them by index.
    UpdateCollisionSpheres();
    if (!m_CollisionSpheres.empty())
        m_Cloth->setCollisionSpheres(reinterpret_cast<const PxClothCollisionSphere*>(m_CollisionSpheres.data()),
                                     static_cast<PxU32>(m_CollisionSpheres.size() / 4));
}

void Cloth::ReadBackSimulation()
{
    if (m_OutPositions == nullptr || m_Cloth == nullptr)
        return;
    PxClothParticleData* data = m_Cloth->lockParticleData(PxDataAccessFlag::eREADABLE);
    if (data == nullptr)
        return;
    const float w = m_FadeWeight;
    const size_t vertices = m_RenderVertexCount;
    uint8_t* out = reinterpret_cast<uint8_t*>(m_OutPositions);
    // The blend needs the skin positions held in the motion constraints; at full weight the
    // simulated positions are copied as they are.
    if (w != 1.0f && m_Cloth->getNbMotionConstraints() != 0)
    {
        dynamic_array<PxClothParticleMotionConstraint> skin(kMemTempAlloc);
        skin.resize_uninitialized(m_ParticleCount);
        m_Cloth->getMotionConstraints(skin.data());
        for (size_t i = 0; i < vertices; ++i)
        {
            const uint16_t p = m_VertexToParticle[i];
            // sim × w + skin × (1 − w), written so that a particle on its skin stays there exactly.
            const Vector3f target = ClothEngine(skin[p].pos);
            // With the skin at 1, the simulation at 2 and a weight of 0.25, the result is 1.25.
            const Vector3f value = target + (ClothEngine(data->particles[p].pos) - target) * w;
            // Kept as well because CalculateNormals reads m_Particles, so the normals fit the
            // blended surface.
            m_Particles[p] = value;
            *reinterpret_cast<Vector3f*>(out + i * m_OutStride) = value;
        }
    }
    else
        for (size_t i = 0; i < vertices; ++i)
        {
            const uint16_t p = m_VertexToParticle[i];
            const Vector3f value = ClothEngine(data->particles[p].pos);
            m_Particles[p] = value;
            *reinterpret_cast<Vector3f*>(out + i * m_OutStride) = value;
        }
    if (m_OutNormals != nullptr)
    {
        CalculateNormals();
        uint8_t* normals = reinterpret_cast<uint8_t*>(m_OutNormals);
        for (size_t i = 0; i < vertices; ++i)
            *reinterpret_cast<Vector3f*>(normals + i * m_OutStride) = m_Normals[m_VertexToParticle[i]];
    }
    // Unlocked only after the last read from the locked particles.
    data->unlock();
    // The buffers are the renderer's for this frame's skinning only: a later step that finds this
    // cloth not skinned (its renderer not visible, or gone) writes nowhere.
    m_OutPositions = nullptr;
    m_OutNormals = nullptr;
    m_OutStride = 0;
    RefreshWorldBounds();
    if (SkinnedMeshRenderer* renderer = FindRenderer())
        renderer->SetClothWorldBounds(m_WorldBounds);
}

// --- the cloth scene and the frame's cloth work ---
PxScene* GetClothSceneIfExists() { return gClothScene; }

// Makes the scene on first use, and returns null while the kit is down. Gravity is copied from the
// physics manager at this moment.
PxScene* GetClothScene()
{
    if (gClothScene != nullptr || !IsPhysicsKitUp())
        return gClothScene;
    gClothScene = CreateClothKitScene();
    if (gClothScene != nullptr)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            gClothScene->setGravity(ClothKit(manager->GetGravity()));
    return gClothScene;
}

void ReleaseClothScene()
{
    if (gClothScene == nullptr)
        return;
    gClothScene->fetchResults(false);
    gClothScene->release();
    gClothScene = nullptr;
}

void UpdateCloth()
{
    if (gClothScene == nullptr)
        return;
    if (gClothRenderers == nullptr)
        gClothRenderers = QORVA_NEW(dynamic_array<SkinnedMeshRenderer*>, kMemPhysics)(kMemPhysics);
    gClothRenderers->clear();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, gClothRenderers);
    // Counted after the skinned meshes ran, since a cloth's update can rebuild or release it.
    const PxU32 count = gClothScene->getNbActors(PxActorTypeFlag::eCLOTH);
    if (count == 0)
    {
        // A scene without cloths is given up; GetClothScene makes a new one when a cloth next
        // needs it.
        ReleaseClothScene();
        return;
    }
    TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Written so that a zero, negative or NaN time step skips the simulation.
    if (!IsWorldPlaying() || !(dt > 0.0f))
        return;
    SimulateSceneAndWait(*gClothScene, dt);
    dynamic_array<PxActor*> actors(kMemTempAlloc);
    // The count still holds here, as stepping the scene neither adds nor removes actors.
    actors.resize_uninitialized(count);
    gClothScene->getActors(PxActorTypeFlag::eCLOTH, actors.data(), count);
    for (PxActor* actor : actors)
        if (Cloth* cloth = static_cast<Cloth*>(actor->userData))
            cloth->ReadBackSimulation();
}

// Runs after UpdateCloth. The list is freed after one use, so no renderer pointer is kept into the
// next frame, and a second call does nothing.
void UploadClothVertices()
{
    if (gClothRenderers == nullptr)
        return;
    SkinnedMeshRenderer::UploadCloths(*gClothRenderers);
    QORVA_DELETE(gClothRenderers, kMemPhysics);
    gClothRenderers = nullptr;
}
