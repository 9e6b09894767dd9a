/*
 * Builds the physics shapes of one terrain: Create makes the height field shape first, links the
 * component into the heightmap's collider list, and then, in a playing world, adds the tree
 * shapes. CreateTreeColliders gathers pose and layer from the colliders of each tree prototype's
 * prefab and stamps them at the tree instances, copying flags, offsets and filter data from the
 * height field shape, which must therefore exist first. Tree actors stand at the terrain's
 * position and the tree offsets live in the local poses of their shapes, so one pose moves them
 * along with the terrain. Cleanup undoes all of this and begins each Create, so a rebuild starts
 * from nothing.
 */
#include "Terrain/TerrainPhysics/TerrainCollider.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Math/Rotations.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Terrain/Heightmap.h"
#include "Terrain/TreeDatabase.h"

#include <algorithm>
#include <cmath>
#include <vector>

IMPLEMENT_OBJECT_CLASS(TerrainCollider, "TerrainCollider", false, false)

namespace
{
const char kTriggerWarning[] = "TerrainColliders can no longer act as triggers since Qorva 5.0";
// This text and the next differ only in "trees" and "Trees", which tells a failed actor from a
// failed shape in a log.
const char kTreeActorFailed[] = "Could not create tree colliders. Maybe there are more trees than PhysX can handle?";
const char kTreeShapeFailed[] = "Could not create tree colliders. Maybe there are more Trees than PhysX can handle?";

// One collider of a tree prototype's prefab, as the trees copy it.
struct TreeColliderSource
{
    int classID;
    // Points at the prefab's own component and is not owned; it is read only while
    // CreateTreeColliders runs.
    Collider* collider;
    PxTransform pose;  // relative to the prefab root, without scale
    int layer;
};

// Every collider on the game object and its descendants, depth first.
void CollectCollidersRecursive(GameObject& gameObject, dynamic_array<Collider*>& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Collider* collider = dynamic_cast<Collider*>(gameObject.GetComponentPtrAtIndex(i)))
            out.push_back(collider);
    // Without a Transform there are no children to reach, so the walk ends here with this object's
    // colliders already added.
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        CollectCollidersRecursive(transform->GetChild(i).GetGameObject(), out);
}

bool IsFiniteMatrix(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.m_Data[i]))
            return false;
    return true;
}

// The collider's pose relative to the root transform (position and rotation, no scale); false,
// after the collider family's error, when it is not finite.
bool ColliderPoseRelativeTo(Collider& collider, Transform& root, PxTransform& pose)
{
    Matrix4x4f shape, relative;
    collider.GetShapeTransform(*collider.GetGameObject().QueryComponentTransform(), shape);
    MultiplyMatrices4x4(root.GetWorldToLocalMatrixNoScale(), shape, relative);
    if (!IsFiniteMatrix(relative))
    {
        const QorvaStr text = GetSceneHierarchyPathMessage(&collider) +
                              "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";
        DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError, collider.GetInstanceID());
        return false;
    }
    Quaternionf rotation;
    MatrixToQuaternion(relative, rotation);
    // The quaternion taken from the matrix is normalized because PhysX expects unit rotations in a
    // PxTransform.
    pose = PxTransform(ToKit(relative.GetPosition()), ToKit(Normalize(rotation)));
    return true;
}

// The prototype's kept colliders (box, sphere, capsule; enabled, on active objects).
void CollectTreeColliders(const TreePrototype& prototype, dynamic_array<TreeColliderSource>& out)
{
    GameObject* prefab = prototype.prefab;
    if (prefab == nullptr)
        return;
    Transform* root = prefab->QueryComponentTransform();
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectCollidersRecursive(*prefab, colliders);
    for (Collider* collider : colliders)
    {
        // Skipped without a message, unlike the unsupported classes below.
        if (!collider->GetEnabled() || !collider->GetGameObject().IsActiveIgnoreImplicitPrefab())
            continue;
        // The class ID is compared exactly, and CreateTreeColliders relies on this filter when it
        // downcasts by the same ID.
        const int classID = collider->GetClassID();
        if (classID != kClassIDBoxCollider && classID != kClassIDSphereCollider && classID != kClassIDCapsuleCollider)
        {
            WarningStringObject(Format("TerrainCollider: %s is not supported on terrain at the moment.", collider->GetClassNameA()), prefab);
            continue;
        }
        TreeColliderSource source{classID, collider, PxTransform(), collider->GetGameObject().GetLayer()};
        // A collider whose pose is not finite would give a shape nowhere: it is left out.
        if (root == nullptr || !ColliderPoseRelativeTo(*collider, *root, source.pose))
            continue;
        out.push_back(source);
    }
}

// A tree's normalized coordinate clamped into 0 ... 1 (NaN to 0) before it picks a cell.
float CellCoordinate(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }
}  // namespace

// The inverse size starts at one, so until a Create reaches the height field, hit coordinates are
// plain offsets from the terrain's position.
TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_EnableTreeColliders(true), m_Link(*this), m_TreeActors(label), m_InverseSize(1.0f, 1.0f, 1.0f)
{
}

TerrainCollider::~TerrainCollider() {}

void TerrainCollider::InitializeClass()
{
    RegisterAllowNameConversion("TerrainCollider", "m_CreateTreeColliders", "m_EnableTreeColliders");
    GameObject::RegisterMessageHandler(kClassIDTerrainCollider, kTerrainChanged, &TerrainCollider::OnTerrainChanged, kMessageParameterInt);
}

void TerrainCollider::OnTerrainChanged(void* receiver, int, MessageData& data)
{
    // Other values of this message leave the shapes alone. Cleanup also takes the collider off the
    // heightmap's list, so later height edits do not rebuild it until Create runs again.
    if (data.intValue == 256)
        static_cast<TerrainCollider*>(receiver)->Cleanup();
}

void TerrainCollider::MainThreadCleanup()
{
    // The link refers back to this object, so it leaves the list before teardown goes on;
    // otherwise a height edit could call Create on a collider being destroyed.
    m_Link.RemoveFromList();
    Super::MainThreadCleanup();
}

void TerrainCollider::SetIsTrigger(bool trigger)
{
    if (trigger)
        WarningStringObject(kTriggerWarning, this);
}

TerrainData* TerrainCollider::GetTerrainData() const { return m_TerrainData; }

void TerrainCollider::SetTerrainData(int instanceID)
{
    // Setting the same asset again does not rebuild anything; a change inside the asset needs its
    // own call to Create.
    if (m_TerrainData.GetInstanceID() == instanceID)
        return;
    m_TerrainData = PPtr<TerrainData>::FromInstanceID(instanceID);
    Create(nullptr);
}

void TerrainCollider::Create(Rigidbody* ignore)
{
    // Runs before the checks below, so a collider that is disabled, inactive or without data ends
    // up with no shape instead of keeping its old one.
    Cleanup();
    TerrainData* data = m_TerrainData;
    if (data == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || !GetEnabled())
        return;
    ITerrainManager* terrain = GetITerrainManager();
    void* field = terrain != nullptr ? terrain->GetPhysicsHeightfield(data) : nullptr;
    if (field == nullptr)
        return;
    const Vector3f size = terrain->GetTerrainSize(data);
    m_InverseSize = Vector3f(1.0f / size.x, 1.0f / size.y, 1.0f / size.z);
    const Vector3f& scale = data->GetHeightmap().GetScale();
    // A height sample equal to kMaxHeight rises to scale.y; rows are spaced by scale.x and columns
    // by scale.z.
    const PxHeightFieldGeometry geometry(static_cast<PxHeightField*>(field), 0, scale.y / float(Heightmap::kMaxHeight), scale.x, scale.z);
    CreateShape(geometry, ignore);
    if (m_Shape == nullptr)
        return;
    // Linked only once a shape exists. When a height edit calls RecreateShape through this list,
    // Cleanup removes the node and this line adds it again within the same call.
    data->GetHeightmap().AddTerrainCollider(m_Link);
    if (m_EnableTreeColliders && IsWorldPlaying())
        CreateTreeColliders(*data);
}

void TerrainCollider::Cleanup()
{
    Super::Cleanup();
    ReleaseTreeActors();
    m_Link.RemoveFromList();
}

void TerrainCollider::ReleaseTreeActors()
{
    // With the physics kit down the actors are not touched, but the pointers are still dropped
    // below. Releasing an actor also takes it out of its scene and frees the shapes created on it.
    if (IsPhysicsKitUp())
        for (PxRigidStatic* actor : m_TreeActors)
            if (actor != nullptr)
                actor->release();
    m_TreeActors.clear();
}

size_t TerrainCollider::GetTreeActorCount() const
{
    // Slots of cells without a collidable tree stay null, so this can be lower than the slot
    // count.
    return size_t(std::count_if(m_TreeActors.begin(), m_TreeActors.end(), [](PxRigidStatic* actor) { return actor != nullptr; }));
}

void TerrainCollider::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    if (m_Shape != nullptr)
        SetStaticPose();
}

void TerrainCollider::SetStaticPose()
{
    if (m_Shape == nullptr)
        return;
    // Built from the position alone, which leaves the rotation at identity.
    const PxTransform pose(ToKit(GetGameObject().QueryComponentTransform()->GetPosition()));
    PxRigidActor* actor = m_Shape->getActor();
    // An actor with userData set keeps its pose here; the tree actors below are moved in either
    // case.
    if (actor->userData == nullptr)
        actor->setGlobalPose(pose, true);
    for (PxRigidStatic* tree : m_TreeActors)
        if (tree != nullptr)
            tree->setGlobalPose(pose, true);
}

bool TerrainCollider::GetHitTextureCoordinate(const Vector3f& point, Vector2f& uv) const
{
    const Vector3f position = GetGameObject().QueryComponentTransform()->GetPosition();
    // Each axis is the offset divided by the terrain size: with the terrain at x = 100 and 500
    // wide, a hit at x = 225 gives u = 0.25. Points beyond the terrain give values outside 0 to 1,
    // as nothing is clamped.
    uv = Vector2f((point.x - position.x) * m_InverseSize.x, (point.z - position.z) * m_InverseSize.z);
    return true;
}

int TerrainCollider::TreeGridSide(size_t treeCount)
{
    // The largest single-precision value below 1 lifts every root that is not whole.
    const float below1 = 1.0f - 1.0f / 16777216.0f;
    // 0.015625 is 1/64. For 100 trees the root is 1.25, the sum about 2.25 and the side 2, so four
    // cells; a single tree gives 0.125 and side 1; no trees give side 0 and an empty grid.
    return int(std::sqrt(float(treeCount) * 0.015625f) + below1);
}

void TerrainCollider::CreateTreeColliders(TerrainData& data)
{
    const TreeDatabase& trees = data.GetTreeDatabase();
    const Vector3f size = GetITerrainManager()->GetTerrainSize(&data);
    std::vector<dynamic_array<TreeColliderSource>> sources;
    sources.reserve(trees.GetTreePrototypes().size());
    // One list per prototype, even when it stays empty, so that a tree's index selects its list
    // directly.
    for (size_t i = 0; i < trees.GetTreePrototypes().size(); ++i)
        sources.emplace_back(kMemTempAlloc);
    bool any = false;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        CollectTreeColliders(trees.GetTreePrototypes()[i], sources[i]);
        any |= !sources[i].empty();
    }
    // When no prototype has a usable collider, no grid is made and the slot count stays 0.
    if (!any)
        return;
    const int side = TreeGridSide(trees.GetInstances().size());
    // Only forgets the pointers; the actors themselves must already have been released, which
    // Create ensures by calling Cleanup first.
    m_TreeActors.clear();
    m_TreeActors.resize_initialized(size_t(side) * size_t(side), nullptr);
    const PxTransform pose(ToKit(GetGameObject().QueryComponentTransform()->GetPosition()));
    PxMaterial* material = GetMaterialKitObject();
    if (material == nullptr)
        material = GetKitDefaultMaterial();
    const int last = side * side - 1;
    for (const TreeInstance& tree : trees.GetInstances())
    {
        // Trees with an index outside the prototypes, or whose prototype has no usable collider,
        // are passed over and create no actor.
        if (tree.index < 0 || size_t(tree.index) >= sources.size() || sources[size_t(tree.index)].empty())
            continue;
        // Cells run along x, then z. A coordinate of exactly 1 lands one past its row, so the sum
        // is clamped: with side 2, a tree at (1, 1) gives 2 + 2 * 2 = 6 and goes to slot 3.
        const int cell = std::clamp(int(float(side) * CellCoordinate(tree.position.x)) + side * int(float(side) * CellCoordinate(tree.position.z)), 0, last);
        PxRigidStatic*& actor = m_TreeActors[size_t(cell)];
        // Actors are made on the first tree of a cell, so empty cells cost only a null slot.
        if (actor == nullptr)
        {
            actor = GetPhysicsSDK()->createRigidStatic(pose);
            if (actor == nullptr)
            {
                ErrorStringObject(kTreeActorFailed, this);
                // Drops the trees built so far as well, while the height field shape stays. The
                // release clears the array that actor refers into, so the function must return at
                // once.
                ReleaseTreeActors();
                return;
            }
            GetMainScene()->addActor(*actor);
        }
        // Tree positions are fractions of the terrain size: (0.5, 0.25, 0.5) on a terrain of
        // (1000, 400, 1000) becomes (500, 100, 500).
        const Vector3f local(tree.position.x * size.x, tree.position.y * size.y, tree.position.z * size.z);
        const Vector3f extra(tree.widthScale, tree.heightScale, tree.widthScale);
        for (const TreeColliderSource& source : sources[size_t(tree.index)])
        {
            // The collider's offset from the prefab root is scaled by the tree's width and height,
            // then moved to the tree: an offset of 2 upwards with heightScale 1.5 at local.y = 100
            // gives 103. The rotation is the prefab's alone.
            const PxTransform shapePose(PxVec3(source.pose.p.x * tree.widthScale + local.x, source.pose.p.y * tree.heightScale + local.y,
                                               source.pose.p.z * tree.widthScale + local.z),
                                        source.pose.q);
            PxShape* shape = nullptr;
            // Only starting values, since setFlags below replaces them with the height field
            // shape's flags.
            const PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
            if (source.classID == kClassIDBoxCollider)
                shape = actor->createShape(PxBoxGeometry(ToKit(static_cast<BoxCollider*>(source.collider)->ComputeWorldHalfExtents(extra))),
                                           *material, flags);
            else if (source.classID == kClassIDSphereCollider)
                shape = actor->createShape(PxSphereGeometry(static_cast<SphereCollider*>(source.collider)->ComputeWorldRadius(extra)), *material,
                                           flags);
            else
            {
                float radius = 0, halfHeight = 0;
                static_cast<CapsuleCollider*>(source.collider)->ComputeWorldSize(extra, radius, halfHeight);
                shape = actor->createShape(PxCapsuleGeometry(radius, halfHeight), *material, flags);
            }
            if (shape == nullptr)
            {
                ErrorString(kTreeShapeFailed);
                ReleaseTreeActors();
                return;
            }
            shape->setLocalPose(shapePose);
            // Contacts and hits report the terrain collider; the filter words carry the tree's layer.
            shape->setFlags(m_Shape->getFlags());
            // Set before the rest offset because PhysX requires the rest offset to stay below the
            // contact offset.
            shape->setContactOffset(m_Shape->getContactOffset());
            shape->setRestOffset(m_Shape->getRestOffset());
            shape->userData = m_Shape->userData;
            PxFilterData simulation = m_Shape->getSimulationFilterData(), query = m_Shape->getQueryFilterData();
            // Only the low byte is replaced: 0x0300 with layer 8 becomes 0x0308. The remaining
            // bits stay those of the terrain's shape, and the query word below is treated alike.
            simulation.word0 = (simulation.word0 & ~0xFFu) | (uint32_t(source.layer) & 0xFFu);
            query.word0 = (query.word0 & ~0xFFu) | (uint32_t(source.layer) & 0xFFu);
            shape->setSimulationFilterData(simulation);
            shape->setQueryFilterData(query);
        }
    }
}

void RegisterTerrainColliderClass()
{
    RegisterInitializeClassCallback(
        kClassIDTerrainCollider,
        [] {
            TerrainCollider::RegisterClassA();
            RegisterTransferRedirects<TerrainCollider>();
        },
        TerrainCollider::InitializeClass, nullptr, nullptr);
}
