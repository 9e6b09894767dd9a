// The Animator's state queries and requests (forwarded to its controller playables), playback
// speed, the recorder with its playback, and the statistics text.
#include "Animation/Animator.h"

#include "Animation/AnimationClip.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// Initialises the animator before looking at the graph. Null covers both a missing root and an
// empty playable list, and each query below turns it into its own neutral answer.
AnimatorControllerPlayable* First(Animator& animator)
{
    animator.EnsureInitialized();
    if (animator.GetRootPlayable() == nullptr)
        return nullptr;
    const dynamic_array<AnimatorControllerPlayable*>& playables = animator.GetControllerPlayables();
    return playables.empty() ? nullptr : playables[0];
}

// A recorded controller memory written back into the playable's own memory of the same layout.
void RestoreControllerMemory(const ControllerMemory& from, ControllerMemory& to)
{
    // Counts are clamped to the smaller side, so a recording with 3 state machines restored into a
    // memory with 2 copies 2 and stays inside both blocks.
    const uint32_t machines = std::min(from.m_StateMachineCount, to.m_StateMachineCount);
    for (uint32_t i = 0; i < machines; ++i)
    {
        const StateMachineMemory* source = from.GetStateMachine(i);
        StateMachineMemory* target = to.GetStateMachine(i);
        if (source == nullptr || target == nullptr)
            continue;
        const uint32_t sets = std::min(source->m_MotionSetCount, target->m_MotionSetCount);
        // The weights are copied into the target's own array, and only when both sides have one.
        // The array reference and the set count of the target are left alone, which is why the
        // state machine is not copied as a whole struct.
        if (!source->m_MotionSetAutoWeightArray.IsNull() && !target->m_MotionSetAutoWeightArray.IsNull())
            std::memcpy(target->m_MotionSetAutoWeightArray.Get(), source->m_MotionSetAutoWeightArray.Get(), sets * sizeof(float));
        // The fields are listed one by one, so a field added to StateMachineMemory that should
        // survive a seek has to be added here too.
        target->m_CurrentStateIndex = source->m_CurrentStateIndex;
        target->m_NextStateIndex = source->m_NextStateIndex;
        target->m_ExitStateIndex = source->m_ExitStateIndex;
        target->m_TransitionIndex = source->m_TransitionIndex;
        target->m_TransitionSourceStateIndex = source->m_TransitionSourceStateIndex;
        target->m_TransitionType = source->m_TransitionType;
        target->m_CurrentStatePreviousTime = source->m_CurrentStatePreviousTime;
        target->m_NextStatePreviousTime = source->m_NextStatePreviousTime;
        target->m_CurrentStateDuration = source->m_CurrentStateDuration;
        target->m_NextStateDuration = source->m_NextStateDuration;
        target->m_ExitStateDuration = source->m_ExitStateDuration;
        target->m_CurrentStateSpeedModifier = source->m_CurrentStateSpeedModifier;
        target->m_NextStateSpeedModifier = source->m_NextStateSpeedModifier;
        target->m_ExitStateSpeedModifier = source->m_ExitStateSpeedModifier;
        target->m_TransitionStartTime = source->m_TransitionStartTime;
        target->m_TransitionTime = source->m_TransitionTime;
        target->m_TransitionDuration = source->m_TransitionDuration;
        target->m_TransitionOffset = source->m_TransitionOffset;
        target->m_InInterruptedTransition = source->m_InInterruptedTransition;
        target->m_InTransition = source->m_InTransition;
        target->m_InDynamicTransition = source->m_InDynamicTransition;
        target->m_ActiveGotoState = source->m_ActiveGotoState;
        target->m_FixedTransition = source->m_FixedTransition;
        target->m_CleanAfterTransition = source->m_CleanAfterTransition;
        target->m_ResetPlayableGraph = source->m_ResetPlayableGraph;
    }
    const uint32_t layers = std::min(from.m_LayerCount, to.m_LayerCount);
    if (!from.m_LayerWeights.IsNull() && !to.m_LayerWeights.IsNull())
        std::memcpy(to.m_LayerWeights.Get(), from.m_LayerWeights.Get(), layers * sizeof(float));
    if (!from.m_Values.IsNull() && !to.m_Values.IsNull())
        ValueArrayCopy(*from.m_Values, *to.m_Values);
    // m_InPlayback is not among the restored fields, so a seek does not overwrite the flag that
    // StartPlayback or SetSpeed put into the live memory.
    to.m_FirstEval = from.m_FirstEval;
}
}  // namespace

int Animator::GetLayerCount()
{
    AnimatorControllerPlayable* p = First(*this);
    return p != nullptr ? p->GetLayerCount() : 0;
}

QorvaStr Animator::GetLayerName(int layer)
{
    AnimatorControllerPlayable* p = First(*this);
    return p != nullptr ? p->GetLayerName(layer) : QorvaStr();
}

int Animator::GetLayerIndex(const char* name)
{
    AnimatorControllerPlayable* p = First(*this);
    // -1 stands for no playable, since 0 is a valid layer index.
    return p != nullptr ? p->GetLayerIndex(name) : -1;
}

float Animator::GetLayerWeight(int layer)
{
    AnimatorControllerPlayable* p = First(*this);
    // -1 keeps the case without a playable apart from a layer whose weight is 0.
    return p != nullptr ? p->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int layer, float weight)
{
    EnsureInitialized();
    if (GetRootPlayable() == nullptr)
        return;
    // Writes go to every controller playable, while GetLayerWeight reads only the first.
    for (AnimatorControllerPlayable* p : GetControllerPlayables())
        p->SetLayerWeight(layer, weight);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer)
{
    AnimatorStateInfo info;
    if (AnimatorControllerPlayable* p = First(*this))
        if (!p->GetStateInfo(layer, kCurrentStateInfo, info))
            info = AnimatorStateInfo();
    return info;
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer)
{
    AnimatorStateInfo info;
    if (AnimatorControllerPlayable* p = First(*this))
        if (!p->GetStateInfo(layer, kNextStateInfo, info))
            info = AnimatorStateInfo();
    return info;
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer)
{
    AnimatorTransitionInfo info;
    if (AnimatorControllerPlayable* p = First(*this))
        if (!p->GetTransitionInfo(layer, info))
            info = AnimatorTransitionInfo();
    return info;
}

void Animator::GetAnimatorClipInfo(int layer, bool current, dynamic_array<AnimatorClipInfo>& out)
{
    out.clear();
    if (AnimatorControllerPlayable* p = First(*this))
        p->GetClipInfo(layer, current, out);
}

bool Animator::IsInTransition(int layer)
{
    AnimatorControllerPlayable* p = First(*this);
    return p != nullptr && p->IsInTransition(layer);
}

bool Animator::HasState(int layer, uint32_t stateID)
{
    AnimatorControllerPlayable* p = First(*this);
    return p != nullptr && p->HasState(layer, stateID);
}

QorvaStr Animator::ResolveHash(uint32_t id)
{
    // Reads m_ControllerPlayable directly and does not initialise the animator, so the result is
    // an empty string until a controller is assigned and its playable exists.
    return (m_Controller.GetInstanceID() != 0) && m_ControllerPlayable != nullptr ? m_ControllerPlayable->ResolveHash(id) : QorvaStr();
}

namespace
{
template<class Request>
void RequestAll(Animator& animator, bool hasController, Request request)
{
    animator.EnsureInitialized();
    // The request needs an assigned controller and the animator's main controller playable;
    // without either it is dropped silently. When both exist it goes to every controller playable,
    // not only the main one.
    if (!hasController || animator.GetControllerPlayable() == nullptr)
        return;
    for (AnimatorControllerPlayable* p : animator.GetControllerPlayables())
        request(*p);
}
}  // namespace

void Animator::Play(uint32_t stateID, int layer, float normalizedTime)
{
    // The playable takes the layer before the state id, the reverse of this method's order. The
    // cross-fade calls below also swap the time and the transition duration.
    RequestAll(*this, (m_Controller.GetInstanceID() != 0), [&](AnimatorControllerPlayable& p) { p.Play(layer, stateID, normalizedTime); });
}

void Animator::PlayInFixedTime(uint32_t stateID, int layer, float fixedTime)
{
    RequestAll(*this, (m_Controller.GetInstanceID() != 0), [&](AnimatorControllerPlayable& p) { p.PlayInFixedTime(layer, stateID, fixedTime); });
}

void Animator::CrossFade(uint32_t stateID, float transitionDuration, int layer, float normalizedTime)
{
    RequestAll(*this, (m_Controller.GetInstanceID() != 0), [&](AnimatorControllerPlayable& p) { p.CrossFade(layer, stateID, normalizedTime, transitionDuration); });
}

void Animator::CrossFadeInFixedTime(uint32_t stateID, float transitionDuration, int layer, float fixedTime)
{
    RequestAll(*this, (m_Controller.GetInstanceID() != 0),
               [&](AnimatorControllerPlayable& p) { p.CrossFadeInFixedTime(layer, stateID, fixedTime, transitionDuration); });
}

// --- speed and recording ---

void Animator::SetSpeed(float speed)
{
    // With the recorder off, only positive speeds are kept: -1 becomes 0, and so does NaN, because
    // the test is written as a negated comparison. While recording or playing back, -1 is stored
    // as given, which is what allows rewinding.
    m_Speed = m_RecorderMode == kRecorderOff && !(speed > 0.0f) ? 0.0f : speed;
    if ((m_Controller.GetInstanceID() != 0) && m_ControllerPlayable != nullptr)
        if (ControllerMemory* memory = m_ControllerPlayable->GetMemory())
        {
            // Recording at a negative speed is the same rewinding condition that
            // SetEvaluationDeltaTime tests, so the controller memory and the time step agree about
            // it.
            memory->m_InPlayback = m_RecorderMode == kRecorderRecording && m_Speed < 0.0f;
            m_ControllerPlayable->SetSpeed(m_Speed);
        }
}

void Animator::PrepareForRecording()
{
    // The recorder copies root states and controller memories as they are (each into one block).
}

void Animator::StartRecording(int frameCount)
{
    // Needs initialised bindings and is refused during playback. Calling it while already
    // recording runs Init again with the new frame count.
    if (!m_Bindings.initialized)
        return;
    PrepareForRecording();
    if (m_RecorderMode == kRecorderPlayback)
        return;
    m_Recorder->Init(frameCount);
    m_RecorderMode = kRecorderRecording;
}

void Animator::StopRecording() { m_RecorderMode = kRecorderOff; }
float Animator::GetRecorderStartTime() { return m_Recorder->GetStartTime(); }
float Animator::GetRecorderStopTime() { return m_Recorder->GetStopTime(); }

void Animator::StartPlayback()
{
    // Recording has to be stopped first; a request made while recording is ignored.
    if (m_RecorderMode == kRecorderRecording)
        return;
    m_RecorderMode = kRecorderPlayback;
    if ((m_Controller.GetInstanceID() != 0) && m_ControllerPlayable != nullptr)
        if (ControllerMemory* memory = m_ControllerPlayable->GetMemory())
            memory->m_InPlayback = true;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOff;
    // Negative speeds are accepted only while the recorder is on, so a speed of -2 becomes 0 here
    // and the animator does not leave playback running backwards.
    m_Speed = std::max(m_Speed, 0.0f);
    if (m_ControllerPlayable != nullptr)
        if (ControllerMemory* memory = m_ControllerPlayable->GetMemory())
            memory->m_InPlayback = false;
}

// -1 marks that no playback is running, as 0 is a valid playback time.
float Animator::GetPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }

void Animator::SetPlaybackTime(float time)
{
    // Outside playback mode the time is ignored and nothing is initialised.
    if (m_RecorderMode != kRecorderPlayback)
        return;
    EnsureInitialized();
    SeekRecording(time);
}

void Animator::SeekRecording(float time)
{
    // With nothing recorded, both the time and the offset go to zero, so no offset from an earlier
    // seek reaches the next evaluation.
    if (m_Recorder->GetFrameCount() == 0)
    {
        m_PlaybackTime = m_PlaybackOffset = 0.0f;
        return;
    }
    const RecordedFrameView frame = m_Recorder->Seek(time);
    PrepareForRecording();
    m_PlaybackTime = time;
    // The root state is required for a seek. Without it on either side the time just stored is
    // taken back to zero and the pose is left as it was.
    if (frame.rootState == nullptr || m_Bindings.rootState == nullptr)
    {
        m_PlaybackTime = m_PlaybackOffset = 0.0f;
        return;
    }
    *m_Bindings.rootState = *frame.rootState;
    // The part of the requested time that lies beyond the recorded frame is kept for the next
    // evaluation. Seeking to 1.02 when the frame was recorded at 1.00 leaves an offset of 0.02.
    m_PlaybackOffset = time - frame.time;
    // The controller memory is optional: a frame without one still restores the root.
    if (frame.controllerMemory != nullptr && m_ControllerPlayable != nullptr && m_ControllerPlayable->GetMemory() != nullptr)
        RestoreControllerMemory(*frame.controllerMemory, *m_ControllerPlayable->GetMemory());
}

float Animator::SetEvaluationDeltaTime(float deltaTime)
{
    AnimatorInput* input = m_Bindings.input;
    const bool rewinding = m_RecorderMode == kRecorderRecording && m_Speed < 0.0f;
    // Rewinding turns the step into a seek relative to the recorder's current time. At 1.0 with a
    // step of -0.02 it asks for the frame at 0.98. This has to run before the offset is read
    // below, because the seek is what sets it.
    if (rewinding)
        SeekRecording(m_Recorder->GetCurrentTime() + deltaTime);
    // In playback (and while rewinding a recording) the recorder's offset from the recorded frame
    // is the step: the controller's own clock is suspended, so a seek shows the recorded frame and
    // holds it until the next seek.
    float evaluationDelta = deltaTime;
    if (m_RecorderMode == kRecorderPlayback || rewinding)
    {
        evaluationDelta = m_PlaybackOffset;
        // The offset is used once. After a seek that left 0.02, the first evaluation gets 0.02 and
        // the following ones get 0 until another seek.
        m_PlaybackOffset = 0.0f;
    }
    // Without an input block the step is still returned to the caller, and the offset has already
    // been consumed.
    if (input == nullptr)
        return evaluationDelta;
    input->deltaTime = evaluationDelta;
    input->linearVelocityBlending = m_LinearVelocityBlending;
    return evaluationDelta;
}

QorvaStr Animator::GetStats()
{
    EnsureInitialized();
    if (!IsInitialized())
        return QorvaStr("Not initialized");
    AnimationClipStats total;
    std::memset(&total, 0, sizeof(total));
    // Clips that do not resolve add nothing to the sums, though the clip count printed below is
    // the size of the whole list.
    for (const PPtr<AnimationClip>& reference : m_Clips)
        if (AnimationClip* clip = reference.Dereference())
        {
            AnimationClipStats s;
            std::memset(&s, 0, sizeof(s));
            clip->GetStatistics(s);
            // The statistics are summed as twelve consecutive int32_t values starting at size. The
            // struct has to keep that layout, and a new counter needs the loop bound changed as
            // well.
            int32_t* t = &total.size;
            const int32_t* v = &s.size;
            for (int i = 0; i < 12; ++i)
                t[i] += v[i];
        }
    // Percentage of all curves: 50 of 200 gives 25.0. With no curves it gives 0 and avoids
    // dividing by zero.
    auto share = [&](int32_t part) { return total.totalCurves > 0 ? 100.0 * double(part) / double(total.totalCurves) : 0.0; };
    QorvaStr text = Format("Clip Count: %d\n", int(m_Clips.size()));
    text += Format("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", total.positionCurves, total.rotationCurves,
                   total.eulerCurves, total.scaleCurves, total.muscleCurves, total.genericCurves, total.pptrCurves);
    text += Format("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", total.totalCurves, total.constantCurves,
                   share(total.constantCurves), total.denseCurves, share(total.denseCurves), total.streamCurves, share(total.streamCurves));
    return text;
}
