// PNG and JPEG decoding of a 2048 × 2048 picture against their anchors in the same run:
// - PNG: the engine's decoder (PNGDecoder into ARGB32 rows, bottom row first, as the texture load
//   does) against libpng's simplified API alone (png_image_finish_read into RGBA);
// - JPEG: the engine's decoder (JPEGDecoder into RGB24 rows) against a plain libjpeg scanline loop
//   over the same bytes (jpeg_mem_src, jpeg_read_scanlines).
// Compare the items_per_second (pixels) of each pair. The files are made by the engine's encoders.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Textures/ImageDecoding.h"

namespace
{
const int kSide = 2048;

struct Files
{
    dynamic_array<uint8_t> png = dynamic_array<uint8_t>(kMemTempAlloc);
    dynamic_array<uint8_t> jpeg = dynamic_array<uint8_t>(kMemTempAlloc);
    Files()
    {
        // A picture with smooth gradients and detail, as textures have.
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
            {
                uint8_t* p = &pixels[(size_t(y) * kSide + x) * 4];
                p[0] = uint8_t(x / 8);
                p[1] = uint8_t(y / 8);
                p[2] = uint8_t((x * y) >> 9);
                p[3] = uint8_t(255 - ((x ^ y) & 63));
            }
        const ImageReference image(kSide, kSide, kSide * 4, kTexFormatRGBA32, pixels.data());
        EncodeImageToPNG(image, png);
        EncodeImageToJPG(image, jpeg, 90);
    }
};

const Files& GetFiles()
{
    static const bool started = (InitializeMemoryManager(), true);
    (void)started;
    static Files files;
    return files;
}

// The engine's decoder of one file into rows of `channels` bytes a pixel in `format`, bottom row
// first, as the texture load does.
template <class Decoder>
void DecodeWithEngine(benchmark::State& state, const dynamic_array<uint8_t>& file, int channels, TextureFormat format)
{
    std::vector<uint8_t> out(size_t(kSide) * kSide * channels);
    for (auto _ : state)
    {
        Decoder decoder;
        ImageDecoder::MemorySource source = {file.data(), file.size()};
        decoder.Open(&source, &ImageDecoder::ReadMemory);
        decoder.Decode(out.data(), kSide * channels, true, format);
        if (decoder.HasFailed())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void PNGEngine(benchmark::State& state) { DecodeWithEngine<PNGDecoder>(state, GetFiles().png, 4, kTexFormatARGB32); }

void PNGSimplifiedAPI(benchmark::State& state)
{
    const Files& files = GetFiles();
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, files.png.data(), files.png.size());
        image.format = PNG_FORMAT_RGBA;
        if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void JPEGEngine(benchmark::State& state) { DecodeWithEngine<JPEGDecoder>(state, GetFiles().jpeg, 3, kTexFormatRGB24); }

void JPEGScanlineLoop(benchmark::State& state)
{
    const Files& files = GetFiles();
    std::vector<uint8_t> out(size_t(kSide) * kSide * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, files.jpeg.data(), static_cast<unsigned long>(files.jpeg.size()));
        jpeg_read_header(&info, TRUE);
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = out.data() + size_t(info.output_scanline) * kSide * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
}  // namespace

BENCHMARK(PNGEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(PNGSimplifiedAPI)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGScanlineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
