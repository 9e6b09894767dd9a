/*
 * Stores text in place or in an owned heap block, with m_Data telling which: while it points at
 * m_Storage.characters the text is internal, otherwise the same union holds the block's capacity.
 * Assign is the one path that fills the string, and Release returns it to the empty internal
 * state.
 */
#include "Foundation/Utilities/TempString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

TempString::TempString(MemLabelIdentifier label) : m_Data(m_Storage.characters), m_Size(0), m_Label(label)
{
    m_Storage.characters[0] = 0;
}

TempString::~TempString()
{
    Release();
}

size_t TempString::capacity() const
{
    return IsInternal() ? kInternalCapacity : m_Storage.heapCapacity;
}

void TempString::Release()
{
    if (!IsInternal())
        QORVA_FREE(m_Label, m_Data);
    m_Data = m_Storage.characters;
    m_Storage.characters[0] = 0;
    m_Size = 0;
}

void TempString::Assign(const char* text, size_t count)
{
    if (text >= m_Data && text < m_Data + m_Size)
    {
        // A piece of our own text: move it to the front.
        const size_t available = static_cast<size_t>(m_Data + m_Size - text);
        if (count > available)
            count = available;
        memmove(m_Data, text, count);
        m_Size = count;
        m_Data[count] = 0;
        return;
    }

    // A block that is large enough is reused, so a string on the heap stays there for short texts.
    // Eight characters outgrow the internal 7 and request 9 bytes.
    if (count > capacity())
    {
        Release();
        if (count > kInternalCapacity)
        {
            m_Data = static_cast<char*>(QORVA_MALLOC_ALIGNED(m_Label, count + 1, 16));
            m_Storage.heapCapacity = count;
        }
    }
    memcpy(m_Data, text, count);
    m_Data[count] = 0;
    m_Size = count;
}

void FormatToTempString(TempString& out, const char* format, ...)
{
    char buffer[10240];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length < 0)
        length = 0;
    if (length > static_cast<int>(sizeof(buffer)) - 1)
        length = sizeof(buffer) - 1;
    // The result is a new temporary string: whatever out held is released first.
    out.Release();
    // The label changes only after Release, because the old block must be freed under the label it
    // was allocated with.
    out.m_Label = kMemTempAlloc;
    out.Assign(buffer, static_cast<size_t>(length));
}
