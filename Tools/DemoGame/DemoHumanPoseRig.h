#pragma once
// The T-pose humanoid of the human pose test game (DemoHumanPose.h): one row per bone, named as its
// human bone, parents before their children; every rotation identity and every scale 1.

namespace demohumanpose
{
struct RigBone
{
    const char* name;
    const char* parent;  // null for the root
    float position[3];   // local
};
// A T-pose facing +Z with its left side towards -X: legs, spine to the head, shoulders and arms
// from the chest, toes and eyes.
inline constexpr RigBone kRigBones[] = {
    {"HumanPoseRig", nullptr, {0.0f, 0.0f, 0.0f}},
    {"Hips", "HumanPoseRig", {0.0f, 0.98f, 0.0f}},
    {"LeftUpperLeg", "Hips", {-0.09f, -0.05f, 0.0f}},
    {"LeftLowerLeg", "LeftUpperLeg", {0.0f, -0.44f, 0.01f}},
    {"LeftFoot", "LeftLowerLeg", {0.0f, -0.41f, -0.02f}},
    {"LeftToes", "LeftFoot", {0.0f, -0.06f, 0.13f}},
    {"RightUpperLeg", "Hips", {0.09f, -0.05f, 0.0f}},
    {"RightLowerLeg", "RightUpperLeg", {0.0f, -0.43f, 0.01f}},
    {"RightFoot", "RightLowerLeg", {0.0f, -0.42f, -0.01f}},
    {"RightToes", "RightFoot", {0.0f, -0.06f, 0.13f}},
    {"Spine", "Hips", {0.0f, 0.1f, 0.0f}},
    {"Chest", "Spine", {0.0f, 0.16f, 0.01f}},
    {"Neck", "Chest", {0.0f, 0.24f, -0.01f}},
    {"Head", "Neck", {0.0f, 0.1f, 0.02f}},
    {"LeftEye", "Head", {-0.03f, 0.06f, 0.08f}},
    {"RightEye", "Head", {0.03f, 0.06f, 0.08f}},
    {"LeftShoulder", "Chest", {-0.05f, 0.19f, 0.0f}},
    {"LeftUpperArm", "LeftShoulder", {-0.12f, 0.0f, 0.0f}},
    {"LeftLowerArm", "LeftUpperArm", {-0.27f, 0.0f, 0.0f}},
    {"LeftHand", "LeftLowerArm", {-0.24f, 0.0f, 0.0f}},
    {"RightShoulder", "Chest", {0.05f, 0.19f, 0.0f}},
    {"RightUpperArm", "RightShoulder", {0.12f, 0.0f, 0.0f}},
    {"RightLowerArm", "RightUpperArm", {0.27f, 0.0f, 0.0f}},
    {"RightHand", "RightLowerArm", {0.24f, 0.0f, 0.0f}},
};
inline constexpr int kRigBoneCount = int(sizeof(kRigBones) / sizeof(kRigBones[0]));
// Where the rig's root stands.
inline constexpr float kRigPosition[3] = {1.5f, 0.0f, 2.0f};
// The body position the script sets (in multiples of the avatar's scale).
inline constexpr float kBodyPosition[3] = {0.1f, 1.02f, 0.05f};
}  // namespace demohumanpose
