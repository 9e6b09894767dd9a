#pragma once
// The CPU copy of a mesh's vertices: up to eight channels (position, normal, colour, four texture
// coordinate sets, tangent), each with its own component format and count, interleaved into up to
// four streams inside one zero-filled, 32-byte aligned block.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Serialization/SerializeTraits.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Component formats of vertex channels (one byte wherever stored).
enum VertexChannelFormat
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2,   // unsigned 8-bit normalised; four form one 32-bit colour
    kVertexFormatByte = 3,    // signed 8-bit normalised
    kVertexFormatUInt32 = 4,  // never converted
    kVertexFormatCount = 5
};

enum { kMaxVertexStreams = 4 };

// Format then component count (0 = absent channel).
struct ChannelFormatDimension
{
    uint8_t format;
    uint8_t dimension;
};

// One channel mask per stream, stream 0 first.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

extern const VertexStreamsLayout kVertexStreamsDefault;  // {0xFF, 0, 0, 0}
extern const VertexStreamsLayout kVertexStreamsSkinnedHotColdSplit;  // {0x83, 0x7C, 0, 0}

// The channels' formats and dimensions live in the device's layout record (stream and offset are
// ignored where a layout describes formats only). The default: Float×3, Float×3, Color×4,
// Float×2 four times, Float×4.
extern const VertexChannelsLayout kDefaultVertexChannelsLayout;
// The default layout with one channel's format and dimension replaced.
VertexChannelsLayout MakeChannelsLayout(int channel, VertexChannelFormat format, int dimension);

struct VertexStreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint8_t stride;
    uint8_t pad[3];
};

int GetVertexFormatSize(int format);
uint8_t FloatToUNorm8(float value);
int8_t FloatToSNorm8(float value);

// Running offsets of the mask's channels (written to `offsets` when given); returns the stride.
uint32_t CalculateVertexChannelOffsets(uint32_t channelMask, const ChannelFormatDimension formats[kShaderChannelCount],
                                       uint32_t* offsets = nullptr);
uint32_t CalculateVertexChannelLayout(uint32_t channelMask, const ChannelFormatDimension formats[kShaderChannelCount],
                                      ChannelInfo channels[kShaderChannelCount]);
uint32_t CalculateVertexChannelLayoutMerged(uint32_t maskA, const ChannelFormatDimension formatsA[kShaderChannelCount],
                                            uint32_t maskB, const ChannelFormatDimension formatsB[kShaderChannelCount],
                                            ChannelInfo channels[kShaderChannelCount]);

class VertexData
{
public:
    VertexData();
    // A new block with the source's vertex count, laid out with `channelMask` added in the
    // source's streams and formats, holding the source's data for those channels.
    VertexData(const VertexData& source, uint32_t channelMask);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void Deallocate();
    void UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                       const VertexStreamsLayout& streams, const VertexChannelsLayout& formats);
    void Resize(uint64_t vertexCount, uint32_t addChannels, uint32_t removeChannels, const VertexStreamsLayout& streams,
                const VertexChannelsLayout& formats);
    // Describes caller memory holding one channel packed tightly in stream 0; never owned.
    void InitAsChannelView(void* memory, uint32_t vertexCount, int channel, ChannelFormatDimension format);
    VertexChannelsLayout GetChannelsLayout() const;
    VertexStreamsLayout GetStreamsLayout() const;
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);
    void SwapEndianess();
    void Swap(VertexData& other);

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const VertexStreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const VertexStreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    bool HasChannel(int channel) const { return channel >= 0 && channel < kShaderChannelCount && m_Channels[channel].dimension != 0; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    uint64_t GetVertexSize() const { return m_TotalStride; }
    bool IsBatchable() const { return m_Batchable; }
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    uint8_t* GetChannelPointer(int channel) const
    {
        if (m_Data == nullptr || !HasChannel(channel))
            return nullptr;
        return m_Data + m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset;
    }
    // True when the last read found a channel record naming a stream, format or dimension that
    // does not exist; such data is refused by the mesh's load check.
    bool HasBadChannelRecords() const { return m_BadChannelRecords; }
    // The size the layout needs: the end of the last stream.
    uint64_t GetLayoutDataSize() const;

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void AllocateData(uint32_t size);
    void FreeData();
    void RebuildAfterRead(uint32_t storedChannels);
    void RecomputeBatchable();

    ChannelInfo m_Channels[kShaderChannelCount];
    VertexStreamInfo m_Streams[kMaxVertexStreams];
    uint64_t m_TotalStride;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    bool m_Batchable;
    bool m_OwnsData;
    bool m_BadChannelRecords;  // the last read found a channel record outside the known streams or formats

    template<class T> friend struct VertexDataTransferAccess;
};

void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexStreamInfo* sourceStreams,
                        const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                        const VertexStreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                        uint8_t* destinationData);
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);
// Converts the first min(dimensions) components of each vertex; the rest of the destination gets
// 0, component 3 the default fourth value. False (with an error logged) for unsupported pairs.
bool ConvertVertexChannel(uint32_t vertexCount, const uint8_t* source, uint8_t sourceStride, uint8_t sourceFormat,
                          uint8_t sourceDimension, uint8_t* destination, uint8_t destinationStride,
                          uint8_t destinationFormat, uint8_t destinationDimension, float defaultFourth);

// The serialized "ChannelInfo" record.
template<>
struct SerializeTraits<ChannelInfo>
{
    static const char* GetTypeString(const void* = nullptr) { return "ChannelInfo"; }
    static bool AllowTransferOptimization() { return true; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    uint32_t storedChannels = m_CurrentChannels;
    transfer.Transfer(storedChannels, "m_CurrentChannels", kMetaHidden);
    transfer.Transfer(m_VertexCount, "m_VertexCount", kMetaHidden);

    dynamic_array<ChannelInfo> channels(kMemTempAlloc);
    if (transfer.IsWriting())
        channels.assign(m_Channels, m_Channels + kShaderChannelCount);
    transfer.Transfer(channels, "m_Channels", kMetaHidden);

    if (transfer.IsReading())
    {
        m_BadChannelRecords = false;
        if (channels.size() == kShaderChannelCount)
            std::memcpy(m_Channels, channels.data(), sizeof(m_Channels));
        else if (channels.size() == 6)
        {
            // Older files: position, normal, colour, uv0, uv1, tangent.
            std::memcpy(m_Channels, channels.data(), 5 * sizeof(ChannelInfo));
            std::memset(&m_Channels[5], 0, 2 * sizeof(ChannelInfo));
            m_Channels[kShaderChannelTangent] = channels[5];
            if (m_Channels[kShaderChannelColor].format == kVertexFormatColor && m_Channels[kShaderChannelColor].dimension != 0)
                m_Channels[kShaderChannelColor].dimension = 4;
        }
        else if (channels.empty())
        {
            // The oldest files: the tangent bit was bit 5.
            storedChannels = (storedChannels & 0x1F) | ((storedChannels & 0x20) ? 0x80u : 0u);
            std::memset(m_Channels, 0, sizeof(m_Channels));
        }
        else
        {
            ErrorString("Unknown shader channel count");
            storedChannels = 0;
        }
        RebuildAfterRead(storedChannels);
    }

    unsigned byteCount = m_Data != nullptr ? m_DataSize : 0;
    transfer.TransferTypeless(&byteCount, "m_DataSize", kMetaHidden);
    if (transfer.IsReading())
    {
        FreeData();
        m_DataSize = byteCount;
        AllocateData(byteCount);
    }
    transfer.TransferTypelessData(byteCount, m_Data);
}
