/*
 * Reads a text file line by line, the first word of each line choosing which field the rest goes
 * to, then creates one game object per node and links it under its parent. Expected numbers sit in
 * a map under the name of their case, and Description turns that same name into the human
 * description to build an avatar from. The rig owns the object tree for its whole lifetime, so the
 * pointers in its map are valid only while it lives.
 */
#pragma once
// The T-pose humanoid of Data/Human/make_tpose.py (every body bone, both hands) as game objects, the
// human descriptions of its two mappings, and the values the script computed for each mapping.
#include "Animation/AvatarBuilder.h"
#include "Animation/Tests/AnimationTestSupport.h"
#include "BindingTestSupport.h"

#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

struct TPoseCollider
{
    int index = -1;
    uint32_t type = 0;
    float scale[3] = {}, translation[3] = {};
    uint32_t motion[3] = {};
    float limits[4] = {};
};

struct TPoseCase
{
    // Sorted and free of duplicates, so Description adds these bones in name order, not in file
    // order.
    std::set<std::string> mapped;
    float center[3] = {}, orientation[4] = {}, scale = 0.0f;
    std::map<std::string, float> mass, length;
    std::map<std::string, TPoseCollider> colliders;
};

struct TPoseNode
{
    // A parent of "-" marks the root.
    std::string name, parent;
    float local[3] = {};
};

struct TPoseRig
{
    float rootPosition[3] = {}, rootRotation[4] = {0, 0, 0, 1};
    std::vector<TPoseNode> nodes;
    std::map<std::string, TPoseCase> cases;
    std::map<std::string, GameObject*> objects;
    GameObject* root = nullptr;

    TPoseRig()
    {
        std::ifstream file(AnimationTestData("Human/tpose.txt"));
        std::string word;
        // Stays null until the first case line. A std::map never moves its elements, so the
        // pointer survives later insertions.
        TPoseCase* current = nullptr;
        for (std::string line; std::getline(file, line);)
        {
            std::istringstream in(line);
            in >> word;
            if (word == "root")
                in >> rootPosition[0] >> rootPosition[1] >> rootPosition[2] >> rootRotation[0] >> rootRotation[1] >> rootRotation[2] >>
                    rootRotation[3];
            else if (word == "node")
            {
                TPoseNode node;
                in >> node.name >> node.parent >> node.local[0] >> node.local[1] >> node.local[2];
                nodes.push_back(node);
            }
            else if (word == "case")
            {
                in >> word;
                // Creates the case on first mention; a repeated name goes on filling the same one.
                current = &cases[word];
            }
            else if (current == nullptr)
                continue;
            else if (word == "human")
            {
                in >> word;
                current->mapped.insert(word);
            }
            else if (word == "center")
                in >> current->center[0] >> current->center[1] >> current->center[2];
            else if (word == "orientation")
                in >> current->orientation[0] >> current->orientation[1] >> current->orientation[2] >> current->orientation[3];
            else if (word == "scale")
                in >> current->scale;
            else if (word == "mass" || word == "length")
            {
                // "mass Head 4" stores 4 under mass["Head"]; a later line for the same bone
                // replaces it.
                std::string bone;
                float value = 0.0f;
                in >> bone >> value;
                (word == "mass" ? current->mass : current->length)[bone] = value;
            }
            else if (word == "collider")
            {
                std::string bone;
                TPoseCollider c;
                in >> bone >> c.index >> c.type >> c.scale[0] >> c.scale[1] >> c.scale[2] >> c.translation[0] >> c.translation[1] >>
                    c.translation[2] >> c.motion[0] >> c.motion[1] >> c.motion[2] >> c.limits[0] >> c.limits[1] >> c.limits[2] >> c.limits[3];
                current->colliders[bone] = c;
            }
        }
        for (const TPoseNode& node : nodes)
        {
            // Nodes are created in file order and at() throws for an unknown parent, so each
            // parent must be listed before its children.
            GameObject* go = MakeNode(node.name.c_str(), node.parent == "-" ? nullptr : objects.at(node.parent));
            objects[node.name] = go;
            if (node.parent == "-")
                root = go;
        }
    }
    ~TPoseRig()
    {
        // Null when no root node was read.
        if (root != nullptr)
            DestroyNode(root);
    }
    // A copy would destroy the same root a second time.
    TPoseRig(const TPoseRig&) = delete;
    TPoseRig& operator=(const TPoseRig&) = delete;

    // The description of a mapping: the case's body bones, both hands' fingers (node names with
    // underscores for the human names' spaces), the skeleton with every node's local transform.
    HumanDescription Description(const std::string& caseName) const
    {
        HumanDescription d;
        d.m_ArmTwist = d.m_ForeArmTwist = d.m_UpperLegTwist = d.m_LegTwist = 0.5f;
        d.m_ArmStretch = d.m_LegStretch = 0.05f;
        // Throws for an unknown case name. One string serves as both human and bone name, so these
        // nodes must be named exactly like the human bones.
        for (const std::string& bone : cases.at(caseName).mapped)
        {
            HumanBoneDescription b;
            b.m_HumanName = bone.c_str();
            b.m_BoneName = bone.c_str();
            d.m_Human.push_back(b);
        }
        for (const TPoseNode& node : nodes)
            if (node.name.rfind("Left_", 0) == 0 || node.name.rfind("Right_", 0) == 0)
            {
                // Only a prefix at position 0 counts: "Left_Thumb_Proximal" becomes "Left Thumb
                // Proximal", while "LeftHand" is passed over. Fingers are added for every case,
                // whatever it maps.
                std::string human = node.name;
                for (char& c : human)
                    c = c == '_' ? ' ' : c;
                HumanBoneDescription b;
                b.m_HumanName = human.c_str();
                b.m_BoneName = node.name.c_str();
                d.m_Human.push_back(b);
            }
        for (const TPoseNode& node : nodes)
        {
            SkeletonBoneDescription bone;
            bone.m_Name = node.name.c_str();
            if (node.parent == "-")
            {
                // The root takes its pose from the root line and its own local values are ignored;
                // the other nodes set a position only.
                bone.m_Position = Vector3f(rootPosition[0], rootPosition[1], rootPosition[2]);
                bone.m_Rotation = Quaternionf(rootRotation[0], rootRotation[1], rootRotation[2], rootRotation[3]);
            }
            else
                bone.m_Position = Vector3f(node.local[0], node.local[1], node.local[2]);
            d.m_Skeleton.push_back(bone);
        }
        return d;
    }
};
