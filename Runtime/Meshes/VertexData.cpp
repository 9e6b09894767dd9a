/*
 * Packs vertex channels into interleaved streams within one block of memory, and moves or converts
 * the data when that layout changes. UpdateStreams is the core: it turns a channel set, stream
 * masks and formats into offsets, strides and a size without touching the data, and construction
 * from another object, Resize and RebuildAfterRead all go through it. The first two then pass both
 * layouts to CopyVertexChannels, which copies equal formats and leaves the rest to
 * ConvertVertexChannel. The block is either owned or borrowed from a caller, and m_OwnsData
 * decides whether it may be freed or reallocated.
 */
#include "Meshes/VertexData.h"

#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cmath>

// One mask per stream, with bit i standing for channel i. 0xFF puts all eight channels into stream
// 0.
const VertexStreamsLayout kVertexStreamsDefault = {{0xFFu, 0u, 0u, 0u}};
// 0x83 keeps channels 0, 1 and 7 (position, normal, tangent) in stream 0, and 0x7C moves channels
// 2 to 6 to stream 1. The masks must not overlap, since a channel can record only one stream.
const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit = {{0x83u, 0x7Cu, 0u, 0u}};

// Indexed by channel. The leading zeros are stream and offset, which UpdateStreams works out
// itself; it reads only format and dimension from here.
const VertexChannelsLayout kDefaultVertexChannelsLayout = {{
    {0, 0, kVertexFormatFloat, 3},
    {0, 0, kVertexFormatFloat, 3},
    {0, 0, kVertexFormatColor, 4},
    {0, 0, kVertexFormatFloat, 2},
    {0, 0, kVertexFormatFloat, 2},
    {0, 0, kVertexFormatFloat, 2},
    {0, 0, kVertexFormatFloat, 2},
    {0, 0, kVertexFormatFloat, 4},
}};

namespace
{
// Bytes per component, indexed by format number, so the order has to follow the format
// enumeration.
const uint8_t kVertexFormatSizes[kVertexFormatCount] = {4, 2, 1, 1, 4};
// Extra zeroed bytes behind the vertex data of an owned block. They are added at allocation and
// never counted in m_DataSize.
const uint32_t kBlockPadding = 16;
const size_t kBlockAlignment = 32;

// Rounds up to a multiple of 16, so 168 becomes 176 and 176 stays. It works in 64 bits so that a
// huge layout is still measured correctly when its size is checked.
inline uint64_t AlignTo16(uint64_t value) { return (value + 15u) & ~uint64_t(15u); }

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}
inline float BitsToFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Goes through memcpy because a component can sit at an address that is not a multiple of four,
// for example behind an odd number of bytes.
inline float ReadFloat(const uint8_t* p)
{
    float value;
    std::memcpy(&value, p, 4);
    return value;
}
inline void WriteFloat(uint8_t* p, float value) { std::memcpy(p, &value, 4); }

enum ConversionKind
{
    kConvertUnsupported,
    kConvertHalfToFloat,
    kConvertColorToFloat,
    kConvertByteToFloat,
    kConvertFloatToColor,
    kConvertFloatToByte
};

// Float must be on exactly one side. Equal formats also come out as unsupported, float to float
// included, so callers have to copy those themselves, as CopyVertexChannels does.
ConversionKind ConversionFor(uint8_t source, uint8_t destination)
{
    if (destination == kVertexFormatFloat)
    {
        if (source == kVertexFormatFloat16)
            return kConvertHalfToFloat;
        if (source == kVertexFormatColor)
            return kConvertColorToFloat;
        if (source == kVertexFormatByte)
            return kConvertByteToFloat;
    }
    else if (source == kVertexFormatFloat)
    {
        if (destination == kVertexFormatColor)
            return kConvertFloatToColor;
        if (destination == kVertexFormatByte)
            return kConvertFloatToByte;
    }
    return kConvertUnsupported;
}
} // namespace

// Starts from the default formats and replaces one channel's. An index out of range returns the
// defaults unchanged.
VertexChannelsLayout MakeChannelsLayout(int channel, VertexChannelFormat format, int dimension)
{
    VertexChannelsLayout layout = kDefaultVertexChannelsLayout;
    if (channel >= 0 && channel < kShaderChannelCount)
    {
        layout.channels[channel].format = uint8_t(format);
        layout.channels[channel].dimension = uint8_t(dimension);
    }
    return layout;
}

// An unknown format has size 0, so it adds nothing to a stride and is never used as an index into
// the table.
int GetVertexFormatSize(int format)
{
    return format >= 0 && format < kVertexFormatCount ? kVertexFormatSizes[format] : 0;
}

namespace
{
// The exact IEEE half to float conversion, on the bits.
inline float HalfBitsToFloat(uint16_t half)
{
    // The sign is set aside and the rest works on the magnitude; bit 15 moves to bit 31.
    const uint32_t sign = (uint32_t(half) << 16) & 0x80000000u;
    const uint32_t magnitude = half & 0x7FFFu;
    if (magnitude == 0)
        return BitsToFloat(sign);
    // Lines the 10-bit mantissa up with the 23-bit one, which puts the half's exponent at bits 23
    // to 27. What remains is the change of bias, 127 - 15 = 112, or 0x38000000. For 1.5, 0x3E00
    // becomes 0x07C00000 and then 0x3FC00000.
    uint32_t bits = magnitude << 13;
    uint32_t exponent = bits & 0x0F800000u;
    float result;
    // Adding 0x38800000 gives a denormal an implied leading 1, worth 2^-14, and the subtraction
    // takes it away again exactly: 0x0001 leaves 2^-24. For infinity and NaN the exponent 31 is
    // raised by 224 to 255 instead.
    if (exponent == 0)
        result = BitsToFloat(bits + 0x38800000u) - BitsToFloat(0x38800000u);  // denormal: minus 2^-14
    else if (exponent == 0x0F800000u)
        result = BitsToFloat(bits + 0x70000000u);
    else
        result = BitsToFloat(bits + 0x38000000u);
    return BitsToFloat(FloatBits(result) | sign);
}
} // namespace

uint8_t FloatToUNorm8(float value)
{
    float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // NaN fails both comparisons of the clamp and comes through unchanged. Only NaN differs from
    // itself, and converting it to an integer would be undefined.
    if (!(clamped == clamped))
        clamped = 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

// Maps -1..1 to -127..127, so -128 is never produced: -1 gives floor(-126.5) = -127 and 1 gives
// floor(127.5) = 127. The floor matters for negative values, where a plain cast would round
// towards zero and turn -94.75 into -94 instead of -95.
int8_t FloatToSNorm8(float value)
{
    float clamped = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
    if (!(clamped == clamped))
        clamped = 0.0f;
    // floor(x * 127 + 0.5), exactly: in double the product of a float and 127 is exact, and the sum
    // with 0.5 is exact for |x| >= 2^-23; below that it lies within 2^-16 of 0.5, far from any
    // integer. (Rounding the product to float first moved values just past a boundary onto it.)
    return int8_t(std::floor(double(clamped) * 127.0 + 0.5));
}

// Packs the channels of the mask in index order and returns the stride. Position, normal and
// colour in default formats give offsets 0, 12 and 24 and stride 28. Entries of channels outside
// the mask are not written, and offsets may be null when only the stride is wanted.
uint32_t CalculateVertexChannelOffsets(uint32_t channelMask, const ChannelFormatDimension formats[kShaderChannelCount],
                                       uint32_t* offsets)
{
    uint32_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        if (offsets)
            offsets[i] = stride;
        stride += GetVertexFormatSize(formats[i].format) * formats[i].dimension;
    }
    return stride;
}

// Packs like CalculateVertexChannelOffsets but fills in whole channel records, all in stream 0.
// Records of channels outside the mask keep what they held, so the caller has to clear them
// beforehand if that matters.
uint32_t CalculateVertexChannelLayout(uint32_t channelMask, const ChannelFormatDimension formats[kShaderChannelCount],
                                      ChannelInfo channels[kShaderChannelCount])
{
    uint32_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        channels[i].stream = 0;
        // Eight channels of at most four 4-byte components come to 128 bytes, so the offset fits
        // in eight bits as long as dimensions stay within 4.
        channels[i].offset = uint8_t(stride);
        channels[i].format = formats[i].format;
        channels[i].dimension = formats[i].dimension;
        stride += GetVertexFormatSize(formats[i].format) * formats[i].dimension;
    }
    return stride;
}

// Lays out the union of two channel sets as a single stream. A channel present in both takes its
// format from the first set, so the order of the arguments matters.
uint32_t CalculateVertexChannelLayoutMerged(uint32_t maskA, const ChannelFormatDimension formatsA[kShaderChannelCount],
                                            uint32_t maskB, const ChannelFormatDimension formatsB[kShaderChannelCount],
                                            ChannelInfo channels[kShaderChannelCount])
{
    uint32_t stride = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        const uint32_t bit = 1u << i;
        if (((maskA | maskB) & bit) == 0)
            continue;
        const ChannelFormatDimension& f = (maskA & bit) ? formatsA[i] : formatsB[i];
        channels[i].stream = 0;
        channels[i].offset = uint8_t(stride);
        channels[i].format = f.format;
        channels[i].dimension = f.dimension;
        stride += GetVertexFormatSize(f.format) * f.dimension;
    }
    return stride;
}

// Starts empty: a dimension of 0 marks a channel as absent and a mask of 0 marks a stream as
// unused, so zeroing both arrays is a valid layout.
VertexData::VertexData()
    : m_TotalStride(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0), m_Batchable(true),
      m_OwnsData(true), m_BadChannelRecords(false)
{
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
}

// Copies the channels that are both in channelMask and in the source, keeping its formats and its
// split into streams. Delegating to the default constructor comes first because UpdateStreams
// merges with m_CurrentChannels, which must start at 0.
VertexData::VertexData(const VertexData& source, uint32_t channelMask) : VertexData()
{
    VertexChannelsLayout formats;
    std::memcpy(formats.channels, source.m_Channels, sizeof(formats.channels));
    // The source's stream masks name only channels it has, so a requested channel it lacks falls
    // out here instead of being created.
    UpdateStreams(source.m_VertexCount, channelMask, 0, source.GetStreamsLayout(), formats);
    AllocateData(m_DataSize);
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyVertexChannels(m_VertexCount, channelMask & source.m_CurrentChannels, source, *this);
}

VertexData::~VertexData() { FreeData(); }

// Gets a zeroed block, padding included, which is why new channels and vertices read as 0. It
// overwrites m_Data without freeing it, so the caller must have released or saved the old pointer.
// On failure m_Data is null while the layout and m_DataSize stay set.
void VertexData::AllocateData(uint32_t size)
{
    m_Data = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemVertexData, size_t(size) + kBlockPadding, kBlockAlignment));
    if (m_Data)
        std::memset(m_Data, 0, size_t(size) + kBlockPadding);
    m_OwnsData = true;
}

// Releases an owned block and merely forgets a borrowed one. Counts, channels and streams are left
// as they were, and the object is ready to own its next block.
void VertexData::FreeData()
{
    if (m_Data && m_OwnsData)
        QORVA_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
    m_OwnsData = true;
}

void VertexData::Deallocate() { FreeData(); }

// Batchable means that position, normal and tangent are floats wherever present and that the
// texture coordinates together fill whole 4-byte words. One coordinate set of two halves (4 bytes)
// passes; a single half (2 bytes) does not.
void VertexData::RecomputeBatchable()
{
    bool batchable = true;
    static const int kFloatChannels[3] = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent};
    for (int c : kFloatChannels)
        if (m_Channels[c].dimension != 0 && m_Channels[c].format != kVertexFormatFloat)
            batchable = false;
    // Absent channels have dimension 0 and add nothing. The sum runs over all four sets, so two
    // sets of 2 bytes each still pass.
    uint32_t texCoordBytes = 0;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        texCoordBytes += GetVertexFormatSize(m_Channels[c].format) * m_Channels[c].dimension;
    if (texCoordBytes % 4 != 0)
        batchable = false;
    m_Batchable = batchable;
}

// Rebuilds all layout members for a new count and channel set but leaves m_Data alone, so the
// caller has to bring the block in line afterwards. Channels are packed by index within each
// stream, and the streams follow one another in the block.
void VertexData::UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                               const VertexStreamsLayout& streams, const VertexChannelsLayout& formats)
{
    m_VertexCount = vertexCount;
    // Removal applies only to channels already present, so a channel that is both added and
    // removed stays. The set is a request: m_CurrentChannels is rebuilt below from the channels
    // that some stream mask accepts.
    const uint32_t channelSet = addChannels | (m_CurrentChannels & ~removeChannels);
    m_CurrentChannels = 0;
    m_TotalStride = 0;
    uint64_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        std::memset(&m_Streams[s], 0, sizeof(VertexStreamInfo));
        const uint32_t mask = streams.channelMasks[s] & channelSet & 0xFFu;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        uint8_t stride = 0;
        // The second condition ends the loop once i has passed the highest bit in the mask.
        for (int i = 0; i < kShaderChannelCount && (1u << i) <= mask; ++i)
        {
            const uint32_t bit = 1u << i;
            if ((mask & bit) == 0)
                continue;
            ChannelInfo& channel = m_Channels[i];
            channel.stream = uint8_t(s);
            channel.offset = stride;
            // Only added channels take the new format. The others keep their own, so a caller can
            // pass no channels and just move the existing ones between streams.
            if (addChannels & bit)
            {
                channel.format = formats.channels[i].format;
                channel.dimension = formats.channels[i].dimension;
            }
            stride = uint8_t(stride + GetVertexFormatSize(channel.format) * channel.dimension);
        }
        // Each stream in use starts on a multiple of 16. With 7 vertices of 24 bytes the next one
        // starts at 176 rather than 168, but the end of the last stream is not rounded.
        running = AlignTo16(running);
        m_Streams[s].channelMask = mask;
        m_Streams[s].offset = uint32_t(running);
        m_Streams[s].stride = stride;
        m_TotalStride += stride;
        running += uint64_t(vertexCount) * stride;
    }
    // Channels that dropped out are zeroed, so dimension 0 reliably means absent and Resize can
    // compare layouts byte by byte.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((m_CurrentChannels & (1u << i)) == 0)
            std::memset(&m_Channels[i], 0, sizeof(ChannelInfo));
    // A layout beyond what a 32-bit size can hold is refused as no vertices.
    if (running > 0xFFFFFFFFull - kBlockPadding)
    {
        // The limit leaves room for kBlockPadding, so the size with its padding also fits in 32
        // bits. Resize sees the zero count and frees the block.
        m_VertexCount = 0;
        running = 0;
    }
    m_DataSize = uint32_t(running);
    RecomputeBatchable();
}

// The end of the furthest stream according to offsets and strides, computed in 64 bits so that it
// cannot wrap. For 7 vertices split 24 and 4 it is 176 + 28 = 204. SwapEndianess compares it with
// m_DataSize before walking the vertices.
uint64_t VertexData::GetLayoutDataSize() const
{
    uint64_t end = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if (m_Streams[s].channelMask != 0)
            end = std::max(end, uint64_t(m_Streams[s].offset) + uint64_t(m_VertexCount) * m_Streams[s].stride);
    return end;
}

// Changes count, channels, split and formats in one step and keeps what old and new layout share.
// An unchanged layout is reallocated in place; otherwise the data is copied channel by channel
// into a new block. Pointers taken before the call must not be used after it.
void VertexData::Resize(uint64_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const VertexStreamsLayout& streams, const VertexChannelsLayout& formats)
{
    // UpdateStreams overwrites the members in place, so the old layout has to be saved first; the
    // copy needs it to find the old data.
    ChannelInfo oldChannels[kShaderChannelCount];
    VertexStreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldVertexCount = m_VertexCount;
    const uint32_t oldChannelMask = m_CurrentChannels;
    uint8_t* oldData = m_Data;
    const bool ownedOld = m_OwnsData;
    const uint32_t oldDataSize = m_DataSize;

    // A count beyond 32 bits is treated as 0, which leads to the empty case below.
    UpdateStreams(vertexCount > 0xFFFFFFFFull ? 0u : uint32_t(vertexCount), addChannels, removeChannels, streams, formats);

    // m_Data still points to the old block here, so FreeData releases the right one. The channel
    // formats survive, and a later Resize can build on them.
    if (m_VertexCount == 0)
    {
        FreeData();
        return;
    }
    // In place works only for owned memory with every offset and stride unchanged. With one stream
    // a new count alone qualifies. With the split layout, going from 7 to 10 vertices moves stream
    // 1 from 176 to 240, so that takes the copying path.
    if (oldData && ownedOld && std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        uint8_t* grown = static_cast<uint8_t*>(
            QORVA_REALLOC_ALIGNED(kMemVertexData, oldData, size_t(m_DataSize) + kBlockPadding, kBlockAlignment));
        if (grown == nullptr)
        {
            m_Data = nullptr;
            return;
        }
        // Clears from the smaller of the two sizes. Growing from 3 to 5 vertices of 28 bytes
        // zeroes bytes 84 to 155, the new vertices and the padding; after shrinking, only the
        // padding is cleared.
        const size_t from = std::min(oldDataSize, m_DataSize);
        std::memset(grown + from, 0, size_t(m_DataSize) + kBlockPadding - from);
        m_Data = grown;
        return;
    }

    m_Data = nullptr;
    AllocateData(m_DataSize);
    if (oldData)
    {
        // Copies only channels present before and after, for the smaller of the two counts. Added
        // channels and vertices keep the zeros from AllocateData.
        if (m_Data)
            CopyVertexChannels(std::min(oldVertexCount, m_VertexCount), m_CurrentChannels & oldChannelMask, oldStreams,
                               oldChannels, oldData, m_Streams, m_Channels, m_Data);
        // The old block may go only after the copy has read it. A borrowed block is left to its
        // owner, and from here on the object owns its data.
        if (ownedOld)
            QORVA_FREE(kMemVertexData, oldData);
    }
}

// Describes outside memory as a single tightly packed channel in stream 0, without copying. The
// memory must outlive the view and hold vertexCount × stride bytes, and channel must be a valid
// index, as nothing here checks it. Three floats for 10 vertices give stride 12 and size 120.
void VertexData::InitAsChannelView(void* memory, uint32_t vertexCount, int channel, ChannelFormatDimension format)
{
    FreeData();
    std::memset(m_Channels, 0, sizeof(m_Channels));
    std::memset(m_Streams, 0, sizeof(m_Streams));
    const uint8_t stride = uint8_t(GetVertexFormatSize(format.format) * format.dimension);
    m_Channels[channel].format = format.format;
    m_Channels[channel].dimension = format.dimension;
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = stride;
    m_CurrentChannels = 1u << channel;
    m_TotalStride = stride;
    m_VertexCount = vertexCount;
    m_DataSize = vertexCount * stride;
    m_Data = static_cast<uint8_t*>(memory);
    // Keeps FreeData from releasing the caller's memory and makes Resize copy it into a block of
    // its own.
    m_OwnsData = false;
    RecomputeBatchable();
}

// Returns formats and dimensions only. Stream and offset are left at 0 because UpdateStreams
// derives them from the stream masks.
VertexChannelsLayout VertexData::GetChannelsLayout() const
{
    VertexChannelsLayout layout;
    for (int i = 0; i < kShaderChannelCount; ++i)
        layout.channels[i] = ChannelInfo{0, 0, m_Channels[i].format, m_Channels[i].dimension};
    return layout;
}

VertexStreamsLayout VertexData::GetStreamsLayout() const
{
    VertexStreamsLayout layout;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

// Fills a range of vertices with 0xFF bytes for colour and zeros for other channels. Channels the
// object lacks are skipped, and so is a range that starts past the end.
void VertexData::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    // The check above guarantees firstVertex < m_VertexCount, so the subtraction cannot wrap.
    // Clamping this way also avoids adding first and count, which could overflow.
    vertexCount = std::min(vertexCount, m_VertexCount - firstVertex);
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & m_CurrentChannels & (1u << c)) == 0)
            continue;
        const ChannelInfo& info = m_Channels[c];
        const uint32_t stride = m_Streams[info.stream].stride;
        const size_t elementSize = size_t(GetVertexFormatSize(info.format)) * info.dimension;
        const int value = c == kShaderChannelColor ? 0xFF : 0;
        uint8_t* p = GetChannelPointer(c) + size_t(firstVertex) * stride;
        for (uint32_t v = 0; v < vertexCount; ++v, p += stride)
            std::memset(p, value, elementSize);
    }
}

// Reverses the bytes of each float and half component in place. The layout must already be in host
// order, since offsets, strides and formats steer the walk. Calling it twice restores the data.
void VertexData::SwapEndianess()
{
    // Corrupt layouts (data smaller than the streams) are left alone; the load check refuses them.
    if (m_Data == nullptr || GetLayoutDataSize() > m_DataSize)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const VertexStreamInfo& stream = m_Streams[s];
        if (stream.stride == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, vertex += stream.stride)
        {
            // Channels are packed by index without gaps, as UpdateStreams places them, so a
            // running sum of their sizes finds each one.
            uint32_t offset = 0;
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels[c];
                const int size = GetVertexFormatSize(info.format);
                uint8_t* p = vertex + offset;
                for (int k = 0; k < info.dimension; ++k, p += size)
                {
                    if (info.format == kVertexFormatFloat)
                    {
                        std::swap(p[0], p[3]);
                        std::swap(p[1], p[2]);
                    }
                    else if (info.format == kVertexFormatFloat16)
                        std::swap(p[0], p[1]);
                }
                offset += uint32_t(size) * info.dimension;
            }
        }
    }
}

// Exchanges the two objects without copying any vertex data. The ownership flag has to travel with
// the pointer, otherwise a borrowed block could be freed or an owned one lost.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_TotalStride, other.m_TotalStride);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_Batchable, other.m_Batchable);
    std::swap(m_OwnsData, other.m_OwnsData);
    std::swap(m_BadChannelRecords, other.m_BadChannelRecords);
}

// Turns the channel records just read into a full layout. Usable records define streams and
// formats, a bad record empties the layout and sets m_BadChannelRecords, and with no records at
// all the storedChannels mask is laid out in the default formats.
void VertexData::RebuildAfterRead(uint32_t storedChannels)
{
    VertexStreamsLayout streams = {{0, 0, 0, 0}};
    VertexChannelsLayout formats;
    uint32_t present = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        // Formats are copied out first because UpdateStreams rewrites m_Channels while it reads
        // them.
        formats.channels[c] = m_Channels[c];
        const ChannelInfo& info = m_Channels[c];
        if (info.dimension == 0)
            continue;
        // Records outside the known streams and formats stay in place for the load check to refuse;
        // they take no part in the layout.
        if (info.stream >= kMaxVertexStreams || info.format >= kVertexFormatCount || info.dimension > 4)
        {
            m_BadChannelRecords = true;
            continue;
        }
        // Only the stream number is taken over. The offset is computed again from the packing
        // order.
        streams.channelMasks[info.stream] |= 1u << c;
        present |= 1u << c;
    }
    if (m_BadChannelRecords)
    {
        // Removing all channels and adding none yields an empty layout of size 0.
        UpdateStreams(m_VertexCount, 0, ~0u, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
        m_CurrentChannels = 0;
        return;
    }
    // Every usable channel counts as added, so each takes its format from its record, and anything
    // else is removed. In the default case a stored mask of 0x83 gives 12 + 12 + 16 = 40 bytes per
    // vertex.
    if (present != 0)
        UpdateStreams(m_VertexCount, present, ~present, streams, formats);
    else
        UpdateStreams(m_VertexCount, storedChannels, ~0u, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
}

// Moves the channels in channelMask from one layout to another, each with its own offsets and
// strides. Both layouts must contain these channels for at least vertexCount vertices, and the two
// blocks must not overlap. If either block is null, nothing happens.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexStreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                        const VertexStreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationData)
{
    if (sourceData == nullptr || destinationData == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& sc = sourceChannels[c];
        const ChannelInfo& dc = destinationChannels[c];
        // The mask keeps the index within the four streams whatever the record holds.
        const VertexStreamInfo& ss = sourceStreams[sc.stream & 3];
        const VertexStreamInfo& ds = destinationStreams[dc.stream & 3];
        const uint8_t* src = sourceData + ss.offset + sc.offset;
        uint8_t* dst = destinationData + ds.offset + dc.offset;
        // Equal formats are copied as bytes even if the dimensions differ: surplus components are
        // dropped and missing ones become zero. Three floats to four copy 12 bytes and clear 4.
        if (sc.format == dc.format)
        {
            const uint32_t sourceSize = uint32_t(GetVertexFormatSize(sc.format)) * sc.dimension;
            const uint32_t destinationSize = uint32_t(GetVertexFormatSize(dc.format)) * dc.dimension;
            const uint32_t copy = std::min(sourceSize, destinationSize);
            const uint32_t fill = destinationSize - copy;
            // A shortcut for one, two or three whole words with nothing to fill. The result is the
            // same as in the general branch, but the copies have a size fixed at compile time.
            if (fill == 0 && (copy == 4 || copy == 8 || copy == 12))
            {
                const uint32_t words = copy / 4;
                for (uint32_t v = 0; v < vertexCount; ++v, src += ss.stride, dst += ds.stride)
                    for (uint32_t w = 0; w < words; ++w)
                    {
                        uint32_t word;
                        std::memcpy(&word, src + 4 * w, 4);
                        std::memcpy(dst + 4 * w, &word, 4);
                    }
            }
            else
            {
                for (uint32_t v = 0; v < vertexCount; ++v, src += ss.stride, dst += ds.stride)
                {
                    std::memcpy(dst, src, copy);
                    if (fill)
                        std::memset(dst + copy, 0, fill);
                }
            }
        }
        else
        {
            // Position gets 1 as its missing fourth component and other channels 0. The result is
            // not checked: when the formats cannot be converted, the destination keeps what it
            // held, which is zeros in a newly allocated block.
            ConvertVertexChannel(vertexCount, src, ss.stride, sc.format, sc.dimension, dst, ds.stride, dc.format,
                                 dc.dimension, c == kShaderChannelVertex ? 1.0f : 0.0f);
        }
    }
}

// Takes both layouts from the objects, so the destination must already have its streams and its
// block set up.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    CopyVertexChannels(vertexCount, channelMask, source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                       destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}

namespace
{
// Every half float's value, made once on first use (256 KB): a lookup is cheaper than the
// branches of the bit conversion on long channels.
const float* HalfToFloatTable()
{
    static float values[65536];
    // The initializer of a local static runs once, even when several threads arrive together, and
    // the others wait until the table is full. The variable exists only to trigger that.
    static const bool filled = [] {
        for (uint32_t h = 0; h < 65536; ++h)
            values[h] = HalfBitsToFloat(uint16_t(h));
        return true;
    }();
    (void)filled;
    return values;
}

// Converts the first n components of each vertex. The kind is a template argument, so the choice
// falls at compile time and the inner loop carries no switch. Bytes between the converted
// components and the next vertex are left alone.
template<ConversionKind kKind>
void ConvertComponents(uint32_t vertexCount, const uint8_t* source, uint8_t sourceStride, uint8_t* destination,
                       uint8_t destinationStride, int n)
{
    [[maybe_unused]] const float* halfTable = kKind == kConvertHalfToFloat ? HalfToFloatTable() : nullptr;
    for (uint32_t v = 0; v < vertexCount; ++v, source += sourceStride, destination += destinationStride)
    {
        for (int k = 0; k < n; ++k)
        {
            if constexpr (kKind == kConvertHalfToFloat)
            {
                // The half is copied out because its address need not be even.
                uint16_t h;
                std::memcpy(&h, source + 2 * k, 2);
                std::memcpy(destination + 4 * k, &halfTable[h], 4);
            }
            else if constexpr (kKind == kConvertColorToFloat)
                WriteFloat(destination + 4 * k, float(source[k]) / 255.0f);
            else if constexpr (kKind == kConvertByteToFloat)
                WriteFloat(destination + 4 * k, float(int8_t(source[k])) * (1.0f / 127.0f));
            else if constexpr (kKind == kConvertFloatToColor)
                destination[k] = FloatToUNorm8(ReadFloat(source + 4 * k));
            else
                destination[k] = uint8_t(FloatToSNorm8(ReadFloat(source + 4 * k)));
        }
    }
}
} // namespace

// Converts one channel between formats and fills the components the source lacks. It returns false
// without writing anything if the formats are not supported or a dimension exceeds 4; only the
// first case is logged. Source and destination point at the channel in the first vertex, not at
// the start of the block.
bool ConvertVertexChannel(uint32_t vertexCount, const uint8_t* source, uint8_t sourceStride, uint8_t sourceFormat,
                          uint8_t sourceDimension, uint8_t* destination, uint8_t destinationStride,
                          uint8_t destinationFormat, uint8_t destinationDimension, float defaultFourth)
{
    const ConversionKind kind = ConversionFor(sourceFormat, destinationFormat);
    if (kind == kConvertUnsupported)
    {
        ErrorString("Unsupported conversion of vertex formats");
        return false;
    }
    // The limit also protects the fill buffer below, which holds four components of four bytes.
    if (sourceDimension > 4 || destinationDimension > 4)
        return false;
    const int n = std::min(sourceDimension, destinationDimension);
    switch (kind)
    {
    case kConvertHalfToFloat: ConvertComponents<kConvertHalfToFloat>(vertexCount, source, sourceStride, destination, destinationStride, n); break;
    case kConvertColorToFloat: ConvertComponents<kConvertColorToFloat>(vertexCount, source, sourceStride, destination, destinationStride, n); break;
    case kConvertByteToFloat: ConvertComponents<kConvertByteToFloat>(vertexCount, source, sourceStride, destination, destinationStride, n); break;
    case kConvertFloatToColor: ConvertComponents<kConvertFloatToColor>(vertexCount, source, sourceStride, destination, destinationStride, n); break;
    // Unsupported kinds have already returned, so only float to byte arrives here.
    default: ConvertComponents<kConvertFloatToByte>(vertexCount, source, sourceStride, destination, destinationStride, n); break;
    }
    if (n >= destinationDimension)
        return true;
    // The components the source lacks: the fourth gets the default, the others 0.
    const int destinationSize = GetVertexFormatSize(destinationFormat);
    // The missing components are the same in each vertex, so they are encoded once and then
    // copied.
    uint8_t fill[16];
    for (int k = n; k < destinationDimension; ++k)
    {
        uint8_t* d = fill + (k - n) * destinationSize;
        // k counts in the destination, so going from two components to four writes 0 for the third
        // and defaultFourth for the last.
        const float value = k == 3 ? defaultFourth : 0.0f;
        if (destinationFormat == kVertexFormatFloat)
            WriteFloat(d, value);
        else if (destinationFormat == kVertexFormatColor)
            *d = FloatToUNorm8(value);
        else
            *d = uint8_t(FloatToSNorm8(value));
    }
    const size_t fillBytes = size_t(destinationDimension - n) * destinationSize;
    // ConvertComponents advanced its own copy of the pointer, so this one still stands at the
    // first vertex and only has to skip the n converted components.
    destination += size_t(n) * destinationSize;
    for (uint32_t v = 0; v < vertexCount; ++v, destination += destinationStride)
        std::memcpy(destination, fill, fillBytes);
    return true;
}
