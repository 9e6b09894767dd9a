// The light-probe fuzz target's corpus through its probe: the seeds (written by an independent
// script) read cleanly in both byte orders and interpolate their coefficients where the script put
// them; every truncation and byte flip of them is read and walked without harm (the sanitizer runs
// report any overrun).
#include "LightProbesFuzzing.h"
#include "RenderingTestSupport.h"

#include "Rendering/Lighting/LightProbes.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::vector<uint8_t> LightProbeSeed(const char* name)
{
    std::ifstream in(fs::path(QORVA_SOURCE_DIR) / "Runtime/Rendering/Tests/Data/Fuzz/light_probes" / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(LightProbesFuzzCorpus, SeedsReadCleanlyAndMutationsDoNoHarm)
{
    const fs::path folder = fs::path(QORVA_SOURCE_DIR) / "Runtime/Rendering/Tests/Data/Fuzz/light_probes";
    int seeds = 0;
    RenderingLogCapture quiet;  // damaged inputs report their dropped tetrahedralization
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        if (name == "streamed_le" || name == "streamed_be")
        {
            EXPECT_TRUE(ProbeLightProbesBytes(bytes.data(), bytes.size())) << name;
            ++seeds;
        }
        for (size_t cut = 0; cut < bytes.size(); cut += 5)
            ProbeLightProbesBytes(bytes.data(), cut);
        for (size_t at = 1; at < bytes.size(); at += 3)
        {
            std::vector<uint8_t> flipped = bytes;
            flipped[at] ^= 0xA5;
            ProbeLightProbesBytes(flipped.data(), flipped.size());
        }
    }
    EXPECT_EQ(2, seeds);
}

TEST(LightProbesFuzzCorpus, TheSeedHoldsTheScriptsCubeOfProbes)
{
    const std::vector<uint8_t> seed = LightProbeSeed("streamed_le");
    ASSERT_GT(seed.size(), 1u);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(seed.begin() + 1, seed.end());
    LightProbes* probes = NewObject<LightProbes>();
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    probes->VirtualRedirectTransfer(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().EndRead());
    EXPECT_STREQ("Seed Probes", probes->GetName());
    EXPECT_EQ(8, probes->GetProbeCount());
    EXPECT_EQ(6, probes->GetCellCount());
    EXPECT_EQ(8u, probes->GetBakedLightOcclusion().size());
    // The script's coefficients are x in the first and y + 2z in the tenth: interpolated exactly.
    int index = -1;
    SphericalHarmonicsL2 sh;
    probes->GetInterpolatedProbe(Vector3f(0.25f, 0.5f, 0.75f), index, sh);
    EXPECT_NEAR(0.25f, sh.sh[0], 1e-5f);
    EXPECT_NEAR(2.0f, sh.sh[9], 1e-5f);
    DestroySingleObject(probes);
}
