// Movie frames: 640 x 480 Theora frames (with grain, so that decoding does real work) decoded by
// libtheora's first-generation calls and turned into the movie texture's ARGB32 picture by
// ConvertYUVFrame (ours), against the decoding alone (the anchor). Compare the two items_per_second
// (frames per second): the ratio is the figure.
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theora.h>

#include "BenchmarkSmoke.h"
#include "Audio/Tests/OggMovieWriter.h"
#include "Audio/Video/BaseVideoTexture.h"

#include <cstring>
#include <vector>

namespace
{
// Gives the benchmark a concrete texture to convert into. Update stays empty because the frames
// are pushed in from DecodeAll and not pulled by the texture.
class BenchVideoTexture : public BaseVideoTexture
{
public:
    BenchVideoTexture() : BaseVideoTexture(kMemTexture, kCreateObjectDefault) {}
    void Update() override {}
};

// Encodes the movie on the first call and hands out the same bytes afterwards. Both benchmarks
// call it before their timed loop, which keeps the encoding out of the figures and gives them
// identical input.
const std::vector<uint8_t>& Movie()
{
    static std::vector<uint8_t> movie;
    if (movie.empty())
    {
        OggMovieLayout layout;
        layout.width = 640;
        layout.height = 480;
        layout.frames = (int)SmokeSize(30, 10);
        layout.grain = true;
        layout.quality = 40;
        movie = WriteOggMovie(layout);
    }
    return movie;
}

// Decodes every frame of the movie; `convert` gets each.
template<class Convert>
int64_t DecodeAll(const std::vector<uint8_t>& movie, Convert convert)
{
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // The whole movie goes into the sync layer in one piece, so the page loop below never has to
    // feed more data. ogg_sync_wrote then tells the layer how many of the bytes are valid.
    char* buffer = ogg_sync_buffer(&sync, (long)movie.size());
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, (long)movie.size());
    ogg_stream_state stream;
    theora_info info;
    theora_comment tags;
    theora_state decoder;
    theora_info_init(&info);
    theora_comment_init(&tags);
    int headers = 0;
    int64_t frames = 0;
    bool started = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
    {
        if (!started)
        {
            // A logical stream is bound to a serial number, which is known only once the first
            // page has been read.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) > 0)
        {
            // A Theora stream opens with three header packets (identification, comment, setup).
            // The decoder can be initialised only when info holds all three, so the third one
            // triggers it and frame packets start with the fourth.
            if (headers < 3)
            {
                theora_decode_header(&info, &tags, &packet);
                if (++headers == 3)
                    theora_decode_init(&decoder, &info);
                continue;
            }
            // A packet the decoder rejects is neither converted nor counted.
            if (theora_decode_packetin(&decoder, &packet) != 0)
                continue;
            yuv_buffer yuv;
            // The planes point into the decoder's own memory and hold this picture only until the
            // next packet is decoded, so convert has to finish with them before it returns.
            theora_decode_YUVout(&decoder, &yuv);
            convert(yuv, info);
            ++frames;
        }
    }
    // With fewer than three headers the decoder was never initialised and must not be cleared; the
    // same holds for stream when no page arrived.
    if (headers == 3)
        theora_clear(&decoder);
    theora_comment_clear(&tags);
    theora_info_clear(&info);
    if (started)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return frames;
}

void BM_Theora640x480_DecodeAndConvertYUVFrame(benchmark::State& state)
{
    const std::vector<uint8_t>& movie = Movie();
    BenchVideoTexture texture;
    texture.InitVideoMemory(640, 480);
    int64_t frames = 0;
    for (auto _ : state)
        frames += DecodeAll(movie, [&](const yuv_buffer& yuv, const theora_info& info) {
            // Theora codes whole 16 x 16 blocks, so the coded planes can be larger than the
            // visible picture. The frame therefore carries both sizes and the picture's offset.
            // Here 640 and 480 are multiples of 16 already.
            const YUVFrame frame = {yuv.y, yuv.u, yuv.v, yuv.y_stride, yuv.uv_stride, (int)info.frame_width, (int)info.frame_height,
                                    (int)info.offset_x, (int)info.offset_y, yuv.y_width, yuv.y_height, yuv.uv_width, yuv.uv_height};
            texture.ConvertYUVFrame(frame);
            benchmark::DoNotOptimize(texture.GetImageBuffer());
        });
    // Counts decoded frames, not passes: 20 passes over a 30 frame movie are 600 items.
    state.SetItemsProcessed(frames);
}

void BM_Theora640x480_DecodeOnlyAnchor(benchmark::State& state)
{
    const std::vector<uint8_t>& movie = Movie();
    int64_t frames = 0;
    for (auto _ : state)
        frames += DecodeAll(movie, [](const yuv_buffer& yuv, const theora_info&) { benchmark::DoNotOptimize(yuv.y); });
    state.SetItemsProcessed(frames);
}
}  // namespace

BENCHMARK(BM_Theora640x480_DecodeAndConvertYUVFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Theora640x480_DecodeOnlyAnchor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
