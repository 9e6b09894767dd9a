// The fuzz target's corpus through its probe: the seeds read cleanly and equal what the engine
// writes now, and every truncation and byte flip of them is read without harm (the sanitizer runs
// report any overrun). QORVA_WRITE_PARTICLE_SEEDS=1 writes the seeds afresh.
#include "Particles/Tests/ParticleSystemFuzzing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

// The test registers no classes itself. The seeds are built from live engine objects, so the
// process running it must have set up the class registry first.
TEST(ParticleSystemFuzzCorpus, SeedsReadCleanlyAndMutationsDoNoHarm)
{
    const fs::path folder = fs::path(QORVA_SOURCE_DIR) / "Runtime/Particles/Tests/Data/Fuzz/particle_system";
    dynamic_array<uint8_t> le, be, tree, rendererLE, rendererBE, rendererTree;
    MakeParticleSystemSeeds(le, be, tree);
    MakeParticleRendererSeeds(rendererLE, rendererBE, rendererTree);
    const std::pair<const char*, dynamic_array<uint8_t>*> seeds[] = {{"streamed_le", &le},
                                                                     {"streamed_be", &be},
                                                                     {"typetree", &tree},
                                                                     {"renderer_streamed_le", &rendererLE},
                                                                     {"renderer_streamed_be", &rendererBE},
                                                                     {"renderer_typetree", &rendererTree}};
    // Writing comes before reading, so a run that refreshes the seeds also checks the new files.
    // Each stream closes at the end of its pass. The folder must already exist, since ofstream
    // creates none.
    if (std::getenv("QORVA_WRITE_PARTICLE_SEEDS") != nullptr)
        for (const auto& seed : seeds)
        {
            std::ofstream out(folder / seed.first, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.second->data()), std::streamsize(seed.second->size()));
        }
    int found = 0;
    // Each file in the folder is cut and flipped, but only the six named seeds must also read
    // cleanly and match.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        for (const auto& seed : seeds)
            if (name == seed.first)
            {
                EXPECT_TRUE(ProbeParticleSystemBytes(bytes.data(), bytes.size())) << name;
                EXPECT_EQ(std::vector<uint8_t>(seed.second->begin(), seed.second->end()), bytes) << name << " is not what the engine writes";
                ++found;
            }
        // About 150 cuts and 150 flips per file, spread over it.
        const size_t stride = std::max<size_t>(bytes.size() / 150, 3);
        // The first cut is 0, the empty input. A 1500-byte file has stride 10 and so 150 cuts; at
        // 300 bytes the minimum stride of 3 gives 100. Results are ignored, as damaged input may
        // fail to read.
        for (size_t cut = 0; cut < bytes.size(); cut += stride)
            ProbeParticleSystemBytes(bytes.data(), cut);
        // Starting at 1 spares the selector byte, so a flipped input still goes to the same
        // reader.
        for (size_t at = 1; at < bytes.size(); at += stride + 1)
        {
            std::vector<uint8_t> flipped = bytes;
            flipped[at] ^= 0xA5;
            ProbeParticleSystemBytes(flipped.data(), flipped.size());
        }
    }
    // Without this count a missing seed file would merely skip its comparison and the test would
    // pass.
    EXPECT_EQ(6, found);
}
