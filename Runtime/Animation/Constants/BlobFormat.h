#pragma once
// Relocatable blobs: trees of plain structures in one memory region whose references are
// self-relative offsets (OffsetPtr, BlobArray), so a blob moves with a plain byte copy and is read
// by any thread without fix-ups. Every blob type transfers its pointer members through
// TransferOffsetPtr and TransferBlobArray, which do for each back end what it needs:
// - the stream readers take targets from the transfer's blob allocator (its user data, else the
//   allocator of the open ActiveBlobMemoryScope), in transfer order, so a blob read after reserving
//   its stored size has the layout BlobWrite gives it;
// - StreamedBinaryWrite writes targets inline (a null pointer gets a default target first);
// - ProxyTransfer declares ("name", "OffsetPtr") over ("data", target) and ("name", "vector") over
//   ("Array", "Array") over ("data", element);
// - BlobWrite lays out the relocatable image;
// - the reference remapping pass has nothing to visit (blobs hold no object references).

#include "Animation/Constants/BlobAllocator.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/SwapEndian.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

struct Vector2f;

// Three floats in a 16-byte slot: streams carry x, y, z; the fourth float has no meaning and only
// the relocatable image copies it.
struct alignas(16) float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float unused = 0.0f;
    static const char* GetTypeString() { return "float3"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        if constexpr (std::is_same<TransferFunction, BlobWrite>::value)
            transfer.Transfer(unused, "w");
    }
};

struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

namespace blob_detail
{
template<class F> constexpr bool kBlobWrite = std::is_same<F, BlobWrite>::value;
template<class F> constexpr bool kTolerantReader = std::is_same<F, SafeBinaryRead>::value;
template<class F> constexpr bool kTypeTree = std::is_same<F, ProxyTransfer>::value;
template<class F> constexpr bool kRemap = std::is_same<F, RemapPPtrTransfer>::value;
template<class F>
constexpr bool kStreamedRead = std::is_same<F, StreamedBinaryRead<false> >::value || std::is_same<F, StreamedBinaryRead<true> >::value;
template<class F> constexpr bool kSwappedRead = std::is_same<F, StreamedBinaryRead<true> >::value;
template<class F>
constexpr bool kStreamedWrite = std::is_same<F, StreamedBinaryWrite<false> >::value || std::is_same<F, StreamedBinaryWrite<true> >::value;
template<class F> constexpr bool kSwappedWrite = std::is_same<F, StreamedBinaryWrite<true> >::value;

// Element kinds whose stream bytes are their memory bytes (copied as one block when not swapping).
template<class T>
constexpr bool kStreamsAsMemory = std::is_arithmetic<T>::value || std::is_same<T, float4>::value || std::is_same<T, Vector2f>::value;

// The fewest stream bytes one element can take: what a stored count is checked against before any
// memory is taken for it.
template<class T>
constexpr size_t MinimumStreamSize()
{
    if constexpr (std::is_arithmetic<T>::value)
        return sizeof(T);
    else if constexpr (std::is_same<T, float3>::value)
        return 12;
    else if constexpr (std::is_same<T, float4>::value)
        return 16;
    else if constexpr (std::is_same<T, Vector2f>::value)
        return 8;
    else
        return alignof(T) >= 4 ? 4 : 1;
}

// True when a reader took the field just transferred (the tolerant reader may find it absent).
template<class TransferFunction>
bool ReadField(TransferFunction& transfer)
{
    if constexpr (kTolerantReader<TransferFunction>)
        return transfer.DidReadLastProperty();
    else
        return transfer.IsReading();
}

template<class TransferFunction>
BlobAllocator* TransferAllocator(TransferFunction& transfer)
{
    void* user = transfer.GetUserData();
    return user != nullptr ? static_cast<BlobAllocator*>(user) : GetActiveBlobMemory();
}

// Makes `allocator` the transfer's blob allocator for the span of the scope.
template<class TransferFunction>
class TransferAllocatorScope
{
public:
    TransferAllocatorScope(TransferFunction& transfer, BlobAllocator& allocator) : m_Transfer(transfer), m_Previous(transfer.GetUserData())
    {
        transfer.SetUserData(&allocator);
    }
    ~TransferAllocatorScope() { m_Transfer.SetUserData(m_Previous); }
    TransferAllocatorScope(const TransferAllocatorScope&) = delete;
    TransferAllocatorScope& operator=(const TransferAllocatorScope&) = delete;

private:
    TransferFunction& m_Transfer;
    void* m_Previous;
};
}  // namespace blob_detail

// A reference to another part of the same blob: the byte distance from the pointer itself to its
// target, 0 for none. Meaningless when copied out of its blob alone, so it is never copied.
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const
    {
        return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
    }
    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this));
    }
    bool IsNull() const { return m_Offset == 0; }
    int64_t GetOffset() const { return m_Offset; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    static const char* GetTypeString() { return "OffsetPtr"; }
    // The relocatable image's form (other back ends go through TransferOffsetPtr).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static_assert(blob_detail::kBlobWrite<TransferFunction>, "offset pointers transfer through TransferOffsetPtr");
        transfer.TransferOffsetPtr(Get(), "data");
    }

private:
    int64_t m_Offset = 0;
};

template<class T> struct IsOffsetPtr : std::false_type {};
template<class T> struct IsOffsetPtr<OffsetPtr<T> > : std::true_type {};

// A blob array as one member: the element count, then (at the next multiple of 8) the offset of the
// first element; count 0 has no elements and a null offset. Where a count has to share an 8-byte
// unit with the member before it, a type declares the two members apart and uses the two-member
// TransferBlobArray.
template<class T>
class BlobArray
{
public:
    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T* data() const { return m_Data.Get(); }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + m_Count; }
    T& operator[](size_t i) const { return m_Data.Get()[i]; }

    void Clear()
    {
        m_Count = 0;
        m_Data.Set(nullptr);
    }
    // `count` default elements from `allocator`; false (and empty) when the memory is refused.
    bool Create(size_t count, RuntimeAllocator& allocator)
    {
        Clear();
        if (count == 0)
            return true;
        if (count > 0xFFFFFFFFu / sizeof(T))
            return false;
        T* elements = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignof(T)));
        if (elements == nullptr)
            return false;
        for (size_t i = 0; i < count; ++i)
            new (elements + i) T();
        m_Count = uint32_t(count);
        m_Data.Set(elements);
        return true;
    }
    // Copies `count` plain values into storage from `allocator`; false (and empty) when refused.
    bool Assign(const T* values, size_t count, RuntimeAllocator& allocator)
    {
        static_assert(std::is_trivially_copyable<T>::value, "only plain values are copied in");
        if (!Create(count, allocator))
            return false;
        if (count != 0)
            std::memcpy(static_cast<void*>(m_Data.Get()), values, count * sizeof(T));
        return true;
    }

    uint32_t& CountMember() { return m_Count; }
    OffsetPtr<T>& DataMember() { return m_Data; }

    static const char* GetTypeString() { return "vector"; }
    // The relocatable image's form of the pair (other back ends go through TransferBlobArray).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;
};

template<class T, class TransferFunction>
void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name, TransferFunction& transfer);

namespace blob_detail
{
template<class T, class TransferFunction>
void TransferElement(T& element, TransferFunction& transfer)
{
    if constexpr (IsOffsetPtr<T>::value)
        TransferOffsetPtr(element, "data", transfer);
    else
        transfer.Transfer(element, "data");
}

template<class T>
const char* ElementTypeName()
{
    if constexpr (IsOffsetPtr<T>::value)
        return "OffsetPtr";
    else
        return SerializeTraits<T>::GetTypeString(nullptr);
}

// A target transferred from scratch memory: the type tree's default target, a writer's default for
// a null pointer without an allocator, or a reader's target when no memory could be had (the stream
// stays in step and the blob keeps its null pointer).
template<class T, class TransferFunction>
void TransferScratchTarget(TransferFunction& transfer)
{
    BlobAllocator scratch(sizeof(T) + 64);
    TransferAllocatorScope<TransferFunction> scope(transfer, scratch);
    T* target = scratch.Construct<T>();
    if (target != nullptr)
        transfer.Transfer(*target, "data");
}

template<class T>
struct OffsetPtrField
{
    OffsetPtr<T>& pointer;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        T* target = pointer.Get();
        if (target == nullptr && (transfer.IsReading() || kStreamedWrite<TransferFunction>))
        {
            BlobAllocator* allocator = TransferAllocator(transfer);
            target = allocator != nullptr ? allocator->Construct<T>() : nullptr;
            pointer.Set(target);
        }
        if (target != nullptr)
            transfer.Transfer(*target, "data");
        else
            TransferScratchTarget<T>(transfer);
    }
};

template<class T>
struct BlobArrayField
{
    uint32_t& count;
    OffsetPtr<T>& data;
    static const char* GetTypeString() { return "vector"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (kTypeTree<TransferFunction>)
            Declare(transfer);
        else if constexpr (kStreamedRead<TransferFunction>)
            ReadStreamed(transfer);
        else if constexpr (kTolerantReader<TransferFunction>)
            ReadTolerant(transfer);
        else if constexpr (kStreamedWrite<TransferFunction>)
            WriteStreamed(transfer);
    }

    template<class TransferFunction>
    void Declare(TransferFunction& transfer)
    {
        int32_t none = 0;
        transfer.BeginArrayTransfer("Array", "Array", none, kNoTransferFlags);
        BlobAllocator scratch(256);
        TransferAllocatorScope<TransferFunction> scope(transfer, scratch);
        T* element = scratch.Construct<T>();
        if (element != nullptr)
            TransferElement(*element, transfer);
        transfer.EndArrayTransfer();
    }

    // Storage for n elements, always new; an empty array when n is 0 or memory is refused.
    template<class TransferFunction>
    T* Allocate(int32_t n, TransferFunction& transfer)
    {
        count = 0;
        data.Set(nullptr);
        if (n <= 0)
            return nullptr;
        BlobAllocator* allocator = TransferAllocator(transfer);
        T* elements = allocator != nullptr ? allocator->ConstructArray<T>(size_t(n)) : nullptr;
        if (elements != nullptr)
        {
            count = uint32_t(n);
            data.Set(elements);
        }
        return elements;
    }

    template<class TransferFunction>
    void ReadStreamed(TransferFunction& transfer)
    {
        int32_t n = 0;
        if (!transfer.ReadCount(n, MinimumStreamSize<T>()))
            n = 0;
        T* elements = Allocate(n, transfer);
        if (elements == nullptr)
        {
            // No memory: read the elements into scratch memory to keep the stream in step.
            for (int32_t i = 0; i < n; ++i)
            {
                BlobAllocator scratch(256);
                TransferAllocatorScope<TransferFunction> scope(transfer, scratch);
                T* element = scratch.Construct<T>();
                if (element == nullptr)
                    return;
                TransferElement(*element, transfer);
            }
            return;
        }
        if constexpr (kStreamsAsMemory<T> && !kSwappedRead<TransferFunction>)
        {
            if constexpr (std::is_same<T, bool>::value)
                transfer.GetCachedReader().ReadBoolSpan(elements, size_t(n));
            else
                transfer.ReadDirect(elements, int(size_t(n) * sizeof(T)));
        }
        else
        {
            for (int32_t i = 0; i < n; ++i)
                TransferElement(elements[i], transfer);
        }
    }

    template<class TransferFunction>
    void ReadTolerant(TransferFunction& transfer)
    {
        int32_t n = int32_t(count);
        if (!transfer.BeginArrayTransfer("Array", "Array", n))
            return;
        if (!transfer.CheckStoredCount(n, MinimumStreamSize<T>()))
            n = 0;
        T* elements = Allocate(n, transfer);
        if (elements != nullptr)
        {
            const int result = transfer.BeginTransfer("data", ElementTypeName<T>(), nullptr, false);
            if constexpr (std::is_arithmetic<T>::value)
            {
                if (result == TransferFunction::kFastPath)
                {
                    // The stored element is this scalar: read positionally by the stored size.
                    const size_t stride = size_t(transfer.GetActiveOldTypeTreeIterator().GetNode()->m_ByteSize);
                    const size_t first = transfer.GetActiveBytePosition();
                    auto& reader = transfer.GetCachedReader();
                    for (int32_t i = 0; i < n; ++i)
                    {
                        reader.SetPosition(first + size_t(i) * stride);
                        reader.Read(elements[i]);
                        if (transfer.ConvertEndianess())
                            SwapEndianBytes(elements[i]);
                    }
                    transfer.EndTransfer();
                    transfer.EndArrayTransfer();
                    return;
                }
            }
            if (result != TransferFunction::kNotFound)
                transfer.EndTransfer();
            transfer.RestartArrayElements();
            for (int32_t i = 0; i < n; ++i)
                TransferElement(elements[i], transfer);
        }
        transfer.EndArrayTransfer();
    }

    template<class TransferFunction>
    void WriteStreamed(TransferFunction& transfer)
    {
        T* elements = data.Get();
        int32_t n = elements != nullptr ? int32_t(count) : 0;
        transfer.TransferBasicData(n);
        if constexpr (kStreamsAsMemory<T> && !kSwappedWrite<TransferFunction>)
        {
            if (n > 0)
                transfer.GetCachedWriter().WriteSpan(elements, size_t(n) * sizeof(T));
        }
        else
        {
            for (int32_t i = 0; i < n; ++i)
                TransferElement(elements[i], transfer);
        }
    }
};

// The pointer half of a blob array in the relocatable image (aligned to 8 like the pointer).
template<class T>
struct alignas(8) BlobWriteArrayPointer
{
    T* elements;
    uint32_t count;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferBlobArray(elements, count, "data");
    }
};
}  // namespace blob_detail

template<class T, class TransferFunction>
void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name, TransferFunction& transfer)
{
    if constexpr (blob_detail::kBlobWrite<TransferFunction>)
        transfer.Transfer(pointer, name);
    else if constexpr (!blob_detail::kRemap<TransferFunction>)
    {
        blob_detail::OffsetPtrField<T> field{pointer};
        transfer.Transfer(field, name);
    }
}

// A blob array declared as two members (the count, then the pointer).
template<class T, class TransferFunction>
void TransferBlobArray(uint32_t& count, OffsetPtr<T>& data, const char* name, TransferFunction& transfer, int metaFlags = 0)
{
    if constexpr (blob_detail::kBlobWrite<TransferFunction>)
    {
        uint32_t stored = data.IsNull() ? 0 : count;
        transfer.Transfer(stored, "size");
        blob_detail::BlobWriteArrayPointer<T> pointer{data.Get(), stored};
        transfer.Transfer(pointer, name);
    }
    else if constexpr (!blob_detail::kRemap<TransferFunction>)
    {
        blob_detail::BlobArrayField<T> field{count, data};
        transfer.Transfer(field, name, metaFlags);
        if constexpr (std::is_same<T, bool>::value)
            transfer.Align();
    }
}

template<class T, class TransferFunction>
void TransferBlobArray(BlobArray<T>& array, const char* name, TransferFunction& transfer, int metaFlags = 0)
{
    if constexpr (blob_detail::kBlobWrite<TransferFunction>)
        transfer.Transfer(array, name);
    else
        TransferBlobArray(array.CountMember(), array.DataMember(), name, transfer, metaFlags);
}

template<class T>
template<class TransferFunction>
void BlobArray<T>::Transfer(TransferFunction& transfer)
{
    static_assert(blob_detail::kBlobWrite<TransferFunction>, "blob arrays transfer through TransferBlobArray");
    TransferBlobArray(m_Count, m_Data, "data", transfer);
}

// A fixed-capacity array: N elements in place. The stream holds a count and that many elements;
// the writer writes the capacity and every element, readers keep at most the capacity (the surplus
// is read and dropped) and elements past the stored count keep their values.
template<class T, size_t N>
struct StaticVector
{
    T data[N];
    static constexpr size_t kCapacity = N;
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
};

template<class T, size_t N, class TransferFunction>
void TransferStaticVector(StaticVector<T, N>& vector, const char* name, TransferFunction& transfer)
{
    if constexpr (blob_detail::kBlobWrite<TransferFunction>)
    {
        for (size_t i = 0; i < N; ++i)
            transfer.Transfer(vector.data[i], "data");
    }
    else if constexpr (!blob_detail::kRemap<TransferFunction>)
    {
        dynamic_array<T> temporary(kMemTempAlloc);
        if (!transfer.IsReading())
            temporary.assign(vector.data, vector.data + N);
        transfer.TransferWithTypeString(temporary, name, "staticvector");
        if (blob_detail::ReadField(transfer))
        {
            const size_t kept = temporary.size() < N ? temporary.size() : N;
            for (size_t i = 0; i < kept; ++i)
                vector.data[i] = temporary[i];
        }
    }
}

// A blob in memory takes a few times its stream bytes (16-byte vectors, 16-byte array records and
// 8-byte pointers for 4 or 12 stream bytes); a stored size is never trusted beyond this many times
// the bytes the stream still holds. A reservation that falls short only chains further blocks.
constexpr size_t kBlobReserveBytesPerStreamByte = 8;

// The stored byte size of a blob and its root, as the asset that holds the root transfers them:
// the size field first, then the root. A reader without a root reserves the stored size (capped
// as above) and builds a default root; writers and the type tree without a root see a default
// one. The allocator is the transfer's for the span.
template<class T, class TransferFunction>
void TransferBlobRoot(T*& root, uint32_t& byteSize, const char* sizeName, const char* name, BlobAllocator& allocator,
                      TransferFunction& transfer)
{
    blob_detail::TransferAllocatorScope<TransferFunction> scope(transfer, allocator);
    transfer.Transfer(byteSize, sizeName);
    if (root == nullptr && transfer.IsReading())
    {
        size_t reserve = byteSize;
        if constexpr (blob_detail::kStreamedRead<TransferFunction> || blob_detail::kTolerantReader<TransferFunction>)
        {
            const auto& reader = transfer.GetCachedReader();
            const size_t left = reader.GetMaximumPosition() > reader.GetPosition() ? reader.GetMaximumPosition() - reader.GetPosition() : 0;
            if (reserve / kBlobReserveBytesPerStreamByte > left)
                reserve = left * kBlobReserveBytesPerStreamByte;
        }
        allocator.Reserve(reserve);
        root = allocator.Construct<T>();
    }
    if (root != nullptr)
        transfer.Transfer(*root, name);
    else if constexpr (!blob_detail::kRemap<TransferFunction>)
    {
        BlobAllocator scratch(sizeof(T) + 64);
        blob_detail::TransferAllocatorScope<TransferFunction> scratchScope(transfer, scratch);
        T* empty = scratch.Construct<T>();
        if (empty != nullptr)
            transfer.Transfer(*empty, name);
    }
}
