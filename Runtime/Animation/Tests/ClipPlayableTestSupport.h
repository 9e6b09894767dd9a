#pragma once
// The fixture of the clip-playable evaluation tests: a director for the nodes, a value layout with
// its default values, a one-clip binding table for the fixture's clip, and one evaluation of a node
// into a fresh output as the Animator brackets it. Everything it made is released at the end.
#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/AnimationSet.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

class ClipPlayableTest : public ::testing::Test
{
protected:
    void SetUp() override { DirectorManager::Create(); }
    void TearDown() override
    {
        for (AnimationEvaluationOutput* output : outputs)
            FreeEvaluationOutput(output, heap);
        for (Playable* root : roots)
            GetDirectorManager().DestroyPlayable(root);
        GetDirectorManager().FreeDeadPlayables();
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
        DirectorManager::Destroy();
        DestroyAnimationSet(set);
        DestroyValueArray(defaults, heap);
    }
    // The value layout (one type per value, ids from `firstID`) with its default values, and the
    // binding table with the fixture's clip as its one entry.
    void Layout(const std::vector<uint32_t>& types, uint32_t firstID = 90)
    {
        layout = blob.Construct<ValueArrayConstant>();
        layout->m_ValueArray.Create(uint32_t(types.size()), blob);
        for (uint32_t i = 0; i < types.size(); ++i)
        {
            layout->m_ValueArray[i].m_ID = firstID + i;
            layout->m_ValueArray[i].m_Type = types[i];
        }
        defaults = CreateValueArray(*layout, heap);
        set = CreateAnimationSet(1, 0, 0);
        set->clips[0].clip = clip.get();
        set->objectReferenceMappingStride = 4;
        constant.dataset = layout;
        constant.defaultValues = defaults;
        constant.clipBindings = set;
    }
    // A clip playable on the fixture's clip at the given times, kept for the tear-down.
    AnimationClipPlayable* ClipNode(float time, float previous)
    {
        AnimationClipPlayable* node = QORVA_NEW(AnimationClipPlayable, kMemDirector)();
        node->SetClip(PPtr<AnimationClip>(clip.get()));
        node->m_Time = time;
        node->m_PreviousTime = previous;
        return node;
    }
    // One evaluation of `root` (prepared first) into a new output with the constant's flags.
    AnimationEvaluationOutput* Evaluate(AnimationPlayable& root, bool additive, const ValueArray* base = nullptr)
    {
        AnimationEvaluationOutput* output = CreateEvaluationOutput(*layout, constant.rootMotion, constant.humanoid, true, heap);
        outputs.push_back(output);
        AnimationPlayable::PrepareEvaluationTree(&root, &constant);
        ClearEvaluationOutput(constant, *output);
        AnimationEvaluationInput input;
        input.animator = &animator;
        input.additive = additive;
        input.baseValues = base;
        AnimationOutputSlot slot{output, false};
        root.Evaluate(constant, input, slot);
        return output;
    }

    ScopedObject<AnimationClip> clip;
    BlobAllocator blob{8192};
    HeapRuntimeAllocator heap{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray* defaults = nullptr;
    AnimationSet* set = nullptr;
    AnimationEvaluationConstant constant;
    AnimatorInput animator;
    std::vector<AnimationEvaluationOutput*> outputs;
    std::vector<Playable*> roots;
};
