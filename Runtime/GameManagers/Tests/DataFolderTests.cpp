/*
 * Builds small folder trees in a temporary directory and checks which folder is chosen as the data
 * folder for an executable path, then that the choice for the running program is kept. A separate
 * test feeds hand-made register values to the processor feature decoder. The folder search needs
 * no real executable, as the tests pass just its path.
 */
#include "GameManagers/DataFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class DataFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Root = fs::path(testing::TempDir()) / ("qorva_datafolder_" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root);
    }
    void TearDown() override { fs::remove_all(m_Root); }
    // Creates the parent folders too, so one call turns a candidate folder into a valid one.
    void MakeFile(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    QorvaStr Find(const char* exe) { return FindDataFolderForApplication((m_Root / exe).string().c_str()); }
    QorvaStr At(const char* folder) { return (m_Root / folder).string().c_str(); }
    fs::path m_Root;
};
}  // namespace

// The steps build on each other: each new folder outranks those already there, so Data is found
// first, then DataSource, then Game_Data. Adding them in the opposite order would prove nothing
// about the ranking.
TEST_F(DataFolderTest, SearchOrderAndMarkerFiles)
{
    EXPECT_EQ("", Find("Game.exe"));
    fs::create_directories(m_Root / "Game_Data" / "globalgamemanagers");  // a folder of that name is not enough
    EXPECT_EQ("", Find("Game.exe"));
    MakeFile(m_Root / "Data" / "globalgamemanagers");
    EXPECT_EQ(At("Data"), Find("Game.exe"));
    MakeFile(m_Root / "DataSource" / "data.qorva3d");
    EXPECT_EQ(At("DataSource"), Find("Game.exe"));
    MakeFile(m_Root / "Game_Data" / "data.qorva3d");
    EXPECT_EQ(At("Game_Data"), Find("Game.exe"));
    EXPECT_EQ(At("Game_Data"), Find("Game"));
    MakeFile(m_Root / "My.Game_Data" / "globalgamemanagers");
    EXPECT_EQ(At("My.Game_Data"), Find("My.Game.exe"));  // only the last extension goes
}

TEST_F(DataFolderTest, FirstAnswerIsKeptForTheRun)
{
    // Drops any answer kept from earlier so that the next call searches again; the release at the
    // end does the same for later tests.
    ReleaseDataFolderPath();
    const QorvaStr first = GetDataFolderPath();  // the test executable has no data folder
    EXPECT_EQ(FindDataFolder(), first);
    EXPECT_EQ(first, GetDataFolderPath());
    ReleaseDataFolderPath();
}

TEST(ProcessorFeatures, DecodedFromTheRegisters)
{
    const uint32_t kAvxOsxsave = (1u << 28) | (1u << 27);
    // XCR0 value 6 has the SSE and AVX state bits set, while 2 has just the SSE bit, which turns
    // every AVX feature off whatever the other registers say. In the fourth row the AVX2 bit is
    // set but ignored, because the highest leaf is 6 and leaf 7 does not exist.
    const struct
    {
        uint32_t maxLeaf, ecx1, edx1;
        uint64_t xcr0;
        uint32_t ebx7;
        bool sse2, sse3, avx, avx2, avx512, fma;
    } cases[] = {
        {7, kAvxOsxsave | 1 | (1u << 12), 1u << 26, 6, (1u << 5) | (1u << 16), true, true, true, true, true, true},
        {7, (1u << 28), 1u << 26, 6, (1u << 5), true, false, false, false, false, false},      // no OSXSAVE
        {7, kAvxOsxsave, 0, 2, (1u << 5) | (1u << 16), false, false, false, false, false, false},  // AVX state not saved
        {6, kAvxOsxsave, 0, 6, (1u << 5), false, false, true, false, false, false},          // no leaf 7
        {0, 0xffffffff, 0xffffffff, 6, 0xffffffff, false, false, false, false, false, false},  // no leaf 1
    };
    for (const auto& c : cases)
    {
        // Zeroed for each row, so a flag set by an earlier row cannot carry over.
        uint8_t f[kProcessorFeatureCount] = {};
        DecodeProcessorFeatures(c.maxLeaf, c.ecx1, c.edx1, c.xcr0, c.ebx7, f);
        EXPECT_EQ(1, f[kProcessorProbeDone]);
        EXPECT_EQ(c.sse2, f[kProcessorSSE2] != 0);
        EXPECT_EQ(c.sse3, f[kProcessorSSE3] != 0);
        EXPECT_EQ(c.avx, f[kProcessorAVX] != 0);
        EXPECT_EQ(c.avx2, f[kProcessorAVX2] != 0);
        EXPECT_EQ(c.avx512, f[kProcessorAVX512F] != 0);
        EXPECT_EQ(c.fma, f[kProcessorFMA] != 0);
    }
    // The probe ran during static initialisation; every x86-64 processor has SSE2.
    EXPECT_TRUE(HasProcessorFeature(kProcessorProbeDone));
    EXPECT_TRUE(HasProcessorFeature(kProcessorSSE2));
}
