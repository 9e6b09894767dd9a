// The Animator frame driver: the update pass (state machines already advanced by the graph's
// preparation; one evaluation job per Animator; then, on the main thread, behaviour messages and
// OnAnimatorMove) and the evaluate pass (human pose preparation, the IK layers with OnAnimatorIK,
// retargeting, the pose written back; then properties and transform notifications). Each batch of
// jobs is waited for before the driver goes on; script messages go out only between batches.
#include "Animation/AnimatorJobs.h"

#include "Animation/Animator.h"
#include "Animation/AnimatorValueBinding.h"
#include "Animation/Evaluation/AvatarRootAdvance.h"
#include "Animation/Evaluation/HumanBodyMeasures.h"
#include "Animation/Evaluation/HumanIK.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Math/Matrix3x3.h"
#include "Math/Rotations.h"
#include "Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
// A blended rotation (a weighted sum or a sample in between two) as a unit rotation; the identity
// for one too short to have a direction.
float4 NormalizedRotation(const float4& q)
{
    // The squared length is tested before the root is taken, and the negated comparison also sends
    // a NaN to the identity. For (0, 0, 0, 2), d is 4 and k is 0.5, which gives (0, 0, 0, 1).
    const float d = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(d > 1e-30f))
        return float4{0, 0, 0, 1};
    const float k = 1.0f / std::sqrt(d);
    return float4{q.x * k, q.y * k, q.z * k, q.w * k};
}

Vector3f Column(const float4& c) { return Vector3f(c.x, c.y, c.z); }

// The inverse of a global skeleton matrix (node 0's), and a node's matrix relative to it split into
// a position, a rotation from its orthonormalised axes and the scale along those axes.
class AffineInverse
{
public:
    // Inverts the 3x3 part by cross products and keeps the translation apart, to be subtracted
    // before the rows are applied. With axes of length 2 along x, y and z, det is 8, Cross(b, c)
    // is (4, 0, 0) and the first row becomes (0.5, 0, 0).
    explicit AffineInverse(const MatrixEntry& m)
    {
        const Vector3f a = Column(m.x), b = Column(m.y), c = Column(m.z);
        const Vector3f bc = Cross(b, c), ca = Cross(c, a), ab = Cross(a, b);
        const float det = Dot(a, bc);
        // Leaving here keeps the member defaults, identity rows and a zero origin, so Decompose
        // then splits the node's global matrix as it stands instead of dividing by almost nothing.
        if (std::fabs(det) < 1e-30f)
            return;
        // Rows of the inverse of [a b c]: the cross products over the determinant.
        m_Rows[0] = bc / det;
        m_Rows[1] = ca / det;
        m_Rows[2] = ab / det;
        m_Origin = Column(m.t);
    }
    // Brings the node's origin and axes into node 0's space, then builds a rotation from them by
    // Gram-Schmidt: x keeps its direction, y loses its part along x, and z is their cross product.
    // Shear has no place in the three results and is dropped.
    void Decompose(const MatrixEntry& m, Vector3f& position, Quaternionf& rotation, Vector3f& scale) const
    {
        position = Apply(Column(m.t) - m_Origin);
        const Vector3f c0 = Apply(Column(m.x)), c1 = Apply(Column(m.y)), c2 = Apply(Column(m.z));
        const float l0 = Magnitude(c0);
        const Vector3f x = l0 > 1e-30f ? c0 / l0 : Vector3f(1, 0, 0);
        const Vector3f y1 = c1 - x * Dot(x, c1);
        const float l1 = Magnitude(y1);
        const Vector3f y = l1 > 1e-30f ? y1 / l1 : Vector3f(0, 1, 0);
        // Taking z from the cross product instead of c2 keeps the axes right-handed, which a
        // quaternion needs. A mirrored node shows up in the scale instead: axes (1,0,0), (0,1,0),
        // (0,0,-1) give z = (0,0,1) and a scale of (1, 1, -1).
        const Vector3f z = Cross(x, y);
        Matrix3x3f axes;
        axes.SetColumn(0, x);
        axes.SetColumn(1, y);
        axes.SetColumn(2, z);
        MatrixToQuaternion(axes, rotation);
        scale = Vector3f(Dot(x, c0), Dot(y, c1), Dot(z, c2));
    }

private:
    Vector3f Apply(const Vector3f& v) const { return Vector3f(Dot(m_Rows[0], v), Dot(m_Rows[1], v), Dot(m_Rows[2], v)); }
    // The identity when node 0's matrix cannot be inverted.
    Vector3f m_Rows[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    Vector3f m_Origin = Vector3f(0, 0, 0);
};

bool ControllerHasIKLayer(AnimatorControllerPlayable& playable, int layer)
{
    const ControllerConstant* constant = playable.GetControllerConstant();
    // The playables of one Animator can have different layer counts, so a layer past the end of
    // this controller answers false. The cast makes a negative layer a huge number, which fails
    // the same test.
    return constant != nullptr && uint32_t(layer) < constant->m_LayerArray.size() && constant->m_LayerArray[layer]->m_IKPass;
}

// The job functions get the whole list as user data and pick their Animator by index, so an
// Animator must stand in a batch's list only once, or two jobs would work on the same bindings.
void EvaluateJob(void* userData, unsigned index)
{
    (*static_cast<dynamic_array<Animator*>*>(userData))[index]->EvaluateAndComputeRootMotion();
}
void PrepareHumanPoseJob(void* userData, unsigned index) { (*static_cast<dynamic_array<Animator*>*>(userData))[index]->PrepareHumanPose(); }
void SolveIKJob(void* userData, unsigned index) { (*static_cast<dynamic_array<Animator*>*>(userData))[index]->SolveIKAndRetarget(); }
void WritePoseJob(void* userData, unsigned index) { (*static_cast<dynamic_array<Animator*>*>(userData))[index]->WritePose(); }

bool gBatchesOnCallingThread = false;

// Runs the job once per list entry and returns only when all of them are done. The jobs read the
// caller's list through its address, so this wait is also what lets callers pass a local list and
// change Animator state right afterwards.
void RunBatch(JobForEachFunc job, dynamic_array<Animator*>& animators)
{
    if (animators.empty())
        return;
    if (gBatchesOnCallingThread)
    {
        for (unsigned i = 0; i < unsigned(animators.size()); ++i)
            job(&animators, i);
        return;
    }
    JobFence fence = JobFence();
    ScheduleJobForEachIntoFence(fence, job, &animators, int(animators.size()), nullptr);
    SyncFence(fence);
}

struct ImmediateDestructionOff
{
    // The member initialiser runs before the constructor body, so this holds the setting from
    // before the scope. Restoring it, instead of writing false, lets scopes nest: an inner one
    // that found true leaves true behind.
    bool previous = GetDisableImmediateDestruction();
    ImmediateDestructionOff() { SetDisableImmediateDestruction(true); }
    ~ImmediateDestructionOff() { SetDisableImmediateDestruction(previous); }
};
}  // namespace

struct AnimatorFrameDriver
{
    // Selects the Animators to update, prepares them on the main thread, evaluates them in one
    // batch, and then sends events, behaviour messages and OnAnimatorMove. Scripts can clear an
    // Animator during these steps, so IsInitialized is asked again before later ones.
    static void UpdatePass(dynamic_array<AnimatorFrameEntry>& entries, bool forced, dynamic_array<Animator*>& selected)
    {
        dynamic_array<float> deltas(kMemTempAlloc);
        for (AnimatorFrameEntry& entry : entries)
        {
            Animator& a = *entry.animator;
            AnimationPlayable* root = AnimationPlayable::Resolve(entry.output);
            // The graph output may have been given another playable since the last frame; the
            // Animator takes it over before anything below reads its root or its controller
            // playables.
            if (root != nullptr && root != a.m_RootPlayable)
                a.SetRootPlayable(root);
            if (!(a.GetEnabled() || forced) || !a.EnsureInitialized())
                continue;
            // An Animator that is out of sight is left out only when its mode is
            // kCullingCompletely, and even then not before its first evaluation. Under the other
            // modes it goes on updating unseen, and just the evaluate pass skips it.
            if (a.GetRootFirstEval() || a.m_Visible || a.m_CullingMode != kCullingCompletely)
            {
                selected.push_back(&a);
                deltas.push_back(entry.deltaTime);
            }
        }
        for (size_t i = 0; i < selected.size(); ++i)
        {
            Animator& a = *selected[i];
            const float frameDelta = deltas[i];
            const float evaluationDelta = a.SetEvaluationDeltaTime(frameDelta);
            // Work still running on these bindings has to end before the main thread writes to
            // them.
            SyncFence(a.m_Bindings.jobFence);
            // The pose output counts as stale from here on; WritePose sets the flag again once it
            // has filled the skeleton matrices.
            if (a.m_Bindings.rootState != nullptr)
                a.m_Bindings.rootState->m_SkeletonPoseOutputReady = false;
            // Playback replays, and so does recording at a negative speed, since that walks back
            // through what was recorded.
            const bool replaying = a.m_RecorderMode == kRecorderPlayback || (a.m_RecorderMode == kRecorderRecording && a.m_Speed < 0.0f);
            // A replay's state machines take the evaluation's step (the recorder's offset), not the
            // frame's: they stay on the recorded frame as the pose does.
            const float dt = replaying ? evaluationDelta : frameDelta;
            // In a normal stage run the graph's preparation has already advanced the state
            // machines, and doing it here too would step them twice. Forced runs and replays are
            // advanced here, and the evaluation tree is prepared afterwards so that it sees the
            // new state.
            if ((forced || replaying) && a.m_ControllerPlayable != nullptr)
            {
                if (ControllerMemory* memory = a.m_ControllerPlayable->GetMemory())
                    if (memory->m_FirstEval == 0 && (dt != 0.0f || !a.GetEnabled()))
                        memory->m_FirstEval = 1;
                a.m_ControllerPlayable->UpdateStateMachines(dt);
                AnimationPlayable::PrepareEvaluationTree(a.m_ControllerPlayable, &a.m_EvaluationConstant);
            }
        }
        dynamic_array<Animator*> bound(kMemTempAlloc);
        for (Animator* a : selected)
            if (a->IsInitialized())
                bound.push_back(a);
        RunBatch(EvaluateJob, bound);
        {
            // Clip events and behaviours run user code while the loop holds plain Animator
            // pointers, so immediate destruction is off for this block. The old setting is back
            // before the OnAnimatorMove loop.
            ImmediateDestructionOff off;
            for (Animator* a : bound)
                if (a->IsInitialized())
                {
                    a->FirePendingEvents();
                    // An event handler may have cleared this Animator, in which case its
                    // behaviours get no message.
                    if (a->IsInitialized())
                        a->DispatchBehaviourMessages(7);
                }
        }
        for (Animator* a : bound)
        {
            if (!a->IsInitialized())
                continue;
            a->OnAnimatorMoveStep();
            for (AnimatorControllerPlayable* playable : a->GetControllerPlayables())
                if (ControllerMemory* memory = playable->GetMemory())
                    if (memory->m_FirstEval == 1)
                        memory->m_FirstEval = 2;
        }
    }

    // Poses the visible Animators. Humans go through prepare, solve and write once before the
    // first OnAnimatorIK, then through solve and write again for the layers they take part in; the
    // others are written in the last batch.
    static void EvaluatePass(dynamic_array<AnimatorFrameEntry>& entries, bool forced)
    {
        dynamic_array<Animator*> selected(kMemTempAlloc), humans(kMemTempAlloc);
        dynamic_array<float> deltas(kMemTempAlloc);
        int layerCount = 0;
        for (AnimatorFrameEntry& entry : entries)
        {
            Animator& a = *entry.animator;
            if (!(a.GetEnabled() || forced) || !a.EnsureInitialized() || !a.m_Visible)
                continue;
            selected.push_back(&a);
            deltas.push_back(entry.deltaTime);
            // The IK loop runs up to the largest layer count found here. With two Animators of one
            // and three layers it runs three times, and the first can take part only in layer 0.
            for (AnimatorControllerPlayable* playable : a.GetControllerPlayables())
                layerCount = std::max(layerCount, playable->GetLayerCount());
            if (a.IsHuman())
            {
                humans.push_back(&a);
                // Both flags are read by SolveIKAndRetarget: the first solve must run for all
                // humans and must fill in the hint positions, even where no IK weight is set.
                a.m_InitGoals = a.m_RetargetPending = true;
            }
            a.m_WritePending = true;
        }
        dynamic_array<Animator*> boundHumans(kMemTempAlloc);
        for (Animator* a : humans)
            if (a->IsInitialized())
                boundHumans.push_back(a);
        RunBatch(PrepareHumanPoseJob, boundHumans);
        RunBatch(SolveIKJob, boundHumans);
        // The pose is written out before scripts get OnAnimatorIK, so that they find this frame's
        // pose in the transforms and not the previous one.
        RunBatch(WritePoseJob, boundHumans);
        // Layers form the outer loop: all humans finish a layer, messages and solve included,
        // before the next layer starts. A script that reads another Animator therefore sees it at
        // the same stage, whatever the list order.
        for (int layer = 0; layer < layerCount; ++layer)
        {
            dynamic_array<uint8_t> tookPart(boundHumans.size(), 0, kMemTempAlloc);
            for (size_t i = 0; i < boundHumans.size(); ++i)
            {
                Animator& a = *boundHumans[i];
                bool ik = false;
                for (AnimatorControllerPlayable* playable : a.GetControllerPlayables())
                    ik |= ControllerHasIKLayer(*playable, layer);
                if (!ik)
                    continue;
                tookPart[i] = 1;
                // The flag marks the time in which IK calls from scripts belong to a pass. It is
                // set just around the message and the behaviours, and taken away again before the
                // jobs start.
                a.m_PassFlags |= kPassIK;
                GameObject* go = a.GetGameObjectPtr();
                if (go != nullptr && go->WillHandleMessage(kAnimatorIK))
                {
                    MessageData data = MessageData::Int(layer);
                    go->SendMessageAny(kAnimatorIK, data);
                }
                {
                    ImmediateDestructionOff off;
                    a.DispatchBehaviourMessages(16);
                }
                a.m_PassFlags &= ~uint32_t(kPassIK);
            }
            for (size_t i = 0; i < boundHumans.size(); ++i)
            {
                Animator& a = *boundHumans[i];
                if (!a.IsInitialized())
                    continue;
                // The hints were computed in the first solve; computing them again would overwrite
                // hint positions a script has just set.
                a.m_InitGoals = false;
                // Humans without IK on this layer get both flags cleared, so their jobs return at
                // once and the pose they already have stays.
                a.m_RetargetPending = a.m_WritePending = tookPart[i] != 0;
            }
            RunBatch(SolveIKJob, boundHumans);
            RunBatch(WritePoseJob, boundHumans);
        }
        dynamic_array<Animator*> bound(kMemTempAlloc);
        for (Animator* a : selected)
            if (a->IsInitialized())
                bound.push_back(a);
        // Non-human Animators are written here for the first time. Humans are in the list too, but
        // WritePose has cleared their m_WritePending, so their jobs do nothing.
        RunBatch(WritePoseJob, bound);

        ImmediateDestructionOff off;
        for (size_t s = 0; s < selected.size(); ++s)
        {
            Animator* a = selected[s];
            GameObject* go = a->GetGameObjectPtr();
            if (go == nullptr || !go->IsActive() || !a->IsInitialized())
                continue;
            const AvatarBindingSet& b = a->m_Bindings;
            if (b.result != nullptr && b.result->values != nullptr)
            {
                // Float and object reference properties are applied on the main thread after the
                // last batch, when no job is working on the value arrays any more.
                ApplyFloatValues(*b.genericBindings, *b.result->values);
                ApplyObjectReferenceValues(*b.genericBindings, *b.result->values);
            }
            // The exposed transforms were set without notification inside jobs; the listeners are
            // told here, once, about the finished pose.
            if (Transform* root = go->QueryComponentTransform())
                root->SendTransformChangedToModifiedTransforms();
            const float dt = deltas[s];
            // Recording needs a controller, a root state and a speed that is not negative. The
            // recorder gets the scaled step: a delta of 0.02 at speed 1.5 is stored as 0.03.
            if (a->m_RecorderMode == kRecorderRecording && (a->m_Controller.GetInstanceID() != 0) && a->m_ControllerPlayable != nullptr &&
                a->m_Speed >= 0.0f && b.rootState != nullptr)
                a->m_Recorder->Record(dt * a->m_Speed, *b.rootState, a->m_ControllerPlayable->GetMemory());
            // A zero step does not count as the first evaluation, so the flag survives it and the
            // next run with time in it is still treated as first.
            if (b.rootState != nullptr && dt != 0.0f)
                b.rootState->m_FirstEval = false;
        }
    }
};

void SetAnimatorBatchesOnCallingThread(bool on) { gBatchesOnCallingThread = on; }

void RunAnimatorFrame(dynamic_array<AnimatorFrameEntry>& entries, bool updatePass, bool evaluatePass, bool forced)
{
    if (updatePass)
    {
        dynamic_array<Animator*> selected(kMemTempAlloc);
        AnimatorFrameDriver::UpdatePass(entries, forced, selected);
    }
    // The two passes choose their Animators separately. One that is out of sight but not fully
    // culled takes part in the update pass alone, so its state machines and events go on without a
    // pose being written.
    if (evaluatePass)
        AnimatorFrameDriver::EvaluatePass(entries, forced);
}

namespace
{
// The owner as an Animator: the class id answers for registered classes without the hierarchy
// walk of a dynamic_cast (two per Animator and frame).
Animator* AsAnimator(DirectorPlayer* owner)
{
    if (owner != nullptr && owner->IsDerivedFrom(Animator::GetClassIDStatic()))
        return static_cast<Animator*>(owner);
    return dynamic_cast<Animator*>(owner);
}

void EntriesFromStage(dynamic_array<StageEntry>& stage, dynamic_array<AnimatorFrameEntry>& out)
{
    out.reserve(stage.size());
    for (StageEntry& entry : stage)
    {
        Animator* animator = AsAnimator(entry.owner);
        // Stage entries owned by something other than an Animator, or without a state, are passed
        // over, so the output can be shorter than the stage list.
        if (animator == nullptr || entry.state == nullptr)
            continue;
        // The step is the difference of the state's two times: 10.02 after 10.00 gives 0.02. A
        // state that has not moved gives 0, which the passes handle as a frame without time.
        out.push_back(AnimatorFrameEntry{animator, entry.output, float(entry.state->frame.time - entry.state->frame.lastTime)});
    }
}
}  // namespace

void AnimatorUpdatePassCallback(dynamic_array<StageEntry>& stage)
{
    dynamic_array<AnimatorFrameEntry> entries(kMemTempAlloc);
    EntriesFromStage(stage, entries);
    RunAnimatorFrame(entries, true, false, false);
}

void AnimatorEvaluatePassCallback(dynamic_array<StageEntry>& stage)
{
    dynamic_array<AnimatorFrameEntry> entries(kMemTempAlloc);
    EntriesFromStage(stage, entries);
    RunAnimatorFrame(entries, false, true, false);
}

void Animator::GetStageCallbacks(dynamic_array<StageCallbackRequest>& callbacks)
{
    const bool physics = m_UpdateMode == kUpdateAnimatePhysics;
    // The update pass gets the lower stage number in both modes, 0 before 1 and 3 before 4,
    // because the evaluate pass poses what the update pass has computed.
    callbacks.push_back(StageCallbackRequest{&AnimatorUpdatePassCallback, physics ? 0 : 3});
    callbacks.push_back(StageCallbackRequest{&AnimatorEvaluatePassCallback, physics ? 1 : 4});
}

// Runs both passes for this Animator alone. Being forced, the run also covers a disabled Animator
// and advances the state machines itself. Initialisation comes first because the entry takes
// m_RootPlayable as its output.
void Animator::Update(float deltaTime)
{
    if (!EnsureInitialized())
        return;
    dynamic_array<AnimatorFrameEntry> entries(kMemTempAlloc);
    entries.push_back(AnimatorFrameEntry{this, m_RootPlayable, deltaTime});
    RunAnimatorFrame(entries, true, true, true);
}

void Animator::SetRendererVisibility(bool visible)
{
    const bool becameVisible = visible && !m_Visible;
    // Stored before the passes run below, since the evaluate pass skips an Animator whose
    // m_Visible is false.
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    if (becameVisible)
    {
        const float dt = DirectorManager::GetPtr() != nullptr ? GetDirectorManager().GetFrameDeltaTime() : 0.0f;
        if (m_State == nullptr || dt == 0.0f)
            return;
        if (EnsureInitialized())
        {
            // A fully culled Animator had no update while out of sight, so it needs both passes
            // now; the others kept updating and lack only the pose. This is read before
            // m_FirstEval is set below, so that the answer describes the time before this call.
            const bool fullUpdate = m_CullingMode == kCullingCompletely || GetRootFirstEval();
            m_Bindings.rootState->m_FirstEval = true;
            m_Bindings.rootState->m_SkeletonPoseOutputReady = false;
            if (m_ControllerPlayable != nullptr)
            {
                m_State->Advance(dt);
                dynamic_array<AnimatorFrameEntry> entries(kMemTempAlloc);
                entries.push_back(AnimatorFrameEntry{this, m_ControllerPlayable, dt});
                RunAnimatorFrame(entries, fullUpdate, true, true);
            }
        }
    }
    ApplyRootPlayState();
}

// --- the per-Animator steps of the evaluate pass ---

void Animator::PrepareHumanPose()
{
    AvatarBindingSet& b = m_Bindings;
    if (b.workspace == nullptr || b.result == nullptr || b.rootState == nullptr || b.input == nullptr || !IsHumanAvatar(b.avatarConstant))
        return;
    // The pose is kept when the layers affect the mass centre, or else when no controller playable
    // has more than one layer. Playables with 1 and 2 layers give false; an Animator without
    // controller playables gives true.
    bool keepPose = b.input->layersAffectMassCenter;
    if (!keepPose)
    {
        keepPose = true;
        for (AnimatorControllerPlayable* playable : GetControllerPlayables())
            keepPose &= playable->GetLayerCount() <= 1;
    }
    PrepareHumanIKPose(*b.avatarConstant, *b.input, *b.result, *b.rootState, *b.workspace, keepPose);
}

// Solves the human goals on the retargeted pose in the workspace. It runs inside a job, once for
// the first solve and once more per IK layer, and takes its weights from whatever scripts or the
// evaluation left in humanPoseIK.
void Animator::RunIKPass(bool initGoals)
{
    AvatarBindingSet& b = m_Bindings;
    if (!IsHumanAvatar(b.avatarConstant) || b.workspace == nullptr || b.result == nullptr || b.result->humanPoseIK == nullptr ||
        b.workspace->m_RetargetedPose == nullptr)
        return;
    const Human& human = *b.avatarConstant->m_Human;
    HumanPose& pose = *b.result->humanPoseIK;
    AnimatorPoseWorkspace& w = *b.workspace;
    w.m_RetargetedPose->m_X[0] = pose.m_RootX;
    bool weighted = pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f || pose.m_LookAtWeight.w > 0.0f;
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        weighted |= pose.m_GoalArray[g].m_WeightT > 0.0f || pose.m_GoalArray[g].m_WeightR > 0.0f || pose.m_GoalArray[g].m_HintWeightT > 0.0f;
    // The global pose is worth computing only if something reads it: the hints on the first solve,
    // or the solver when a weight is above zero. Without either, the step is skipped and the pose
    // stays as it is.
    if (initGoals || weighted)
    {
        SkeletonPoseComputeGlobal(*human.m_Skeleton, *w.m_RetargetedPose, *w.m_TwistedPose);
        if (initGoals)
            for (int g = 0; g < HumanPose::kGoalCount; ++g)
                StoreVector(pose.m_GoalArray[g].m_HintT, HumanComputeHintPosition(human, *w.m_TwistedPose, g));
        if (weighted)
            HumanApplyIK(human, pose, *w.m_RetargetedPose, *w.m_TwistedPose, *w.m_ScratchPose);
    }
    // The foot goals, 0 for the left and 1 for the right, are handed to the root state even when
    // no IK was applied.
    if (b.rootState != nullptr)
    {
        b.rootState->m_LeftFootX = pose.m_GoalArray[0].m_X;
        b.rootState->m_RightFootX = pose.m_GoalArray[1].m_X;
    }
    // Weights last for one solve. If a script sets a weight of 1 on layer 0 and nothing on layer
    // 1, the second solve finds 0 and leaves the pose alone, so scripts must set their weights in
    // every IK message.
    pose.m_LookAtWeight = float4{0, 0, 0, 0};
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        pose.m_GoalArray[g].m_WeightT = pose.m_GoalArray[g].m_WeightR = pose.m_GoalArray[g].m_HintWeightT = 0.0f;
}

void Animator::SolveIKAndRetarget()
{
    if (!m_RetargetPending)
        return;
    RunIKPass(m_InitGoals);
    AvatarBindingSet& b = m_Bindings;
    if (b.workspace != nullptr && b.result != nullptr && b.rootState != nullptr)
        ApplyTwistAndMerge(*b.avatarConstant, *b.rootState, *b.workspace, *b.result);
}

void Animator::WritePose()
{
    if (!m_WritePending)
        return;
    // Cleared before the checks below, so an Animator without bindings also counts as written and
    // is not tried again by the last batch.
    m_WritePending = false;
    AvatarBindingSet& b = m_Bindings;
    if (b.result == nullptr || b.genericBindings == nullptr || b.avatarConstant == nullptr)
        return;
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    const Skeleton* skeleton = b.avatarConstant->m_AvatarSkeleton.Get();
    // With a transform hierarchy the values go straight to the transforms, the human skeleton
    // first and the bound values after it. Without one, the pose is built in memory below and only
    // the exposed transforms are written.
    if (m_HasTransformHierarchy)
    {
        if (IsHumanAvatar(b.avatarConstant) && b.transformBindings != nullptr && b.result->skeletonPose != nullptr)
            ApplyPoseToTransforms(*b.transformBindings, b.result->skeletonPose->m_X.data(), true);
        if (b.result->values != nullptr)
            WriteTransformValues(*b.genericBindings, *b.result->values, own);
        return;
    }
    const SkeletonPose* defaultPose = OptimizedDefaultPose(b.avatarConstant);
    if (skeleton == nullptr || skeleton->NodeCount() == 0 || b.result->skeletonPose == nullptr || b.result->matrixPose == nullptr ||
        b.result->values == nullptr || defaultPose == nullptr)
        return;
    SkeletonPose& local = *b.result->skeletonPose;
    const dynamic_array<AnimatorNodeSlots>& slots = b.genericBindings->valueSet.nodeSlots;
    const SkeletonPose& defaults = *defaultPose;
    const ValueArray& values = *b.result->values;
    for (uint32_t n = 0; n < skeleton->NodeCount() && n < local.m_X.size(); ++n)
    {
        // A node starts from the default pose and takes over just the parts that have a slot; a
        // negative slot means not animated. With position 3, rotation -1 and scale -1, the
        // position comes from value 3 and the rest from the default.
        xform x = n < defaults.m_X.size() ? defaults.m_X[n] : xform();
        if (n < slots.size())
        {
            const AnimatorNodeSlots& s = slots[n];
            if (s.position >= 0 && uint32_t(s.position) < values.m_PositionValues.size())
                x.t = values.m_PositionValues[s.position];
            if (s.rotation >= 0 && uint32_t(s.rotation) < values.m_QuaternionValues.size())
                x.q = NormalizedRotation(values.m_QuaternionValues[s.rotation]);
            if (s.scale >= 0 && uint32_t(s.scale) < values.m_ScaleValues.size())
                x.s = values.m_ScaleValues[s.scale];
        }
        local.m_X[n] = x;
    }
    // For a non-human avatar node 0 carries the avatar's own root transform, so it replaces what
    // the loop has put there. This must precede the conversion to matrices, or the children would
    // follow the wrong root.
    if (!IsHumanAvatar(b.avatarConstant) && b.rootState != nullptr && local.m_X.size() > 0)
        local.m_X[0] = b.rootState->m_AvatarX;
    MatrixPose& global = *b.result->matrixPose;
    SkeletonPoseToMatrices(local, global);
    MatrixPoseComputeGlobal(*skeleton, global, global);
    if (b.exposedTransforms != nullptr && global.m_X.size() > 0)
    {
        // Exposed transforms are given their place relative to node 0, not to their skeleton
        // parent, so node 0's global matrix is divided out of theirs.
        const AffineInverse rootInverse(global.m_X[0]);
        const dynamic_array<uint8_t>& scaleFlags = b.genericBindings->exposedScaleFlags;
        for (size_t i = 0; i < b.exposedTransforms->entries.size(); ++i)
        {
            const AnimatorExposedTransform& entry = b.exposedTransforms->entries[i];
            if (entry.transform == nullptr || entry.skeletonIndex < 0 || uint32_t(entry.skeletonIndex) >= global.m_X.size())
                continue;
            Vector3f position, scale;
            Quaternionf rotation;
            rootInverse.Decompose(global.m_X[entry.skeletonIndex], position, rotation, scale);
            entry.transform->SetLocalPositionWithoutNotification(position);
            entry.transform->SetLocalRotationWithoutNotification(rotation);
            // Scale is written only for entries flagged for it; the others keep the scale they
            // have, which a script may have set.
            if (i < scaleFlags.size() && scaleFlags[i] != 0)
                entry.transform->SetLocalScaleWithoutNotification(scale);
        }
    }
    if (b.rootState != nullptr)
        b.rootState->m_SkeletonPoseOutputReady = true;
}

bool Animator::DispatchBehaviourMessages(int mask)
{
    if (m_RootPlayable == nullptr)
        return false;
    // Without behaviours nothing is delivered: the common case costs no copy of the list.
    bool anyBehaviours = false;
    for (AnimatorControllerPlayable* playable : GetControllerPlayables())
        anyBehaviours |= !playable->GetBehaviourIds().empty();
    if (!anyBehaviours)
        return false;
    // A behaviour may clear this Animator (a new controller, say): the list is copied first and
    // the delivery stops once the Animator is no longer initialised.
    dynamic_array<AnimatorControllerPlayable*> playables(kMemTempAlloc);
    playables.assign(GetControllerPlayables().begin(), GetControllerPlayables().end());
    bool handled = false;
    for (AnimatorControllerPlayable* playable : playables)
    {
        if (!IsInitialized())
            break;
        // The callback lets the playable ask between its own deliveries whether the Animator is
        // still initialised. The result is gathered with |=, which does not short-circuit, so a
        // handled message does not keep the later playables from getting theirs.
        handled |= playable->DispatchStateMessages(
            mask, [](void* self) { return static_cast<Animator*>(self)->IsInitialized(); }, this);
    }
    return handled;
}

void Animator::FirePendingEvents()
{
    // An event handler can call Update and so come back here. The flag makes that inner call
    // return at once, so the ranges being walked are not fired a second time.
    if ((m_PassFlags & kPassFiringEvents) != 0)
        return;
    m_PassFlags |= kPassFiringEvents;
    if (m_FireEvents && m_RootPlayable != nullptr)
    {
        AnimationEventRangeList ranges(kMemTempAlloc);
        // The ranges are copied because a handler may lead to changes in m_PendingEvents while
        // they are being fired.
        ranges.assign(m_PendingEvents.begin(), m_PendingEvents.end());
        for (const AnimationEventRange& range : ranges)
        {
            if (!IsInitialized())
                break;
            if (range.clip == nullptr)
                continue;
            AnimatorClipInfo clipInfo;
            clipInfo.m_ClipInstanceID = range.clipInstanceID;
            clipInfo.m_Weight = range.weight;
            AnimatorStateInfo stateInfo = range.stateInfo;
            // A negative speed walks the range backwards (its times fall).
            range.clip->FireAnimationEvents(range.previousTime, range.time, this, &stateInfo, &clipInfo, 0);
        }
    }
    // The list is emptied even when m_FireEvents is off, so ranges skipped now do not fire late
    // once events are turned on again.
    m_PendingEvents.clear();
    m_PassFlags &= ~uint32_t(kPassFiringEvents);
}
