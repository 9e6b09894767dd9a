// The human vocabulary: bone and muscle queries (table of cases), the round trip of muscles and
// bones, the default limits, and the name lists against Data/Human/make_names.py.
#include <gtest/gtest.h>

#include "Animation/HumanTrait.h"
#include "AnimationTestSupport.h"

#include <fstream>
#include <sstream>

// Each row is bone, dof and expected muscle, where -1 covers two situations: a valid bone with no
// muscle on that dof, as in {5, 0}, and an argument out of range, as in bone 54 or -1 and dof 3 or
// -1.
TEST(HumanTrait, QueriesAnswerTheTableCases)
{
    struct Case
    {
        int bone, dof, muscle;
    } cases[] = {{5, 0, -1}, {5, 2, 23}, {27, 2, 56}, {27, 1, 57}, {43, 1, -1}, {43, 2, 78}, {0, 0, -1},
                 {1, 0, 20}, {1, 1, 19}, {1, 2, 18}, {24, 2, 52}, {53, 2, 91}, {54, 0, -1}, {-1, 0, -1}, {7, 3, -1}, {7, -1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.muscle, HumanTrait::MuscleFromBone(c.bone, c.dof)) << c.bone << " " << c.dof;
    EXPECT_EQ(27, HumanTrait::BoneFromMuscle(56));
    EXPECT_EQ(-1, HumanTrait::BoneFromMuscle(92));
    EXPECT_EQ(-1, HumanTrait::BoneFromMuscle(-1));
    // An index outside 0 to 91 reads as a zero limit, so a caller can't tell it from a real limit
    // of zero.
    EXPECT_EQ(0.0f, HumanTrait::GetMuscleDefaultMin(92));
    EXPECT_EQ(0.0f, HumanTrait::GetMuscleDefaultMax(-1));
    EXPECT_EQ(17, HumanTrait::GetParentBone(24));
    EXPECT_EQ(25, HumanTrait::GetParentBone(26));
    EXPECT_EQ(18, HumanTrait::GetParentBone(39));
    EXPECT_EQ(-1, HumanTrait::GetParentBone(0));
    EXPECT_EQ(-1, HumanTrait::GetParentBone(54));
    EXPECT_FALSE(HumanTrait::RequiredBone(8));
    EXPECT_FALSE(HumanTrait::RequiredBone(24));
    EXPECT_TRUE(HumanTrait::RequiredBone(10));
    EXPECT_EQ(15, HumanTrait::RequiredBoneCount());
    EXPECT_EQ(50.0f, HumanTrait::GetMuscleDefaultMax(25));
    EXPECT_EQ(-25.0f, HumanTrait::GetMuscleDefaultMin(53));
    EXPECT_EQ(-60.0f, HumanTrait::GetMuscleDefaultMin(19));  // Left Upper Leg In-Out: y of LeftUpperLeg
    // The index is 52 + 8 + 1 = 61. Finger muscles start at 52 and take four slots per finger, and
    // the spread is the second slot, as 53 is for the left thumb.
    EXPECT_EQ(-7.5f, HumanTrait::GetMuscleDefaultMin(52 + 4 * 2 + 1));  // Left Middle Spread
    EXPECT_EQ(92, HumanTrait::MuscleCount());
    EXPECT_EQ(54, HumanTrait::BoneCount());
}

// All 54 × 3 pairs are tried, and each hit must map back to the same bone and dof. The final count
// catches a muscle that no bone reaches (0) and one that two pairs claim (2).
TEST(HumanTrait, EveryMuscleBelongsToOneDoFOfOneBone)
{
    int seen[HumanTrait::kMuscleCount] = {};
    for (int bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        for (int dof = 0; dof < 3; ++dof)
        {
            const int muscle = HumanTrait::MuscleFromBone(bone, dof);
            if (muscle < 0)
                continue;
            // This has to stop the test, because the next line uses the value as an index into the
            // array.
            ASSERT_LT(muscle, HumanTrait::kMuscleCount);
            ++seen[muscle];
            EXPECT_EQ(bone, HumanTrait::BoneFromMuscle(muscle));
            EXPECT_EQ(dof, HumanTrait::DoFFromMuscle(muscle));
        }
    for (int m = 0; m < HumanTrait::kMuscleCount; ++m)
        EXPECT_EQ(1, seen[m]) << m;
}

TEST(HumanTrait, NameListsMatchTheReference)
{
    // The services built the lists at start; without them the lookups give null.
    ASSERT_NE(nullptr, HumanTrait::GetMuscleName(0));
    HumanTrait::CleanupNameLists();
    EXPECT_EQ(nullptr, HumanTrait::GetMuscleName(0));
    // Rebuilding here serves the lookups below and also leaves the lists in place for tests that
    // run later in the process.
    HumanTrait::InitializeNameLists();
    std::ifstream file(AnimationTestData("Human/names.txt"));
    int bones = 0, muscles = 0;
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream in(line);
        std::string kind;
        int id;
        in >> kind >> id;
        std::string name;
        // Names contain spaces, so the rest of the line is the name; reading with >> would stop at
        // "Left".
        std::getline(in >> std::ws, name);
        if (kind == "bone")
        {
            EXPECT_STREQ(name.c_str(), HumanTrait::GetBoneName(id));
            EXPECT_EQ(id, HumanTrait::FindBoneByName(name.c_str()));
            ++bones;
        }
        else
        {
            EXPECT_STREQ(name.c_str(), HumanTrait::GetMuscleName(id));
            ++muscles;
        }
    }
    // The totals also catch a file that did not open, since the loop would then run zero times and
    // check nothing.
    EXPECT_EQ(54, bones);
    EXPECT_EQ(92, muscles);
    EXPECT_STREQ("Left Thumb Spread", HumanTrait::GetMuscleName(53));
    EXPECT_STREQ("Left Little Distal", HumanTrait::GetBoneName(38));
    EXPECT_EQ(nullptr, HumanTrait::GetBoneName(54));
    // An unlisted name gives -1 and not 0, because 0 is a valid bone id.
    EXPECT_EQ(-1, HumanTrait::FindBoneByName("Left Thumb"));
    EXPECT_EQ(-1, HumanTrait::FindBoneByName("hips"));
}
