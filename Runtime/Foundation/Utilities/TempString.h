#pragma once

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryManager.h"

// A string that keeps up to 7 characters inside itself and longer texts in a heap block under its
// label. Used for short-lived formatted text.
class TempString
{
public:
    explicit TempString(MemLabelIdentifier label = kMemTempAlloc);
    TempString(const TempString&) = delete;
    TempString& operator=(const TempString&) = delete;
    ~TempString();

    // Makes the string hold a copy of the characters; the text may lie inside the string itself.
    void Assign(const char* text, size_t count);

    const char* c_str() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    MemLabelIdentifier GetLabel() const { return m_Label; }
    // Characters that fit without a new heap block.
    size_t capacity() const;

private:
    static const size_t kInternalCapacity = 7;

    bool IsInternal() const { return m_Data == m_Storage.characters; }
    void Release();
    friend void FormatToTempString(TempString& out, const char* format, ...);

    char* m_Data;
    size_t m_Size;
    union
    {
        char characters[8];
        size_t heapCapacity; // while m_Data points at an owned heap block
    } m_Storage;
    MemLabelIdentifier m_Label;
};

// printf-style formatting into out (label TempAlloc); results over 10,239 characters are cut.
void FormatToTempString(TempString& out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The number of 32-bit words that hold a number of bits.
inline uint32_t BitsToWords(uint32_t bits)
{
    return (bits + 31) / 32;
}
