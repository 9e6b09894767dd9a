#include "GfxDevice/Formats/ImageResample.h"

#include <gtest/gtest.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
void Randomise(ImageReference& image, unsigned seed)
{
    std::mt19937 random(seed);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int i = 0; i < GetRowBytesFromWidthAndFormat(image.GetWidth(), image.GetFormat()); ++i)
            image.GetRowPtr(y)[i] = uint8_t(random() & 0x3F);  // finite floats too
}

std::vector<uint8_t> ResampledBytes(const ImageReference& image)
{
    std::vector<uint8_t> out;
    const int rowBytes = GetRowBytesFromWidthAndFormat(image.GetWidth(), image.GetFormat());
    for (int y = 0; y < image.GetHeight(); ++y)
        out.insert(out.end(), image.GetRowPtr(y), image.GetRowPtr(y) + rowBytes);
    return out;
}

TEST(ImageResample, WorkingFormats)
{
    struct Case { int source, destination, working; };
    const Case cases[] = {
        {kTexFormatARGB4444, kTexFormatARGB4444, kTexFormatARGB32}, {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatRGBA32},
        {kTexFormatRGB24, kTexFormatRGBA32, kTexFormatRGB24},       {kTexFormatAlpha8, kTexFormatAlpha8, kTexFormatAlpha8},
        {kTexFormatRHalf, kTexFormatRHalf, 0},                      {kTexFormatRGB565, kTexFormatRGB565, kTexFormatRGB24},
        {kTexFormatRGBA4444, kTexFormatRHalf, kTexFormatRGBA32},    {kTexFormatRGBAHalf, kTexFormatRGBAFloat, kTexFormatRGBAFloat},
        {kTexFormatBGRA32, kTexFormatARGB32, kTexFormatBGRA32},     {kTexFormatARGB32, kTexFormatRGBFloat, kTexFormatARGB32},
        {kTexFormatRFloat, kTexFormatRGBFloat, kTexFormatRGBFloat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.working, ChooseResampleFormat(c.source, c.destination)) << c.source << " -> " << c.destination;
}

// Mode 3 between images of one supported format is exactly one resizer call with the fixed parameters.
TEST(ImageResample, EqualsADirectResizerCall)
{
    struct Case { int format, channels, alpha; stbir_datatype type; int sw, sh, dw, dh; };
    const Case cases[] = {
        {kTexFormatRGBA32, 4, 3, STBIR_TYPE_UINT8, 8, 8, 3, 5},   {kTexFormatARGB32, 4, 0, STBIR_TYPE_UINT8, 2, 2, 4, 4},
        {kTexFormatRGB24, 3, -1, STBIR_TYPE_UINT8, 5, 7, 9, 3},   {kTexFormatAlpha8, 1, 0, STBIR_TYPE_UINT8, 4, 4, 2, 4},
        {kTexFormatRGBAFloat, 4, 3, STBIR_TYPE_FLOAT, 6, 6, 4, 9}, {kTexFormatRGBFloat, 3, -1, STBIR_TYPE_FLOAT, 3, 3, 7, 2},
    };
    for (const Case& c : cases)
    {
        Image source(c.sw, c.sh, c.format), ours(c.dw, c.dh, c.format), reference(c.dw, c.dh, c.format);
        Randomise(source, unsigned(c.format));
        BlitImage(ours, source, ImageReference::kBlitHighQuality);
        stbir_resize(source.GetImageData(), c.sw, c.sh, source.GetRowBytes(), reference.GetImageData(), c.dw, c.dh,
                     reference.GetRowBytes(), c.type, c.channels, c.alpha, STBIR_FLAG_ALPHA_PREMULTIPLIED,
                     STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, c.dw < c.sw ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE,
                     c.dh < c.sh ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE, STBIR_COLORSPACE_LINEAR,
                     const_cast<ResampleAllocator*>(&GetResampleAllocator()));
        EXPECT_EQ(ResampledBytes(reference), ResampledBytes(ours)) << c.format;
    }
}

TEST(ImageResample, ConvertsThroughTheWorkingFormat)
{
    // RGB24 to RGBA32 resamples in RGB24 and converts: alpha becomes 255.
    Image rgb(3, 3, kTexFormatRGB24), rgba(5, 4, kTexFormatRGBA32), direct(5, 4, kTexFormatRGB24);
    Randomise(rgb, 5);
    BlitImage(rgba, rgb, ImageReference::kBlitHighQuality);
    BlitImage(direct, rgb, ImageReference::kBlitHighQuality);
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(0, std::memcmp(rgba.GetImageData() + i * 4, direct.GetImageData() + i * 3, 3));
        EXPECT_EQ(255, rgba.GetImageData()[i * 4 + 3]);
    }
    // ARGB4444 to ARGB4444 goes through two ARGB32 images; a flat picture stays flat.
    Image flat(4, 4, kTexFormatARGB4444), flatOut(7, 3, kTexFormatARGB4444);
    for (int i = 0; i < 16; ++i)
        flat.GetImageData()[i * 2] = 0x5A, flat.GetImageData()[i * 2 + 1] = 0xC3;
    BlitImage(flatOut, flat, ImageReference::kBlitHighQuality);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ(0x5A, flatOut.GetImageData()[i * 2]);
        EXPECT_EQ(0xC3, flatOut.GetImageData()[i * 2 + 1]);
    }
}

TEST(ImageResample, WithoutAWorkingFormatNothingIsWritten)
{
    for (int format : {kTexFormatRHalf, kTexFormatRGHalf, kTexFormatYUY2})
    {
        Image source(4, 4, format), destination(2, 3, format);
        Randomise(source, 1);
        std::memset(destination.GetImageData(), 0xCD, size_t(destination.GetRowBytes()) * 3);
        BlitImage(destination, source, ImageReference::kBlitHighQuality);
        EXPECT_EQ(std::vector<uint8_t>(size_t(destination.GetRowBytes()) * 3, 0xCD), ResampledBytes(destination)) << format;
    }
    // The resizer itself is never handed a format it cannot take.
    Image a(4, 4, kTexFormatRGB565), b(2, 2, kTexFormatRGB565);
    std::memset(b.GetImageData(), 0xCD, 8);
    ResampleImage(a, b);
    EXPECT_EQ(std::vector<uint8_t>(8, 0xCD), ResampledBytes(b));
}
}  // namespace

namespace
{
// The cubic filters of Mitchell and Netravali by their (B, C): (1, 0) is the cubic B-spline, (1/3, 1/3)
// Mitchell's.
double Cubic(double x, double b, double c)
{
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6.0;
    if (x < 2.0)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x + (8 * b + 24 * c)) / 6.0;
    return 0.0;
}

// One row resampled by the textbook rule: destination pixel x covers source position
// (x + 0.5) / scale - 0.5; each source pixel i weighs filter((i - position) * min(scale, 1)), the
// indices clamped to the row, the weights normalised.
std::vector<double> ResampleRow(const std::vector<double>& row, int width, double b, double c)
{
    const double scale = double(width) / double(row.size());
    const double stretch = std::min(scale, 1.0);
    std::vector<double> out(size_t(width), 0.0);
    for (int x = 0; x < width; ++x)
    {
        const double position = (x + 0.5) / scale - 0.5;
        double sum = 0.0, weights = 0.0;
        for (int i = int(std::floor(position - 2.0 / stretch)) - 1; i <= int(std::ceil(position + 2.0 / stretch)) + 1; ++i)
        {
            const double w = Cubic((i - position) * stretch, b, c);
            sum += w * row[size_t(std::clamp(i, 0, int(row.size()) - 1))];
            weights += w;
        }
        out[size_t(x)] = sum / weights;
    }
    return out;
}
}  // namespace

// The filters against their formulas, on single rows and columns of floats: enlarging uses the cubic
// B-spline, shrinking Mitchell's filter, each direction by its own sizes (the other direction, one
// pixel, is left alone by any filter). Each case is also far from what the other filter gives, so a
// build that swapped them, or took one direction's choice for both, fails.
TEST(ImageResample, RowsMatchTheFilterFormulas)
{
    const double kBSpline[2] = {1.0, 0.0}, kMitchell[2] = {1.0 / 3.0, 1.0 / 3.0};
    struct Case
    {
        const char* what;
        std::vector<double> row;
        int width;
        const double* filter;
        const double* other;
        bool column;  // the row stood upright: the vertical filter
    };
    const Case cases[] = {
        {"enlarged 2 to 4", {0.0, 1.0}, 4, kBSpline, kMitchell, false},
        {"enlarged 3 to 7", {0.2, 0.9, 0.1}, 7, kBSpline, kMitchell, false},
        {"shrunk 8 to 3", {0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.5}, 3, kMitchell, kBSpline, false},
        {"shrunk 6 to 4", {1.0, 0.0, 1.0, 0.0, 1.0, 0.0}, 4, kMitchell, kBSpline, false},
        {"a column enlarged 3 to 7", {0.2, 0.9, 0.1}, 7, kBSpline, kMitchell, true},
        {"a column shrunk 8 to 3", {0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.5}, 3, kMitchell, kBSpline, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int sourceWidth = int(c.row.size());
        Image source(c.column ? 1 : sourceWidth, c.column ? sourceWidth : 1, kTexFormatRGBAFloat);
        Image destination(c.column ? 1 : c.width, c.column ? c.width : 1, kTexFormatRGBAFloat);
        const auto pixel = [&](Image& image, int i) { return reinterpret_cast<float*>(c.column ? image.GetRowPtr(i) : image.GetRowPtr(0) + i * 16); };
        for (int i = 0; i < sourceWidth; ++i)
            for (int k = 0; k < 4; ++k)
                pixel(source, i)[k] = k == 3 ? 1.0f : float(c.row[size_t(i)]);
        BlitImage(destination, source, ImageReference::kBlitHighQuality);
        std::vector<float> d(size_t(c.width) * 4);
        for (int x = 0; x < c.width; ++x)
            std::memcpy(&d[size_t(x) * 4], pixel(destination, x), 16);
        const std::vector<double> want = ResampleRow(c.row, c.width, c.filter[0], c.filter[1]);
        const std::vector<double> other = ResampleRow(c.row, c.width, c.other[0], c.other[1]);
        double apart = 0.0;
        for (int x = 0; x < c.width; ++x)
        {
            EXPECT_NEAR(want[size_t(x)], d[x * 4], 1e-4) << "pixel " << x;
            EXPECT_NEAR(1.0, d[x * 4 + 3], 1e-5) << "pixel " << x;
            apart = std::max(apart, std::fabs(want[size_t(x)] - other[size_t(x)]));
        }
        EXPECT_GT(apart, 0.01) << "the other filter gives another row";
    }
}
