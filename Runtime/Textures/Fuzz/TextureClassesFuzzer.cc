// libFuzzer target over the readers of the cube map, array, volume and sparse textures and of the
// sprite: the first byte chooses the class (bit 3: Sprite; else bits 1-2: 0 Cubemap,
// 1 Texture2DArray, 2 Texture3D, 3 SparseTexture) and the byte order (bit 0: big-endian); the rest
// is one streamed object, read, awoken (uploads go nowhere without a device) and destroyed.
// scripts/fuzz.sh texture_classes.
#include "Textures/Fuzz/TextureFuzzSupport.h"
#include "Textures/Cubemap.h"
#include "Textures/SparseTexture.h"
#include "Textures/Sprite.h"
#include "Textures/VolumeTextures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartTextureFuzzing();
    if (size < 1)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    const bool bigEndian = data[0] & 1;
    if (data[0] & 8)
    {
        ReadFuzzedTexture<Sprite>(bytes, bigEndian);
        return 0;
    }
    switch ((data[0] >> 1) & 3)
    {
        case 0:
            ReadFuzzedTexture<Cubemap>(bytes, bigEndian);
            break;
        case 1:
            ReadFuzzedTexture<Texture2DArray>(bytes, bigEndian);
            break;
        case 2:
            ReadFuzzedTexture<Texture3D>(bytes, bigEndian);
            break;
        default:
            ReadFuzzedTexture<SparseTexture>(bytes, bigEndian);
            break;
    }
    return 0;
}
