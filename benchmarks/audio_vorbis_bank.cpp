// The audio kit's Vorbis bank decoding against libvorbisfile in the same run: 10 seconds of stereo
// at 44.1 kHz that libvorbisenc encodes here (quality 0.4), its packets once in a Vorbis bank read
// through the bank reader as 16-bit PCM (ours) and once in an Ogg stream in memory decoded by
// ov_read_float (the anchor, which does no conversion). Compare the two items_per_second (frames
// per second): the ratio is the figure.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>
#include <zlib.h>

#include "BenchmarkSmoke.h"
#include "KitBankDecode.h"
#include "Platform/AudioKit/KitFsb5.h"
#include "Platform/AudioKit/KitFsbVorbis.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Encodes a synthetic stereo signal once and keeps each audio packet in two containers, a bank and
// an Ogg stream, so that both decoders work on identical packets. Whichever benchmark runs first
// builds the pair inside a static, before its timed loop, and the other reuses it. The bank is
// then read through DecodeKitBank, and the Ogg bytes are fed to libvorbisfile by a read callback.
const int kRate = 44100;
const int kChannels = 2;

struct Encoded
{
    std::vector<uint8_t> bank, ogg;
};

// Appends the low bytes of v in little-endian order and drops the rest: 0x1234 in 2 bytes becomes
// 34 12.
void Put(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

void AppendPage(std::vector<uint8_t>& ogg, const ogg_page& page)
{
    // The page points into libogg's own storage, which later calls on the stream may reuse, so it
    // is copied at once.
    ogg.insert(ogg.end(), page.header, page.header + page.header_len);
    ogg.insert(ogg.end(), page.body, page.body + page.body_len);
}

const Encoded& Streams()
{
    static Encoded encoded;
    // A filled bank marks the work as done.
    if (!encoded.bank.empty())
        return encoded;
    const int frames = (int)SmokeSize(kRate * 10, 20);
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, kChannels, kRate, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 61);
    ogg_packet header, comments, setup;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &setup);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &setup);
    ogg_page page;
    // Flushing forces the three header packets out now, because Vorbis in Ogg needs its audio to
    // begin on a fresh page.
    while (ogg_stream_flush(&os, &page))
        AppendPage(encoded.ogg, page);
    // Copied because the packet's memory belongs to the encoder state, which is cleared before the
    // bank is built.
    const std::vector<uint8_t> setupBytes(setup.packet, setup.packet + setup.bytes);
    std::vector<uint8_t> data;
    uint32_t seed = 61;
    auto drain = [&] {
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            // No packet is asked for here; the bitrate layer hands the packets out in the loop
            // below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                // Each packet is stored behind a 2-byte size, the record form that the rewrite for
                // the older layout walks.
                Put(data, (uint64_t)op.bytes, 2);
                data.insert(data.end(), op.packet, op.packet + op.bytes);
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &page))
                    AppendPage(encoded.ogg, page);
            }
        }
    };
    for (int at = 0; at < frames; at += 1024)
    {
        // 441,000 frames take 431 rounds, the last with 680 frames.
        const int n = std::min(1024, frames - at);
        float** in = vorbis_analysis_buffer(&vd, n);
        for (int i = 0; i < n; ++i)
        {
            const double t = (double)(at + i) / kRate;
            seed = seed * 1664525u + 1013904223u;
            // Takes the top 24 bits of the generator, centres them and scales to -0.05 up to 0.05;
            // a value of 0 gives -0.05. The sequence is the same on each run.
            const float noise = (float)((int32_t)(seed >> 8) - (1 << 23)) / (float)(1 << 23) * 0.05f;
            in[0][i] = (float)(0.4 * std::sin(2 * M_PI * 330 * t) + 0.2 * std::sin(2 * M_PI * 2750 * t)) + noise;
            in[1][i] = (float)(0.5 * std::sin(2 * M_PI * 520 * t)) - noise;
        }
        vorbis_analysis_wrote(&vd, n);
        drain();
    }
    // Writing 0 frames marks the end of the stream, which lets the encoder release its last blocks
    // to the drain after it.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page))
        AppendPage(encoded.ogg, page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);

    // The bank: the newer layout when the kit's table knows the setup, else the older one inline.
    const uint32_t id = (uint32_t)crc32(0, setupBytes.data(), (uInt)setupBytes.size());
    std::vector<uint8_t> known;
    // A matching checksum is not enough; the packet rebuilt from the table must equal the
    // encoder's byte for byte.
    const bool newer = AudioKit::BuildFsbVorbisSetupPacket(id, known) && known == setupBytes;
    std::vector<uint8_t> chunk;
    Put(chunk, newer ? id : 0, 4);
    Put(chunk, newer ? 0 : id, 4);
    if (!newer)
    {
        Put(chunk, 0, 4);
        Put(chunk, setupBytes.size(), 4);
        chunk.insert(chunk.end(), setupBytes.begin(), setupBytes.end());
        // The older layout's 20-byte packet headers.
        std::vector<uint8_t> wide;
        for (size_t at = 0; at + 2 <= data.size();)
        {
            // Bytes 2C 01 give 300, so a 302-byte record becomes 320 bytes.
            const size_t size = data[at] | data[at + 1] << 8;
            Put(wide, size, 4);
            wide.resize(wide.size() + 16, 0);
            wide.insert(wide.end(), data.begin() + (long)at + 2, data.begin() + (long)(at + 2 + size));
            at += 2 + size;
        }
        data.swap(wide);
    }
    std::vector<uint8_t>& bank = encoded.bank;
    bank = {'F', 'S', 'B', '5'};
    Put(bank, 1, 4);
    Put(bank, 1, 4);
    // 8 bytes for the packed word, 4 for the chunk's own header, then the chunk.
    Put(bank, 12 + chunk.size(), 4);
    Put(bank, 0, 4);
    Put(bank, data.size(), 4);
    Put(bank, 15, 4);
    Put(bank, newer ? 1 : 0, 4);
    Put(bank, 0, 4);
    bank.resize(60, 0);
    // Unlike the IMA bank's word, bit 0 is set here, and a chunk follows the word.
    Put(bank, 1ull | 8ull << 1 | 1ull << 5 | (uint64_t)frames << 34, 8);
    Put(bank, chunk.size() << 1 | 11u << 25, 4);
    bank.insert(bank.end(), chunk.begin(), chunk.end());
    bank.insert(bank.end(), data.begin(), data.end());
    return encoded;
}

struct MemoryOgg
{
    const std::vector<uint8_t>* bytes;
    size_t at;
};
size_t ReadOgg(void* out, size_t size, size_t count, void* user)
{
    MemoryOgg* f = static_cast<MemoryOgg*>(user);
    // The position only advances by what was copied, so it never passes the size and the unsigned
    // subtraction cannot wrap.
    const size_t n = std::min(size * count, f->bytes->size() - f->at);
    std::memcpy(out, f->bytes->data() + f->at, n);
    f->at += n;
    return size ? n / size : 0;
}

void BM_VorbisStereo10s_KitBankReader(benchmark::State& state)
{
    DecodeKitBank(state, Streams().bank, kChannels);
}

void BM_VorbisStereo10s_VorbisfileAnchor(benchmark::State& state)
{
    const std::vector<uint8_t>& ogg = Streams().ogg;
    int64_t frames = 0;
    // Without a seek callback libvorbisfile treats the source as a plain stream and reads it front
    // to back; without a close callback the bytes stay ours.
    ov_callbacks callbacks = {ReadOgg, nullptr, nullptr, nullptr};
    for (auto _ : state)
    {
        MemoryOgg file{&ogg, 0};
        OggVorbis_File vf;
        if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        {
            state.SkipWithError("the Ogg stream did not open");
            return;
        }
        float** pcm = nullptr;
        int section = 0;
        long got;
        // Returns frames, 0 at the end and a negative value on an error, and either of these ends
        // the loop. The samples stay in the decoder's own buffers.
        while ((got = ov_read_float(&vf, &pcm, 4096, &section)) > 0)
        {
            frames += got;
            benchmark::DoNotOptimize(pcm[0][0]);
        }
        ov_clear(&vf);
    }
    state.SetItemsProcessed(frames);
}
}  // namespace

BENCHMARK(BM_VorbisStereo10s_KitBankReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VorbisStereo10s_VorbisfileAnchor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
