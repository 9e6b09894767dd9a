/*
 * Builds a small humanoid as a tree of GameObjects, plus a description that maps human bone names
 * onto it. HumanRig owns the tree for its lifetime and finds nodes by name. FullDescription never
 * looks at a rig: the two agree only through the node names, so renaming a node means changing
 * both.
 */
#pragma once
// A small human rig and the description that maps it (every required bone, Neck, the shoulders and
// one left finger; the Chest is left unmapped).
#include "Animation/AvatarBuilder.h"
#include "BindingTestSupport.h"

#include <map>
#include <string>

// Root / Armature / Hips with a spine (Spine, Chest, Neck, Head), two arms from the Chest (Shoulder,
// UpperArm, LowerArm, Hand; the left hand with one finger, LIndex1) and two legs (UpLeg, Leg, Foot).
struct HumanRig
{
    std::map<std::string, GameObject*> nodes;
    GameObject* root;
    GameObject* Add(const char* name, const char* parent)
    {
        // A null parent makes the root. An unknown parent name makes `at` throw, so parents have
        // to be added before their children.
        GameObject* go = MakeNode(name, parent ? nodes.at(parent) : nullptr);
        nodes[name] = go;
        return go;
    }
    HumanRig()
    {
        root = Add("Root", nullptr);
        Add("Armature", "Root");
        Add("Hips", "Armature");
        Add("Spine", "Hips");
        Add("Chest", "Spine");
        Add("Neck", "Chest");
        Add("Head", "Neck");
        for (const char* side : {"L", "R"})
        {
            const std::string s = side;
            Add((s + "Shoulder").c_str(), "Chest");
            Add((s + "UpperArm").c_str(), (s + "Shoulder").c_str());
            Add((s + "LowerArm").c_str(), (s + "UpperArm").c_str());
            Add((s + "Hand").c_str(), (s + "LowerArm").c_str());
            Add((s + "UpLeg").c_str(), "Hips");
            Add((s + "Leg").c_str(), (s + "UpLeg").c_str());
            Add((s + "Foot").c_str(), (s + "Leg").c_str());
        }
        // Comes after the loop because LHand must already exist.
        Add("LIndex1", "LHand");
        // Only the spine and the left leg get offsets; the other nodes stay where MakeNode put
        // them. The heights add up from the hips: the left foot stands at 1.0 - 0.05 - 0.45 - 0.4
        // = 0.1.
        TransformOf(*nodes["Hips"]).SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        TransformOf(*nodes["Spine"]).SetLocalPosition(Vector3f(0.0f, 0.2f, 0.0f));
        TransformOf(*nodes["Chest"]).SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
        TransformOf(*nodes["LUpLeg"]).SetLocalPosition(Vector3f(-0.1f, -0.05f, 0.0f));
        TransformOf(*nodes["LLeg"]).SetLocalPosition(Vector3f(0.0f, -0.45f, 0.0f));
        TransformOf(*nodes["LFoot"]).SetLocalPosition(Vector3f(0.0f, -0.4f, 0.0f));
    }
    // Destroys the tree through its root, after which the pointers in `nodes` must not be used.
    ~HumanRig() { DestroyNode(root); }
};

inline HumanBoneDescription Bone(const char* human, const char* transform)
{
    HumanBoneDescription bone;
    bone.m_HumanName = human;
    bone.m_BoneName = transform;
    return bone;
}

inline HumanDescription FullDescription()
{
    // Finger names contain spaces ("Left Index Proximal"), while the body names do not.
    HumanDescription d;
    const char* pairs[][2] = {{"Hips", "Hips"}, {"Spine", "Spine"}, {"Neck", "Neck"}, {"Head", "Head"},
                              {"LeftShoulder", "LShoulder"}, {"LeftUpperArm", "LUpperArm"}, {"LeftLowerArm", "LLowerArm"},
                              {"LeftHand", "LHand"}, {"RightShoulder", "RShoulder"}, {"RightUpperArm", "RUpperArm"},
                              {"RightLowerArm", "RLowerArm"}, {"RightHand", "RHand"}, {"LeftUpperLeg", "LUpLeg"},
                              {"LeftLowerLeg", "LLeg"}, {"LeftFoot", "LFoot"}, {"RightUpperLeg", "RUpLeg"},
                              {"RightLowerLeg", "RLeg"}, {"RightFoot", "RFoot"}, {"Left Index Proximal", "LIndex1"}};
    for (const auto& pair : pairs)
        d.m_Human.push_back(Bone(pair[0], pair[1]));
    // Lists all 22 nodes, parents first, including Root, Armature and Chest, which no human bone
    // maps to. Only the names are filled in; the pose fields keep their defaults.
    const char* skeleton[] = {"Root", "Armature", "Hips", "Spine", "Chest", "Neck", "Head", "LShoulder", "LUpperArm", "LLowerArm",
                              "LHand", "LIndex1", "RShoulder", "RUpperArm", "RLowerArm", "RHand", "LUpLeg", "LLeg", "LFoot",
                              "RUpLeg", "RLeg", "RFoot"};
    for (const char* name : skeleton)
    {
        SkeletonBoneDescription bone;
        bone.m_Name = name;
        d.m_Skeleton.push_back(bone);
    }
    return d;
}

