/*
 * Gives tests a heap allocator that remembers each block it handed out, and a small controller
 * constant built entirely in a blob. A test constructs the controller, passes its constant and the
 * counting allocator to the create functions, destroys the results and then expects Live() to be
 * zero. The two kinds of storage stay apart, so the constant never adds to that count.
 */
#pragma once
// What the controller tests share: an allocator that counts its live blocks, and a controller of
// two state machines (the second with two motion sets) made with the run-time builders.
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Counts live allocations, so a test sees every record released.
class CountingAllocator final : public RuntimeAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = m_Heap.Allocate(size, alignment);
        if (p != nullptr)
            m_Live.insert(p);
        return p;
    }
    // Blocks must come back to the allocator that made them. Null is ignored, which lets callers
    // release optional arrays without a check.
    void Deallocate(void* pointer) override
    {
        if (pointer == nullptr)
            return;
        // The set holds addresses, not just a number, so erase returns 0 for a pointer that is not
        // live and the test fails at that release.
        EXPECT_EQ(m_Live.erase(pointer), 1u) << "released twice or never made";
        m_Heap.Deallocate(pointer);
    }
    size_t Live() const { return m_Live.size(); }

private:
    HeapRuntimeAllocator m_Heap{kMemAnimation};
    std::set<void*> m_Live;
};

// Two state machines (the second with two motion sets, trees of 1 and 4 nodes), three layers
// (defaults 1, 0.5, 0.25), parameters: float, int, bool, trigger, float.
struct TwoMachineController
{
    // Owns everything the constructor builds, so constant is a plain pointer that is not deleted
    // on its own.
    BlobAllocator memory{8192};
    ControllerConstant* constant = nullptr;

    BlendTreeConstant* FourNodeTree()
    {
        BlendTreeConstant* tree = memory.Construct<BlendTreeConstant>();
        tree->m_NodeArray.Create(4, memory);
        for (uint32_t i = 0; i < 4; ++i)
        {
            BlendTreeNodeConstant* node = memory.Construct<BlendTreeNodeConstant>();
            // Node 0 has no clip; nodes 1 to 3 take clip IDs 1 to 3.
            node->m_ClipID = i == 0 ? kNoBlendTreeClip : i;
            tree->m_NodeArray[i].Set(node);
        }
        return tree;
    }

    TwoMachineController()
    {
        BlendTreeConstant* one = CreateSingleLeafTree(0, 1.0f, 0.0f, false, memory);
        BlendTreeConstant* four = FourNodeTree();
        StateScalars scalars;
        StateConstant* idle = CreateStateConstant(nullptr, 0, &one, 1, scalars, memory);
        StateMachineConstant* first = CreateStateMachineConstant(&idle, 1, nullptr, 0, nullptr, 0, 0, 1, memory);
        BlendTreeConstant* sets[2] = {one, four};
        // State 1 has no tree for motion set 0, so its first entry is null while the index of set
        // 1 is kept.
        BlendTreeConstant* onlySecond[2] = {nullptr, four};
        StateConstant* states[3] = {CreateStateConstant(nullptr, 0, sets, 2, scalars, memory),
                                    CreateStateConstant(nullptr, 0, onlySecond, 2, scalars, memory),
                                    CreateStateConstant(nullptr, 0, sets, 0, scalars, memory)};
        // The last two numbers are the default state, 2, and the motion set count, 2. The default
        // state is the one created above with zero trees.
        StateMachineConstant* second = CreateStateMachineConstant(states, 3, nullptr, 0, nullptr, 0, 2, 2, memory);
        StateMachineConstant* machines[2] = {first, second};
        // Each pair is a machine and a motion set: layer 0 uses machine 0, and layers 1 and 2 use
        // sets 0 and 1 of machine 1.
        LayerConstant* layers[3] = {CreateLayerConstant(0, 0, memory), CreateLayerConstant(1, 0, memory), CreateLayerConstant(1, 1, memory)};
        layers[0]->m_DefaultWeight = 1.0f;
        layers[1]->m_DefaultWeight = 0.5f;
        layers[2]->m_DefaultWeight = 0.25f;
        ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
        values->m_ValueArray.Create(5, memory);
        const uint32_t types[] = {kValueFloat, kValueInt, kValueBool, kValueTrigger, kValueFloat};
        // An index counts within the storage of its type. The second float gets 1, and so does the
        // trigger, as it shares the bool array with the bool at 0.
        const uint32_t indices[] = {0, 0, 0, 1, 1};
        for (uint32_t i = 0; i < 5; ++i)
        {
            values->m_ValueArray[i].m_ID = 100 + i;
            values->m_ValueArray[i].m_Type = types[i];
            values->m_ValueArray[i].m_Index = indices[i];
        }
        // The entries must be filled in first, since their types decide the array sizes: two
        // floats, one int and two bools, which the writes below rely on.
        ValueArray* defaults = CreateValueArray(*values, memory);
        defaults->m_FloatValues[0] = 1.5f;
        defaults->m_FloatValues[1] = -2.0f;
        defaults->m_IntValues[0] = 7;
        defaults->m_BoolValues[0] = true;
        constant = CreateControllerConstant(3, layers, 2, machines, values, defaults, memory);
    }
};

}  // namespace
