// The controller playable's StateMachineBehaviours: the Animator's copies of the controller's
// behaviours, and the delivery of the state and state-machine messages to their script methods.

#include "Animation/AnimatorController.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/RuntimeAnimatorController.h"
#include "Animation/StateMachineBehaviourMethods.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/CloneObject.h"
#include "GameManagers/GameObjectUtility.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"

// Gives an Animator its own set of the controller's behaviours and calls their script methods when
// states or state machines report events. Binding fills a list of instance ids in the order of the
// controller's list, and that order matters: the controller's description maps a state key to
// indices into it. State messages and state-machine messages both go through
// DispatchBehaviourMessage, which finds the range for the key and invokes its behaviours in turn.
// A called script can rebind or destroy what is in use, so the loops keep ids and copies and look
// the rest up again.
MonoClass* GetAnimatorControllerPlayableClass();

namespace
{
// Hide flags of an Animator's copy: not saved, not shown, not editable.
const int kBehaviourCloneHideFlags = 61;

MonoBehaviour* ScriptBehaviourOf(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(ClassID(MonoBehaviour)) ? static_cast<MonoBehaviour*>(object) : nullptr;
}

bool IsSharedBetweenAnimators(const MonoBehaviour& behaviour)
{
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    return cache != nullptr && cache->m_HasSharedBetweenAnimatorsAttribute;
}

bool IsOfClassOrDerived(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || scripting_class_is_subclass_of(klass, base));
}

// The script method slot of a message id; -1 for an id outside the table.
int SlotOfMessage(int32_t messageId)
{
    // The ids are single bits, so a combined value such as 6 (exit and update) matches no case and
    // gives -1.
    switch (messageId)
    {
    case kStateEnterMessage: return kStateMachineSlotOnStateEnter;
    case kStateExitMessage: return kStateMachineSlotOnStateExit;
    case kStateUpdateMessage: return kStateMachineSlotOnStateUpdate;
    case kStateMoveMessage: return kStateMachineSlotOnStateMove;
    case kStateIKMessage: return kStateMachineSlotOnStateIK;
    case kStateMachineEnterMessage: return kStateMachineSlotOnStateMachineEnter;
    case kStateMachineExitMessage: return kStateMachineSlotOnStateMachineExit;
    default: return -1;
    }
}
}  // namespace

// --- the Animator's copies ---

void AnimatorControllerPlayable::BindStateMachineBehaviours(Object* animator)
{
    RuntimeAnimatorController* controller = GetController();
    // A filled list is left alone, so a second call without a release makes no second set of
    // clones.
    if (IsBound() && controller != nullptr && m_BehaviourIds.empty())
        if (const dynamic_array<PPtr<Object>>* behaviours = controller->GetStateMachineBehaviours())
        {
            // Cloning runs scripts (Awake, OnEnable): work from a copy of the list.
            dynamic_array<PPtr<Object>> references(*behaviours, kMemTempAlloc);
            for (const PPtr<Object>& reference : references)
            {
                Object* object = reference.Dereference();
                MonoBehaviour* behaviour = ScriptBehaviourOf(object);
                if (behaviour == nullptr || behaviour->GetClass() == nullptr || IsSharedBetweenAnimators(*behaviour))
                {
                    // Each reference adds exactly one entry, even a null one. Skipping one would
                    // shift the later entries away from the indices that DispatchBehaviourMessage
                    // reads from the controller's description.
                    m_BehaviourIds.push_back(reference.GetInstanceID());
                    m_BehaviourIsClone.push_back(0);
                    continue;
                }
                Object& clone = CloneObject(*object);
                clone.SetHideFlags(kBehaviourCloneHideFlags);
                // The clone's id takes the place of the original's, and the flag at the same index
                // marks it for ReleaseStateMachineBehaviours to destroy.
                m_BehaviourIds.push_back(clone.GetInstanceID());
                m_BehaviourIsClone.push_back(1);
            }
        }
    // Set even when no list was built, so a later call can name another Animator for the messages
    // without cloning again.
    m_BehaviourAnimator = animator;
    AnimationPlayable::BindStateMachineBehaviours(animator);
}

void AnimatorControllerPlayable::ReleaseStateMachineBehaviours()
{
    // Only the copies made here go: shared behaviours and other references are the controller's.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (size_t i = 0; i < m_BehaviourIds.size(); ++i)
        if (i < m_BehaviourIsClone.size() && m_BehaviourIsClone[i] != 0)
            ids.push_back(m_BehaviourIds[i]);
    // Both lists are emptied before the first clone is destroyed, so code that runs during a
    // destroy finds no entries here. The empty list also lets the next bind build a new set.
    m_BehaviourIds.clear();
    m_BehaviourIsClone.clear();
    for (int32_t id : ids)
        DestroyObjectHighLevel(Object::IDToPointer(id));
    AnimationPlayable::ReleaseStateMachineBehaviours();
}

MonoBehaviour* AnimatorControllerPlayable::GetBehaviour(MonoClass* klass) const
{
    for (int32_t id : m_BehaviourIds)
    {
        MonoBehaviour* behaviour = ScriptBehaviourOf(Object::IDToPointer(id));
        if (behaviour != nullptr && IsOfClassOrDerived(behaviour->GetClass(), klass))
            return behaviour;
    }
    return nullptr;
}

void AnimatorControllerPlayable::GetBehaviours(MonoClass* klass, dynamic_array<int32_t>& out) const
{
    for (int32_t id : m_BehaviourIds)
    {
        MonoBehaviour* behaviour = ScriptBehaviourOf(Object::IDToPointer(id));
        if (behaviour != nullptr && IsOfClassOrDerived(behaviour->GetClass(), klass))
            out.push_back(id);
    }
}

// --- delivery ---

MonoObject* AnimatorControllerPlayable::GetManagedPlayable()
{
    if (MonoObject* managed = GetManagedObject())
        return managed;
    // A node made without a managed object (the Animator's): a wrapper of its handle for the call.
    MonoClass* klass = GetAnimatorControllerPlayableClass();
    if (klass == nullptr)
        return nullptr;
    MonoObject* managed = scripting_object_new(klass);
    if (managed != nullptr)
        Playable::BindManagedObject(managed, GetHandle());
    return managed;
}

bool AnimatorControllerPlayable::DispatchBehaviourMessage(uint32_t key, int32_t layerIndex, int32_t messageId, const AnimatorStateInfo* stateInfo)
{
    RuntimeAnimatorController* controller = GetController();
    const StateMachineBehaviourVectorDescription* description = controller != nullptr ? controller->GetBehaviourDescription() : nullptr;
    if (description == nullptr || m_BehaviourIds.empty())
        return false;
    const StateRange* range = description->FindRange(StateKey{key, layerIndex});
    if (range == nullptr)
        return false;
    // Kept as values because the description they come from may be replaced while the loop runs.
    const uint32_t start = range->m_StartIndex;
    const uint32_t count = range->m_Count;
    // Copies: a script may change the Animator, the controller or this playable.
    AnimatorStateInfo info = stateInfo != nullptr ? *stateInfo : AnimatorStateInfo();
    Object* animator = m_BehaviourAnimator.Dereference();
    MonoObject* managedAnimator = animator != nullptr ? Scripting::ScriptingWrapperFor(animator) : nullptr;
    MonoObject* managedPlayable = nullptr;
    // The full form of a state method has four arguments (animator, info, layer, playable), that
    // of a state-machine method three (animator, path hash, playable).
    const int fullCount = stateInfo != nullptr ? 4 : 3;
    bool delivered = false;
    for (uint32_t k = 0; k < count; ++k)
    {
        if (!IsControllerBound())
            break;
        // The controller is looked up again each time: a script may have replaced it.
        description = GetController()->GetBehaviourDescription();
        // The sum is made in 64 bits so that it can't wrap: 4294967295 + 1 gives 4294967296, which
        // fails the size test, where 32 bits would give 0.
        const uint64_t position = uint64_t(start) + k;
        if (description == nullptr || position >= description->m_StateMachineBehaviourIndices.size())
            break;
        // The range leads to indices, not to behaviours: with start 5 and k 1, entry 6 may hold 2,
        // and m_BehaviourIds[2] gets the message.
        const uint32_t g = description->m_StateMachineBehaviourIndices[size_t(position)];
        if (g >= m_BehaviourIds.size())
            continue;
        MonoBehaviour* behaviour = ScriptBehaviourOf(Object::IDToPointer(m_BehaviourIds[g]));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        const int slot = SlotOfMessage(messageId);
        if (slot < 0)
        {
            WarningStringObject(Format("Unknow Message ID: %x", messageId), animator);
            continue;
        }
        const ScriptingMethodMono method = behaviour->GetMethod(slot);
        if (!method)
            continue;
        ScriptingInvocation invocation(behaviour->GetInstance(), method);
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        invocation.arguments.AddObject(managedAnimator);
        if (stateInfo != nullptr)
        {
            invocation.arguments.AddStruct(&info);
            invocation.arguments.AddInt(layerIndex);
        }
        else
            invocation.arguments.AddInt(int32_t(key));
        // The wrapper is made only for a method that takes the playable, and once made it serves
        // the remaining behaviours of this message.
        if (scripting_method_get_argument_count(method) == fullCount)
        {
            if (managedPlayable == nullptr)
                managedPlayable = GetManagedPlayable();
            invocation.arguments.AddObject(managedPlayable);
        }
        // A method kept without parameters is called with none.
        invocation.AdjustArgumentsToMatchMethod();
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        // A method that throws does not stop the loop, nor does it undo the success of an earlier
        // one.
        if (exception == nullptr)
            delivered = true;
    }
    return delivered;
}

bool AnimatorControllerPlayable::SendStateMessage(const AnimatorStateInfo& stateInfo, int32_t layerIndex, int32_t messageId)
{
    return DispatchBehaviourMessage(uint32_t(stateInfo.m_FullPathID), layerIndex, messageId, &stateInfo);
}

bool AnimatorControllerPlayable::SendStateMachineMessage(uint32_t stateMachinePathHash, int32_t layerIndex, int32_t messageId)
{
    return DispatchBehaviourMessage(stateMachinePathHash, layerIndex, messageId, nullptr);
}

bool AnimatorControllerPlayable::DispatchStateMessages(int32_t mask, bool (*stillActive)(void*), void* userData)
{
    if (!IsControllerBound() || m_ControllerConstant == nullptr || m_BehaviourIds.empty() || m_Memory->m_FirstEval == 0)
        return false;
    // `stillActive` is asked only while the controller is bound. The loop conditions call this
    // before they touch m_Memory or m_ControllerConstant, which a script may have caused to be
    // released.
    auto active = [&] { return IsControllerBound() && (stillActive == nullptr || stillActive(userData)); };
    bool delivered = false;
    // The bounds are read again after every message: a script may have rebound the controller.
    for (uint32_t i = 0; active() && i < m_Memory->m_StateMachineCount; ++i)
    {
        // Layers are grouped by their state machine: with machine indices 0, 1, 0 the layers run
        // in the order 0, 2, 1.
        for (uint32_t j = 0; active() && j < m_ControllerConstant->m_LayerArray.size(); ++j)
        {
            if (m_ControllerConstant->m_LayerArray[j]->m_StateMachineIndex != i)
                continue;
            const StateMachineOutput& output = *m_Workspace->m_StateMachineOutputs[i];
            // Copied before a message is sent, since a script could cause the workspace that holds
            // the output to be released.
            const int32_t current = output.currentEvent;
            const int32_t next = output.nextEvent;
            // The exit bit (2) in the current event means that the transition has ended: the state
            // that was left is now the exit state, and the former next state is the current one.
            // The test uses the unmasked event, so with a current event of 6 and a mask of 4 the
            // update message still carries the exit state's info.
            const bool completed = (current & 2) != 0;
            const int first = completed ? kExitStateInfo : kCurrentStateInfo;
            const int second = completed ? kCurrentStateInfo : kNextStateInfo;
            AnimatorStateInfo info;
            if ((current & mask) != 0 && GetStateInfo(int(j), first, info))
                delivered |= SendStateMessage(info, int32_t(j), current & mask);
            // The first message may have unbound the controller, so the check is repeated before
            // GetStateInfo runs for the second state.
            if (active() && (next & mask) != 0 && GetStateInfo(int(j), second, info))
                delivered |= SendStateMessage(info, int32_t(j), next & mask);
        }
    }
    return delivered;
}
