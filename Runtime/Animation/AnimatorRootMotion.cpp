// The Animator's evaluation step (its graph into its result, the avatar root advanced by root
// motion, target matching), the script-visible root-motion values, and the OnAnimatorMove step
// that lets a script, a behaviour or a physics body consume the motion or else moves the Transform.
#include "Animation/Animator.h"

#include "Animation/AnimatorMath.h"
#include "Animation/AnimatorValueBinding.h"
#include "Animation/Avatar.h"
#include "Animation/Evaluation/AvatarRootAdvance.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Physics/Rigidbody.h"

#include <cmath>

namespace
{
float HumanScaleOf(const AvatarConstant* avatar)
{
    // A scale of 1 for a non-human avatar lets callers multiply without a separate case.
    return IsHumanAvatar(avatar) ? avatar->m_Human->m_Scale : 1.0f;
}

xformv ScaledTranslation(xformv x, float s)
{
    // The transform is passed by value, so the caller's copy keeps its unscaled translation;
    // rotation and scale are untouched.
    x.t = x.t * Splat(s);
    return x;
}

// m_AvatarX ∘ D: translation + rotation(scale × D.t), rotation · D.q, scale × D.s.
xformv ComposeRoot(const xformv& root, const xformv& d)
{
    xformv out;
    // The step is scaled by the root before it is rotated, so a larger character covers more
    // ground. With the root at (1, 0, 0), no rotation and scale 2, a step of (0, 0, 1) gives (1,
    // 0, 2).
    out.t = root.t + QuatMulVec(root.q, root.s * d.t);
    out.q = QuatMul(root.q, d.q);
    out.s = root.s * d.s;
    return out;
}
}  // namespace

using namespace animatormath;

Vector3f Animator::GetRootPosition() const
{
    if (!m_Bindings.initialized || m_Bindings.rootState == nullptr)
        return Vector3f(0, 0, 0);
    const float3& t = m_Bindings.rootState->m_AvatarX.t;
    return Vector3f(t.x, t.y, t.z);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (m_Bindings.initialized && m_Bindings.rootState != nullptr)
        m_Bindings.rootState->m_AvatarX.t = float3{position.x, position.y, position.z};
}

Quaternionf Animator::GetRootRotation() const
{
    if (!m_Bindings.initialized || m_Bindings.rootState == nullptr)
        return Quaternionf(0, 0, 0, 1);
    const float4& q = m_Bindings.rootState->m_AvatarX.q;
    // SetRootRotation stores the quaternion as given, so it is normalised on the way out.
    return NormalizeOrIdentity(Quaternionf(q.x, q.y, q.z, q.w));
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (m_Bindings.initialized && m_Bindings.rootState != nullptr)
        m_Bindings.rootState->m_AvatarX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
}

Quaternionf Animator::GetTargetRotation() const
{
    const int index = m_Bindings.input != nullptr ? m_Bindings.input->targetIndex : -1;
    // Target indices 2 to 5 are the four goals, stored from 0, so index 3 uses goal 1. Their
    // rotation gets the goal's orientation offset; other targets, and an animator without input,
    // return the stored rotation unchanged.
    if (index >= 2 && index <= 5)
        return NormalizeOrIdentity(ToQuaternion(QuatMul(FromQuaternion(m_TargetRotation), GetGoalOrientationOffset(index - 2))));
    return m_TargetRotation;
}

float Animator::GetGravityWeight() const
{
    return m_Bindings.result != nullptr && m_Bindings.result->motion != nullptr ? m_Bindings.result->motion->m_GravityWeight : 0.0f;
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->HasRootMotion();
}

void Animator::SetTarget(int part, float targetTime)
{
    // The unsigned cast rejects negative parts together with those above 5, since -1 becomes a
    // very large number.
    if (unsigned(part) <= 5u && IsInitialized() && m_Bindings.input != nullptr)
    {
        m_Bindings.input->targetIndex = part;
        m_Bindings.input->targetTime = targetTime;
    }
}

void Animator::EvaluateAndComputeRootMotion()
{
    // The motion values are cleared before any early return, so a step that cannot be evaluated
    // reports no motion and does not repeat the previous step's.
    m_DeltaPosition = Vector3f(0, 0, 0);
    m_Velocity = Vector3f(0, 0, 0);
    m_AngularVelocity = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    AvatarBindingSet& b = m_Bindings;
    // The controller playable is evaluated when there is one, otherwise the root of the graph.
    AnimationPlayable* node = m_ControllerPlayable != nullptr ? static_cast<AnimationPlayable*>(m_ControllerPlayable) : m_RootPlayable;
    if (!IsInitialized() || node == nullptr || b.result == nullptr || b.result->values == nullptr || b.input == nullptr)
        return;
    const AnimationEvaluationConstant& constant = m_EvaluationConstant;
    AnimatorEvaluationResult& result = *b.result;
    AnimationEvaluationOutput output;
    output.values = result.values;
    output.valueMask = result.valueMask;
    output.motion = result.motion;
    // The evaluated pose of every layer goes to the IK pose, which the IK pass solves and whose bone
    // rotations reach the skeleton; the second pose (the layers whose masks hold the body root)
    // gives the body's placement, unless every layer moves the mass centre.
    output.humanPose = result.humanPoseIK;
    output.secondHumanPose = b.input->layersAffectMassCenter ? nullptr : result.humanPose;
    HumanPoseMask fullMask;
    HumanPoseMaskAll(fullMask);
    AnimationEvaluationInput input;
    input.animator = b.input;
    input.bodyMask = &fullMask;
    AnimationOutputSlot slot{&output, false};
    node->EvaluationDone(&constant, nullptr);
    // The order matters: the tree is prepared, the output cleared, the nodes write into it, and
    // only then is it finished. The foot IK flag starts as false in the slot and is read back
    // after evaluation.
    AnimationPlayable::PrepareEvaluationTree(node, &constant);
    ClearEvaluationOutput(constant, output);
    node->Evaluate(constant, input, slot);
    FinishEvaluationOutput(constant, *b.input, output);
    b.input->footIK = slot.footIK;

    const AvatarConstant& avatar = *b.avatarConstant;
    if (b.workspace != nullptr && b.rootState != nullptr)
        AdvanceAvatarRoot(avatar, *b.input, *b.rootState, *b.workspace, result);
    const bool human = IsHumanAvatar(&avatar);
    const float humanScale = HumanScaleOf(&avatar);
    MotionOutput* motion = result.motion;
    if (human && motion != nullptr)
    {
        // The target position is brought to the avatar's size once, here. The later conversion to
        // m_TargetPosition must not scale it again, unlike the pivot, which is scaled where it is
        // used.
        motion->m_TargetX.t.x *= humanScale;
        motion->m_TargetX.t.y *= humanScale;
        motion->m_TargetX.t.z *= humanScale;
    }

    // Target matching.
    AnimatorControllerPlayable* controller = m_ControllerPlayable;
    // A negative start time means that no match is active.
    if (m_MatchStartTime >= 0.0f)
    {
        bool lost = controller == nullptr || !controller->IsBound() || controller->GetLayerCount() == 0;
        if (!lost)
        {
            AnimatorStateInfo info;
            // The match is bound to the state it was started in. A transition on layer 0, or a
            // current state whose name, path and full path hashes all differ from the stored one,
            // ends it by requesting completion.
            lost = controller->IsInTransitionUnchecked(0) || !controller->GetStateInfo(0, kCurrentStateInfo, info) ||
                   (uint32_t(info.m_NameID) != m_MatchStateHash && uint32_t(info.m_PathID) != m_MatchStateHash &&
                    uint32_t(info.m_FullPathID) != m_MatchStateHash);
        }
        if (lost)
            m_CompleteMatch = true;
    }
    const float s = constant.humanoid ? humanScale : 1.0f;
    if (motion != nullptr && b.rootState != nullptr && m_MatchStartTime >= 0.0f)
    {
        const xformv d = MotionOutputGetDeltaX(*motion);
        // This is where the root would end up after the step without any matching; the correction
        // is measured from there.
        const xformv x1 = ComposeRoot(LoadXForm(b.rootState->m_AvatarX), ScaledTranslation(d, s));
        float c = 0.0f, length = 1.0f;
        AnimatorStateInfo info;
        if (controller != nullptr && controller->GetLayerCount() > 0 && controller->GetStateInfo(0, kCurrentStateInfo, info))
        {
            c = info.m_NormalizedTime;
            length = info.m_Length;
        }
        // Before the start time the clip's own motion is left as it is and the match stays
        // pending.
        if (c >= m_MatchStartTime)
        {
            const float remaining = std::max(b.input->targetTime - c, 0.0f);
            float w = 1.0f;
            if (remaining != 0.0f)
            {
                // The share of the remaining distance to cover in this step. With a step of 0.1 s
                // in a 2 s state and 0.25 of normalised time left, it is 0.05 / 0.25 = 0.2. The
                // share grows as the target time nears, and at or past that time w stays 1.
                // Reverse steps give 0.
                w = length != 0.0f ? b.input->deltaTime / length / remaining : 1.0f;
                if (w < 0.0f)
                    w = 0.0f;
            }
            const int index = b.input->targetIndex;
            simd4f m = LoadVector(motion->m_TargetX.t), n = LoadVector(motion->m_TargetX.q);
            float a = std::min(w, 1.0f);
            if (m_CompleteMatch)
            {
                // Completion applies the full correction in this step. The reference is then taken
                // from the IK pose: the body root for index 1, a goal for 2 to 5. For other
                // indices, or without a pose, it is the root itself.
                a = 1.0f;
                m = Zero4();
                n = QuatIdentity();
                if (const HumanPose* pose = result.humanPoseIK)
                {
                    if (index == 1)
                    {
                        m = LoadVector(pose->m_RootX.t);
                        n = LoadVector(pose->m_RootX.q);
                    }
                    else if (index >= 2 && index <= 5)
                    {
                        m = LoadVector(pose->m_GoalArray[index - 2].m_X.t);
                        n = LoadVector(pose->m_GoalArray[index - 2].m_X.q);
                    }
                }
            }
            if (index >= 2 && index <= 5)
                n = QuatNormalizeSafe(QuatMul(n, GetGoalOrientationOffset(index - 2)));
            xformv target;
            target.t = FromVector(m_MatchPosition);
            target.q = FromQuaternion(m_MatchRotation);
            target.s = Splat(1.0f);
            // The wanted placement is expressed relative to the predicted root, which is the space
            // that the target's own position and rotation use.
            const xformv r = XFormInvMul(x1, target);
            xformv k;
            // The delta is stored without the human scale, which is multiplied in when the root is
            // advanced. Dividing here cancels that: a gap of 0.9 at scale 0.9 is stored as 1.0 and
            // moves the root by 0.9. The per-axis weights then let an axis with weight 0 follow
            // the clip alone.
            const Vector3f delta = ToVector((r.t - m) / Splat(s));
            k.t = FromVector(Vector3f(delta.x * a * m_MatchPositionWeight.x, delta.y * a * m_MatchPositionWeight.y,
                                      delta.z * a * m_MatchPositionWeight.z));
            Quaternionf dq = ToQuaternion(QuatMul(r.q, QuatConj(n)));
            // A quaternion and its negative are the same rotation; taking the one with positive w
            // makes the blend follow the shorter arc.
            if (dq.w < 0.0f)
                dq = dq * -1.0f;
            const float t = a * m_MatchRotationWeight;
            // Blends from no rotation to the full correction and normalises the result. At t = 0.5
            // a w of 0.6 becomes 1 + (0.6 - 1) × 0.5 = 0.8 before normalising; t = 0 leaves the
            // clip's rotation alone.
            const Quaternionf blended = NormalizeOrIdentity(Quaternionf(dq.x * t, dq.y * t, dq.z * t, 1.0f + (dq.w - 1.0f) * t));
            k.q = FromQuaternion(blended);
            k.s = Splat(1.0f);
            // The correction is appended to the step's own delta, so the delta rotation and the
            // root advance further down include it.
            MotionOutputSetDeltaX(*motion, XFormMul(d, k));
            // A full step finishes the match. Resetting the start time is what allows MatchTarget
            // to accept a new request.
            if (a >= 1.0f)
            {
                m_MatchStartTime = -1.0f;
                m_MatchStateHash = 0xFFFFFFFFu;
            }
        }
    }
    // The completion request lasts for one evaluation, whether or not a match used it.
    m_CompleteMatch = false;
    // No events are added to m_PendingEvents while the pass that fires them is running.
    if ((m_PassFlags & kPassFiringEvents) == 0 && m_RootPlayable != nullptr)
        m_RootPlayable->CollectAnimationEvents(1.0f, m_PendingEvents);

    // Root-motion values.
    if (motion == nullptr || b.rootState == nullptr || !(constant.humanoid || constant.rootMotion))
        return;
    // Read before the root is advanced below, so velocities and the position delta are turned by
    // the orientation at the start of the step.
    const Quaternionf rootRotation = GetRootRotation();
    const float3& rootScale = b.rootState->m_AvatarX.s;
    const float dt = motion->m_DeltaTime;
    const Vector3f velocity = ToVector(LoadVector(motion->m_Velocity));
    const Vector3f angular = ToVector(LoadVector(motion->m_AngularVelocity));
    // The motion's velocity is local to the root. A forward speed of 2 with root scale 1 and human
    // scale 0.9 becomes 1.8 per second, which over 0.5 s is a delta of 0.9.
    const Vector3f scaled(velocity.x * rootScale.x * s, velocity.y * rootScale.y * s, velocity.z * rootScale.z * s);
    m_DeltaPosition = RotateVectorByQuat(rootRotation, scaled * dt);
    m_DeltaRotation = NormalizeOrIdentity(ToQuaternion(MotionOutputGetDeltaX(*motion).q));
    m_Velocity = RotateVectorByQuat(rootRotation, scaled);
    m_AngularVelocity = RotateVectorByQuat(rootRotation, angular);

    const xformv d = ScaledTranslation(MotionOutputGetDeltaX(*motion), human ? humanScale : 1.0f);
    const xformv root = ComposeRoot(LoadXForm(b.rootState->m_AvatarX), d);
    // The advanced root is stored first, and the target and pivot are then placed relative to this
    // new root, not the old one.
    StoreXForm(b.rootState->m_AvatarX, root);
    m_TargetPosition = ToVector(XFormTransformPoint(root, LoadVector(motion->m_TargetX.t)));
    m_TargetRotation = NormalizeOrIdentity(ToQuaternion(QuatMul(root.q, LoadVector(motion->m_TargetX.q))));
    m_PivotPosition = ToVector(XFormTransformPoint(root, LoadVector(b.rootState->m_Pivot) * Splat(constant.humanoid ? humanScale : 1.0f)));
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int part, const Vector3f& positionWeight, float rotationWeight,
                           float start, float target)
{
    // A running match is not replaced: it has to finish or be cancelled first. The request is also
    // dropped during a transition on layer 0, as the match needs one settled state.
    if (unsigned(part) > 5u || m_MatchStartTime >= 0.0f || !IsInitialized() || m_ControllerPlayable == nullptr ||
        !m_ControllerPlayable->IsBound() || m_ControllerPlayable->GetLayerCount() == 0 || m_ControllerPlayable->IsInTransitionUnchecked(0))
        return;
    AnimatorStateInfo info;
    const dynamic_array<AnimatorControllerPlayable*>& playables = GetControllerPlayables();
    if (!playables.empty())
        playables[0]->GetStateInfo(0, kCurrentStateInfo, info);
    const float time = info.m_NormalizedTime;
    // Splits the state's time into whole loops and the phase in the current one. At 2.3, a range
    // of 0.5 to 0.8 becomes 2.5 to 2.8. A range of 0.1 to 0.6 has already begun and runs from 2.3
    // to 2.6. A range of 0.1 to 0.2 has passed and moves to the next loop, 3.1 to 3.2.
    const float n = std::floor(time), phi = time - n;
    float startTime, targetTime;
    if (start >= phi)
        startTime = n + start, targetTime = n + target;
    else if (phi < target)
        startTime = n + phi, targetTime = n + target;
    else
        startTime = n + start + 1.0f, targetTime = n + target + 1.0f;
    // A state that does not loop will not reach the range again, so a start beyond the target time
    // is refused.
    if (info.m_Loop == 0 && startTime > target)
        return;
    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    m_MatchStartTime = startTime;
    // EvaluateAndComputeRootMotion compares this hash with the current state at every step to
    // notice that the state was left.
    m_MatchStateHash = uint32_t(info.m_NameID);
    m_MatchPosition = position;
    // An all-zero quaternion is no rotation at all, so identity is used in its place.
    m_MatchRotation = SqrMagnitude(rotation) == 0.0f ? Quaternionf(0, 0, 0, 1) : rotation;
    m_Bindings.input->targetIndex = part;
    // A range may cross the loop point. At time 0.2 in a looping state, 0.9 to 0.1 becomes 0.9 to
    // 1.1.
    m_Bindings.input->targetTime = startTime > targetTime ? targetTime + 1.0f : targetTime;
}

void Animator::InterruptMatchTarget(bool complete)
{
    // Completion is only requested here and carried out by the next evaluation. Without it the
    // match is dropped at once and the root stays where it is.
    if (complete)
        m_CompleteMatch = true;
    else
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateHash = 0xFFFFFFFFu;
    }
}

void Animator::WriteOwnTransformValues(bool rootMotionApplied)
{
    const AnimatorValueBinding* generic = m_Bindings.genericBindings;
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (generic == nullptr || own == nullptr || m_Bindings.result == nullptr || m_Bindings.result->values == nullptr)
        return;
    const ValueArray& values = *m_Bindings.result->values;
    bool wrote = false;
    // Position and rotation are skipped when root motion drives the object, as the animated values
    // would overwrite the moved root. Scale is written in both cases because root motion does not
    // set it. A negative slot means there is no such value.
    if (!rootMotionApplied && generic->rootPositionSlot >= 0 && uint32_t(generic->rootPositionSlot) < values.m_PositionValues.size())
    {
        const float3& p = values.m_PositionValues[generic->rootPositionSlot];
        own->SetLocalPositionWithoutNotification(Vector3f(p.x, p.y, p.z));
        wrote = true;
    }
    if (!rootMotionApplied && generic->rootRotationSlot >= 0 && uint32_t(generic->rootRotationSlot) < values.m_QuaternionValues.size())
    {
        const float4& q = values.m_QuaternionValues[generic->rootRotationSlot];
        own->SetLocalRotationWithoutNotification(Quaternionf(q.x, q.y, q.z, q.w));
        wrote = true;
    }
    if (generic->rootScaleSlot >= 0 && uint32_t(generic->rootScaleSlot) < values.m_ScaleValues.size())
    {
        const float3& sc = values.m_ScaleValues[generic->rootScaleSlot];
        own->SetLocalScaleWithoutNotification(Vector3f(sc.x, sc.y, sc.z));
        wrote = true;
    }
    // The setters above do not notify, so one notification covers all changed parts, and none is
    // sent when nothing was written.
    if (wrote)
        own->SendTransformChangedToModifiedTransforms();
}

void Animator::OnAnimatorMoveStep()
{
    // ApplyBuiltinRootMotion does nothing unless this flag is set, so it takes effect only during
    // this step. Every way out of the method has to clear it.
    m_PassFlags |= kPassOnAnimatorMove;
    GameObject* go = GetGameObjectPtr();
    Transform* own = go != nullptr ? go->QueryComponentTransform() : nullptr;
    const bool replaying = m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecording && m_Speed < 0.0f);
    // During playback or rewinding the recorded root is placed directly, and neither scripts nor
    // behaviours are asked to consume the motion.
    if (replaying)
    {
        if (m_ApplyRootMotion && own != nullptr)
            own->SetPositionAndRotationWithoutNotification(GetRootPosition(), GetRootRotation()), own->SendTransformChangedToModifiedTransforms();
        WriteOwnTransformValues(m_ApplyRootMotion);
        m_PassFlags &= ~uint32_t(kPassOnAnimatorMove);
        return;
    }
    bool sent = false;
    if (go != nullptr && go->WillHandleMessage(kAnimatorMove))
    {
        MessageData none;
        go->SendMessageAny(kAnimatorMove, none);
        sent = true;
    }
    // Immediate destruction is held off while behaviours run, and the previous setting is put back
    // afterwards so that an outer caller's setting survives.
    const bool disabled = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    const bool handled = DispatchBehaviourMessages(8);
    SetDisableImmediateDestruction(disabled);
    // The built-in handling runs only when neither a script nor a behaviour took the message. A
    // handler therefore has to move the object itself or call ApplyBuiltinRootMotion.
    if (!sent && !handled)
    {
        if (m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
        if (IsInitialized())
            WriteOwnTransformValues(m_ApplyRootMotion);
    }
    // The Transform is looked up again because the handlers above may have changed the object.
    own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (own != nullptr && m_Bindings.initialized && m_Bindings.rootState != nullptr)
    {
        // The root state is taken back from the Transform, so wherever a handler or the physics
        // left the object is where the next step begins.
        const Vector3f p = own->GetPosition();
        const Quaternionf q = own->GetRotation();
        m_Bindings.rootState->m_AvatarX.t = float3{p.x, p.y, p.z};
        m_Bindings.rootState->m_AvatarX.q = float4{q.x, q.y, q.z, q.w};
    }
    m_PassFlags &= ~uint32_t(kPassOnAnimatorMove);
}

void Animator::ApplyBuiltinRootMotion()
{
    const bool replaying = m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecording && m_Speed < 0.0f);
    if (replaying || (m_PassFlags & kPassOnAnimatorMove) == 0)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    RootMotionData data;
    data.deltaPosition = m_DeltaPosition;
    // The root state was already advanced during evaluation, so this is the rotation after the
    // step, while the position is passed as a delta.
    data.targetRotation = GetRootRotation();
    data.gravityWeight = IsInitialized() ? GetGravityWeight() : 0.0f;
    data.didApply = false;
    MessageData message = MessageData::Pointer(kMessageParameterRootMotion, &data);
    go->SendMessageAny(kAnimatorMoveBuiltin, message);
    // A receiver of the message sets didApply once it has moved the object itself, and the
    // Transform is then left to it. Initialisation is checked again because the message may have
    // run other code.
    if (!IsInitialized() || data.didApply)
        return;
    const Vector3f zero(0, 0, 0);
    // Without linear or angular velocity the Transform is not touched, which also avoids a change
    // notification on an idle animator.
    if (m_Velocity == zero && m_AngularVelocity == zero)
        return;
    if (Transform* own = go->QueryComponentTransform())
    {
        own->SetPositionAndRotationWithoutNotification(GetRootPosition(), data.targetRotation);
        own->SendTransformChangedToModifiedTransforms();
    }
}
