#pragma once
// An iterator over values of type T that lie `stride` bytes apart in memory (one channel of
// interleaved vertex data, for instance). A null iterator has no data; its stride tells why: 0 when
// the data cannot be seen as T at all, another value when it could but there is none.

#include <cstddef>
#include <cstdint>
#include <iterator>

template<class T>
class StrideIterator
{
public:
    typedef std::random_access_iterator_tag iterator_category;
    typedef T value_type;
    typedef std::ptrdiff_t difference_type;
    typedef T* pointer;
    typedef T& reference;

    StrideIterator() = default;
    StrideIterator(void* data, int stride) : m_Data(static_cast<uint8_t*>(data)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Data); }
    T* operator->() const { return reinterpret_cast<T*>(m_Data); }
    T& operator[](difference_type i) const { return *reinterpret_cast<T*>(m_Data + i * m_Stride); }

    StrideIterator& operator++()
    {
        m_Data += m_Stride;
        return *this;
    }
    StrideIterator operator++(int)
    {
        StrideIterator before = *this;
        m_Data += m_Stride;
        return before;
    }
    StrideIterator& operator--()
    {
        m_Data -= m_Stride;
        return *this;
    }
    StrideIterator& operator+=(difference_type n)
    {
        m_Data += n * m_Stride;
        return *this;
    }
    StrideIterator operator+(difference_type n) const { return StrideIterator(m_Data + n * m_Stride, m_Stride); }
    // The number of values between two iterators over the same data (0 for null iterators).
    difference_type operator-(const StrideIterator& other) const
    {
        return m_Stride != 0 ? (m_Data - other.m_Data) / m_Stride : 0;
    }

    bool operator==(const StrideIterator& other) const { return m_Data == other.m_Data; }
    bool operator!=(const StrideIterator& other) const { return m_Data != other.m_Data; }
    bool operator<(const StrideIterator& other) const { return m_Data < other.m_Data; }

    void* GetPointer() const { return m_Data; }
    int GetStride() const { return m_Stride; }
    bool IsNull() const { return m_Data == nullptr; }

private:
    uint8_t* m_Data = nullptr;
    int m_Stride = 0;
};
