#pragma once

// How commands are laid out in a graphics command stream: values at 4-byte positions (8 for
// values that hold pointers or 64-bit integers), blocks padded to 4, strings with their
// terminating zero, and bulk data by pointer, streamed in 4,096-byte chunks, or inline.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/ThreadedStreamBuffer.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace gfxstream
{
enum { kStreamingChunkSize = 4096 };

constexpr uint32_t Pad4(uint64_t size) { return static_cast<uint32_t>((size + 3) & ~uint64_t(3)); }

template <class T>
constexpr uint32_t AlignmentOf() { return alignof(T) >= 8 ? 8 : 4; }

// Small values of 4-byte fields (rectangles, colours) that callers build just before a call are
// stored in pieces of 4 or 8 bytes, and a wider read of them waits until those stores have landed:
// they are copied a word at a time. The empty asm keeps the compiler from joining the words.
template <class T>
constexpr bool kCopiedByWords = alignof(T) == 4 && sizeof(T) > 4 && sizeof(T) <= 16 && sizeof(T) % 4 == 0;

template <class T>
__attribute__((always_inline)) inline void CopyWords(void* dest, const T& value)
{
    static_assert(kCopiedByWords<T>, "a small value of 4-byte fields");
    const char* source = reinterpret_cast<const char*>(&value);
#pragma GCC unroll 4
    for (uint32_t at = 0; at < sizeof(T); at += 4)
    {
        uint32_t word;
        std::memcpy(&word, source + at, 4);
        asm("" : "+r"(word));
        std::memcpy(static_cast<char*>(dest) + at, &word, 4);
    }
}

// A value's bytes at dest, padded to 4 with zeros.
template <class T>
__attribute__((always_inline)) inline void StoreValue(char* dest, const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "stream values are plain bytes");
    if constexpr (kCopiedByWords<T>)
        CopyWords(dest, value);
    else
        std::memcpy(dest, &value, sizeof(T));
    if constexpr (Pad4(sizeof(T)) > sizeof(T))
        std::memset(dest + sizeof(T), 0, Pad4(sizeof(T)) - sizeof(T));
}

template <class T>
__attribute__((always_inline)) inline T LoadValue(const char* source)
{
    T value;
    std::memcpy(static_cast<void*>(&value), source, sizeof(T));
    return value;
}

// Values are the bulk of every command: always inlined, so that writing one is a few stores.
template <class T>
__attribute__((always_inline)) inline void WriteValue(ThreadedStreamBuffer& stream, const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "stream values are plain bytes");
    StoreValue(static_cast<char*>(stream.GetWritePointer(Pad4(sizeof(T)), AlignmentOf<T>())), value);
}

template <class T>
__attribute__((always_inline)) inline T ReadValue(ThreadedStreamBuffer& stream)
{
    return LoadValue<T>(static_cast<const char*>(stream.GetReadPointer(Pad4(sizeof(T)), AlignmentOf<T>())));
}

// Where WriteValue, one value after another, puts each of a unit's values: the offsets from the
// unit's start and the unit's size, for a start at a multiple of 8 (layout 0) or 4 past one
// (layout 1). A unit that fits below the limit is written or read at once from these.
template <class... V>
struct UnitLayout
{
    static_assert(sizeof...(V) > 0, "a unit holds values");
    static constexpr bool kHasWide = ((AlignmentOf<V>() == 8) || ...);
    struct Table
    {
        uint32_t offsets[sizeof...(V)];
        uint32_t size;
    };
    static constexpr Table Make(uint32_t start)
    {
        constexpr uint32_t sizes[] = {Pad4(sizeof(V))...};
        constexpr uint32_t alignments[] = {AlignmentOf<V>()...};
        Table table{};
        uint32_t at = start;
        for (size_t i = 0; i < sizeof...(V); ++i)
        {
            if (alignments[i] == 8)
                at = (at + 7) & ~7u;
            table.offsets[i] = at - start;
            at += sizes[i];
        }
        table.size = at - start;
        return table;
    }
    static constexpr Table kLayouts[2] = {Make(0), Make(4)};
};

template <class Layout, int Parity, size_t... I, class... V>
__attribute__((always_inline)) inline bool TryWriteUnitAs(ThreadedStreamBuffer& stream, std::index_sequence<I...>, const V&... values)
{
    char* block = stream.TryGetWriteBlock(Layout::kLayouts[Parity].size);
    if (block == nullptr)
        return false;
    (StoreValue(block + Layout::kLayouts[Parity].offsets[I], values), ...);
    return true;
}

// Writes the values as WriteValue one after another would, in one reservation; false (nothing
// written) when they do not fit below the writer's limit.
template <class... V>
__attribute__((always_inline)) inline bool TryWriteUnit(ThreadedStreamBuffer& stream, const V&... values)
{
    typedef UnitLayout<V...> Layout;
    if (Layout::kHasWide && (stream.GetWritePosition() & 4) != 0)
        return TryWriteUnitAs<Layout, 1>(stream, std::index_sequence_for<V...>(), values...);
    return TryWriteUnitAs<Layout, 0>(stream, std::index_sequence_for<V...>(), values...);
}

// size bytes at dest padded to 4 with zeros (null data: all zeros).
__attribute__((always_inline)) inline void StoreInline(char* dest, const void* data, uint32_t size)
{
    const uint32_t padded = Pad4(size);
    if (padded == 0)
        return;
    // The last word zeroed first holds all the padding; the data then overwrites its front.
    std::memset(dest + padded - 4, 0, 4);
    if (data == nullptr)
        std::memset(dest, 0, size);
    else if (size >= 4 && size <= 32)
    {
        // The small blocks of most commands (texture lists, draw ranges): two overlapping copies of
        // the front and the back instead of a call.
        const char* source = static_cast<const char*>(data);
        if (size >= 16)
        {
            char front[16], back[16];
            std::memcpy(front, source, 16);
            std::memcpy(back, source + size - 16, 16);
            std::memcpy(dest, front, 16);
            std::memcpy(dest + size - 16, back, 16);
        }
        else if (size >= 8)
        {
            uint64_t front, back;
            std::memcpy(&front, source, 8);
            std::memcpy(&back, source + size - 8, 8);
            std::memcpy(dest, &front, 8);
            std::memcpy(dest + size - 8, &back, 8);
        }
        else
        {
            uint32_t front, back;
            std::memcpy(&front, source, 4);
            std::memcpy(&back, source + size - 4, 4);
            std::memcpy(dest, &front, 4);
            std::memcpy(dest + size - 4, &back, 4);
        }
    }
    else
        std::memcpy(dest, data, size);
}

// count bytes padded to 4 at the current position; the padding is zeroed. Null data writes zeros.
__attribute__((always_inline)) inline void WriteInline(ThreadedStreamBuffer& stream, const void* data, uint32_t size)
{
    const uint32_t padded = Pad4(size);
    if (padded != 0)
        StoreInline(static_cast<char*>(stream.GetWritePointer(padded, 4)), data, size);
}
__attribute__((always_inline)) inline const void* ReadInline(ThreadedStreamBuffer& stream, uint32_t size)
{
    const uint32_t padded = Pad4(size);
    return padded == 0 ? nullptr : stream.GetReadPointer(padded, 4);
}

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
    // Plain values can be laid out as a unit (UnitLayout); strings cannot.
    static constexpr bool kPlain = !std::is_same<Value, const char*>::value;

    __attribute__((always_inline)) static void Write(ThreadedStreamBuffer& stream, const Value& value)
    {
        if constexpr (std::is_same<Value, const char*>::value)
            WriteString(stream, value);
        else
            WriteValue<Value>(stream, value);
    }
    __attribute__((always_inline)) static Storage Read(ThreadedStreamBuffer& stream)
    {
        if constexpr (std::is_same<Value, const char*>::value)
            return ReadString(stream);
        else
            return ReadValue<Value>(stream);
    }
};
}  // namespace gfxstream
