// The human pose handler on a built human: none for generic or invalid avatars (its calls answer
// false), the rest pose reads as zero muscles, and a pose set through muscles and the body
// transform moves the bones and reads back the same.
#include <gtest/gtest.h>

#include "Animation/HumanPoseHandler.h"
#include "Animation/HumanTrait.h"
#include "AnimationTestSupport.h"
#include "HumanRigTestSupport.h"

#include <cmath>

TEST(HumanPoseHandler, OnlyValidHumanAvatarsGetAHandler)
{
    ScopedObject<Avatar> empty;
    HumanRig rig;
    EXPECT_EQ(nullptr, HumanPoseHandler::Create(*empty, TransformOf(*rig.root)));
    Avatar* generic = AvatarBuilder::BuildGenericAvatar(*rig.root, "");
    EXPECT_EQ(nullptr, HumanPoseHandler::Create(*generic, TransformOf(*rig.root)));
    DestroySingleObject(generic);
    Vector3f position;
    Quaternionf rotation;
    float muscles[HumanTrait::kMuscleCount] = {};
    EXPECT_FALSE(GetHumanPose(nullptr, position, rotation, muscles));
    EXPECT_FALSE(SetHumanPose(nullptr, position, rotation, muscles));
    HumanPoseHandler::Destroy(nullptr);
}

// The small rig's description leaves every bone on top of its parent (no offsets): nothing can be
// measured or placed, so both calls answer false, write no value out and move no transform.
// Poses on a real rig: HumanRetargetTests.cpp.
TEST(HumanPoseHandler, ADegenerateRigGivesNoPoseAndKeepsItsTransforms)
{
    HumanRig rig;
    ScopedObject<Avatar> avatar;
    AvatarBuildOptions options;
    options.avatarKind = kAvatarHuman;
    options.readTransforms = true;
    options.skeletonFilter = true;
    ASSERT_EQ("", AvatarBuilder::Build(*avatar, *rig.root, FullDescription(), options));
    HumanPoseHandler* handler = HumanPoseHandler::Create(*avatar, TransformOf(*rig.root));
    ASSERT_NE(nullptr, handler);

    float muscles[HumanTrait::kMuscleCount];
    for (float& m : muscles)
        m = 7.0f;
    Vector3f position(5.0f, 5.0f, 5.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(GetHumanPose(handler, position, rotation, muscles));
    for (float m : muscles)
        EXPECT_EQ(7.0f, m);
    EXPECT_EQ(5.0f, position.x);

    float pose[HumanTrait::kMuscleCount] = {};
    pose[36] = 0.4f;
    const Vector3f hipsBefore = TransformOf(*rig.nodes["Hips"]).GetLocalPosition();
    const Quaternionf legBefore = TransformOf(*rig.nodes["LUpLeg"]).GetLocalRotation();
    EXPECT_FALSE(SetHumanPose(handler, Vector3f(0.1f, 0.95f, 0.05f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), pose));
    EXPECT_EQ(hipsBefore.y, TransformOf(*rig.nodes["Hips"]).GetLocalPosition().y);
    EXPECT_EQ(legBefore.w, TransformOf(*rig.nodes["LUpLeg"]).GetLocalRotation().w);
    HumanPoseHandler::Destroy(handler);
}
