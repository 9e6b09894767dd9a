// Transform operations built on the packed state: loaded-value repair, Euler angles, rotations
// about axes, point/vector/direction conversions, world-to-local matrices, tree queries and path
// lookups.
#include "Objects/Transform/Transform.h"

#include "Foundation/Log/Log.h"

#include <cmath>
#include <cstring>

#include "Objects/Transform/TransformWorldMath.h"

namespace
{
// Angles are radians inside; only the Euler functions below take or return degrees.
const float kDegreesToRadians = 3.14159265358979f / 180.0f;
const float kRadiansToDegrees = 57.29578f;

// Infinity or NaN (all exponent bits set) becomes 0.
float FiniteOrZero(float v)
{
    uint32_t bits;
    // Copying the bytes reads the bits without breaking the aliasing rules. 1.0f is 0x3F800000 and
    // passes; infinity is 0x7F800000 and becomes 0.
    std::memcpy(&bits, &v, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : v;
}

Vector3f FiniteOrZero(const Vector3f& v) { return Vector3f(FiniteOrZero(v.x), FiniteOrZero(v.y), FiniteOrZero(v.z)); }

// Divides component-wise, leaving components whose divisor is nearly zero undivided.
Vector3f DivideByScale(Vector3f v, const Vector3f& s)
{
    // A flattened axis keeps its value instead of turning into infinity or NaN.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(s[i]) >= 1e-9f)
            v[i] /= s[i];
    return v;
}

// Uses only the sign of the scale, so the length of v is kept. A scale of -0.0 flips too, in line
// with ComputeTransformType.
Vector3f MirrorByScale(Vector3f v, const Vector3f& s)
{
    for (int i = 0; i < 3; ++i)
        if (std::signbit(s[i]))
            v[i] = -v[i];
    return v;
}

// Ancestors of slot (the slot itself first, the root last); returns the count. Trees deeper than
// the buffer fall back to walking the parent links again for each level.
int CollectAncestorSlots(const TransformHierarchy& h, uint32_t slot, int32_t* out, int capacity)
{
    int n = 0;
    for (int32_t s = (int32_t)slot; s >= 0 && n < capacity; s = h.parentSlots[s])
        out[n++] = s;
    return n;
}

// Applies step(trs) from the root down to slot.
template<class Step>
void WalkRootToSlot(const TransformHierarchy& h, uint32_t slot, Step step)
{
    const int kStack = 64;
    int32_t slots[kStack];
    int n = CollectAncestorSlots(h, slot, slots, kStack);
    // A full buffer alone does not mean that ancestors remain, so the last entry's father is
    // checked too. For a chain of 100 slots the lowest 64 are buffered and the recursion handles
    // the upper 36 first.
    if (n == kStack && h.parentSlots[slots[kStack - 1]] >= 0)
    {
        // Deeper than the buffer: handle the upper part first, recursively.
        WalkRootToSlot(h, (uint32_t)h.parentSlots[slots[kStack - 1]], step);
    }
    // The buffer runs from the slot upwards, so it is read backwards. The step is copied into each
    // recursion; the callers' lambdas capture by reference, which keeps all levels working on one
    // value.
    for (int i = n - 1; i >= 0; --i)
        step(h.localTRS[slots[i]]);
}

// Inverse of the 3x3 part through its determinant; identity when nearly singular.
Matrix3x3f InverseOrIdentity(const Matrix3x3f& m)
{
    float det = m.GetDeterminant();
    // Keeps the division below finite when an axis is scaled to zero. A uniform scale of 1e-11 has
    // a determinant of 1e-33 and already counts as singular.
    if (std::fabs(det) < 1e-30f)
        return Matrix3x3f(1, 0, 0, 0, 1, 0, 0, 0, 1);
    auto a = [&m](int r, int c) { return m.Get(r, c); };
    float inv = 1.0f / det;
    // The adjugate, that is the transposed cofactors, times the reciprocal of the determinant.
    return Matrix3x3f((a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * inv, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inv,
                      (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inv, (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * inv,
                      (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inv, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inv,
                      (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * inv, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inv,
                      (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inv);
}

Matrix4x4f AffineFrom(const Matrix3x3f& m, const Vector3f& translation)
{
    Matrix4x4f r(m);
    r.SetPosition(translation);
    return r;
}

// Treats v as a column vector, without translation.
Vector3f Multiply(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// Guards FindByPath against runaway recursion ("../a/../a/..." chains through the roots).
int g_FindByPathNesting = 0;
const int kMaxFindByPathNesting = 2000;
}  // namespace

// ---- Loaded values -------------------------------------------------------------------------------

void Transform::Reset()
{
    Super::Reset();
    // These are the serialized values; the packed slot keeps its own until
    // ApplySerializedToRuntimeData copies them over.
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    // The components are made finite before the length is taken, because a single NaN would make
    // the length NaN, pass the test below and spread to all four.
    Quaternionf q(FiniteOrZero(m_LocalRotation.x), FiniteOrZero(m_LocalRotation.y), FiniteOrZero(m_LocalRotation.z),
                  FiniteOrZero(m_LocalRotation.w));
    m_LocalPosition = FiniteOrZero(m_LocalPosition);
    m_LocalScale = FiniteOrZero(m_LocalScale);
    float length = Magnitude(q);
    // An all-zero rotation has no direction to normalize and becomes identity; (0, 0, 0, 2)
    // becomes (0, 0, 0, 1).
    m_LocalRotation = length < 1e-5f ? Quaternionf::identity() : q / length;

    // A father that does not list this transform gets it appended, unless that would close a
    // loop of links (the father lies below this transform, or its own father chain loops): then
    // this transform becomes a root instead.
    if (m_Father != NULL && m_Father->Find(this) == m_Father->GetChildrenCount())
    {
        // A looping chain has no root, so no packed tree can hold it: the link is simply cut.
        if (FatherChainReaches(m_Father, this))
            m_Father = NULL;
        else
            m_Father->AppendChildInternal(this);
    }

    // The child list, front to back: no null entries, no children of another parent, each child once.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == NULL)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", this);
            // i is not advanced after a removal, since the next child is expected to have moved
            // into this index.
            RemoveChildAtIndexInternal((int)i);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorStringObject("CheckConsistency: Transform child has another parent", child);
            RemoveChildAtIndexInternal((int)i);
            continue;
        }
        bool removed = false;
        // Searching from the back keeps the indices still to be visited valid after a removal, and
        // leaves the first link in place. For [A, B, A, A] and i = 0, indices 3 and 2 go and [A,
        // B] remains, with one message for both.
        for (size_t j = m_Children.size(); j-- > i + 1;)
        {
            if (m_Children[j] == child)
            {
                RemoveChildAtIndexInternal((int)j);
                removed = true;
            }
        }
        if (removed)
            ErrorStringObject("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", child);
        ++i;
    }
}

// True when target is start or one of its ancestors, and also when the chain loops without meeting
// target. CheckConsistency cuts the link in both cases.
bool Transform::FatherChainReaches(const Transform* start, const Transform* target)
{
    // Two walkers at single and double speed: meeting means the chain loops (without target).
    const Transform* slow = start;
    const Transform* fast = start;
    while (fast != NULL)
    {
        // The fast walker tests each node it steps on, so target is not skipped. For A and B as
        // each other's father and an unrelated target, both walkers stand on A after the second
        // round and the result is true.
        if (fast == target)
            return true;
        fast = fast->m_Father;
        if (fast == NULL)
            return false;
        if (fast == target)
            return true;
        fast = fast->m_Father;
        // The slow walker follows nodes the fast one has already passed, so it cannot be null
        // here.
        slow = slow->m_Father;
        if (fast == slow)
            return true;
    }
    return false;
}

void Transform::ApplySerializedToRuntimeData()
{
    TransformAccess a = GetTransformAccess();
    // Also refreshes the slot's transform type. The rotation goes in unchanged, so it should have
    // been through CheckConsistency or be of unit length already.
    SetSlotLocalTRS(a, m_LocalPosition, m_LocalRotation, m_LocalScale);
}

namespace
{
// Snaps values that are whole numbers up to float noise; tiny magnitudes become 0.
float LookNice(float v)
{
    // Working on the magnitude and restoring the sign lets negative values snap like positive
    // ones: -1.999995 has floor 1 and a remainder above 0.99999, so it becomes -2.
    const float magnitude = std::fabs(v);
    // The sign is dropped here, so tiny negative values give plain 0 and not -0.
    if (magnitude < 1.0f / 8388608.0f)  // 2^-23
        return 0.0f;
    // NaN fails this comparison as well as the one above and is returned as it came.
    if (magnitude < 16777216.0f)  // 2^24: beyond it every float is whole
    {
        const float whole = std::floor(magnitude);
        const float above = magnitude - whole;
        if (above < 1e-5f)
            return std::copysign(whole, v);
        if (above > 0.99999f)
            return std::copysign(whole + 1.0f, v);
    }
    return v;
}

Vector3f LookNice(const Vector3f& v) { return Vector3f(LookNice(v.x), LookNice(v.y), LookNice(v.z)); }
}  // namespace

void Transform::MakeEditorValuesLookNice()
{
    // Edits the packed slot directly and leaves the rotation alone. A change sets hasChanged but
    // no pending bit, so this call by itself leads to no message.
    TransformAccess a = GetTransformAccess();
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    const Vector3f position = LookNice(trs.GetPosition());
    const Vector3f scale = LookNice(trs.GetScale());
    bool changed = false;
    if (position != trs.GetPosition())
    {
        trs.SetPosition(position);
        changed = true;
    }
    if (scale != trs.GetScale())
    {
        trs.SetScale(scale);
        // The type is derived from the scale and must follow it: snapping 1.0002 style values
        // aside, even a small change may cross the limits used there.
        UpdateSlotTransformType(a);
        changed = true;
    }
    if (changed)
        MarkSubtreeChanged(*a.hierarchy, a.index);
}

// ---- Changes sent later --------------------------------------------------------------------------

void Transform::SetLocalPositionWithoutNotification(const Vector3f& p)
{
    TransformAccess a = GetTransformAccess();
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    // Writing an equal position leaves nothing marked and nothing pending.
    if (trs.GetPosition() == p)
        return;
    trs.SetPosition(p);
    MarkSubtreeChanged(*a.hierarchy, a.index);
    // The bit goes on this slot only; the dispatch works out what the descendants inherit. It
    // waits there until a dispatch covers the slot, for example through
    // SendTransformChangedToModifiedTransforms.
    a.hierarchy->pendingChanges[a.index] |= kChangePosition;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& q)
{
    TransformAccess a = GetTransformAccess();
    if (SetLocalRotationInHierarchy(a, q))
        a.hierarchy->pendingChanges[a.index] |= kChangeRotation;
}

// The caller promises a unit quaternion, as it is stored without normalizing.
void Transform::SetNormalizedLocalRotationWithoutNotification(const Quaternionf& q)
{
    TransformAccess a = GetTransformAccess();
    TransformHierarchy& h = *a.hierarchy;
    TransformTRS& trs = h.localTRS[a.index];
    // Has to be compared before the store below overwrites the old rotation.
    const bool changed = q != trs.rotation;
    trs.rotation = q;
    if (!changed)
        return;
    MarkSubtreeChanged(h, a.index);
    h.pendingChanges[a.index] |= kChangeRotation;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& s)
{
    TransformAccess a = GetTransformAccess();
    if (SetLocalScaleInHierarchy(a, s))
        a.hierarchy->pendingChanges[a.index] |= kChangeScale;
}

void Transform::SetPositionWithoutNotification(const Vector3f& p) { SetWorldPosition(GetTransformAccess(), p); }

void Transform::SetRotationWithoutNotification(const Quaternionf& q) { SetWorldRotation(GetTransformAccess(), q); }

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& p, const Quaternionf& q)
{
    TransformAccess a = GetTransformAccess();
    // The results, which SetPositionAndRotation uses to decide about a message, are ignored here.
    SetWorldPosition(a, p);
    SetWorldRotation(a, q);
}

void Transform::SendTransformChangedToModifiedTransforms()
{
    TransformAccess a = GetTransformAccess();
    TransformHierarchy& h = *a.hierarchy;
    // The dispatch of a slot covers its subtree, so the walk skips past it.
    int32_t s = (int32_t)a.index;
    for (uint32_t covered = 0, n = h.subtreeSizes[a.index]; covered < n;)
    {
        // With a chain 0, 1, 2, 3 of sizes 4, 2, 1, 1 and changes pending on slot 1, slot 0 is
        // stepped over, the dispatch of 1 also covers 2, and the walk goes on at 3 with covered =
        // 3.
        const uint8_t pending = h.pendingChanges[s];
        if (pending == 0)
        {
            ++covered;
            s = h.nextSlots[s];
            continue;
        }
        const uint32_t size = h.subtreeSizes[s];
        const uint32_t last = LastSlotOfSubtree(h, (uint32_t)s);
        // Read before the dispatch, because that runs message handlers. Pending bits deeper in the
        // subtree go out in the same dispatch, so the walk need not visit them.
        const int32_t next = h.nextSlots[last];
        DispatchTransformChanges(h, (uint32_t)s, pending);
        covered += size;
        s = next;
    }
}

// ---- Rotations -----------------------------------------------------------------------------------

Vector3f Transform::GetLocalEulerAngles(math::RotationOrder order)
{
    return QuaternionToEuler(GetLocalRotation(), order) * kRadiansToDegrees;
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, math::RotationOrder order)
{
    SetLocalRotation(EulerToQuaternion(degrees * kDegreesToRadians, order));
}

void Transform::RotateAroundLocal(const Vector3f& axis, float radians)
{
    float sq = SqrMagnitude(axis);
    // An axis shorter than about 0.0032 is ignored: (0.003, 0, 0) has a squared length of 9e-6.
    // RotateAround has a far lower limit and would accept it.
    if (sq <= 1e-5f)
        return;
    Vector3f a = axis / std::sqrt(sq);
    // A unit quaternion holds the half angle: a quarter turn about y gives (0, 0.7071, 0, 0.7071).
    float h = radians * 0.5f, s = std::sin(h);
    // The new turn stands on the left and applies after the current rotation, so the axis is read
    // in the father's space.
    SetLocalRotation(Quaternionf(a.x * s, a.y * s, a.z * s, std::cos(h)) * GetLocalRotation());
}

void Transform::RotateAround(const Vector3f& worldAxis, float radians)
{
    float sq = SqrMagnitude(worldAxis);
    // Excludes only axes too short to be normalized sensibly, at a length of about 1e-15 or less.
    if (sq <= 1e-30f)
        return;
    Vector3f a = worldAxis / std::sqrt(sq);
    float h = radians * 0.5f, s = std::sin(h);
    SetRotation(Quaternionf(a.x * s, a.y * s, a.z * s, std::cos(h)) * GetRotation());
}

// Moves the transform so that the point localOffset, given in its own space, lands on position.
void Transform::SetPositionWithLocalOffset(const Vector3f& position, const Vector3f& localOffset)
{
    SetPosition(TransformPointWithLocalOffset(position, localOffset));
}

Vector3f Transform::TransformPointWithLocalOffset(const Vector3f& position, const Vector3f& localOffset)
{
    // The difference between the transformed offset and the current position is the offset in
    // world space, and that is taken off the target. At (10, 0, 0) without rotation or scale, an
    // offset of (1, 0, 0) and a target of (5, 0, 0) give 5 - 11 + 10 = 4.
    return position - TransformPoint(localOffset) + GetPosition();
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    TransformAccess a = GetTransformAccess();
    position = CalculateWorldPosition(a);
    rotation = CalculateWorldRotation(a);
}

namespace
{
// A root's world pose is its local one: written in one go, the subtree marked once and the change
// sent when either part moved.
inline void SetRootPositionAndRotation(TransformHierarchy& h, const Vector3f& position, const Quaternionf& rotation)
{
    TransformTRS& trs = h.localTRS[0];
    // Normalized first, so that the comparison below is made with the value that will be stored.
    const Quaternionf q = NormalizeRotationSafe(rotation);
    // Both comparisons must come before the writes. If either part differs, the message carries
    // both flags.
    const bool moved = position != trs.GetPosition();
    const bool turned = q != trs.rotation;
    trs.SetPosition(position);
    trs.rotation = q;
    if (moved | turned)
    {
        if (h.subtreeSizes[0] == 1)
        {
            // A root without children (a lone body).
            h.hasChanged[0] = 1;
            // Gives what DispatchTransformChanges would for a single slot, without going through
            // it.
            DispatchLoneSlotChanges(h, 0, kChangePosition | kChangeRotation);
            return;
        }
        MarkSubtreeChanged(h, 0);
        DispatchTransformChanges(h, 0, kChangePosition | kChangeRotation);
    }
}
}  // namespace

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    TransformAccess a = GetTransformAccess();
    if (a.index == 0)
    {
        // A root (every free body's transform).
        SetRootPositionAndRotation(*a.hierarchy, position, rotation);
        return;
    }
    bool changed = SetWorldPosition(a, position);
    // The |= makes sure the rotation is written even when the position has already changed; a
    // short-circuiting or would skip it. One message then covers both.
    changed |= SetWorldRotation(a, rotation);
    if (changed)
        SendTransformChanged(kChangePosition | kChangeRotation);
}

// Writes are applied in order, so a father belongs before its children: moved later, it would
// carry along a child already placed. For a transform listed twice the last pose stays.
void Transform::SetPositionsAndRotations(const TransformPoseWrite* writes, size_t count)
{
    // The transforms eight writes ahead and the hierarchies of those four ahead are asked for
    // while one is written: a batch of many bodies' transforms lies all over memory. A root's
    // hierarchy is one block, its slots' arrays after the header.
    for (size_t i = 0; i < count; ++i)
    {
        if (i + 8 < count)
            __builtin_prefetch(&writes[i + 8].transform->m_TransformData);
        // The hierarchy pointer is really loaded here, not just prefetched, so the transform
        // pointers must be valid from the start of the batch. The prefetch itself is a hint and
        // does not fault if the 256 bytes reach past a small block.
        if (i + 4 < count)
            if (const char* h = reinterpret_cast<const char*>(writes[i + 4].transform->m_TransformData.hierarchy))
                for (int line = 0; line < 4; ++line)
                    __builtin_prefetch(h + 64 * line);
        Transform& t = *writes[i].transform;
        // A transform without a hierarchy yet takes the general route, which obtains one through
        // GetTransformAccess.
        if (t.m_TransformData.hierarchy != NULL && t.m_TransformData.index == 0)
            SetRootPositionAndRotation(*t.m_TransformData.hierarchy, writes[i].position, writes[i].rotation);
        else
            t.SetPositionAndRotation(writes[i].position, writes[i].rotation);
    }
}

// ---- Space conversions ---------------------------------------------------------------------------

Vector3f Transform::TransformPoint(const Vector3f& point)
{
    TransformAccess a = GetTransformAccess();
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f p = point;
    // Each level scales, then rotates, then translates, from the slot up to the root. Point (1, 0,
    // 0) with scale 2 at (10, 0, 0) becomes (12, 0, 0), and a father at (0, 5, 0) makes it (12, 5,
    // 0).
    for (int32_t s = (int32_t)a.index; s >= 0; s = h.parentSlots[s])
    {
        const TransformTRS& trs = h.localTRS[s];
        p = RotateVectorByQuat(trs.rotation, Scale(trs.GetScale(), p)) + trs.GetPosition();
    }
    return p;
}

Vector3f Transform::TransformVector(const Vector3f& vector)
{
    TransformAccess a = GetTransformAccess();
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f v = vector;
    // Translation is left out, as a vector has no place; scale still changes its length.
    for (int32_t s = (int32_t)a.index; s >= 0; s = h.parentSlots[s])
        v = RotateVectorByQuat(h.localTRS[s].rotation, Scale(h.localTRS[s].GetScale(), v));
    return v;
}

Vector3f Transform::TransformDirection(const Vector3f& direction)
{
    TransformAccess a = GetTransformAccess();
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f d = direction;
    // Of the scale only the signs count, so the length survives while mirroring is respected.
    for (int32_t s = (int32_t)a.index; s >= 0; s = h.parentSlots[s])
        d = RotateVectorByQuat(h.localTRS[s].rotation, MirrorByScale(d, h.localTRS[s].GetScale()));
    return d;
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector)
{
    TransformAccess a = GetTransformAccess();
    Vector3f v = vector;
    // Undoes TransformVector in the opposite order: root first, and at each level the rotation
    // before the scale. The conjugate is the inverse only for unit rotations. Components on a
    // zero-scaled axis stay undivided.
    WalkRootToSlot(*a.hierarchy, a.index, [&v](const TransformTRS& trs) {
        v = DivideByScale(RotateVectorByQuat(Conjugate(trs.rotation), v), trs.GetScale());
    });
    return v;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction)
{
    TransformAccess a = GetTransformAccess();
    Vector3f d = direction;
    // Mirroring is its own inverse, so this takes back TransformDirection even where the scale is
    // zero.
    WalkRootToSlot(*a.hierarchy, a.index, [&d](const TransformTRS& trs) {
        d = MirrorByScale(RotateVectorByQuat(Conjugate(trs.rotation), d), trs.GetScale());
    });
    return d;
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    Matrix4x4f world = GetLocalToWorldMatrix();
    Matrix3x3f inverse = InverseOrIdentity(Matrix3x3f(world));
    // Since the inverse of A*p + t is A⁻¹*p - A⁻¹*t, the translation must pass through the inverse
    // as well. With scale 2 at (10, 0, 0) it is -5, and world x 12 maps to 6 - 5 = 1. A singular
    // matrix leaves only the shift by -t.
    return AffineFrom(inverse, -Multiply(inverse, world.GetPosition()));
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f m;
    m.SetTR(position, rotation);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    // For a pure rotation the transpose is the inverse, so no determinant is needed and zero
    // scales do no harm.
    r.Transpose();
    return AffineFrom(r, -Multiply(r, position));
}

// ---- Tree queries --------------------------------------------------------------------------------

Transform* Transform::FindPreviousSibling()
{
    if (m_Father == NULL)
        return NULL;
    int index = m_Father->Find(this);
    // Find returns the child count when the transform is not in the list, so that case gives null
    // just as the first child does.
    if (index == 0 || index >= m_Father->GetChildrenCount())
        return NULL;
    return m_Father->m_Children[index - 1];
}

int Transform::GetOrder() const
{
    // A root and a first child both give 0.
    return m_Father ? m_Father->Find(this) : 0;
}

int GetTransformDepth(Transform& transform)
{
    // A root has depth 0 and its children 1.
    int depth = 0;
    for (Transform* t = transform.GetParent(); t != NULL; t = t->GetParent())
        ++depth;
    return depth;
}

bool IsTransformOrDescendantOf(Transform* a, Transform* b)
{
    // A transform counts as its own descendant here. The loop stops at null before comparing, so a
    // null b gives false.
    for (Transform* t = a; t != NULL; t = t->GetParent())
        if (t == b)
            return true;
    return false;
}

// ---- Paths ---------------------------------------------------------------------------------------

Transform* Transform::FindByPath(const char* path, bool activeOnly)
{
    // The destructor lowers the counter on each return path, so it holds the number of calls now
    // on the stack, including those that come back through FindTransformByRootPath.
    struct Nesting
    {
        Nesting() { ++g_FindByPathNesting; }
        ~Nesting() { --g_FindByPathNesting; }
    } nesting;
    if (g_FindByPathNesting > kMaxFindByPathNesting)
        return NULL;
    // The end of a path resolves to the transform reached, so "a/" finds the same child as "a".
    if (path[0] == '\0')
        return this;
    if (path[0] == '/')
        return FindTransformByRootPath(path);
    // Climbing hands activeOnly on, whereas the descent below passes false: the filter applies to
    // the first level of children only.
    if (std::strncmp(path, "../", 3) == 0)
        return m_Father ? m_Father->FindByPath(path + 3, activeOnly) : NULL;
    if (std::strcmp(path, "..") == 0)
        return m_Father;
    const char* slash = std::strchr(path, '/');
    size_t length = slash ? (size_t)(slash - path) : std::strlen(path);
    for (Transform* child : m_Children)
    {
        if (activeOnly && !child->IsActive())
            continue;
        const char* name = child->GetName();
        // The lengths are compared first, so "Arm" does not match a child called "Armor". A child
        // whose own name holds a slash cannot match here.
        if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
            continue;
        if (slash == NULL)
            return child;
        // A failed descent does not end the search. With two children named "a" of which only the
        // second has a "b", "a/b" is still found.
        if (Transform* found = child->FindByPath(slash + 1, false))
            return found;
    }
    return NULL;
}

Transform* Transform::FindDescendantByName(const char* name)
{
    // Searches depth first and starts with this transform; inactive ones are included.
    if (std::strcmp(GetName(), name) == 0)
        return this;
    for (Transform* child : m_Children)
        if (Transform* found = child->FindDescendantByName(name))
            return found;
    return NULL;
}

Transform* FindTransformByRootPath(const char* path)
{
    // A leading slash restricts the first name to transforms without a father. Without it an
    // object at any depth may match.
    bool rootsOnly = path[0] == '/';
    if (rootsOnly)
        ++path;
    if (path[0] == '\0')
        return NULL;
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == NULL)
        return NULL;
    // Tagged objects are tried first, so they win when names repeat across the two lists.
    for (List<GameObject>* list : {&lists->tagged, &lists->untagged})
    {
        for (ListNode<GameObject>* node = list->First(); node != list->End(); node = node->GetNext())
        {
            GameObject& go = *node->GetData();
            const char* name = go.GetName();
            // The name must be a prefix of the path that ends at a separator or at the path's end.
            // For "Arm/Hand" the name "Arm" fits, while "Ar" fails because an "m" follows.
            size_t length = std::strlen(name);
            // Compared as a whole, so a name that itself holds "/" still matches.
            if (std::strncmp(path, name, length) != 0 || (path[length] != '/' && path[length] != '\0'))
                continue;
            Transform* t = go.QueryComponentTransform();
            if (t == NULL || (rootsOnly && t->GetParent() != NULL))
                continue;
            const char* rest = path + length + (path[length] == '/' ? 1 : 0);
            // When the path ends at this object it must itself be active; otherwise the filter
            // goes to its direct children. If nothing is found, the loop goes on to the next
            // object of that name.
            Transform* found = rest[0] == '\0' ? (go.IsActive() ? t : NULL) : t->FindByPath(rest, true);
            if (found)
                return found;
        }
    }
    return NULL;
}

void AppendToTransformPath(QorvaStr& path, const char* name)
{
    // Built up from an empty string, "Arm" and then "Hand" give "Arm/Hand" without a leading
    // slash.
    if (!path.empty())
        path += '/';
    path += name;
}

QorvaStr BuildTransformPath(Transform& transform, Transform* root)
{
    // Names collected leaf first, then joined root first.
    dynamic_array<const char*> names(kMemTempAlloc);
    // root itself is left out, so the result is relative to it, and empty when transform is root.
    // If root is null or not an ancestor, the walk runs to the top and includes its name.
    for (Transform* t = &transform; t != NULL && t != root; t = t->GetParent())
        names.push_back(t->GetName());
    QorvaStr path;
    // i is lowered in the test, so the body sees size - 1 down to 0 and the unsigned index does
    // not wrap inside it. [Hand, Arm, Body] becomes "Body/Arm/Hand", with no slash after the leaf
    // at index 0.
    for (size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        if (i != 0)
            path += '/';
    }
    return path;
}
