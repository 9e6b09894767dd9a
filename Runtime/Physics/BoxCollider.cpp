/*
 * Keeps a kit box shape in step with the stored size and the transform's world scale. Create, size
 * changes, scale changes and loading all take their half extents from ComputeWorldHalfExtents,
 * which also decides whether a negative-size warning is queued. The two queued reports are members
 * linked into a list outside the collider, so both cleanup paths unlink them before the base class
 * runs.
 */
#include "Physics/BoxCollider.h"

#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsModule.h"
#include "Physics/PrimitiveColliderSupport.h"
#include "Physics/Rigidbody.h"
#include "Renderers/Renderer.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(BoxCollider, "BoxCollider", false, true)

namespace
{
const float kMinHalfExtent = 1.1920929e-7f;  // 2^-23
const char* const kNegativeSizeMessage =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely to "
    "give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex MeshCollider.";
const char* const kStaticBatchMessage =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes cannot be "
    "expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor or avoid setting the "
    "GameObject to Static.";

bool Differs(const Vector3f& a, const Vector3f& b)
{
    // A NaN component counts as different.
    return !(a.x == b.x && a.y == b.y && a.z == b.z);
}
}  // namespace

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : PrimitiveCollider(label, mode), m_Size(1, 1, 1), m_NegativeSizeReport(this, kNegativeSizeMessage, true),
      m_StaticBatchReport(this, kStaticBatchMessage, true)
{
}

BoxCollider::~BoxCollider() {}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f::zero;
}

Vector3f BoxCollider::ComputeWorldHalfExtents(const Vector3f& multiplier)
{
    // Withdrawing first lets a corrected size drop its pending warning and keeps the report from
    // being linked twice.
    m_NegativeSizeReport.link.RemoveFromList();
    const Vector3f scale = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    Vector3f half;
    bool negative = false;
    for (int i = 0; i < 3; ++i)
    {
        // The sign of the whole product counts: scale 2 and size -3 give -3, so the half extent is
        // 3 and the warning is due, while scale -1 with size -1 gives none.
        const float product = scale[i] * multiplier[i] * m_Size[i] * 0.5f;
        const float magnitude = std::fabs(product);
        if (product != magnitude)
            negative = true;
        // Written so that a NaN fails the comparison and becomes the minimum; NaN also differs
        // from itself above, so it counts as negative.
        half[i] = magnitude > kMinHalfExtent ? magnitude : kMinHalfExtent;
    }
    if (negative && m_Shape != nullptr)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->PostShapeReport(m_NegativeSizeReport);
    return half;
}

void BoxCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    CreateShape(PxBoxGeometry(ToKit(ComputeWorldHalfExtents(Vector3f::one))), ignore);
}

void BoxCollider::ScaleChanged() { RefreshGeometry(); }

void BoxCollider::RefreshGeometry()
{
    // Without a shape there is nothing to update; a later Create reads the current size and scale
    // itself.
    if (m_Shape == nullptr)
        return;
    PxBoxGeometry box;
    m_Shape->getBoxGeometry(box);
    box.halfExtents = ToKit(ComputeWorldHalfExtents(Vector3f::one));
    m_Shape->setGeometry(box);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!Differs(size, m_Size))
        return;
    // Stored before the shape test, so a size set while there is no shape is used when one is
    // created.
    m_Size = size;
    if (m_Shape == nullptr)
        return;
    // The new box is in place before the body's mass is updated.
    RefreshGeometry();
    UpdateBodyMass();
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // The loaded size is already stored: the geometry follows it directly.
        RefreshGeometry();
        UpdateBodyMass();
        TransformChanged((int)0x80000003u);
    }
    Super::AwakeFromLoad(mode);
}

void BoxCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (CalculateLocalAABB(GetGameObject(), bounds))
    {
        // The extent is half the bounds: (1, 0.5, 2) gives a size of (2, 1, 4).
        SetSize(bounds.GetExtent() * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetSize(Vector3f(1, 1, 1));
        SetCenter(Vector3f::zero);
    }
    if (m_Shape != nullptr)
        TransformChanged((int)0x80000003u);
    // The batch warning is judged afresh on each reset: an earlier one is dropped, then posted
    // again only for a live shape whose renderer has a nonzero batch index.
    m_StaticBatchReport.link.RemoveFromList();
    Renderer* renderer = static_cast<Renderer*>(GetGameObject().QueryComponentImplementation(kClassIDRenderer));
    if (m_Shape != nullptr && renderer != nullptr && renderer->GetStaticBatchIndex() != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->PostShapeReport(m_StaticBatchReport);
}

void BoxCollider::Cleanup()
{
    m_NegativeSizeReport.link.RemoveFromList();
    m_StaticBatchReport.link.RemoveFromList();
    Super::Cleanup();
}

void BoxCollider::MainThreadCleanup()
{
    m_NegativeSizeReport.link.RemoveFromList();
    m_StaticBatchReport.link.RemoveFromList();
    Super::MainThreadCleanup();
}
