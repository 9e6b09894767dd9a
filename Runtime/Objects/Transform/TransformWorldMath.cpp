/*
 * Computes world values by walking parentSlots from a slot up to the root, and local values by
 * undoing each ancestor from the root down. Slot 0 is the root, and its parent entry must be
 * negative: the loops stop on that, the recursion on index 0. Setters store into localTRS and mark
 * the subtree only when the value changed.
 */
#include "Objects/Transform/TransformWorldMath.h"

#include <cmath>

#include "Math/Rotations.h"

namespace
{
// Callers rule out index 0 first; the root's negative parent entry would become a huge unsigned
// index.
TransformAccess Parent(TransformAccess a)
{
    return TransformAccess{a.hierarchy, (uint32_t)a.hierarchy->parentSlots[a.index]};
}

Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    return m;
}

Matrix3x3f RotationScaleMatrix(const TransformTRS& trs)
{
    Matrix3x3f m = RotationMatrix(trs.rotation);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m.Get(r, c) *= trs.scale[c];
    return m;
}

Matrix3x3f Multiply(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f m = a;
    m *= b;
    return m;
}
}  // namespace

// Applying it twice gives q back. With scale (-1, 1, 1), y and z flip and x stays; with three
// negative components nothing flips.
Quaternionf MirrorRotation(const Quaternionf& q, const Vector3f& s)
{
    bool nx = std::signbit(s.x), ny = std::signbit(s.y), nz = std::signbit(s.z);
    Quaternionf r = q;
    if (ny != nz) r.x = -r.x;
    if (nx != nz) r.y = -r.y;
    if (nx != ny) r.z = -r.z;
    return r;
}

// Each ancestor scales, rotates, then translates. Local x 1 under an unrotated parent at x 10 with
// scale 2 gives 1 * 2 + 10 = 12.
Vector3f CalculateWorldPosition(TransformAccess a)
{
    const TransformHierarchy& h = *a.hierarchy;
    Vector3f p = h.localTRS[a.index].GetPosition();
    for (int32_t s = h.parentSlots[a.index]; s >= 0; s = h.parentSlots[s])
    {
        const TransformTRS& trs = h.localTRS[s];
        p = RotateVectorByQuat(trs.rotation, Scale(trs.GetScale(), p)) + trs.GetPosition();
    }
    return p;
}

Quaternionf CalculateWorldRotation(TransformAccess a)
{
    const TransformHierarchy& h = *a.hierarchy;
    Quaternionf q = h.localTRS[a.index].rotation;
    for (int32_t s = h.parentSlots[a.index]; s >= 0; s = h.parentSlots[s])
        q = h.localTRS[s].rotation * MirrorRotation(q, h.localTRS[s].GetScale());
    return q;
}

// Ancestors multiply from the left. Uneven scale above a rotated child gives skew, which a matrix
// can hold and three scale numbers cannot.
Matrix3x3f CalculateWorldRotationAndScale(TransformAccess a)
{
    const TransformHierarchy& h = *a.hierarchy;
    Matrix3x3f m = RotationScaleMatrix(h.localTRS[a.index]);
    for (int32_t s = h.parentSlots[a.index]; s >= 0; s = h.parentSlots[s])
        m = Multiply(RotationScaleMatrix(h.localTRS[s]), m);
    return m;
}

Matrix3x3f CalculateWorldScale(TransformAccess a)
{
    Matrix3x3f inverseRotation = RotationMatrix(Conjugate(NormalizeRotationSafe(CalculateWorldRotation(a))));
    return Multiply(inverseRotation, CalculateWorldRotationAndScale(a));
}

// Undoes translation, rotation and scale in that order. An axis whose scale is below 1e-9 in size
// stays undivided, which avoids infinite results.
Vector3f InverseTransformPointOneLevel(const Vector3f& t, const Quaternionf& r, const Vector3f& s, const Vector3f& p)
{
    Vector3f v = RotateVectorByQuat(Conjugate(r), p - t);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(s[i]) >= 1e-9f)
            v[i] /= s[i];
    return v;
}

// Recurses before touching the point, so the root is undone first and the slot itself last.
Vector3f InverseTransformPointThroughHierarchy(TransformAccess a, const Vector3f& point)
{
    Vector3f p = point;
    if (a.index != 0)
        p = InverseTransformPointThroughHierarchy(Parent(a), p);
    const TransformTRS& trs = a.hierarchy->localTRS[a.index];
    return InverseTransformPointOneLevel(trs.GetPosition(), trs.rotation, trs.GetScale(), p);
}

Quaternionf InverseTransformRotationThroughHierarchy(TransformAccess a, const Quaternionf& rotation)
{
    Quaternionf q = rotation;
    if (a.index != 0)
        q = InverseTransformRotationThroughHierarchy(Parent(a), q);
    const TransformTRS& trs = a.hierarchy->localTRS[a.index];
    // Mirroring comes after the conjugate because the forward walk mirrors first and rotates
    // second.
    return MirrorRotation(Conjugate(trs.rotation) * q, trs.GetScale());
}

bool SetWorldPosition(TransformAccess a, const Vector3f& position)
{
    Vector3f local = a.index == 0 ? position : InverseTransformPointThroughHierarchy(Parent(a), position);
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    // Must precede the write, since trs refers to the stored value.
    bool changed = local != trs.GetPosition();
    trs.SetPosition(local);
    if (changed)
        MarkSubtreeChanged(*a.hierarchy, a.index);
    return changed;
}

bool SetLocalRotationInHierarchy(TransformAccess a, const Quaternionf& rotation)
{
    // Normalizing before the comparison keeps a longer or shorter form of the stored rotation from
    // counting as a new one.
    Quaternionf q = NormalizeRotationSafe(rotation);
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    bool changed = q != trs.rotation;
    trs.rotation = q;
    if (changed)
        MarkSubtreeChanged(*a.hierarchy, a.index);
    return changed;
}

bool SetWorldRotation(TransformAccess a, const Quaternionf& rotation)
{
    Quaternionf local = a.index == 0 ? rotation : InverseTransformRotationThroughHierarchy(Parent(a), rotation);
    return SetLocalRotationInHierarchy(a, local);
}

bool SetLocalScaleInHierarchy(TransformAccess a, const Vector3f& scale)
{
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    bool changed = scale != trs.GetScale();
    trs.SetScale(scale);
    if (changed)
    {
        UpdateSlotTransformType(a);
        MarkSubtreeChanged(*a.hierarchy, a.index);
    }
    return changed;
}

// The rotation must be stored before the scale step, which reads it back. Under an unrotated
// parent with scale 2, a world scale of 6 becomes local 3.
bool SetWorldPositionRotationAndScale(TransformAccess a, const Vector3f& position, const Quaternionf& rotation,
                                      const Matrix3x3f& scale)
{
    bool changed = SetWorldPosition(a, position);
    changed |= SetWorldRotation(a, rotation);
    Matrix3x3f m = Multiply(RotationMatrix(rotation), scale);
    if (a.index != 0)
    {
        Matrix3x3f parent = CalculateWorldRotationAndScale(Parent(a));
        // Invert works in place. If the parent is close to singular, m stays as it is, without the
        // parent's part.
        if (std::fabs(parent.GetDeterminant()) >= 1e-30f && parent.Invert())
            m = Multiply(parent, m);
    }
    Matrix3x3f inverseLocal = RotationMatrix(Conjugate(a.hierarchy->localTRS[a.index].rotation));
    Matrix3x3f local = Multiply(inverseLocal, m);
    // A local scale has room for the diagonal only, so skew is dropped here.
    changed |= SetLocalScaleInHierarchy(a, Vector3f(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2)));
    return changed;
}
