#pragma once
// What the terrain fuzz targets share: the one-time start-up, the write-back of a record in native
// byte order, and the entry that hands the input after its byte-order byte to ReadOne<swap>.
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

namespace terrainfuzz
{
inline bool StartUp()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    return true;
}

template<class T>
void WriteBack(T& record)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    record.Transfer(writer);
    writer.GetCachedWriter().FinishWriting();
}

template<bool kSwap, class T>
void ReadRecord(T& record, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    record.Transfer(reader);
    reader.GetCachedReader().EndRead();
}

// The first byte chooses the byte order (bit 0); inputs above 4 MiB are skipped.
template<void (*kNative)(const dynamic_array<uint8_t>&), void (*kSwapped)(const dynamic_array<uint8_t>&)>
int RunOne(const uint8_t* data, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    if (size < 1 || size > (1u << 22))
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    if (data[0] & 1)
        kSwapped(bytes);
    else
        kNative(bytes);
    return 0;
}
}  // namespace terrainfuzz
