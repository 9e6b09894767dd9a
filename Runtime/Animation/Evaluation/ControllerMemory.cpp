/*
 * Builds and releases the per-instance state of a controller from its constant: persistent memory,
 * per-update workspace and frame input, plus a small controller constant assembled from ready-made
 * parts. The larger builders allocate piece by piece, carry one success flag, and on failure hand
 * the partial object to the matching destroy function, so they return either a complete object or
 * null. That works because arrays start zeroed and a count is stored only once its array exists.
 * Pieces must be released through the allocator that made them.
 */
#include "Animation/Evaluation/ControllerMemory.h"

#include "Animation/Constants/CopyBlob.h"
#include "Animation/Evaluation/ValueArrayOperations.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// A count of 0 and a refused allocation both return null, so callers test the count first and
// treat null as failure only when it is not 0. No constructor runs: T must be a type for which
// all-zero bytes are a valid start, such as a pointer, a float or a ControllerRequest.
template<class T>
T* ZeroedRecords(RuntimeAllocator& allocator, size_t count, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignment);
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T) * count);
    return static_cast<T*>(memory);
}

// Unlike ZeroedRecords, this runs the member initialisers, which matter where the start value is
// not zero, for example m_TransitionIndex = -1 or a frame input's speed = 1.
template<class T>
T* ConstructRecord(RuntimeAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), std::max<size_t>(alignof(T), 8));
    return memory != nullptr ? new (memory) T() : nullptr;
}

StateMachineOutput* CreateStateMachineOutput(RuntimeAllocator& allocator) { return ConstructRecord<StateMachineOutput>(allocator); }

// Also accepts a workspace whose construction stopped halfway: m_Count is still 0 if one of the
// three arrays was refused, and entries never reached are null.
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    StateMachineBlendTreeSet& set = workspace->m_BlendTrees;
    for (uint32_t i = 0; i < set.m_Count; ++i)
    {
        if (set.m_Inputs != nullptr)
            FreeBlendTreeInput(set.m_Inputs[i], allocator);
        if (set.m_Leaves != nullptr)
            FreeLeafList(set.m_Leaves[i], allocator);
        if (set.m_Workspaces != nullptr)
            FreeBlendTreeWorkspace(set.m_Workspaces[i], allocator);
    }
    allocator.Deallocate(set.m_Inputs);
    allocator.Deallocate(set.m_Leaves);
    allocator.Deallocate(set.m_Workspaces);
    if (workspace->m_MotionMemo != nullptr)
    {
        // The memo holds dynamic arrays with storage of their own, so its destructor has to run
        // before its memory goes back.
        workspace->m_MotionMemo->~StateMotionMemo();
        allocator.Deallocate(workspace->m_MotionMemo);
    }
    // The machine's m_ConsumedTriggers pointer is not released here; the controller workspace
    // frees its own trigger buffer.
    allocator.Deallocate(workspace);
}

// A machine without motion sets gets a workspace with no blend-tree arrays and no memo, which
// counts as success.
StateMachineWorkspace* CreateStateMachineWorkspace(uint32_t motionSetCount, uint32_t maxNodeCount, RuntimeAllocator& allocator)
{
    StateMachineWorkspace* workspace = ConstructRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_MaxNodeCount = maxNodeCount;
    StateMachineBlendTreeSet& set = workspace->m_BlendTrees;
    if (motionSetCount == 0)
        return workspace;
    workspace->m_MotionMemo = ConstructRecord<StateMotionMemo>(allocator);  // optional: null evaluates every motion whole
    set.m_Inputs = ZeroedRecords<BlendTreeInput*>(allocator, motionSetCount);
    set.m_Leaves = ZeroedRecords<LeafList*>(allocator, motionSetCount);
    set.m_Workspaces = ZeroedRecords<BlendTreeWorkspace*>(allocator, motionSetCount);
    bool ok = set.m_Inputs != nullptr && set.m_Leaves != nullptr && set.m_Workspaces != nullptr;
    if (ok)
    {
        // Set before the loop so that a failure inside it still releases what was made. With 3
        // motion sets and a failure at i = 1, the cleanup visits all three: set 0 complete, set 1
        // partly filled, set 2 all null.
        set.m_Count = motionSetCount;
        for (uint32_t i = 0; i < motionSetCount && ok; ++i)
        {
            set.m_Inputs[i] = CreateBlendTreeInput(allocator);
            set.m_Leaves[i] = CreateLeafList(maxNodeCount, allocator);
            set.m_Workspaces[i] = CreateBlendTreeWorkspace(maxNodeCount, allocator);
            ok = set.m_Inputs[i] != nullptr && set.m_Leaves[i] != nullptr && set.m_Workspaces[i] != nullptr;
        }
    }
    if (!ok)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}
}  // namespace

// Takes the maximum over all states and their trees because one workspace per motion set serves
// whichever state is playing. Null states and null trees are skipped; a machine with no trees
// gives 0.
uint32_t StateMachineMaxNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (const OffsetPtr<StateConstant>& state : constant.m_StateConstantArray)
    {
        if (state.IsNull())
            continue;
        for (const OffsetPtr<BlendTreeConstant>& tree : state->m_BlendTreeConstantArray)
            if (!tree.IsNull())
                largest = std::max(largest, BlendTreeSlotCount(*tree));
    }
    return largest;
}

// Starts in the constant's default state, with no transition and every motion-set weight at 0. A
// refused weight array also gives back the record, so the caller has nothing to clean up on null.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeAllocator& allocator)
{
    StateMachineMemory* memory = ConstructRecord<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    if (constant.m_MotionSetCount != 0)
    {
        float* weights = ZeroedRecords<float>(allocator, constant.m_MotionSetCount, 4);
        if (weights == nullptr)
        {
            allocator.Deallocate(memory);
            return nullptr;
        }
        memory->m_MotionSetAutoWeightArray.Set(weights);
    }
    return memory;
}

// Every entry of the constant's state-machine and layer arrays must be set, since both are
// dereferenced without a test. The value layout and the default values may be null.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerMemory* memory = ConstructRecord<ControllerMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    const uint32_t machines = constant.m_StateMachineArray.size();
    const uint32_t layers = constant.m_LayerArray.size();
    bool ok = true;
    if (machines != 0)
    {
        OffsetPtr<StateMachineMemory>* array = ZeroedRecords<OffsetPtr<StateMachineMemory> >(allocator, machines, 8);
        ok = array != nullptr;
        if (ok)
        {
            memory->m_StateMachineMemory.Set(array);
            // The count goes in before the machines are made, so DestroyControllerMemory can find
            // those already built. The slot that failed and the ones after it read as null and are
            // skipped there.
            memory->m_StateMachineCount = machines;
            for (uint32_t i = 0; i < machines && ok; ++i)
            {
                StateMachineMemory* machine = CreateStateMachineMemory(*constant.m_StateMachineArray[i], allocator);
                array[i].Set(machine);
                ok = machine != nullptr;
            }
        }
    }
    if (ok && layers != 0)
    {
        float* weights = ZeroedRecords<float>(allocator, layers, 4);
        ok = weights != nullptr;
        if (ok)
        {
            for (uint32_t i = 0; i < layers; ++i)
                weights[i] = constant.m_LayerArray[i]->m_DefaultWeight;
            memory->m_LayerWeights.Set(weights);
            memory->m_LayerCount = layers;
        }
    }
    if (ok)
    {
        // An empty layout stands in for a missing one, so a memory that was created successfully
        // has a value array even when the controller has no parameters.
        static const ValueArrayConstant kNoValues;
        ValueArray* values = CreateValueArray(constant.m_Values.IsNull() ? kNoValues : *constant.m_Values, allocator);
        ok = values != nullptr;
        if (ok)
        {
            // The defaults are copied into this instance's own array, so later parameter changes
            // do not touch the shared constant.
            if (!constant.m_DefaultValues.IsNull())
                ValueArrayCopy(*constant.m_DefaultValues, *values);
            memory->m_Values.Set(values);
        }
    }
    if (!ok)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        if (StateMachineMemory* machine = memory->GetStateMachine(i))
        {
            allocator.Deallocate(machine->m_MotionSetAutoWeightArray.Get());
            allocator.Deallocate(machine);
        }
    DestroyValueArray(memory->m_Values.Get(), allocator);
    allocator.Deallocate(memory->m_LayerWeights.Get());
    allocator.Deallocate(memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

// Everything here is scratch sized from the constant, so a workspace fits only controllers with
// the same machine, motion-set and parameter counts and no larger blend trees.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerWorkspace* workspace = ConstructRecord<ControllerWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t machines = constant.m_StateMachineArray.size();
    bool ok = true;
    if (machines != 0)
    {
        workspace->m_StateMachineWorkspaces = ZeroedRecords<StateMachineWorkspace*>(allocator, machines, 8);
        workspace->m_StateMachineOutputs = ZeroedRecords<StateMachineOutput*>(allocator, machines, 8);
        ok = workspace->m_StateMachineWorkspaces != nullptr && workspace->m_StateMachineOutputs != nullptr;
        // Stored only when both arrays exist, because the destroy function indexes both for every
        // counted machine. After a failure it stays 0 and the loops below do nothing.
        if (ok)
            workspace->m_StateMachineCount = machines;
    }
    uint32_t largestMotionSets = 0;
    // One timing-weight buffer is shared by all machines, so it takes the largest motion-set count
    // rather than the sum: machines with 1 and 3 motion sets need 3 floats.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
        largestMotionSets = std::max(largestMotionSets, constant.m_StateMachineArray[i]->m_MotionSetCount);
    if (ok && largestMotionSets != 0)
    {
        workspace->m_MotionSetTimingWeights = ZeroedRecords<float>(allocator, largestMotionSets, 4);
        ok = workspace->m_MotionSetTimingWeights != nullptr;
        if (ok)
            workspace->m_MotionSetTimingWeightCount = largestMotionSets;
    }
    for (uint32_t i = 0; ok && i < workspace->m_StateMachineCount; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[i];
        workspace->m_StateMachineOutputs[i] = CreateStateMachineOutput(allocator);
        workspace->m_StateMachineWorkspaces[i] =
            CreateStateMachineWorkspace(machine.m_MotionSetCount, StateMachineMaxNodeCount(machine), allocator);
        ok = workspace->m_StateMachineOutputs[i] != nullptr && workspace->m_StateMachineWorkspaces[i] != nullptr;
    }
    if (ok && !constant.m_Values.IsNull())
    {
        uint32_t bools = 0;
        // Bools and triggers share one run of bytes, one each; other types take none. Parameters
        // float, bool, trigger, bool give 3 bytes, and a controller with neither kind leaves the
        // buffer null.
        for (const ValueConstant& value : constant.m_Values->m_ValueArray)
            bools += value.m_Type == kValueBool || value.m_Type == kValueTrigger ? 1 : 0;
        if (bools != 0)
        {
            workspace->m_ConsumedTriggers = ZeroedRecords<uint8_t>(allocator, bools, 1);
            ok = workspace->m_ConsumedTriggers != nullptr;
            if (ok)
                workspace->m_ConsumedTriggerCount = bools;
        }
    }
    if (!ok)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// The pointer arrays go last because the loop reads each machine's output and workspace through
// them.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        allocator.Deallocate(workspace->m_StateMachineOutputs[i]);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspaces[i], allocator);
    }
    allocator.Deallocate(workspace->m_MotionSetTimingWeights);
    allocator.Deallocate(workspace->m_ConsumedTriggers);
    allocator.Deallocate(workspace->m_StateMachineWorkspaces);
    allocator.Deallocate(workspace->m_StateMachineOutputs);
    allocator.Deallocate(workspace);
}

// Each layer's request starts zeroed, so its state identifier is 0 and no fixed time is set.
// Without layers the request pointer stays null.
ControllerFrameInput* CreateControllerFrameInput(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    ControllerFrameInput* input = ConstructRecord<ControllerFrameInput>(allocator);
    if (input == nullptr)
        return nullptr;
    const uint32_t layers = constant.m_LayerArray.size();
    if (layers != 0)
    {
        input->requests = ZeroedRecords<ControllerRequest>(allocator, layers, 4);
        if (input->requests == nullptr)
        {
            allocator.Deallocate(input);
            return nullptr;
        }
    }
    return input;
}

void DestroyControllerFrameInput(ControllerFrameInput* input, RuntimeAllocator& allocator)
{
    if (input == nullptr)
        return;
    allocator.Deallocate(input->requests);
    allocator.Deallocate(input);
}

// Do not pass the result to DestroyControllerMemory: that function frees each array separately,
// while here they all lie inside one block.
ControllerMemory* CopyControllerMemory(ControllerMemory& memory, RuntimeAllocator& allocator, size_t& byteSize)
{
    return CopyBlob(memory, allocator, byteSize);
}

// The weight of 0 is what CreateControllerMemory copies as the layer's starting weight, so a layer
// made here has no weight until something raises it.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, RuntimeAllocator& allocator)
{
    LayerConstant* layer = ConstructRecord<LayerConstant>(allocator);
    if (layer == nullptr)
        return nullptr;
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_IKPass = true;
    layer->m_SyncedLayerAffectsTiming = false;
    layer->m_DefaultWeight = 0.0f;
    return layer;
}

// Links the given parts and does not copy them. They must outlive the constant, and they stay with
// the caller on failure as well as on success.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, RuntimeAllocator& allocator)
{
    ControllerConstant* constant = ConstructRecord<ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    // If the layer array is refused, the second Create is never called; the cleanup then runs with
    // that array still in its initial state.
    if (!constant->m_LayerArray.Create(layerCount, allocator) || !constant->m_StateMachineArray.Create(stateMachineCount, allocator))
    {
        DestroyControllerConstantArrays(constant, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < layerCount; ++i)
        constant->m_LayerArray[i].Set(layers[i]);
    for (uint32_t i = 0; i < stateMachineCount; ++i)
        constant->m_StateMachineArray[i].Set(stateMachines[i]);
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);
    return constant;
}

// Frees the two pointer arrays and the record only. The layers, state machines, value layout and
// default values they pointed to must be released separately by whoever holds them, and since the
// links vanish here, those pointers have to be kept elsewhere.
void DestroyControllerConstantArrays(ControllerConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    allocator.Deallocate(constant->m_LayerArray.data());
    allocator.Deallocate(constant->m_StateMachineArray.data());
    allocator.Deallocate(constant);
}
