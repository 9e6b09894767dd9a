/*
 * Holds a compiled controller's data, checks it after loading and tells its users when one of its
 * clips changes. The constant lives in the object's own blob memory, and clip bindings are built
 * from it and the clip list once the checks pass. If a check fails, the constant and its blob are
 * dropped before anything is bound, so later callers get null. The checks run from state machines
 * through states, transitions and blend trees to layers, and stop at the first damage found. Clip
 * messages reach the controller through handlers registered at class initialization and are passed
 * on to its user list.
 */
#include "Animation/AnimatorController.h"

#include "Animation/AnimationClip.h"
#include "Animation/ClipSetBindings.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(AnimatorController, "AnimatorController", false, false)

const StateRange* StateMachineBehaviourVectorDescription::FindRange(const StateKey& key) const
{
    // lower_bound may land on a neighbour, so the key is compared again: asking for state 5, layer
    // 1 when only layer 2 is stored finds the layer 2 entry, and the comparison turns it into
    // null.
    std::map<StateKey, StateRange>::const_iterator found = m_StateMachineBehaviourRanges.lower_bound(key);
    return found != m_StateMachineBehaviourRanges.end() && found->first == key ? &found->second : nullptr;
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
}

AnimatorController::AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode),
      m_AnimationClips(kMemAnimation),
      m_Memory(BlobAllocator::kMinimumBlockSize),
      m_Controller(nullptr),
      m_ControllerSize(0),
      m_AnimationSetBindings(nullptr),
      m_MultiThreadedStateMachine(true),
      m_StateMachineBehaviours(kMemAnimation)
{
}

AnimatorController::~AnimatorController() { Reset(); }

// The bindings were built from the clips and the constant, so they are destroyed while both still
// exist. The constant's pointer is cleared before its blob memory is freed, so no stale pointer
// remains. The object ends up as if newly constructed, with the threading flag back at true.
void AnimatorController::Reset()
{
    DestroyClipSetBindings(m_AnimationSetBindings);
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_ControllerSize = 0;
    m_TOS.clear();
    m_Memory.FreeAll();
    m_AnimationClips.clear();
    m_StateMachineBehaviours.clear();
    m_BehaviourDescription.Clear();
    m_MultiThreadedStateMachine = true;
}

void AnimatorController::MainThreadCleanup()
{
    Reset();
    Super::MainThreadCleanup();
}

void AnimatorController::SetControllerConstant(ControllerConstant* constant, uint32_t byteSize)
{
    m_Controller = constant;
    m_ControllerSize = byteSize;
}

// The flag has no effect here, since nothing is built on demand. The result is null before a
// constant is set and after a damaged one has been dropped.
const ControllerConstant* AnimatorController::GetControllerConstant(bool) { return m_Controller; }

QorvaStr AnimatorController::StringFromID(uint32_t id)
{
    TOSMap::const_iterator found = m_TOS.find(id);
    // An unknown hash gives an empty string and no error.
    return found != m_TOS.end() ? found->second : QorvaStr();
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Bindings that already exist are kept, so a second awake does not rebuild them. Without a
    // constant there is nothing to check or bind.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr)
        return;
    // A damaged constant is dropped: the controller then plays nothing.
    if (const char* damage = FindControllerConstantDamage(*m_Controller, uint32_t(m_AnimationClips.size())))
    {
        ErrorStringObject(Format("AnimatorController '%s' has damaged data (%s); it plays nothing", GetName(), damage), this);
        // The pointer and size go before the blob that holds the constant, and the early return
        // leaves the bindings null.
        m_Controller = nullptr;
        m_ControllerSize = 0;
        m_Memory.FreeAll();
        return;
    }
    LinkClipUsers();
    m_AnimationSetBindings = CreateClipSetBindingsFromReferences(m_AnimationClips.data(), uint32_t(m_AnimationClips.size()), *m_Controller);
}

// Tells the registered users that the controller changed; HandleClipChange calls it when a clip is
// modified or deleted.
void AnimatorController::SendModified() { m_AnimatorUsers.SendMessageA(kDidModifyAnimatorController); }

// --- checks of a loaded constant ---

namespace
{
// One number names either a state or a selector: values below the base are state indices, the
// others are selector indices counted from the base. With 3 selectors, base + 2 is valid and base
// + 3 is damage. The no-destination value is tested first, as it would otherwise be read as an
// index.
bool DestinationOk(uint32_t destination, const StateMachineConstant& machine)
{
    if (destination == kNoDestination)
        return true;
    if (destination < kSelectorDestinationBase)
        return destination < machine.m_StateConstantArray.size();
    return destination - kSelectorDestinationBase < machine.m_SelectorStateConstantArray.size();
}

bool ConditionsOk(const OffsetPtr<ConditionConstant>* conditions, uint32_t count)
{
    // A count of 0 passes even with a null array, while a null array with a higher count fails on
    // the first turn.
    for (uint32_t i = 0; i < count; ++i)
        if (conditions == nullptr || conditions[i].IsNull())
            return false;
    return true;
}

const char* TransitionsDamage(const BlobArray<OffsetPtr<TransitionConstant> >& transitions, const StateMachineConstant& machine)
{
    for (const OffsetPtr<TransitionConstant>& t : transitions)
    {
        // The null test must come first, because the other tests read through the offset pointer.
        if (t.IsNull() || !ConditionsOk(t->m_ConditionConstantArray.data(), t->m_ConditionConstantArray.size()))
            return "a missing transition or condition";
        if (!DestinationOk(t->m_DestinationState, machine))
            return "a transition to no state or selector";
    }
    return nullptr;
}

// Checks one node against the tree's node count and the clip count, and returns null when it is
// sound. A leaf needs only a valid clip index; an inner node needs its child list and the data
// arrays its blend type reads, sized for its n children.
const char* NodeDamage(const BlendTreeNodeConstant& node, uint32_t index, uint32_t nodeCount, uint32_t clipCount)
{
    if (node.IsLeaf())
        return node.m_ClipID < clipCount ? nullptr : "a blend-tree leaf naming no clip";
    const uint32_t n = node.m_ChildCount;
    // An inner node without children is accepted, and its blend type and data are then not looked
    // at.
    if (n == 0)
        return nullptr;
    const uint32_t* children = node.m_ChildIndices.Get();
    if (children == nullptr)
        return "a blend-tree node without its children";
    // Requiring children to have a higher index than their parent rules out cycles, so a walk down
    // the tree must end. For node 2 of 5 only children 3 and 4 pass.
    for (uint32_t c = 0; c < n; ++c)
        if (children[c] <= index || children[c] >= nodeCount)
            return "a blend-tree child not after its parent";
    switch (node.m_BlendType)
    {
        case kBlend1d:
            if (node.m_Blend1dData.IsNull() || node.m_Blend1dData->m_ChildThresholdArray.size() < n)
                return "blend thresholds fewer than the children";
            return nullptr;
        case kBlend2dSimpleDirectional:
        case kBlend2dFreeformDirectional:
        case kBlend2dFreeformCartesian:
        {
            const Blend2dDataConstant* data = node.m_Blend2dData.Get();
            // Pair arrays hold n * n entries. The product is taken in 64 bits because 70000
            // children give 4,900,000,000, which would wrap to 605,032,704 in 32 bits and let a
            // far too small array pass.
            const uint64_t pairs = uint64_t(n) * n;
            if (data == nullptr || data->m_ChildPositionArray.size() < n || data->m_ChildMagnitudeArray.size() < n)
                return "blend positions fewer than the children";
            // The simple directional type is let through without pair or neighbour arrays; the two
            // freeform types need them.
            if (node.m_BlendType != kBlend2dSimpleDirectional &&
                (data->m_ChildPairVectorArray.size() < pairs || data->m_ChildPairAvgMagInvArray.size() < pairs ||
                 data->m_ChildNeighborListArray.size() < n))
                return "blend pair arrays smaller than the children need";
            return nullptr;
        }
        case kBlendDirect:
            if (node.m_BlendDirectData.IsNull() || node.m_BlendDirectData->m_ChildBlendEventIDArray.size() < n)
                return "direct blend parameters fewer than the children";
            return nullptr;
        default:
            return "an unknown blend type";
    }
}

const char* StateDamage(const StateConstant& state, const StateMachineConstant& machine, uint32_t clipCount)
{
    if (const char* damage = TransitionsDamage(state.m_TransitionConstantArray, machine))
        return damage;
    if (state.m_BlendTreeConstantIndexArray.size() > machine.m_MotionSetCount)
        return "a state with more motion sets than its state machine";
    // An index of -1 is allowed and names no tree. The sign is tested before the cast, since a
    // negative number turned unsigned would become a huge index.
    for (int32_t index : state.m_BlendTreeConstantIndexArray)
        if (index < -1 || (index >= 0 && uint32_t(index) >= state.m_BlendTreeConstantArray.size()))
            return "a blend-tree index past the state's trees";
    for (const OffsetPtr<BlendTreeConstant>& tree : state.m_BlendTreeConstantArray)
    {
        if (tree.IsNull())
            return "a missing blend tree";
        const uint32_t nodeCount = tree->m_NodeArray.size();
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            if (tree->m_NodeArray[i].IsNull())
                return "a missing blend-tree node";
            if (const char* damage = NodeDamage(*tree->m_NodeArray[i], i, nodeCount, clipCount))
                return damage;
        }
    }
    return nullptr;
}
}  // namespace

// The returned text is a string literal, so the caller does not free it. Checking ends at the
// first damage, and a null entry is reported before anything is read through it.
const char* FindControllerConstantDamage(const ControllerConstant& constant, uint32_t clipCount)
{
    const uint32_t machines = constant.m_StateMachineArray.size();
    for (const OffsetPtr<StateMachineConstant>& machine : constant.m_StateMachineArray)
    {
        if (machine.IsNull())
            return "a missing state machine";
        // Every motion set is driven by a layer.
        if (machine->m_MotionSetCount > constant.m_LayerArray.size())
            return "a state machine with more motion sets than layers";
        const uint32_t states = machine->m_StateConstantArray.size();
        // A machine without states passes whatever its default index says.
        if (states != 0 && machine->m_DefaultState >= states)
            return "a default state past the states";
        for (const OffsetPtr<StateConstant>& state : machine->m_StateConstantArray)
        {
            if (state.IsNull())
                return "a missing state";
            if (const char* damage = StateDamage(*state, *machine, clipCount))
                return damage;
        }
        if (const char* damage = TransitionsDamage(machine->m_AnyStateTransitionConstantArray, *machine))
            return damage;
        for (const OffsetPtr<SelectorStateConstant>& selector : machine->m_SelectorStateConstantArray)
        {
            if (selector.IsNull())
                return "a missing selector";
            for (const OffsetPtr<SelectorTransitionConstant>& t : selector->m_TransitionConstantArray)
                if (t.IsNull() || !ConditionsOk(t->m_ConditionConstantArray.Get(), t->m_ConditionCount) ||
                    !DestinationOk(t->m_Destination, *machine))
                    return "a selector transition to no state or selector";
        }
    }
    // Layers come last because they read through the state machine they name, and the loop above
    // has shown that no machine is null.
    for (const OffsetPtr<LayerConstant>& layer : constant.m_LayerArray)
    {
        if (layer.IsNull() || layer->m_StateMachineIndex >= machines)
            return "a layer naming no state machine";
        if (layer->m_StateMachineMotionSetIndex >= constant.m_StateMachineArray[layer->m_StateMachineIndex]->m_MotionSetCount)
            return "a layer naming no motion set";
    }
    return nullptr;
}

namespace
{
// The receiver is cast without a test, which holds because the handler is registered for this
// class id alone.
void HandleClipChange(void* receiver, int, MessageData&) { static_cast<AnimatorController*>(receiver)->SendModified(); }

void RegisterControllerAndRedirects()
{
    // The base class is registered before the class derived from it.
    RegisterRuntimeAnimatorControllerClass();
    AnimatorController::RegisterClassA();
    RegisterTransferRedirects<AnimatorController>();
}

void InitializeControllerClass()
{
    GameObject::RegisterMessageHandler(kClassIDAnimatorController, kDidModifyMotion, HandleClipChange, 0);
    GameObject::RegisterMessageHandler(kClassIDAnimatorController, kDidDeleteMotion, HandleClipChange, 0);
}
}  // namespace

void RegisterAnimatorControllerClass()
{
    RegisterInitializeClassCallback(kClassIDAnimatorController, RegisterControllerAndRedirects, InitializeControllerClass, nullptr,
                                    []() {});
}
