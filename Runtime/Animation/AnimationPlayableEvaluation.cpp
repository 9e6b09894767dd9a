// The evaluation walk of the animation playables: mixers blend their inputs' values (and motion
// and human poses when the Animator evaluates them), the layer mixer applies its inputs as override
// or additive layers, the clip playable samples its clip into the values through the Animator's
// clip bindings, and the snapshot replays the pose it captured.
#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/AnimationSet.h"
#include "Animation/Evaluation/ClipSampling.h"
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/MotionOutput.h"
#include "Animation/Evaluation/MuscleClip.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Math/Rotations.h"
#include "Math/Simd4f.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Outputs, masks, clip memory and scratch arrays here are created and destroyed through this one
// allocator; memory taken from it has to go back to it.
RuntimeAllocator& Temporaries() { return GetAnimationRuntimeAllocator(); }

HumanPoseMask FullMask()
{
    HumanPoseMask mask;
    HumanPoseMaskAll(mask);
    return mask;
}

// A humanoid needs the motion output even with root motion off, since its pose evaluation works
// with that record: rootMotion false and humanoid true still gives true.
bool HasMotion(const AnimationEvaluationConstant& c) { return c.rootMotion || c.humanoid; }

// Brings an output to "nothing evaluated": motion and human poses are reset and every mask entry
// is set to `provided`. The values are left as they are, so with `provided` false the mask alone
// tells later steps not to use them.
void ResetOutput(const AnimationEvaluationConstant& c, AnimationEvaluationOutput& output, bool provided)
{
    if (output.valueMask != nullptr)
        ValueArrayMaskFill(*output.valueMask, provided);
    if (HasMotion(c) && output.motion != nullptr)
        MotionOutputReset(*output.motion);
    if (c.humanoid)
    {
        if (output.humanPose != nullptr)
            HumanPoseClear(*output.humanPose);
        if (output.secondHumanPose != nullptr)
            HumanPoseClear(*output.secondHumanPose);
    }
}

// Each value of a kind takes its curves when the clip binds it, else (with `source`) the source's
// value; with a mask, bound values are flagged provided and unbound ones `unboundProvided`, and the
// object references are mapped too (`referenceStride`: bytes between the clip's table entries).
void MapClipCurves(const AnimationSetClip& entry, uint32_t referenceStride, const float* curves, uint32_t curveCount, ValueArray& values,
                   ValueArrayMask* mask, const ValueArray* source, bool unboundProvided)
{
    // A binding counts only when all its curves exist: index 5 with width 4 needs 9 curves, and
    // with 8 it is treated as unbound. Without any curves nothing is bound.
    auto bound = [&](int16_t index, uint32_t width) { return curves != nullptr && index >= 0 && uint32_t(index) + width <= curveCount; };
    // Every group through plain pointers taken once (the value arrays hold offset pointers).
    auto fill = [&](auto& targetGroup, bool* provided, const auto& curveIndices, uint32_t width, const auto* sourceGroup, auto read) {
        const uint32_t n = targetGroup.size();
        auto* targets = targetGroup.data();
        const int16_t* indices = curveIndices.data();
        // The clip's index list may be shorter than the value group; values past its end are
        // handled as unbound.
        const uint32_t indexCount = uint32_t(std::min<size_t>(curveIndices.size(), n));
        const uint32_t sourceCount = sourceGroup != nullptr ? std::min(sourceGroup->size(), n) : 0;
        const auto* sourceValues = sourceGroup != nullptr ? sourceGroup->data() : nullptr;
        // One unsigned compare per value: -1 (unbound) wraps past every limit.
        const bool anyBound = curves != nullptr && curveCount >= width;
        // The highest first curve that still leaves room for the whole value: with 10 curves and
        // width 4 the limit is 6, so index 6 reads curves 6 to 9 and index 7 is refused. The
        // subtraction is made only when curveCount is at least the width, as it would otherwise
        // wrap to a huge limit.
        const uint32_t limit = anyBound ? curveCount - width : 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            const int16_t c = i < indexCount ? indices[i] : int16_t(-1);
            // Widened to 32 bits before it becomes unsigned, so -1 turns into 4294967295 and fails
            // the same compare that catches indices too high.
            const bool has = anyBound && uint32_t(int32_t(c)) <= limit;
            // An unbound value with no source entry keeps what the target already held; its mask
            // flag is then the only sign of whether to use it.
            if (has)
                read(targets[i], curves + c);
            else if (i < sourceCount)
                targets[i] = sourceValues[i];
            if (provided != nullptr)
                provided[i] = has || unboundProvided;
        }
    };
    const auto copy3 = [](float3& v, const float* f) { Store4Unaligned(&v.x, Load3(f)); };
    fill(values.m_PositionValues, mask ? mask->m_PositionValues.data() : nullptr, entry.positions, 3,
         source ? &source->m_PositionValues : nullptr, copy3);
    // A rotation comes from four quaternion curves, or from three Euler curves in degrees in the
    // binding's order.
    bool* rotationProvided = mask ? mask->m_QuaternionValues.data() : nullptr;
    // Runs before the Euler loop below, which overwrites the entries that have Euler curves and
    // sets their flags afterwards.
    fill(values.m_QuaternionValues, rotationProvided, entry.rotations, 4, source ? &source->m_QuaternionValues : nullptr,
         [](float4& q, const float* f) { Store4Unaligned(&q.x, Load4Unaligned(f)); });
    const float toRadians = 3.14159265358979f / 180.0f;
    const int16_t* eulerIndices = entry.eulerRotations.data();
    const uint32_t eulerCount = uint32_t(std::min<size_t>(entry.eulerRotations.size(), values.m_QuaternionValues.size()));
    for (uint32_t i = 0; i < eulerCount; ++i)
    {
        const int16_t e = eulerIndices[i];
        // Skips an entry without three usable Euler curves, and one whose four quaternion curves
        // are bound: if a binding has both, the quaternion written above stands.
        if (e < 0 || !bound(e, 3) || bound(i < entry.rotations.size() ? entry.rotations[i] : int16_t(-1), 4))
            continue;
        // An entry without a stored order uses order 0.
        const int order = i < entry.eulerRotationOrders.size() ? entry.eulerRotationOrders[i] : 0;
        const Quaternionf r = EulerToQuaternion(Vector3f(curves[e] * toRadians, curves[e + 1] * toRadians, curves[e + 2] * toRadians),
                                                math::RotationOrder(order));
        float4& q = values.m_QuaternionValues[i];
        q.x = r.x, q.y = r.y, q.z = r.z, q.w = r.w;
        // The quaternion pass flagged this entry by `unboundProvided` alone; it does have curves,
        // so it is provided in either case.
        if (rotationProvided != nullptr)
            rotationProvided[i] = true;
    }
    fill(values.m_ScaleValues, mask ? mask->m_ScaleValues.data() : nullptr, entry.scales, 3, source ? &source->m_ScaleValues : nullptr, copy3);
    fill(values.m_FloatValues, mask ? mask->m_FloatValues.data() : nullptr, entry.floats, 1, source ? &source->m_FloatValues : nullptr,
         [](float& v, const float* f) { v = f[0]; });
    // Callers without a mask want numbers for the start, stop and reference values, and object
    // references have no meaningful difference or sum.
    if (mask == nullptr)
        return;
    // An object reference reads one curve whose value, truncated, picks an entry of the clip's table
    // of referenced objects; a value outside the table leaves the reference unprovided.
    const uint32_t stride = referenceStride;
    // 64-bit arithmetic keeps the product from wrapping for a large mapping count.
    const uint64_t tableBytes = uint64_t(entry.objectReferenceMappingCount) * sizeof(PPtr<Object>);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(entry.objectReferenceMapping);
    for (uint32_t i = 0; i < values.m_IntValues.size(); ++i)
    {
        const int16_t c = i < entry.objectReferences.size() ? entry.objectReferences[i] : int16_t(-1);
        if (bound(c, 1))
        {
            const float k = std::trunc(curves[c]);
            // The range test comes before the cast, since converting a negative, huge or NaN float
            // to an integer is undefined; those become the largest offset, which no table reaches.
            // With a stride of 8, a curve value of 2.7 gives entry 2 at byte 16, and -0.5
            // truncates to zero and picks entry 0.
            const uint64_t offset = k >= 0.0f && k < 16777216.0f ? uint64_t(k) * stride : ~uint64_t(0);
            // The offset is compared with the table size before it is subtracted, so the remainder
            // cannot wrap. At least four bytes must be left, the amount copied below.
            const bool inTable = table != nullptr && stride >= sizeof(int32_t) && offset <= tableBytes && tableBytes - offset >= sizeof(int32_t);
            if (inTable)
                std::memcpy(&values.m_IntValues[i], table + offset, sizeof(int32_t));
            else if (source != nullptr && i < source->m_IntValues.size())
                values.m_IntValues[i] = source->m_IntValues[i];
            // A bound reference whose curve points outside the table stays unprovided even when
            // `unboundProvided` is true, although the source's value was copied in.
            mask->m_IntValues[i] = inTable;
            continue;
        }
        if (source != nullptr && i < source->m_IntValues.size())
            values.m_IntValues[i] = source->m_IntValues[i];
        // For an unbound reference the caller decides, as it does for the other groups.
        mask->m_IntValues[i] = unboundProvided;
    }
}

// Bone 0 does not count: the index has to be above zero. The skeleton and the skeleton-to-value
// indices are tested too, because RewriteRootMotionBone uses both without a check.
bool HasRootMotionBone(const AnimationEvaluationConstant& c)
{
    return c.avatar != nullptr && c.avatar->m_RootMotionBoneIndex > 0 && !c.avatar->m_RootMotionSkeleton.IsNull() &&
           c.skeletonValueIndices != nullptr;
}

// The root-motion bone chain of the values (and of the start and stop values with the loop blend)
// made relative to the motion the clip extracted.
void RewriteRootMotionBone(const AnimationEvaluationConstant& c, const MotionOutput& motion, ValueArray& values, ValueArray* start,
                           ValueArray* stop)
{
    const Skeleton& chain = *c.avatar->m_RootMotionSkeleton;
    SkeletonPose* pose = CreateEvaluationSkeletonPose(chain, Temporaries());
    SkeletonPose* scratch = CreateEvaluationSkeletonPose(chain, Temporaries());
    // Works on two temporary poses of the chain; if either cannot be allocated, the values stay as
    // the clip wrote them. The last argument turns the loop blend on only when both the start and
    // the stop values were given.
    if (pose != nullptr && scratch != nullptr)
        RootMotionBoneFromValues(*c.avatar, c.skeletonValueIndices, motion, values, start, stop, *pose, *scratch, start != nullptr && stop != nullptr);
    FreeEvaluationSkeletonPose(pose, Temporaries());
    FreeEvaluationSkeletonPose(scratch, Temporaries());
}

// An additive humanoid input: the body root back in the clip's space (the motion transform
// composed before it), then the pose made relative to the clip's reference pose (its reference
// values, else its start values, mirrored like the clip), without IK goals and without root motion.
void MakeHumanPoseRelativeToReference(const ClipMuscleConstant& muscle, MotionOutput& motion, HumanPose& pose)
{
    // Has to come before the motion is reset at the end of this function, as it reads the motion
    // transform.
    StoreXForm(pose.m_RootX, XFormMul(LoadXForm(motion.m_MotionX), LoadXForm(pose.m_RootX)));
    HumanPose reference;
    HumanPoseInit(reference);
    // Any stored reference pose is taken as a whole; the clip's start values serve only when there
    // is none.
    if (muscle.m_ValueArrayReferencePose.size() > 0)
        ClipValuesToHumanPose(muscle, muscle.m_ValueArrayReferencePose.data(), muscle.m_ValueArrayReferencePose.size(), reference);
    else
        ClipStartValuesToHumanPose(muscle, reference);
    if (muscle.m_Mirror)
        HumanPoseMirror(reference);
    // The pose is both operand and result: it now holds the difference from the reference, which
    // the layer mixer adds on top of the layers below.
    HumanPoseSub(pose, pose, reference);
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        pose.m_GoalArray[g].m_X = xform();
    MotionOutputReset(motion);
}

// The constant's flags decide which parts the output has, so an output is usable only with a
// constant of the same shape. A constant without a dataset gives null, which callers check before
// use.
AnimationEvaluationOutput* NewOutput(const AnimationEvaluationConstant& c)
{
    return c.dataset != nullptr ? CreateEvaluationOutput(*c.dataset, c.rootMotion, c.humanoid, c.noSecondPose, Temporaries()) : nullptr;
}
}  // namespace

void ClearEvaluationOutput(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput& output) { ResetOutput(constant, output, false); }

// Last step on an evaluated output. Values that no playable provided receive their defaults, and
// motion kept as per-frame deltas becomes velocities again.
void FinishEvaluationOutput(const AnimationEvaluationConstant& constant, const AnimatorInput& input, AnimationEvaluationOutput& output)
{
    if (output.valueMask != nullptr)
    {
        // Until now true meant "provided"; inverted, true marks the gaps, which is what the masked
        // copy fills. The mask keeps this inverted meaning afterwards.
        ValueArrayMaskInvert(*output.valueMask);
        if (constant.defaultValues != nullptr && output.values != nullptr)
            ValueArrayCopyMasked(*constant.defaultValues, *output.values, *output.valueMask);
    }
    if (HasMotion(constant) && output.motion != nullptr)
    {
        MotionOutput& motion = *output.motion;
        motion.m_DeltaTime = input.deltaTime;
        if (!input.linearVelocityBlending)
        {
            // Undoes the multiplication made in AnimationClipPlayable::Evaluate: a blended delta
            // of 0.1 over 0.02 s is scaled by 50 to a velocity of 5. A frame of zero length gives
            // velocity 0 rather than a division by zero.
            const float scale = input.deltaTime != 0.0f ? 1.0f / input.deltaTime : 0.0f;
            motion.m_Velocity.x *= scale, motion.m_Velocity.y *= scale, motion.m_Velocity.z *= scale;
            motion.m_AngularVelocity.x *= scale, motion.m_AngularVelocity.y *= scale, motion.m_AngularVelocity.z *= scale;
        }
    }
}

// --- base: every input into the same output ---

void AnimationPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot)
{
    // Weights are not read here and no blend takes place: the inputs write to the slot one after
    // the other, and empty input slots are skipped.
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* node = GetAnimationInput(i))
            node->Evaluate(constant, input, slot);
}

// --- mixer ---

AnimationMixerPlayable::~AnimationMixerPlayable() { FreeScratch(); }

void AnimationMixerPlayable::Release()
{
    FreeScratch();
    AnimationPlayable::Release();
}

// Also forgets the layout, so the next PrepareScratch builds new scratch memory instead of
// trusting the null pointers. Release and the destructor both come through here, which is why the
// pointers are cleared after being freed.
void AnimationMixerPlayable::FreeScratch()
{
    DestroyValueArrayMask(m_Weights, Temporaries());
    FreeEvaluationOutput(m_Temporary, Temporaries());
    m_Weights = nullptr;
    m_Temporary = nullptr;
    m_ScratchLayout = nullptr;
}

// Keeps the weights and the temporary output from frame to frame, and rebuilds them when the
// dataset's address or either of the two flags changes. The caller must have checked that the
// dataset is not null, as it is dereferenced here.
bool AnimationMixerPlayable::PrepareScratch(const AnimationEvaluationConstant& constant)
{
    if (m_ScratchLayout != constant.dataset || m_ScratchMotion != constant.rootMotion || m_ScratchHuman != constant.humanoid)
    {
        FreeScratch();
        m_Weights = CreateValueArrayWeight(*constant.dataset, Temporaries());
        m_Temporary = NewOutput(constant);
        m_ScratchLayout = constant.dataset;
        m_ScratchMotion = constant.rootMotion;
        m_ScratchHuman = constant.humanoid;
    }
    return m_Weights != nullptr && m_Temporary != nullptr;
}

// Collects the inputs that count, then takes the cheapest route that fits: no input leaves the
// output unprovided, one input at full weight writes directly into the slot, and anything else is
// accumulated by weight. Clip inputs are blended straight from their samples where possible; the
// others are first evaluated into the temporary output.
void AnimationMixerPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot)
{
    AnimationEvaluationOutput& out = *slot.output;
    // The weighted inputs, found in one walk (the first few kept for the blend's walk).
    constexpr int kKept = 8;
    struct Weighted
    {
        float weight;
        AnimationPlayable* node;
    } kept[kKept];
    // `single` ends as the index of the last contributing input, not necessarily a sole one; the
    // long walk below uses it to know when to finish the blend.
    int single = -1, count = 0;
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float w = GetInputWeight(i);
        // Zero and negative weights drop out, and a weighted slot without a node does not count
        // either, so `count` is the number of real blend steps.
        if (w > 0.0f)
            if (AnimationPlayable* node = GetAnimationInput(i))
            {
                // Inputs past the eighth are counted but not kept; with such a count the blend
                // walks the inputs again.
                if (count < kKept)
                    kept[count] = Weighted{w, node};
                single = i;
                ++count;
            }
    }
    if (count == 0)
    {
        ResetOutput(constant, out, false);
        return;
    }
    // The comparison is exact: a lone input at 0.5 still goes through the blend, so the rest of
    // its weight can come from the defaults.
    if (count == 1 && kept[0].weight == 1.0f)
    {
        kept[0].node->Evaluate(constant, input, slot);
        return;
    }
    // The motion and the poses are weighted sums that begin here; the finishing calls at the end
    // close them with the total weight.
    if (HasMotion(constant))
        MotionOutputClear(*out.motion);
    if (constant.humanoid)
    {
        HumanPoseZero(*out.humanPose);
        if (out.secondHumanPose != nullptr)
            HumanPoseZero(*out.secondHumanPose);
    }
    // The order of the test matters, as PrepareScratch dereferences the dataset. Without scratch
    // memory no values are provided.
    if (constant.dataset == nullptr || !PrepareScratch(constant))
    {
        ValueArrayMaskFill(*out.valueMask, false);
        return;
    }
    ValueArrayWeight* weights = m_Weights;
    AnimationEvaluationOutput* temporary = m_Temporary;
    // Without motion and human poses a clip input (through mixers that pass one input on) is
    // blended from its samples in place.
    const bool inPlace = !HasMotion(constant) && !constant.humanoid && !input.additive;
    // The weights and the output mask need no clearing: the first input starts them, each later
    // one accumulates into them, and the last one finishes the blend in the same pass.
    const HumanPoseMask full = FullMask();
    // An additive input carries differences from a reference, so there are no default values to
    // complete it with.
    const ValueArray* defaults = input.additive ? nullptr : constant.defaultValues;
    // The first input's samples wait for the next input: when that is the last one and blends in
    // place too, both go in one pass; anything else blends the held input first, as it came.
    // (Left unset: SampleForBlend gives every field before any is read.)
    union SamplesSlot
    {
        SamplesSlot() {}
        ValueArrayClipInput v;
    } slots[2];
    // The slots are raw storage with no constructor run; these pointers let the code below refer
    // to them by index.
    ValueArrayClipInput* samples[2] = {&slots[0].v, &slots[1].v};
    int heldSlot = -1;  // the slot of the held samples
    float heldWeight = 0.0f;
    const AnimationClipPlayable* heldClip = nullptr;
    // Blends the held input as first and not last, which is fixed because only such an input is
    // ever held. Does nothing when none is held, so callers need no test.
    auto blendHeld = [&] {
        if (heldClip == nullptr)
            return;
        ValueArrayBlendClipInput(*out.values, *weights, *out.valueMask, *samples[heldSlot], heldWeight, true, false, defaults);
        heldClip = nullptr;
    };
    float total = 0.0f;
    auto blend = [&](float w, AnimationPlayable* node, bool last) __attribute__((always_inline)) {
        // Only weights above zero reach this lambda, so a total of exactly 0 means no input has
        // been added yet.
        const bool first = total == 0.0f;
        total += w;
        if (inPlace)
        {
            AnimationPlayable* leaf = node;
            // Steps down through mixers that merely hand on one input, so a clip behind several of
            // them is still sampled in place. A mixer with no such sole input ends the descent and
            // is evaluated in the general way.
            while (AnimationMixerPlayable* mixer = leaf->MixerPlayable())
            {
                AnimationPlayable* next = mixer->OnlyInput();
                if (next == nullptr)
                    break;
                leaf = next;
            }
            AnimationClipPlayable* clip = leaf->ClipPlayable();
            // The held samples point into the clip node's own output buffer. If the same node is
            // connected twice, sampling it again would change the held values before they are
            // used, so they are blended first.
            if (clip != nullptr && clip == heldClip)
                blendHeld();  // the same playable samples into the held samples' memory
            // Takes the slot that holds nothing: with the held samples in slot 0 the new ones go
            // to slot 1.
            const int free = heldClip != nullptr ? 1 - heldSlot : 0;
            ValueArrayClipInput& sampled = *samples[free];
            if (clip != nullptr && clip->SampleForBlend(constant, input, sampled, slot.footIK))
            {
                // With two clips at 0.3 and 0.7 the first is held here and both are blended in one
                // pass at the second. With three, the first is held, the second makes blendHeld
                // run and is then added by itself, and the third finishes the blend alone.
                if (first && !last)
                {
                    heldSlot = free;
                    heldWeight = w;
                    heldClip = clip;
                }
                else if (heldClip != nullptr && last)
                {
                    ValueArrayBlendTwoClipInputs(*out.values, *weights, *out.valueMask, *samples[heldSlot], heldWeight, sampled, w, defaults);
                    heldClip = nullptr;
                }
                else
                {
                    blendHeld();
                    ValueArrayBlendClipInput(*out.values, *weights, *out.valueMask, sampled, w, first, last, defaults);
                }
                return;
            }
        }
        // The held input is the one that starts the weights and the mask, so it has to go in
        // before this input accumulates into them.
        blendHeld();
        // A fresh slot with its own foot IK flag, merged by "or" afterwards: one input asking for
        // foot IK is enough, and a later input cannot clear it.
        AnimationOutputSlot inner{temporary, false};
        node->Evaluate(constant, input, inner);
        slot.footIK |= inner.footIK;
        ValueArrayBlendInput(*out.values, *weights, *out.valueMask, *temporary->values, *temporary->valueMask, w, first, last, defaults);
        if (HasMotion(constant))
            MotionOutputAccumulate(*out.motion, *temporary->motion, w, constant.rootMotion, constant.humanoid, full);
        if (constant.humanoid)
        {
            HumanPoseBlendAccumulate(*out.humanPose, *temporary->humanPose, w);
            if (out.secondHumanPose != nullptr && temporary->secondHumanPose != nullptr)
                HumanPoseBlendAccumulate(*out.secondHumanPose, *temporary->secondHumanPose, w);
        }
    };
    // Up to eight inputs come from the kept list. From nine on the inputs are walked again, with
    // the same weight and node tests as the first walk, so that `single` marks the same last
    // input.
    if (count <= kKept)
        for (int k = 0; k < count; ++k)
            blend(kept[k].weight, kept[k].node, k + 1 == count);
    else
        for (int i = 0; i < GetInputCount(); ++i)
        {
            const float w = GetInputWeight(i);
            AnimationPlayable* node = GetAnimationInput(i);
            if (w > 0.0f && node != nullptr)
                blend(w, node, i == single);
        }
    blendHeld();  // (a held input is always followed by the last one)
    if (HasMotion(constant))
        MotionOutputFinish(*out.motion, constant.rootMotion, constant.humanoid, full, total);
    if (constant.humanoid)
    {
        // The pose sum is completed according to the total, which need not be 1: inputs at 0.25
        // and 0.5 arrive here as 0.75.
        HumanPoseAddIdentity(*out.humanPose, total);
        if (out.secondHumanPose != nullptr)
            HumanPoseAddIdentity(*out.secondHumanPose, total);
    }
}

// --- layer mixer ---

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable() { FreeLayerOutputs(); }

// The emptied list no longer matches the number of inputs, which is what makes the next
// PrepareEvaluation create the outputs anew.
void AnimationLayerMixerPlayable::FreeLayerOutputs()
{
    for (AnimationEvaluationOutput* output : m_LayerOutputs)
        FreeEvaluationOutput(output, Temporaries());
    m_LayerOutputs.clear();
}

void AnimationLayerMixerPlayable::Release()
{
    FreeLayerOutputs();
    m_Bound = false;
    AnimationPlayable::Release();
}

// Null for an index out of range, negative ones included, and for a layer whose output could not
// be created.
AnimationEvaluationOutput* AnimationLayerMixerPlayable::GetLayerOutput(int index) const
{
    return index >= 0 && size_t(index) < m_LayerOutputs.size() ? m_LayerOutputs[size_t(index)] : nullptr;
}

void AnimationLayerMixerPlayable::PrepareEvaluation(const AnimationEvaluationConstant* constant)
{
    if (!m_Bound && constant != nullptr && constant->dataset != nullptr)
    {
        // The outputs are reused across bindings while the number of inputs stays the same; any
        // other count rebuilds the whole list, one output per input whether connected or not.
        if (m_LayerOutputs.size() != size_t(GetInputCount()))
        {
            FreeLayerOutputs();
            for (int i = 0; i < GetInputCount(); ++i)
                m_LayerOutputs.push_back(NewOutput(*constant));
        }
        // Each layer starts from the defaults. Layer 0 matters most, as its values are handed to
        // the other layers as base values, even in a frame where its own weight is zero and it is
        // not evaluated.
        for (AnimationEvaluationOutput* output : m_LayerOutputs)
            if (output != nullptr && constant->defaultValues != nullptr)
                ValueArrayCopy(*constant->defaultValues, *output->values);
    }
    m_Bound = true;
}

void AnimationLayerMixerPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                           AnimationOutputSlot& slot)
{
    AnimationEvaluationOutput& out = *slot.output;
    const int count = GetInputCount();
    // Inputs added or removed since the outputs were made would be indexed past the end of the
    // list, and the first output is read by every layer. Either case leaves the result unprovided
    // until the next preparation.
    if (m_LayerOutputs.size() != size_t(count) || (count > 0 && m_LayerOutputs[0] == nullptr))
    {
        ResetOutput(constant, out, false);
        return;
    }
    // Gives each layer its own copy of the input record. A layer without settings is an override
    // layer with the caller's body mask. The base values come from layer 0, so a clip that does
    // not write defaults falls back to the base layer's result for its unbound values.
    auto layerInput = [&](int i) {
        AnimationEvaluationInput record = input;
        const LayerMixerInputSettings* settings = GetLayerSettings(i);
        record.additive = settings != nullptr && settings->additive;
        record.bodyMask = settings != nullptr && settings->bodyMask != nullptr ? settings->bodyMask : input.bodyMask;
        record.baseValues = m_LayerOutputs[0]->values;
        return record;
    };
    const HumanPoseMask full = FullMask();
    // A single layer writes directly into the caller's slot, and its weight is not read. The masks
    // are applied to that output, which is then copied into layer output 0 so that GetLayerOutput
    // and the base values still see this frame's result.
    if (count == 1)
    {
        AnimationPlayable* node = GetAnimationInput(0);
        const AnimationEvaluationInput record = layerInput(0);
        if (node != nullptr)
            node->Evaluate(constant, record, slot);
        else
            ResetOutput(constant, out, false);
        const LayerMixerInputSettings* settings = GetLayerSettings(0);
        if (settings != nullptr && settings->valueMask != nullptr)
            ValueArrayMaskAnd(*out.valueMask, *settings->valueMask);
        if (constant.humanoid && record.bodyMask != nullptr)
            HumanPoseResetUnmasked(*out.humanPose, *record.bodyMask);
        CopyEvaluationOutput(out, *m_LayerOutputs[0], constant.rootMotion, constant.humanoid, full);
        return;
    }
    ValueArrayMaskFill(*out.valueMask, true);  // true: not yet provided by a layer
    if (HasMotion(constant))
        MotionOutputReset(*out.motion);
    if (constant.humanoid)
    {
        HumanPoseClear(*out.humanPose);
        if (out.secondHumanPose != nullptr)
            HumanPoseClear(*out.secondHumanPose);
    }
    // Runs from the lowest index up, because each layer is applied over the result of those before
    // it; changing the order changes the pose.
    for (int i = 0; i < count; ++i)
    {
        const float w = GetInputWeight(i);
        AnimationPlayable* node = GetAnimationInput(i);
        // A skipped layer is not evaluated at all, so its output keeps what an earlier frame or
        // the preparation left there.
        if (w <= 0.0f || node == nullptr)
            continue;
        const AnimationEvaluationInput record = layerInput(i);
        AnimationEvaluationOutput& layer = *m_LayerOutputs[size_t(i)];
        AnimationOutputSlot inner{&layer, false};
        node->Evaluate(constant, record, inner);
        slot.footIK |= inner.footIK;
        const LayerMixerInputSettings* settings = GetLayerSettings(i);
        // The layer's value mask has to narrow the flags before the blend, so that values it
        // excludes do not reach the result.
        if (settings != nullptr && settings->valueMask != nullptr)
            ValueArrayMaskAnd(*layer.valueMask, *settings->valueMask);
        if (constant.defaultValues != nullptr)
            ValueArrayBlendLayer(*constant.defaultValues, *layer.values, *layer.valueMask, w, record.additive, *out.values, *out.valueMask);
        const HumanPoseMask& mask = record.bodyMask != nullptr ? *record.bodyMask : full;
        // Additive layers add nothing to the motion. An override layer contributes root motion
        // only if its settings ask for it, so a layer without settings contributes none.
        if (!record.additive && HasMotion(constant))
            MotionOutputBlend(*out.motion, *layer.motion, w, constant.rootMotion && settings != nullptr && settings->layerRootMotion,
                              constant.humanoid, mask);
        if (constant.humanoid)
        {
            if (record.additive)
                HumanPoseBlendAdditive(*out.humanPose, *layer.humanPose, w, mask);
            else
                HumanPoseBlendOverride(*out.humanPose, *layer.humanPose, w, mask);
            // The second pose takes only the layers that hold the body root.
            if (out.secondHumanPose != nullptr && layer.secondHumanPose != nullptr && HumanPoseMaskTest(mask, kMaskRoot))
            {
                if (record.additive)
                    HumanPoseBlendAdditive(*out.secondHumanPose, *layer.secondHumanPose, w, mask);
                else
                    HumanPoseBlendOverride(*out.secondHumanPose, *layer.secondHumanPose, w, mask);
            }
        }
    }
    // Back to the usual meaning, true for provided, which FinishEvaluationOutput relies on. With
    // no inputs at all the mask goes from all true to all false: nothing is provided.
    ValueArrayMaskInvert(*out.valueMask);
}

// --- clip playable ---

AnimationClipPlayable::~AnimationClipPlayable()
{
    DestroyClipMemory(m_ClipMemory, Temporaries());
    DestroyClipOutput(m_ClipOutput, Temporaries());
}

// Drops everything derived from the bound clip and clears m_Bound, so the next PrepareEvaluation
// searches for the binding again. The curve caches go as well, since they are keyed by addresses
// that a new clip or binding table could reuse.
void AnimationClipPlayable::InvalidateBindings()
{
    DestroyClipMemory(m_ClipMemory, Temporaries());
    DestroyClipOutput(m_ClipOutput, Temporaries());
    m_ClipMemory = nullptr;
    m_ClipOutput = nullptr;
    m_BoundRuntimeClip = nullptr;
    m_BindingEntry = -1;
    m_CurvesOnly = false;
    m_DenseKey[0] = m_DenseKey[1] = nullptr;
    m_SampledConstants = nullptr;
    m_Bound = false;
    AnimationPlayable::InvalidateBindings();
}

void AnimationClipPlayable::Release()
{
    InvalidateBindings();
    AnimationPlayable::Release();
}

void AnimationClipPlayable::PrepareEvaluation(const AnimationEvaluationConstant* constant)
{
    AnimationClip* clip = GetClipObject();
    const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
    const Clip* runtime = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    // The clip can be exchanged, or its muscle data rebuilt, while the node lives on. Comparing
    // the runtime clip's address catches both before memory sized for the old clip is used with
    // the new one.
    if (runtime != m_BoundRuntimeClip || (runtime == nullptr && m_ClipMemory != nullptr))
        InvalidateBindings();
    if (!m_Bound && runtime != nullptr && constant != nullptr && constant->clipBindings != nullptr)
    {
        const AnimationSet& set = *constant->clipBindings;
        // The clip is looked up by address. Without a match the node has no clip memory, and
        // Evaluate treats it like a playable without a clip.
        for (uint32_t i = 0; i < set.clipCount; ++i)
            if (set.clips[i].clip == clip)
            {
                m_BindingEntry = int32_t(i);
                m_BoundRuntimeClip = runtime;
                // With the constant-clip optimisation the memory covers the entry's own curve
                // count; otherwise it covers all curves of the clip. Evaluate and SampleForBlend
                // pick their curve count by the same flag, and the three have to agree.
                m_ClipMemory = constant->constantClipOptimization ? CreateClipMemory(*runtime, set.clips[i].curveCount, Temporaries())
                                                                  : CreateClipMemory(*runtime, Temporaries());
                m_ClipOutput = CreateClipOutput(*runtime, Temporaries());
                const AnimationSetClip& entry = set.clips[i];
                // True when no Euler rotation and no object reference is bound (an empty list
                // passes too). The in-place blend carries positions, quaternions, scales and
                // floats, so a clip with other bindings must go through Evaluate.
                m_CurvesOnly = std::all_of(entry.eulerRotations.begin(), entry.eulerRotations.end(), [](int16_t c) { return c < 0; }) &&
                               std::all_of(entry.objectReferences.begin(), entry.objectReferences.end(), [](int16_t c) { return c < 0; });
                break;
            }
    }
    m_Bound = true;
}

// Samples the clip and describes its curves for a blend without writing a value array. False means
// the caller has to use Evaluate instead; in that case neither the samples nor the foot IK flag
// have been touched. The result points into this node's output buffer and is overwritten by its
// next sampling.
bool AnimationClipPlayable::SampleForBlend(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                           ValueArrayClipInput& out, bool& footIK)
{
    if (!m_CurvesOnly || HasMotion(constant) || constant.humanoid || input.additive || constant.clipBindings == nullptr ||
        m_BindingEntry < 0 || m_ClipMemory == nullptr)
        return false;
    AnimationClip* clip = GetClipObject();
    const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
    const Clip* runtime = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    // Refuses a clip changed since it was bound, and one with a loop blend, whose correction needs
    // the start and stop values that only Evaluate builds.
    if (runtime == nullptr || runtime != m_BoundRuntimeClip || (muscle->m_LoopTime && muscle->m_LoopBlend))
        return false;
    footIK |= m_ApplyFootIK;
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    // The time goes in as a fraction of the clip: a clip from 1 to 4 has length 3, so m_Time 1.5
    // gives 0.5. A clip of zero length gives 0 instead of dividing by zero.
    const ClipTime time = ComputeClipTime(length != 0.0f ? m_Time / length : 0.0f, muscle->m_StartTime, muscle->m_StopTime,
                                          m_CycleOffset + muscle->m_CycleOffset, muscle->m_LoopTime, m_StateSpeed, m_Time < 0.0f);
    // The constant curves are written once for the bound clip; each frame samples the others.
    const float* constants = runtime->m_ConstantClip.data.data();
    // The address of the constant data tells whether this node's output already holds the
    // constants. A null address takes the full evaluation every time.
    if (m_SampledConstants == constants && constants != nullptr)
        EvaluateClipVaryingCurves(*runtime, time.time, *m_ClipMemory, *m_ClipOutput);
    else
    {
        EvaluateClip(*runtime, time.time, *m_ClipMemory, *m_ClipOutput);
        m_SampledConstants = constants;
    }
    const AnimationSetClip& entry = constant.clipBindings->clips[m_BindingEntry];
    out.curves = m_ClipOutput->m_Values;
    out.curveCount = constant.constantClipOptimization ? std::min(entry.curveCount, runtime->GetCurveCount()) : runtime->GetCurveCount();
    // The four starts are worked out once for each binding entry and reused every frame. The key
    // has two parts because an entry can stay at its address while its index lists are replaced.
    if (m_DenseKey[0] != &entry || m_DenseKey[1] != entry.positions.data())
    {
        m_DenseFirst[0] = ValueArrayDenseFirst(entry.positions.data(), uint32_t(entry.positions.size()), 3);
        m_DenseFirst[1] = ValueArrayDenseFirst(entry.rotations.data(), uint32_t(entry.rotations.size()), 4);
        m_DenseFirst[2] = ValueArrayDenseFirst(entry.scales.data(), uint32_t(entry.scales.size()), 3);
        m_DenseFirst[3] = ValueArrayDenseFirst(entry.floats.data(), uint32_t(entry.floats.size()), 1);
        m_DenseKey[0] = &entry;
        m_DenseKey[1] = entry.positions.data();
    }
    out.positions = ValueArrayCurveIndices{entry.positions.data(), uint32_t(entry.positions.size()), m_DenseFirst[0]};
    out.rotations = ValueArrayCurveIndices{entry.rotations.data(), uint32_t(entry.rotations.size()), m_DenseFirst[1]};
    out.scales = ValueArrayCurveIndices{entry.scales.data(), uint32_t(entry.scales.size()), m_DenseFirst[2]};
    out.floats = ValueArrayCurveIndices{entry.floats.data(), uint32_t(entry.floats.size()), m_DenseFirst[3]};
    // Unbound values come from the defaults, or from the base layer when the clip does not write
    // defaults and a base exists.
    out.source = m_WriteDefaultValues || input.baseValues == nullptr ? constant.defaultValues : input.baseValues;
    // Without written defaults the unbound values count as provided, so the source's numbers take
    // part in the blend; otherwise they stay open and the defaults fill them at the end.
    out.unboundProvided = !m_WriteDefaultValues;
    return true;
}

// Samples the clip and writes values, mask, motion and human pose into the slot. The raw curves
// come first; the human pose or root-motion bone follows, then the gravity weight, and last the
// additive and loop corrections, which change the mapped values in place.
void AnimationClipPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot)
{
    slot.footIK |= m_ApplyFootIK;
    AnimationEvaluationOutput& out = *slot.output;
    AnimationClip* clip = GetClipObject();
    const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
    const Clip* runtime = muscle != nullptr ? muscle->m_Clip.Get() : nullptr;
    // Covers a playable with no clip, one changed since it was bound and one the binding table
    // does not list.
    if (runtime == nullptr || runtime != m_BoundRuntimeClip || m_BindingEntry < 0 || m_ClipMemory == nullptr || constant.clipBindings == nullptr)
    {
        // Acts as a clip that binds nothing: the result is unprovided when defaults are written or
        // there is no base, and is otherwise a full copy of the base values, all flagged as
        // provided.
        if (m_WriteDefaultValues || input.baseValues == nullptr)
            ValueArrayMaskFill(*out.valueMask, false);
        else
        {
            ValueArrayMaskFill(*out.valueMask, true);
            ValueArrayCopyMasked(*input.baseValues, *out.values, *out.valueMask);
        }
        if (HasMotion(constant))
            MotionOutputReset(*out.motion);
        if (constant.humanoid)
        {
            HumanPoseClear(*out.humanPose);
            if (out.secondHumanPose != nullptr)
                HumanPoseClear(*out.secondHumanPose);
        }
        return;
    }
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    ClipMuscleInput muscleInput;
    muscleInput.time = length != 0.0f ? m_Time / length : 0.0f;
    muscleInput.previousTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    if (const AnimatorInput* animator = input.animator)
    {
        // Keeps the target index within 0 to 5 whatever the Animator was given.
        muscleInput.targetIndex = std::clamp(animator->targetIndex, 0, 5);
        muscleInput.targetTime = animator->targetTime;
    }
    muscleInput.stateSpeed = m_StateSpeed;
    muscleInput.mirror = m_Mirror;
    muscleInput.cycleOffset = m_CycleOffset;
    const ClipTime time = ComputeClipTime(muscleInput.time, muscle->m_StartTime, muscle->m_StopTime, m_CycleOffset + muscle->m_CycleOffset,
                                          muscle->m_LoopTime, m_StateSpeed, m_Time < 0.0f);
    const bool motion = HasMotion(constant) && out.motion != nullptr;
    // The humanoid branch only works out the previous transform; EvaluateMuscleClip below receives
    // the same motion record and completes it. Other clips get their whole root motion here.
    if (constant.humanoid && motion)
        ComputeClipPreviousX(*muscle, muscleInput, *out.motion, *m_ClipMemory);
    else if (motion)
        EvaluateClipRootMotion(*muscle, muscleInput, *out.motion, *m_ClipMemory);
    EvaluateClip(*runtime, time.time, *m_ClipMemory, *m_ClipOutput);
    // The full evaluation has just written the constant curves too, so a later SampleForBlend on
    // this clip may sample only the varying ones.
    m_SampledConstants = runtime->m_ConstantClip.data.data();
    const AnimationSetClip& entry = constant.clipBindings->clips[m_BindingEntry];
    const ValueArray* source = m_WriteDefaultValues || input.baseValues == nullptr ? constant.defaultValues : input.baseValues;
    ValueArray& values = *out.values;
    ValueArrayMask& mask = *out.valueMask;
    // The entry's reduced count (its constant curves left out) only where the constant-clip
    // optimisation skipped those constants; otherwise every curve was sampled and is mapped.
    const uint32_t curveCount = constant.constantClipOptimization ? std::min(entry.curveCount, runtime->GetCurveCount()) : runtime->GetCurveCount();
    const uint32_t stride = constant.clipBindings->objectReferenceMappingStride;  // bytes between object-table entries
    MapClipCurves(entry, stride, m_ClipOutput->m_Values, curveCount, values, &mask, source, !m_WriteDefaultValues);

    // The clip's start, stop and reference values, for an additive input and for the loop blend.
    const bool loopBlend = muscle->m_LoopTime && muscle->m_LoopBlend;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;
    // The extra arrays are built just for the cases that use them; if none applies the three
    // pointers stay null, and the steps below test for that.
    if ((input.additive || loopBlend) && constant.dataset != nullptr && curveCount > 0)
    {
        RuntimeAllocator& temporaries = Temporaries();
        float* curves = static_cast<float*>(temporaries.Allocate(sizeof(float) * curveCount * 3, alignof(float)));
        start = CreateValueArray(*constant.dataset, temporaries);
        stop = CreateValueArray(*constant.dataset, temporaries);
        reference = CreateValueArray(*constant.dataset, temporaries);
        // All or nothing: if one allocation fails, the others are released and the clip is used
        // without the additive or loop correction.
        if (curves == nullptr || start == nullptr || stop == nullptr || reference == nullptr)
        {
            DestroyValueArray(start, temporaries);
            DestroyValueArray(stop, temporaries);
            DestroyValueArray(reference, temporaries);
            start = stop = reference = nullptr;
        }
        else
        {
            // One block holds three runs of curves: with a curveCount of 10, start has 0 to 9,
            // stop 10 to 19 and reference 20 to 29.
            float* startCurves = curves;
            float* stopCurves = curves + curveCount;
            float* referenceCurves = curves + 2 * curveCount;
            // A reference pose that does not cover every mapped curve is ignored as a whole, and
            // the start values take its place.
            const bool hasReference = muscle->m_ValueArrayReferencePose.size() >= curveCount;
            for (uint32_t c = 0; c < curveCount; ++c)
            {
                // A curve without a delta record counts as 0 at both ends, so it has no difference
                // between start and stop.
                const bool hasDelta = c < muscle->m_ValueArrayDelta.size();
                startCurves[c] = hasDelta ? muscle->m_ValueArrayDelta[c].m_Start : 0.0f;
                stopCurves[c] = hasDelta ? muscle->m_ValueArrayDelta[c].m_Stop : 0.0f;
                referenceCurves[c] = hasReference ? muscle->m_ValueArrayReferencePose[c] : startCurves[c];
            }
            // With neither mask nor source, only the values the clip binds are written; the
            // corrections below use the mask of the main values.
            MapClipCurves(entry, stride, startCurves, curveCount, *start, nullptr, nullptr, false);
            MapClipCurves(entry, stride, stopCurves, curveCount, *stop, nullptr, nullptr, false);
            MapClipCurves(entry, stride, referenceCurves, curveCount, *reference, nullptr, nullptr, false);
        }
        // The curves have been mapped into the three value arrays by now, so the block is no
        // longer needed.
        temporaries.Deallocate(curves);
    }

    if (constant.humanoid && motion && out.humanPose != nullptr)
    {
        // Takes the clip's full curve count, not the reduced one used for the value mapping.
        EvaluateMuscleClip(*muscle, muscleInput, m_ClipOutput->m_Values, runtime->GetCurveCount(), *out.motion, *out.humanPose, *m_ClipMemory);
        if (input.additive)
            MakeHumanPoseRelativeToReference(*muscle, *out.motion, *out.humanPose);
        if (out.secondHumanPose != nullptr)
            HumanPoseCopy(*out.secondHumanPose, *out.humanPose, false);
    }
    else if (constant.rootMotion && motion && HasRootMotionBone(constant))
    {
        // An additive input without a human pose gives up its root motion, and the bone's values
        // stay as sampled.
        if (input.additive)
            MotionOutputReset(*out.motion);
        else
            RewriteRootMotionBone(constant, *out.motion, values, loopBlend ? start : nullptr, loopBlend ? stop : nullptr);
    }
    if (motion)
    {
        MotionOutput& m = *out.motion;
        // Decides the gravity weight in three steps: the clip's own curve if the value is
        // provided; else 1 for a rig that is neither humanoid nor has a root-motion bone; else 1
        // or 0 by the clip's vertical loop setting. A negative index means there is no such value.
        const int32_t gravity = constant.gravityWeightIndex;
        if (gravity >= 0 && uint32_t(gravity) < values.m_FloatValues.size() && mask.m_FloatValues[gravity])
            m.m_GravityWeight = values.m_FloatValues[gravity];
        else if (!constant.humanoid && !HasRootMotionBone(constant))
            m.m_GravityWeight = 1.0f;
        else
            m.m_GravityWeight = muscle->m_LoopBlendPositionY ? 1.0f : 0.0f;
        // Without linear velocity blending the motion carries deltas until the output is finished.
        if (input.animator == nullptr || !input.animator->linearVelocityBlending)
        {
            // A velocity of 5 over 0.02 s is carried as 0.1, and FinishEvaluationOutput divides by
            // the frame time again after the blend.
            m.m_Velocity.x *= m.m_DeltaTime, m.m_Velocity.y *= m.m_DeltaTime, m.m_Velocity.z *= m.m_DeltaTime;
            m.m_AngularVelocity.x *= m.m_DeltaTime, m.m_AngularVelocity.y *= m.m_DeltaTime, m.m_AngularVelocity.z *= m.m_DeltaTime;
        }
    }
    // Comes after the gravity weight and the bone rewrite, both of which need the sampled values
    // and not differences.
    if (input.additive && reference != nullptr)
        ValueArraySub(*reference, values, mask);
    // Spreads the gap between the clip's end and start over the cycle by normalized time, so that
    // the pose meets itself at the loop point.
    if (loopBlend && start != nullptr)
        ValueArrayAddDelta(*stop, *start, values, time.normalizedTime, mask);
    DestroyValueArray(start, Temporaries());
    DestroyValueArray(stop, Temporaries());
    DestroyValueArray(reference, Temporaries());
}

// --- snapshot ---

PoseSnapshotPlayable::~PoseSnapshotPlayable() { FreeEvaluationOutput(m_Stored, Temporaries()); }

// Clearing the pointer lets a later PrepareEvaluation allocate new storage; the pose captured
// earlier is gone with the old one.
void PoseSnapshotPlayable::Release()
{
    FreeEvaluationOutput(m_Stored, Temporaries());
    m_Stored = nullptr;
    m_Bound = false;
    AnimationPlayable::Release();
}

void PoseSnapshotPlayable::PrepareEvaluation(const AnimationEvaluationConstant* constant)
{
    // The storage is made once and kept when the node is prepared again, so a captured pose
    // outlasts a new binding.
    if (m_Stored == nullptr && constant != nullptr)
        m_Stored = NewOutput(*constant);
    m_Constant = constant;
    m_Bound = true;
}

void PoseSnapshotPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot)
{
    if (m_Stored == nullptr)
    {
        ResetOutput(constant, *slot.output, false);
        return;
    }
    // The body mask is applied at replay, and without one the whole pose is copied.
    CopyEvaluationOutput(*m_Stored, *slot.output, constant.rootMotion, constant.humanoid, input.bodyMask != nullptr ? *input.bodyMask : FullMask());
}

void PoseSnapshotPlayable::EvaluationDone(const AnimationEvaluationConstant* constant, AnimationEvaluationOutput* output)
{
    // The request stays pending until an output, the storage and the constant are all present, so
    // a capture asked for too early happens at the first evaluation that allows it.
    if (m_CapturePending && output != nullptr && m_Stored != nullptr && constant != nullptr)
    {
        // Stores the pose for the whole body, which leaves later replays free to use any mask. The
        // flag is then cleared, so one request takes one pose and later frames do not overwrite
        // it.
        CopyEvaluationOutput(*output, *m_Stored, constant->rootMotion, constant->humanoid, FullMask());
        m_CapturePending = false;
    }
    // Called whether or not a pose was captured, so the base class still gets its notification
    // each time.
    AnimationPlayable::EvaluationDone(constant, output);
}
