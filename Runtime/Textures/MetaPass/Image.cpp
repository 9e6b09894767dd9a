/*
 * Prepares a rendered 32-bit image for a caller's buffer, either as a plain row-by-row copy or
 * after dilation and halving. ExtractPixels32 checks the arguments, picks the path and, for the
 * clean-up, hands a working Image to DilateAndDownsamplePixels. That function goes back and forth
 * between the image's own pixels and one scratch buffer: a step reads the former, writes the
 * latter and copies the result back. Dilation runs before halving, so averages at the border of a
 * covered area see colours already filled in.
 */
#include "Textures/MetaPass/Image.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// One dilation pass from `source` into `target` (same size).
void DilateOnce(const uint8_t* source, uint8_t* target, int width, int height, const float* pixelValues)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t index = static_cast<size_t>(y) * width + x;
            const uint8_t* self = source + index * 4;
            uint8_t* out = target + index * 4;
            // Copied first so that the early exits below leave a finished pixel in `target`, whose
            // memory is otherwise unset.
            std::memcpy(out, self, 4);
            if (self[3] != 0)
                continue;
            double sum[3] = {0, 0, 0};
            double weightSum = 0;
            double coverageSum = 0;
            int covered = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t n = static_cast<size_t>(ny) * width + nx;
                    // Neighbours come from `source`, not `target`, so pixels filled in this pass
                    // do not feed each other and the covered area grows by at most one pixel a
                    // pass.
                    const uint8_t* neighbour = source + n * 4;
                    if (neighbour[3] == 0)
                        continue;
                    double weight = neighbour[3];
                    // The value scales the colour weight but not the coverage sum. Negative values
                    // count as 0, and a pixel whose neighbours add up to no weight stays
                    // uncovered.
                    if (pixelValues != nullptr)
                        weight *= std::max(0.0f, pixelValues[n]);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += neighbour[c] * weight;
                    weightSum += weight;
                    coverageSum += neighbour[3];
                    ++covered;
                }
            if (covered == 0 || weightSum <= 0)
                continue;
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::min(255.0, sum[c] / weightSum));
            // A counted neighbour has a coverage of at least 1, so the mean is at least 1 as well
            // and the next pass takes this pixel as covered. Neighbours of 255 and 100 give 177.
            out[3] = static_cast<uint8_t>(coverageSum / covered);
        }
}
}

void DilateAndDownsamplePixels(ImageReference& image, int halvings, int passes, uint32_t* destination, const float* pixelValues)
{
    int width = image.GetWidth();
    int height = image.GetHeight();
    if (destination == nullptr || image.GetImageData() == nullptr || width <= 0 || height <= 0 ||
        GetBytesFromTextureFormat(image.GetFormat()) != 4)
        return;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    uint8_t* current = image.GetImageData();
    uint8_t* scratch = static_cast<uint8_t*>(QORVA_MALLOC(kMemTempAlloc, bytes));
    for (int pass = 0; pass < passes; ++pass)
    {
        DilateOnce(current, scratch, width, height, pixelValues);
        std::memcpy(current, scratch, bytes);
    }
    for (int step = 0; step < halvings && (width > 1 || height > 1); ++step)
    {
        const int halfWidth = std::max(1, width / 2);
        const int halfHeight = std::max(1, height / 2);
        for (int y = 0; y < halfHeight; ++y)
            for (int x = 0; x < halfWidth; ++x)
            {
                // For a width of 5, halfWidth is 2 and the column pairs are 0-1 and 2-3. The
                // clamps matter for a side of 1, where both samples fall on index 0.
                const int x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
                const int y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
                const uint8_t* a = current + (static_cast<size_t>(y0) * width + x0) * 4;
                const uint8_t* b = current + (static_cast<size_t>(y0) * width + x1) * 4;
                const uint8_t* c = current + (static_cast<size_t>(y1) * width + x0) * 4;
                const uint8_t* d = current + (static_cast<size_t>(y1) * width + x1) * 4;
                uint8_t* out = scratch + (static_cast<size_t>(y) * halfWidth + x) * 4;
                for (int channel = 0; channel < 4; ++channel)
                    out[channel] = static_cast<uint8_t>((a[channel] + b[channel] + c[channel] + d[channel]) / 4);
            }
        width = halfWidth;
        height = halfHeight;
        // The halved rows are packed at the new width, so `width` and `height` must be updated
        // before this copy and before the next step.
        std::memcpy(current, scratch, static_cast<size_t>(width) * height * 4);
    }
    std::memcpy(destination, current, static_cast<size_t>(width) * height * 4);
    QORVA_FREE(kMemTempAlloc, scratch);
}

void ExtractPixels32(const ImageReference& image, uint32_t* destination, int halvings, int dilationPasses, bool cleanUp,
                     const float* pixelValues)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    if (destination == nullptr || !image.IsValidImage())
        return;
    if (GetBytesFromTextureFormat(image.GetFormat()) != 4)
    {
        ErrorString(Format("Cannot extract 32-bit pixels from an image of format %d", image.GetFormat()));
        return;
    }
    if (!cleanUp)
    {
        const size_t row = static_cast<size_t>(width) * 4;
        // Rows are fetched through GetRowPtr, so the source may have its own row spacing while
        // `destination` is packed. Halvings, passes and pixelValues play no part on this path.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(reinterpret_cast<uint8_t*>(destination) + y * row, image.GetRowPtr(y), row);
        return;
    }
    Image working;
    working.SetImage(image, true);
    DilateAndDownsamplePixels(working, std::max(halvings, 0), std::max(dilationPasses, 0), destination, pixelValues);
}
