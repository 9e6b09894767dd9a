/*
 * Holds the shared part of an animator controller, a ring of recorded animator frames, and the
 * building and teardown of a one-clip controller. The controller side links its clip user list to
 * the clips that a subclass collects, and messages its animators before it lets go of them. The
 * recorder needs Init before Record; Seek then moves the current frame, which is also where the
 * next Record takes its time from. The one-clip controller must be destroyed with the same
 * allocator that built it, since its pieces are freed one by one.
 */
#include "Animation/RuntimeAnimatorController.h"

#include "Animation/AnimationClip.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <cstring>
#include <new>

IMPLEMENT_OBJECT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", true, false)

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_AnimatorUsers(this), m_ClipUsers(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    // No message goes out from here; the users are told in MainThreadCleanup.
    m_AnimatorUsers.Clear();
    m_ClipUsers.Clear();
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    // Must come before the clear, because an emptied list has nobody left to message. The clip
    // list is dropped without a message.
    m_AnimatorUsers.SendMessageA(kDidModifyAnimatorController);
    m_AnimatorUsers.Clear();
    m_ClipUsers.Clear();
    Super::MainThreadCleanup();
}

void RuntimeAnimatorController::LinkClipUsers()
{
    // Dropping the old links first lets this run again after the clip set changes without keeping
    // links to clips no longer collected.
    m_ClipUsers.Clear();
    AnimationClipReferences clips(kMemTempAlloc);
    CollectAnimationClips(clips);
    // Counts unresolved references too, so it may reserve more than the loop links.
    m_ClipUsers.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference.Dereference())
            clip->AddUser(m_ClipUsers);
}

void RegisterRuntimeAnimatorControllerClass()
{
    // Makes repeated calls harmless: the class is registered only while its id has no RTTI.
    if (Object::ClassIDToRTTI(kClassIDRuntimeAnimatorController) == nullptr)
        RuntimeAnimatorController::RegisterClassA();
}

// --- AnimatorRecorder ---

AnimatorRecorder::AnimatorRecorder(RuntimeAllocator& allocator) : m_Frames(kMemAnimation), m_Allocator(allocator) {}

AnimatorRecorder::~AnimatorRecorder() { Clear(); }

// Frees both copies a frame owns and resets it, so a later Release of the same slot does not see
// the freed pointers.
void AnimatorRecorder::Release(RecordedFrame& frame)
{
    m_Allocator.Deallocate(frame.rootState);
    m_Allocator.Deallocate(frame.controllerMemory);
    frame = RecordedFrame();
}

void AnimatorRecorder::Clear()
{
    for (RecordedFrame& frame : m_Frames)
        Release(frame);
    m_Frames.clear();
}

void AnimatorRecorder::Init(int frameCount)
{
    Clear();
    if (frameCount < 1)
        m_Capacity = 0;
    else
    {
        if (frameCount > kMaxFrames)
        {
            WarningString("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
            frameCount = kMaxFrames;
        }
        // Slots start with null pointers, so Record can release a slot before its first use.
        m_Frames.resize_initialized(size_t(frameCount), RecordedFrame());
        m_Capacity = frameCount;
    }
    // A start of -1 marks the recorder as empty for Record and Seek.
    m_Start = m_End = m_Current = -1;
}

// With capacity 3, index 2 is followed by 0; with capacity 0 the index just grows. In both cases
// -1 leads to 0, the first slot.
int AnimatorRecorder::Next(int index) const { return m_Capacity > 0 ? (index + 1) % m_Capacity : index + 1; }

void AnimatorRecorder::Record(float deltaTime, const AnimatorRootState& rootState, ControllerMemory* controllerMemory)
{
    // Capacity stays at -1 until Init runs, so recording earlier only warns.
    if (m_Capacity == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    RecordedFrame frame;
    // The first frame is at time 0 whatever its delta. Later ones add to the current frame's time,
    // which must be read before the index advances and the slot is reused.
    frame.time = m_Start == -1 ? 0.0f : m_Frames[size_t(m_Current)].time + deltaTime;
    void* root = m_Allocator.Allocate(sizeof(AnimatorRootState), 16);
    if (root != nullptr)
        frame.rootState = new (root) AnimatorRootState(rootState);
    if (controllerMemory != nullptr)
    {
        frame.controllerMemory = CopyControllerMemory(*controllerMemory, m_Allocator, frame.controllerMemorySize);
    }
    m_Current = Next(m_Current);
    // The start moves on the first frame (-1 to 0) and when the ring catches its oldest frame.
    // With capacity 3, the fourth record lands on slot 0, so the start becomes 1 and the end 0.
    if (m_Current == m_Start || m_Start == -1)
        m_Start = Next(m_Start);
    m_End = m_Current;
    if (m_Capacity == 0)
        m_Frames.push_back(frame);
    else
    {
        Release(m_Frames[size_t(m_Current)]);
        // The slot takes over the two allocations; the local frame frees nothing.
        m_Frames[size_t(m_Current)] = frame;
    }
}

RecordedFrameView AnimatorRecorder::Seek(float time)
{
    RecordedFrameView view;
    if (m_Start == -1)
        return view;
    // Starting from the oldest frame gives a time before the recording a valid result.
    int chosen = m_Start;
    for (int i = m_Start;; i = Next(i))
    {
        // Keeps the last frame not later than the request. With slots timed 3, 1, 2 and the start
        // at 1, seeking 2.5 visits 1, 2, 0 and picks slot 2.
        if (m_Frames[size_t(i)].time <= time)
            chosen = i;
        if (i == m_End)
            break;
    }
    m_Current = chosen;
    const RecordedFrame& frame = m_Frames[size_t(chosen)];
    view.time = frame.time;
    // The view borrows these pointers; they die when the slot is recorded over or cleared.
    view.rootState = frame.rootState;
    view.controllerMemory = frame.controllerMemory;
    view.controllerMemorySize = frame.controllerMemorySize;
    // The flag is set in the stored copy itself, so the frame keeps it after the seek.
    if (ControllerMemory* memory = frame.controllerMemory)
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            if (StateMachineMemory* machine = memory->GetStateMachine(i))
                machine->m_ResetPlayableGraph = true;
    return view;
}

// These three return -1 while nothing has been recorded since Init.
float AnimatorRecorder::GetStartTime() const { return m_Current == -1 ? -1.0f : m_Frames[size_t(m_Start)].time; }
float AnimatorRecorder::GetStopTime() const { return m_Current == -1 ? -1.0f : m_Frames[size_t(m_End)].time; }
float AnimatorRecorder::GetCurrentTime() const { return m_Current == -1 ? -1.0f : m_Frames[size_t(m_Current)].time; }

// --- the controller of a lone clip ---

ControllerConstant* CreateClipControllerConstant(const AnimationClip& clip, const ValueArrayConstant& layout, const ValueArray* defaults,
                                                 RuntimeAllocator& allocator)
{
    const char* name = clip.GetName();
    // One CRC-32 of the clip's name serves as the state's name, path and full path ids.
    const uint32_t id = ComputeCRC32(name, std::strlen(name));
    BlendTreeConstant* tree = CreateSingleLeafTree(0, 1.0f, 0.0f, false, allocator);
    StateScalars scalars;
    scalars.nameID = scalars.pathID = scalars.fullPathID = id;
    StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, scalars, allocator);
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, nullptr, 0, nullptr, 0, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    if (layer != nullptr)
        HumanPoseMaskAll(layer->m_BodyMask);
    // The constant gets its own layout, so destroying it leaves the caller's untouched.
    ValueArrayConstant* values = CloneValueArrayConstant(layout, layout.m_ValueArray.size(), allocator);
    ValueArray* valueDefaults = values != nullptr ? CreateValueArray(*values, allocator) : nullptr;
    if (valueDefaults != nullptr && defaults != nullptr)
        ValueArrayCopy(*defaults, *valueDefaults);
    return CreateControllerConstant(1, &layer, 1, &machine, values, valueDefaults, allocator);
}

void DestroyClipControllerConstant(ControllerConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    if (StateMachineConstant* machine = constant->m_StateMachineArray.empty() ? nullptr : constant->m_StateMachineArray[0].Get())
    {
        // Children go before their parents: the arrays are reached through the state, and the
        // states through the machine.
        for (const OffsetPtr<StateConstant>& pointer : machine->m_StateConstantArray)
            if (StateConstant* state = pointer.Get())
            {
                for (const OffsetPtr<BlendTreeConstant>& tree : state->m_BlendTreeConstantArray)
                    FreeBlendTree(tree.Get(), allocator);
                allocator.Deallocate(state->m_TransitionConstantArray.data());
                allocator.Deallocate(state->m_BlendTreeConstantIndexArray.data());
                allocator.Deallocate(state->m_BlendTreeConstantArray.data());
                allocator.Deallocate(state);
            }
        allocator.Deallocate(machine->m_StateConstantArray.data());
        allocator.Deallocate(machine->m_AnyStateTransitionConstantArray.data());
        allocator.Deallocate(machine->m_SelectorStateConstantArray.data());
        allocator.Deallocate(machine);
    }
    // One layer and one machine are enough here, as that is what the matching create function
    // builds.
    if (!constant->m_LayerArray.empty())
        allocator.Deallocate(constant->m_LayerArray[0].Get());
    DestroyValueArray(constant->m_DefaultValues.Get(), allocator);
    DestroyValueArrayConstant(constant->m_Values.Get(), allocator);
    // Comes last, because the steps above still read the constant's arrays and pointers.
    DestroyControllerConstantArrays(constant, allocator);
}
