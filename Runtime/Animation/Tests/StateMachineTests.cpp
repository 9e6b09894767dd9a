// State machines frame by frame against Data/StateMachines/state_machine_model.py, an independent
// model of one machine over a one-motion-set sub-graph (the demo controller's Idle and Move with
// exit time, cross-fade and trigger; speed 0; duration 0; Play/CrossFade requests; interruption
// sources 0-4 with and without ordered interruption; entry and exit selectors and a looping
// chain); the same scenarios and a machine of parameter-driven blend trees with their state
// motions remembered between frames against every motion evaluated whole, bit for bit. Also the
// exit-time cases, conditions, the machine without states and the builders.
#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Splits on any run of whitespace, so a blank line gives an empty vector, which ReadScenarios uses
// to skip it.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// Reads "inf" as infinity too, which Check treats separately. A word that is no number gives 0.
float F(const std::string& s) { return std::strtof(s.c_str(), nullptr); }
// Parses signed and then narrows, so "-1" becomes 0xFFFFFFFF. Check relies on this: it compares
// unsigned indices directly, and turns labels, events and flags back with int(), which gives -1
// again.
uint32_t U(const std::string& s) { return uint32_t(std::strtoll(s.c_str(), nullptr, 10)); }

struct Scenario
{
    std::string name;
    // Each entry is one line already split, with its keyword at index 0. The keyword decides which
    // of the other words are read.
    std::vector<std::vector<std::string> > lines;  // description, frames and expectations in order
};

// A "scenario" line starts a new entry and each later non-blank line is appended to the last
// entry, so the first non-blank line has to be a "scenario" line. A file that can't be opened
// gives an empty list.
std::vector<Scenario> ReadScenarios()
{
    std::ifstream file(AnimationTestData("StateMachines/state_machines.txt"));
    std::vector<Scenario> scenarios;
    std::string line;
    while (std::getline(file, line))
    {
        std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        if (words[0] == "scenario")
        {
            scenarios.emplace_back();
            scenarios.back().name = words[1];
        }
        else
            scenarios.back().lines.push_back(words);
    }
    return scenarios;
}

// One "param" line: the id conditions and states refer to, the kValue type that picks its array,
// and the starting value. Bools and triggers use 0 or 1.
struct Param
{
    uint32_t id, type;
    float value;
};

// Reads conditions "mode id threshold ..." from `words` starting at `first`.
std::vector<ConditionConstant*> Conditions(const std::vector<std::string>& words, size_t first, RuntimeAllocator& memory)
{
    std::vector<ConditionConstant*> out;
    // Takes whole triples; one or two words left at the end are ignored. For "trans 0 2 0 0 0.8 0
    // 0 1 0 0 1 13 0" with `first` 11, the size is 14, so the loop runs once and makes the
    // condition mode 1, id 13, threshold 0. A line of 11 words gives no condition.
    for (size_t i = first; i + 2 < words.size(); i += 3)
        out.push_back(CreateConditionConstant(U(words[i]), U(words[i + 1]), F(words[i + 2]), memory));
    return out;
}

// One machine of the scenario with its memory, workspace and a sub-graph like the controller's.
class ScenarioMachine : public StateMachineBehaviourContext
{
public:
    // Works in two passes. The lines are first gathered into descriptions, since a state's
    // transitions and blend clip come on lines after the state itself; the constants, the memory
    // and the playable graph are built once all of them are known. No frame runs here: the frame
    // lines are only stored for Step.
    explicit ScenarioMachine(const Scenario& scenario) : m_Memory(8192)
    {
        std::vector<Param> params;
        struct StateDesc
        {
            uint32_t name, clip, speedParam;
            float speed;
            bool writeDefaults;
            // In file order, which gives each transition its index within the state.
            std::vector<TransitionConstant*> transitions;
            // Parameter ids; 0 means the state has no such parameter.
            uint32_t mirrorParam = 0, cycleParam = 0;
            uint32_t blendParam = 0, blendClip = 0;  // a 1D tree of the state's clip and this one on the parameter
        };
        std::vector<StateDesc> states;
        std::vector<TransitionConstant*> anyState;
        // Each selector line paired with its "strans" lines, kept as words until the selector
        // constants are built below.
        std::vector<std::pair<std::vector<std::string>, std::vector<std::vector<std::string> > > > selectors;
        uint32_t defaultState = 0;
        // Lines refer back to earlier ones: "trans" and "blend1d" index a state already read, and
        // "strans" belongs to the last "selector". The order in the file therefore matters.
        for (const std::vector<std::string>& w : scenario.lines)
        {
            if (w[0] == "param")
                params.push_back(Param{U(w[1]), U(w[2]), F(w[3])});
            else if (w[0] == "state")
            {
                // The words run id, clip, speed, speed parameter, write defaults, while the struct
                // puts the speed parameter before the speed, hence w[4] ahead of w[3].
                states.push_back(StateDesc{U(w[1]), U(w[2]), U(w[4]), F(w[3]), w[5] == "1", {}});
                // The two parameter ids come together or not at all. A line of six words leaves
                // both at 0, which BlendedMotionScenario uses to build states without them.
                if (w.size() > 7)
                {
                    states.back().mirrorParam = U(w[6]);
                    states.back().cycleParam = U(w[7]);
                }
            }
            else if (w[0] == "blend1d")
            {
                // The first word is the state's position in the file, not its id: "blend1d 1 10 5"
                // gives the second state a tree on parameter 10 whose other leaf is clip 5.
                states[U(w[1])].blendParam = U(w[2]);
                states[U(w[1])].blendClip = U(w[3]);
            }
            else if (w[0] == "trans")
            {
                // Words 1 to 10 are the transition's own settings, so conditions start at word 11.
                // Word 1 is the source state's position, or -1 for the any-state list, and word 2
                // is the destination.
                std::vector<ConditionConstant*> conditions = Conditions(w, 11, m_Memory);
                TransitionConstant* t = CreateTransitionConstant(conditions.data(), uint32_t(conditions.size()), U(w[2]), m_Memory);
                t->m_HasExitTime = w[3] == "1";
                t->m_ExitTime = F(w[4]);
                t->m_TransitionDuration = F(w[5]);
                t->m_TransitionOffset = F(w[6]);
                t->m_HasFixedDuration = w[7] == "1";
                t->m_InterruptionSource = TransitionInterruptionSource(U(w[8]));
                t->m_OrderedInterruption = w[9] == "1";
                t->m_CanTransitionToSelf = w[10] == "1";
                (w[1] == "-1" ? anyState : states[U(w[1])].transitions).push_back(t);
            }
            else if (w[0] == "selector")
                selectors.push_back({w, {}});
            else if (w[0] == "strans")
                selectors.back().second.push_back(w);
            else if (w[0] == "default")
                defaultState = U(w[1]);
            else if (w[0] == "frame")
                m_Frames.push_back(w);
            else if (w[0] == "expect")
                m_Expectations.push_back(w);
            else if (w[0] == "messages")
                for (size_t i = 1; i < w.size(); ++i)
                    m_ExpectedMessages.push_back(w[i]);
        }
        // Parameters: one slot per type in order.
        m_Layout = m_Memory.Construct<ValueArrayConstant>();
        m_Layout->m_ValueArray.Create(params.size(), m_Memory);
        // Next free slot per type, indexed by the type's value, so types have to stay below 16.
        uint32_t slots[16] = {};
        for (size_t i = 0; i < params.size(); ++i)
        {
            ValueConstant& v = m_Layout->m_ValueArray[i];
            v.m_ID = params[i].id;
            v.m_Type = params[i].type;
            // Triggers are stored among the bools and must be numbered with them, or a bool and a
            // trigger would share a slot. A bool followed by a trigger gets bool slots 0 and 1.
            const uint32_t group = params[i].type == kValueTrigger ? kValueBool : params[i].type;
            v.m_Index = slots[group]++;
        }
        m_Values = CreateValueArray(*m_Layout, m_Memory);
        // The controller memory is still null at this point, so SetParameter writes m_Values
        // alone. This has to come before CreateControllerConstant, which is given these starting
        // values.
        for (size_t i = 0; i < params.size(); ++i)
            SetParameter(params[i].id, params[i].value);
        // Kept in declaration order, because Check reads the expected bools and triggers in that
        // order.
        m_Params = params;

        // Clips of length 1 and the states, each a one-leaf tree.
        std::vector<StateConstant*> stateConstants;
        for (const StateDesc& d : states)
        {
            // A clip's number is its position in m_Clips, so the list grows until both of the
            // state's clips exist. A state with clip 0 and blend clip 4 makes clips 0 to 4 at
            // once, all with length 1 until a frame changes it.
            while (m_Clips.size() <= std::max(d.clip, d.blendClip))
            {
                // The ScopedObject owns the clip; m_Clips only refers to it.
                m_ClipObjects.emplace_back(new ScopedObject<AnimationClip>());
                (*m_ClipObjects.back())->EnsureMuscleClip();
                m_Clips.push_back(PPtr<AnimationClip>(m_ClipObjects.back()->get()));
                m_Lengths.push_back(1.0f);
            }
            BlendTreeConstant* tree = d.blendParam != 0 ? Blend1dTree(d.blendParam, d.clip, d.blendClip)
                                                        : CreateSingleLeafTree(d.clip, 1.0f, 0.0f, false, m_Memory);
            // One number serves as all three ids, so requests and messages name a state by the id
            // on its "state" line. All states loop.
            StateScalars scalars;
            scalars.mirrorParamID = d.mirrorParam;
            scalars.cycleOffsetParamID = d.cycleParam;
            scalars.nameID = scalars.pathID = scalars.fullPathID = d.name;
            scalars.speed = d.speed;
            scalars.speedParamID = d.speedParam;
            scalars.writeDefaultValues = d.writeDefaults;
            scalars.loop = true;
            // One tree per state, matching the single motion set the machine is created with
            // below.
            stateConstants.push_back(CreateStateConstant(d.transitions.data(), uint32_t(d.transitions.size()), &tree, 1, scalars, m_Memory));
        }
        std::vector<SelectorStateConstant*> selectorConstants;
        for (const auto& s : selectors)
        {
            std::vector<SelectorTransitionConstant*> transitions;
            for (const std::vector<std::string>& w : s.second)
            {
                // A "strans" line has a single setting, its word 1, before the conditions, so they
                // start at word 2.
                std::vector<ConditionConstant*> conditions = Conditions(w, 2, m_Memory);
                transitions.push_back(CreateSelectorTransitionConstant(conditions.data(), uint32_t(conditions.size()), U(w[1]), m_Memory));
            }
            selectorConstants.push_back(
                CreateSelectorStateConstant(transitions.data(), uint32_t(transitions.size()), U(s.first[1]), s.first[2] == "1", m_Memory));
        }
        m_Machine = CreateStateMachineConstant(stateConstants.data(), uint32_t(stateConstants.size()), anyState.data(),
                                               uint32_t(anyState.size()), selectorConstants.data(), uint32_t(selectorConstants.size()),
                                               defaultState, 1, m_Memory);
        // The controller has one layer over the one machine, so index 0 is used for memory,
        // workspace, output and request throughout, and messages are expected from layer 0.
        LayerConstant* layer = CreateLayerConstant(0, 0, m_Memory);
        m_Controller = CreateControllerConstant(1, &layer, 1, &m_Machine, m_Layout, m_Values, m_Memory);
        // Memory, workspace and frame input come from the heap and are destroyed one by one in the
        // destructor. The constants come from m_Memory and are not destroyed singly.
        HeapRuntimeAllocator& heap = m_Heap;
        m_ControllerMemory = CreateControllerMemory(*m_Controller, heap);
        m_Workspace = CreateControllerWorkspace(*m_Controller, heap);
        m_Input = CreateControllerFrameInput(*m_Controller, heap);
        // The machine's workspace is given the parameter layout and the controller workspace's own
        // array of consumed triggers. Sharing that array is what lets Update see which triggers
        // the evaluation used.
        m_Workspace->m_StateMachineWorkspaces[0]->m_Layout = m_Layout;
        m_Workspace->m_StateMachineWorkspaces[0]->m_ConsumedTriggers = m_Workspace->m_ConsumedTriggers;
        // Each state mixer needs as many clip inputs as the workspace's node maximum, so the graph
        // can only be built after the workspace.
        BuildGraph(m_Workspace->m_StateMachineWorkspaces[0]->m_MaxNodeCount);
    }

    ~ScenarioMachine() override
    {
        // The graph goes before the controller memory, because clip playables can hold a pointer
        // to the state machine's memory. Dead playables are freed here as well, so that none of
        // this machine's are left when the next scenario starts.
        GetDirectorManager().DestroyPlayable(m_MachineMixer);
        GetDirectorManager().FreeDeadPlayables();
        DestroyControllerMemory(m_ControllerMemory, m_Heap);
        DestroyControllerWorkspace(m_Workspace, m_Heap);
        DestroyControllerFrameInput(m_Input, m_Heap);
    }

    bool IsControllerBound() const override { return true; }
    bool HasStateMachineBehaviours() const override { return true; }
    bool SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t code) override
    {
        EXPECT_EQ(layerIndex, 0);
        // Recorded as "id:code", for example "100:2", the form of the words on a "messages" line,
        // so that Run can compare the two lists as strings.
        m_Messages.push_back(std::to_string(fullPathID) + ":" + std::to_string(code));
        return true;
    }

    // Finds the slot by id and converts the float: an int is truncated toward zero, and a bool or
    // trigger is true for any value but 0. It writes the starting values and, once it exists, the
    // controller memory, which is the copy Update evaluates.
    void SetParameter(uint32_t id, float value)
    {
        const int index = FindValueIndex(m_Layout, id);
        // An unknown id records a failure and leaves this method only; the caller carries on.
        ASSERT_GE(index, 0);
        const ValueConstant& v = m_Layout->m_ValueArray[index];
        if (v.m_Type == kValueFloat)
            m_Values->m_FloatValues[v.m_Index] = value;
        else if (v.m_Type == kValueInt)
            m_Values->m_IntValues[v.m_Index] = int32_t(value);
        else
            m_Values->m_BoolValues[v.m_Index] = value != 0.0f;
        if (m_ControllerMemory != nullptr)
            SetIn(*m_ControllerMemory->m_Values, v, value);
    }

    // The same conversion as above on a given array. The slot index comes from the layout, which
    // both arrays share.
    static void SetIn(ValueArray& values, const ValueConstant& v, float value)
    {
        if (v.m_Type == kValueFloat)
            values.m_FloatValues[v.m_Index] = value;
        else if (v.m_Type == kValueInt)
            values.m_IntValues[v.m_Index] = int32_t(value);
        else
            values.m_BoolValues[v.m_Index] = value != 0.0f;
    }

    // One frame as the controller runs it: consumed triggers cleared, the machine, triggers reset.
    void Update(float dt, int32_t firstEval)
    {
        StateMachineMemory& memory = *m_ControllerMemory->GetStateMachine(0);
        StateMachineWorkspace& workspace = *m_Workspace->m_StateMachineWorkspaces[0];
        StateMachineOutput& output = *m_Workspace->m_StateMachineOutputs[0];
        // Without this a flag from an earlier frame would remain, and the loop at the end would
        // reset a trigger that was set again since, even if no transition had used it.
        for (uint32_t i = 0; i < m_Workspace->m_ConsumedTriggerCount; ++i)
            m_Workspace->m_ConsumedTriggers[i] = 0;
        // The output takes an array of machine mixers; with one machine, the address of the single
        // pointer serves as that array.
        output.mixers = &m_MachineMixer;
        // The timing weight of the one layer. The input keeps a pointer to this local, which is
        // enough since the input does not outlive the call.
        const float timing = 1.0f;
        StateMachineInput input;
        input.deltaTime = dt;
        input.clips = m_Clips.data();
        input.clipCount = uint32_t(m_Clips.size());
        input.clipLengths = BlendTreeClipLengths{m_Lengths.data(), uint32_t(m_Lengths.size())};
        // The live parameters, not m_Values: triggers reset below must be gone in the next frame.
        input.values = m_ControllerMemory->m_Values.Get();
        input.timingWeights = &timing;
        input.lengthsVersion = m_LengthsVersion;
        // The same slot Step fills in; m_ActiveGotoState in the memory marks it as pending.
        input.request = &m_Input->requests[0];
        input.firstEval = firstEval;
        input.behaviourContext = this;
        EvaluateStateMachine(*m_Machine, input, output, memory, workspace);
        ValueArray& values = *m_ControllerMemory->m_Values;
        // The flags are indexed by bool slot, like m_BoolValues. The second bound keeps the loop
        // inside the parameters when the counts differ. The reset waits until the evaluation is
        // over, so every condition of the frame saw the same value.
        for (uint32_t i = 0; i < m_Workspace->m_ConsumedTriggerCount && i < values.m_BoolValues.size(); ++i)
            if (m_Workspace->m_ConsumedTriggers[i] != 0)
                values.m_BoolValues[i] = false;
    }

    void Run()
    {
        // Frames and expectations are paired by position, so each frame needs exactly one "expect"
        // line. A scenario without them, such as BlendedMotionScenario, can't go through Run.
        ASSERT_EQ(m_Frames.size(), m_Expectations.size());
        for (size_t k = 0; k < m_Frames.size(); ++k)
        {
            SCOPED_TRACE("frame " + std::to_string(k));
            Step(k);
            Check(m_Expectations[k]);
        }
        // Messages are compared once after the last frame, as one list in sending order, because
        // "messages" lines are not tied to a frame.
        std::vector<std::string> expected = m_ExpectedMessages;
        EXPECT_EQ(m_Messages, expected);
    }

    size_t FrameCount() const { return m_Frames.size(); }

    // Frame k's parameter changes and requests, then its update.
    void Step(size_t k)
    {
        {
            const std::vector<std::string>& f = m_Frames[k];
            // Word 0 is "frame" and word 1 the time step, so commands start at word 2. Each branch
            // moves past its own words, which lets one frame carry several commands, as in "length
            // 0 0.75 length 1 1.5".
            for (size_t i = 2; i < f.size();)
            {
                if (f[i] == "set")
                {
                    SetParameter(U(f[i + 1]), F(f[i + 2]));
                    i += 3;
                }
                else if (f[i] == "length")
                {
                    // A clip number beyond the list throws instead of writing out of range.
                    m_Lengths.at(U(f[i + 1])) = F(f[i + 2]);  // a clip's length in seconds
                    // Version 0 means that no version is kept, so it must stay 0. Otherwise each
                    // change has to advance it, or motions remembered with the old lengths would
                    // be taken as current.
                    if (m_LengthsVersion != 0)
                        ++m_LengthsVersion;
                    i += 3;
                }
                else if (f[i] == "request")
                {
                    // For "request 102 0.25 0.5 0 0 1" this gives state 102 at normalized time
                    // 0.25, a transition duration of 0.5, transition time and time offset 0, and
                    // fixed time on.
                    ControllerRequest& r = m_Input->requests[0];
                    r.stateID = U(f[i + 1]);
                    r.normalizedTime = F(f[i + 2]);
                    r.transitionDuration = F(f[i + 3]);
                    r.transitionTime = F(f[i + 4]);
                    r.timeOffset = F(f[i + 5]);
                    r.fixedTime = f[i + 6] == "1";
                    // Filling in the request is not enough; this flag tells the machine to take it
                    // up in the update that follows.
                    m_ControllerMemory->GetStateMachine(0)->m_ActiveGotoState = true;
                    i += 7;
                }
                else
                    FAIL() << "unknown frame word " << f[i];
            }
            // Commands are applied before the update, so a parameter set on frame k already counts
            // in frame k. The first frame passes 1 as firstEval and the later ones 2.
            Update(F(f[1]), k == 0 ? 1 : 2);
        }
    }

    // The lengths kept as the controller keeps them: a version advanced with every length change.
    void KeepLengthsVersion() { m_LengthsVersion = 1; }

    // Without the memo of state motions: every motion is evaluated whole.
    void DropMotionMemo()
    {
        StateMachineWorkspace& workspace = *m_Workspace->m_StateMachineWorkspaces[0];
        // If the workspace had no memo to begin with, the comparison of remembered and whole
        // motions would compare a method with itself.
        ASSERT_NE(workspace.m_MotionMemo, nullptr);
        // The memo lives in memory from the allocator, so it is destroyed by hand and its memory
        // handed back to the same heap. The null pointer afterwards keeps the evaluation and the
        // workspace's destruction from using it.
        workspace.m_MotionMemo->~StateMotionMemo();
        m_Heap.Deallocate(workspace.m_MotionMemo);
        workspace.m_MotionMemo = nullptr;
    }

    // Every value the frames write, as bits: the machine's memory and output, the machine mixer's
    // inputs and weights, each state mixer's weights, every clip's settings, times and flags, the
    // snapshots' pending captures, the parameters, the consumed triggers and the messages.
    std::vector<uint32_t> Written() const
    {
        std::vector<uint32_t> bits;
        // Copies a value into zeroed 32-bit words, so a bool takes one word with clear upper bytes
        // and a 64-bit value takes two. Comparing bits tells 0 from -0 and lets a NaN equal the
        // same NaN, neither of which a float comparison does.
        auto put = [&](const auto& value) {
            uint32_t word[(sizeof(value) + 3) / 4] = {};
            std::memcpy(word, &value, sizeof(value));
            bits.insert(bits.end(), std::begin(word), std::end(word));
        };
        const StateMachineMemory& m = *m_ControllerMemory->GetStateMachine(0);
        put(m.m_CurrentStateIndex), put(m.m_NextStateIndex), put(m.m_ExitStateIndex), put(m.m_TransitionIndex);
        put(m.m_TransitionSourceStateIndex), put(m.m_TransitionType), put(m.m_CurrentStatePreviousTime), put(m.m_NextStatePreviousTime);
        put(m.m_CurrentStateDuration), put(m.m_NextStateDuration), put(m.m_ExitStateDuration), put(m.m_CurrentStateSpeedModifier);
        put(m.m_NextStateSpeedModifier), put(m.m_ExitStateSpeedModifier), put(m.m_TransitionStartTime), put(m.m_TransitionTime);
        put(m.m_TransitionDuration), put(m.m_TransitionOffset), put(m.m_InInterruptedTransition), put(m.m_InTransition);
        put(m.m_InDynamicTransition), put(m.m_ActiveGotoState), put(m.m_FixedTransition), put(m.m_CleanAfterTransition);
        put(m.m_ResetPlayableGraph), put(m.AutoWeight(0));
        const StateMachineOutput& o = *m_Workspace->m_StateMachineOutputs[0];
        put(o.currentEvent), put(o.nextEvent), put(o.interrupted), put(o.ikOnFeet);
        // Inputs are written as labels, because the machines being compared have separate
        // playables whose addresses always differ.
        for (int i = 0; i < m_MachineMixer->GetInputCount(); ++i)
            put(Label(m_MachineMixer->GetInput(i))), put(m_MachineMixer->GetInputWeight(i));
        // The mixers are visited in the order they were built, not by their current slot, so the
        // sequence is the same whichever one is the current state's. The labels above record the
        // slots.
        for (const Playable* mixer : m_StateMixers)
            for (int k = 0; k < mixer->GetInputCount(); ++k)
            {
                put(mixer->GetInputWeight(k));
                // The last input of a state mixer is a pose snapshot, not a clip, so the type is
                // tested for each input.
                if (const AnimationClipPlayable* c = dynamic_cast<const AnimationClipPlayable*>(mixer->GetInput(k)))
                {
                    put(ClipIndex(c)), put(c->m_Time), put(c->m_PreviousTime), put(c->m_FrameState), put(c->m_TimeFlags);
                    put(c->m_StateSpeed), put(c->m_CycleOffset), put(c->m_Mirror), put(c->m_WriteDefaultValues), put(c->m_ApplyFootIK);
                    // Only whether the pointer is set can be compared, since each machine has its
                    // own memory.
                    put(c->m_StateMachineMemory != nullptr), put(c->m_StateInfo);
                }
                else if (const PoseSnapshotPlayable* snapshot = dynamic_cast<const PoseSnapshotPlayable*>(mixer->GetInput(k)))
                    put(snapshot->m_CapturePending);
            }
        put(static_cast<const PoseSnapshotPlayable*>(m_Snapshot)->m_CapturePending);
        // Parameters are part of the result because Update resets the consumed triggers in them.
        const ValueArray& values = *m_ControllerMemory->m_Values;
        for (bool b : values.m_BoolValues)
            put(b);
        for (int32_t i : values.m_IntValues)
            put(i);
        for (float f : values.m_FloatValues)
            put(f);
        for (uint32_t i = 0; i < m_Workspace->m_ConsumedTriggerCount; ++i)
            put(m_Workspace->m_ConsumedTriggers[i]);
        // Messages enter as their running count; Run compares their text for the scenarios that
        // list it.
        put(m_Messages.size());
        return bits;
    }

private:
    // A 1D node on the parameter (thresholds 0 and 1) over leaves of clips a and b.
    BlendTreeConstant* Blend1dTree(uint32_t parameter, uint32_t a, uint32_t b)
    {
        // Node 0 is the blend node and nodes 1 and 2 its leaves; the child indices are positions
        // in this node array.
        BlendTreeConstant* tree = m_Memory.Construct<BlendTreeConstant>();
        tree->m_NodeArray.Create(3, m_Memory);
        BlendTreeNodeConstant* node = m_Memory.Construct<BlendTreeNodeConstant>();
        node->m_BlendType = kBlend1d;
        node->m_BlendEventID = parameter;
        node->m_ChildCount = 2;
        uint32_t* children = m_Memory.ConstructArray<uint32_t>(2);
        children[0] = 1, children[1] = 2;
        node->m_ChildIndices.Set(children);
        Blend1dDataConstant* data = m_Memory.Construct<Blend1dDataConstant>();
        data->m_ChildThresholdArray.Create(2, m_Memory);
        data->m_ChildThresholdArray[0] = 0.0f, data->m_ChildThresholdArray[1] = 1.0f;
        node->m_Blend1dData.Set(data);
        tree->m_NodeArray[0].Set(node);
        const uint32_t clips[2] = {a, b};
        for (int i = 0; i < 2; ++i)
        {
            BlendTreeNodeConstant* leaf = m_Memory.Construct<BlendTreeNodeConstant>();
            leaf->m_ClipID = clips[i];
            // The leaves differ on purpose: leaf 0 has duration 1, offset 0 and no mirror; leaf 1
            // has 1.25, 0.125 and mirror. A change of the blend parameter then shows in more than
            // the two weights.
            leaf->m_Duration = 1.0f + 0.25f * float(i);
            leaf->m_CycleOffset = 0.125f * float(i);
            leaf->m_Mirror = i == 1;
            tree->m_NodeArray[uint32_t(i + 1)].Set(leaf);
        }
        return tree;
    }

    void BuildGraph(uint32_t clipInputs)
    {
        // Builds the machine mixer with the two state mixers at inputs 0 and 1 and a pose snapshot
        // at 2. Each state mixer has `clipInputs` clips followed by its own snapshot.
        m_MachineMixer = CreateInternalAnimationPlayable<AnimationMixerPlayable>();
        for (int i = 0; i < 2; ++i)
        {
            AnimationMixerPlayable* mixer = CreateInternalAnimationPlayable<AnimationMixerPlayable>();
            for (uint32_t k = 0; k < clipInputs; ++k)
            {
                AnimationClipPlayable* clip = CreateInternalAnimationPlayable<AnimationClipPlayable>();
                clip->SetPlayState(0);
                // Each connection adds an input at the end, so the k-th clip is input k, the index
                // the weight below is set on, and the snapshot connected after the loop is input
                // `clipInputs`.
                Playable::Connect(clip, mixer, 0, -1);
                mixer->SetInputWeight(int(k), 0.0f);
            }
            Playable::Connect(CreateInternalAnimationPlayable<PoseSnapshotPlayable>(), mixer, 0, -1);
            mixer->SetInputWeight(int(clipInputs), 0.0f);
            Playable::Connect(mixer, m_MachineMixer, 0, -1);
            m_StateMixers[i] = mixer;
        }
        m_Snapshot = CreateInternalAnimationPlayable<PoseSnapshotPlayable>();
        Playable::Connect(m_Snapshot, m_MachineMixer, 0, -1);
        // The first state mixer starts with the full weight, since no transition is running before
        // the first frame.
        m_MachineMixer->SetInputWeight(0, 1.0f);
        m_MachineMixer->SetInputWeight(1, 0.0f);
        m_MachineMixer->SetInputWeight(2, 0.0f);
    }

    // Names a playable by how it was built: 0 and 1 for the state mixers, 2 for the machine's
    // snapshot, -1 for anything else. The label stays with the playable when it moves to another
    // input, so a swap shows up as changed labels.
    int Label(const Playable* node) const { return node == m_StateMixers[0] ? 0 : node == m_StateMixers[1] ? 1 : node == m_Snapshot ? 2 : -1; }

    // Gives -1 for a playable whose clip is none of the scenario's, such as one that has no clip.
    int ClipIndex(const AnimationClipPlayable* clip) const
    {
        for (size_t i = 0; i < m_Clips.size(); ++i)
            if (clip->GetClip() == m_Clips[i])
                return int(i);
        return -1;
    }

    void Check(const std::vector<std::string>& e)
    {
        // The "expect" words run in the order of the checks: state indices and times in 1 to 8,
        // machine mixer weights and labels in 9 to 14, the first clip of the current and next
        // mixer in 15 to 22, events and interruption in 23 to 26, then the bools.
        const StateMachineMemory& memory = *m_ControllerMemory->GetStateMachine(0);
        const StateMachineOutput& output = *m_Workspace->m_StateMachineOutputs[0];
        auto near = [](float actual, const std::string& expected, const char* what) {
            const float x = F(expected);
            // Infinity needs its own test, because the difference of two infinities is NaN and
            // can't be held against a tolerance.
            if (std::isinf(x))
                EXPECT_TRUE(std::isinf(actual)) << what;
            else
                EXPECT_NEAR(actual, x, 2e-5f) << what;
        };
        EXPECT_EQ(memory.m_CurrentStateIndex, U(e[1])) << "current";
        EXPECT_EQ(memory.m_NextStateIndex, U(e[2])) << "next";
        EXPECT_EQ(memory.m_InTransition, e[3] == "1") << "in transition";
        near(memory.m_TransitionTime, e[4], "transition time");
        near(memory.m_CurrentStatePreviousTime, e[5], "current time");
        near(memory.m_NextStatePreviousTime, e[6], "next time");
        near(memory.m_CurrentStateDuration, e[7], "current duration");
        near(memory.m_NextStateDuration, e[8], "next duration");
        for (int i = 0; i < 3; ++i)
        {
            near(m_MachineMixer->GetInputWeight(i), e[9 + i], "machine mixer weight");
            EXPECT_EQ(Label(m_MachineMixer->GetInput(i)), int(U(e[12 + i]))) << "slot " << i;
        }
        // Which mixer belongs to the current state depends on the machine's memory, so both are
        // looked up instead of assuming inputs 0 and 1.
        const Playable* current = GetCurrentStateMixer(m_MachineMixer, memory);
        const Playable* next = GetNextStateMixer(m_MachineMixer);
        const Playable* mixers[2] = {current, next};
        for (int m = 0; m < 2; ++m)
        {
            ASSERT_NE(mixers[m], nullptr);
            // Only input 0 of each mixer is compared with the model, which is the whole motion for
            // a state with a single leaf.
            const AnimationClipPlayable* clip = dynamic_cast<const AnimationClipPlayable*>(mixers[m]->GetInput(0));
            ASSERT_NE(clip, nullptr);
            near(mixers[m]->GetInputWeight(0), e[15 + m], "clip weight");
            EXPECT_EQ(ClipIndex(clip), int(std::strtol(e[17 + m].c_str(), nullptr, 10))) << "clip of mixer " << m;
            near(clip->m_Time, e[19 + m], "clip time");
            EXPECT_EQ(clip->m_TimeFlags, int(U(e[21 + m]))) << "time flags of mixer " << m;
        }
        EXPECT_EQ(output.currentEvent, int(U(e[23]))) << "current event";
        EXPECT_EQ(output.nextEvent, int(U(e[24]))) << "next event";
        EXPECT_EQ(output.interrupted, U(e[25])) << "interrupted";
        EXPECT_EQ(memory.m_InInterruptedTransition, e[26] == "1") << "in interrupted transition";
        // One word per bool or trigger from here on, in the order of the "param" lines; floats and
        // ints are skipped without using up a word. With a bool, a float and a trigger, the bool
        // is word 27 and the trigger word 28.
        size_t b = 27;
        for (const Param& p : m_Params)
            if (p.type == kValueBool || p.type == kValueTrigger)
            {
                const int index = FindValueIndex(m_Layout, p.id);
                EXPECT_EQ(m_ControllerMemory->m_Values->m_BoolValues[m_Layout->m_ValueArray[index].m_Index], e[b++] == "1") << "bool " << p.id;
            }
    }

    // Holds all the constants. Declared first among the members, so it is destroyed last.
    BlobAllocator m_Memory;
    HeapRuntimeAllocator m_Heap{kMemAnimation};
    std::vector<std::unique_ptr<ScopedObject<AnimationClip> > > m_ClipObjects;
    std::vector<PPtr<AnimationClip> > m_Clips;
    // Parallel to m_Clips, in seconds. The input points straight at this array, so a "length"
    // command takes effect at the next update.
    std::vector<float> m_Lengths;
    uint64_t m_LengthsVersion = 0;  // 0: the lengths are compared every update
    std::vector<Param> m_Params;
    ValueArrayConstant* m_Layout = nullptr;
    // The parameters' starting values, laid out by m_Layout. SetParameter keeps them up to date,
    // but Update reads the copy in the controller memory.
    ValueArray* m_Values = nullptr;
    StateMachineConstant* m_Machine = nullptr;
    ControllerConstant* m_Controller = nullptr;
    // Null until the constructor has built the controller; SetParameter tests for that, so the
    // initial null matters.
    ControllerMemory* m_ControllerMemory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    ControllerFrameInput* m_Input = nullptr;
    // The root of the graph. The director manager owns the playables, and the destructor hands
    // back the whole graph through this one; the pointers below don't own anything.
    Playable* m_MachineMixer = nullptr;
    Playable* m_StateMixers[2] = {};
    Playable* m_Snapshot = nullptr;
    // Parallel lists: entry k of one belongs to entry k of the other.
    std::vector<std::vector<std::string> > m_Frames, m_Expectations;
    std::vector<std::string> m_ExpectedMessages, m_Messages;
};

// Gives each test a director manager of its own, which has to exist before a ScenarioMachine
// creates playables and outlive the last of them.
class StateMachine : public ::testing::Test
{
protected:
    void SetUp() override { DirectorManager::Create(); }
    void TearDown() override
    {
        GetDirectorManager().FreeDeadPlayables();
        // Checks for leaks: a playable left unconnected to a destroyed machine mixer would still
        // be counted here. Dead ones are freed first so that they don't count.
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
        DirectorManager::Destroy();
    }
};

TEST_F(StateMachine, ScenariosMatchTheModelFrameByFrame)
{
    const std::vector<Scenario> scenarios = ReadScenarios();
    // Pins the number of scenarios, so that a missing or shortened data file fails instead of
    // passing with nothing to check. It has to change with the file.
    ASSERT_EQ(scenarios.size(), 63u);
    for (const Scenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        ScenarioMachine machine(scenario);
        machine.Run();
        // A failed ASSERT inside Run only returns from Run, so the loop has to ask whether
        // something failed.
        if (HasFailure())
            break;  // the first diverging scenario says enough
    }
}

// A machine whose states blend two clips on a parameter and read speed, mirror and cycle-offset
// parameters, all changed now and then (also to the value they had), with exit-time and trigger
// transitions, interruptions by the source's list and by CrossFade requests, also of a transition
// already interrupted.
// Without `trees`, every state is a single leaf: states 0, 1 and 3 still follow their mirror and
// cycle-offset parameters. Without `stateParameters`, no state has those two parameters: the blend
// trees read the only ones.
Scenario BlendedMotionScenario(bool trees = true, bool stateParameters = true)
{
    // The result has frames but no "expect" lines: it is meant for comparing machines with each
    // other, not with the model.
    Scenario s;
    s.name = !trees ? "leaf_motion_parameters" : stateParameters ? "blended_motion" : "blend_tree_parameters";
    // State 0 leaves at exit time 0.75 for state 1, on trigger 13 for state 2 and on trigger 15
    // for state 3. State 1 returns on trigger 13, and states 2 and 3 return at exit time 0.5. The
    // transitions out of state 0 last 0.8 and can be interrupted through interruption source 1;
    // the one out of state 1 uses source 2.
    const char* lines[] = {
        "param 10 1 0.25", "param 11 4 0", "param 12 1 0.5", "param 13 9 0", "param 14 1 1", "param 15 9 0",
        "state 100 0 1 14 1 11 12", "state 101 1 1 0 1 0 12", "state 102 2 1 0 1 0 0", "state 103 3 1 0 1 11 0",
        "blend1d 0 10 4", "blend1d 1 10 5", "blend1d 3 10 5",
        "trans 0 1 1 0.75 0.8 0 0 1 0 0", "trans 0 2 0 0 0.8 0 0 1 0 0 1 13 0", "trans 0 3 0 0 0.8 0 0 1 0 0 1 15 0",
        "trans 1 0 0 0 0.3 0 0 2 0 0 1 13 0", "trans 2 0 1 0.5 0.2 0 0 0 0 0", "trans 3 0 1 0.5 0.2 0 0 0 0 0",
    };
    for (const char* line : lines)
    {
        const std::string text = line;
        // rfind with position 0 tests whether the text starts with the word. Without its "blend1d"
        // line a state keeps blendParam 0 and gets a single leaf.
        if (!trees && text.rfind("blend1d", 0) == 0)
            continue;
        s.lines.push_back(Words(line));
        if (!stateParameters && text.rfind("state", 0) == 0)
            s.lines.back().resize(6);  // id, clip, speed, speed parameter, loop
    }
    // Commands by frame number. Frame 8 sets parameter 10 to the 0.6 it has had since frame 1, the
    // case of a write that changes nothing. Frames 15 and 22 set it to 1.5 and -1, outside the
    // thresholds 0 and 1. Frames 26, 42 and 58 change clip lengths, which a kept version has to
    // report.
    std::map<int, std::string> changes = {{1, "set 10 0.6"},  {4, "set 11 1"},   {6, "set 12 0.2"},  {8, "set 10 0.6"},
                                          {9, "set 14 2"},    {13, "set 13 1"},  {15, "set 10 1.5"}, {17, "request 103 0 0.8 0 0 0"},
                                          {19, "set 11 0"},   {22, "set 10 -1"}, {30, "set 13 1"},   {35, "set 12 0.9"},
                                          {40, "set 15 1"},   {45, "set 10 0.3"}, {50, "set 13 1"},  {53, "request 102 0.25 0.5 0 0 1"},
                                          {26, "length 0 1.25 length 1 0.8 length 2 1.5 length 3 2"}, {42, "length 0 0.75 length 1 1.5"},
                                          {58, "length 1 2 length 3 0.5"}};
    // Indexing the map gives an empty string for a frame without commands, leaving just the time
    // step. The 64 frames of 0.07 cover 4.48 seconds.
    for (int k = 0; k < 64; ++k)
        s.lines.push_back(Words("frame 0.07 " + changes[k]));
    return s;
}

// The state motions a machine remembers between frames give every value, bit for bit, that
// evaluating every motion whole gives: over every model scenario (exit times, interruptions and
// ordered interruptions, triggers, selectors and their chains, Play and CrossFade requests, speed
// 0, duration 0), a machine whose blend trees, mirror and cycle offset follow parameters, and the
// same machine of single leaves (whose motions read parameters only through mirror and cycle offset)
// or without mirror and cycle-offset parameters (only the blend trees read them); with the lengths
// compared every update and with a version of them kept as the controller keeps it.
TEST_F(StateMachine, RememberedStateMotionsGiveWhatWholeEvaluationsGive)
{
    std::vector<Scenario> scenarios = ReadScenarios();
    scenarios.push_back(BlendedMotionScenario());
    scenarios.push_back(BlendedMotionScenario(false));
    scenarios.push_back(BlendedMotionScenario(true, false));
    for (const Scenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        // Three machines from the same description, each with its own memory and graph: one
        // compares lengths every update, one goes by their version, and one has no memo and serves
        // as the reference.
        ScenarioMachine remembered(scenario), versioned(scenario), whole(scenario);
        // Both changes are made before the first step, so each machine runs in one mode from start
        // to end.
        versioned.KeepLengthsVersion();
        whole.DropMotionMemo();
        // Without frames the loop below would compare nothing and still pass.
        ASSERT_GT(remembered.FrameCount(), 0u);
        for (size_t k = 0; k < remembered.FrameCount(); ++k)
        {
            remembered.Step(k);
            versioned.Step(k);
            whole.Step(k);
            const std::vector<uint32_t> written = whole.Written();
            // Stops at the first differing frame, since later frames build on its state and would
            // differ as a consequence.
            ASSERT_EQ(remembered.Written(), written) << "frame " << k;
            ASSERT_EQ(versioned.Written(), written) << "frame " << k << ", lengths by version";
        }
    }
}

TEST(StateMachineTransitions, ExitTimesConditionsAndQueries)
{
    BlobAllocator memory(4096);
    TransitionConstant* exit75 = CreateTransitionConstant(nullptr, 0, 0, memory);
    exit75->m_HasExitTime = true;
    exit75->m_ExitTime = 0.75f;
    TransitionConstant* exit25 = CreateTransitionConstant(nullptr, 0, 0, memory);
    exit25->m_HasExitTime = true;
    exit25->m_ExitTime = 2.5f;
    TransitionConstant* nothing = CreateTransitionConstant(nullptr, 0, 0, memory);
    // The step covers times after `previous` up to and including `time`. Exit time 0.75 is met in
    // each loop: from 1.7 to 1.8 it passes 1.75 with an overshoot of 0.05, while 1.8 to 2.1 lies
    // between 1.75 and 2.75. Starting on 0.75 doesn't pass, ending on it does. Exit time 2.5 is
    // met at 2.5 itself, not at 0.5 or 1.5.
    struct ExitCase
    {
        const TransitionConstant* t;
        float previous, time;
        bool passes;
        float overshoot;
    } exits[] = {
        {exit75, 1.7f, 1.8f, true, 0.05f}, {exit75, 1.8f, 2.1f, false, 0.0f}, {exit75, 1.9f, 2.8f, true, 0.05f},
        {exit75, 0.75f, 0.8f, false, 0.0f}, {exit75, 0.7f, 0.75f, true, 0.0f}, {exit25, 2.4f, 2.6f, true, 0.1f},
        {exit25, 0.4f, 0.6f, false, 0.0f},  {exit25, 1.4f, 1.6f, false, 0.0f}, {nothing, 0.0f, 5.0f, false, 0.0f},
    };
    for (const ExitCase& c : exits)
    {
        // Starts at a value no case expects, so a transition that doesn't pass must still write 0.
        float overshoot = -1.0f;
        // Layout and values may be null here because these transitions have no conditions. The one
        // with neither conditions nor exit time never passes.
        EXPECT_EQ(TransitionPasses(*c.t, c.time, c.previous, nullptr, nullptr, overshoot), c.passes) << c.previous << " " << c.time;
        EXPECT_NEAR(overshoot, c.overshoot, 1e-6f);
    }

    // Conditions on a float, an int, a bool and a trigger; a missing parameter and mode 5 fail.
    ValueArrayConstant* layout = memory.Construct<ValueArrayConstant>();
    layout->m_ValueArray.Create(4, memory);
    const uint32_t types[] = {kValueFloat, kValueInt, kValueBool, kValueTrigger};
    // The trigger takes bool slot 1, next to the bool in slot 0.
    const uint32_t indices[] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i)
    {
        layout->m_ValueArray[i].m_ID = 10 + i;
        layout->m_ValueArray[i].m_Type = types[i];
        layout->m_ValueArray[i].m_Index = indices[i];
    }
    ValueArray* values = CreateValueArray(*layout, memory);
    values->m_FloatValues[0] = 0.5f;
    values->m_IntValues[0] = 3;
    values->m_BoolValues[0] = true;
    values->m_BoolValues[1] = false;
    const float nan = std::nanf("");
    // Greater and Less are strict: 0.5 is neither above nor below 0.5. Equals fails on a float
    // even for the same number, but works on an int. NotEqual holds against a NaN threshold. A
    // mode that doesn't fit the type fails, as Greater on a bool, and for the missing id 99 both
    // If and IfNot fail, so neither is simply the other's opposite.
    struct ConditionCase
    {
        uint32_t mode, id;
        float threshold;
        bool holds;
    } conditions[] = {
        {kConditionGreater, 10, 0.4f, true},  {kConditionGreater, 10, 0.5f, false}, {kConditionLess, 10, 0.5f, false},
        {kConditionEquals, 10, 0.5f, false},  {kConditionEquals, 11, 3.0f, true},   {kConditionNotEqual, 11, 3.0f, false},
        {kConditionNotEqual, 11, nan, true},  {kConditionGreater, 11, 2.5f, true},  {kConditionLess, 11, 3.0f, false},
        {kConditionIf, 12, 0.0f, true},       {kConditionIfNot, 12, 0.0f, false},   {kConditionIf, 13, 0.0f, false},
        {kConditionIfNot, 13, 0.0f, true},    {kConditionGreater, 12, 0.0f, false}, {5, 11, 3.0f, false},
        {kConditionIf, 99, 0.0f, false},      {kConditionIfNot, 99, 0.0f, false},
    };
    for (const ConditionCase& c : conditions)
    {
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.id;
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(EvaluateCondition(condition, layout, values), c.holds) << "mode " << c.mode << " id " << c.id;
    }
    // A selector transition without conditions holds, unlike a state transition that has neither
    // conditions nor an exit time.
    SelectorTransitionConstant* empty = CreateSelectorTransitionConstant(nullptr, 0, 1, memory);
    EXPECT_TRUE(SelectorConditionsHold(*empty, layout, values));

    // Queries and builders: state lookup by any of its three hashes; the index array of motion sets.
    BlendTreeConstant* tree = CreateSingleLeafTree(0, 1.0f, 0.0f, false, memory);
    // Three motion sets of which only the middle one has a tree. Only that tree is stored, and the
    // index array maps sets to it as -1, 0, -1.
    BlendTreeConstant* trees[3] = {nullptr, tree, nullptr};
    StateScalars a;
    a.nameID = 1;
    a.pathID = 2;
    a.fullPathID = 3;
    StateConstant* first = CreateStateConstant(nullptr, 0, trees, 3, a, memory);
    EXPECT_EQ(first->m_BlendTreeConstantIndexArray[0], -1);
    EXPECT_EQ(first->m_BlendTreeConstantIndexArray[1], 0);
    EXPECT_EQ(first->m_BlendTreeConstantIndexArray[2], -1);
    EXPECT_EQ(first->m_BlendTreeConstantArray.size(), 1u);
    // The scalars leave these unset, so the defaults are what is checked.
    EXPECT_TRUE(first->m_IKOnFeet && first->m_WriteDefaultValues);
    EXPECT_FLOAT_EQ(first->m_Speed, 1.0f);
    StateScalars b;
    // The same number as the first state's full path id, so looking up 3 matches both states and
    // shows that the lower index wins.
    b.nameID = 3;
    StateConstant* second = CreateStateConstant(&exit75, 1, trees, 3, b, memory);
    StateConstant* states[2] = {first, second};
    // The default state is 1, which is where the new memory starts. `nothing` is the only
    // any-state transition.
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, &nothing, 1, nullptr, 0, 1, 3, memory);
    EXPECT_EQ(FindStateIndex(*machine, 2), 0);
    EXPECT_EQ(FindStateIndex(*machine, 3), 0);  // the first state that has it
    EXPECT_EQ(FindStateIndex(*machine, 7), -1);
    StateMachineMemory* state = CreateStateMachineMemory(*machine, memory);
    EXPECT_EQ(state->m_CurrentStateIndex, 1u);
    EXPECT_EQ(GetActiveTransition(*machine, *state), nullptr);
    // The index counts within the list of the source: with source 1 it means the first transition
    // of state 1, and with source -1 the first any-state transition.
    state->m_TransitionIndex = 0;
    state->m_TransitionSourceStateIndex = 1;
    EXPECT_EQ(GetActiveTransition(*machine, *state), exit75);
    EXPECT_FALSE(IsAnyStateTransition(*state));
    state->m_TransitionSourceStateIndex = -1;
    EXPECT_EQ(GetActiveTransition(*machine, *state), nothing);
    // An index past the end of the list gives null instead of reading beyond it.
    state->m_TransitionIndex = 5;
    EXPECT_EQ(GetActiveTransition(*machine, *state), nullptr);
}

TEST(StateMachineTransitions, AMachineWithoutStatesOnlyClearsItsAutoWeights)
{
    BlobAllocator memory(4096);
    // No states but two motion sets, so the memory has two auto weights, both set to nonzero
    // values below to show that they are cleared.
    StateMachineConstant* machine = CreateStateMachineConstant(nullptr, 0, nullptr, 0, nullptr, 0, 0, 2, memory);
    StateMachineMemory* state = CreateStateMachineMemory(*machine, memory);
    state->m_MotionSetAutoWeightArray.Get()[0] = 1.0f;
    state->m_MotionSetAutoWeightArray.Get()[1] = 0.5f;
    StateMachineOutput output;
    // Two nonzero outputs: the evaluation resets `interrupted` and leaves `currentEvent` as it
    // was.
    output.currentEvent = 7;
    output.interrupted = 1;
    StateMachineWorkspace workspace;
    // The default input has no clips, parameters or request, and the workspace is just as bare, so
    // a machine without states must finish without needing them.
    EvaluateStateMachine(*machine, StateMachineInput(), output, *state, workspace);
    EXPECT_EQ(state->AutoWeight(0), 0.0f);
    EXPECT_EQ(state->AutoWeight(1), 0.0f);
    EXPECT_EQ(output.currentEvent, 7);
    EXPECT_EQ(output.interrupted, 0);
}
}  // namespace
