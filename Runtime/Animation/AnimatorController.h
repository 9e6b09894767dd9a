#pragma once
// AnimatorController (class id 91): the asset of a compiled controller: the controller constant
// blob, the text of the name hashes it uses, the clips it plays, its state-machine behaviours with
// the table of which behaviours belong to which state, and the threading flag. Read-only after
// loading; its clips' changes reach the Animators that use it through its user list.

#include "Animation/Constants/BlobAllocator.h"
#include "Animation/Constants/BlobFormat.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/RuntimeAnimatorController.h"
#include "Mono/MonoBehaviour.h"

#include <map>

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    bool operator<(const StateKey& other) const
    {
        return m_StateID != other.m_StateID ? m_StateID < other.m_StateID : m_LayerIndex < other.m_LayerIndex;
    }
    bool operator==(const StateKey& other) const { return m_StateID == other.m_StateID && m_LayerIndex == other.m_LayerIndex; }
    static const char* GetTypeString() { return "StateKey"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    static const char* GetTypeString() { return "StateRange"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

struct StateMachineBehaviourVectorDescription
{
    std::map<StateKey, StateRange> m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices = dynamic_array<uint32_t>(kMemAnimation);

    // The range of a key, or null.
    const StateRange* FindRange(const StateKey& key) const;
    void Clear();

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};

class AnimatorController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)
public:
    typedef std::map<uint32_t, QorvaStr> TOSMap;

    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorController() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const ControllerConstant* GetControllerConstant(bool buildWhenMissing) override;
    ClipSetBindings* GetAnimationSetBindings() override { return m_AnimationSetBindings; }
    const AnimationClipReferences& GetAnimationClips() override { return m_AnimationClips; }
    QorvaStr StringFromID(uint32_t id) override;
    const dynamic_array<PPtr<Object>>* GetStateMachineBehaviours() override { return &m_StateMachineBehaviours; }
    bool IsMultiThreadedStateMachine() override { return m_MultiThreadedStateMachine; }
    void CollectAnimationClips(AnimationClipReferences& out) override { out = m_AnimationClips; }
    const StateMachineBehaviourVectorDescription* GetBehaviourDescription() override { return &m_BehaviourDescription; }

    // --- building at tool time or in tests: the constant is made in GetBlobMemory() ---
    BlobAllocator& GetBlobMemory() { return m_Memory; }
    void SetControllerConstant(ControllerConstant* constant, uint32_t byteSize);
    TOSMap& GetTOS() { return m_TOS; }
    AnimationClipReferences& GetClips() { return m_AnimationClips; }
    dynamic_array<PPtr<Object>>& GetBehavioursToBuild() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetBehaviourDescriptionToBuild() { return m_BehaviourDescription; }
    void SetMultiThreadedStateMachine(bool value) { m_MultiThreadedStateMachine = value; }
    // The bindings built at awake are kept until cleanup.
    bool HasAnimationSetBindings() const { return m_AnimationSetBindings != nullptr; }
    void SendModified();

private:
    void Reset();

    AnimationClipReferences m_AnimationClips;
    BlobAllocator m_Memory;
    ControllerConstant* m_Controller;
    uint32_t m_ControllerSize;
    ClipSetBindings* m_AnimationSetBindings;
    TOSMap m_TOS;
    bool m_MultiThreadedStateMachine;
    StateMachineBehaviourVectorDescription m_BehaviourDescription;
    dynamic_array<PPtr<Object>> m_StateMachineBehaviours;
};

// Checks a loaded constant against itself and the clip count: indices of state machines, motion
// sets, states, selectors, default states, blend trees and clips; children after their parent;
// thresholds, positions and pair arrays per child count. Null when sound, else what is wrong.
const char* FindControllerConstantDamage(const ControllerConstant& constant, uint32_t clipCount);

void RegisterAnimatorControllerClass();

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    TransferBlobRoot(m_Controller, m_ControllerSize, "m_ControllerSize", "m_Controller", m_Memory, transfer);
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_BehaviourDescription, "m_StateMachineBehaviourVectorDescription");
    // Stored as references to behaviours; held as plain object references.
    dynamic_array<PPtr<MonoBehaviour>> behaviours(kMemTempAlloc);
    behaviours.resize_uninitialized(m_StateMachineBehaviours.size());
    for (size_t i = 0; i < behaviours.size(); ++i)
        behaviours[i] = PPtr<MonoBehaviour>::FromInstanceID(m_StateMachineBehaviours[i].GetInstanceID());
    transfer.Transfer(behaviours, "m_StateMachineBehaviours");
    m_StateMachineBehaviours.resize_uninitialized(behaviours.size());
    for (size_t i = 0; i < behaviours.size(); ++i)
        m_StateMachineBehaviours[i] = PPtr<Object>::FromInstanceID(behaviours[i].GetInstanceID());
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", 1);
    transfer.Align();
}
