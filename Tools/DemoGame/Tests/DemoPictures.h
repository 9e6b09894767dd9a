#pragma once
// Pictures of the demo's picture tests: 8-bit RGB images read and written as PNG with libpng, and
// the comparison of a picture with its reference (per-channel tolerance, share of pixels beyond).

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace demopictures
{
// Rows from the top, three bytes a pixel.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Any 8-bit PNG (grey, palette, with alpha) as RGB; false for a missing or damaged file.
inline bool ReadPng(const std::string& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    return true;
}

inline bool WritePng(const std::string& path, const Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;  // the tests write many pictures and read each once
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

struct Difference
{
    bool sameSize = false;
    int largest = 0;          // the largest per-channel difference
    size_t beyond = 0;        // pixels with a channel differing by more than the tolerance
    size_t pixels = 0;
    // The bounding box of the pixels beyond (empty when there are none).
    int left = 0, top = 0, right = -1, bottom = -1;
    double ShareBeyond() const { return pixels == 0 ? 1.0 : static_cast<double>(beyond) / pixels; }
    std::string Describe() const
    {
        char text[256];
        std::snprintf(text, sizeof(text),
                      "%zu of %zu pixels (%.3f%%) beyond the tolerance, largest channel difference %d, "
                      "box (%d, %d)-(%d, %d)%s",
                      beyond, pixels, 100.0 * ShareBeyond(), largest, left, top, right, bottom,
                      sameSize ? "" : ", sizes differ");
        return text;
    }
};

inline Difference Compare(const Picture& a, const Picture& b, int tolerance)
{
    Difference d;
    d.sameSize = a.width == b.width && a.height == b.height && !a.rgb.empty();
    if (!d.sameSize)
        return d;
    d.pixels = static_cast<size_t>(a.width) * a.height;
    d.left = a.width;
    d.top = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(static_cast<int>(a.At(x, y)[c]) - static_cast<int>(b.At(x, y)[c])));
            d.largest = std::max(d.largest, worst);
            if (worst > tolerance)
            {
                ++d.beyond;
                d.left = std::min(d.left, x);
                d.top = std::min(d.top, y);
                d.right = std::max(d.right, x);
                d.bottom = std::max(d.bottom, y);
            }
        }
    if (d.beyond == 0)
        d.left = d.top = 0;
    return d;
}
}  // namespace demopictures
