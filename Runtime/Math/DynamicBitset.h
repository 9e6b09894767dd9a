#pragma once
#include <iterator>   // DynamicArray.h uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include <cstdint>

// A bit set of 32-bit words whose memory is charged to a label.
class dynamic_bitset
{
public:
    static const size_t npos = size_t(-1);

    explicit dynamic_bitset(MemLabelIdentifier label = kMemDefault) : m_Words(label), m_Size(0) {}

    // All bits cleared.
    void resize(size_t bits)
    {
        m_Words.clear();
        m_Words.resize_initialized((bits + 31) / 32, 0u);
        m_Size = bits;
    }
    size_t size() const { return m_Size; }
    bool test(size_t i) const { return (m_Words[i >> 5] >> (i & 31)) & 1u; }
    void set(size_t i) { m_Words[i >> 5] |= 1u << (i & 31); }
    void reset(size_t i) { m_Words[i >> 5] &= ~(1u << (i & 31)); }
    void flip(size_t i) { m_Words[i >> 5] ^= 1u << (i & 31); }
    bool any() const
    {
        for (uint32_t w : m_Words)
            if (w)
                return true;
        return false;
    }
    // Lowest set bit, or npos.
    size_t find_first() const
    {
        for (size_t w = 0; w < m_Words.size(); ++w)
            if (m_Words[w])
                return w * 32 + size_t(__builtin_ctz(m_Words[w]));
        return npos;
    }
    bool operator==(const dynamic_bitset& o) const { return m_Size == o.m_Size && m_Words == o.m_Words; }

private:
    dynamic_array<uint32_t> m_Words;
    size_t m_Size;
};
