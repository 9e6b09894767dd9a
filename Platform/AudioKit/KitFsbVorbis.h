#pragma once
// The bank Vorbis decoder (bank mode 15). A bank's Vorbis samples are bare Vorbis audio packets,
// each behind a small size prefix: no Ogg pages, no identification or comment header. The setup
// header is named by its CRC-32 and taken from the built-in table of known setups (or, in the
// older layout, stored inline in the sample's chunk). Packets are decoded by libvorbis, given an
// identification header made of the sample's channels and rate and the block sizes 256 and 2048;
// before libvorbis sees a setup, a pre-scan refuses what this decoder does not take (floor 0,
// codebook lookup type 2, lookup value bits x dimensions above 16).
#include "Platform/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct vorbis_info;
struct vorbis_dsp_state;
struct vorbis_block;

namespace AudioKit
{
// One row of the setup table: a whole packet, or a patch of a whole row's packet (the base row's
// first `size` bytes with `patchLength` bytes at `patchOffset` replaced by `data`).
struct FsbVorbisSetupRow
{
    const uint8_t* data;
    uint32_t size;
    uint32_t id;  // zlib's CRC-32 of the whole packet
    const uint8_t* base;
    uint32_t patchOffset;
    uint32_t patchLength;
};
extern const FsbVorbisSetupRow kFsbVorbisSetupTable[];
extern const size_t kFsbVorbisSetupTableSize;

const unsigned kFsbVorbisMaxPacket = 6144;
const unsigned kFsbVorbisMaxSetup = 5824;

// The packet of table row `id` into `packet`; false when the table has no such row.
bool BuildFsbVorbisSetupPacket(uint32_t id, std::vector<uint8_t>& packet);
// The pre-scan: true when the setup packet is well formed as far as the floors and within this
// decoder's limits.
bool CheckFsbVorbisSetup(const uint8_t* packet, size_t size);

// The process-wide list of decoded setups, shared by every bank and subsound that names an id.
// Registration adds a reference (decoding the setup on the first one); release drops one.
FMOD_RESULT SetupFsbVorbisStream(int channels, int rate, uint32_t id, const uint8_t* inlinePacket, unsigned inlineSize);
FMOD_RESULT ReleaseFsbVorbisSetup(uint32_t id);
// For tests: the number of registered setups, and the references of one (0 when not registered).
size_t FsbVorbisSetupCount();
int FsbVorbisSetupReferences(uint32_t id);

// Where the decoder takes one sample's data from: positions count from the sample's first byte,
// and reads never go past the sample's data length.
class FsbVorbisSource
{
public:
    virtual ~FsbVorbisSource() {}
    virtual FMOD_RESULT ReadData(void* buffer, unsigned bytes, unsigned* got) = 0;
    virtual FMOD_RESULT SeekData(uint64_t position) = 0;
    virtual uint64_t DataLength() const = 0;
};

// A sample's data in memory.
class FsbVorbisMemorySource : public FsbVorbisSource
{
public:
    FsbVorbisMemorySource(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    FMOD_RESULT ReadData(void* buffer, unsigned bytes, unsigned* got) override;
    FMOD_RESULT SeekData(uint64_t position) override;
    uint64_t DataLength() const override { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    uint64_t m_Position = 0;
};

class FsbVorbisDecoder
{
public:
    // `newerLayout`: 2-byte packet prefixes; otherwise 20-byte packet headers with a 4-byte size.
    explicit FsbVorbisDecoder(bool newerLayout);
    ~FsbVorbisDecoder();
    FsbVorbisDecoder(const FsbVorbisDecoder&) = delete;
    FsbVorbisDecoder& operator=(const FsbVorbisDecoder&) = delete;

    // Binds the decoder to a subsound: its channels, rate, registered setup and seek table (8-byte
    // entries; the table must outlive the binding). 33 when the id is not registered.
    FMOD_RESULT Bind(int channels, int rate, uint32_t id, const uint8_t* seekTable, unsigned seekTableBytes, FsbVorbisSource* source);
    // Interleaved 16-bit frames; fewer than asked at the end of the data (then the result is the
    // source's end-of-file answer).
    FMOD_RESULT Read(int16_t* out, unsigned frames, unsigned* produced);
    // Positions the decoder so that the next frame read is `target`.
    FMOD_RESULT SetPosition(unsigned target);
    void Close();
    bool IsBound() const { return m_Source != nullptr; }

private:
    FMOD_RESULT ReadPacket(unsigned* size);
    FMOD_RESULT ReadPacketHeader(unsigned* size);
    FMOD_RESULT Synthesize(unsigned size);
    void Restart();
    void ReleaseDsp();

    const bool m_Newer;
    const unsigned m_HeaderBytes;
    int m_Channels = 0;
    int m_Rate = 0;
    uint32_t m_Id = 0;
    const uint8_t* m_SeekTable = nullptr;
    unsigned m_SeekEntries = 0;
    FsbVorbisSource* m_Source = nullptr;
    uint64_t m_Position = 0;  // byte position in the sample's data
    // The libvorbis state; `m_Info` is the shared setup's, or `m_OwnInfo` for another channel count.
    vorbis_info* m_Info = nullptr;
    vorbis_info* m_OwnInfo = nullptr;
    vorbis_dsp_state* m_Dsp = nullptr;
    vorbis_block* m_Block = nullptr;
    int64_t m_PacketNumber = 0;
    uint8_t m_Packet[kFsbVorbisMaxPacket];
};
}  // namespace AudioKit
