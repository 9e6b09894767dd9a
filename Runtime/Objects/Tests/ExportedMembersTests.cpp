// Exported inline members of the classes that exist: class identity and the transform's raw access.

#include "Objects/Tests/TestSupport.h"

#include "Math/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// PRODUCE hands back a bare object that no game object owns, so the test must also take it apart.
// The static class id and the one read through the Object pointer have to agree: both are 4.
TEST(ExportedMembers, ClassIdentityOfTransform)
{
    EXPECT_STREQ(Transform::GetTypeString(), "Transform");
    EXPECT_STREQ(Transform::GetClassStringStatic(), "Transform");
    EXPECT_STREQ(Transform::GetPPtrTypeString(), "PPtr<Transform>");
    EXPECT_EQ(Transform::GetClassIDStatic(), 4);
    Object* produced = Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(produced, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(produced) % 16, 0u) << "16-byte alignment";
    EXPECT_EQ(produced->GetClassIDVirtualInternal(), 4);
    // Teardown is done by hand in two steps: the destructor runs while the memory is still valid,
    // then the block goes back under the label it was produced with.
    produced->~Object();
    QORVA_FREE(kMemBaseObject, produced);
}

TEST(ExportedMembers, TransformRawAccessAndDispatch)
{
    GameObject* parent = MakeGameObject("parent", true);
    GameObject* child = MakeGameObject("child", true);
    Parent(*child, *parent);
    Transform* p = GetTransform(*parent);
    Transform* c = GetTransform(*child);
    ASSERT_EQ(p->GetChildrenInternal().size(), 1u);
    EXPECT_EQ(p->GetChildrenInternal()[0], c);
    EXPECT_EQ(c->GetParentPtrInternal(), p);
    EXPECT_EQ(p->GetParentPtrInternal(), nullptr);

    RecordingComponent* r = AddNew<RecordingComponent>(*child, "r");
    int received = 0;
    // The lambda writes to a local through a reference, so it is unhooked below before the objects
    // are torn down.
    r->m_OnMessage = [&received](RecordingComponent&, int, MessageData& data) { received = data.intValue; };
    ListenToTransformChanges(*r);
    c->EnsureTransformHierarchyExists();
    p->SetDirtyAndSendTransformChanged(kChangeRotation);
    // Only the rotation bit is compared, so other change bits in the same message do not matter.
    EXPECT_EQ(received & kChangeRotation, kChangeRotation) << "the child hears the parent's change";
    r->m_OnMessage = nullptr;
    DestroyGameObject(parent);
}

TEST(ExportedMembers, AnEmptyAnimationCurve)
{
    AnimationCurveTpl<float> curve;
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetPreInfinityInternal(), 2);
    EXPECT_EQ((int)curve.GetRotationOrder(), 4);
}
}  // namespace
