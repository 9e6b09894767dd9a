#pragma once

// A ring of variable-length byte records that many threads write and one thread reads. A record is
// a 4-byte length word and its data padded to a multiple of 4; the data wraps from the end of the
// ring to its start. Records become readable in the order they were reserved.

#include <cstdint>
#include <cstddef>

class AtomicRingBuffer
{
public:
    AtomicRingBuffer() : m_Buffer(nullptr), m_BufferEnd(nullptr), m_Size(0), m_ReadPos(0), m_CommitPos(0), m_ReservePos(0) {}
    ~AtomicRingBuffer() { Destroy(); }
    AtomicRingBuffer(const AtomicRingBuffer&) = delete;
    AtomicRingBuffer& operator=(const AtomicRingBuffer&) = delete;

    // size must be a power of two.
    void Initialize(int32_t size);
    void Destroy();

    // Reserves room for n data bytes and writes the length word; null when it does not fit now.
    void* Reserve(int32_t n);
    // Copies count bytes into the record's data, starting at the given offset.
    void Write(void* record, const void* data, int32_t offset, int32_t count);
    // Copies (when data is set and count > 0), then makes the record readable once every record
    // reserved before it is.
    void WriteAndCommit(void* record, const void* data, int32_t offset, int32_t count);
    // Copies the oldest committed record's padded data out and frees its room; false when none.
    bool Read(void* destination);
    // Length word of the oldest committed record, or -1 when there is none.
    int32_t PeekLength() const;

    int32_t GetSize() const { return m_Size; }

private:
    static int32_t Padded(int32_t n) { return (n + 3) & ~3; }
    int32_t PositionOf(const void* record) const { return static_cast<int32_t>(static_cast<const char*>(record) - m_Buffer); }
    void CopyIn(int32_t position, const void* data, int32_t count);

    char* m_Buffer;
    char* m_BufferEnd;
    int32_t m_Size;
    int32_t m_ReadPos;
    int32_t m_CommitPos;
    int32_t m_ReservePos;
};
