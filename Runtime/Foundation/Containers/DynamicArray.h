#pragma once
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "Foundation/Memory/MemoryManager.h"

// A growable array whose memory is charged to the label given at construction. Appending to a
// full array doubles its capacity (at least 1). An array may also view memory it does not own
// (assign_external); it copies the elements into a block of its own when it has to grow. An
// append, insert or assign whose growth the memory cannot give throws std::bad_alloc after the
// memory manager's out-of-memory report, with the array unchanged (an assign leaves it empty).
template<class T, size_t Align = (alignof(T) > 16 ? alignof(T) : 16)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;

    dynamic_array() : dynamic_array(kMemDynamicArray) {}
    explicit dynamic_array(MemLabelIdentifier label) : m_Data(nullptr), m_Size(0), m_Capacity(0), m_Label(label), m_OwnsData(true) {}
    dynamic_array(size_t count, MemLabelIdentifier label = kMemDynamicArray) : dynamic_array(label) { resize_initialized(count); }
    dynamic_array(size_t count, const T& value, MemLabelIdentifier label = kMemDynamicArray) : dynamic_array(label) { resize_initialized(count, value); }
    dynamic_array(std::initializer_list<T> values, MemLabelIdentifier label = kMemDynamicArray) : dynamic_array(label)
    {
        reserve(values.size());
        for (const T& v : values)
            push_back(v);
    }
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(const dynamic_array& other, MemLabelIdentifier label) : dynamic_array(label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept : dynamic_array(other.m_Label) { swap(other); }
    ~dynamic_array() { release(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            release();
            swap(other);
        }
        return *this;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_Label, other.m_Label);
        std::swap(m_OwnsData, other.m_OwnsData);
    }

    template<class It>
    void assign(It first, It last)
    {
        clear();
        size_t count = (size_t)std::distance(first, last);
        if (count > m_Capacity)
            grow_to(count);
        for (; first != last; ++first)
            new (m_Data + m_Size++) T(*first);
    }

    // Views count elements at data without owning them.
    void assign_external(T* data, size_t count)
    {
        release();
        m_Data = data;
        m_Size = count;
        m_Capacity = count;
        m_OwnsData = false;
    }
    bool owns_data() const { return m_OwnsData; }

    MemLabelIdentifier get_memory_label() const { return m_Label; }
    void set_memory_label(MemLabelIdentifier label) { m_Label = label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }

    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    const T& front() const { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    void reserve(size_t capacity)
    {
        if (capacity > m_Capacity)
            reallocate(capacity);
    }
    // Like reserve, but a block the memory cannot give is not reported: false, and the array is
    // unchanged. For capacities that come from outside (a server's announced length).
    bool try_reserve(size_t capacity)
    {
        return capacity <= m_Capacity || reallocate(capacity, kAllocateOptionsCanFail);
    }

    void shrink_to_fit()
    {
        if (m_OwnsData && m_Capacity != m_Size)
            reallocate(m_Size);
    }

    T& push_back(const T& value)
    {
        if (m_Size == m_Capacity)
        {
            T copy(value);  // value may live inside this array
            grow();
            return *new (m_Data + m_Size++) T(std::move(copy));
        }
        return *new (m_Data + m_Size++) T(value);
    }
    T& push_back(T&& value)
    {
        if (m_Size == m_Capacity)
        {
            T moved(std::move(value));
            grow();
            return *new (m_Data + m_Size++) T(std::move(moved));
        }
        return *new (m_Data + m_Size++) T(std::move(value));
    }
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size == m_Capacity)
        {
            T value(std::forward<Args>(args)...);
            grow();
            return *new (m_Data + m_Size++) T(std::move(value));
        }
        return *new (m_Data + m_Size++) T(std::forward<Args>(args)...);
    }
    // Appends a default-constructed element.
    T& push_back() { return emplace_back(); }

    void pop_back()
    {
        m_Size--;
        m_Data[m_Size].~T();
    }

    iterator insert(iterator position, const T& value) { return insert(position, 1, value); }
    iterator insert(iterator position, size_t count, const T& value)
    {
        size_t index = (size_t)(position - m_Data);
        T copy(value);
        if (count > m_Capacity - m_Size)
            grow_to(grown_capacity(count));
        shift_right(index, count);
        for (size_t i = 0; i < count; i++)
            new (m_Data + index + i) T(copy);
        m_Size += count;
        return m_Data + index;
    }
    template<class It, class = typename std::enable_if<!std::is_integral<It>::value>::type>
    iterator insert(iterator position, It first, It last)
    {
        size_t index = (size_t)(position - m_Data);
        size_t count = (size_t)std::distance(first, last);
        dynamic_array copy(m_Label);  // the range may point into this array
        copy.assign(first, last);
        if (count > m_Capacity - m_Size)
            grow_to(grown_capacity(count));
        shift_right(index, count);
        for (size_t i = 0; i < count; i++)
            new (m_Data + index + i) T(std::move(copy[i]));
        m_Size += count;
        return m_Data + index;
    }

    iterator erase(iterator position) { return erase(position, position + 1); }
    iterator erase(iterator first, iterator last)
    {
        size_t index = (size_t)(first - m_Data);
        size_t count = (size_t)(last - first);
        for (size_t i = index; i + count < m_Size; i++)
            m_Data[i] = std::move(m_Data[i + count]);
        for (size_t i = m_Size - count; i < m_Size; i++)
            m_Data[i].~T();
        m_Size -= count;
        return m_Data + index;
    }
    // Removes the element by moving the last one into its place (order not kept).
    iterator erase_swap_back(iterator position)
    {
        if (position != m_Data + m_Size - 1)
            *position = std::move(m_Data[m_Size - 1]);
        pop_back();
        return position;
    }

    void resize_initialized(size_t count, const T& value = T())
    {
        if (count > m_Capacity && !reallocate(count))
            return;  // reported by the memory manager; the array is unchanged
        for (size_t i = m_Size; i < count; i++)
            new (m_Data + i) T(value);
        destroy_range(count, m_Size);
        m_Size = count;
    }
    // Like resize_initialized, but a block the memory cannot give is not reported: false, and the
    // array is unchanged. For sizes that come from outside (scripts, files).
    bool try_resize_initialized(size_t count, const T& value = T())
    {
        if (count > m_Capacity && !reallocate(count, kAllocateOptionsCanFail))
            return false;
        resize_initialized(count, value);
        return true;
    }
    // For trivially constructible elements: new elements keep whatever the memory held.
    void resize_uninitialized(size_t count)
    {
        static_assert(std::is_trivially_destructible<T>::value, "resize_uninitialized needs trivial elements");
        if (count > m_Capacity && !reallocate(count))
            return;
        m_Size = count;
    }
    void resize(size_t count) { resize_initialized(count); }

    void clear()
    {
        destroy_range(0, m_Size);
        m_Size = 0;
    }
    // Empties the array and releases its memory.
    void clear_dealloc() { release(); }

    bool operator==(const dynamic_array& other) const
    {
        if (m_Size != other.m_Size)
            return false;
        for (size_t i = 0; i < m_Size; i++)
            if (!(m_Data[i] == other.m_Data[i]))
                return false;
        return true;
    }
    bool operator!=(const dynamic_array& other) const { return !(*this == other); }

private:
    // The capacity for count more elements: doubled, or what they need (saturated, so that a count
    // past any memory is refused as an overflow rather than wrapped to a small block).
    size_t grown_capacity(size_t count) const
    {
        const size_t needed = count > ~(size_t)0 - m_Size ? ~(size_t)0 : m_Size + count;
        const size_t doubled = m_Capacity == 0 ? 1 : (m_Capacity > ~(size_t)0 / 2 ? ~(size_t)0 : m_Capacity * 2);
        return doubled > needed ? doubled : needed;
    }
    void grow() { grow_to(m_Capacity == 0 ? 1 : m_Capacity * 2); }
    // Growth the caller writes into at once: a block that cannot be had is not written past.
    void grow_to(size_t capacity)
    {
        if (!reallocate(capacity))
            throw std::bad_alloc();  // reported by the memory manager; the array is unchanged
    }

    // False when the block cannot be had (the array is then unchanged).
    bool reallocate(size_t capacity, int options = kAllocateOptionsNone)
    {
        size_t bytes;
        if (__builtin_mul_overflow(capacity, sizeof(T), &bytes))
            bytes = ~(size_t)0;  // the memory manager refuses it as an overflow
        T* block = capacity != 0 ? static_cast<T*>(malloc_internal(bytes, Align, m_Label, options, __FILE__, __LINE__)) : nullptr;
        if (capacity != 0 && block == nullptr)
            return false;  // reported by the memory manager unless it may fail
        size_t kept = m_Size < capacity ? m_Size : capacity;
        if constexpr (std::is_trivially_copyable<T>::value)
        {
            if (kept != 0)
                std::memcpy((void*)block, (const void*)m_Data, kept * sizeof(T));
        }
        else if (m_OwnsData)
        {
            for (size_t i = 0; i < kept; i++)
                new (block + i) T(std::move(m_Data[i]));
        }
        else
        {
            // The viewed elements belong to someone else: copied, left as they are.
            for (size_t i = 0; i < kept; i++)
                new (block + i) T(m_Data[i]);
        }
        if (m_OwnsData)
        {
            destroy_range(0, m_Size);
            if (m_Data != nullptr)
                free_alloc_internal(m_Data, m_Label);
        }
        m_Data = block;
        m_Size = kept;
        m_Capacity = capacity;
        m_OwnsData = true;
        return true;
    }

    void shift_right(size_t index, size_t count)
    {
        if (count == 0)
            return;
        for (size_t i = m_Size; i > index; i--)
        {
            size_t from = i - 1;
            size_t to = from + count;
            if (to >= m_Size)
                new (m_Data + to) T(std::move(m_Data[from]));
            else
                m_Data[to] = std::move(m_Data[from]);
        }
        for (size_t i = index; i < index + count && i < m_Size; i++)
            m_Data[i].~T();
    }

    void destroy_range(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
            for (size_t i = from; i < to; i++)
                m_Data[i].~T();
    }

    void release()
    {
        if (m_OwnsData)
        {
            clear();
            if (m_Data != nullptr)
                free_alloc_internal(m_Data, m_Label);
        }
        m_Data = nullptr;
        m_Capacity = 0;
        m_OwnsData = true;
    }

    T* m_Data;
    size_t m_Size;
    size_t m_Capacity;
    MemLabelIdentifier m_Label;
    bool m_OwnsData;
};
