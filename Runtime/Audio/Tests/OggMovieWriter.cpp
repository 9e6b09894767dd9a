/*
 * Builds a small synthetic movie in memory: Theora pictures and, if asked for, a Vorbis tone,
 * interleaved as Ogg pages in one byte vector. Stream headers go out first; then each frame fills
 * the shared planes, is encoded, and is followed by the sound up to that frame's end. Full pages
 * are appended as they form, and what the two streams still hold is flushed after the loop. The
 * quadrant table and lookup are visible outside, so a reader of decoded pictures can work out
 * expected colours by the writer's own rule.
 */
#include "Audio/Tests/OggMovieWriter.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The row index is MovieQuadrantOf's result, so the two must change together.
const uint8_t kMovieQuadrantYCbCr[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};

int MovieQuadrantOf(const OggMovieLayout& layout, int x, int y)
{
    // Clearing the lowest bit keeps the split even: a height of 50 gives 25, then 24, so rows 24
    // and 25, which share a chroma row, both count as bottom.
    const int splitX = (layout.width / 2) & ~1, splitY = (layout.height / 2) & ~1;
    return (y >= splitY ? 2 : 0) + (x >= splitX ? 1 : 0);
}

namespace
{
// The page points into the stream's own buffers, which later calls reuse, so its bytes are copied
// at once.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
}  // namespace

std::vector<uint8_t> WriteOggMovie(const OggMovieLayout& layout)
{
    std::vector<uint8_t> out;
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 x 16 blocks: a width of 64 stays 64, a height of 50 becomes 64.
    info.frame_width = (uint32_t)((layout.width + 15) & ~15);
    info.frame_height = (uint32_t)((layout.height + 15) & ~15);
    info.pic_width = (uint32_t)layout.width;
    info.pic_height = (uint32_t)layout.height;
    // The picture off the frame's corner (even offsets), so that offsets are exercised.
    info.pic_x = ((info.frame_width - info.pic_width) / 2) & ~1u;
    info.pic_y = ((info.frame_height - info.pic_height) / 2) & ~1u;
    info.fps_numerator = (uint32_t)layout.fps;
    // The sound's timing below applies the same lower limit of 1, so both streams keep one pace.
    info.fps_denominator = (uint32_t)std::max(layout.fpsDenominator, 1);
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.quality = layout.quality;
    // With no target bitrate the encoder works to info.quality instead.
    info.target_bitrate = 0;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    ogg_stream_state video, audio;
    // The two serial numbers must differ, as they tell a demuxer which stream a page belongs to.
    ogg_stream_init(&video, 101);
    ogg_stream_init(&audio, 202);
    th_comment tags;
    th_comment_init(&tags);
    if (!layout.duration.empty())
    {
        char key[] = "DURATION";
        std::vector<char> value(layout.duration.begin(), layout.duration.end());
        value.push_back('\0');
        th_comment_add_tag(&tags, key, value.data());
    }
    ogg_packet packet;
    ogg_page page;
    std::vector<ogg_packet> videoHeaders;
    std::vector<std::vector<uint8_t>> videoHeaderBytes;
    // The packet's memory belongs to the encoder and lasts only until its next call. The bytes are
    // copied here, and each stored packet is pointed at its copy before it is submitted.
    while (th_encode_flushheader(encoder, &tags, &packet) > 0)
    {
        videoHeaderBytes.emplace_back(packet.packet, packet.packet + packet.bytes);
        videoHeaders.push_back(packet);
    }
    // The identification headers first, each on a page of its own; then the other headers.
    videoHeaders[0].packet = videoHeaderBytes[0].data();
    ogg_stream_packetin(&video, &videoHeaders[0]);
    // Flush, unlike pageout, also emits a page that isn't full, which keeps later packets off it.
    while (ogg_stream_flush(&video, &page))
        AppendPage(out, page);
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    // The four Vorbis objects stay uninitialised without sound, so every use of them, clearing
    // included, depends on this.
    const bool sound = layout.audioChannels > 0;
    if (sound)
    {
        vorbis_info_init(&vi);
        vorbis_encode_init_vbr(&vi, layout.audioChannels, layout.audioRate, 0.4f);
        vorbis_comment_init(&vc);
        vorbis_analysis_init(&vd, &vi);
        vorbis_block_init(&vd, &vb);
        ogg_packet id, comments, setup;
        vorbis_analysis_headerout(&vd, &vc, &id, &comments, &setup);
        ogg_stream_packetin(&audio, &id);
        while (ogg_stream_flush(&audio, &page))
            AppendPage(out, page);
        ogg_stream_packetin(&audio, &comments);
        ogg_stream_packetin(&audio, &setup);
    }
    for (size_t h = 1; h < videoHeaders.size(); ++h)
    {
        videoHeaders[h].packet = videoHeaderBytes[h].data();
        ogg_stream_packetin(&video, &videoHeaders[h]);
    }
    // The headers must end their page, so that the first frame's data starts on a fresh one.
    while (ogg_stream_flush(&video, &page))
        AppendPage(out, page);
    if (sound)
        while (ogg_stream_flush(&audio, &page))
            AppendPage(out, page);

    // The planes of every frame: the quadrant colours inside the picture, black around it.
    const int fw = (int)info.frame_width, fh = (int)info.frame_height;
    std::vector<uint8_t> planeY((size_t)fw * fh, 16), planeU((size_t)fw * fh / 4, 128), planeV((size_t)fw * fh / 4, 128);
    for (int y = 0; y < layout.height; ++y)
        for (int x = 0; x < layout.width; ++x)
        {
            const uint8_t* c = kMovieQuadrantYCbCr[MovieQuadrantOf(layout, x, y)];
            const int fx = x + (int)info.pic_x, fy = y + (int)info.pic_y;
            planeY[(size_t)fy * fw + fx] = c[0];
            // The four pixels of a 2 x 2 block write the same chroma sample; they agree on it
            // because split and offsets are even.
            planeU[(size_t)(fy / 2) * (fw / 2) + fx / 2] = c[1];
            planeV[(size_t)(fy / 2) * (fw / 2) + fx / 2] = c[2];
        }
    th_ycbcr_buffer ycbcr;
    // These point into the vectors, so changes to the planes reach the next encode call, and the
    // vectors must not be resized.
    ycbcr[0] = {fw, fh, fw, planeY.data()};
    ycbcr[1] = {fw / 2, fh / 2, fw / 2, planeU.data()};
    ycbcr[2] = {fw / 2, fh / 2, fw / 2, planeV.data()};
    // Samples per channel so far; the phase comes from this absolute position, so the tone runs on
    // unbroken across frames.
    long sampleAt = 0;
    // Channel c's tone: toneHz + c x toneStepHz (one tone in every channel by default).
    auto phaseStep = [&](int c) { return 2.0 * M_PI * (layout.toneHz + (double)c * layout.toneStepHz) / layout.audioRate; };
    auto drainAudio = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
                ogg_stream_packetin(&audio, &op);
        }
    };
    // Grain is added to this untouched copy, so it doesn't build up from frame to frame.
    const std::vector<uint8_t> flatY = planeY;
    uint32_t seed = 61;
    for (int f = 0; f < layout.frames; ++f)
    {
        if (layout.grain)
            for (size_t i = 0; i < planeY.size(); ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The top five bits give 0 to 31, so the offset runs from -45 to 48: luma 81 with
                // 10 becomes 66, while 235 with 31 would be 283 and is held at 235.
                planeY[i] = (uint8_t)std::min(235, std::max(16, (int)flatY[i] + (int)(seed >> 27) * 3 - 45));
            }
        // Runs after the grain and so replaces it inside the picture; frame 2 gets luma 32, and
        // frame 36 is back at 20.
        if (layout.numberedFrames)
            for (int y = 0; y < layout.height; ++y)
            {
                uint8_t* row = planeY.data() + (size_t)(y + (int)info.pic_y) * fw + info.pic_x;
                std::fill(row, row + layout.width, (uint8_t)MovieNumberedLuma(f));
                for (int x = 0; x < layout.width; ++x)
                {
                    const int fx = x + (int)info.pic_x, fy = y + (int)info.pic_y;
                    planeU[(size_t)(fy / 2) * (fw / 2) + fx / 2] = planeV[(size_t)(fy / 2) * (fw / 2) + fx / 2] = 128;
                }
            }
        th_encode_ycbcr_in(encoder, ycbcr);
        while (th_encode_packetout(encoder, f + 1 == layout.frames, &packet) > 0)
            ogg_stream_packetin(&video, &packet);
        if (sound)
        {
            // Counted from the movie's start, so rounding doesn't add up: 44100 Hz at 30000 / 1001
            // ends frames at 1471, 2942 and 4414, the third taking 1472 samples.
            const long until = (long)((double)(f + 1) * layout.audioRate * std::max(layout.fpsDenominator, 1) / layout.fps);
            const int n = (int)(until - sampleAt);
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < layout.audioChannels; ++c)
                    buffer[c][i] = layout.toneAmplitude * (float)std::sin(phaseStep(c) * (double)(sampleAt + i));
            vorbis_analysis_wrote(&vd, n);
            sampleAt = until;
            // Writing zero samples marks the end of the sound; it must follow the last real
            // samples and precede the drain.
            if (f + 1 == layout.frames)
                vorbis_analysis_wrote(&vd, 0);
            drainAudio();
            while (ogg_stream_pageout(&audio, &page))
                AppendPage(out, page);
        }
        while (ogg_stream_pageout(&video, &page))
            AppendPage(out, page);
    }
    if (sound)
    {
        while (ogg_stream_flush(&audio, &page))
            AppendPage(out, page);
        // Cleared in reverse order of set-up, since the block refers to the DSP state and that to
        // the info.
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    while (ogg_stream_flush(&video, &page))
        AppendPage(out, page);
    ogg_stream_clear(&video);
    ogg_stream_clear(&audio);
    th_comment_clear(&tags);
    th_encode_free(encoder);
    return out;
}
