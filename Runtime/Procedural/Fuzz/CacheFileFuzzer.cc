// The cache-file reader over any bytes: the input is written as one output's cache file and read
// with the header check, then in full (the chain size, the block decoding) for an RGBA and a DXT5
// record. scripts/fuzz.sh procedural_cache_file.
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Procedural/ProceduralGenerationData.h"
#include "Procedural/SubstanceSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string Folder()
{
    static std::string folder;
    if (folder.empty())
    {
        StartFuzzing();
        char pattern[] = "/tmp/procedural_cache_fuzz_XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    }
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = Folder();
    const std::string path = folder + "/7.cache";
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    ProceduralGenerationData generation;
    for (int format : {4, 12})
    {
        ProceduralTextureOutputRecord record;
        record.textureInstanceID = 5;
        record.substanceTextureUID = uint64_t(7) << 32;
        record.generatedFormat = format;
        SubstanceCollectedOutputs outputs;
        QorvaStr written;
        generation.ReadCacheFile(folder.c_str(), written, outputs, record, true);
        generation.ReadCacheFile(folder.c_str(), written, outputs, record, false);
        for (auto& entry : outputs)
            SubstanceSystem::OnFree(entry.second.buffer);
    }
    std::remove(path.c_str());
    return 0;
}
