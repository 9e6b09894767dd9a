// The bank Vorbis decoder: setups shared by id, packets read behind their size prefixes and
// decoded by libvorbis, seeks through the per-second seek table.
#include "Platform/AudioKit/KitFsbVorbis.h"
#include "Platform/AudioKit/KitObjects.h"

#include "Platform/AudioKit/KitCodecLibraries.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace AudioKit
{
namespace
{
// The first seven bytes of a Vorbis setup header: packet type 5, then the codec's name.
const uint8_t kSetupStart[7] = {0x05, 'v', 'o', 'r', 'b', 'i', 's'};

// Each byte is widened before its shift, so a top byte of 0x80 or more does not land in the sign
// bit of an int. Reading byte by byte also lets p be unaligned.
uint32_t SetupLe32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Vorbis bit order: least significant bit of each byte first. Reads past the end fail.
class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : m_Data(data), m_Bits((uint64_t)size * 8) {}
    // Collects the value in pieces that end at byte borders. With m_At at 5 and a count of 6, the
    // first pass takes bits 5 to 7 of one byte, the second takes bits 0 to 2 of the next and
    // places them at bit 3. A failed read leaves both the value and the position as they were.
    bool Read(unsigned count, uint32_t& value)
    {
        if (count > 32 || m_Bits - m_At < count)
            return false;
        value = 0;
        for (unsigned i = 0; i < count;)
        {
            const unsigned bit = (unsigned)(m_At & 7);
            const unsigned take = std::min(count - i, 8 - bit);
            const uint32_t piece = (uint32_t)(m_Data[m_At >> 3] >> bit) & ((1u << take) - 1);
            value |= piece << i;
            i += take;
            m_At += take;
        }
        return true;
    }
    bool Skip(uint64_t count)
    {
        // m_At never passes m_Bits, so this subtraction cannot wrap; adding a huge count to m_At
        // could.
        if (m_Bits - m_At < count)
            return false;
        m_At += count;
        return true;
    }

private:
    const uint8_t* m_Data;
    uint64_t m_Bits;
    uint64_t m_At = 0;
};

// The number of bits needed to write v: 0 gives 0, 1 gives 1, 8 gives 4.
unsigned ILog(uint32_t v)
{
    unsigned n = 0;
    for (; v; v >>= 1)
        ++n;
    return n;
}

// The largest r with r^dims <= entries.
uint64_t Lookup1Values(uint32_t entries, uint32_t dims)
{
    // Without dimensions the power below would stay 1, and for a nonzero entry count the search
    // would not end.
    if (dims == 0)
        return 0;
    uint64_t r = 0;
    for (;;)
    {
        // Stopping at the first product above entries keeps the power within 64 bits. For 81
        // entries and 4 dimensions, 3^4 = 81 still fits and 4^4 = 256 does not, so the result is
        // 3.
        uint64_t power = 1;
        for (uint32_t d = 0; d < dims && power <= entries; ++d)
            power *= r + 1;
        if (power > entries)
            return r;
        ++r;
    }
}

// Walks one codebook and leaves the reader on the first bit after it, which is where the next
// codebook or the next section starts. Nothing is stored; the result says whether the fields are
// present and within the limits checked here.
bool CheckCodebook(BitReader& bits)
{
    uint32_t sync, dims, entries, flag, v;
    if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dims) || !bits.Read(24, entries) || !bits.Read(1, flag))
        return false;
    if (flag)
    {
        // Ordered lengths: runs of equal lengths.
        if (!bits.Read(5, v))
            return false;
        for (uint32_t at = 0; at < entries;)
        {
            // The run's width shrinks with the entries still unassigned. A run longer than that
            // would carry `at` past entries and wrap the next subtraction. A run of 0 makes no
            // progress, but it still uses up at least one bit, so the loop ends with the packet at
            // the latest.
            if (!bits.Read(ILog(entries - at), v) || v > entries - at)
                return false;
            at += v;
        }
    }
    else
    {
        uint32_t sparse;
        if (!bits.Read(1, sparse))
            return false;
        // Each pass consumes at least one bit, so a large entry count in a short packet fails at
        // the packet's end instead of running through all entries.
        for (uint32_t e = 0; e < entries; ++e)
        {
            uint32_t used = 1;
            if (sparse && !bits.Read(1, used))
                return false;
            if (used && !bits.Read(5, v))
                return false;
        }
    }
    uint32_t lookup;
    if (!bits.Read(4, lookup))
        return false;
    if (lookup == 0)
        return true;
    // Multiplicands are held in at most 16 bits per vector: lookup type 1 only.
    if (lookup != 1)
        return false;
    uint32_t valueBits;
    // The 64 bits are the minimum and the step of the values, two packed 32-bit floats; the single
    // bit after the width is the sequence flag.
    if (!bits.Skip(64) || !bits.Read(4, valueBits) || !bits.Skip(1))
        return false;
    // The width is stored less one. With 4 dimensions a stored 3 means 4 bits, 16 in all, and
    // passes; a stored 4 means 20 bits and is refused.
    ++valueBits;
    if ((uint64_t)valueBits * dims > 16)
        return false;
    return bits.Skip(Lookup1Values(entries, dims) * valueBits);
}

// Walks one floor of type 1, whose type number the caller has already read. The partition list
// decides how many classes follow, and the class dimensions decide how many positions come last,
// so both are kept until the end.
bool CheckFloor1(BitReader& bits)
{
    uint32_t partitions, v;
    if (!bits.Read(5, partitions))
        return false;
    // Five bits give at most 31 partitions and four bits a class of at most 15, so both arrays
    // hold whatever the reads can return.
    uint32_t classOf[32];
    uint32_t maxClass = 0;
    for (uint32_t p = 0; p < partitions; ++p)
    {
        if (!bits.Read(4, classOf[p]))
            return false;
        // Classes are stored from 0 up to the highest one used, gaps included, so each classOf
        // value has a classDims entry by the time it is looked up.
        maxClass = std::max(maxClass, classOf[p] + 1);
    }
    uint32_t classDims[16];
    for (uint32_t c = 0; c < maxClass; ++c)
    {
        uint32_t subclasses;
        if (!bits.Read(3, classDims[c]) || !bits.Read(2, subclasses))
            return false;
        ++classDims[c];
        if (subclasses && !bits.Read(8, v))
            return false;
        // One 8-bit book number for each of the 2^subclasses choices: subclasses 2 skips 32 bits.
        if (!bits.Skip(8ull << subclasses))
            return false;
    }
    uint32_t rangeBits;
    if (!bits.Skip(2) || !bits.Read(4, rangeBits))
        return false;
    // A partition holds one position of rangeBits bits per class dimension: 7 bits and 3
    // dimensions skip 21 bits.
    for (uint32_t p = 0; p < partitions; ++p)
        if (!bits.Skip((uint64_t)rangeBits * classDims[classOf[p]]))
            return false;
    return true;
}

// ---- Registered setups ----
struct SetupEntry
{
    uint32_t id;
    // One reference for each successful SetupFsbVorbisStream call and one for each bound decoder;
    // the entry goes when the last is dropped.
    int refCount;
    // The channel count that info was decoded for. Bind compares it with its own and decodes the
    // packet again when they differ.
    int channels;
    // Bound decoders point straight at this, which works because gSetups holds pointers: growing
    // the list does not move an entry.
    vorbis_info info;
    std::vector<uint8_t> packet;  // kept for decoders of another channel count
};

// Guards gSetups and the reference counts. The functions ending in Locked expect the caller to
// hold it, and since it is not recursive, the public functions that take it must not be called
// under it.
std::mutex gSetupLock;
std::vector<SetupEntry*> gSetups;

SetupEntry* FindSetupLocked(uint32_t id)
{
    for (SetupEntry* entry : gSetups)
        if (entry->id == id)
            return entry;
    return nullptr;
}

// The entry may be gone on return, so the caller must not touch it again. The info is cleared
// before the delete because libvorbis keeps allocations of its own behind it.
void DropSetupLocked(SetupEntry* entry)
{
    if (--entry->refCount > 0)
        return;
    gSetups.erase(std::remove(gSetups.begin(), gSetups.end(), entry), gSetups.end());
    KitVorbis()->vorbis_info_clear(&entry->info);
    KitDelete(entry);
}

// Decodes a setup for `channels` into `info` through made identification and comment headers.
// The decoding tables are built here too, so that decoders only read the info afterwards.
FMOD_RESULT DecodeSetup(int channels, int rate, const uint8_t* packet, size_t size, vorbis_info* info)
{
    if (size < sizeof(kSetupStart) || std::memcmp(packet, kSetupStart, sizeof(kSetupStart)) != 0)
        return FMOD_ERR_FORMAT;
    if (channels < 1 || channels > 255 || rate <= 0 || !CheckFsbVorbisSetup(packet, size))
        return FMOD_ERR_FILE_BAD;
    // Every decoder starts from a setup: without the library none is made, as for damaged data.
    if (!KitVorbis())
        return FMOD_ERR_FILE_BAD;
    // An identification header is 30 bytes. Those left at zero are the version (7 to 10) and the
    // three bitrates (16 to 27); the rate goes in little-endian at 12.
    uint8_t ident[30] = {0x01, 'v', 'o', 'r', 'b', 'i', 's'};
    ident[11] = (uint8_t)channels;
    for (int b = 0; b < 4; ++b)
        ident[12 + b] = (uint8_t)((uint32_t)rate >> (8 * b));
    ident[28] = 0x08 | 0xB0;  // block sizes 2^8 and 2^11
    ident[29] = 1;
    // Seven start bytes, a vendor length of 0, a comment count of 0 and the framing bit make 16
    // bytes.
    uint8_t comment[16] = {0x03, 'v', 'o', 'r', 'b', 'i', 's'};
    comment[15] = 1;
    KitVorbis()->vorbis_info_init(info);
    vorbis_comment tags;
    KitVorbis()->vorbis_comment_init(&tags);
    ogg_packet op = {};
    op.packet = ident;
    op.bytes = sizeof(ident);
    op.b_o_s = 1;
    // libvorbis takes the three headers in this order only, and the first must be marked as the
    // beginning of the stream. The && chain below stops feeding after the first failure.
    bool ok = KitVorbis()->vorbis_synthesis_headerin(info, &tags, &op) == 0;
    op.packet = comment;
    op.bytes = sizeof(comment);
    op.b_o_s = 0;
    op.packetno = 1;
    ok = ok && KitVorbis()->vorbis_synthesis_headerin(info, &tags, &op) == 0;
    op.packet = const_cast<uint8_t*>(packet);
    op.bytes = (long)size;
    op.packetno = 2;
    ok = ok && KitVorbis()->vorbis_synthesis_headerin(info, &tags, &op) == 0;
    KitVorbis()->vorbis_comment_clear(&tags);
    if (ok)
    {
        // This synthesis state is thrown away at once; starting it is what makes libvorbis build
        // the codebook tables, which stay with info.
        vorbis_dsp_state dsp;
        ok = KitVorbis()->vorbis_synthesis_init(&dsp, info) == 0;
        if (ok)
            KitVorbis()->vorbis_dsp_clear(&dsp);
    }
    if (!ok)
    {
        // Clearing here means that a caller whose call failed has just its own memory to free.
        KitVorbis()->vorbis_info_clear(info);
        return FMOD_ERR_FILE_BAD;
    }
    return FMOD_OK;
}
}  // namespace

bool BuildFsbVorbisSetupPacket(uint32_t id, std::vector<uint8_t>& packet)
{
    // A row holds either a whole packet or a patch over a base packet. The patch overwrites bytes
    // in place and does not lengthen the packet, so patchOffset plus patchLength must stay within
    // the base's size. An unknown id leaves packet unchanged.
    for (size_t r = 0; r < kFsbVorbisSetupTableSize; ++r)
    {
        const FsbVorbisSetupRow& row = kFsbVorbisSetupTable[r];
        if (row.id != id)
            continue;
        if (!row.base)
            packet.assign(row.data, row.data + row.size);
        else
        {
            packet.assign(row.base, row.base + row.size);
            std::memcpy(packet.data() + row.patchOffset, row.data, row.patchLength);
        }
        return true;
    }
    return false;
}

// Checks the codebooks, the time placeholders and the floors, then stops; what follows them is
// left to libvorbis. The first seven bytes are skipped without a comparison, which DecodeSetup
// makes itself before calling this.
bool CheckFsbVorbisSetup(const uint8_t* packet, size_t size)
{
    if (size < sizeof(kSetupStart))
        return false;
    BitReader bits(packet + sizeof(kSetupStart), size - sizeof(kSetupStart));
    uint32_t count, v;
    if (!bits.Read(8, count))
        return false;
    // The counts in this header are stored less one, hence the <= here and in the loops below: a
    // stored 0 means one codebook.
    for (uint32_t b = 0; b <= count; ++b)
        if (!CheckCodebook(bits))
            return false;
    if (!bits.Read(6, count))
        return false;
    for (uint32_t t = 0; t <= count; ++t)
        if (!bits.Read(16, v) || v != 0)
            return false;
    if (!bits.Read(6, count))
        return false;
    for (uint32_t f = 0; f <= count; ++f)
        if (!bits.Read(16, v) || v != 1 || !CheckFloor1(bits))
            return false;
    return true;
}

// Registers a setup or adds a reference to it. For a known id the other arguments are ignored, so
// the first caller's packet and channel count stay in force. Each FMOD_OK needs one
// ReleaseFsbVorbisSetup; a failure adds nothing to the list.
FMOD_RESULT SetupFsbVorbisStream(int channels, int rate, uint32_t id, const uint8_t* inlinePacket, unsigned inlineSize)
{
    // Held through the decoding as well, so two threads cannot both find the id absent and
    // register it twice.
    std::lock_guard<std::mutex> lock(gSetupLock);
    if (SetupEntry* entry = FindSetupLocked(id))
    {
        ++entry->refCount;
        return FMOD_OK;
    }
    SetupEntry* entry = KitNew<SetupEntry>();
    if (!entry)
        return FMOD_ERR_MEMORY;
    entry->id = id;
    entry->refCount = 1;
    entry->channels = channels;
    // A packet carried by the bank wins over the built-in table, and its bytes are copied into the
    // entry.
    if (inlinePacket)
        entry->packet.assign(inlinePacket, inlinePacket + inlineSize);
    else if (!BuildFsbVorbisSetupPacket(id, entry->packet))
    {
        KitDelete(entry);
        return FMOD_ERR_INTERNAL;
    }
    const FMOD_RESULT result = DecodeSetup(channels, rate, entry->packet.data(), entry->packet.size(), &entry->info);
    if (result != FMOD_OK)
    {
        KitDelete(entry);
        return result;
    }
    gSetups.push_back(entry);
    return FMOD_OK;
}

FMOD_RESULT ReleaseFsbVorbisSetup(uint32_t id)
{
    std::lock_guard<std::mutex> lock(gSetupLock);
    SetupEntry* entry = FindSetupLocked(id);
    if (!entry)
        return FMOD_ERR_INTERNAL;
    DropSetupLocked(entry);
    return FMOD_OK;
}

size_t FsbVorbisSetupCount()
{
    std::lock_guard<std::mutex> lock(gSetupLock);
    return gSetups.size();
}

int FsbVorbisSetupReferences(uint32_t id)
{
    std::lock_guard<std::mutex> lock(gSetupLock);
    const SetupEntry* entry = FindSetupLocked(id);
    return entry ? entry->refCount : 0;
}

FMOD_RESULT FsbVorbisMemorySource::ReadData(void* buffer, unsigned bytes, unsigned* got)
{
    // A short read hands over what is left and reports FMOD_ERR_FILE_EOF with it: 10 bytes left
    // and 16 asked for gives 10 and the error. Asking for 0 bytes succeeds even at the end.
    const uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    *got = (unsigned)std::min<uint64_t>(left, bytes);
    if (*got)
        std::memcpy(buffer, m_Data + m_Position, *got);
    m_Position += *got;
    return *got < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT FsbVorbisMemorySource::SeekData(uint64_t position)
{
    // A position past the end is not an error here; the next read of one or more bytes reports the
    // end of the data.
    m_Position = std::min<uint64_t>(position, m_Size);
    return FMOD_OK;
}

// ---- Decoder ----
FsbVorbisDecoder::FsbVorbisDecoder(bool newerLayout) : m_Newer(newerLayout), m_HeaderBytes(newerLayout ? 2 : 20) {}

FsbVorbisDecoder::~FsbVorbisDecoder() { Close(); }

// The synthesis state refers to the info while it is being cleared, so an info of the decoder's
// own goes last. Each part is tested separately, which lets Bind call this after a partial start.
void FsbVorbisDecoder::ReleaseDsp()
{
    if (m_Block)
    {
        KitVorbis()->vorbis_block_clear(m_Block);
        KitDelete(m_Block);
        m_Block = nullptr;
    }
    if (m_Dsp)
    {
        KitVorbis()->vorbis_dsp_clear(m_Dsp);
        KitDelete(m_Dsp);
        m_Dsp = nullptr;
    }
    if (m_OwnInfo)
    {
        KitVorbis()->vorbis_info_clear(m_OwnInfo);
        KitDelete(m_OwnInfo);
        m_OwnInfo = nullptr;
    }
    m_Info = nullptr;
}

void FsbVorbisDecoder::Close()
{
    // Must come before the setup's reference is dropped: that may free the shared info the
    // synthesis state still points at.
    ReleaseDsp();
    if (m_Source)
    {
        // The binding holds a reference of its own, so a setup never goes while it decodes.
        ReleaseFsbVorbisSetup(m_Id);
        m_Source = nullptr;
    }
    m_SeekTable = nullptr;
    m_SeekEntries = 0;
}

// Ties the decoder to a registered setup and a source. The seek table and the source are kept as
// pointers and must outlive the binding. The source is not moved, so reading goes on from where it
// stands until SetPosition is called.
FMOD_RESULT FsbVorbisDecoder::Bind(int channels, int rate, uint32_t id, const uint8_t* seekTable, unsigned seekTableBytes, FsbVorbisSource* source)
{
    if (!source)
        return FMOD_ERR_INVALID_PARAM;
    // Rebinding to the same setup and channel count keeps the synthesis state's tables.
    const bool same = m_Source && m_Id == id && m_Channels == channels;
    if (!same)
    {
        // Has to run before the lock is taken, because it releases the old setup through a
        // function that takes the same lock. It also leaves the decoder unbound if a later step
        // fails.
        Close();
        std::lock_guard<std::mutex> lock(gSetupLock);
        SetupEntry* entry = FindSetupLocked(id);
        if (!entry)
            return FMOD_ERR_INTERNAL;
        vorbis_info* info = &entry->info;
        // The shared info serves one channel count. For another, the kept packet is decoded into
        // an info that belongs to this decoder alone.
        if (entry->channels != channels)
        {
            m_OwnInfo = KitNew<vorbis_info>();
            if (!m_OwnInfo)
                return FMOD_ERR_MEMORY;
            const FMOD_RESULT result = DecodeSetup(channels, rate, entry->packet.data(), entry->packet.size(), m_OwnInfo);
            if (result != FMOD_OK)
            {
                KitDelete(m_OwnInfo);
                m_OwnInfo = nullptr;
                return result;
            }
            info = m_OwnInfo;
        }
        m_Dsp = KitNew<vorbis_dsp_state>();
        m_Block = KitNew<vorbis_block>();
        const FMOD_RESULT failure = !m_Dsp || !m_Block ? FMOD_ERR_MEMORY : KitVorbis()->vorbis_synthesis_init(m_Dsp, info) != 0 ? FMOD_ERR_FILE_BAD : FMOD_OK;
        if (failure != FMOD_OK)
        {
            // A failed start has already cleared the synthesis state.
            KitDelete(m_Dsp);
            KitDelete(m_Block);
            m_Dsp = nullptr;
            m_Block = nullptr;
            // Both pointers are null by now, so this frees just the decoder's own info, if there
            // is one.
            ReleaseDsp();
            return failure;
        }
        KitVorbis()->vorbis_block_init(m_Dsp, m_Block);
        m_Info = info;
        // Taken under the same lock as the lookup and only once nothing more can fail; Close gives
        // it back.
        ++entry->refCount;
    }
    m_Channels = channels;
    m_Rate = rate;
    m_Id = id;
    m_SeekTable = seekTable;
    // An entry is 8 bytes, a sample number and then a byte offset; a trailing partial entry is not
    // counted.
    m_SeekEntries = seekTable ? seekTableBytes / 8 : 0;
    m_Source = source;
    Restart();
    return FMOD_OK;
}

// Drops samples not yet handed out and the previous block's overlap, so the first packet decoded
// afterwards yields nothing by itself. Numbering resumes at 3 because the three headers count as
// packets 0 to 2.
void FsbVorbisDecoder::Restart()
{
    KitVorbis()->vorbis_synthesis_restart(m_Dsp);
    m_PacketNumber = 3;
}

FMOD_RESULT FsbVorbisDecoder::ReadPacketHeader(unsigned* size)
{
    uint8_t header[20];
    unsigned got = 0;
    const FMOD_RESULT result = m_Source->ReadData(header, m_HeaderBytes, &got);
    m_Position += got;
    // The byte count decides, not the result: a header that arrived whole is used even if the
    // source reported something with it.
    if (got < m_HeaderBytes)
        return result != FMOD_OK ? result : FMOD_ERR_FILE_EOF;
    *size = m_Newer ? (unsigned)(header[0] | header[1] << 8) : SetupLe32(header);
    // ReadPacket copies this many bytes into m_Packet, so the limit has to be applied before a
    // size leaves this function.
    return *size > kFsbVorbisMaxPacket ? FMOD_ERR_INTERNAL : FMOD_OK;
}

FMOD_RESULT FsbVorbisDecoder::ReadPacket(unsigned* size)
{
    FMOD_RESULT result = ReadPacketHeader(size);
    if (result != FMOD_OK)
        return result;
    unsigned got = 0;
    result = m_Source->ReadData(m_Packet, *size, &got);
    m_Position += got;
    // A packet cut off by the end of the sample's data ends the sample.
    if (got < *size)
        return result != FMOD_OK ? result : FMOD_ERR_FILE_EOF;
    return FMOD_OK;
}

// Decodes the packet into m_Block, then overlaps it with the previous block in m_Dsp. libvorbis
// refuses a new block while earlier samples are unread, so callers drain vorbis_synthesis_pcmout
// first.
FMOD_RESULT FsbVorbisDecoder::Synthesize(unsigned size)
{
    ogg_packet op = {};
    op.packet = m_Packet;
    op.bytes = (long)size;
    op.granulepos = -1;
    op.packetno = m_PacketNumber++;
    const int status = KitVorbis()->vorbis_synthesis(m_Block, &op);
    if (status != 0 || KitVorbis()->vorbis_synthesis_blockin(m_Dsp, m_Block) != 0)
        return FMOD_ERR_FILE_BAD;
    return FMOD_OK;
}

// Alternates between handing out ready samples and decoding one more packet. Frames count once for
// all channels. On an error or at the end of the data, produced still tells how many frames were
// written before it.
FMOD_RESULT FsbVorbisDecoder::Read(int16_t* out, unsigned frames, unsigned* produced)
{
    *produced = 0;
    if (!m_Source)
        return FMOD_ERR_INVALID_PARAM;
    const int channels = m_Channels;
    unsigned done = 0;
    for (;;)
    {
        float** pcm = nullptr;
        const int ready = KitVorbis()->vorbis_synthesis_pcmout(m_Dsp, &pcm);
        if (ready > 0)
        {
            // Frames beyond the request stay in libvorbis: with 1024 ready and 300 asked for, the
            // next call finds 724.
            const unsigned take = std::min<unsigned>((unsigned)ready, frames - done);
            int16_t* dst = out + (size_t)done * channels;
            for (int c = 0; c < channels; ++c)
            {
                const float* src = pcm[c];
                for (unsigned f = 0; f < take; ++f)
                {
                    float v = src[f];
                    // Overlapped blocks can exceed full scale, and 1.5 * 32767 would not fit in 16
                    // bits. After clamping, the output runs from -32767 to 32767.
                    v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
                    dst[(size_t)f * channels + c] = (int16_t)(v * 32767.0f);
                }
            }
            KitVorbis()->vorbis_synthesis_read(m_Dsp, (int)take);
            done += take;
        }
        if (done == frames)
            break;
        unsigned size = 0;
        FMOD_RESULT result = ReadPacket(&size);
        if (result == FMOD_OK)
            result = Synthesize(size);
        if (result != FMOD_OK)
        {
            *produced = done;
            return result;
        }
    }
    *produced = done;
    return FMOD_OK;
}

// Seeks in three steps: a jump through the seek table, a scan over packet headers that decodes no
// audio, and a short decode whose samples are dropped up to the target. A target past the end
// returns FMOD_OK, and the next Read meets the end of the data.
FMOD_RESULT FsbVorbisDecoder::SetPosition(unsigned target)
{
    if (!m_Source)
        return FMOD_ERR_INVALID_PARAM;
    Restart();
    // The seek table's entry for the whole seconds before the target; entries past the table's end
    // are never read (the last one inside it is used instead), nor offsets past the data.
    uint64_t c = 0, offset = 0;
    // Entry 0 stands for the first full second, so the condition also keeps the subtraction below
    // from wrapping. At 44100 Hz a target of 100000 gives 100000 / 44100 - 1 = entry 1. An entry
    // that fails the checks leaves the scan to start at the beginning.
    if (target > (unsigned)m_Rate && m_SeekEntries > 0)
    {
        const unsigned k = std::min<unsigned>(target / (unsigned)m_Rate - 1, m_SeekEntries - 1);
        const uint32_t sample = SetupLe32(m_SeekTable + (size_t)k * 8), bytes = SetupLe32(m_SeekTable + (size_t)k * 8 + 4);
        if (bytes <= m_Source->DataLength() && sample <= target)
        {
            c = sample;
            offset = bytes;
        }
    }
    FMOD_RESULT result = m_Source->SeekData(offset);
    if (result != FMOD_OK)
        return result;
    m_Position = offset;
    // Scan packet by packet, reading only each packet's first byte, to the packet S after which
    // one more packet reaches the target. `c` counts the samples made ready up to S's own.
    long previous = -1;
    uint64_t stopAt = offset;
    for (;;)
    {
        const uint64_t headerAt = m_Position;
        unsigned size = 0;
        result = ReadPacketHeader(&size);
        if (result == FMOD_ERR_FILE_EOF)
        {
            stopAt = headerAt;
            break;
        }
        if (result != FMOD_OK)
            return result;
        long blocksize = -1;
        if (size > 0)
        {
            unsigned got = 0;
            // One byte is enough: the packet type takes one bit and the mode number, which selects
            // the block size, at most six.
            m_Source->ReadData(m_Packet, 1, &got);
            m_Position += got;
            if (got == 1)
            {
                ogg_packet op = {};
                op.packet = m_Packet;
                op.bytes = 1;
                blocksize = KitVorbis()->vorbis_packet_blocksize(m_Info, &op);
            }
        }
        // Counted from the header rather than from m_Position, so it holds whether or not the
        // first byte was read.
        const uint64_t next = headerAt + m_HeaderBytes + size;
        if (next > m_Source->DataLength())
        {
            stopAt = headerAt;
            break;
        }
        m_Source->SeekData(next);
        m_Position = next;
        if (blocksize <= 0)
            continue;  // not an audio packet, or no mode of the setup: skipped
        // A packet makes ready a quarter of its own block size plus a quarter of the one before:
        // 256 after 2048 gives 576. The scan's first audio packet has no predecessor and adds
        // nothing.
        if (previous > 0)
            c += (uint64_t)(previous + blocksize) / 4;
        // Assumes the next block has the largest size, 2048. With long blocks from the start and a
        // target of 5000, c = 3072 reaches just 4096 and the scan goes on; c = 4096 reaches 5120
        // and it stops. If the next block is shorter, the loop at the end decodes further packets.
        if (c + (uint64_t)(blocksize + 2048) / 4 >= target)
        {
            stopAt = headerAt;
            break;
        }
        previous = blocksize;
    }
    // The synthesis starts again at S: S itself makes nothing ready (the samples it would make lie
    // before the target and need the block before it), and the packet after S makes ready the
    // samples from c on, overlapping S's second half.
    Restart();
    result = m_Source->SeekData(stopAt);
    if (result != FMOD_OK)
        return result;
    m_Position = stopAt;
    // Decode forward and drop the samples before the target.
    while (c < target)
    {
        float** pcm;
        const int ready = KitVorbis()->vorbis_synthesis_pcmout(m_Dsp, &pcm);
        if (ready > 0)
        {
            // In the example above, 5000 - 4096 = 904 samples are dropped from the first 1024, and
            // the other 120 wait for the next Read.
            const unsigned drop = (unsigned)std::min<uint64_t>((uint64_t)ready, target - c);
            KitVorbis()->vorbis_synthesis_read(m_Dsp, (int)drop);
            c += drop;
            continue;
        }
        unsigned size = 0;
        result = ReadPacket(&size);
        // The target lies beyond the last sample that can be decoded, which counts as a successful
        // seek to the end.
        if (result == FMOD_ERR_FILE_EOF)
            return FMOD_OK;
        if (result == FMOD_OK)
            result = Synthesize(size);
        if (result != FMOD_OK)
            return result;
    }
    return FMOD_OK;
}
}  // namespace AudioKit
