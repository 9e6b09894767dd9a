// libFuzzer target over DecrunchTextureData: the input is a crunch file, transcoded with the size,
// face and level counts its own header claims (and, for headers that do not parse, a 4 × 4 DXT1
// texture), so both the header checks and the level streams are reached. Not part of the build
// (.cc is not globbed); scripts/fuzz.sh crunch runs it where the fuzz targets are wired, else:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -IRuntime Runtime/Textures/Fuzz/CrunchFuzzer.cc \
//     $(find Runtime/Textures Runtime/Foundation -name '*.cpp' -not -path '*/Tests/*') \
//     Runtime/Math/ColorUtility.cpp Runtime/Math/ColorSpaceConversion.cpp -lrt -ldw -o crunch_fuzzer
//   ./crunch_fuzzer -close_fd_mask=3 -max_total_time=60 Runtime/Textures/Tests/Data/Fuzz/crunch
#include "Foundation/Memory/MemoryManager.h"
#include "Textures/Crunch/CrunchDecoder.h"
#include "Textures/CrunchTranscoding.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        InitializeMemoryManager();
        return true;
    }();
    (void)started;
    if (size > (1u << 24))
        return 0;
    // An exact-size copy: any read past the end is a sanitizer report.
    std::vector<uint8_t> bytes(data, data + size);
    CrnTextureInfo info = {};
    info.structSize = sizeof(CrnTextureInfo);
    int width = 4, height = 4, levels = 1, faces = 1;
    if (CrnGetTextureInfo(bytes.data(), uint32_t(size), &info))
        width = int(info.width), height = int(info.height), levels = int(info.levels), faces = int(info.faces);
    uint32_t byteCount = uint32_t(size);
    TextureFormat format = kTexFormatDXT1Crunched;
    uint8_t* out = DecrunchTextureData(bytes.data(), byteCount, format, levels, width, height, faces, kMemTempAlloc);
    if (out != nullptr)
    {
        // Touch every byte of the returned buffer.
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < byteCount; ++i)
            sink = sink ^ out[i];
        QORVA_FREE(kMemTempAlloc, out);
    }
    return 0;
}
