// The fuzz target's corpus through its probe: the seeds read cleanly, and every truncation and
// byte flip of them is read without harm (the sanitizer runs report any overrun).
#include "CameraFuzzing.h"

// The classes are registered by the test environment, as InitializeCameraFuzzing would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(CameraFuzzCorpus, SeedsReadCleanlyAndMutationsDoNoHarm)
{
    const fs::path folder = fs::path(QORVA_SOURCE_DIR) / "Runtime/Rendering/Tests/Data/Fuzz/camera";
    int seeds = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        // The three seeds the script writes read to their end; crash cases kept later need not.
        if (name == "streamed_le" || name == "streamed_be" || name == "typetree")
        {
            EXPECT_TRUE(ProbeCameraBytes(bytes.data(), bytes.size())) << name;
            ++seeds;
        }
        for (size_t cut = 0; cut < bytes.size(); cut += 7)
            ProbeCameraBytes(bytes.data(), cut);
        for (size_t at = 1; at < bytes.size(); at += 5)
        {
            std::vector<uint8_t> flipped = bytes;
            flipped[at] ^= 0xA5;
            ProbeCameraBytes(flipped.data(), flipped.size());
        }
    }
    EXPECT_EQ(3, seeds);
}
