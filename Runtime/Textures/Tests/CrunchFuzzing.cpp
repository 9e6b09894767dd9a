#include "Textures/Tests/CrunchFuzzing.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Textures/Crunch/CrunchDecoder.h"
#include "Textures/CrunchTranscoding.h"

#include <vector>

bool ProbeCrunchBytes(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return false;
    // An exact-size copy: any read past the end is a sanitizer report.
    std::vector<uint8_t> bytes(data, data + size);
    // The sizes, faces and levels the header claims (a 4 × 4 DXT1 texture when it does not parse), so
    // that the header checks and the level streams are both reached.
    CrnTextureInfo info = {};
    info.structSize = sizeof(CrnTextureInfo);
    int width = 4, height = 4, levels = 1, faces = 1;
    if (CrnGetTextureInfo(bytes.data(), uint32_t(size), &info))
        width = int(info.width), height = int(info.height), levels = int(info.levels), faces = int(info.faces);
    uint32_t byteCount = uint32_t(size);
    TextureFormat format = kTexFormatDXT1Crunched;
    uint8_t* out = DecrunchTextureData(bytes.data(), byteCount, format, levels, width, height, faces, kMemTempAlloc);
    if (out == nullptr)
        return false;
    // Touch every byte of the returned buffer.
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < byteCount; ++i)
        sink = sink ^ out[i];
    QORVA_FREE(kMemTempAlloc, out);
    return true;
}
