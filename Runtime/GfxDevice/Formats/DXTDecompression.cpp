/*
 * Turns DXT1, DXT3 and DXT5 blocks into RGBA32 pixels on the CPU. DecompressDXTImage picks a block
 * decoder by format, and DecodeImage runs it over the blocks in storage order, left to right and
 * row by row. The DXT3 and DXT5 decoders first expand the block's leading 8 bytes into 16 alpha
 * values; all three then share WriteColours, which builds a four-entry palette and looks each
 * pixel up in it. Nothing is kept between blocks, so a decoder can also be called for a single
 * one.
 */
#include "GfxDevice/Formats/DXTDecompression.h"

#include "Foundation/Log/Log.h"

#include <cstring>

namespace
{
// Red takes the lowest byte and alpha the highest. Nothing is masked, so a component above 255
// would spill into its neighbour.
inline uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// The four colours of a colour block; fourColours forces the opaque four-colour mode (DXT3, DXT5).
inline void ColourPalette(const uint8_t* block, bool fourColours, uint32_t palette[4])
{
    // The endpoints are little-endian 16-bit words: 5 bits of red on top, then 6 of green and 5 of
    // blue.
    const uint32_t c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
    const uint32_t c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
    // Widening repeats a field's top bits in the freed low bits so that full scale stays full
    // scale: red 31 gives 248 | 7 = 255, where a plain shift would stop at 248.
    const uint32_t r0 = ((c0 >> 11) << 3) | (c0 >> 13), g0 = (((c0 >> 5) & 63) << 2) | ((c0 >> 9) & 3),
                   b0 = ((c0 & 31) << 3) | ((c0 >> 2) & 7);
    const uint32_t r1 = ((c1 >> 11) << 3) | (c1 >> 13), g1 = (((c1 >> 5) & 63) << 2) | ((c1 >> 9) & 3),
                   b1 = ((c1 & 31) << 3) | ((c1 >> 2) & 7);
    palette[0] = Rgba(r0, g0, b0, 255);
    palette[1] = Rgba(r1, g1, b1, 255);
    // The raw words are compared, not the widened colours. In DXT1 their order selects the mode,
    // and equal endpoints fall into the three-colour one.
    if (fourColours || c0 > c1)
    {
        // Weights of 2:1 and 1:2, rounded down: reds of 255 and 0 give 170 and 85.
        palette[2] = Rgba((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
        palette[3] = Rgba((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
    }
    else
    {
        palette[2] = Rgba((r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, 255);
        palette[3] = 0;
    }
}

// Writes the 16 pixels of a colour block; alpha, when given, replaces each pixel's alpha.
inline void WriteColours(const uint8_t* block, bool fourColours, const uint32_t* alpha, uint32_t* destination, int stride)
{
    uint32_t palette[4];
    ColourPalette(block, fourColours, palette);
    // The palette arrives with alpha 255; clearing it lets the OR below yield exactly the caller's
    // value, which must already sit in the top byte.
    if (alpha != nullptr)
        for (int i = 0; i < 4; ++i)
            palette[i] &= 0x00FFFFFF;
    for (int row = 0; row < 4; ++row)
    {
        // One byte holds a row, two bits per pixel with the leftmost pixel lowest; the final shift
        // by 6 leaves just two bits and needs no mask.
        const uint32_t indices = block[4 + row];
        uint32_t* out = destination + row * stride;
        if (alpha == nullptr)
        {
            out[0] = palette[indices & 3];
            out[1] = palette[(indices >> 2) & 3];
            out[2] = palette[(indices >> 4) & 3];
            out[3] = palette[indices >> 6];
        }
        else
        {
            const uint32_t* a = alpha + row * 4;
            out[0] = palette[indices & 3] | a[0];
            out[1] = palette[(indices >> 2) & 3] | a[1];
            out[2] = palette[(indices >> 4) & 3] | a[2];
            out[3] = palette[indices >> 6] | a[3];
        }
    }
}

template<void (*DecodeBlock)(const uint8_t*, uint32_t*, int), int BlockBytes>
void DecodeImage(int width, int height, const uint8_t* source, int stride, uint32_t* destination)
{
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by)
    {
        // The stride counts pixels, not bytes. The source pointer runs on from one block row to
        // the next, so blocks must be packed without gaps.
        uint32_t* row = destination + size_t(by) * 4 * stride;
        for (int bx = 0; bx < blocksX; ++bx, source += BlockBytes)
            DecodeBlock(source, row + bx * 4, stride);
    }
}
}  // namespace

void DecodeDXT1Block(const uint8_t* block, uint32_t* destination, int stride)
{
    WriteColours(block, false, nullptr, destination, stride);
}

void DecodeDXT3Block(const uint8_t* block, uint32_t* destination, int stride)
{
    uint32_t alpha[16];
    // Two pixels share a byte, the even one in the low nibble. Multiplying by 17 spreads 0..15
    // over 0..255: 8 becomes 136 and 15 becomes 255.
    for (int pixel = 0; pixel < 16; ++pixel)
        alpha[pixel] = (((block[pixel >> 1] >> ((pixel & 1) * 4)) & 15) * 17) << 24;
    WriteColours(block + 8, true, alpha, destination, stride);
}

void DecodeDXT5Block(const uint8_t* block, uint32_t* destination, int stride)
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t ramp[8] = {a0, a1};
    // The order of the endpoints selects the ramp: six blends between them, or four blends plus
    // fixed 0 and 255.
    if (a0 > a1)
    {
        // Adding 3 before dividing by 7 rounds to nearest: endpoints 255 and 0 give ramp[2] = (6 *
        // 255 + 3) / 7 = 219.
        for (uint32_t i = 1; i <= 6; ++i)
            ramp[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    }
    else
    {
        for (uint32_t i = 1; i <= 4; ++i)
            ramp[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        ramp[6] = 0;
        ramp[7] = 255;
    }
    // Sixteen 3-bit indices, little-endian, the first pixel in the lowest bits.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    uint32_t alpha[16];
    for (int pixel = 0; pixel < 16; ++pixel)
        alpha[pixel] = ramp[(bits >> (3 * pixel)) & 7] << 24;
    WriteColours(block + 8, true, alpha, destination, stride);
}

bool DecompressDXTImage(TextureFormat format, int width, int height, const uint8_t* source, int destinationWidth,
                        int /*destinationHeight*/, uint32_t* destination)
{
    switch (format)
    {
        case kTexFormatDXT1: DecodeImage<&DecodeDXT1Block, 8>(width, height, source, destinationWidth, destination); return true;
        case kTexFormatDXT3: DecodeImage<&DecodeDXT3Block, 16>(width, height, source, destinationWidth, destination); return true;
        case kTexFormatDXT5: DecodeImage<&DecodeDXT5Block, 16>(width, height, source, destinationWidth, destination); return true;
        default: return false;
    }
}

bool DecompressDXTImage(TextureFormat format, int width, int height, const uint8_t* source, int destinationWidth,
                        int destinationHeight, uint32_t* destination, int /*unused*/)
{
    return DecompressDXTImage(format, width, height, source, destinationWidth, destinationHeight, destination);
}

void PrintUnsupportedFormatWarning(TextureFormat format)
{
    // These ranges compare raw enum values, so renumbering TextureFormat would make them print the
    // wrong family.
    if (format >= 10 && format <= 12)
        printf_console("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (format == 28 || format == 29)
        printf_console("WARNING: Crunch texture format is not supported, decompressing texture\n");
    else if (format >= 30 && format <= 33)
        printf_console("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (format == 34)
        printf_console("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (format == 35 || format == 36)
        printf_console("WARNING: ATC texture format is not supported, decompressing texture\n");
    else if (format >= 41 && format <= 44)
        printf_console("WARNING: EAC texture format is not supported, decompressing texture\n");
    else if (format >= 45 && format <= 47)
        printf_console("WARNING: ETC2 texture format is not supported, decompressing texture\n");
    else if (format >= 48 && format <= 59)
        printf_console("WARNING: ASTC texture format is not supported, decompressing texture\n");
    else
        printf_console("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}
