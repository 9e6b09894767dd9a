// The avatar root search over small hierarchies: paths relative to each candidate, names of the
// direct children, ties, no match, a childless candidate, and the path hash step.
#include "Animation/AnimatorAvatarRoot.h"
#include "AnimationTestSupport.h"
#include "BindingTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// A skeleton of the given relative paths (node 0 the root, its path empty), parents by prefix.
struct TestSkeleton
{
    BlobBlockMemory memory;
    Skeleton* skeleton = nullptr;
    AvatarConstant* avatar = nullptr;

    explicit TestSkeleton(const std::vector<std::string>& paths)
    {
        skeleton = CreateSkeleton(uint32_t(paths.size()), 0, memory);
        avatar = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, -1, xform(), memory);
        std::vector<uint32_t> names;
        for (size_t i = 0; i < paths.size(); ++i)
        {
            const std::string& path = paths[i];
            skeleton->m_ID[i] = ComputeStringCRC32(path.c_str());
            const size_t slash = path.rfind('/');
            const std::string parent = i == 0 ? "-" : (slash == std::string::npos ? "" : path.substr(0, slash));
            skeleton->m_Node[i].m_ParentId = -1;
            for (size_t j = 0; j < i; ++j)
                if (paths[j] == parent)
                    skeleton->m_Node[i].m_ParentId = int32_t(j);
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            names.push_back(ComputeStringCRC32(name.c_str()));
        }
        avatar->m_SkeletonNameIDArray.Assign(names.data(), names.size(), memory);
    }
};

// Nodes named by path from the root ("A/B" under "A"), made in the order given.
struct Hierarchy
{
    std::map<std::string, GameObject*> nodes;
    GameObject* root;
    explicit Hierarchy(const std::vector<std::string>& paths)
    {
        root = MakeNode("Start");
        nodes[""] = root;
        for (const std::string& path : paths)
        {
            const size_t slash = path.rfind('/');
            GameObject* parent = nodes[slash == std::string::npos ? "" : path.substr(0, slash)];
            nodes[path] = MakeNode((slash == std::string::npos ? path : path.substr(slash + 1)).c_str(), parent);
        }
    }
    ~Hierarchy() { DestroyNode(root); }
    Transform* At(const std::string& path) { return &TransformOf(*nodes.at(path)); }
};
}  // namespace

TEST(AvatarRootSearch, ThePathHashStepJoinsComponentsWithOneSlash)
{
    const uint32_t first = CRC32AppendPathComponent(0xFFFFFFFFu, "Hips");
    EXPECT_EQ(~first, ComputeStringCRC32("Hips")) << "no leading slash";
    EXPECT_EQ(~CRC32AppendPathComponent(first, "Spine"), ComputeStringCRC32("Hips/Spine"));
}

TEST(AvatarRootSearch, FindsTheTransformWhoseDescendantsMatchBest)
{
    TestSkeleton skeleton({"", "Hips", "Hips/Spine", "Hips/Spine/Chest", "Leg"});
    struct Case
    {
        const char* name;
        std::vector<std::string> hierarchy;
        bool usePaths;
        const char* expected;  // "" for the start transform, null for none
    };
    const Case cases[] = {
        // The skeleton's top-level children sit under "Rig": Rig scores 4.
        {"nested rig", {"Rig", "Rig/Hips", "Rig/Hips/Spine", "Rig/Hips/Spine/Chest", "Rig/Leg"}, true, "Rig"},
        // Directly under the start transform.
        {"start carries the nodes", {"Hips", "Hips/Spine", "Leg"}, true, ""},
        // Names like the nodes but nested differently: only agreeing full paths count (A: Hips and Leg, B: three).
        {"nested differently", {"A", "A/Hips", "A/Spine", "A/Leg", "B", "B/Hips", "B/Hips/Spine", "B/Leg"}, true, "B"},
        // Two candidates of equal score: the earlier one in pre-order.
        {"tie", {"A", "A/Leg", "B", "B/Leg"}, true, "A"},
        {"no match", {"A", "A/B"}, true, nullptr},
        // Without paths: the candidate whose direct children carry the most node names.
        {"names", {"X", "X/Spine", "Y", "Y/Spine", "Y/Chest", "Y/Leg"}, false, "Y"},
        {"names none", {"X", "X/Other"}, false, nullptr},
    };
    for (const Case& c : cases)
    {
        Hierarchy hierarchy(c.hierarchy);
        Transform* found = FindAvatarRoot(*skeleton.skeleton, skeleton.avatar->m_SkeletonNameIDArray, *hierarchy.At(""), c.usePaths);
        Transform* expected = c.expected == nullptr ? nullptr : hierarchy.At(c.expected);
        EXPECT_EQ(found, expected) << c.name;
    }
}

TEST(AvatarRootSearch, AChildlessCandidateMatchesNothing)
{
    // The start transform alone: no child to try (no position taken modulo a count of 0).
    TestSkeleton skeleton({"", "Hips"});
    Hierarchy hierarchy({});
    EXPECT_EQ(FindAvatarRoot(*skeleton.skeleton, skeleton.avatar->m_SkeletonNameIDArray, *hierarchy.At(""), true), nullptr);
}
