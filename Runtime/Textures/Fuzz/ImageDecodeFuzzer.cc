// libFuzzer target over DecodeMemoryImageIntoTexture (PNG and JPEG bytes, or anything else, which
// gives the question mark), into a fresh texture and into one that is mipmapped and DXT-compressed.
// scripts/fuzz.sh image_decode.
//
// A load does work in proportion to the size its header declares, not to the bytes given: a
// truncated JPEG is decoded at its header's size with the missing part filled, and the compressing
// load then builds and compresses the whole mip chain. A 530-byte JPEG declaring 15661 x 2334 takes
// 4 s in an optimised build and over 30 s under the sanitizers, all of it legitimate. Inputs whose
// header declares more than kMaxDecodedPixels are therefore read up to their header only; the
// size checks of larger images stay covered by the unit tests.
#include "GfxDevice/GraphicsCaps.h"
#include "Textures/Fuzz/TextureFuzzSupport.h"
#include "Textures/ImageDecoding.h"
#include "Textures/Texture2D.h"

#include <cstdint>

namespace
{
const uint64_t kMaxDecodedPixels = uint64_t(1) << 20;

// True when the bytes would make the load decode an image of more than kMaxDecodedPixels pixels.
bool DeclaresTooManyPixels(const uint8_t* data, size_t size)
{
    if (size == 0 || (data[0] != 0xFF && data[0] != 0x89))
        return false;
    ImageDecoder::MemorySource source = {data, size};
    JPEGDecoder jpeg;
    PNGDecoder png;
    ImageDecoder& decoder = data[0] == 0xFF ? static_cast<ImageDecoder&>(jpeg) : static_cast<ImageDecoder&>(png);
    if (!decoder.Open(&source, &ImageDecoder::ReadMemory))
        return false;
    return uint64_t(uint32_t(decoder.GetWidth())) * uint64_t(uint32_t(decoder.GetHeight())) > kMaxDecodedPixels;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartTextureFuzzing();
    GetGraphicsCapabilities().hasDXTSupport = true;
    if (DeclaresTooManyPixels(data, size))
        return 0;
    Texture2D* plain = NewObject<Texture2D>();
    DecodeMemoryImageIntoTexture(*plain, data, size, kLoadImageUncompressed, false);
    DestroySingleObject(plain);
    Texture2D* compressed = NewObject<Texture2D>();
    compressed->InitTexture(4, 4, kTexFormatDXT5, Texture2D::kMipmapMask, 1, -1, 0);
    DecodeMemoryImageIntoTexture(*compressed, data, size, kLoadImageDXTCompressDithered, true);
    DestroySingleObject(compressed);
    return 0;
}
