// libFuzzer target over the Texture2D readers: the input is one streamed "Texture2D" object, read in
// the byte order its first byte chooses (even: little-endian, odd: big-endian, from the second byte
// on), then awoken (uploads go nowhere without a device) and destroyed. scripts/fuzz.sh texture2d.
#include "Textures/Fuzz/TextureFuzzSupport.h"
#include "Textures/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartTextureFuzzing();
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    ReadFuzzedTexture<Texture2D>(bytes, data[0] & 1);
    return 0;
}
