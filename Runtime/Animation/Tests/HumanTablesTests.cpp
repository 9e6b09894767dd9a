// The humanoid tables: their own queries (edge cases as one table), the default masses and axes
// records, and every HumanTrait answer against Data/Human/make_trait_table.py, an independent
// transcription of the tables.
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanTables.h"
#include "Animation/HumanTrait.h"
#include "AnimationTestSupport.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Numbers are compared as text, so the format has to match the script's: six significant digits,
// no trailing zeros. Negative zero equals zero in the test below and so prints "0" instead of
// "-0".
std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", double(v));
    return v == 0.0f ? "0" : text;
}

// Every answer, in the lines the script writes (and the demo logs with "-human-trait").
std::vector<std::string> TraitAnswers()
{
    // The order of the lines is part of the contract, because the test compares them with the
    // script's file by index. Adding a line here means adding it at the same place there.
    std::vector<std::string> lines;
    char line[256];
    std::snprintf(line, sizeof(line), "counts muscles %d bones %d required %d", HumanTrait::MuscleCount(), HumanTrait::BoneCount(),
                  HumanTrait::RequiredBoneCount());
    lines.push_back(line);
    for (int b = 0; b < HumanTrait::BoneCount(); ++b)
    {
        std::snprintf(line, sizeof(line), "bone %d '%s' parent %d required %s muscles %d %d %d", b, HumanTrait::GetBoneName(b),
                      HumanTrait::GetParentBone(b), HumanTrait::RequiredBone(b) ? "True" : "False", HumanTrait::MuscleFromBone(b, 0),
                      HumanTrait::MuscleFromBone(b, 1), HumanTrait::MuscleFromBone(b, 2));
        lines.push_back(line);
    }
    for (int m = 0; m < HumanTrait::MuscleCount(); ++m)
        lines.push_back("muscle " + std::to_string(m) + " '" + HumanTrait::GetMuscleName(m) + "' bone " +
                        std::to_string(HumanTrait::BoneFromMuscle(m)) + " min " + Number(HumanTrait::GetMuscleDefaultMin(m)) +
                        " max " + Number(HumanTrait::GetMuscleDefaultMax(m)));
    // One index below and one above the valid bones. These lines leave the name out, so
    // GetBoneName is not called with an index outside its range.
    for (int b : {-1, 54})
    {
        std::snprintf(line, sizeof(line), "bone %d parent %d required %s muscles %d %d %d", b, HumanTrait::GetParentBone(b),
                      HumanTrait::RequiredBone(b) ? "True" : "False", HumanTrait::MuscleFromBone(b, 0), HumanTrait::MuscleFromBone(b, 1),
                      HumanTrait::MuscleFromBone(b, 2));
        lines.push_back(line);
    }
    for (int m : {-1, 92})
        lines.push_back("muscle " + std::to_string(m) + " bone " + std::to_string(HumanTrait::BoneFromMuscle(m)) + " min " +
                        Number(HumanTrait::GetMuscleDefaultMin(m)) + " max " + Number(HumanTrait::GetMuscleDefaultMax(m)));
    // A valid bone with a dof just outside 0 to 2, on either side.
    for (auto [b, d] : {std::pair<int, int>{0, 3}, {1, -1}})
        lines.push_back("muscle of bone " + std::to_string(b) + " dof " + std::to_string(d) + ": " +
                        std::to_string(HumanTrait::MuscleFromBone(b, d)));
    return lines;
}
}  // namespace

TEST(HumanTables, QueriesAnswerTheEdgeCases)
{
    // Covers the ways to get -1: the hips, which have no muscles, a dof that a bone does not use,
    // an index outside the body bones (24 is the first finger bone), and a dof outside 0 to 2.
    struct MuscleCase
    {
        int bone, dof, muscle;
    } muscles[] = {{kHips, 0, -1}, {kHips, 1, -1}, {kHips, 2, -1}, {kLeftLowerLeg, 1, -1}, {24, 0, -1}, {kSpine, 3, -1},
                   {-1, 0, -1}, {kSpine, -1, -1}, {kLeftUpperLeg, 2, 18}, {kRightHand, 1, 51}};
    for (const MuscleCase& c : muscles)
        EXPECT_EQ(c.muscle, HumanMuscleFromBone(c.bone, c.dof)) << c.bone << " " << c.dof;
    EXPECT_EQ(kRightHand, HumanBoneFromMuscle(51));
    // Body muscles end at 51; 52 is the first hand muscle in the full numbering.
    EXPECT_EQ(-1, HumanBoneFromMuscle(52));

    // Each finger has three bones and four muscles: two on the first bone (dof 2, then dof 1) and
    // one on each of the others. Bone 13 is the second bone of finger 4, so its muscle is 4 * 4 +
    // 2 = 18.
    struct HandCase
    {
        int handBone, dof, muscle;
    } hands[] = {{0, 2, 0}, {0, 1, 1}, {0, 0, -1}, {4, 2, 6}, {4, 1, -1}, {14, 2, 19}, {13, 2, 18}};
    for (const HandCase& c : hands)
        EXPECT_EQ(c.muscle, HandMuscleFromBone(c.handBone, c.dof)) << c.handBone << " " << c.dof;
    const int fingerBones[kHandMuscleCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};
    for (int m = 0; m < kHandMuscleCount; ++m)
        EXPECT_EQ(fingerBones[m], HandBoneFromMuscle(m)) << m;

    // The casts give the list a single element type, which a braced list in a range-for needs once
    // plain numbers are mixed in.
    for (int bone : {int(kChest), int(kNeck), int(kLeftShoulder), int(kRightShoulder), int(kLeftToes), int(kRightToes), int(kLeftEye),
                     int(kRightEye), int(kJaw), 24, -1})
        EXPECT_FALSE(IsRequiredHumanBone(bone)) << bone;
    // The list above only shows which bones are optional; the count also catches a bone that
    // wrongly stopped being required.
    int required = 0;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        required += IsRequiredHumanBone(bone) ? 1 : 0;
    EXPECT_EQ(kHumanRequiredBoneCount, required);

    EXPECT_EQ(-1, TDoFBone(7));
    EXPECT_EQ(-1, TDoFBone(-1));
    EXPECT_EQ(kSpine, TDoFBone(0));
    EXPECT_EQ(kRightShoulder, TDoFBone(6));
    EXPECT_EQ(kChest, TDoFReferenceBone(6));
    EXPECT_EQ(kHips, TDoFReferenceBone(3));

    // In the full numbering the left hand has bones 24 to 38 and the right hand 39 to 53. The
    // first bone of a finger hangs from the hand, the later ones from the bone before, and
    // anything outside 0 to 53 answers -1.
    struct ParentCase
    {
        int bone, parent;
    } parents[] = {{kJaw, kHead}, {24, kLeftHand}, {39, kRightHand}, {53, 52}, {26, 25}, {kHips, -1}, {54, -1}, {-1, -1}};
    for (const ParentCase& c : parents)
        EXPECT_EQ(c.parent, HumanFullBoneParent(c.bone)) << c.bone;

    int top, middle, end;
    GoalChain(3, top, middle, end);
    EXPECT_EQ(kRightUpperArm, top);
    EXPECT_EQ(kRightLowerArm, middle);
    EXPECT_EQ(kRightHand, end);
    EXPECT_EQ(kLeftFoot, GoalBone(0));
}

TEST(HumanTables, MassesAndDefaultAxesRecords)
{
    // A sum of floats can be off by rounding, so it gets a tolerance; the table entries below are
    // plain constants and are compared exactly.
    EXPECT_FLOAT_EQ(82.5f, HumanBoneDefaultMassSum());
    EXPECT_EQ(24.0f, HumanBoneDefaultMass(kChest));
    EXPECT_EQ(0.0f, HumanBoneDefaultMass(kJaw));
    // The range of muscle 36 ("Left Arm Down-Up", dof 2 of LeftUpperArm) and 21.
    EXPECT_EQ(-60.0f, GetHumanBoneDefaultAxes(kLeftUpperArm).min[2]);
    EXPECT_EQ(100.0f, GetHumanBoneDefaultAxes(kLeftUpperArm).max[2]);
    EXPECT_EQ(-80.0f, GetHumanBoneDefaultAxes(kLeftLowerLeg).min[2]);
    EXPECT_EQ(80.0f, GetHumanBoneDefaultAxes(kLeftLowerLeg).max[2]);
    EXPECT_EQ(0.839f, GetHumanBoneDefaultAxes(kRightLowerLeg).preQ[0]);
    EXPECT_EQ(-1.0f, GetHumanBoneDefaultAxes(kRightLowerLeg).sgn[0]);
    EXPECT_EQ(-2, GetHumanBoneDefaultAxes(kRightFoot).axisCode);
    EXPECT_EQ(2, GetHumanBoneDefaultAxes(kHead).axisCode);
    EXPECT_EQ(-7.5f, GetHandBoneDefaultAxes(9).min[1]);
    EXPECT_EQ(-1.0f, GetHandBoneDefaultAxes(9).sgn[3]);
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
    {
        EXPECT_EQ(1, GetHumanBoneDefaultAxes(b).type) << b;
        // The pre rotations are stored with w = 1 and not at unit length: the right lower leg
        // above has x = 0.839. Code that uses one as a rotation has to normalise it.
        EXPECT_EQ(1.0f, GetHumanBoneDefaultAxes(b).preQ[3]) << b;
        EXPECT_EQ(1.0f, GetHumanBoneDefaultAxes(b).sgn[3]) << b;
    }
    for (int k = 0; k < kHandBoneCount; ++k)
    {
        EXPECT_EQ(1, GetHandBoneDefaultAxes(k).type) << k;
        EXPECT_EQ(0, GetHandBoneDefaultAxes(k).axisCode) << k;
    }
    // Every body muscle lies on one dof of one bone, and the muscle-to-bone table agrees.
    for (int m = 0; m < kHumanBodyMuscleCount; ++m)
    {
        const int bone = HumanBoneFromMuscle(m);
        // Counts the dofs that lead back to this muscle. Zero means the two tables disagree, more
        // than one that a muscle is listed twice on the bone.
        int found = 0;
        for (int d = 0; d < 3; ++d)
            found += HumanMuscleFromBone(bone, d) == m ? 1 : 0;
        EXPECT_EQ(1, found) << m;
    }
}

TEST(HumanTables, EveryHumanTraitAnswerMatchesTheIndependentTable)
{
    HumanTrait::InitializeNameLists();
    std::ifstream file(AnimationTestData("Human/trait_table.txt"));
    std::vector<std::string> expected;
    for (std::string line; std::getline(file, line);)
        expected.push_back(line);
    const std::vector<std::string> answers = TraitAnswers();
    // One line of counts, 54 bones, 92 muscles and 6 out-of-range queries make 153. A data file
    // that cannot be opened gives an empty list and fails here, before the loop could pass without
    // comparing anything.
    ASSERT_EQ(153u, expected.size());
    ASSERT_EQ(expected.size(), answers.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], answers[i]) << i;
}
