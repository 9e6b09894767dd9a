// The humanoid curve names against Data/HumanCurves/make_curve_names.py (zlib CRC-32), the index
// of a name's hash, and the two queries on muscle clips.
#include <gtest/gtest.h>

#include "Animation/Constants/HumanCurveNames.h"
#include "Animation/ClipMuscleConstant.h"
#include "AnimationTestSupport.h"
#include "Foundation/Hashes/CRC32.h"

#include <fstream>
#include <sstream>

TEST(HumanCurveNames, TableAndIndexMatchTheReference)
{
    // Built before the first lookup, since both directions, index to name and hash to index, are
    // checked below.
    BuildHumanCurveNameTable();
    std::ifstream file(AnimationTestData("HumanCurves/names.txt"));
    int lines = 0;
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream in(line);
        int index;
        std::string hex, name;
        in >> index >> hex;
        // Names contain spaces, so the rest of the line is taken after the index and the
        // hexadecimal hash.
        std::getline(in >> std::ws, name);
        EXPECT_STREQ(name.c_str(), GetHumanCurveName(index)) << index;
        EXPECT_EQ(index, FindHumanCurveIndex(uint32_t(std::stoul(hex, nullptr, 16)))) << name;
        ++lines;
    }
    // A file that fails to open gives no lines and so no failures in the loop; this count catches
    // it.
    EXPECT_EQ(kHumanCurveCount, lines);
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"MotionT.x", 0}, {"RootQ.w", 13}, {"LeftFootT.x", 14}, {"Spine Front-Back", 42},
                 {"LeftHand.Thumb.1 Stretched", 94}, {"RightShoulderTDOF.z", 154}, {"Left Thumb 1 Stretched", -1}, {"", -1}};
    // The spelling must match exactly: "LeftHand.Thumb.1 Stretched" is curve 94, while "Left Thumb
    // 1 Stretched" is not found.
    for (const auto& c : cases)
        EXPECT_EQ(c.index, FindHumanCurveIndex(ComputeStringCRC32(c.name))) << c.name;
    // 154 is the last index, so 155 is the first one out of range.
    EXPECT_EQ(nullptr, GetHumanCurveName(155));
}

TEST(HumanCurveNames, MotionCurvesAndCurveCount)
{
    BlobBlockMemory memory;
    ActiveBlobMemoryScope scope(memory);
    ClipMuscleConstant* clip = memory.Construct<ClipMuscleConstant>();
    EXPECT_FALSE(ClipHasMotionCurves(*clip));
    // No Clip is set yet, and the count has to cope with that.
    EXPECT_EQ(0u, GetClipCurveCount(*clip));
    clip->m_IndexArray[7] = 0;  // RootT.x only
    EXPECT_FALSE(ClipHasMotionCurves(*clip));
    // Motion curves occupy entries 0 to 6, so setting the last of them is enough, whereas entry 7
    // above was not.
    clip->m_IndexArray[6] = 3;  // MotionQ.w
    EXPECT_TRUE(ClipHasMotionCurves(*clip));
    Clip* runtime = memory.Construct<Clip>();
    clip->m_Clip.Set(runtime);
    runtime->m_StreamedClip.curveCount = 2;
    runtime->m_DenseClip.m_CurveCount = 3;
    const float constants[4] = {1, 2, 3, 4};
    runtime->m_ConstantClip.data.Assign(constants, 4, memory);
    // 2 streamed + 3 dense + 4 constant curves; the m_IndexArray entries add nothing.
    EXPECT_EQ(9u, GetClipCurveCount(*clip));
    // Constructed in the block's memory, so its destructor is called by hand, while memory still
    // exists.
    clip->~ClipMuscleConstant();
}
