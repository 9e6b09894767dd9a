#include "Textures/DXTCompression.h"

#include <cstring>

#define STB_DXT_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_dxt.h>
#pragma GCC diagnostic pop

// stb_dxt 1.12 keeps its tables constant, so there is nothing to set up before the first block and
// any number of threads may compress at once.

void CompressImageToDXT(int width, int height, const uint8_t* source, uint8_t* destination, bool dxt5, bool highQuality)
{
    if (width < 1 || height < 1 || source == nullptr || destination == nullptr)
        return;
    const int mode = highQuality ? STB_DXT_DITHER : STB_DXT_NORMAL;
    const size_t stride = size_t(width) * 4;
    uint8_t block[16 * 4];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = height - y < 4 ? height - y : 4;
        for (int x = 0; x < width; x += 4)
        {
            const int columns = x + 3 < width ? 4 : width - x;
            for (int row = 0; row < rows; ++row)
            {
                uint8_t* out = block + row * 16;
                std::memcpy(out, source + (y + row) * stride + size_t(x) * 4, size_t(columns) * 4);
                // Missing columns: 1 column fills all four, 2 repeat as 0 1 0 1, 3 as 0 1 2 1.
                if (columns == 1)
                    for (int c = 1; c < 4; ++c)
                        std::memcpy(out + c * 4, out, 4);
                else if (columns == 2)
                    std::memcpy(out + 8, out, 8);
                else if (columns == 3)
                    std::memcpy(out + 12, out + 4, 4);
            }
            // Missing rows repeat from the bottom of the block: 1 row → 0 0 0 0, 2 → 0 1 0 1, 3 → 0 1 2 0.
            if (rows == 1)
                for (int r = 1; r < 4; ++r)
                    std::memcpy(block + r * 16, block, 16);
            else if (rows == 2)
                std::memcpy(block + 32, block, 32);
            else if (rows == 3)
                std::memcpy(block + 48, block, 16);
            if (!dxt5)
                for (int i = 0; i < 16; ++i)
                    block[i * 4 + 3] = 255;  // DXT1 ignores alpha: the compressor's constancy test reads it
            stb_compress_dxt_block(destination, block, dxt5 ? 1 : 0, mode);
            destination += dxt5 ? 16 : 8;
        }
    }
}
