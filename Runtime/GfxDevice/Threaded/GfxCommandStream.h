#pragma once

// How commands are laid out in a graphics command stream: values at 4-byte positions (8 for
// values that hold pointers or 64-bit integers), blocks padded to 4, strings with their
// terminating zero, and bulk data by pointer, streamed in 4,096-byte chunks, or inline.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/ThreadedStreamBuffer.h"

#include <cstring>
#include <type_traits>

namespace gfxstream
{
enum { kStreamingChunkSize = 4096 };

constexpr uint32_t Pad4(uint64_t size) { return static_cast<uint32_t>((size + 3) & ~uint64_t(3)); }

template <class T>
constexpr uint32_t AlignmentOf() { return alignof(T) >= 8 ? 8 : 4; }

// Values are the bulk of every command: always inlined, so that writing one is a few stores.
template <class T>
__attribute__((always_inline)) inline void WriteValue(ThreadedStreamBuffer& stream, const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "stream values are plain bytes");
    constexpr uint32_t size = Pad4(sizeof(T));
    char* dest = static_cast<char*>(stream.GetWritePointer(size, AlignmentOf<T>()));
    std::memcpy(dest, &value, sizeof(T));
    if constexpr (size > sizeof(T))
        std::memset(dest + sizeof(T), 0, size - sizeof(T));
}

template <class T>
__attribute__((always_inline)) inline T ReadValue(ThreadedStreamBuffer& stream)
{
    T value;
    std::memcpy(static_cast<void*>(&value), stream.GetReadPointer(Pad4(sizeof(T)), AlignmentOf<T>()), sizeof(T));
    return value;
}

// count bytes padded to 4 at the current position; the padding is zeroed.
void WriteInline(ThreadedStreamBuffer& stream, const void* data, uint32_t size);
const void* ReadInline(ThreadedStreamBuffer& stream, uint32_t size);

// A 32-bit length counting the terminating zero (0 for a null string), then the characters.
void WriteString(ThreadedStreamBuffer& stream, const char* text);
const char* ReadString(ThreadedStreamBuffer& stream);

// Whether bulk data of this size travels streamed: more than half the stream's capacity, and not
// into (or out of) a display list, whose bytes are always inline.
inline bool IsStreamedSize(const ThreadedStreamBuffer& stream, uint64_t size, bool displayList)
{
    return !displayList && stream.GetMode() == ThreadedStreamBuffer::kModeThreaded && size > stream.GetHalfSize();
}

// The writer's bulk data: by pointer, streamed or inline; publishes at the end in every form.
void WriteBufferData(ThreadedStreamBuffer& stream, const void* data, uint32_t size, bool byPointer, bool recording);
// The reader's mirror. Streamed data lands in scratch; inline data is a pointer into the stream.
const void* ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer, bool displayList,
                           dynamic_array<uint8_t>& scratch);

// Arguments of generated commands: plain values by their bytes, strings as strings. Pointers are
// written as they are; client records are translated by the side that reads them.
template <class P>
struct ArgCodec
{
    typedef typename std::remove_cv<typename std::remove_reference<P>::type>::type Value;
    static_assert(!std::is_reference<P>::value || std::is_const<typename std::remove_reference<P>::type>::value,
                  "an operation with an output argument needs a command of its own");
    typedef Value Storage;

    static void Write(ThreadedStreamBuffer& stream, const Value& value)
    {
        if constexpr (std::is_same<Value, const char*>::value)
            WriteString(stream, value);
        else
            WriteValue<Value>(stream, value);
    }
    static Storage Read(ThreadedStreamBuffer& stream)
    {
        if constexpr (std::is_same<Value, const char*>::value)
            return ReadString(stream);
        else
            return ReadValue<Value>(stream);
    }
};
}  // namespace gfxstream
