// The sound-bank reader. A bank is a header, the samples' headers (an 8-byte word each, maybe
// followed by chunks), an optional name table and the sample data. The reader keeps the header
// block in memory (shared between instances of banks with a non-zero identity) and reads sample
// data on demand, one block at a time.
#include "Platform/AudioKit/KitFsb5.h"
#include "Platform/AudioKit/KitObjects.h"

#include "Platform/AudioKit/KitCodecLibraries.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace AudioKit
{
namespace
{
// The longer header has 4 extra bytes before its last 24, so the bank value and identity start at
// byte 40 instead of 36. The shared key also fills the shorter size exactly: 4 + 32 + 8 + 16 = 60.
const unsigned kHeaderSizeV1 = 60;
const unsigned kHeaderSizeV0 = 64;
// Indexed by the 4-bit frequency code of a sample word. Codes 11 to 15 have no entry and must be
// refused before indexing.
const int kFrequencies[11] = {4000, 8000, 11000, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
const int kChannelCodes[4] = {1, 2, 6, 8};
// Per channel a block is 4 header bytes and 32 code bytes. The header supplies the first sample
// and 63 of the 64 codes supply the rest; the last code is not used.
const int kImaBlockBytes = 36;
const int kImaBlockSamples = 64;
// Two header bytes, then 14 bytes of two nibbles each, which gives the 28 samples.
const int kVagFrameBytes = 16;
const int kVagFrameSamples = 28;
// The largest count a channel chunk may give. ReadFsb5 sizes a stack array by it.
const int kMaxBankChannels = 16;

uint32_t Le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t Le64(const uint8_t* p) { return (uint64_t)Le32(p) | (uint64_t)Le32(p + 4) << 32; }

const int kImaSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
                           31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
                           130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
                           544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
                           2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
                           9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kImaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Advances one channel's state by one 4-bit code. With sample 0, index 0 and code 7 the step is 7,
// diff is 0 + 1 + 3 + 7 = 11, so the sample becomes 11 and the index 8; code 15 gives -11 and the
// same index.
inline int ImaStep(int code, int& sample, int& index)
{
    const int step = kImaSteps[index];
    int diff = step >> 3;
    if (code & 1)
        diff += step >> 2;
    if (code & 2)
        diff += step >> 1;
    if (code & 4)
        diff += step;
    sample += (code & 8) ? -diff : diff;
    sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
    index += kImaIndexChange[code & 7];
    // Keeps the next lookup inside the 89 entries of kImaSteps. The entry check is the caller's:
    // the first index comes from the block header.
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    return sample;
}

// Weights of the last two samples in 64ths, removed by the >> 6 in DecodeVagFrame: 60 stands for
// 60/64 = 0.9375.
const int kVagCoefficients[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

// Wave-format output and block alignment of a bank mode.
void FormatOfMode(unsigned mode, int channels, bool leftCompressed, int& format, unsigned& blockalign)
{
    // leftCompressed matters only to the IMA, MPEG and Vorbis cases. A stereo IMA bank has
    // blockalign 72 when left compressed and 4 when decoded to 16 bits.
    switch (mode)
    {
    case kFsb5ModePCM8: format = 1; blockalign = (unsigned)channels; break;
    case kFsb5ModePCM16: format = 2; blockalign = 2u * channels; break;
    case kFsb5ModePCMFloat: format = 5; blockalign = 4u * channels; break;
    case kFsb5ModeIMAADPCM:
        format = leftCompressed ? 7 : 2;
        blockalign = leftCompressed ? 36u * channels : 2u * channels;
        break;
    case kFsb5ModeVAG: format = 8; blockalign = 56u * channels; break;
    case kFsb5ModeMPEG:
        format = 11;
        blockalign = leftCompressed ? 2304u * channels : 2u * channels;
        break;
    case kFsb5ModeVorbis:
        format = 15;
        blockalign = leftCompressed ? 1u : 2u * channels;
        break;
    case kFsb5ModePCM24: format = 0; blockalign = 3u * channels; break;
    case kFsb5ModePCM32: format = 0; blockalign = 4u * channels; break;
    case kFsb5ModeGCADPCM: format = 0; blockalign = 8u * channels; break;
    // A mode without a case gets zeros here and is refused by the switch in OpenFsb5, not by this
    // function.
    default: format = 0; blockalign = 0; break;
    }
}
}  // namespace

// ---- Shared header entries ----
struct Fsb5SharedEntry
{
    uint8_t key[kHeaderSizeV1];
    int refCount;  // instances using the entry, the creator included
    // Written under gSharedLock. Other openers do not touch the block until this is false, which
    // is why the creator can fill the block without holding the lock.
    bool loading;
    FMOD_RESULT failure;  // set when the creating open failed
    // The sample headers, followed by the name table if hasNames is set. Readers keep raw pointers
    // into it, so it must not be resized once loading has ended.
    std::vector<uint8_t> block;
    // Compared next to the key: a low-memory open stores a block without names, which an opener
    // that wants names cannot use.
    bool hasNames;
};

namespace
{
std::mutex gSharedLock;
// The entries a new opener can find. A failed entry leaves this list at once but lives on until
// its last reference is dropped.
std::vector<Fsb5SharedEntry*> gShared;

// Writes the fields byte by byte, so that two keys can be compared with memcmp without struct
// padding getting in. The count in the key is that of the samples to load, not the bank's own.
void HeaderKey(const Fsb5Header& header, int loadedCount, uint8_t key[kHeaderSizeV1])
{
    std::memset(key, 0, kHeaderSizeV1);
    std::memcpy(key, header.magic, 4);
    const uint32_t fields[] = {header.version, (uint32_t)loadedCount, header.sampleHeadersSize, header.nameTableSize,
                               header.dataSize, header.mode,          header.vorbisLayout,      header.flags};
    for (int i = 0; i < 8; ++i)
        for (int b = 0; b < 4; ++b)
            key[4 + i * 4 + b] = (uint8_t)(fields[i] >> (8 * b));
    for (int b = 0; b < 8; ++b)
        key[36 + b] = (uint8_t)(header.bankValue >> (8 * b));
    std::memcpy(key + 44, header.identity, 16);
}

// Drops one reference; the last frees the entry. The lock is held.
void ReleaseSharedLocked(Fsb5SharedEntry* entry)
{
    if (--entry->refCount > 0)
        return;
    // An entry whose creating open failed has left the list already. The erase then finds nothing
    // and only the delete remains.
    gShared.erase(std::remove(gShared.begin(), gShared.end(), entry), gShared.end());
    KitDelete(entry);
}
}  // namespace

size_t Fsb5SharedEntryCount()
{
    std::lock_guard<std::mutex> lock(gSharedLock);
    return gShared.size();
}

// ---- Block decoders ----
bool DecodeImaAdpcmMonoBlock(const uint8_t* block, int16_t* out, int stride)
{
    int sample = (int16_t)(block[0] | block[1] << 8);
    int index = block[2];
    // The index comes from the data and would read past the end of kImaSteps if it were larger.
    // Nothing has been written at this point.
    if (index > 88)
        return false;
    out[0] = (int16_t)sample;
    const uint8_t* codes = block + 4;
    for (int n = 1; n < kImaBlockSamples; ++n)
    {
        const int k = n - 1;
        // The low nibble comes first: sample 1 uses the low half of codes[0], sample 2 its high
        // half, and sample 63 the low half of codes[31].
        const int code = (k & 1) ? codes[k >> 1] >> 4 : codes[k >> 1] & 15;
        out[n * stride] = (int16_t)ImaStep(code, sample, index);
    }
    return true;
}

// Reads 36 * channels bytes and writes 64 * channels interleaved samples. One, two and more
// channels each have their own byte layout, so the channel count must be the one the data was
// stored with.
bool DecodeImaAdpcmBlock(const uint8_t* block, int channels, int16_t* out)
{
    if (channels == 1)
        return DecodeImaAdpcmMonoBlock(block, out, 1);
    if (channels == 2)
    {
        int sample[2], index[2];
        for (int c = 0; c < 2; ++c)
        {
            sample[c] = (int16_t)(block[c * 4] | block[c * 4 + 1] << 8);
            index[c] = block[c * 4 + 2];
            // A bad index in the second channel fails the block after the first channel's opening
            // sample has been written, so on false the output is not to be used.
            if (index[c] > 88)
                return false;
            out[c] = (int16_t)sample[c];
        }
        // Groups of 4 bytes alternate left and right, 8 codes each.
        const uint8_t* codes = block + 8;
        for (int group = 0; group < 8; ++group)
            for (int c = 0; c < 2; ++c)
            {
                const uint8_t* g = codes + (group * 2 + c) * 4;
                for (int k = 0; k < 8; ++k)
                {
                    const int n = 1 + group * 8 + k;
                    // The header sample takes slot 0, so the last code of the last group would
                    // land on 1 + 7 * 8 + 7 = 64, one past the block.
                    if (n >= kImaBlockSamples)
                        break;
                    const int code = (k & 1) ? g[k >> 1] >> 4 : g[k >> 1] & 15;
                    out[n * 2 + c] = (int16_t)ImaStep(code, sample[c], index[c]);
                }
            }
        return true;
    }
    // More channels: 16-bit words interleaved by channel.
    uint8_t mono[kImaBlockBytes];
    // Gathers one channel's 18 words into an ordinary mono block. With 6 channels, word 1 of
    // channel 2 is word 2 + 1 * 6 = 8 of the block, at byte 16.
    for (int c = 0; c < channels; ++c)
    {
        for (int w = 0; w < kImaBlockBytes / 2; ++w)
        {
            const uint8_t* word = block + 2 * (c + w * channels);
            mono[w * 2] = word[0];
            mono[w * 2 + 1] = word[1];
        }
        if (!DecodeImaAdpcmMonoBlock(mono, out + c, channels))
            return false;
    }
    return true;
}

// Decodes one channel's 16-byte frame. history holds the last two output samples, newest first,
// and carries over between frames, so each channel needs its own and its frames must be decoded in
// order. Byte 1 of the frame is not read.
void DecodeVagFrame(const uint8_t* frame, int16_t* out, int stride, int history[2])
{
    const int shift = frame[0] & 15;
    int predictor = frame[0] >> 4;
    // The table has five rows. A higher number falls back to row 0, which predicts nothing.
    if (predictor > 4)
        predictor = 0;
    const int c0 = kVagCoefficients[predictor][0], c1 = kVagCoefficients[predictor][1];
    for (int n = 0; n < kVagFrameSamples; ++n)
    {
        const uint8_t byte = frame[2 + n / 2];
        int nibble = (n & 1) ? byte >> 4 : byte & 15;
        if (nibble >= 8)
            nibble -= 16;
        // The nibble is the top of a 16-bit value shifted right by `shift`.
        const int scaled = shift > 12 ? 0 : (nibble * 4096) >> shift;
        // For nibble 7 and shift 4 the scaled part is 28672 >> 4 = 1792. With predictor 1 and a
        // previous sample of 1000 the prediction is (60000 + 32) >> 6 = 938, so the sample is
        // 2730.
        int sample = scaled + ((history[0] * c0 + history[1] * c1 + 32) >> 6);
        sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
        // The clamped value goes into the history, so the next prediction starts from what was
        // really output.
        history[1] = history[0];
        history[0] = sample;
        out[n * stride] = (int16_t)sample;
    }
}

// ---- Memory file ----
FMOD_RESULT Fsb5MemoryFile::Read(void* buffer, unsigned size, unsigned* got)
{
    const uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    const unsigned n = (unsigned)std::min<uint64_t>(left, size);
    if (n)
        std::memcpy(buffer, m_Data + m_Position, n);
    m_Position += n;
    *got = n;
    // A short read still delivers its bytes along with the end-of-file result, so callers look at
    // *got before they judge the result.
    return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT Fsb5MemoryFile::Seek(uint64_t position)
{
    // Seeking exactly to the end is allowed; the next read of one or more bytes then gets 0 bytes
    // and end of file.
    if (position > m_Size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    m_Position = position;
    return FMOD_OK;
}

// ---- Reader ----
Fsb5Reader::Fsb5Reader() {}
// Drops the reader's share of everything it holds. The file object is not deleted here, so it has
// to outlive its use by the reader and be freed elsewhere.
Fsb5Reader::~Fsb5Reader() { CloseFsb5(); }

// Fills m_Header, m_HeaderSize and m_DataBase. On success the file stands just behind the header,
// and OpenFsb5 relies on that when it reads the header block without seeking.
FMOD_RESULT Fsb5Reader::ReadFsb5Header()
{
    uint8_t raw[kHeaderSizeV0];
    unsigned got = 0;
    FMOD_RESULT result = m_File->Seek(0);
    if (result != FMOD_OK)
        return result;
    result = m_File->Read(raw, kHeaderSizeV1, &got);
    // Too few bytes make the bank bad, but a real I/O error is passed on as it is.
    if (got < kHeaderSizeV1)
        return result != FMOD_OK && result != FMOD_ERR_FILE_EOF ? result : FMOD_ERR_FILE_BAD;
    if (std::memcmp(raw, "FSB5", 4) != 0 || Le32(raw + 4) > 1)
        return FMOD_ERR_FORMAT;
    Fsb5Header& h = m_Header;
    std::memcpy(h.magic, raw, 4);
    h.version = Le32(raw + 4);
    h.numSamples = (int32_t)Le32(raw + 8);
    h.sampleHeadersSize = Le32(raw + 12);
    h.nameTableSize = Le32(raw + 16);
    h.dataSize = Le32(raw + 20);
    h.mode = Le32(raw + 24);
    h.vorbisLayout = Le32(raw + 28);
    h.flags = Le32(raw + 32);
    m_HeaderSize = kHeaderSizeV1;
    const uint8_t* tail = raw + 36;
    if (h.version == 0)
    {
        // A version-0 header carries no size: it is what the sections leave of the bank.
        const int64_t computed = (int64_t)m_File->Size() - h.dataSize - h.nameTableSize - h.sampleHeadersSize;
        // With 900 data bytes, 20 of names and 80 of sample headers, a bank of 1064 bytes leaves
        // 64 and is read again with the longer header. Any other remainder keeps the 60-byte
        // layout. The signed 64-bit sum lets oversized sections go negative instead of wrapping to
        // a plausible size.
        if (computed == kHeaderSizeV0)
        {
            result = m_File->Seek(0);
            if (result != FMOD_OK)
                return result;
            result = m_File->Read(raw, kHeaderSizeV0, &got);
            if (got < kHeaderSizeV0)
                return result != FMOD_OK && result != FMOD_ERR_FILE_EOF ? result : FMOD_ERR_FILE_BAD;
            m_HeaderSize = kHeaderSizeV0;
            tail = raw + 40;
        }
    }
    h.bankValue = Le64(tail);
    std::memcpy(h.identity, tail + 8, 16);
    if (h.numSamples < 1)
        return FMOD_ERR_FILE_BAD;
    // Added in 64 bits, as the 32-bit section sizes could wrap and slip past the size check below.
    m_DataBase = (uint64_t)h.sampleHeadersSize + h.nameTableSize + m_HeaderSize;
    // The sections must lie in the bank, and every sample needs at least its 8-byte word.
    if (m_DataBase > m_File->Size() || (uint64_t)h.numSamples > h.sampleHeadersSize / 8)
        return FMOD_ERR_FILE_BAD;
    return FMOD_OK;
}

// Reads one sample's word and steps over its chunks; next receives the start of the following
// sample. The chunk payloads are pointers into m_Block and are valid only until ReleaseAll.
bool Fsb5Reader::ParseSampleHeader(size_t at, uint64_t& word, std::vector<Chunk>* chunks, size_t& next) const
{
    const size_t limit = m_Header.sampleHeadersSize;
    // at never passes limit, here or in the loop, so the unsigned subtractions cannot wrap.
    if (at > limit || limit - at < 8)
        return false;
    word = Le64(m_Block + at);
    at += 8;
    bool more = word & 1;
    while (more)
    {
        if (limit - at < 4)
            return false;
        const uint32_t chunkWord = Le32(m_Block + at);
        at += 4;
        // Bit 0 of a chunk word says that another chunk follows, bits 1 to 24 hold the size and
        // bits 25 to 31 the type. 0x04000008 is a last chunk of type 2 with 4 bytes.
        const unsigned size = (chunkWord >> 1) & 0xFFFFFF;
        if (limit - at < size)
            return false;
        if (chunks)
            chunks->push_back(Chunk{chunkWord >> 25, size, m_Block + at});
        at += size;
        more = chunkWord & 1;
    }
    next = at;
    return true;
}

// Takes a subsound number, which counts loaded samples only. SampleDataRange takes a bank index
// instead; BankIndexOf converts between them.
bool Fsb5Reader::SampleWord(int subsound, uint64_t& word, std::vector<Chunk>* chunks) const
{
    if (subsound < 0 || (size_t)subsound >= m_Loaded.size())
        return false;
    size_t next;
    return ParseSampleHeader(m_Loaded[subsound], word, chunks, next);
}

int Fsb5Reader::BankIndexOf(int subsound) const
{
    if (subsound < 0 || subsound >= m_SubsoundCount)
        return -1;
    // The map is filled only when an inclusion list was used; otherwise the two numberings are the
    // same.
    return m_InclusionMap.empty() ? subsound : m_InclusionMap[subsound];
}

// Gives the data range relative to the data section. No length is stored, so a sample ends where
// the next one of the bank starts, loaded or not. That is why m_BankHeaderOffsets covers the whole
// bank even when an inclusion list is used.
bool Fsb5Reader::SampleDataRange(int bankIndex, uint64_t& offset, uint64_t& length) const
{
    if (bankIndex < 0 || (size_t)bankIndex >= m_BankHeaderOffsets.size())
        return false;
    const uint64_t word = Le64(m_Block + m_BankHeaderOffsets[bankIndex]);
    // Bits 7 to 33 of the word count 32-byte units. A value of 3 means byte 96; if the next sample
    // has 10, its data starts at 320 and this one's length is 224.
    offset = ((word >> 7) & 0x7FFFFFF) * 32;
    // The data section ends at dataSize or at the end of the bank, whichever comes first.
    const uint64_t bankLeft = m_File->Size() - m_DataBase;
    const uint64_t section = std::min<uint64_t>(m_Header.dataSize, bankLeft);
    uint64_t end = m_Header.dataSize;
    if ((size_t)bankIndex + 1 < m_BankHeaderOffsets.size())
        end = ((Le64(m_Block + m_BankHeaderOffsets[bankIndex + 1]) >> 7) & 0x7FFFFFF) * 32;
    if (offset > section)
        return false;
    end = std::min(end, section);
    // A next sample that starts earlier gives an empty range instead of a wrapped length.
    length = end > offset ? end - offset : 0;
    return true;
}

// The same range as SampleDataRange, with the offset counted from the start of the bank.
bool Fsb5Reader::GetFsb5SampleBytes(int subsound, uint64_t& offset, uint64_t& length) const
{
    if (!SampleDataRange(BankIndexOf(subsound), offset, length))
        return false;
    offset += m_DataBase;
    return true;
}

// Builds the wave format from the stored header on each call. What it reports also depends on
// m_Mode, because the output format differs between decoded and compressed use. On an error, out
// may be partly filled.
FMOD_RESULT Fsb5Reader::DecodeFsb5SampleHeader(int subsound, CodecWaveFormat* out, bool withoutLengths) const
{
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    std::memset(out, 0, sizeof(*out));
    out->mode = FMOD_SOFTWARE;
    uint64_t word;
    std::vector<Chunk> chunks;
    if (!SampleWord(subsound, word, &chunks))
        return FMOD_ERR_INVALID_PARAM;
    const int bankIndex = BankIndexOf(subsound);
    // The table begins with one 32-bit offset per bank sample, so it is indexed by bank index, and
    // it must be large enough to hold them all.
    if (m_NameTable && m_Header.nameTableSize >= 4 * (uint64_t)m_BankHeaderOffsets.size())
    {
        // Offsets from the start of the name table; the name must end inside the table.
        const uint32_t at = Le32(m_NameTable + 4 * bankIndex);
        if (at < m_Header.nameTableSize)
        {
            const size_t left = m_Header.nameTableSize - at;
            const size_t n = strnlen(reinterpret_cast<const char*>(m_NameTable + at), std::min<size_t>(left, sizeof(out->name) - 1));
            // At most size - 1 bytes are copied, so the zero left by the memset ends the name.
            std::memcpy(out->name, m_NameTable + at, n);
        }
    }
    // Word layout: bit 0 chunks follow, bits 1 to 4 frequency code, 5 and 6 channel code, 7 to 33
    // data offset, 34 to 63 length in samples.
    const unsigned frequencyCode = (word >> 1) & 15;
    // An unknown code fails the sample even if a type 2 chunk would replace the frequency.
    if (frequencyCode > 10)
        return FMOD_ERR_INTERNAL;
    out->frequency = kFrequencies[frequencyCode];
    out->channels = kChannelCodes[(word >> 5) & 3];
    bool hasLoop = false;
    unsigned loopStart = 0, loopEnd = 0;
    int order = -1;
    // Chunks override what the word said; of two chunks with the same type the later one wins.
    // Sizes are tested before a payload is read, as the payload pointer carries no bound of its
    // own.
    for (const Chunk& chunk : chunks)
    {
        switch (chunk.type)
        {
        case 1:
            if (chunk.size != 1 || chunk.payload[0] == 0 || chunk.payload[0] > kMaxBankChannels)
                return FMOD_ERR_INTERNAL;
            out->channels = chunk.payload[0];
            break;
        case 2:
            if (chunk.size != 4 || Le32(chunk.payload) == 0)
                return FMOD_ERR_INTERNAL;
            out->frequency = (int)std::min<uint32_t>(Le32(chunk.payload), 1000000);
            break;
        case 3:
            if (chunk.size != 8)
                return FMOD_ERR_INTERNAL;
            hasLoop = true;
            loopStart = Le32(chunk.payload);
            loopEnd = Le32(chunk.payload + 4);
            break;
        case 8:
            if (chunk.size != 1)
                return FMOD_ERR_INTERNAL;
            order = chunk.payload[0];
            break;
        case 0:
            if (chunk.size != 4)
                return FMOD_ERR_INTERNAL;
            break;
        default: break;
        }
    }
    out->lengthpcm = (unsigned)(word >> 34);
    // OpenFsb5 asks without lengths and checks the data ranges itself afterwards.
    if (!withoutLengths)
    {
        uint64_t offset, length;
        if (!SampleDataRange(bankIndex, offset, length))
            return FMOD_ERR_FILE_BAD;
        out->lengthbytes = (unsigned)std::min<uint64_t>(length, 0xFFFFFFFFu);
    }
    const bool compressed = (m_Mode & FMOD_CREATECOMPRESSEDSAMPLE) != 0;
    const bool stream = (m_Mode & FMOD_CREATESTREAM) != 0;
    const unsigned mode = m_Header.mode;
    // MPEG and Vorbis stay compressed only for samples that are not streamed, whereas IMA stays
    // compressed whenever the mode asks for it.
    const bool leftCompressed = compressed && ((mode == kFsb5ModeMPEG || mode == kFsb5ModeVorbis) ? !stream : mode == kFsb5ModeIMAADPCM);
    FormatOfMode(mode, out->channels, leftCompressed, out->format, out->blockalign);
    if (hasLoop)
    {
        out->loopstart = loopStart;
        out->loopend = loopEnd;
        // Rounds down to a multiple of 576 samples: a loop start of 1000 becomes 576.
        if (compressed && mode == kFsb5ModeMPEG)
            out->loopstart = out->loopstart / 576 * 576;
    }
    // Without a usable loop the whole sample becomes the loop. The end is inclusive, so 1000
    // samples give 0 to 999, and an empty sample gives 0 to 0.
    if (out->loopstart >= out->loopend)
    {
        out->loopstart = 0;
        out->loopend = out->lengthpcm > 0 ? out->lengthpcm - 1 : 0;
    }
    if (leftCompressed && (mode == kFsb5ModeMPEG || mode == kFsb5ModeVorbis))
        out->mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    // An order chunk with value 0, 1 or 2 decides the mask. Otherwise only 4 and 6 channels get
    // one, and other counts keep 0.
    out->channelmask = order == 0 ? 0x10000000u : order == 1 ? 0x20000000u : order == 2 ? 0x40000000u : 0u;
    if (out->channelmask == 0)
        out->channelmask = out->channels == 4 ? 0x33u : out->channels == 6 ? 0x3Fu : 0u;
    return FMOD_OK;
}

// Reads and checks the header, gets the header block from a shared entry or the file, indexes the
// samples, checks each subsound and sets up decoding. On failure the reader may hold resources,
// which the next open, CloseFsb5 or the destructor releases. SetFsb5Position must choose a
// subsound before data is read.
FMOD_RESULT Fsb5Reader::OpenFsb5(Fsb5File* file, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, int maxInputChannels)
{
    CloseFsb5();
    if (!file)
        return FMOD_ERR_INVALID_PARAM;
    m_File = file;
    m_Mode = mode;
    FMOD_RESULT result = ReadFsb5Header();
    if (result != FMOD_OK)
        return result;
    const int bankCount = m_Header.numSamples;

    // Which bank samples load: all, or the distinct valid entries of the inclusion list.
    const bool useList = exinfo && exinfo->inclusionlist && exinfo->inclusionlistnum != 0 && exinfo->inclusionlistnum == exinfo->numsubsounds;
    // The list acts as a set: {5, 2, 5} loads two samples, and they become subsounds 0 and 1 in
    // bank order, 2 then 5.
    std::vector<char> included;
    int loadedCount = bankCount;
    if (useList)
    {
        if (exinfo->inclusionlistnum < 0)
            return FMOD_ERR_INVALID_PARAM;
        included.assign((size_t)bankCount, 0);
        loadedCount = 0;
        for (int k = 0; k < exinfo->inclusionlistnum; ++k)
        {
            const int index = exinfo->inclusionlist[k];
            if (index < 0 || index >= bankCount)
                return FMOD_ERR_INVALID_PARAM;
            if (!included[index])
                ++loadedCount;
            included[index] = 1;
        }
    }
    if ((m_Header.flags & 2) && (mode & (FMOD_CREATESTREAM | FMOD_SOFTWARE)))
        return FMOD_ERR_FORMAT;
    // Flag bit 0 marks samples whose bytes ReadFsb5 swaps while reading. Pointing straight at the
    // stored data would leave that step out.
    if ((mode & kFsb5OpenMemoryPoint) && m_Header.mode >= kFsb5ModePCM16 && m_Header.mode <= kFsb5ModePCMFloat && (m_Header.flags & 1))
        return FMOD_ERR_MEMORY_CANTPOINT;

    const bool lowMemory = (mode & kFsb5LowMemory) != 0;
    // A low-memory open leaves the name table out of the block, so its subsounds have no names.
    const uint64_t blockSize = (uint64_t)m_Header.sampleHeadersSize + (lowMemory ? 0 : m_Header.nameTableSize);
    bool sharedIdentity = false;
    // An identity of all zeros does not tell banks apart, so such a bank gets a block of its own.
    for (uint8_t b : m_Header.identity)
        sharedIdentity |= b != 0;
    Fsb5SharedEntry* created = nullptr;
    if (sharedIdentity)
    {
        uint8_t key[kHeaderSizeV1];
        HeaderKey(m_Header, loadedCount, key);
        std::unique_lock<std::mutex> lock(gSharedLock);
        Fsb5SharedEntry* found = nullptr;
        for (Fsb5SharedEntry* entry : gShared)
            if (std::memcmp(entry->key, key, sizeof(key)) == 0 && entry->hasNames == !lowMemory)
                found = entry;
        if (found)
        {
            // The reference is taken before waiting. It keeps the entry alive while the lock is
            // let go, even if the creator fails and closes in the meantime.
            ++found->refCount;
            while (found->loading)
            {
                // The creator needs the lock to clear loading, so a waiter that slept while
                // holding it would wait forever.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                lock.lock();
            }
            // An entry whose creating open failed gives its error instead of a block.
            if (found->failure != FMOD_OK)
            {
                result = found->failure;
                // Waiters and creator each drop their own reference; whoever is last deletes the
                // failed entry.
                ReleaseSharedLocked(found);
                return result;
            }
            lock.unlock();
            result = m_File->Seek(m_File->Tell() + m_Header.sampleHeadersSize);
            if (result != FMOD_OK)
            {
                std::lock_guard<std::mutex> relock(gSharedLock);
                ReleaseSharedLocked(found);
                return result;
            }
            m_Shared = found;
            m_Block = found->block.data();
        }
        else
        {
            created = KitNew<Fsb5SharedEntry>();
            if (!created)
                return FMOD_ERR_MEMORY;
            std::memcpy(created->key, key, sizeof(key));
            created->refCount = 1;
            created->loading = true;
            created->failure = FMOD_OK;
            created->hasNames = !lowMemory;
            // Listed while still loading, under the same lock as the search, so a second opener of
            // the bank finds it and waits instead of making another.
            gShared.push_back(created);
            // Recorded now, so that ReleaseAll drops the creator's reference even if the rest of
            // the open fails.
            m_Shared = created;
        }
    }
    // A failure from here on marks a new shared entry failed, so that waiting openers stop waiting.
    auto fail = [&](FMOD_RESULT code) {
        // For a bank without a new entry this just returns the code. The creator's own reference
        // is not dropped here but by ReleaseAll.
        if (created)
        {
            std::lock_guard<std::mutex> lock(gSharedLock);
            created->failure = code;
            created->loading = false;
            // Later openers make a fresh entry.
            gShared.erase(std::remove(gShared.begin(), gShared.end(), created), gShared.end());
        }
        return code;
    };
    if (!m_Block)
    {
        std::vector<uint8_t> local;
        // A new shared entry is read into directly. An unshared bank goes through a local buffer
        // and is copied only when the whole block has arrived.
        std::vector<uint8_t>& block = created ? created->block : local;
        block.resize((size_t)blockSize);
        unsigned got = 0;
        result = blockSize ? m_File->Read(block.data(), (unsigned)blockSize, &got) : FMOD_OK;
        if (got < blockSize)
            return fail(result != FMOD_OK && result != FMOD_ERR_FILE_EOF ? result : FMOD_ERR_FILE_BAD);
        if (!created)
        {
            m_OwnedBlock = static_cast<uint8_t*>(KitAlloc(blockSize ? (size_t)blockSize : 1, FMOD_MEMORY_NORMAL));
            if (!m_OwnedBlock)
                return fail(FMOD_ERR_MEMORY);
            if (blockSize)
                std::memcpy(m_OwnedBlock, local.data(), (size_t)blockSize);
            m_Block = m_OwnedBlock;
        }
        else
            m_Block = created->block.data();
    }
    // m_NameTable stays null in low-memory mode, and DecodeFsb5SampleHeader tests for that.
    if (!lowMemory && m_Header.nameTableSize != 0)
        m_NameTable = m_Block + m_Header.sampleHeadersSize;

    // Walk every sample header of the bank.
    m_BankHeaderOffsets.reserve((size_t)bankCount);
    m_Loaded.reserve((size_t)loadedCount);
    // Sample headers vary in length with their chunks, so each start is known only after the one
    // before it has been parsed.
    size_t at = 0;
    for (int i = 0; i < bankCount; ++i)
    {
        uint64_t word;
        std::vector<Chunk> chunks;
        size_t next;
        if (!ParseSampleHeader(at, word, &chunks, next))
            return fail(FMOD_ERR_FILE_BAD);
        m_BankHeaderOffsets.push_back((uint32_t)at);
        const bool loaded = !useList || included[i];
        if (loaded)
        {
            m_Loaded.push_back((uint32_t)at);
            if (useList)
                m_InclusionMap.push_back(i);
            // Only samples that load have their chunk types checked; the others just need to
            // parse. Of the types FindFsb5CodecSetupChunk looks for, only 11 gets past this check.
            for (const Chunk& chunk : chunks)
            {
                const unsigned t = chunk.type;
                if (t > 11 || t == 6 || t == 7 || t == 9 || t == 10)
                    return fail(FMOD_ERR_FORMAT);
                if (((t == 0 || t == 2) && chunk.size != 4) || ((t == 1 || t == 8) && chunk.size != 1) || (t == 3 && chunk.size != 8))
                    return fail(FMOD_ERR_INTERNAL);
            }
        }
        at = next;
    }
    // Must be set before the loop below, as BankIndexOf refuses subsounds at or above this count.
    m_SubsoundCount = (int)m_Loaded.size();
    m_SyncChunks.assign(m_Loaded.size(), nullptr);
    // The sync chunk arrays run parallel to m_Loaded. The payloads are not copied but point into
    // the header block.
    m_SyncChunkSizes.assign(m_Loaded.size(), 0);
    m_SyncChunkTypes.assign(m_Loaded.size(), 0);
    m_BankChannels = 0;
    for (int s = 0; s < m_SubsoundCount; ++s)
    {
        CodecWaveFormat format;
        result = DecodeFsb5SampleHeader(s, &format, true);
        if (result != FMOD_OK)
            return fail(result);
        // MPEG and CELT samples with more than two channels are accepted only as streams.
        if (format.channels > 2 && !(mode & FMOD_CREATESTREAM) && (m_Header.mode == kFsb5ModeMPEG || m_Header.mode == kFsb5ModeCELT))
            return fail(FMOD_ERR_SUBSOUNDS);
        // The widest subsound sets the output width. ReadFsb5 widens narrower ones to it, so a
        // buffer is laid out the same way for each of them.
        m_BankChannels = std::max(m_BankChannels, format.channels);
        uint64_t word;
        std::vector<Chunk> chunks;
        SampleWord(s, word, &chunks);
        for (const Chunk& chunk : chunks)
            if (chunk.type == 4 || chunk.type == 5)
            {
                // The later sync chunk supplies both the count and the entries.
                m_SyncChunks[s] = chunk.payload;
                m_SyncChunkSizes[s] = chunk.size;
                m_SyncChunkTypes[s] = chunk.type;
            }
        uint64_t offset, length;
        if (!SampleDataRange(BankIndexOf(s), offset, length))
            return fail(FMOD_ERR_FILE_BAD);
    }
    if ((mode & FMOD_SOFTWARE) && m_BankChannels > maxInputChannels)
        return fail(FMOD_ERR_SUBSOUNDS);
    // Room for at least two channels, even in a mono bank. ReadFsb5 reads one block per channel at
    // a time into these buffers.
    const int wide = std::max(m_BankChannels, 2);
    switch (m_Header.mode)
    {
    case kFsb5ModePCM8:
    case kFsb5ModePCM16:
    case kFsb5ModePCMFloat: break;
    case kFsb5ModeIMAADPCM:
        m_HasIma = true;
        m_ReadBuffer.resize((size_t)kImaBlockBytes * wide);
        m_DecodeBuffer.resize((size_t)kImaBlockSamples * wide);
        break;
    case kFsb5ModeVAG:
        m_HasVag = true;
        m_ReadBuffer.resize((size_t)kVagFrameBytes * wide);
        m_DecodeBuffer.resize((size_t)kVagFrameSamples * wide);
        break;
    case kFsb5ModeMPEG:
        // The MPEG decoder (libmpg123) starts with the subsound that is positioned.
        m_HasMpeg = true;
        m_DecodeBuffer.resize((size_t)1152 * wide);
        break;
    case kFsb5ModeVorbis:
        result = RegisterVorbisSetups();
        if (result != FMOD_OK)
            return fail(result);
        m_Vorbis = KitNew<FsbVorbisDecoder>(m_Header.vorbisLayout != 0);
        if (!m_Vorbis)
            return fail(FMOD_ERR_MEMORY);
        break;
    default: return fail(FMOD_ERR_FORMAT);
    }
    if (created)
    {
        // Waiters go on from here, after all checks that end in fail, so they never see a block
        // that was later refused.
        std::lock_guard<std::mutex> lock(gSharedLock);
        created->loading = false;
    }
    if (useList)
    {
        // The count now means loaded samples, while m_BankHeaderOffsets still covers the bank. The
        // caller's structure is changed as well: its inclusion list is cleared.
        m_Header.numSamples = m_SubsoundCount;
        exinfo->inclusionlist = nullptr;
        exinfo->inclusionlistnum = 0;
    }
    // A plain return instead of fail, since the shared entry is already published and other
    // readers may be using its block.
    if ((mode & FMOD_CREATECOMPRESSEDSAMPLE) && m_HasIma && m_BankChannels > 2)
        return FMOD_ERR_SUBSOUNDS;
    m_Open = true;
    return FMOD_OK;
}

// Returns the reader to its unopened state; it also works on one that was only partly opened.
// m_File is left alone, as CloseFsb5 clears it.
void Fsb5Reader::ReleaseAll()
{
    if (m_Shared)
    {
        std::lock_guard<std::mutex> lock(gSharedLock);
        ReleaseSharedLocked(m_Shared);
        m_Shared = nullptr;
    }
    // An open fills either m_Shared or m_OwnedBlock. The block is gone after this, so all pointers
    // into it, namely the name table and the sync chunks, are cleared below.
    KitFree(m_OwnedBlock, FMOD_MEMORY_NORMAL);
    m_OwnedBlock = nullptr;
    m_Block = nullptr;
    m_NameTable = nullptr;
    m_BankHeaderOffsets.clear();
    m_Loaded.clear();
    m_InclusionMap.clear();
    m_SyncChunks.clear();
    m_SyncChunkSizes.clear();
    m_SyncChunkTypes.clear();
    m_ReadBuffer.clear();
    m_DecodeBuffer.clear();
    // A handle exists only if the library was loaded, so KitMpg123() needs no null test here.
    if (m_Mpeg)
        KitMpg123()->mpg123_delete(m_Mpeg);
    m_Mpeg = nullptr;
    m_MpegFed = false;
    // The decoder first (it holds a reference of its own while bound), then this bank's setups.
    KitDelete(m_Vorbis);
    m_Vorbis = nullptr;
    for (uint32_t id : m_VorbisIds)
        ReleaseFsbVorbisSetup(id);
    m_VorbisIds.clear();
    m_HasIma = m_HasVag = m_HasMpeg = false;
    m_SubsoundCount = 0;
    m_BankChannels = 0;
    m_Current = 0;
    m_DecodedAt = m_DecodedCount = 0;
    m_DataRead = 0;
    m_Open = false;
}

FMOD_RESULT Fsb5Reader::CloseFsb5()
{
    ReleaseAll();
    m_File = nullptr;
    return FMOD_OK;
}

// Reads on from the file's current position, which must match m_DataRead. Whoever seeks the file
// therefore has to set m_DataRead too. The limit is the end of the current subsound, so a read
// does not run into the next sample.
FMOD_RESULT Fsb5Reader::ReadData(void* buffer, unsigned bytes, unsigned* got)
{
    *got = 0;
    uint64_t offset, length;
    if (!SampleDataRange(BankIndexOf(m_Current), offset, length))
        return FMOD_ERR_FILE_BAD;
    const uint64_t left = length > m_DataRead ? length - m_DataRead : 0;
    const unsigned want = (unsigned)std::min<uint64_t>(left, bytes);
    if (want == 0)
        return FMOD_ERR_FILE_EOF;
    const FMOD_RESULT result = m_File->Read(buffer, want, got);
    m_DataRead += *got;
    if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        return result;
    // Compared with the request, not with what was left: with 100 bytes left and 4096 wanted, the
    // caller gets 100 bytes and end of file.
    return *got < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

// Continues from the place SetFsb5Position chose and writes whole frames of the bank's width. The
// end of the data is not an error: it shows as fewer bytes, finally 0, with FMOD_OK.
FMOD_RESULT Fsb5Reader::ReadFsb5(void* buffer, unsigned bytes, unsigned* produced)
{
    if (!produced || !buffer)
        return FMOD_ERR_INVALID_PARAM;
    *produced = 0;
    if (!m_Open)
        return FMOD_ERR_INVALID_PARAM;
    CodecWaveFormat format;
    FMOD_RESULT result = DecodeFsb5SampleHeader(m_Current, &format);
    if (result != FMOD_OK)
        return result;
    const int sub = format.channels;
    // AddFsb5SyncPoints can lower m_BankChannels, so the width is never taken below the subsound's
    // own channels.
    const int bank = std::max(m_BankChannels, sub);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (m_HasMpeg)
        return ReadMpeg(out, bytes, sub, bank, produced);
    if (m_Vorbis)
    {
        if (!m_Vorbis->IsBound())
            return FMOD_ERR_INVALID_PARAM;
        // Frames of the subsound's channels, widened to the bank's afterwards; the end counts as success.
        const unsigned frames = bytes / (2u * bank);
        unsigned got = 0;
        result = m_Vorbis->Read(reinterpret_cast<int16_t*>(out), frames, &got);
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
            return result;
        if (sub < bank)
        {
            int16_t* samples = reinterpret_cast<int16_t*>(out);
            // Widens in place, from the last frame and channel to the first, because the wide
            // frames overlap narrow ones not yet moved. Mono is copied to each channel; other
            // layouts get zeros in the extra channels.
            for (unsigned f = got; f-- > 0;)
                for (int c = bank; c-- > 0;)
                    samples[f * bank + c] = sub == 1 ? samples[f] : c < sub ? samples[f * sub + c] : 0;
        }
        *produced = got * 2u * bank;
        return FMOD_OK;
    }
    const bool decodeIma = m_HasIma && !(m_Mode & FMOD_CREATECOMPRESSEDSAMPLE);
    if (decodeIma || m_HasVag)
    {
        // 16-bit frames of the bank's width, from whole decoded blocks.
        const unsigned frameBytes = 2u * bank;
        const unsigned frames = bytes / frameBytes;
        unsigned done = 0;
        while (done < frames)
        {
            // Frames left from the last block stay in m_DecodeBuffer between calls, so a request
            // need not match the block size. A new block is read only when they are used up.
            if (m_DecodedAt >= m_DecodedCount)
            {
                const unsigned blockBytes = (decodeIma ? kImaBlockBytes : kVagFrameBytes) * (unsigned)sub;
                unsigned got = 0;
                result = ReadData(m_ReadBuffer.data(), blockBytes, &got);
                // An incomplete block cannot be decoded and ends the data; the frames finished so
                // far are still returned.
                if (got < blockBytes)
                    break;
                if (decodeIma)
                {
                    if (!DecodeImaAdpcmBlock(m_ReadBuffer.data(), sub, m_DecodeBuffer.data()))
                        return FMOD_ERR_FILE_BAD;
                    m_DecodedCount = kImaBlockSamples;
                }
                else
                {
                    // One frame per channel follows the other in the data. Each is written with
                    // stride sub, which interleaves the channels in m_DecodeBuffer.
                    for (int c = 0; c < sub; ++c)
                        DecodeVagFrame(m_ReadBuffer.data() + c * kVagFrameBytes, m_DecodeBuffer.data() + c, sub, m_VagHistory[c]);
                    m_DecodedCount = kVagFrameSamples;
                }
                m_DecodedAt = 0;
            }
            const unsigned take = (unsigned)std::min<size_t>(frames - done, m_DecodedCount - m_DecodedAt);
            int16_t* dst = reinterpret_cast<int16_t*>(out + (size_t)done * frameBytes);
            const int16_t* src = m_DecodeBuffer.data() + m_DecodedAt * sub;
            for (unsigned f = 0; f < take; ++f)
                for (int c = 0; c < bank; ++c)
                    dst[f * bank + c] = sub == 1 ? src[f] : c < sub ? src[f * sub + c] : 0;
            m_DecodedAt += take;
            done += take;
        }
        *produced = done * frameBytes;
        return FMOD_OK;
    }
    // PCM, and IMA blocks left compressed: the data as stored, widened to the bank's channels.
    const unsigned sampleBytes = format.format == 1 ? 1 : format.format == 5 ? 4 : format.format == 7 ? 36 : 2;
    // For IMA left compressed a "sample" here is a channel's whole 36-byte block, so a stereo bank
    // frame is 72 bytes.
    const unsigned bankFrame = sampleBytes * bank, subFrame = sampleBytes * sub;
    const unsigned frames = bytes / bankFrame;
    unsigned got = 0;
    result = ReadData(out, frames * subFrame, &got);
    if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
        return result;
    // Rounds down, so a partial frame at the end of the data is dropped.
    const unsigned gotFrames = got / subFrame;
    const size_t n = (size_t)gotFrames * subFrame;
    // Flipping the top bit converts between signed and unsigned 8-bit samples: 0x80 becomes 0x00
    // and 0x00 becomes 0x80.
    if (format.format == 1)
        for (size_t i = 0; i < n; ++i)
            out[i] ^= 0x80;
    // Bytes are swapped before widening, while the first n bytes of the buffer still hold the data
    // as stored.
    if (m_Header.flags & 1)
    {
        if (format.format == 2)
            for (size_t i = 0; i + 1 < n; i += 2)
                std::swap(out[i], out[i + 1]);
        else if (format.format == 5)
            for (size_t i = 0; i + 3 < n; i += 4)
            {
                std::swap(out[i], out[i + 3]);
                std::swap(out[i + 1], out[i + 2]);
            }
    }
    if (sub < bank)
    {
        for (unsigned f = gotFrames; f-- > 0;)
        {
            // The frame is copied out first, because its wide version overlaps it, completely so
            // for frame 0. The array has 576 bytes, enough for 16 channels of 36-byte blocks.
            uint8_t frame[4 * kMaxBankChannels * 9];
            std::memcpy(frame, out + (size_t)f * subFrame, subFrame);
            uint8_t* dst = out + (size_t)f * bankFrame;
            for (int c = 0; c < bank; ++c)
            {
                if (sub == 1)
                    std::memcpy(dst + c * sampleBytes, frame, sampleBytes);
                else if (c < sub)
                    std::memcpy(dst + c * sampleBytes, frame + c * sampleBytes, sampleBytes);
                else
                    std::memset(dst + c * sampleBytes, 0, sampleBytes);
            }
        }
    }
    *produced = gotFrames * bankFrame;
    return FMOD_OK;
}

// Makes subsound current and moves to a position counted in sample frames, or in data bytes for
// the raw unit. ADPCM positions inside a block are reached by decoding from the block's start and
// dropping samples.
FMOD_RESULT Fsb5Reader::SetFsb5Position(int subsound, unsigned position, unsigned unit)
{
    if (subsound < 0 || (m_SubsoundCount != 0 && subsound >= m_SubsoundCount))
        return FMOD_ERR_INVALID_POSITION;
    if (!m_Open)
        return FMOD_ERR_INVALID_PARAM;
    // A file that cannot seek reports success, and the current subsound and position stay as they
    // were.
    if (!m_File->CanSeek())
        return FMOD_OK;
    CodecWaveFormat format;
    FMOD_RESULT result = DecodeFsb5SampleHeader(subsound, &format);
    if (result != FMOD_OK)
        return result;
    m_Current = subsound;
    uint64_t offset, length;
    // The result can be ignored: the header decode above has already failed if this range is not
    // valid.
    SampleDataRange(BankIndexOf(subsound), offset, length);
    const uint64_t start = m_DataBase + offset;
    const int ch = format.channels;
    // Frames decoded at the old position must not be handed out at the new one.
    m_DecodedAt = m_DecodedCount = 0;
    std::memset(m_VagHistory, 0, sizeof(m_VagHistory));
    uint64_t skip = 0;
    unsigned dropFrames = 0;
    const bool decodeIma = m_HasIma && !(m_Mode & FMOD_CREATECOMPRESSEDSAMPLE);
    if (m_Vorbis && unit != kFsb5TimeUnitRawBytes)
        return SetVorbisPosition(subsound, position);
    if (m_HasMpeg && unit != kFsb5TimeUnitRawBytes)
    {
        // The decoder starts again at the data start and decodes and drops up to the position.
        m_DataRead = 0;
        result = m_File->Seek(start);
        if (result != FMOD_OK)
            return result;
        result = StartMpeg(ch, format.frequency);
        if (result != FMOD_OK)
            return result;
        const int bank = std::max(m_BankChannels, ch);
        std::vector<uint8_t> scratch((size_t)1152 * 2 * bank);
        // Counted in output bytes of the bank's width, because ReadMpeg reports widened bytes. The
        // time taken grows with the position. One beyond the end stops the loop early and still
        // succeeds; the next read then gives nothing.
        uint64_t left = (uint64_t)position * 2 * bank;
        while (left > 0)
        {
            unsigned produced = 0;
            result = ReadMpeg(scratch.data(), (unsigned)std::min<uint64_t>(left, scratch.size()), ch, bank, &produced);
            if (result != FMOD_OK || produced == 0)
                break;
            left -= produced;
        }
        return FMOD_OK;
    }
    if (unit == kFsb5TimeUnitRawBytes)
        skip = position;
    else if (decodeIma)
    {
        // Position 150 in stereo: 150 / 64 = 2 whole blocks, so 2 * 36 * 2 = 144 bytes are skipped
        // and 22 frames dropped.
        skip = (uint64_t)(position / kImaBlockSamples) * kImaBlockBytes * ch;
        dropFrames = position % kImaBlockSamples;
    }
    else if (m_HasVag)
    {
        // Position 100 lies in the fourth frame: 3 * 16 = 48 bytes are skipped per channel and 100
        // - 84 = 16 frames dropped.
        skip = (uint64_t)(position / kVagFrameSamples) * kVagFrameBytes * ch;
        dropFrames = position % kVagFrameSamples;
    }
    else
        switch (format.format)
        {
        case 1: skip = (uint64_t)position * ch; break;
        case 2: skip = (uint64_t)position * 2 * ch; break;
        case 5: skip = (uint64_t)position * 4 * ch; break;
        // Blocks left compressed cannot be entered in the middle, so the position is rounded up to
        // the next block: 64 skips one block, 65 skips two.
        case 7: skip = (uint64_t)((position + kImaBlockSamples - 1) / kImaBlockSamples) * kImaBlockBytes * ch; break;
        default: return FMOD_ERR_FORMAT;
        }
    // A position past the end lands on the end, where the next read finds no data.
    skip = std::min(skip, length);
    m_DataRead = skip;
    result = m_File->Seek(start + skip);
    if (result != FMOD_OK)
        return result;
    // Decode and drop the samples before the position inside its block.
    if (dropFrames)
    {
        const int bank = std::max(m_BankChannels, ch);
        uint8_t scratch[1000];
        const unsigned frameBytes = 2u * bank;
        unsigned left = dropFrames * frameBytes;
        while (left > 0)
        {
            // Whole frames only, since ReadFsb5 rounds a request down to frames and a piece
            // smaller than one would produce nothing. With 6 channels a piece is at most 1000 / 12
            // * 12 = 996 bytes.
            const unsigned piece = std::min<unsigned>(left, sizeof(scratch) / frameBytes * frameBytes);
            unsigned produced = 0;
            result = ReadFsb5(scratch, piece, &produced);
            if (result != FMOD_OK || produced == 0)
                break;
            left -= produced;
        }
    }
    return FMOD_OK;
}

FMOD_RESULT Fsb5Reader::GetFsb5Position(unsigned*, unsigned) { return FMOD_ERR_INVALID_PARAM; }

// ---- Vorbis subsounds ----
FMOD_RESULT Fsb5Reader::VorbisChunk(int subsound, uint32_t& id, const uint8_t*& seekTable, unsigned& seekBytes, const uint8_t** setup,
                                    unsigned* setupBytes) const
{
    // The returned seek table and setup are pointers into the header block and last only as long
    // as it does. A caller that passes setup must pass setupBytes too.
    const uint8_t* payload = nullptr;
    unsigned size = 0;
    const FMOD_RESULT result = FindFsb5CodecSetupChunk(subsound, &payload, &size);
    if (result != FMOD_OK)
        return result;
    if (setup)
    {
        *setup = nullptr;
        *setupBytes = 0;
    }
    if (m_Header.vorbisLayout != 0)
    {
        // Newer layout: the id, a word not read, then the seek table to the chunk's end.
        if (size < 8)
            return FMOD_ERR_FILE_BAD;
        // No setup is given in this layout, so *setup stays null and the id alone names the setup.
        id = Le32(payload);
        seekTable = payload + 8;
        seekBytes = size - 8;
        return FMOD_OK;
    }
    // Older layout: a word not read, the id, the seek table's and the inline setup's sizes, the
    // seek table, the setup. Both sizes are bounded by the chunk.
    if (size < 16)
        return FMOD_ERR_FILE_BAD;
    id = Le32(payload + 4);
    // Read as signed, so a negative size counts as absent.
    const int32_t tableSize = (int32_t)Le32(payload + 8), setupSize = (int32_t)Le32(payload + 12);
    const unsigned room = size - 16;
    seekTable = payload + 16;
    seekBytes = tableSize > 0 ? std::min<unsigned>((unsigned)tableSize, room) : 0;
    if (setup && setupSize > 0)
    {
        // In a 116-byte chunk 100 bytes are left for both parts: a 40-byte table and a 60-byte
        // setup fit, a 61-byte setup fails. An oversized table is cut to the room, whereas an
        // oversized setup is an error.
        if ((uint64_t)seekBytes + (uint64_t)setupSize > room)
            return FMOD_ERR_FILE_BAD;
        *setup = seekTable + seekBytes;
        *setupBytes = (unsigned)setupSize;
    }
    return FMOD_OK;
}

FMOD_RESULT Fsb5Reader::RegisterVorbisSetups()
{
    for (int s = 0; s < m_SubsoundCount; ++s)
    {
        CodecWaveFormat format;
        FMOD_RESULT result = DecodeFsb5SampleHeader(s, &format, true);
        if (result != FMOD_OK)
            return result;
        uint32_t id;
        const uint8_t* table;
        unsigned tableBytes;
        const uint8_t* setup;
        unsigned setupBytes;
        result = VorbisChunk(s, id, table, tableBytes, &setup, &setupBytes);
        if (result != FMOD_OK)
            return result;
        // An older-layout chunk without an inline setup registers nothing: its subsound decodes only
        // while another bank has registered the id.
        if (m_Header.vorbisLayout == 0 && !setup)
            continue;
        result = SetupFsbVorbisStream(format.channels, format.frequency, id, setup, setupBytes);
        if (result != FMOD_OK)
            return result;
        // Recorded only after a successful registration, and once for each, so ReleaseAll releases
        // as many as were made, also after a failure halfway through.
        m_VorbisIds.push_back(id);
    }
    return FMOD_OK;
}

// Binds the decoder to the subsound's setup, seek table and data, then leaves the seek to the
// decoder. The setup id must have been registered before.
FMOD_RESULT Fsb5Reader::SetVorbisPosition(int subsound, unsigned position)
{
    CodecWaveFormat format;
    FMOD_RESULT result = DecodeFsb5SampleHeader(subsound, &format);
    if (result != FMOD_OK)
        return result;
    uint32_t id;
    const uint8_t* table;
    unsigned tableBytes;
    result = VorbisChunk(subsound, id, table, tableBytes, nullptr, nullptr);
    if (result != FMOD_OK)
        return result;
    // Must come before SeekData, because m_VorbisSource finds its data through the reader's
    // current subsound.
    m_Current = subsound;
    result = m_VorbisSource.SeekData(0);
    if (result != FMOD_OK)
        return result;
    result = m_Vorbis->Bind(format.channels, format.frequency, id, table, tableBytes, &m_VorbisSource);
    if (result != FMOD_OK)
        return result;
    return m_Vorbis->SetPosition(position);
}

// Takes a position inside the current subsound's data, limited to its length, and moves m_DataRead
// together with the file so that ReadData keeps its limit.
FMOD_RESULT Fsb5Reader::VorbisSource::SeekData(uint64_t position)
{
    uint64_t offset, length;
    if (!m_Reader.SampleDataRange(m_Reader.BankIndexOf(m_Reader.m_Current), offset, length))
        return FMOD_ERR_FILE_BAD;
    position = std::min(position, length);
    m_Reader.m_DataRead = position;
    return m_Reader.m_File->Seek(m_Reader.m_DataBase + offset + position);
}

uint64_t Fsb5Reader::VorbisSource::DataLength() const
{
    uint64_t offset, length;
    if (!m_Reader.SampleDataRange(m_Reader.BankIndexOf(m_Reader.m_Current), offset, length))
        return 0;
    return length;
}

// Returns a decoder that is fed by hand, or null if the library is absent or a step fails. The
// caller owns the handle and frees it with mpg123_delete.
mpg123_handle* NewMpegFeedDecoder(int channels, int frequency)
{
    const KitMpg123Functions* mpeg = KitMpg123();
    if (!mpeg)
        return nullptr;
    // A function-local static runs once, even with several threads. A failed initialisation is
    // remembered as well, and later calls return null without trying again.
    static const bool initialised = mpeg->mpg123_init() == MPG123_OK;
    if (!initialised)
        return nullptr;
    int error = MPG123_OK;
    mpg123_handle* decoder = mpeg->mpg123_new(nullptr, &error);
    if (!decoder)
        return nullptr;
    // Plain frames: every frame decoded (no gapless trimming), 16-bit at the sample's own format.
    mpeg->mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpeg->mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted output formats, so that the one set next is the only one left.
    mpeg->mpg123_format_none(decoder);
    if (mpeg->mpg123_format(decoder, frequency, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpeg->mpg123_open_feed(decoder) != MPG123_OK)
    {
        mpeg->mpg123_delete(decoder);
        return nullptr;
    }
    return decoder;
}

// Replaces any old decoder, as a fresh one holds no input or output from the previous position. If
// creation fails, m_Mpeg stays null and ReadMpeg then gives no data.
FMOD_RESULT Fsb5Reader::StartMpeg(int channels, int frequency)
{
    if (m_Mpeg)
        KitMpg123()->mpg123_delete(m_Mpeg);
    m_Mpeg = NewMpegFeedDecoder(channels, frequency);
    if (!m_Mpeg)
        return FMOD_ERR_FORMAT;
    m_MpegFed = false;
    return FMOD_OK;
}

FMOD_RESULT Fsb5Reader::ReadMpeg(uint8_t* out, unsigned bytes, int sub, int bank, unsigned* produced)
{
    *produced = 0;
    // Without a positioned subsound there is no decoder, which reads as no data and not as an
    // error.
    if (!m_Mpeg)
        return FMOD_OK;
    // The decoder gives the subsound's channels; widened to the bank's afterwards.
    const unsigned want = bytes / (2u * bank) * 2u * sub;
    unsigned done = 0;
    uint8_t feed[4096];
    // want counts bytes at the subsound's width: for 4608 bytes and a mono subsound in a stereo
    // bank it is 1152 * 2 = 2304, which the widening below doubles again.
    while (done < want)
    {
        size_t got = 0;
        const int status = KitMpg123()->mpg123_read(m_Mpeg, out + done, want - done, &got);
        done += (unsigned)got;
        // A format notice carries no error; the loop simply asks again. An OK without bytes is
        // treated like a request for more input, or the loop could spin.
        if (status == MPG123_NEW_FORMAT || (status == MPG123_OK && got > 0))
            continue;
        if (status == MPG123_NEED_MORE || status == MPG123_OK)
        {
            // The decoder wants more after the last data was fed, so its output is complete.
            if (m_MpegFed)
                break;
            unsigned read = 0;
            const FMOD_RESULT result = ReadData(feed, sizeof(feed), &read);
            if (read > 0)
                KitMpg123()->mpg123_feed(m_Mpeg, feed, read);
            if (result != FMOD_OK)
                m_MpegFed = true;  // end of the data: what the decoder holds is the rest
            // When the data ends exactly on a 4096-byte piece, the end shows only as this empty
            // read. After a short last piece the loop goes on, to drain what was just fed.
            if (read == 0 && m_MpegFed)
                break;
            continue;
        }
        // A damaged frame ends the subsound's data here.
        break;
    }
    const unsigned frames = done / (2u * sub);
    if (sub < bank)
    {
        int16_t* samples = reinterpret_cast<int16_t*>(out);
        // Runs backwards for the same reason as in ReadFsb5: the wide frames overlap narrow ones
        // still to be moved.
        for (unsigned f = frames; f-- > 0;)
            for (int c = bank; c-- > 0;)
                samples[f * bank + c] = sub == 1 ? samples[f] : c < sub ? samples[f * sub + c] : 0;
    }
    *produced = frames * 2u * bank;
    return FMOD_OK;
}

// Finds the first codec setup chunk of a subsound. The payload is a pointer into the header block,
// and either output may be null.
FMOD_RESULT Fsb5Reader::FindFsb5CodecSetupChunk(int subsound, const uint8_t** payload, unsigned* size) const
{
    uint64_t word;
    std::vector<Chunk> chunks;
    if (!SampleWord(subsound, word, &chunks))
        return FMOD_ERR_FORMAT;
    for (const Chunk& chunk : chunks)
        if (chunk.type == 6 || chunk.type == 7 || chunk.type == 9 || chunk.type == 10 || chunk.type == 11)
        {
            if (payload)
                *payload = chunk.payload;
            if (size)
                *size = chunk.size;
            return FMOD_OK;
        }
    return FMOD_ERR_FORMAT;
}

// Replaces points with the subsound's markers, sorted by position. Success with an empty list
// means that it has no sync chunk.
FMOD_RESULT Fsb5Reader::AddFsb5SyncPoints(int subsound, bool isStream, std::vector<Fsb5SyncPoint>& points)
{
    points.clear();
    CodecWaveFormat format;
    const FMOD_RESULT result = DecodeFsb5SampleHeader(subsound, &format, true);
    if (result != FMOD_OK)
        return result;
    // Outside streaming this also changes the output width: later reads give this subsound's own
    // channels instead of the widest in the bank.
    if (!isStream)
        m_BankChannels = format.channels;
    const uint8_t* payload = m_SyncChunks[subsound];
    if (!payload)
        return FMOD_OK;
    const bool named = m_SyncChunkTypes[subsound] == 4;
    // A type 4 entry is a 4-byte position and a 256-byte name; a type 5 entry is the position
    // alone.
    const unsigned entry = named ? 260 : 4;
    // Bytes after the last whole entry are ignored: 530 bytes of named entries hold two.
    const unsigned count = m_SyncChunkSizes[subsound] / entry;
    for (unsigned k = 0; k < count; ++k)
    {
        const uint8_t* e = payload + (size_t)k * entry;
        Fsb5SyncPoint point;
        point.position = Le32(e);
        point.named = named;
        if (named)
            point.name.assign(reinterpret_cast<const char*>(e + 4), strnlen(reinterpret_cast<const char*>(e + 4), 256));
        points.push_back(point);
    }
    // A stable sort keeps points at the same position in their stored order.
    std::stable_sort(points.begin(), points.end(), [](const Fsb5SyncPoint& a, const Fsb5SyncPoint& b) { return a.position < b.position; });
    return FMOD_OK;
}

// Forgets decoded frames and the VAG history but moves neither the file nor m_DataRead, so reading
// goes on with the next block of data.
FMOD_RESULT Fsb5Reader::ResetFsb5()
{
    m_DecodedAt = m_DecodedCount = 0;
    std::fill(m_DecodeBuffer.begin(), m_DecodeBuffer.end(), 0);
    std::memset(m_VagHistory, 0, sizeof(m_VagHistory));
    return FMOD_OK;
}

FMOD_RESULT Fsb5Reader::CanPointFsb5() const { return m_HasIma ? FMOD_ERR_MEMORY_CANTPOINT : FMOD_OK; }

FMOD_RESULT Fsb5Reader::GetFsb5BankValue(uint64_t* value) const
{
    if (!value)
        return FMOD_ERR_INVALID_PARAM;
    *value = m_Header.bankValue;
    return FMOD_OK;
}

FMOD_RESULT Fsb5Reader::GetFsb5MemoryUsed(size_t* bytes)
{
    if (!bytes)
        return FMOD_ERR_INVALID_PARAM;
    *bytes = 0;
    // Only the first call reports the size; later ones succeed with 0, so a caller that adds up
    // the results counts this reader once.
    if (m_MemoryReported)
        return FMOD_OK;
    m_MemoryReported = true;
    size_t total = m_Loaded.size() * sizeof(uint32_t) + m_BankHeaderOffsets.size() * sizeof(uint32_t) + m_ReadBuffer.size() +
                   m_DecodeBuffer.size() * sizeof(int16_t) + m_InclusionMap.size() * sizeof(int) + m_SyncChunks.size() * sizeof(void*);
    // m_OwnedBlock carries no size, so it is worked out the same way as blockSize in OpenFsb5.
    if (m_OwnedBlock)
        total += (size_t)m_Header.sampleHeadersSize + ((m_Mode & kFsb5LowMemory) ? 0 : m_Header.nameTableSize);
    // Each reader that uses a shared entry counts it in full, so totals over several readers
    // include it more than once.
    if (m_Shared)
        total += sizeof(Fsb5SharedEntry) + m_Shared->block.size();
    *bytes = total;
    return FMOD_OK;
}
}  // namespace AudioKit
