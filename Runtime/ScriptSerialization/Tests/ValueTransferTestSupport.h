#pragma once
// Round trips of plain values through the streamed writer, the streamed readers and the tolerant
// reader, over memory, with the serialization log captured.

#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializationLog.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <string>
#include <vector>

class SerializationLogRecorder
{
public:
    SerializationLogRecorder() { SetSerializationLogObserver(&Observe, this); }
    ~SerializationLogRecorder() { SetSerializationLogObserver(nullptr, nullptr); }
    std::vector<std::string> messages;

private:
    static void Observe(const char* message, int, void* self)
    {
        static_cast<SerializationLogRecorder*>(self)->messages.push_back(message);
    }
};

inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
inline dynamic_array<uint8_t> ToBytes(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> result(kMemTempAlloc);
    result.assign(bytes.begin(), bytes.end());
    return result;
}

// Writes the value as the root of a stream that starts `offset` zero bytes in.
template<bool kSwap, class T>
std::vector<uint8_t> WriteStreamed(T& value, size_t offset = 0)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    for (size_t i = 0; i < offset; ++i)
    {
        uint8_t zero = 0;
        writer.TransferBasicData(zero);
    }
    writer.TransferRoot(value);
    writer.GetCachedWriter().FinishWriting();
    return std::vector<uint8_t>(bytes.begin() + offset, bytes.end());
}

// Reads the value from the bytes; returns the position reached, or -1 when the pass failed.
template<bool kSwap, class T>
long ReadStreamed(const std::vector<uint8_t>& data, T& value)
{
    dynamic_array<uint8_t> bytes = ToBytes(data);
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.SetMemoryLabel(kMemTempAlloc);
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(value);
    const bool failed = reader.GetCachedReader().HasFailed();
    const size_t end = reader.GetCachedReader().EndRead();
    return failed ? -1 : static_cast<long>(end);
}

// Reads `current` from data written with the layout of `stored`, through the stored type tree.
// Returns false when the pass failed.
template<class Current>
bool ReadSafe(const TypeTree& tree, const std::vector<uint8_t>& data, Current& current, bool swap = false)
{
    dynamic_array<uint8_t> bytes = ToBytes(data);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), swap ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
        .BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(current);
    const bool failed = reader.GetCachedReader().HasFailed();
    reader.GetCachedReader().EndRead();
    return !failed;
}

template<class Stored, class Current>
bool WriteThenReadSafe(Stored& stored, Current& current)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    return ReadSafe(tree, WriteStreamed<false>(stored), current);
}

inline void PutInt32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
