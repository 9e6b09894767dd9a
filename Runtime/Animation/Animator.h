#pragma once
// Animator (class id 95): the component that animates its game object and hierarchy from an
// animator controller or from a playable graph a script hands it. It is a DirectorPlayer: its graph
// is prepared in its update mode's director stage, and its two stage callbacks (the frame driver of
// AnimatorJobs.cpp) evaluate it, one job per Animator, move its root, write the pose back and send
// the animation messages between the job batches on the main thread.
//
// Bindings (avatar, controller, animated objects) are built lazily by the first query or frame and
// dropped by every asset change, deactivation or new root playable.

#include "Animation/AnimationPlayables.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/Avatar.h"
#include "Animation/Director/DirectorPlayer.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/RuntimeAnimatorController.h"
#include "Animation/TransformBinding.h"
#include "Foundation/Jobs/JobFence.h"
#include "GameManagers/UserList.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferBase.h"
#include "Serialization/TransferPPtr.h"

#include <cstdint>
#include <type_traits>

class Transform;
struct AnimatorValueBinding;
struct AnimatorExposedTransforms;

enum AnimatorCullingMode
{
    kCullingAlwaysAnimate = 0,
    kCullingBasedOnRenderers = 1,
    kCullingCompletely = 2
};

enum AnimatorUpdateMode
{
    kUpdateNormal = 0,
    kUpdateAnimatePhysics = 1,
    kUpdateUnscaledTime = 2
};

enum AnimatorRecorderMode
{
    kRecorderOff = 0,
    kRecorderPlayback = 1,
    kRecorderRecording = 2
};

// Bits of the Animator's pass flags.
enum AnimatorPassFlags
{
    kPassOnAnimatorMove = 1 << 1,
    kPassIK = 1 << 2,
    kPassFiringEvents = 1 << 3
};

// An Animator's run-time binding set: the avatar it binds (its own default one without avatar),
// the per-frame records of its evaluation, the skeleton's transforms and the animated values.
struct AvatarBindingSet
{
    const AvatarConstant* avatarConstant = nullptr;
    AnimatorInput* input = nullptr;
    AnimatorEvaluationResult* result = nullptr;
    AnimatorRootState* rootState = nullptr;
    AnimatorPoseWorkspace* workspace = nullptr;
    SkeletonTransformBinding* transformBindings = nullptr;
    AnimatorExposedTransforms* exposedTransforms = nullptr;  // without a transform hierarchy
    bool ownsAvatarConstant = false;
    bool initialized = false;
    AnimatorValueBinding* genericBindings = nullptr;
    ClipSetBindings* clipBindings = nullptr;
    bool ownsClipBindings = false;
    JobFence jobFence = JobFence();
};

class Animator : public DirectorPlayer
{
    DECLARE_OBJECT_CLASS(Animator, DirectorPlayer)
public:
    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animator() override;

    static void InitializeClass();
    static void CleanupClass();
    // After the managed assemblies are reloaded: every Animator drops its clips and its generic
    // bindings (script-field curves name fields of the old classes) and rebinds when next used.
    static void DropBindingsAfterAssemblyReload();

    // --- Object, Behaviour and DirectorPlayer operations ---
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void GetStageCallbacks(dynamic_array<StageCallbackRequest>& callbacks) override;
    void OnGraphOutputChanged(FrameData& frame, Playable* output, int32_t port) override;
    int32_t GetTimeUpdateMode() const override;
    void Play(Playable* output, MonoObject* customData) override;
    void SelectStage() override;
    virtual void OnTransformChanged(int mask);
    virtual const dynamic_array<int32_t>* GetBehaviourIds() const;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // --- serialized fields ---
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode);
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool on) { m_ApplyRootMotion = on; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool on) { m_LinearVelocityBlending = on; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool on) { m_AllowConstantClipSamplingOptimization = on; }

    // --- binding life ---
    bool IsInitialized() const { return m_Bindings.initialized && m_Bindings.genericBindings != nullptr; }
    bool EnsureInitialized();
    void Rebind();
    void Clear();
    void InitializeBindings();
    void SetRootPlayable(AnimationPlayable* playable);
    AnimationPlayable* GetRootPlayable() const { return m_RootPlayable; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables();
    const AvatarBindingSet& GetBindings() const { return m_Bindings; }
    const AnimationEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    Transform* GetAvatarRoot();
    const AnimationClipList& GetClips() const { return m_Clips; }
    JobFence& GetJobFence() { return m_Bindings.jobFence; }

    // --- culling ---
    bool IsVisible() const { return m_Visible; }
    void SetRendererVisibility(bool visible);
    void UpdateRendererCulling();
    const dynamic_array<int32_t>& GetRenderers() const { return m_Renderers; }

    // --- parameters (a ParameterStatus each; AnimatorParameters.cpp) ---
    int SetFloat(uint32_t id, float value);
    int SetFloatDamped(uint32_t id, float value, float dampTime, float deltaTime);
    int SetInteger(uint32_t id, int32_t value);
    int SetBool(uint32_t id, bool value);
    int SetTrigger(uint32_t id);
    int ResetTrigger(uint32_t id);
    int GetFloat(uint32_t id, float& value);
    int GetInteger(uint32_t id, int32_t& value);
    int GetBool(uint32_t id, bool& value);
    int IsParameterControlledByCurve(uint32_t id);
    void GetParameters(dynamic_array<AnimatorControllerParameterRecord>& out);
    int GetParameterCount();

    // --- queries and playback (AnimatorQueries.cpp) ---
    int GetLayerCount();
    QorvaStr GetLayerName(int layer);
    int GetLayerIndex(const char* name);
    float GetLayerWeight(int layer);
    void SetLayerWeight(int layer, float weight);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer);
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer);
    AnimatorTransitionInfo GetAnimatorTransitionInfo(int layer);
    void GetAnimatorClipInfo(int layer, bool current, dynamic_array<AnimatorClipInfo>& out);
    bool IsInTransition(int layer);
    bool HasState(int layer, uint32_t stateID);
    QorvaStr ResolveHash(uint32_t id);
    void Play(uint32_t stateID, int layer, float normalizedTime);
    void PlayInFixedTime(uint32_t stateID, int layer, float fixedTime);
    void CrossFade(uint32_t stateID, float transitionDuration, int layer, float normalizedTime);
    void CrossFadeInFixedTime(uint32_t stateID, float transitionDuration, int layer, float fixedTime);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    void StartRecording(int frameCount);
    void StopRecording();
    float GetRecorderStartTime();
    float GetRecorderStopTime();
    int GetRecorderMode() const { return m_RecorderMode; }
    void StartPlayback();
    void StopPlayback();
    float GetPlaybackTime() const;
    void SetPlaybackTime(float time);
    void Update(float deltaTime);
    QorvaStr GetStats();
    // The input's delta time of the next evaluation from the frame's delta time.
    // Stores the step of this evaluation into the input and answers it (the recorder's offset in
    // playback and while rewinding, else deltaTime).
    float SetEvaluationDeltaTime(float deltaTime);
    // Poses the Animator's hierarchy (and the bound properties) at `time` seconds of the clip, on
    // bindings made from the clip alone; false (nothing written) for a legacy clip or without a
    // controller, and false after a humanoid Animator wrote its default human pose for a clip
    // without runtime data. The game-object level sampling calls this first and samples the clip's
    // legacy curves itself when it answers false (AnimatorSampling.cpp).
    bool SampleAnimation(AnimationClip& clip, float time);

    // --- root motion and target matching (AnimatorRootMotion.cpp) ---
    void EvaluateAndComputeRootMotion();
    void OnAnimatorMoveStep();
    void ApplyBuiltinRootMotion();
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int part, const Vector3f& positionWeight, float rotationWeight,
                     float startTime, float targetTime);
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    float GetMatchStartTime() const { return m_MatchStartTime; }
    void SetTarget(int part, float targetTime);
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetVelocity() const { return m_Velocity; }
    Vector3f GetAngularVelocity() const { return m_AngularVelocity; }
    Vector3f GetPivotPosition() const { return m_PivotPosition; }
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    Quaternionf GetTargetRotation() const;
    float GetGravityWeight() const;
    bool HasRootMotion() const;

    // --- human pose access (AnimatorHumanPose.cpp) ---
    bool IsHuman() const;
    float GetHumanScale() const;
    void SetIKPosition(int goal, const Vector3f& position);
    Vector3f GetIKPosition(int goal) const;
    void SetIKRotation(int goal, const Quaternionf& rotation);
    Quaternionf GetIKRotation(int goal) const;
    void SetIKPositionWeight(int goal, float weight);
    float GetIKPositionWeight(int goal) const;
    void SetIKRotationWeight(int goal, float weight);
    float GetIKRotationWeight(int goal) const;
    void SetIKHintPosition(int hint, const Vector3f& position);
    Vector3f GetIKHintPosition(int hint) const;
    void SetIKHintPositionWeight(int hint, float weight);
    float GetIKHintPositionWeight(int hint) const;
    void SetBodyPosition(const Vector3f& position);
    Vector3f GetBodyPosition() const;
    void SetBodyRotation(const Quaternionf& rotation);
    Quaternionf GetBodyRotation() const;
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtWeight(float weight, float body, float head, float eyes, float clamp);
    void SetBoneLocalRotation(int humanBone, const Quaternionf& rotation);
    Transform* GetBoneTransform(int humanBone);
    // A bound skeleton transform, or without a hierarchy an exposed one that shows a node.
    bool IsBoneTransform(const Transform* transform);
    bool CheckIfInIKPass() const { return (m_PassFlags & kPassIK) != 0; }

    // --- the frame driver's per-Animator steps (AnimatorJobs.cpp) ---
    void PrepareHumanPose();
    void SolveIKAndRetarget();
    void WritePose();
    void RunIKPass(bool initGoals);
    bool DispatchBehaviourMessages(int mask);
    // The animation events of the last evaluation, fired on the main thread.
    void FirePendingEvents();
    const AnimationEventRangeList& GetPendingEvents() const { return m_PendingEvents; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool on) { m_FireEvents = on; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool on) { m_LogWarnings = on; }
    // The skin-matrix callback's pose: one global matrix per skeleton node (null when none) and the
    // root node's global rotation and position; `temporary` is set when the caller frees the pose.
    const MatrixPose* GetSkinningPose(int rootIndex, Quaternionf& rootRotation, Vector3f& rootPosition, bool& temporary);

    uint32_t GetPassFlags() const { return m_PassFlags; }
    bool GetRootFirstEval() const { return m_Bindings.rootState != nullptr && m_Bindings.rootState->m_FirstEval; }
    bool& WritePending() { return m_WritePending; }
    bool& RetargetPending() { return m_RetargetPending; }

private:
    friend struct AnimatorFrameDriver;
    void BindAvatar();
    void BuildBindingSet(AvatarBindingSet& set, const AvatarConstant* constant, bool forceSkeleton, BlobBlockMemory*& defaultMemory);
    void ReleaseBindingSet();
    void ReleaseBindingSet(AvatarBindingSet& set, BlobBlockMemory*& defaultMemory);
    void ReleaseSampleBindings();
    void BindGenericBindings();
    void ReleaseGenericBindings();
    void CreateControllerPlayable();
    void FillEvaluationConstant();
    void DestroyControllerPlayable();
    void CollectClips();
    void CollectAnimatedRenderers();
    void ClearAnimatedRendererProperties();
    void WriteDefaultValues();
    void CollectRenderers(Transform& transform);
    void DropRenderers();
    bool IsAnyRendererVisible() const;
    void ApplyRootPlayState();
    void PrepareForRecording();
    void SeekRecording(float time);
    void WriteOwnTransformValues(bool rootMotionApplied);
    static void RendererEventCallback(void* userData, void* sender, int eventCode);
    static void OnAssetModified(void* receiver, int messageIndex, MessageData& data);
    static void OnTransformChangedMessage(void* receiver, int messageIndex, MessageData& data);
    static void OnDidAddComponent(void* receiver, int messageIndex, MessageData& data);
    template<class TransferFunction> void TransferModes(TransferFunction& transfer);

    AnimationEvaluationConstant m_EvaluationConstant;
    bool m_Visible = false;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = 0;
    uint32_t m_PassFlags = 0;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    HeapRuntimeAllocator m_Allocator;
    AvatarBindingSet m_Bindings;
    BlobBlockMemory* m_DefaultAvatarMemory = nullptr;
    // SampleAnimation's own set (its skeleton forced) over bindings built from the sampled clip alone.
    AvatarBindingSet m_SampleBindings;
    BlobBlockMemory* m_SampleAvatarMemory = nullptr;

    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Quaternionf m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);
    Vector3f m_PivotPosition = Vector3f(0, 0, 0);
    Vector3f m_TargetPosition = Vector3f(0, 0, 0);
    Quaternionf m_TargetRotation = Quaternionf(0, 0, 0, 1);

    float m_MatchStartTime = -1.0f;
    uint32_t m_MatchStateHash = 0xFFFFFFFFu;
    Vector3f m_MatchPosition = Vector3f(0, 0, 0);
    Quaternionf m_MatchRotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_MatchPositionWeight = Vector3f(1, 1, 1);
    float m_MatchRotationWeight = 0.0f;
    bool m_CompleteMatch = false;

    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;

    dynamic_array<int32_t> m_Renderers;
    dynamic_array<int32_t> m_AnimatedRenderers;
    UserListNode m_AvatarUser;
    UserList m_AssetUsers;

    AnimatorRecorder* m_Recorder = nullptr;
    int32_t m_RecorderMode = kRecorderOff;
    float m_PlaybackOffset = 0.0f;
    float m_PlaybackTime = 0.0f;

    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;

    AnimationEventRangeList m_PendingEvents;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables;
    bool m_ControllerPlayablesCollected = false;
    AnimationClipList m_Clips;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    AnimationPlayable* m_RootPlayable = nullptr;

    // The evaluate pass's flags of an Animator without a human workspace.
    bool m_WritePending = false;
    bool m_RetargetPending = false;
    bool m_InitGoals = false;
};

// Registers the class with its hooks (the animation module's class list).
void RegisterAnimatorClass();

// Stored modes outside 0..2 read as 0, with a warning naming the field.
int32_t SanitizeAnimatorMode(int32_t value, const char* field);

template<class TransferFunction>
void Animator::TransferModes(TransferFunction& transfer)
{
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", 0x800000);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", 0x800000);
    if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
    {
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics", 0x800000);
            m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
        }
    }
    if (transfer.IsReading())
    {
        m_CullingMode = SanitizeAnimatorMode(m_CullingMode, "m_CullingMode");
        m_UpdateMode = SanitizeAnimatorMode(m_UpdateMode, "m_UpdateMode");
    }
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    TransferModes(transfer);
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", 0x800000);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", 0x800000);
    transfer.Align();
}
