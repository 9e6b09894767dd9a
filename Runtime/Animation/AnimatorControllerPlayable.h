#pragma once
// The controller playable: runs one RuntimeAnimatorController inside a playable graph. It owns the
// controller's run-time state (memory, workspace, frame input), builds below itself the fixed
// sub-graph of mixers, clip playables and snapshots that the state machines drive, advances the
// state machines once per frame, and answers the parameter, layer, state and request calls that
// scripts and the Animator address to a controller.

#include "Animation/AnimationPlayables.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

class MonoBehaviour;
class RuntimeAnimatorController;
struct StateMachineBehaviourVectorDescription;

// The state messages of StateMachineBehaviours by id (bits; the state-machine enter and exit
// messages, 32 and 64, are StateMachineMessageCode); each calls one script method.
enum StateBehaviourMessage
{
    kStateEnterMessage = 1,
    kStateExitMessage = 2,
    kStateUpdateMessage = 4,
    kStateMoveMessage = 8,
    kStateIKMessage = 16
};

// The result bits of the parameter accessors.
enum ParameterStatus
{
    kParameterOk = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kParameterNotInitialized = 8,
    kParameterControlledByCurve = 16,
    kParameterNoControllerPlayable = 64
};

struct AnimatorTransitionInfo
{
    int32_t m_FullPath = 0;
    int32_t m_UserName = 0;
    int32_t m_Name = 0;
    float m_NormalizedTime = 0.0f;
    int32_t m_AnyState = 0;
    int32_t m_TransitionType = 0;
};
static_assert(sizeof(AnimatorTransitionInfo) == 24, "six 32-bit fields");

struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};

// One controller parameter as scripts see it: name, type and the default of its own type.
struct AnimatorControllerParameterRecord
{
    QorvaStr m_Name;
    int32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
};

enum StateInfoWhich
{
    kCurrentStateInfo = 0,
    kNextStateInfo = 1,
    kExitStateInfo = 2
};

class AnimatorControllerPlayable final : public AnimationPlayable, public StateMachineBehaviourContext
{
public:
    explicit AnimatorControllerPlayable(MonoClass* managedClass = nullptr);
    ~AnimatorControllerPlayable() override;

    // --- graph core ---
    bool IsThreadSafe() const override;
    void PrepareFrame(const FrameData& frame, Playable* parent) override;
    void Release() override;
    MonoClass* GetKindScriptingClass() const override;
    void CollectAnimationClips(AnimationClipList& clips) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& list) override;
    void InvalidateBindings() override;
    void AddAssetUser(UserList& users) override;
    Object* GetAsset() const override;
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot) override;
    void EvaluationDone(const AnimationEvaluationConstant* constant, AnimationEvaluationOutput* output) override;

    // --- binding ---
    void SetController(RuntimeAnimatorController* controller);
    void SetControllerKeepState(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const
    {
        RuntimeAnimatorController* held = m_HeldController.Held(m_Controller);
        return held != nullptr ? held : ResolveController();
    }
    bool IsBound() const { return m_Memory != nullptr; }
    void UpdateStateMachines(float deltaTime);
    void SetSpeed(float speed);
    // For the recorder: the memory becomes one block (a copy replacing the separate pieces), and a
    // saved block of `byteSize` bytes is copied back (into the current block when it fits), which
    // puts the controller in playback (its state machines no longer advance by themselves).
    void SaveMemory();
    void RestoreMemory(const ControllerMemory& saved, size_t byteSize);
    size_t GetMemoryCopySize() const { return m_MemoryCopySize; }

    // --- queries (neutral answers when not bound) ---
    int GetLayerCount() const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    QorvaStr GetLayerName(int layer) const;
    int GetLayerIndex(const char* name) const;
    bool IsInTransition(int layer) const;
    bool GetStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    bool GetTransitionInfo(int layer, AnimatorTransitionInfo& info) const;
    bool GetClipInfo(int layer, bool current, dynamic_array<AnimatorClipInfo>& out) const;
    bool HasState(int layer, uint32_t stateHash) const;
    QorvaStr ResolveHash(uint32_t hash) const;
    void GetParameters(dynamic_array<AnimatorControllerParameterRecord>& out) const;
    int GetParameterCount() const;
    int IsParameterControlledByCurve(uint32_t id) const;
    // Unchecked: the caller passes a valid layer.
    bool IsInTransitionUnchecked(int layer) const;
    StateMachineMemory* GetLayerStateMachineMemory(int layer) const;
    ControllerMemory* GetMemory() const { return m_Memory; }
    ControllerWorkspace* GetWorkspace() const { return m_Workspace; }
    const ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }

    // --- parameters: a ParameterStatus each ---
    virtual int GetFloat(uint32_t id, float& value) const;
    virtual int SetFloat(uint32_t id, float value);
    virtual int GetInteger(uint32_t id, int32_t& value) const;
    virtual int SetInteger(uint32_t id, int32_t value);
    virtual int GetBool(uint32_t id, bool& value) const;
    virtual int SetBool(uint32_t id, bool value);
    virtual int ResetTrigger(uint32_t id);
    virtual int SetTrigger(uint32_t id);
    void ReportParameterStatus(int status, const char* name) const;

    // --- requests (a time of negative infinity: none given) ---
    void PlayInFixedTime(int layer, uint32_t stateID, float fixedTime);
    void CrossFadeInFixedTime(int layer, uint32_t stateID, float fixedTime, float transitionDuration);
    void Play(int layer, uint32_t stateID, float normalizedTime);
    void CrossFade(int layer, uint32_t stateID, float normalizedTime, float transitionDuration);

    // --- state machine behaviours ---
    // The Animator's copies of the controller's behaviours: shared ones (and references that are
    // not script objects) as they are, every other one cloned. Then forwards to the inputs.
    void BindStateMachineBehaviours(Object* animator) override;
    // Destroys the clones made by BindStateMachineBehaviours and empties the list.
    void ReleaseStateMachineBehaviours() override;
    // The first behaviour (or all of them, by instance id) whose managed class is `klass` or
    // derives from it.
    MonoBehaviour* GetBehaviour(MonoClass* klass) const;
    void GetBehaviours(MonoClass* klass, dynamic_array<int32_t>& out) const;
    const dynamic_array<int32_t>& GetBehaviourIds() const { return m_BehaviourIds; }
    Object* GetBehaviourAnimator() const { return m_BehaviourAnimator.Dereference(); }

    // One message to the behaviours of a state (key: the state's full path hash and the layer) or
    // of a state machine (its path hash and the layer). Scripts run before these return; true
    // when one of their methods ran without throwing.
    bool SendStateMessage(const AnimatorStateInfo& stateInfo, int32_t layerIndex, int32_t messageId);
    bool SendStateMachineMessage(uint32_t stateMachinePathHash, int32_t layerIndex, int32_t messageId) override;

    // The state messages of the last update for the bits of `mask` (enter 1, exit 2, update 4,
    // move 8, IK 16), for every layer of every state machine; what the Animator calls between its
    // passes, on the main thread. Nothing before the first evaluation or without behaviours. The
    // loop stops once the controller is unbound or `stillActive` (when given) answers false.
    bool DispatchStateMessages(int32_t mask, bool (*stillActive)(void*) = nullptr, void* userData = nullptr);

    // --- behaviour context of the state machines ---
    // Also false once the playable is destroyed or its controller is gone: a script may do either
    // from inside a message.
    bool IsControllerBound() const override { return IsBound() && !IsDestroyed() && GetController() != nullptr; }
    bool HasStateMachineBehaviours() const override { return !m_BehaviourIds.empty(); }

    // The state-machine mixer of a state machine's motion set (null when none).
    Playable* GetStateMachineMixer(uint32_t stateMachine, uint32_t motionSet) const;
    const ControllerRequest* GetRequest(int layer) const;

private:
    RuntimeAnimatorController* ResolveController() const;
    void BindController();
    void BuildGraph();
    void FreeBindings();
    void FreeGraph();
    bool ValidLayer(int layer) const;
    bool ValidateGotoState(int& layer, uint32_t stateID) const;
    void WriteFixedRequest(int layer, uint32_t stateID, float fixedTime, float transitionDuration);
    void WriteNormalizedRequest(int layer, uint32_t stateID, float normalizedTime, float transitionDuration);
    const ValueConstant* FindParameter(uint32_t id, int& index) const;
    int ParameterAccess(uint32_t id, bool setting, uint32_t type, uint32_t otherType, const ValueConstant*& found) const;
    void RefreshClipLengths();
    bool DispatchBehaviourMessage(uint32_t key, int32_t layerIndex, int32_t messageId, const AnimatorStateInfo* stateInfo);
    MonoObject* GetManagedPlayable();

    PPtr<RuntimeAnimatorController> m_Controller;
    HeldObject<RuntimeAnimatorController> m_HeldController;  // m_Controller's object between frames
    const ControllerConstant* m_ControllerConstant = nullptr;
    ControllerFrameInput* m_FrameInput = nullptr;
    ControllerMemory* m_Memory = nullptr;
    size_t m_MemoryCopySize = 0;
    ControllerWorkspace* m_Workspace = nullptr;
    dynamic_array<int32_t> m_BehaviourIds;
    dynamic_array<uint8_t> m_BehaviourIsClone;  // per entry of m_BehaviourIds
    PPtr<Object> m_BehaviourAnimator;
    // Per state machine, the offset of its row of state-machine mixers (one per motion set).
    dynamic_array<uint32_t> m_MachineRows;
    dynamic_array<Playable*> m_MachineMixers;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    dynamic_array<float> m_ClipLengths;
    // Advanced whenever m_ClipLengths or the workspace's timing weights change: the machines'
    // state motions compare them only when it moved.
    uint64_t m_LengthsVersion = 1;
    HeapRuntimeAllocator m_Allocator;
};

uint32_t AnimatorStringToHash(const char* text);
