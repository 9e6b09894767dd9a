#pragma once
// How each value kind is transferred: basic values, strings, sequences, maps, sets and pairs.
// A back end provides TransferBasicData, TransferSTLStyleArray, TransferSTLStyleMap and the
// Transfer/TransferWithTypeString entry points; these traits route a value to them.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Serialization/TransferBase.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

template<class T>
struct SerializeTraitsForBasicType
{
    static bool AllowTransferOptimization() { return true; }
    static bool IsBasicType() { return true; }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

#define QORVA_BASIC_SERIALIZE_TRAITS(cppType, typeName)                            \
    template<> struct SerializeTraits<cppType> : SerializeTraitsForBasicType<cppType> \
    {                                                                             \
        static const char* GetTypeString(const void* = NULL) { return typeName; } \
    };

QORVA_BASIC_SERIALIZE_TRAITS(bool, "bool")
QORVA_BASIC_SERIALIZE_TRAITS(char, "char")
QORVA_BASIC_SERIALIZE_TRAITS(signed char, "SInt8")
QORVA_BASIC_SERIALIZE_TRAITS(unsigned char, "UInt8")
QORVA_BASIC_SERIALIZE_TRAITS(short, "SInt16")
QORVA_BASIC_SERIALIZE_TRAITS(unsigned short, "UInt16")
QORVA_BASIC_SERIALIZE_TRAITS(int, "int")
QORVA_BASIC_SERIALIZE_TRAITS(unsigned int, "unsigned int")
QORVA_BASIC_SERIALIZE_TRAITS(long, "SInt64")
QORVA_BASIC_SERIALIZE_TRAITS(unsigned long, "UInt64")
QORVA_BASIC_SERIALIZE_TRAITS(long long, "SInt64")
QORVA_BASIC_SERIALIZE_TRAITS(unsigned long long, "UInt64")
QORVA_BASIC_SERIALIZE_TRAITS(float, "float")
QORVA_BASIC_SERIALIZE_TRAITS(double, "double")
#undef QORVA_BASIC_SERIALIZE_TRAITS

// A sequence: "Array" holding "size" and one "data" element per entry.
template<class Container>
struct SerializeTraitsForSequence
{
    typedef typename Container::value_type value_type;
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
    static void ResizeSTLStyleArray(Container& data, int count) { data.resize(count); }
};

// A string: a sequence of "char" whose array node is hidden, followed by alignment to 4.
template<class Traits, class Allocator>
struct SerializeTraits<std::basic_string<char, Traits, Allocator> >
    : SerializeTraitsForSequence<std::basic_string<char, Traits, Allocator> >
{
    typedef std::basic_string<char, Traits, Allocator> String;
    static const char* GetTypeString(const void* = NULL) { return "string"; }
    static bool IsString() { return true; }
    template<class TransferFunction>
    static void Transfer(String& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kMetaHidden);
        transfer.Align();
    }
};

template<class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator> > : SerializeTraitsForSequence<std::vector<T, Allocator> >
{
    static const char* GetTypeString(const void* = NULL) { return "vector"; }
};

template<class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align> > : SerializeTraitsForSequence<dynamic_array<T, Align> >
{
    static const char* GetTypeString(const void* = NULL) { return "vector"; }
};

template<class K, class V>
struct SerializeTraits<std::pair<K, V> >
{
    static const char* GetTypeString(const void* = NULL) { return "pair"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(std::pair<K, V>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Maps and sets are sequences of "pair" and of keys; readers fill them element by element.
template<class K, class V, class Compare, class Allocator>
struct SerializeTraits<std::map<K, V, Compare, Allocator> >
{
    typedef std::map<K, V, Compare, Allocator> Map;
    typedef std::pair<K, V> value_type;
    static const char* GetTypeString(const void* = NULL) { return "map"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Map& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

// Equal keys keep their insertion order; a multimap is stored like a map.
template<class K, class V, class Compare, class Allocator>
struct SerializeTraits<std::multimap<K, V, Compare, Allocator> >
{
    typedef std::multimap<K, V, Compare, Allocator> Map;
    typedef std::pair<K, V> value_type;
    static const char* GetTypeString(const void* = NULL) { return "map"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Map& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

template<class K, class Compare, class Allocator>
struct SerializeTraits<std::set<K, Compare, Allocator> >
{
    typedef std::set<K, Compare, Allocator> Set;
    typedef K value_type;
    static const char* GetTypeString(const void* = NULL) { return "set"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Set& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

// Whether a value kind has its own fixed-width basic form (used by readers to bulk-read).
template<class T>
constexpr bool IsBasicSerializeType()
{
    return std::is_arithmetic<T>::value;
}
