// StateMachineBehaviours of a controller playable receiving their messages, for C# behaviours
// compiled with mcs (Tests/Scripts/StateMachineDispatchScripts.cs) in the hosted runtime: the copies
// an Animator gets, the state messages of frames through two transitions and the state-machine
// messages of the selectors between them, both parameter forms, a behaviour destroying the
// controller playable, exceptions, disabled behaviours and unknown message ids. (The animation
// classes join the hosted registration through DirectorBindingTests.cpp.)

#include "Animation/AnimationClip.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/Constants/CopyBlob.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Animation/StateMachineBehaviourMethods.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "GameManagers/CloneObject.h"
#include "GameManagers/GameObjectUtility.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
uint32_t Hash(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

MonoClass* ScriptClass(const char* name) { return GetMonoManager().GetMonoClassWithAssemblyName(name, "", "BindingTestScripts.dll"); }

std::string TakeLog()
{
    ScriptingInvocation invocation(scripting_class_get_method_from_name(ScriptClass("SmbDispatchLog"), "Take", 0));
    MonoObject* result = invocation.Invoke();
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

std::string U(uint32_t value) { return std::to_string(value); }

void CopyScriptOfClone(Object& clone, Object& source)
{
    if (clone.GetClassID() == ClassID(MonoBehaviour) && source.GetClassID() == ClassID(MonoBehaviour))
        static_cast<MonoBehaviour&>(clone).CopyScriptFrom(static_cast<MonoBehaviour&>(source));
}

TransitionConstant* TriggerTransition(const char* trigger, uint32_t destination, BlobAllocator& memory)
{
    ConditionConstant* condition = CreateConditionConstant(kConditionIf, Hash(trigger), 0.0f, memory);
    TransitionConstant* t = CreateTransitionConstant(&condition, 1, destination, memory);
    t->m_TransitionDuration = 0.0f;
    return t;
}

StateConstant* LoopingState(const char* name, const char* path, TransitionConstant* transition, BlobAllocator& memory)
{
    BlendTreeConstant* tree = CreateSingleLeafTree(0, 1.0f, 0.0f, false, memory);
    StateScalars scalars;
    scalars.nameID = Hash(name);
    scalars.pathID = scalars.fullPathID = Hash(path);
    scalars.loop = true;
    return CreateStateConstant(&transition, 1, &tree, 1, scalars, memory);
}

SelectorStateConstant* Selector(uint32_t destination, bool entry, BlobAllocator& memory)
{
    SelectorTransitionConstant* pass = CreateSelectorTransitionConstant(nullptr, 0, destination, memory);
    return CreateSelectorStateConstant(&pass, 1, Hash("Base Layer.Sub"), entry, memory);
}

// "Idle" goes on the trigger "Go" through the entry of the state machine "Base Layer.Sub" to its
// state "Move"; "Move" comes back on "Back" through the machine's exit. Both transitions take no
// time. The behaviours: Idle has [0, 1], Move [0], the machine [0, 1].
AnimatorController* MakeController(AnimationClip* clip, const std::vector<Object*>& behaviours)
{
    AnimatorController* controller = NewObject<AnimatorController>();
    controller->SetName("DispatchController");
    BlobAllocator& memory = controller->GetBlobMemory();
    StateConstant* states[2] = {LoopingState("Idle", "Base Layer.Idle", TriggerTransition("Go", 30000, memory), memory),
                                LoopingState("Move", "Base Layer.Sub.Move", TriggerTransition("Back", 30001, memory), memory)};
    SelectorStateConstant* selectors[2] = {Selector(1, true, memory), Selector(0, false, memory)};
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, nullptr, 0, selectors, 2, 0, 1, memory);
    LayerConstant* layer = CreateLayerConstant(0, 0, memory);
    HumanPoseMaskAll(layer->m_BodyMask);
    layer->m_Binding = Hash("Base Layer");
    layer->m_DefaultWeight = 1.0f;
    ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
    values->m_ValueArray.Create(2, memory);
    values->m_ValueArray[0].m_ID = Hash("Go");
    values->m_ValueArray[0].m_Type = kValueTrigger;
    values->m_ValueArray[1].m_ID = Hash("Back");
    values->m_ValueArray[1].m_Type = kValueTrigger;
    values->m_ValueArray[1].m_Index = 1;
    ValueArray* defaults = CreateValueArray(*values, memory);
    ControllerConstant* constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, memory);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteBlobImage(*constant, image);
    controller->SetControllerConstant(constant, uint32_t(image.size()));
    controller->GetClips().push_back(PPtr<AnimationClip>(clip));
    for (Object* behaviour : behaviours)
        controller->GetBehavioursToBuild().push_back(PPtr<Object>(behaviour));
    StateMachineBehaviourVectorDescription& description = controller->GetBehaviourDescriptionToBuild();
    description.m_StateMachineBehaviourRanges[StateKey{Hash("Base Layer.Idle"), 0}] = StateRange{0, 2};
    description.m_StateMachineBehaviourRanges[StateKey{Hash("Base Layer.Sub.Move"), 0}] = StateRange{2, 1};
    description.m_StateMachineBehaviourRanges[StateKey{Hash("Base Layer.Sub"), 0}] = StateRange{3, 2};
    for (uint32_t index : {0u, 1u, 0u, 0u, 1u})
        description.m_StateMachineBehaviourIndices.push_back(index);
    return controller;
}

class StateMachineDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (DirectorManager::GetPtr() == nullptr)
        {
            DirectorManager::Create();
            m_CreatedDirector = true;
        }
        // The message slots, as the animation services register them in the player.
        RegisterStateMachineBehaviourMethods();
        m_InstalledClone = !IsInitializeCloneScriptFunctionInstalled();
        if (m_InstalledClone)
            SetInitializeCloneScriptFunction(CopyScriptOfClone);
        m_Clip = NewObject<AnimationClip>();
        m_Clip->SetName("Loop");
        m_Clip->EnsureMuscleClip().m_StopTime = 1.0f;
        TakeLog();
    }
    void TearDown() override
    {
        if (m_Playable != nullptr)
        {
            m_Playable->ReleaseStateMachineBehaviours();
            GetDirectorManager().DestroyPlayable(m_Playable);
        }
        GetDirectorManager().FreeDeadPlayables();
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
        for (Object* object : m_Objects)
            DestroyObjectHighLevel(object);
        DestroyObjectHighLevel(m_Controller);
        DestroyObjectHighLevel(m_Clip);
        if (m_InstalledClone)
            SetInitializeCloneScriptFunction(nullptr);
        if (m_CreatedDirector)
            DirectorManager::Destroy();
    }

    MonoBehaviour* Template(const char* className)
    {
        MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
        behaviour->SetClass(ScriptClass(className));
        behaviour->SetName(className);
        m_Objects.push_back(behaviour);
        return behaviour;
    }
    // The controller playable with its copies of `behaviours`, as an Animator binds them.
    void Bind(const std::vector<Object*>& behaviours)
    {
        m_Controller = MakeController(m_Clip, behaviours);
        m_Controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Playable = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
        m_Playable->SetController(m_Controller);
        m_Playable->BindStateMachineBehaviours(nullptr);
    }
    // One update and what an Animator's driver then sends (enter, exit and update).
    bool Frame(float dt = 0.1f)
    {
        FrameData frame;
        frame.updateId = ++m_UpdateId;
        frame.lastTime = m_Time;
        m_Time += dt;
        frame.time = m_Time;
        m_Playable->PrepareFrame(frame, nullptr);
        const bool delivered = m_Playable->DispatchStateMessages(kStateEnterMessage | kStateExitMessage | kStateUpdateMessage);
        if (m_Playable->IsBound() && m_Playable->GetMemory()->m_FirstEval == 1)
            m_Playable->GetMemory()->m_FirstEval = 2;
        return delivered;
    }
    MonoBehaviour* Copy(int index) const
    {
        return static_cast<MonoBehaviour*>(Object::IDToPointer(m_Playable->GetBehaviourIds()[size_t(index)]));
    }

    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    AnimatorControllerPlayable* m_Playable = nullptr;
    std::vector<Object*> m_Objects;
    int m_UpdateId = 0;
    double m_Time = 0.0;
    bool m_CreatedDirector = false;
    bool m_InstalledClone = false;
};

// The managed controller playable of a native one (a wrapper of its handle).
MonoObject* ManagedPlayable(AnimatorControllerPlayable& playable)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("AnimatorControllerPlayable", "QorvaEngine.Experimental.Director", "QorvaEngine.dll");
    MonoObject* managed = scripting_object_new(klass);
    Playable::BindManagedObject(managed, playable.GetHandle());
    return managed;
}

std::string ClipsOf(AnimatorControllerPlayable& playable)
{
    ScriptingInvocation invocation(scripting_class_get_method_from_name(ScriptClass("SmbDispatchLog"), "Clips", 1));
    invocation.arguments.AddObject(ManagedPlayable(playable));
    MonoObject* result = invocation.Invoke();
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

const std::string kIdle = U(Hash("Base Layer.Idle"));
const std::string kMove = U(Hash("Base Layer.Sub.Move"));
const std::string kSub = U(Hash("Base Layer.Sub"));
}  // namespace

// Each Animator works on its own copies; a shared class and a reference without a script are used
// as they are, and releasing destroys only the copies.
TEST_F(StateMachineDispatch, AnAnimatorGetsCopiesOfAllButSharedBehaviours)
{
    MonoBehaviour* shortForm = Template("SmbLogShort");
    MonoBehaviour* shared = Template("SmbShared");
    MonoBehaviour* scriptless = NewObject<MonoBehaviour>();
    m_Objects.push_back(scriptless);
    Bind({shortForm, shared, scriptless});
    const dynamic_array<int32_t>& ids = m_Playable->GetBehaviourIds();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], shortForm->GetInstanceID());
    EXPECT_EQ(Copy(0)->GetClass(), shortForm->GetClass());
    EXPECT_EQ(Copy(0)->GetHideFlags(), 61);
    EXPECT_NE(Copy(0)->GetInstance(), nullptr);
    EXPECT_EQ(ids[1], shared->GetInstanceID());
    EXPECT_EQ(ids[2], scriptless->GetInstanceID());
    // Binding again keeps the copies.
    const int32_t copy = ids[0];
    m_Playable->BindStateMachineBehaviours(nullptr);
    EXPECT_EQ(m_Playable->GetBehaviourIds()[0], copy);

    EXPECT_EQ(m_Playable->GetBehaviour(ScriptClass("SmbShared")), shared);
    EXPECT_EQ(m_Playable->GetBehaviour(ScriptClass("SmbLogShort")), Copy(0));
    EXPECT_EQ(m_Playable->GetBehaviour(ScriptClass("SmbThrow")), nullptr);
    dynamic_array<int32_t> all(kMemTempAlloc);
    m_Playable->GetBehaviours(GetMonoManager().GetMonoClassWithAssemblyName("StateMachineBehaviour", "QorvaEngine", "QorvaEngine.dll"), all);
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{copy, shared->GetInstanceID()}));

    m_Playable->ReleaseStateMachineBehaviours();
    EXPECT_TRUE(m_Playable->GetBehaviourIds().empty());
    EXPECT_EQ(Object::IDToPointer(copy), nullptr);
    EXPECT_EQ(Object::IDToPointer(shared->GetInstanceID()), shared);
    EXPECT_EQ(Object::IDToPointer(scriptless->GetInstanceID()), scriptless);
}

// Frames through Idle -> (enter Sub) -> Move -> (exit Sub) -> Idle: the state messages by the
// events of each update, the machine's messages as its selectors are passed; the long forms get
// the controller playable.
TEST_F(StateMachineDispatch, FramesThroughBothTransitionsSendEachMessageOnce)
{
    Bind({Template("SmbLogShort"), Template("SmbLogLong")});
    EXPECT_FALSE(m_Playable->DispatchStateMessages(7)) << "nothing before the first evaluation";
    EXPECT_EQ(TakeLog(), "");

    EXPECT_TRUE(Frame());
    EXPECT_EQ(TakeLog(), "short enter " + kIdle + " 0 t0.1;long enter " + kIdle + " 0 t0.1 layers 1;");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(TakeLog(), "short update " + kIdle + " 0 t0.2;");

    ASSERT_EQ(m_Playable->SetTrigger(Hash("Go")), int(kParameterOk));
    EXPECT_TRUE(Frame());
    // A state that is left reports the time 1.
    EXPECT_EQ(TakeLog(), "short machine enter " + kSub + ";long machine enter " + kSub + " layers 1;short exit " + kIdle +
                             " 0 t1;short enter " + kMove + " 0 t0;");
    EXPECT_TRUE(Frame());
    EXPECT_EQ(TakeLog(), "short update " + kMove + " 0 t0.1;");

    ASSERT_EQ(m_Playable->SetTrigger(Hash("Back")), int(kParameterOk));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(TakeLog(), "short machine exit " + kSub + ";short exit " + kMove + " 0 t1;short enter " + kIdle + " 0 t0;long enter " +
                             kIdle + " 0 t0 layers 1;");

    // The move and IK messages go only when asked for, to the state left and the state entered.
    EXPECT_TRUE(m_Playable->DispatchStateMessages(kStateMoveMessage));
    EXPECT_TRUE(m_Playable->DispatchStateMessages(kStateIKMessage));
    EXPECT_EQ(TakeLog(), "short move " + kMove + " 0 t1;short move " + kIdle + " 0 t0;short ik " + kMove + " 0 t1;short ik " + kIdle + " 0 t0;");
    // The check the caller gives stops the loop.
    EXPECT_FALSE(m_Playable->DispatchStateMessages(kStateMoveMessage, [](void*) { return false; }));
    EXPECT_EQ(TakeLog(), "");
}

// Scripts read a layer's clips with their weights and its running transition through the
// controller playable.
TEST_F(StateMachineDispatch, ScriptsReadClipsAndTransitions)
{
    Bind({});
    const std::string clip = std::to_string(m_Clip->GetInstanceID());
    Frame();
    EXPECT_EQ(ClipsOf(*m_Playable), "current " + clip + " 1;transition False 0 0 False");
    // A cross-fade to Move over half of Idle's length, a tenth of the way in: no transition constant
    // (a request), so no path and any-state.
    m_Playable->CrossFade(0, Hash("Move"), -std::numeric_limits<float>::infinity(), 0.5f);
    Frame(0.0f);
    Frame(0.05f);
    ASSERT_TRUE(m_Playable->IsInTransition(0));
    EXPECT_EQ(ClipsOf(*m_Playable), "current " + clip + " 0.9;next " + clip + " 0.1;transition True 0 0.1 True");
}

// A behaviour destroying the controller playable in OnStateEnter: the second behaviour of the
// state hears nothing and the update stops there.
TEST_F(StateMachineDispatch, ABehaviourDestroyingTheControllerStopsTheDelivery)
{
    Bind({Template("SmbDestroyController"), Template("SmbLogLong")});
    EXPECT_TRUE(Frame());
    EXPECT_EQ(TakeLog(), "destroying;");
    EXPECT_FALSE(m_Playable->IsControllerBound());
    EXPECT_FALSE(m_Playable->DispatchStateMessages(7));
    EXPECT_EQ(TakeLog(), "");
    m_Playable->ReleaseStateMachineBehaviours();
    m_Playable = nullptr;  // destroyed by its behaviour
}

// A throwing behaviour is logged against itself and the next one still runs; a disabled copy hears
// nothing until enabled; a method kept without parameters is called with none; an unknown id
// warns once per behaviour of the range and calls nothing.
TEST_F(StateMachineDispatch, ExceptionsDisabledCopiesBareMethodsAndUnknownIds)
{
    Bind({Template("SmbThrow"), Template("SmbLogBare")});
    {
        LogEntryRecorder log;
        EXPECT_TRUE(Frame());
        EXPECT_EQ(TakeLog(), "throwing;bare enter;");
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NE(entries[0].first.find("InvalidOperationException: behaviour failed"), std::string::npos) << entries[0].first;
    }
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Playable->GetStateInfo(0, kCurrentStateInfo, info));
    Copy(1)->SetEnabled(false);
    EXPECT_FALSE(m_Playable->SendStateMessage(info, 0, kStateEnterMessage)) << "only a throwing method ran";
    EXPECT_EQ(TakeLog(), "throwing;");
    Copy(0)->SetEnabled(false);
    EXPECT_FALSE(m_Playable->SendStateMessage(info, 0, kStateEnterMessage));
    EXPECT_EQ(TakeLog(), "");
    Copy(1)->SetEnabled(true);
    EXPECT_TRUE(m_Playable->SendStateMessage(info, 0, kStateEnterMessage));
    EXPECT_EQ(TakeLog(), "bare enter;");
    Copy(0)->SetEnabled(true);
    {
        LogEntryRecorder log;
        EXPECT_FALSE(m_Playable->SendStateMessage(info, 0, 3));
        EXPECT_EQ(TakeLog(), "");
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].first, "Unknow Message ID: 3");
        EXPECT_EQ(entries[1].first, "Unknow Message ID: 3");
    }
    // A key no range has, and a layer other than the range's, deliver nothing.
    EXPECT_FALSE(m_Playable->SendStateMachineMessage(Hash("Nowhere"), 0, kStateMachineEnterMessage));
    EXPECT_FALSE(m_Playable->SendStateMessage(info, 1, kStateEnterMessage));
    EXPECT_EQ(TakeLog(), "");
}
