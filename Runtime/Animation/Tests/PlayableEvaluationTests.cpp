// The animation playables' evaluation and time: the mixer and layer-mixer cases as one table
// (weights 0.25/0.25 with the default filling the rest, additive, a lone input of weight 1 and of
// 0.999, integers, layer weights 0/0.5/1, override and additive layers, a single-input layer mixer),
// the snapshot, the clip playable's time rules with its refused duration, the tree preparation of
// an unchanged graph, and the clip and controller the playables hold between frames, found again
// once an object was destroyed.
#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// A node that provides fixed values: float 0 (and int 0 when asked).
class ValueSource : public AnimationPlayable
{
public:
    ValueSource(float f, int32_t i, bool providesInt) : m_Float(f), m_Int(i), m_ProvidesInt(providesInt) {}
    void Evaluate(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationOutputSlot& slot) override
    {
        ValueArrayMaskFill(*slot.output->valueMask, false);
        slot.output->values->m_FloatValues[0] = m_Float;
        slot.output->valueMask->m_FloatValues[0] = true;
        if (m_ProvidesInt)
        {
            slot.output->values->m_IntValues[0] = m_Int;
            slot.output->valueMask->m_IntValues[0] = true;
        }
        slot.footIK = true;
    }

private:
    float m_Float;
    int32_t m_Int;
    bool m_ProvidesInt;
};

// A node that prepares every time (as clips and snapshots do) and notes each preparation.
class PrepareRecorder : public AnimationPlayable
{
public:
    explicit PrepareRecorder(std::vector<const AnimationPlayable*>& log) : m_Log(log) { m_PreparesEveryTime = true; }
    void PrepareEvaluation(const AnimationEvaluationConstant* constant) override
    {
        m_Log.push_back(this);
        AnimationPlayable::PrepareEvaluation(constant);
    }

private:
    std::vector<const AnimationPlayable*>& m_Log;
};

// The recorders a whole walk from `node` prepares, parents first: the test's own walk of the graph.
void RecordersInWalkOrder(const AnimationPlayable* node, std::vector<const AnimationPlayable*>& out)
{
    if (node == nullptr)
        return;
    if (dynamic_cast<const PrepareRecorder*>(node) != nullptr)
        out.push_back(node);
    for (int i = 0; i < node->GetInputCount(); ++i)
        RecordersInWalkOrder(node->GetAnimationInput(i), out);
}

class PlayableEvaluation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectorManager::Create();
        layout = memory.Construct<ValueArrayConstant>();
        layout->m_ValueArray.Create(3, memory);
        const uint32_t types[] = {kValueFloat, kValueFloat, kValueInt};
        const uint32_t indices[] = {0, 1, 0};
        for (uint32_t i = 0; i < 3; ++i)
        {
            layout->m_ValueArray[i].m_ID = 50 + i;
            layout->m_ValueArray[i].m_Type = types[i];
            layout->m_ValueArray[i].m_Index = indices[i];
        }
        defaults = CreateValueArray(*layout, memory);
        defaults->m_FloatValues[0] = 10.0f;
        defaults->m_FloatValues[1] = -1.0f;
        defaults->m_IntValues[0] = 5;
        constant.dataset = layout;
        constant.defaultValues = defaults;
        output = CreateEvaluationOutput(*layout, false, false, true, heap);
    }
    void TearDown() override
    {
        FreeEvaluationOutput(output, heap);
        for (Playable* root : roots)
            GetDirectorManager().DestroyPlayable(root);
        GetDirectorManager().FreeDeadPlayables();
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
        DirectorManager::Destroy();
    }
    template<class T, class... A>
    T* Node(A... args)
    {
        return QORVA_NEW(T, kMemDirector)(args...);
    }
    BlobAllocator memory{4096};
    HeapRuntimeAllocator heap{kMemAnimation};
    ValueArrayConstant* layout = nullptr;
    ValueArray* defaults = nullptr;
    AnimationEvaluationConstant constant;
    AnimationEvaluationOutput* output = nullptr;
    std::vector<Playable*> roots;
};

TEST_F(PlayableEvaluation, MixerAndLayerMixerCases)
{
    struct Input
    {
        float value;
        int32_t integer;
        float weight;
        bool additiveLayer;
    };
    struct Case
    {
        const char* name;
        bool layered;
        bool additiveInput;
        std::vector<Input> inputs;
        bool provided;
        float expected;
        int32_t expectedInt;
    } cases[] = {
        {"0.25 + 0.25, the default fills the rest (a tie keeps the first integer)", false, false, {{2, 1, 0.25f, false}, {4, 7, 0.25f, false}}, true,
         0.25f * 2 + 0.25f * 4 + 0.5f * 10, 1},
        {"additive input: no default", false, true, {{2, 1, 0.25f, false}, {4, 7, 0.25f, false}}, true, 1.5f, 1},
        {"the heavier second input's integer", false, false, {{2, 1, 0.25f, false}, {4, 7, 0.5f, false}}, true, 0.25f * 2 + 0.5f * 4 + 0.25f * 10, 7},
        {"a lone input of weight 1 passes unchanged", false, false, {{2, 1, 1.0f, false}, {4, 7, 0.0f, false}}, true, 2.0f, 1},
        {"weight 0.999: the default fills 0.001", false, false, {{2, 1, 0.999f, false}}, true, 0.999f * 2 + 0.001f * 10, 1},
        {"the heaviest input's integer", false, false, {{2, 1, 0.6f, false}, {4, 7, 0.3f, false}}, true, 0.6f * 2 + 0.3f * 4 + 0.1f * 10, 1},
        {"no weighted input provides nothing", false, false, {{2, 1, 0.0f, false}}, false, 0.0f, 0},
        {"layer 1 of weight 0 leaves layer 0", true, false, {{2, 1, 1.0f, false}, {4, 7, 0.0f, false}}, true, 2.0f, 1},
        {"override layer of weight 1 replaces", true, false, {{2, 1, 1.0f, false}, {4, 7, 1.0f, false}}, true, 4.0f, 7},
        {"override layer of weight 0.5", true, false, {{2, 1, 1.0f, false}, {4, 7, 0.5f, false}}, true, 3.0f, 1},
        {"integer follows a layer above 0.5", true, false, {{2, 1, 1.0f, false}, {4, 7, 0.6f, false}}, true, 2.0f + (4.0f - 2.0f) * 0.6f, 7},
        {"additive layer adds its weighted value", true, false, {{2, 1, 1.0f, false}, {4, 7, 0.5f, true}}, true, 2.0f + 4.0f * 0.5f, 1},
        {"a single-input layer mixer evaluates it whatever its weight", true, false, {{2, 1, 0.0f, false}}, true, 2.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationPlayable* mixer = c.layered ? static_cast<AnimationPlayable*>(Node<AnimationLayerMixerPlayable>())
                                             : static_cast<AnimationPlayable*>(Node<AnimationMixerPlayable>());
        roots.push_back(mixer);
        for (size_t i = 0; i < c.inputs.size(); ++i)
        {
            Playable::Connect(Node<ValueSource>(c.inputs[i].value, c.inputs[i].integer, true), mixer, 0, -1);
            mixer->SetInputWeight(int(i), c.inputs[i].weight);
            if (c.layered)
                static_cast<AnimationLayerMixerPlayable*>(mixer)->GetLayerSettings(int(i))->additive = c.inputs[i].additiveLayer;
        }
        AnimationPlayable::PrepareEvaluationTree(mixer, &constant);
        ClearEvaluationOutput(constant, *output);
        AnimationEvaluationInput input;
        input.additive = c.additiveInput;
        AnimationOutputSlot slot{output, false};
        mixer->Evaluate(constant, input, slot);
        EXPECT_EQ(bool(output->valueMask->m_FloatValues[0]), c.provided);
        EXPECT_FALSE(output->valueMask->m_FloatValues[1]);  // no input provides it
        if (c.provided)
        {
            EXPECT_NEAR(output->values->m_FloatValues[0], c.expected, 1e-5f);
            EXPECT_EQ(output->values->m_IntValues[0], c.expectedInt);
            EXPECT_TRUE(slot.footIK);
        }
        // The bracket's end fills what nothing provided with the defaults.
        AnimatorInput animator;
        FinishEvaluationOutput(constant, animator, *output);
        EXPECT_FLOAT_EQ(output->values->m_FloatValues[1], -1.0f);
    }
}

TEST_F(PlayableEvaluation, TheSnapshotReplaysWhatItCaptured)
{
    PoseSnapshotPlayable* snapshot = Node<PoseSnapshotPlayable>();
    roots.push_back(snapshot);
    snapshot->PrepareEvaluation(&constant);
    output->values->m_FloatValues[0] = 3.5f;
    ValueArrayMaskFill(*output->valueMask, true);
    snapshot->EvaluationDone(&constant, output);  // nothing pending: nothing taken
    snapshot->m_CapturePending = true;
    snapshot->EvaluationDone(&constant, output);
    EXPECT_FALSE(snapshot->m_CapturePending);
    output->values->m_FloatValues[0] = 0.0f;
    AnimationOutputSlot slot{output, false};
    snapshot->Evaluate(constant, AnimationEvaluationInput(), slot);
    EXPECT_FLOAT_EQ(output->values->m_FloatValues[0], 3.5f);
}

TEST_F(PlayableEvaluation, ClipPlayableTimeAndDuration)
{
    ScopedObject<AnimationClip> clip;
    clip->EnsureMuscleClip().m_StopTime = 1.5f;
    AnimationClipPlayable* playable = Node<AnimationClipPlayable>();
    roots.push_back(playable);
    playable->SetClip(PPtr<AnimationClip>(clip.get()));
    EXPECT_DOUBLE_EQ(playable->GetDuration(), 1.5);
    {
        LogCapture log;
        playable->SetDuration(5.0);
        EXPECT_EQ(log.Count("Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip"), 1u);
        EXPECT_DOUBLE_EQ(playable->GetDuration(), 1.5);
    }
    struct Step
    {
        int updateId;
        double lastTime, time;
        int playState;
        float speed;
        float expectedTime;
        int expectedFlags, expectedFrameState;
    } steps[] = {
        {1, 0.0, 0.0, 1, 1.0f, 0.0f, 128, 0},     // time did not move: not yet the first moving frame
        {2, 0.0, 0.1, 1, 1.0f, 0.1f, 1, 1},       // the first moving frame
        {2, 0.1, 0.2, 1, 1.0f, 0.1f, 1, 1},       // the same frame id again: nothing
        {3, 0.2, 0.3, 1, 1.0f, 0.2f, 128, 2},
        {4, 0.3, 0.4, 0, 1.0f, 0.2f, 128, 2},     // paused
        {5, 0.4, 0.5, 1, -1.0f, 0.1f, 128, 2},    // speed -1 runs backwards
        {6, 0.5, 0.75, 1, -1.0f, -0.15f, 128, 2},
    };
    for (const Step& s : steps)
    {
        playable->SetPlayState(s.playState);
        playable->m_Speed = s.speed;
        FrameData frame;
        frame.updateId = s.updateId;
        frame.lastTime = s.lastTime;
        frame.time = s.time;
        playable->PrepareFrame(frame, nullptr);
        EXPECT_NEAR(playable->m_Time, s.expectedTime, 1e-6f) << "frame " << s.updateId;
        EXPECT_EQ(playable->m_TimeFlags, s.expectedFlags) << "frame " << s.updateId;
        EXPECT_EQ(playable->m_FrameState, s.expectedFrameState) << "frame " << s.updateId;
    }
    playable->SetTime(0.7);
    EXPECT_FLOAT_EQ(playable->m_PreviousTime, -0.15f);
    EXPECT_DOUBLE_EQ(playable->GetTime(), double(0.7f));
    // Without runtime data bindings, a clip playable that writes defaults provides nothing.
    playable->PrepareEvaluation(&constant);
    AnimationOutputSlot slot{output, false};
    ValueArrayMaskFill(*output->valueMask, true);
    playable->Evaluate(constant, AnimationEvaluationInput(), slot);
    EXPECT_FALSE(output->valueMask->m_FloatValues[0]);
    EXPECT_TRUE(slot.footIK);
}

// A tree walk of a graph whose shape did not change runs only the nodes that prepare every time;
// every change of shape (a node connected, disconnected, destroyed while connected, released)
// brings the whole walk again, so new nodes are bound and no freed node is reached.
TEST_F(PlayableEvaluation, PreparingAnUnchangedTreeRunsOnlyWhatPreparesEveryTime)
{
    std::vector<const AnimationPlayable*> log, expected;
    AnimationMixerPlayable* root = Node<AnimationMixerPlayable>();
    roots.push_back(root);
    AnimationMixerPlayable* inner = Node<AnimationMixerPlayable>();
    PrepareRecorder* a = Node<PrepareRecorder>(std::ref(log));
    PrepareRecorder* b = Node<PrepareRecorder>(std::ref(log));
    Playable::Connect(a, root, 0, -1);
    Playable::Connect(inner, root, 0, -1);
    Playable::Connect(b, inner, 0, -1);
    auto prepare = [&](const AnimationEvaluationConstant* c, const char* step) {
        SCOPED_TRACE(step);
        log.clear();
        expected.clear();
        AnimationPlayable::PrepareEvaluationTree(root, c);
        RecordersInWalkOrder(root, expected);
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(root->IsBound());
    };
    prepare(&constant, "first walk");
    EXPECT_TRUE(inner->IsBound());
    prepare(&constant, "unchanged: the recorders again, in the same order");
    prepare(&constant, "and again");

    AnimationMixerPlayable* late = Node<AnimationMixerPlayable>();
    PrepareRecorder* c = Node<PrepareRecorder>(std::ref(log));
    Playable::Connect(c, late, 0, -1);
    Playable::Connect(late, inner, 0, -1);
    EXPECT_FALSE(late->IsBound());
    prepare(&constant, "a subtree connected below");
    EXPECT_TRUE(late->IsBound());
    EXPECT_EQ(expected.size(), 3u);

    AnimationEvaluationConstant other = constant;
    prepare(&other, "another constant");
    prepare(&constant, "the first constant again");

    Playable::Disconnect(root, 0);  // a leaves the tree
    GetDirectorManager().DestroyPlayable(a);
    prepare(&constant, "disconnected");
    EXPECT_EQ(expected.size(), 2u);

    GetDirectorManager().DestroyPlayable(c);  // destroyed while connected: its target forgets it
    prepare(&constant, "destroyed while connected");
    EXPECT_EQ(expected, std::vector<const AnimationPlayable*>{b});
    GetDirectorManager().FreeDeadPlayables();
    prepare(&constant, "freed");

    AnimationLayerMixerPlayable* layers = Node<AnimationLayerMixerPlayable>();
    Playable::Connect(Node<ValueSource>(1.0f, 0, false), layers, 0, -1);
    Playable::Connect(layers, late, 0, -1);
    prepare(&constant, "a layer mixer connected");
    ASSERT_NE(layers->GetLayerOutput(0), nullptr);
    layers->Release();  // unbound, its layer outputs freed, while still connected
    EXPECT_FALSE(layers->IsBound());
    EXPECT_EQ(layers->GetLayerOutput(0), nullptr);
    prepare(&constant, "the layer mixer released");
    EXPECT_TRUE(layers->IsBound());
    EXPECT_NE(layers->GetLayerOutput(0), nullptr);
}

// The playables hold their clip and controller between calls: the held object answers until any
// object leaves the instance-id map; a destroyed one is then no longer found.
TEST_F(PlayableEvaluation, HeldClipAndControllerAreDroppedWhenDestroyed)
{
    AnimationClip* first = NewObject<AnimationClip>();
    first->EnsureMuscleClip().m_StopTime = 2.0f;
    AnimationClipPlayable* playable = Node<AnimationClipPlayable>();
    roots.push_back(playable);
    playable->SetClip(PPtr<AnimationClip>(first));
    EXPECT_FLOAT_EQ(playable->GetClipLength(), 2.0f);
    EXPECT_EQ(playable->GetClipObject(), first);
    EXPECT_EQ(playable->GetClipObject(), first);
    const uint64_t removals = Object::GetIDMapRemovalCount();
    DestroySingleObject(NewObject<AnimationClip>());  // another object leaves: the clip is found again
    EXPECT_GT(Object::GetIDMapRemovalCount(), removals);
    EXPECT_EQ(playable->GetClipObject(), first);
    const int firstID = first->GetInstanceID();
    DestroySingleObject(first);
    EXPECT_EQ(playable->GetClipObject(), nullptr);
    EXPECT_EQ(playable->GetAsset(), nullptr);
    EXPECT_EQ(playable->GetClip().GetInstanceID(), firstID);
    ScopedObject<AnimationClip> second;
    playable->SetClip(PPtr<AnimationClip>(second.get()));  // a new id: looked up at once
    EXPECT_EQ(playable->GetClipObject(), second.get());
    playable->SetClip(PPtr<AnimationClip>());
    EXPECT_EQ(playable->GetClipObject(), nullptr);

    AnimatorController* controller = NewObject<AnimatorController>();
    AnimatorControllerPlayable* controllerPlayable = Node<AnimatorControllerPlayable>();
    roots.push_back(controllerPlayable);
    {
        LogCapture log;  // no constant: the controller is reported not valid
        controllerPlayable->SetController(controller);
    }
    EXPECT_EQ(controllerPlayable->GetController(), controller);
    EXPECT_EQ(controllerPlayable->GetController(), controller);
    DestroySingleObject(controller);
    EXPECT_EQ(controllerPlayable->GetController(), nullptr);
}
}  // namespace
