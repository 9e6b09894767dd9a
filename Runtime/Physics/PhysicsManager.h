#pragma once
// PhysicsManager (class id 55, manager slot 9): the project's physics settings (gravity, default
// material, thresholds, contact offset, solver counts, the layer collision matrix), the filter
// shader of the main scene, and the world's frame work: stepping the scene in the fixed step,
// writing poses back parents first, and smoothing bodies between fixed steps.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/Transform/Transform.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"
#include "Serialization/TransferPPtr.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/PhysicsEvents.h"
#include "Physics/SceneQueries.h"

class Collider;
class Rigidbody;


// A body's previous pose for interpolation; a set skip flag leaves the body alone until the next step.
struct InterpolationNode
{
    explicit InterpolationNode(Rigidbody* owner) : link(this), previousPosition(0, 0, 0), body(owner), skip(true) {}
    ListNode<InterpolationNode> link;
    Vector3f previousPosition;
    Quaternionf previousRotation;
    Rigidbody* body;
    bool skip;
};

// A message about a shape that could not be made as asked, reported at the next simulation step.
struct PendingShapeReport
{
    PendingShapeReport(Object* reportOwner, const char* text, bool isWarning) : link(this), owner(reportOwner), message(text), warning(isWarning) {}
    ListNode<PendingShapeReport> link;
    Object* owner;
    const char* message;
    bool warning;
};

class PhysicsManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
public:
    enum { kNumLayers = 32, kDepthBucketCount = 64 };
    // A new manager's contact offset, which colliders take when no manager is there to ask.
    static constexpr float kDefaultContactOffset = 0.01f;

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void MainThreadCleanup() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- settings ---
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int value);
    int GetSolverVelocityIterations() const { return m_SolverVelocityIterations; }
    void SetSolverVelocityIterations(int value);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    PPtr<PhysicMaterial> GetDefaultMaterial() const { return m_DefaultMaterial; }
    // The contact, trigger and joint-break reports of the main scene.
    PhysicsEventCallback& GetEvents() { return m_Events; }
    // Ray, cast, overlap and sweep queries against the main scene.
    SceneQueries& GetSceneQueries() { return m_SceneQueries; }
    // Stores the default material and copies its values (or a new material's) to the kit's first.
    void SetDefaultMaterial(PPtr<PhysicMaterial> material)
    {
        m_DefaultMaterial = material;
        ApplyDefaultMaterial();
    }
    uint32_t GetLayerCollisionMask(int layer) const { return (unsigned)layer < kNumLayers ? m_LayerCollisionMatrix[layer] : 0u; }

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);

    // The main scene's filter shader.
    static PxFilterFlags FilterShader(PxFilterObjectAttributes attributes0, PxFilterData data0, PxFilterObjectAttributes attributes1,
                                      PxFilterData data1, PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

    // Gives the kit's first material the default material's values (0.6, 0.6, 0 without one).
    void ApplyDefaultMaterial();

    // --- the world ---
    // Files the body under min(depth, 63); deeper than 62 logs the hierarchy error.
    void SetRigidbodyDepth(Rigidbody& body, int depth);
    void WakeUpAllBodies();
    void ResetInterpolatedPoses();
    void Simulate();
    void InterpolateTransforms();

    List<InterpolationNode>& GetInterpolatedBodies() { return m_InterpolatedBodies; }
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    double GetSimulationTime() const { return m_SimulationTime; }
    void PostShapeReport(PendingShapeReport& report) { m_PendingShapeReports.push_back(report.link); }
    List<Rigidbody>& GetDepthBucket(int index) { return m_DepthBuckets[index]; }

private:
    void MuteTransformMessages(bool mute);
    void ReportPendingShapes();
    // Writes the gathered root bodies' poses (read from the kit in one call) into their transforms.
    void FlushPoseWrites(PxScene& scene);

    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int m_SolverIterationCount;
    int m_SolverVelocityIterations;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;

    dynamic_array<int> m_ColliderClasses;
    bool m_TransformMessagesEnabled;
    bool m_HasRigidbodyClass;
    double m_SimulationTime;
    List<InterpolationNode> m_InterpolatedBodies;
    List<Rigidbody> m_DepthBuckets[kDepthBucketCount];
    List<PendingShapeReport> m_PendingShapeReports;
    // The step's write-back batch: bodies on root transforms, their kit poses, the poses to write.
    dynamic_array<PxRigidDynamic*> m_PoseActors;
    dynamic_array<PxTransform> m_KitPoses;
    dynamic_array<TransformPoseWrite> m_PoseWrites;
    PhysicsEventCallback m_Events;
    SceneQueries m_SceneQueries;
};

// The game's physics manager. A game whose global managers hold none (an older or stripped build)
// gets one with the default settings at its first use (main thread only), as if its file had
// stored them; the module makes it once the game's managers are loaded.
PhysicsManager& GetPhysicsManager();
// The manager when there is one (any thread).
PhysicsManager* GetPhysicsManagerPtr();

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity", 0x800);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0x800);
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 0x800);
    float sleepThreshold = m_SleepThreshold, contactOffset = m_DefaultContactOffset;
    int solverCount = m_SolverIterationCount, velocityCount = m_SolverVelocityIterations;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    transfer.Transfer(solverCount, "m_SolverIterationCount");
    transfer.Transfer(velocityCount, "m_SolverVelocityIterations");
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 0x1);
    if (transfer.IsReading())
    {
        SetSleepThreshold(sleepThreshold);
        SetDefaultContactOffset(contactOffset);
        SetSolverIterationCount(solverCount);
        SetSolverVelocityIterations(velocityCount);
    }
}
