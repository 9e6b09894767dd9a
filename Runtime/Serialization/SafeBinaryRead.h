#pragma once
// The tolerant reader: reads an object whose stored layout differs from today's by walking the
// stored type tree next to the data. Fields are found by name (or an allowed old name), stored
// fields nobody asks for are skipped, numeric values of another stored type are converted, and
// missing fields keep the values they had.

#include "Serialization/CachedReader.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/StreamingInfo.h"
#include "Serialization/SwapEndian.h"
#include "Serialization/TypeTree.h"

#include <climits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class SafeBinaryRead;

// Value kinds whose SerializeTraits answer IgnoreTypeMismatch() are taken from a stored field of
// their name whatever its stored type name.
template<class T, class = void>
struct SerializeIgnoresTypeMismatch : std::false_type {};
template<class T>
struct SerializeIgnoresTypeMismatch<T, std::void_t<decltype(SerializeTraits<T>::IgnoreTypeMismatch())> > : std::true_type {};

typedef bool ConversionFunction(void* destination, SafeBinaryRead& transfer);

// Accepted old field names: (containing type name, current field name) -> old names.
class AllowNameConversions
{
public:
    typedef std::set<std::string> NameSet;
    const NameSet* Find(const char* typeName, const char* fieldName) const;
    void Add(const char* typeName, const char* oldName, const char* newName);
    void Clear() { m_Table.clear(); }

private:
    std::map<std::pair<std::string, std::string>, NameSet> m_Table;
};

// The engine-wide tables. Filled during start-up and class registration, read while files load.
AllowNameConversions& GetGlobalAllowNameConversions();
void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName,
                                 const char* newName);
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
// The rename for the named class and every class derived from it, each under its registered name
// (needs the class ranges, so it is called from class initialisation or later).
void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* newName);
// Registers the built-in numeric converters (the persistent manager does this when it starts).
void RegisterBuiltinSafeBinaryReadConverters();

class SafeBinaryRead : public TransferBase
{
public:
    enum BeginResult
    {
        kNotFound = 0,
        kFieldByField = 1,
        kFastPath = 2,
        kMatchesType = 1,
        kNeedConversion = -1
    };

    SafeBinaryRead();

    // Starts on a stored tree; returns the reader the caller attaches at the same position/size.
    CachedReader& Init(const TypeTreeIterator& storedRoot, size_t basePosition, size_t byteSize, uint32_t flags,
                       int memLabel);
    // A reader for the field `other` has open, over the same source.
    void Init(SafeBinaryRead& other);
    CachedReader& GetCachedReader() { return m_Cache; }

    void SetAllowNameConversions(const AllowNameConversions* table) { m_AllowNameConversions = table; }
    // The root's type name from here on (a script's class name); the reader keeps its own copy.
    void OverrideRootTypeName(const char* typeName);

    bool IsReading() const { return true; }
    bool IsReadingPPtr() const { return true; }
    bool IsReadingBackwardsCompatible() const { return true; }
    bool ConvertEndianess() const { return (m_Flags & kTransferSwapBytes) != 0; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferFileData) != 0; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    bool DidReadLastPPtrProperty() const { return m_DidReadLastProperty; }

    void SetVersion(int version);
    bool IsCurrentVersion() const;
    bool IsOldVersion(int version) const;
    bool IsVersionSmallerOrEqual(int version) const;

    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** converter,
                      bool ignoreTypeMismatch);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();
    // Moves a position past the stored data of a node.
    void Walk(const TypeTreeIterator& node, size_t& position);
    TypeTreeIterator GetActiveOldTypeTreeIterator() const
    {
        return m_Stack.empty() ? TypeTreeIterator() : m_Stack.back().type;
    }
    // The data position of the field open at the top of the stack.
    size_t GetActiveBytePosition() const { return m_Stack.empty() ? m_BasePosition : m_Stack.back().bytePosition; }
    // Reads `size` bytes at the open field's position (swapping a basic value when asked).
    void ReadAtActivePosition(void* destination, size_t size);

    void Align() {}

    template<class T>
    void Transfer(T& data, const char* name, int = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data));
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, int = 0)
    {
        ConversionFunction* converter = NULL;
        const int result = BeginTransfer(name, typeName, &converter, SerializeIgnoresTypeMismatch<T>::value);
        if (result == kNotFound)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != NULL)
            converter(&data, *this);
        EndTransfer();
    }
    template<class T>
    void TransferRoot(T& object)
    {
        Transfer(object, "Base");
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.SetPosition(GetActiveBytePosition());
        m_Cache.Read(data);
        if (ConvertEndianess())
            SwapEndianBytes(data);
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, TransferMetaFlags = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleMap(Container& data, TransferMetaFlags = kNoTransferFlags);

    // "m_FileID" and "m_PathID" by name (converted when stored otherwise), then mapped to an
    // instance id in file passes.
    void TransferPPtr(int32_t& instanceID);

    void TransferTypeless(unsigned* byteCount, const char* name, TransferMetaFlags = kNoTransferFlags);
    void TransferTypelessData(unsigned byteCount, void* data, TransferMetaFlags = kNoTransferFlags);
    void TransferResourceImage(ActiveResourceImage image, const char* name, StreamingInfo& info, void* data,
                               unsigned byteCount);

    static void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction* function);
    static void CleanupConverterTable();
    static ConversionFunction* FindConverter(const char* storedType, const char* requestedType);

    // After a probe of the first element, the array is read element by element from index 0.
    void RestartArrayElements();
    // Whether `count` elements of at least `minimumElementSize` bytes each can still lie in the
    // object's bytes after the open field's position; a count that cannot is refused and fails
    // the pass.
    bool CheckStoredCount(int64_t count, size_t minimumElementSize = 1);
    void RefuseStoredCount(int64_t count);

private:
    struct StackedInfo
    {
        TypeTreeIterator type;
        const char* currentTypeName;
        size_t bytePosition;
        int version;
        TypeTreeIterator cachedIterator;
        size_t cachedBytePosition;
    };
    struct ArrayPositionInfo
    {
        int32_t arrayPosition;
        int64_t cachedBytePosition;
        int32_t cachedArrayPosition;
    };

    void PushStack(const TypeTreeIterator& type, const char* typeName, size_t position);
    bool MatchesName(const TypeTreeIterator& child, const char* name, const AllowNameConversions::NameSet* local,
                     const AllowNameConversions::NameSet* global) const;
    size_t ObjectEnd() const { return m_BasePosition + m_ByteSize; }

    CachedReader m_Cache;
    TypeTreeIterator m_OldBaseType;
    size_t m_BasePosition;
    size_t m_ByteSize;
    std::vector<StackedInfo> m_Stack;
    std::vector<ArrayPositionInfo> m_ArrayStack;
    bool m_DidReadLastProperty;
    const AllowNameConversions* m_AllowNameConversions;
    std::string m_RootTypeNameOverride;
};

template<class Container>
void SafeBinaryRead::TransferSTLStyleArray(Container& data, TransferMetaFlags)
{
    typedef typename SerializeTraits<Container>::value_type Element;
    int32_t count = static_cast<int32_t>(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    if (!CheckStoredCount(count))
        count = 0;
    SerializeTraits<Container>::ResizeSTLStyleArray(data, count);
    if (count != 0)
    {
        const int result = BeginTransfer("data", SerializeTraits<Element>::GetTypeString(&*data.begin()), NULL, false);
        if constexpr (IsBasicSerializeType<Element>())
        {
            if (result == kFastPath)
            {
                const int32_t stride = m_Stack.back().type.GetNode()->m_ByteSize;
                const size_t first = m_Stack.back().bytePosition;
                if (stride == static_cast<int32_t>(sizeof(Element)) && !ConvertEndianess())
                {
                    m_Cache.SetPosition(first);
                    if constexpr (std::is_same<Element, bool>::value)
                        m_Cache.ReadBoolSpan(&*data.begin(), static_cast<size_t>(count));
                    else
                        m_Cache.ReadSpan(&*data.begin(), static_cast<size_t>(count) * sizeof(Element));
                }
                else
                {
                    size_t i = 0;
                    for (auto& element : data)
                    {
                        m_Cache.SetPosition(first + i++ * static_cast<size_t>(stride));
                        m_Cache.Read(element);
                        if (ConvertEndianess())
                            SwapEndianBytes(element);
                    }
                }
                EndTransfer();
                EndArrayTransfer();
                return;
            }
        }
        if (result != kNotFound)
            EndTransfer();
        RestartArrayElements();
        for (auto& element : data)
            Transfer(element, "data");
    }
    EndArrayTransfer();
}

template<class Container>
void SafeBinaryRead::TransferSTLStyleMap(Container& data, TransferMetaFlags)
{
    typedef typename SerializeTraits<Container>::value_type Element;
    int32_t count = static_cast<int32_t>(data.size());
    if (!BeginArrayTransfer("Array", "Array", count))
        return;
    if (!CheckStoredCount(count))
        count = 0;
    data.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        Element element{};
        Transfer(element, "data");
        data.insert(std::move(element));
    }
    EndArrayTransfer();
}
