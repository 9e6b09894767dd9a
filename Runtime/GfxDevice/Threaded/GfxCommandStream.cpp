#include "GfxDevice/Threaded/GfxCommandStream.h"

namespace gfxstream
{
void WriteString(ThreadedStreamBuffer& stream, const char* text)
{
    const uint32_t length = text ? static_cast<uint32_t>(std::strlen(text)) + 1 : 0;
    WriteValue<uint32_t>(stream, length);
    WriteInline(stream, text, length);
}

const char* ReadString(ThreadedStreamBuffer& stream)
{
    const uint32_t length = ReadValue<uint32_t>(stream);
    if (length == 0)
        return nullptr;
    const char* text = static_cast<const char*>(ReadInline(stream, length));
    // The terminating zero is part of the length; a stream that lacks it yields no string.
    return text && text[length - 1] == '\0' ? text : nullptr;
}

void WriteBufferData(ThreadedStreamBuffer& stream, const void* data, uint32_t size, bool byPointer, bool recording)
{
    if (byPointer)
        WriteValue<const void*>(stream, data);
    else if (IsStreamedSize(stream, size, recording))
        stream.WriteStreamingData(data, size, 4, kStreamingChunkSize);
    else
    {
        // Earlier commands become readable first, so the reader frees ring space while the
        // writer waits for room.
        stream.SendWriteSignal();
        WriteInline(stream, data, size);
    }
    stream.SendWriteSignal();
}

const void* ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer, bool displayList,
                           dynamic_array<uint8_t>& scratch)
{
    if (byPointer)
    {
        const void* data = ReadValue<const void*>(stream);
        stream.SendReadSignal();
        return data;
    }
    if (IsStreamedSize(stream, size, displayList))
    {
        scratch.resize_uninitialized(size);
        stream.ReadStreamingData(scratch.data(), size, 4, kStreamingChunkSize);
        return scratch.data();
    }
    stream.SendReadSignal();
    return ReadInline(stream, size);
}
}  // namespace gfxstream
