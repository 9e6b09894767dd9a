#pragma once
// The kit's sound-bank reader (sound type 8): validates a bank, describes each of its samples,
// decodes PCM (8-bit, 16-bit, float), IMA ADPCM and VAG ADPCM to PCM, seeks, and lists sync
// points. Every offset, length and count read from the bank is checked against its section and
// the bank's size before it is used; counts allocate only after that check.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/KitFsbVorbis.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace AudioKit
{
// Where the reader takes the bank's bytes from; positions count from the bank's first byte.
class Fsb5File
{
public:
    virtual ~Fsb5File() {}
    virtual FMOD_RESULT Read(void* buffer, unsigned size, unsigned* got) = 0;
    virtual FMOD_RESULT Seek(uint64_t position) = 0;
    virtual uint64_t Tell() const = 0;
    virtual uint64_t Size() const = 0;
    // A file that cannot seek (a network stream) ignores position changes.
    virtual bool CanSeek() const { return true; }
};

// A bank in memory.
class Fsb5MemoryFile : public Fsb5File
{
public:
    Fsb5MemoryFile(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    FMOD_RESULT Read(void* buffer, unsigned size, unsigned* got) override;
    FMOD_RESULT Seek(uint64_t position) override;
    uint64_t Tell() const override { return m_Position; }
    uint64_t Size() const override { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    uint64_t m_Position = 0;
};

// What the reader reports for one subsound.
struct CodecWaveFormat
{
    char name[256];
    int format;  // 1 PCM8, 2 PCM16, 5 float, 7 IMA ADPCM, 8 VAG, 11 MPEG, 15 Vorbis
    int channels;
    int frequency;
    unsigned lengthbytes;
    unsigned lengthpcm;
    unsigned blockalign;
    unsigned loopstart;
    unsigned loopend;
    unsigned mode;
    unsigned channelmask;
};

// The bank's modes (header offset 24).
enum Fsb5Mode
{
    kFsb5ModePCM8 = 1,
    kFsb5ModePCM16 = 2,
    kFsb5ModePCM24 = 3,
    kFsb5ModePCM32 = 4,
    kFsb5ModePCMFloat = 5,
    kFsb5ModeGCADPCM = 6,
    kFsb5ModeIMAADPCM = 7,
    kFsb5ModeVAG = 8,
    kFsb5ModeHEVAG = 9,
    kFsb5ModeXMA = 10,
    kFsb5ModeMPEG = 11,
    kFsb5ModeCELT = 12,
    kFsb5ModeAT9 = 13,
    kFsb5ModeXWMA = 14,
    kFsb5ModeVorbis = 15,
};

// Low-memory flag: names are neither read nor kept.
const unsigned kFsb5LowMemory = 0x8000000;
// Play from the caller's memory.
const unsigned kFsb5OpenMemoryPoint = 0x10000000;
// The raw-bytes position unit of SetFsb5Position.
const unsigned kFsb5TimeUnitRawBytes = 8;

struct Fsb5Header
{
    char magic[4];
    uint32_t version;
    int32_t numSamples;
    uint32_t sampleHeadersSize;
    uint32_t nameTableSize;
    uint32_t dataSize;
    uint32_t mode;
    uint32_t vorbisLayout;
    uint32_t flags;
    uint64_t bankValue;
    uint8_t identity[16];
};

struct Fsb5SharedEntry;

// A named or unnamed sync point of a subsound.
struct Fsb5SyncPoint
{
    unsigned position;
    std::string name;
    bool named;
};

// One IMA ADPCM block of one channel (36 bytes) decoded into 64 samples written `stride` apart.
// False when the step index is above 88.
bool DecodeImaAdpcmMonoBlock(const uint8_t* block, int16_t* out, int stride);
// One interleaved block of 36 x channels bytes into 64 interleaved frames.
bool DecodeImaAdpcmBlock(const uint8_t* block, int channels, int16_t* out);
// One VAG frame of 16 bytes into 28 samples written `stride` apart; `history` holds the last two
// decoded samples of the channel.
void DecodeVagFrame(const uint8_t* frame, int16_t* out, int stride, int history[2]);

// A libmpg123 decoder fed by the caller, giving 16-bit frames of every MPEG frame (no gapless
// trimming) in the sample's own channels and rate; null when it cannot be made.
::mpg123_handle_struct* NewMpegFeedDecoder(int channels, int frequency);

class Fsb5Reader
{
public:
    Fsb5Reader();
    ~Fsb5Reader();
    Fsb5Reader(const Fsb5Reader&) = delete;
    Fsb5Reader& operator=(const Fsb5Reader&) = delete;

    // `maxInputChannels` is the software maximum input channel count of the system.
    FMOD_RESULT OpenFsb5(Fsb5File* file, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, int maxInputChannels = 32);
    FMOD_RESULT CloseFsb5();
    FMOD_RESULT ReadFsb5(void* buffer, unsigned bytes, unsigned* produced);
    FMOD_RESULT SetFsb5Position(int subsound, unsigned position, unsigned unit);
    FMOD_RESULT GetFsb5Position(unsigned* position, unsigned unit);
    FMOD_RESULT DecodeFsb5SampleHeader(int subsound, CodecWaveFormat* out, bool withoutLengths = false) const;
    FMOD_RESULT FindFsb5CodecSetupChunk(int subsound, const uint8_t** payload, unsigned* size) const;
    // The subsound's sync points in position order; empty without a sync-point chunk.
    FMOD_RESULT AddFsb5SyncPoints(int subsound, bool isStream, std::vector<Fsb5SyncPoint>& points);
    FMOD_RESULT ResetFsb5();
    FMOD_RESULT CanPointFsb5() const;
    FMOD_RESULT GetFsb5BankValue(uint64_t* value) const;
    // Bytes held, reported once until ResetMemoryReport.
    FMOD_RESULT GetFsb5MemoryUsed(size_t* bytes);
    void ResetMemoryReport() { m_MemoryReported = false; }

    int GetSubsoundCount() const { return m_SubsoundCount; }
    int GetBankChannels() const { return m_BankChannels; }
    const Fsb5Header& GetHeader() const { return m_Header; }
    unsigned GetHeaderSize() const { return m_HeaderSize; }
    // The bank sample index of a loaded subsound.
    int BankIndexOf(int subsound) const;
    // Where a subsound's stored bytes lie in the bank (bounded by the data section and the bank).
    bool GetFsb5SampleBytes(int subsound, uint64_t& offset, uint64_t& length) const;

private:
    struct Chunk
    {
        unsigned type;
        unsigned size;
        const uint8_t* payload;
    };
    FMOD_RESULT ReadFsb5Header();
    // The sample header at `at` (offset in the block): its word, chunks and where the next begins.
    // False when it does not fit in the block.
    bool ParseSampleHeader(size_t at, uint64_t& word, std::vector<Chunk>* chunks, size_t& next) const;
    bool SampleWord(int subsound, uint64_t& word, std::vector<Chunk>* chunks) const;
    // Data offset (from the data base) and byte length of bank sample `index`.
    bool SampleDataRange(int bankIndex, uint64_t& offset, uint64_t& length) const;
    FMOD_RESULT ReadData(void* buffer, unsigned bytes, unsigned* got);
    void ReleaseAll();

    Fsb5File* m_File = nullptr;
    FMOD_MODE m_Mode = 0;
    Fsb5Header m_Header = {};
    unsigned m_HeaderSize = 0;
    uint64_t m_DataBase = 0;
    int m_SubsoundCount = 0;
    int m_BankChannels = 0;
    int m_Current = 0;
    // The sample-header block (with the name table after it), owned or shared.
    const uint8_t* m_Block = nullptr;
    uint8_t* m_OwnedBlock = nullptr;
    const uint8_t* m_NameTable = nullptr;
    // Offsets in the block of every bank sample's header, and of the loaded ones.
    std::vector<uint32_t> m_BankHeaderOffsets;
    std::vector<uint32_t> m_Loaded;
    std::vector<int> m_InclusionMap;
    std::vector<const uint8_t*> m_SyncChunks;
    std::vector<unsigned> m_SyncChunkSizes;
    std::vector<unsigned> m_SyncChunkTypes;
    Fsb5SharedEntry* m_Shared = nullptr;
    // Sub-decoder state.
    FMOD_RESULT StartMpeg(int channels, int frequency);
    FMOD_RESULT ReadMpeg(uint8_t* out, unsigned bytes, int subChannels, int bankChannels, unsigned* produced);
    // Vorbis banks: the decoder reads the current subsound's data through m_VorbisSource.
    class VorbisSource : public FsbVorbisSource
    {
    public:
        explicit VorbisSource(Fsb5Reader& reader) : m_Reader(reader) {}
        FMOD_RESULT ReadData(void* buffer, unsigned bytes, unsigned* got) override { return m_Reader.ReadData(buffer, bytes, got); }
        FMOD_RESULT SeekData(uint64_t position) override;
        uint64_t DataLength() const override;

    private:
        Fsb5Reader& m_Reader;
    };
    FMOD_RESULT RegisterVorbisSetups();
    // The subsound's setup id and seek table from its codec-setup chunk.
    FMOD_RESULT VorbisChunk(int subsound, uint32_t& id, const uint8_t*& seekTable, unsigned& seekBytes, const uint8_t** setup,
                            unsigned* setupBytes) const;
    FMOD_RESULT SetVorbisPosition(int subsound, unsigned position);
    VorbisSource m_VorbisSource{*this};
    FsbVorbisDecoder* m_Vorbis = nullptr;
    std::vector<uint32_t> m_VorbisIds;  // the setups this instance registered, released at close
    ::mpg123_handle_struct* m_Mpeg = nullptr;
    bool m_MpegFed = false;   // the subsound's data has all been handed to the decoder
    bool m_HasMpeg = false;
    bool m_HasIma = false;
    bool m_HasVag = false;
    int m_VagHistory[16][2] = {};
    std::vector<uint8_t> m_ReadBuffer;
    std::vector<int16_t> m_DecodeBuffer;
    // Decoded frames of the current block not handed out yet (IMA and VAG).
    size_t m_DecodedAt = 0;
    size_t m_DecodedCount = 0;
    // Bytes of the current subsound's data read so far.
    uint64_t m_DataRead = 0;
    bool m_MemoryReported = false;
    bool m_Open = false;
};

// The kit's process-wide list of shared headers: number of entries (for tests).
size_t Fsb5SharedEntryCount();
}  // namespace AudioKit
