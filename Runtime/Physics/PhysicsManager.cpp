/*
 * Steps the kit's main scene at the fixed rate, carries the resulting poses into the game's
 * transforms and keeps the settings the scene runs with. Simulate saves the old poses, steps,
 * writes the new ones back by hierarchy depth and then sends out the gathered events;
 * InterpolateTransforms later smooths bodies from the saved and current poses. Gravity and bounce
 * threshold are copied into the kit by AwakeFromLoad and their setters, while the layer matrix is
 * read straight from the manager by FilterShader. The depth buckets and the interpolation list
 * only link nodes that live elsewhere, so MainThreadCleanup unlinks them and deletes nothing.
 */
#include "Physics/PhysicsManager.h"
#include "Physics/Cloth.h"
#include "Physics/VehicleRegistry.h"
#include "Physics/PhysicsRaycast.h"
#include "Foundation/Threads/Mutex.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Input/TimeManager.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/Transform/Transform.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

IMPLEMENT_OBJECT_CLASS(PhysicsManager, "PhysicsManager", false, false)

namespace
{
const float kMaxSetting = 3.4028232e+38f;  // the largest float below the largest float
const uint32_t kSupportsVelocityChange = 0x20;

// A body without an actor counts as asleep, so callers that skip sleeping bodies may use
// GetActor() without a null test of their own.
bool IsBodySleeping(const Rigidbody& body)
{
    PxRigidDynamic* actor = body.GetActor();
    return actor == nullptr || actor->isSleeping();
}

// "-physics-pair-log <steps>": every that many fixed steps, before the step, the log gets the pairs
// the world keeps (the trigger pairs of the messages not removed, and the kit's own records) and the
// process's resident memory.
int PairLogInterval()
{
    // The command line is read once, at the first call; later calls return the stored number. 0
    // means no log.
    static const int interval = [] {
        if (!HasARGV("physics-pair-log"))
            return 0;
        const QorvaStr value = GetFirstValueForARGV("physics-pair-log");
        char* end = nullptr;
        const long steps = std::strtol(value.c_str(), &end, 10);
        // The whole value must be a number: "50" passes, while "50x" stops at the x and is
        // refused. A number too large for long comes back from strtol as the largest long, which
        // the upper limit catches.
        if (end == value.c_str() || *end != '\0' || steps <= 0 || steps > 1000000)
        {
            printf_console("-physics-pair-log takes a number of fixed steps from 1 to 1000000, not \"%s\": no pair log\n", value.c_str());
            return 0;
        }
        return (int)steps;
    }();
    return interval;
}

double ResidentMegabytes()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0.0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(file, "%lu %lu", &size, &resident) == 2;
    std::fclose(file);
    // The second field of statm counts resident pages, so it is scaled by the page size: 51200
    // pages of 4096 bytes give 200 MB. An unreadable file gives 0.
    return read ? (double)resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : 0.0;
}

void LogPairs(PxScene& scene, const PhysicsEventCallback& events)
{
    static unsigned long long steps = 0;
    const int interval = PairLogInterval();
    // The count goes up only while the log is on. With an interval of 50 the lines come at calls
    // 50, 100, 150, and calls from steps that Simulate then leaves out for lack of bodies count as
    // well.
    if (interval == 0 || ++steps % (unsigned long long)interval != 0)
        return;
    PxSimulationStatistics stats;
    scene.getSimulationStatistics(stats);
    printf_console("Physics pairs: step %llu trigger pairs %zu kit triggers %u filters %u touching %u broad-phase %u bodies %u "
                   "resident %.1f MB\n",
                   steps, events.GetLivePairCount(), stats.nbTriggerPairRecords,
                   stats.nbFilterPairRecords, stats.nbTouchPairRecords, stats.nbBroadPhasePairs, stats.nbDynamicBodies, ResidentMegabytes());
}
}  // namespace

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(0.0f, -9.81f, 0.0f), m_BounceThreshold(2.0f), m_SleepThreshold(0.005f),
      m_DefaultContactOffset(kDefaultContactOffset), m_SolverIterationCount(6), m_SolverVelocityIterations(1), m_QueriesHitTriggers(true),
      m_EnableAdaptiveForce(false), m_LayerCollisionMatrix(kMemPhysics), m_ColliderClasses(kMemPhysics),
      m_TransformMessagesEnabled(true), m_HasRigidbodyClass(false), m_SimulationTime(0.0), m_PoseActors(kMemPhysics),
      m_KitPoses(kMemPhysics), m_PoseWrites(kMemPhysics)
{
    // One row per layer with one bit per other layer; a set bit means the two collide, so a new
    // manager lets every pair of layers collide.
    m_LayerCollisionMatrix.resize_initialized(kNumLayers, 0xFFFFFFFFu);
    if (IsPhysicsKitUp())
    {
        ApplyDefaultMaterial();
        // The concrete collider classes are looked up once here, because MuteTransformMessages
        // switches messages per class and runs several times a frame's work.
        Object::FindAllDerivedClasses(kClassIDCollider, m_ColliderClasses, false);
        m_HasRigidbodyClass = Object::ClassIDToRTTI(kClassIDRigidbody) != nullptr;
    }
}

PhysicsManager::~PhysicsManager() {}

namespace
{
// Once the game's managers are loaded (and after each scene load), a game without a physics
// manager gets the default one, so its bodies step and its settings hold from the first frame.
void EnsurePhysicsManager() { GetPhysicsManager(); }
}  // namespace

void PhysicsManager::InitializeClass()
{
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Register(EnsurePhysicsManager);
    InitializePhysics();
}

void PhysicsManager::CleanupClass()
{
    // The callback goes first, so that no later scene load can make a manager for a kit that has
    // been shut down.
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Unregister(EnsurePhysicsManager);
    CleanupPhysics();
}

PhysicsManager* GetPhysicsManagerPtr() { return static_cast<PhysicsManager*>(GetManagerFromContext(kPhysicsManager)); }

PhysicsManager& GetPhysicsManager()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        return *manager;
    // The defaults of a new manager, pushed into the kit scene as a loaded one's would be.
    printf_console("The game's managers hold no PhysicsManager: the default physics settings are used\n");
    PhysicsManager* manager = NewObject<PhysicsManager>(kMemManager);
    // The manager is registered before it is awakened and before bodies are filed, so a nested
    // GetPhysicsManager() finds this one instead of making a second.
    SetManagerInContext(kPhysicsManager, manager);
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Bodies made before it (a player makes it before its first scene) are filed as they would
    // have been: by depth for the write-back, and on the interpolation list.
    dynamic_array<Object*> bodies(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDRigidbody, bodies, false);
    for (Object* object : bodies)
    {
        Rigidbody& body = *static_cast<Rigidbody*>(object);
        body.UpdateDepthListEntry();
        // The node may already be linked, and pushing it again would break the list it is in.
        if (InterpolationNode* node = body.GetInterpolationNode(); node != nullptr && !node->link.IsInList())
            manager->GetInterpolatedBodies().push_back(node->link);
    }
    return *manager;
}

// Loading fills only the fields; the kit scene has its own copies of gravity and bounce threshold
// and must be given them here. The contact offset, sleep threshold and solver counts stay in the
// manager for others to read.
void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!IsPhysicsKitUp())
        return;
    GetMainScene()->setGravity(ToKit(m_Gravity));
    GetMainScene()->setBounceThresholdVelocity(m_BounceThreshold);
    ApplyDefaultMaterial();
}

// Only fields change here. The scene gets gravity and bounce threshold when AwakeFromLoad runs.
void PhysicsManager::Reset()
{
    Super::Reset();
    m_Events.Clear();
    if (!IsPhysicsKitUp())
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    m_LayerCollisionMatrix.resize_initialized(kNumLayers, 0xFFFFFFFFu);
    m_SolverIterationCount = 6;
    m_SolverVelocityIterations = 1;
}

// Unlinks every node still in this manager's lists, since the nodes belong to bodies and reports
// that may outlive it and would otherwise point into freed list heads.
void PhysicsManager::MainThreadCleanup()
{
    while (!m_InterpolatedBodies.empty())
        m_InterpolatedBodies.First()->RemoveFromList();
    for (List<Rigidbody>& bucket : m_DepthBuckets)
        while (!bucket.empty())
            bucket.First()->RemoveFromList();
    while (!m_PendingShapeReports.empty())
        m_PendingShapeReports.First()->RemoveFromList();
    // The scene is left alone if another manager's callback has already taken the place of this
    // one.
    if (IsPhysicsKitUp() && GetMainScene()->getSimulationEventCallback() == &m_Events)
        GetMainScene()->setSimulationEventCallback(nullptr);
    m_Events.Clear();
    Super::MainThreadCleanup();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // A resolving default material copies its values to the kit's first material; without one it
    // takes a new material's values.
    PxMaterial* material = GetKitDefaultMaterial();
    if (material == nullptr)
        return;
    if (PhysicMaterial* asset = m_DefaultMaterial)
    {
        asset->CopyPropertiesTo(material);
        return;
    }
    material->setDynamicFriction(0.6f);
    material->setStaticFriction(0.6f);
    material->setRestitution(0.0f);
}

// An unchanged value returns early and wakes nobody, so setting the same gravity each frame does
// not keep the world from sleeping.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    if (!IsPhysicsKitUp())
        return;
    m_Gravity = gravity;
    GetMainScene()->setGravity(ToKit(gravity));
    // Sleeping bodies are not integrated, so without this a resting stack would ignore the new
    // direction until something touched it.
    WakeUpAllBodies();
    // Cloth runs in a scene of its own with its own gravity. It is updated only if it exists; the
    // call does not make it.
    if (PxScene* cloth = GetClothSceneIfExists())
        cloth->setGravity(ToKit(gravity));
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (!IsPhysicsKitUp() || value == m_BounceThreshold)
        return;
    m_BounceThreshold = value;
    GetMainScene()->setBounceThresholdVelocity(value);
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!IsPhysicsKitUp())
        return;
    // Written as a negated test so that NaN is refused along with zero and negative values.
    if (!(value > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::SetSleepThreshold(float value)
{
    if (IsPhysicsKitUp())
        m_SleepThreshold = value;
}

namespace
{
// The kit takes solver counts from 1 to 255: 0 becomes 1 and 300 becomes 255. Transfer passes
// loaded values through the same setters, so counts from a file are clamped too.
int ClampSolverCount(int value) { return value <= 0 ? 1 : value > 255 ? 255 : value; }
}

void PhysicsManager::SetSolverIterationCount(int value)
{
    if (IsPhysicsKitUp())
        m_SolverIterationCount = ClampSolverCount(value);
}

void PhysicsManager::SetSolverVelocityIterations(int value)
{
    if (IsPhysicsKitUp())
        m_SolverVelocityIterations = ClampSolverCount(value);
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // The cast turns a negative layer into a huge number, so one comparison covers both ends of
    // the range.
    if ((unsigned)layer1 >= kNumLayers || (unsigned)layer2 >= kNumLayers)
    {
        DebugStringToFile(Format("layer numbers must be between 0 and %d", kNumLayers - 1).c_str(), 0, "", __LINE__, kLogModeError);
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if ((unsigned)layer1 >= kNumLayers || (unsigned)layer2 >= kNumLayers)
    {
        DebugStringToFile(Format("layer numbers must be between 0 and %d", kNumLayers - 1).c_str(), 0, "", __LINE__, kLogModeError);
        return;
    }
    const bool collides = (m_LayerCollisionMatrix[layer1] & (1u << layer2)) != 0;
    // The pair is already as asked when "collides" and "ignore" differ. Leaving here avoids the
    // costly walk over the actors below.
    if (collides != ignore)
        return;
    if (ignore)
    {
        // Both halves of the matrix are kept equal, because FilterShader looks only at the row of
        // whichever shape the kit passes first. Ignoring 8 and 9 clears bit 9 of row 8 and bit 8
        // of row 9.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    if (!IsPhysicsKitUp())
        return;
    // Existing pairs of the dynamic actors with a shape on either layer are filtered again.
    PxScene& scene = *GetMainScene();
    // Dynamic actors are enough: a pair of two static actors is not simulated, so each affected
    // pair has a dynamic one. The kit keeps its earlier verdict on overlapping pairs and cannot
    // see the matrix change, hence the reset.
    const PxU32 count = scene.getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC);
    dynamic_array<PxActor*> actors(kMemTempAlloc);
    actors.resize_uninitialized(count);
    scene.getActors(PxActorTypeFlag::eRIGID_DYNAMIC, actors.data(), count, 0);
    dynamic_array<PxShape*> shapes(kMemTempAlloc);
    for (PxActor* actor : actors)
    {
        PxRigidActor& rigid = static_cast<PxRigidActor&>(*actor);
        shapes.resize_uninitialized(rigid.getNbShapes());
        rigid.getShapes(shapes.data(), (PxU32)shapes.size(), 0);
        for (PxShape* shape : shapes)
        {
            // The low byte of word0 holds the layer, the same packing FilterShader reads.
            const int layer = (int)(shape->getSimulationFilterData().word0 & 0xFF);
            if (layer == layer1 || layer == layer2)
            {
                scene.resetFiltering(*actor);
                // The reset covers the whole actor, so one matching shape is enough.
                break;
            }
        }
    }
}

void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore) { Collider::IgnoreCollision(a, b, ignore); }

// Decides for two shapes whether they interact and what the kit should do and report. In each
// shape's filter data, word0 has the layer in its low 8 bits and requested pair flags in the 24
// above; word2 carries collision and continuous detection bits.
PxFilterFlags PhysicsManager::FilterShader(PxFilterObjectAttributes attributes0, PxFilterData data0, PxFilterObjectAttributes attributes1,
                                           PxFilterData data1, PxPairFlags& pairFlags, const void*, PxU32)
{
    // Uses the pointer lookup, which never makes a manager, since the kit may call this from its
    // worker threads. Without a manager the layer test is skipped.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const int layer0 = (int)(data0.word0 & 0xFF), layer1 = (int)(data1.word0 & 0xFF);
    const uint32_t kCollisionsOff = 16;
    // Layer, explicit ignore and the per-shape off bit are tested before any flags are built. A
    // first layer above 31 has an empty mask and so collides with nothing; the & 31 keeps the
    // shift within the word.
    if ((manager != nullptr && (manager->GetLayerCollisionMask(layer0) & (1u << (layer1 & 31))) == 0) ||
        Collider::IgnoresPair(data0, data1) || (data0.word2 & kCollisionsOff) || (data1.word2 & kCollisionsOff))
        return PxFilterFlag::eSUPPRESS;
    // The flags wanted by either shape are joined, so a report asked for by one side is enough for
    // the pair.
    pairFlags = (data0.word0 >> 8) | (data1.word0 >> 8);
    if (PxFilterObjectIsTrigger(attributes0) || PxFilterObjectIsTrigger(attributes1))
        pairFlags |= PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    const uint32_t a = data0.word2 & 0xFFFF, b = data1.word2 & 0xFFFF;
    // A request in bits 2 and 3 of one shape is matched with bits 0 and 1 of the other, in both
    // directions. With a = 4 and b = 1, a >> 2 is 1 and meets b's bit 0, so continuous detection
    // goes on; with a = 4 and b = 4 nothing meets. The mask drops matches that land on the request
    // bits themselves.
    if ((((a >> 2) & b) | ((b >> 2) & a)) & ~0xCu)
        pairFlags |= PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_CCD_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

void PhysicsManager::SetRigidbodyDepth(Rigidbody& body, int depth)
{
    int bucket = depth;
    // The last bucket takes whatever is too deep: depth 62 still has bucket 62 to itself, while 63
    // and 70 share bucket 63, where a parent is no longer sure to be written before its child.
    if (depth > kDepthBucketCount - 2)
    {
        DebugStringToFile("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange", 0, "", __LINE__,
                          kLogModeError, body.GetInstanceID());
        bucket = kDepthBucketCount - 1;
    }
    if (bucket < 0)
        bucket = 0;
    // A link can be in one list at a time, so the body leaves its old bucket before it joins the
    // new one.
    body.GetDepthLink().RemoveFromList();
    m_DepthBuckets[bucket].push_back(body.GetDepthLink());
}

void PhysicsManager::WakeUpAllBodies()
{
    for (List<Rigidbody>& bucket : m_DepthBuckets)
        for (ListNode<Rigidbody>* node = bucket.First(); node != bucket.End(); node = node->GetNext())
            node->GetData()->WakeUp();
}

// Switches the transform-changed callbacks of colliders and rigidbodies off or on, so poses that
// come from the kit are not handed back to them as moves made by the game. This is a plain switch
// and not a counter: calls must come in pairs and must not nest, as the first unmute ends it.
void PhysicsManager::MuteTransformMessages(bool mute)
{
    MessageHandler& handler = GameObject::GetMessageHandler();
    const int message = kTransformChanged.messageID;
    for (int classID : m_ColliderClasses)
        handler.SetMessageCallbackEnabled(message, classID, !mute);
    handler.SetMessageCallbackEnabled(message, kClassIDRigidbody, !mute);
    m_TransformMessagesEnabled = !mute;
}

void PhysicsManager::ReportPendingShapes()
{
    while (!m_PendingShapeReports.empty())
    {
        PendingShapeReport& report = *m_PendingShapeReports.First()->GetData();
        // Unlinked before it is logged, so the loop always advances. The report itself is not
        // freed here, as the list does not own it.
        report.link.RemoveFromList();
        const QorvaStr text = QorvaStr(report.message) + " " + GetSceneHierarchyPathMessage(report.owner);
        DebugStringToFile(text.c_str(), 0, "", __LINE__, report.warning ? kLogModeWarning : kLogModeScriptingError,
                          report.owner != nullptr ? report.owner->GetInstanceID() : 0);
    }
}

// Undoes the smoothing of InterpolateTransforms by putting awake bodies' transforms back on the
// pose the kit holds. No notification is sent, since the kit already has that pose.
void PhysicsManager::ResetInterpolatedPoses()
{
    for (ListNode<InterpolationNode>* node = m_InterpolatedBodies.First(); node != m_InterpolatedBodies.End(); node = node->GetNext())
    {
        Rigidbody& body = *node->GetData()->body;
        if (IsBodySleeping(body))
            continue;
        const PxTransform pose = body.GetActor()->getGlobalPose();
        if (Transform* transform = body.GetGameObject().QueryComponentTransform())
            transform->SetPositionAndRotationWithoutNotification(FromKit(pose.p), FromKit(pose.q));
    }
}

// Entry i of the actors, the kit poses and the writes belongs to the same body, so the first and
// last arrays must be filled together. Both are emptied at the end, ready for the next batch.
void PhysicsManager::FlushPoseWrites(PxScene& scene)
{
    const size_t count = m_PoseActors.size();
    if (count == 0)
        return;
    m_KitPoses.resize_uninitialized(count);
    scene.getGlobalPoses(m_PoseActors.data(), (PxU32)count, m_KitPoses.data());
    for (size_t i = 0; i < count; ++i)
    {
        m_PoseWrites[i].position = FromKit(m_KitPoses[i].p);
        m_PoseWrites[i].rotation = FromKit(m_KitPoses[i].q);
    }
    Transform::SetPositionsAndRotations(m_PoseWrites.data(), count);
    m_PoseActors.clear();
    m_PoseWrites.clear();
}

// Runs one fixed step. The simulation time advances and waiting shape reports go out even when the
// kit is down or the scene has nothing to step.
void PhysicsManager::Simulate()
{
    const float dt = GetTimeManager().GetFixedDeltaTime();
    m_SimulationTime += dt;
    ReportPendingShapes();
    if (!IsPhysicsKitUp())
        return;
    // Before the step: the pairs as every change since the last one left them.
    LogPairs(*GetMainScene(), m_Events);
    for (ListNode<InterpolationNode>* node = m_InterpolatedBodies.First(); node != m_InterpolatedBodies.End(); node = node->GetNext())
    {
        InterpolationNode& record = *node->GetData();
        // From here on the node has a valid previous pose. A new node starts with skip set, which
        // keeps InterpolateTransforms from blending it from the origin before its first step.
        record.skip = false;
        // Taken before the step, so it is the starting point of the blend. Extrapolation works
        // from current velocity and needs no old pose.
        if (record.body->GetInterpolation() == Rigidbody::kInterpolate && record.body->GetActor() != nullptr)
        {
            const PxTransform pose = record.body->GetActor()->getGlobalPose();
            record.previousPosition = FromKit(pose.p);
            record.previousRotation = FromKit(pose.q);
        }
    }
    PxScene& scene = *GetMainScene();
    // The scene steps while it holds a body (kinematic ones too: their moves and joints are stepped),
    // a vehicle or a vehicle index to refresh, or the debugger watches.
    VehicleRegistry& vehicles = GetVehicleRegistry();
    // (The count first: it is kept, where the look for a body the simulation moves walks them all.)
    if (scene.getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC) == 0 && !scene.hasDynamicBodies() && vehicles.GetVehicleCount() == 0 &&
        vehicles.GetDirtyCount() == 0 && !IsVisualDebuggerConnected())
        return;
    // MainThreadCleanup takes the callback off and a new manager brings its own, so it is checked
    // at each step.
    if (scene.getSimulationEventCallback() != &m_Events)
        scene.setSimulationEventCallback(&m_Events);
    // The wheeled vehicles cast their rays and push their bodies before the scene steps.
    vehicles.UpdateVehicles(dt);
    {
        // Rays from other modules' jobs wait until the scene has its new poses.
        Mutex::AutoLock lock(GetPhysicsQueryLock());
        SimulateSceneAndWait(scene, dt);
    }

    // Muted for the whole write-back, up to the matching call after the last bucket.
    MuteTransformMessages(true);
    // Buckets go from shallow to deep, so a parent body's transform is final before a child's
    // world pose is set against it.
    for (List<Rigidbody>& bucket : m_DepthBuckets)
    {
        for (ListNode<Rigidbody>* node = bucket.First(); node != bucket.End(); node = node->GetNext())
        {
            Rigidbody& body = *node->GetData();
            if (IsBodySleeping(body))
                continue;
            // Constraints are enforced before the pose is read, so the transform receives the
            // corrected pose.
            if (body.GetConstraints() != 0)
                body.EnforceConstraints();
            // Such a body follows its transform, so writing the kit's pose back would work against
            // the game's own placement.
            if (body.GetPoseFromTransform())
                continue;
            GameObject& go = body.GetGameObject();
            Transform* transform = go.QueryComponentTransform();
            const bool velocityMessage = (go.GetSupportedMessages() & kSupportsVelocityChange) != 0;
            if (transform != nullptr && !velocityMessage && transform->GetParent() == nullptr)
            {
                // A body on a root transform (every free body) joins the batch: its pose depends on
                // no other transform, and a root's subtree holds no other body of this bucket.
                m_PoseActors.push_back(body.GetActor());
                // The pose is left blank here; FlushPoseWrites fills it from the actor pushed just
                // before at the same index.
                m_PoseWrites.push_back(TransformPoseWrite{transform, Vector3f(), Quaternionf()});
                continue;
            }
            // Any other body is written in its turn, after the batch so far: a velocity handler
            // sees every pose before its own written, as one at a time did.
            FlushPoseWrites(scene);
            const PxTransform pose = body.GetActor()->getGlobalPose();
            if (transform != nullptr)
                transform->SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
            if (velocityMessage)
            {
                const Vector3f velocity = FromKit(body.GetActor()->getLinearVelocity());
                MessageData data;
                data.type = kMessageParameterVelocity;
                // The handler gets the address of a local copy, valid only during the call.
                data.pointer = const_cast<Vector3f*>(&velocity);
                go.SendMessageAny(kDidVelocityChange, data);
            }
        }
        // The next bucket's bodies sit below these: their world poses need these written first.
        FlushPoseWrites(scene);
    }
    // Unmuted before the events go out, so that transforms moved by event handlers reach colliders
    // and bodies as usual.
    MuteTransformMessages(false);

    // The reports go out once every pose is in its transform; handlers may destroy objects, which
    // waits until the buffers are done.
    SetDisableImmediateDestruction(true);
    m_Events.DispatchTriggerEnterExit();
    m_Events.DispatchTriggerStay();
    m_Events.DispatchContacts();
    m_Events.DispatchJointBreaks();
    SetDisableImmediateDestruction(false);
    m_Events.PurgeRemovedTriggerPairs();
}

// Places listed bodies between fixed steps by changing their transforms only; the kit's actors
// stay where the last step left them.
void PhysicsManager::InterpolateTransforms()
{
    // A game without a time manager runs no fixed step, so there is nothing to interpolate.
    TimeManager* timeManager = GetTimeManagerPtr();
    if (!m_HasRigidbodyClass || !IsPhysicsKitUp() || timeManager == nullptr)
        return;
    // Smoothed poses are for the transforms alone, so bodies and colliders must not be told of
    // them.
    MuteTransformMessages(true);
    TimeManager& time = *timeManager;
    // Subtracted in double: after hours of play the absolute times lose the step's fraction in float.
    const float t = (float)(time.GetCurTime() - time.GetFixedTime());
    const float fixedDt = time.GetFixedDeltaTime();
    // The share of the current step that has passed: 0.005 s into a 0.02 s step gives 0.25. A zero
    // step length counts as complete and shows the current pose.
    float f = fixedDt > 0.0f ? t / fixedDt : 1.0f;
    f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    for (ListNode<InterpolationNode>* node = m_InterpolatedBodies.First(); node != m_InterpolatedBodies.End(); node = node->GetNext())
    {
        InterpolationNode& record = *node->GetData();
        Rigidbody& body = *record.body;
        if (record.skip || IsBodySleeping(body))
            continue;
        const PxTransform pose = body.GetActor()->getGlobalPose();
        const Vector3f current = FromKit(pose.p);
        const Quaternionf rotation = FromKit(pose.q);
        Vector3f position;
        Quaternionf orientation;
        if (body.GetInterpolation() == Rigidbody::kInterpolate)
        {
            // Shows the body up to one step late but never beyond a simulated pose. With x going
            // from 1 to 2 and f = 0.25 the result is 2 * 0.25 + 1 * 0.75 = 1.25.
            position = current * f + record.previousPosition * (1.0f - f);
            orientation = Slerp(record.previousRotation, rotation, f);
        }
        else if (body.GetInterpolation() == Rigidbody::kExtrapolate)
        {
            // Runs ahead of the last step using the unclamped time t, so a late step carries the
            // body further than one step's distance.
            position = current + FromKit(body.GetActor()->getLinearVelocity()) * t;
            const Vector3f omega = FromKit(body.GetActor()->getAngularVelocity());
            const float speed = Magnitude(omega);
            Quaternionf spin;
            // Guards the division by speed below; a body that hardly turns keeps the default spin.
            if (speed > Vector3f::epsilon)
            {
                // A quaternion stores half the turned angle: 2 rad/s over 0.01 s is 0.02 rad, so
                // half is 0.01. The kit's angular velocity is in world space, which is why spin
                // multiplies from the left.
                const float half = 0.5f * speed * t;
                const Vector3f axis = omega / speed * std::sin(half);
                spin = Quaternionf(axis.x, axis.y, axis.z, std::cos(half));
            }
            orientation = spin * rotation;
        }
        else
            continue;
        if (Transform* transform = body.GetGameObject().QueryComponentTransform())
            transform->SetPositionAndRotation(position, orientation);
    }
    MuteTransformMessages(false);
}
