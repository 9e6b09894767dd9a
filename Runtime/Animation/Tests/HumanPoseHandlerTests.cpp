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

TEST(HumanPoseHandler, PosesRoundTripThroughTheMuscles)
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
        m = 7.0f;  // untouched values stay
    Vector3f position;
    Quaternionf rotation;
    ASSERT_TRUE(GetHumanPose(handler, position, rotation, muscles));
    EXPECT_NEAR(1.0f, position.y, 1e-5f);  // the hips, one unit up
    EXPECT_NEAR(1.0f, rotation.w, 1e-5f);
    EXPECT_NEAR(0.0f, muscles[19], 1e-5f);  // Left Upper Leg In-Out at rest
    EXPECT_NEAR(0.0f, muscles[0], 1e-5f);
    EXPECT_EQ(7.0f, muscles[3]);   // the Chest is not mapped
    EXPECT_EQ(7.0f, muscles[52]);  // finger muscles are not read

    float pose[HumanTrait::kMuscleCount] = {};
    pose[19] = 0.5f;
    pose[18] = -0.25f;
    pose[0] = -0.3f;
    pose[36] = 0.4f;
    pose[11] = 0.2f;
    const Vector3f bodyPosition(0.1f, 0.95f, 0.05f);
    const Quaternionf bodyRotation(0.0f, 0.0998334f, 0.0f, 0.9950042f);
    const Quaternionf legBefore = TransformOf(*rig.nodes["LUpLeg"]).GetLocalRotation();
    ASSERT_TRUE(SetHumanPose(handler, bodyPosition, bodyRotation, pose));
    const Quaternionf legAfter = TransformOf(*rig.nodes["LUpLeg"]).GetLocalRotation();
    EXPECT_LT(std::fabs(legBefore.x * legAfter.x + legBefore.y * legAfter.y + legBefore.z * legAfter.z + legBefore.w * legAfter.w), 0.999f);
    EXPECT_NEAR(0.95f, TransformOf(*rig.nodes["Hips"]).GetLocalPosition().y, 1e-5f);

    float back[HumanTrait::kMuscleCount] = {};
    Vector3f positionBack;
    Quaternionf rotationBack;
    ASSERT_TRUE(GetHumanPose(handler, positionBack, rotationBack, back));
    for (int m : {0, 11, 18, 19, 36})
        EXPECT_NEAR(pose[m], back[m], 2e-3f) << HumanTrait::GetMuscleName(m);
    EXPECT_NEAR(0.0f, back[20], 2e-3f);
    EXPECT_NEAR(bodyPosition.x, positionBack.x, 1e-5f);
    EXPECT_NEAR(bodyPosition.z, positionBack.z, 1e-5f);
    EXPECT_NEAR(bodyRotation.y, rotationBack.y, 1e-5f);
    HumanPoseHandler::Destroy(handler);
}
