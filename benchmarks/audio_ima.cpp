// The audio kit's bank reader decoding IMA ADPCM against libsndfile in the same run: 10 seconds of
// stereo at 44.1 kHz in 36-byte-per-channel blocks, read through the reader as 16-bit PCM (ours)
// and through sf_readf_short from the same blocks wrapped as an IMA ADPCM WAVE file held in memory
// (the anchor). Compare the two items_per_second (frames per second): the ratio is the figure.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "BenchmarkSmoke.h"
#include "KitBankDecode.h"
#include "Platform/AudioKit/KitFsb5.h"

#include <cstring>
#include <random>
#include <vector>

namespace
{
// Builds one set of pseudo-random ADPCM blocks and wraps the same bytes twice, as a bank and as a
// WAVE image, then times a full decode of each. The bank goes to the shared DecodeKitBank loop,
// while libsndfile reaches the WAVE image through callbacks over a byte vector and a position.
// Both images are finished before the timing starts.
const int kRate = 44100;
const int kChannels = 2;
// A channel's 36 bytes are a 4-byte header and 32 bytes of 4-bit codes, which makes 64 codes.
const int kBlockBytes = 36 * kChannels;

int Blocks() { return (int)SmokeSize(kRate * 10 / 64, 50); }

// Blocks of random codes under valid headers (step index at most 88), the same for both readers.
std::vector<uint8_t> ImaBlocks()
{
    // The fixed seed matters because each benchmark calls this separately and must get identical
    // blocks.
    std::mt19937 random(61);
    std::vector<uint8_t> blocks((size_t)Blocks() * kBlockBytes);
    for (uint8_t& b : blocks)
        b = (uint8_t)random();
    for (size_t at = 0; at < blocks.size(); at += kBlockBytes)
        for (int c = 0; c < kChannels; ++c)
        {
            // Header bytes 0 and 1 keep their random starting sample. IMA's step table has 89
            // entries, so the index has to stay within 0 to 88.
            blocks[at + c * 4 + 2] = (uint8_t)(random() % 89);
            blocks[at + c * 4 + 3] = 0;
        }
    return blocks;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

std::vector<uint8_t> Bank(const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> bank = {'F', 'S', 'B', '5'};
    Put32(bank, 1);
    Put32(bank, 1);
    // Size in bytes of the one packed word pushed after the 60-byte header.
    Put32(bank, 8);
    Put32(bank, 0);
    Put32(bank, (uint32_t)blocks.size());
    Put32(bank, 7);
    Put32(bank, 0);
    Put32(bank, 0);
    bank.resize(60, 0);
    const uint64_t frames = (uint64_t)Blocks() * 64;
    // The frame count sits from bit 34 up, so the word must be 64 bits wide; 6,890 blocks give
    // 440,960 frames.
    const uint64_t word = (8ull << 1) | (1ull << 5) | (frames << 34);
    for (int i = 0; i < 8; ++i)
        bank.push_back((uint8_t)(word >> (8 * i)));
    bank.insert(bank.end(), blocks.begin(), blocks.end());
    return bank;
}

std::vector<uint8_t> ImaWave(const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The format chunk is 20 bytes: 16 basic ones, a 2-byte extension size and the 2-byte
    // samples-per-block field.
    Put32(body, 20);
    Put16(body, 0x11);
    Put16(body, kChannels);
    Put32(body, kRate);
    Put32(body, kRate * kBlockBytes / 65);
    Put16(body, kBlockBytes);
    Put16(body, 4);
    Put16(body, 2);
    // WAVE counts the header's starting sample as a frame too, hence 65 per block here against 64
    // in the bank.
    Put16(body, 65);
    body.insert(body.end(), {'f', 'a', 'c', 't'});
    Put32(body, 4);
    Put32(body, (uint32_t)Blocks() * 65);
    body.insert(body.end(), {'d', 'a', 't', 'a'});
    Put32(body, (uint32_t)blocks.size());
    body.insert(body.end(), blocks.begin(), blocks.end());
    std::vector<uint8_t> wave = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 leading bytes, and body already starts at the WAVE tag.
    Put32(wave, (uint32_t)body.size());
    wave.insert(wave.end(), body.begin(), body.end());
    return wave;
}

struct MemoryFile
{
    const std::vector<uint8_t>* bytes;
    sf_count_t at;
};
sf_count_t Length(void* user) { return (sf_count_t) static_cast<MemoryFile*>(user)->bytes->size(); }
sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    MemoryFile* f = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : (sf_count_t)f->bytes->size();
    f->at = base + offset;
    return f->at;
}
sf_count_t Read(void* out, sf_count_t count, void* user)
{
    MemoryFile* f = static_cast<MemoryFile*>(user);
    // Seek does not clamp, so the position can lie past the end; the count is then 0, which reads
    // as end of file.
    const sf_count_t left = std::max<sf_count_t>(0, (sf_count_t)f->bytes->size() - f->at);
    const sf_count_t n = std::min(count, left);
    std::memcpy(out, f->bytes->data() + f->at, (size_t)n);
    f->at += n;
    return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->at; }

void BM_ImaAdpcmStereo10s_KitBankReader(benchmark::State& state)
{
    DecodeKitBank(state, Bank(ImaBlocks()), kChannels);
}

void BM_ImaAdpcmStereo10s_LibsndfileAnchor(benchmark::State& state)
{
    const std::vector<uint8_t> wave = ImaWave(ImaBlocks());
    std::vector<short> out(4096 * kChannels);
    int64_t frames = 0;
    SF_VIRTUAL_IO io = {Length, Seek, Read, Write, Tell};
    for (auto _ : state)
    {
        MemoryFile file{&wave, 0};
        // libsndfile wants the info zeroed before it opens a file for reading.
        SF_INFO info = {};
        SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
        if (!sound)
        {
            // With no handle to ask, a null argument fetches the error of the failed open.
            state.SkipWithError(sf_strerror(nullptr));
            return;
        }
        sf_count_t got;
        // The count is in frames, so 4,096 frames fill the 8,192 shorts of out.
        while ((got = sf_readf_short(sound, out.data(), 4096)) > 0)
            frames += got;
        benchmark::DoNotOptimize(out.data());
        sf_close(sound);
    }
    state.SetItemsProcessed(frames);
}
}  // namespace

BENCHMARK(BM_ImaAdpcmStereo10s_KitBankReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImaAdpcmStereo10s_LibsndfileAnchor)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
