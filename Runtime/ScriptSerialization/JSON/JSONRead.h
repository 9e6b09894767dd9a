#pragma once
// The JSON reader back end: the whole text is parsed into a JSON tree when the reader is created;
// transfer calls then look named values up in the current object and convert what they find to
// the variable's type. A name the text lacks leaves the variable untouched.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/AnimationCurve.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Gradient.h"
#include "Math/Matrix4x4.h"
#include "Math/Quaternion.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "ScriptSerialization/JSON/JSONDocument.h"
#include "ScriptSerialization/JSON/JSONValueTypes.h"
#include "Serialization/TransferBase.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// Objects and arrays nested deeper than this are refused with a parse error, so that no text can
// drive the recursive parser off the end of the stack.
const int kJSONMaxNestingDepth = 512;

class JSONRead;

// Parses text (NUL-terminated) into a new reader. With inPlace the parser stores unescaped strings
// inside text, which must then outlive the reader unchanged. On failure fills error ("JSON parse
// error: ..." or "JSON must represent an object type.") and returns null.
JSONRead* CreateJSONRead(char* text, bool inPlace, QorvaStr& error);
void DestroyJSONRead(JSONRead* reader);

// The parse error message of a RapidJSON error code, as the reader reports it.
const char* GetJSONParseErrorMessage(int parseErrorCode);

class JSONRead : public TransferBase
{
public:
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    bool IsReading() const { return true; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    void SetDidReadLastProperty(bool value) { m_DidReadLastProperty = value; }
    void SetVersion(int version) { m_Version = version; }
    int GetVersion() const { return m_Version; }
    // The "serializedVersion" of the data at the current level (1 when the data has none).
    int GetSerializedVersion();

    // Reads one named value of the current node into value.
    template<class T>
    void Transfer(T& value, JSONName name, uint32_t metaFlags = 0)
    {
        m_DidReadLastProperty = false;
        if ((metaFlags & kJSONMetaSkipValue) != 0)
            return;
        const JSONValue* parent = m_Current;
        const char* parentTypeName = m_CurrentTypeName;
        const JSONValue* found = FindMember(name);
        if (found != nullptr)
        {
            m_Current = found;
            m_CurrentTypeName = TypeNameOf(value);
            // Only the serialized version a level caches is ever asked of it; values that never
            // ask need none.
            if constexpr (kReadsWithoutLevel<T>)
                ReadValue(value);
            else
            {
                PushLevel(metaFlags);
                ReadValue(value);
                PopLevel();
            }
            m_DidReadLastProperty = true;
        }
        m_Current = parent;
        m_CurrentTypeName = parentTypeName;
    }

    // A named value that the caller reads: when the member exists, `read(*this)` runs with it as
    // the current node and typeName as the current type name, and the did-read flag is set.
    template<class Read>
    void TransferWith(JSONName name, const char* typeName, uint32_t metaFlags, Read&& read)
    {
        m_DidReadLastProperty = false;
        if ((metaFlags & kJSONMetaSkipValue) != 0)
            return;
        const JSONValue* parent = m_Current;
        const char* parentTypeName = m_CurrentTypeName;
        const JSONValue* found = FindMember(name);
        if (found != nullptr)
        {
            m_Current = found;
            m_CurrentTypeName = typeName;
            PushLevel(metaFlags);
            read(*this);
            m_DidReadLastProperty = true;
            PopLevel();
        }
        m_Current = parent;
        m_CurrentTypeName = parentTypeName;
    }

    // Fills container (a dynamic_array or std::vector) from the current node: null empties it, an
    // array sets its length and reads each element, anything else logs "Unexpected node type." and
    // leaves it unchanged.
    template<class Container>
    void TransferArray(Container& container)
    {
        typedef typename Container::value_type Element;
        if (m_Current == nullptr || m_Current->IsNull())
        {
            ResizeContainer(container, 0, NewElement<Element>());
            return;
        }
        if (!m_Current->IsArray())
        {
            LogUnexpectedNodeType();
            return;
        }
        const JSONValue* array = m_Current;
        const char* typeName = m_CurrentTypeName;
        const rapidjson::SizeType count = array->Size();
        ResizeContainer(container, count, NewElement<Element>());
        for (rapidjson::SizeType i = 0; i < count; ++i)
        {
            m_Current = &(*array)[i];
            m_CurrentTypeName = TypeNameOf(container[i]);
            ReadValue(container[i]);
        }
        m_Current = array;
        m_CurrentTypeName = typeName;
    }

    // Reads the current node's elements one at a time, as TransferArray reads them into a container:
    // begin(count) gets the element count first (0 for null, and 0 after "Unexpected node type." for
    // a node of another kind), then each(i, value) gets every element, read into a new Element.
    template<class Element, class Begin, class Each>
    void TransferElements(Begin&& begin, Each&& each)
    {
        if (m_Current == nullptr || m_Current->IsNull())
        {
            begin(rapidjson::SizeType(0));
            return;
        }
        if (!m_Current->IsArray())
        {
            LogUnexpectedNodeType();
            begin(rapidjson::SizeType(0));
            return;
        }
        const JSONValue* array = m_Current;
        const char* typeName = m_CurrentTypeName;
        const rapidjson::SizeType count = array->Size();
        begin(count);
        for (rapidjson::SizeType i = 0; i < count; ++i)
        {
            Element value = NewElement<Element>();
            m_Current = &(*array)[i];
            m_CurrentTypeName = TypeNameOf(value);
            ReadValue(value);
            each(i, static_cast<const Element&>(value));
        }
        m_Current = array;
        m_CurrentTypeName = typeName;
    }

    // The node lookups search; null when the last lookup found nothing.
    const JSONValue* GetCurrentNode() const { return m_Current; }
    void SetCurrentNode(const JSONValue* node) { m_Current = node; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }
    // The member of the current node with this name (older names of the current type included).
    const JSONValue* FindMember(JSONName name)
    {
        const JSONValue* found = FindInNode(m_Current, name.text, name.length);
        if (found != nullptr || m_CurrentTypeName == nullptr)
            return found;
        return FindUnderOlderName(name);
    }
    void PushLevel(uint32_t metaFlags);
    void PopLevel() { m_Levels.pop_back(); }

    static void LogUnexpectedNodeType();

    // Scalar conversions of a node, as every reader of a value uses them.
    static bool ToBool(const JSONValue& node);
    static int32_t ToSigned(const JSONValue& node);
    static uint32_t ToUnsigned(const JSONValue& node);
    static int64_t ToInt64(const JSONValue& node);
    static uint64_t ToUInt64(const JSONValue& node);
    static double ToDouble(const JSONValue& node);
    static void ToString(const JSONValue& node, std::string& text);

    // Readers are made by CreateJSONRead, which parses, and released by DestroyJSONRead.
    JSONRead();
    ~JSONRead();

private:
    friend JSONRead* CreateJSONRead(char*, bool, QorvaStr&);

    struct Level
    {
        int32_t cachedVersion;
        uint32_t metaFlags;
    };

    // The first member of an object with that name; in an array, the element at the running
    // position (null past the end); null in any other node.
    const JSONValue* FindInNode(const JSONValue* node, const char* name, size_t length)
    {
        if (node == nullptr)
            return nullptr;
        if (node->IsObject())
        {
            const JSONValue::ConstMemberIterator end = node->MemberEnd();
            for (JSONValue::ConstMemberIterator it = node->MemberBegin(); it != end; ++it)
                if (SameName(it->name, name, length))
                    return &it->value;
            return nullptr;
        }
        if (node->IsArray())
        {
            if (m_ArrayPosition >= node->Size())
                return nullptr;
            return &(*node)[m_ArrayPosition++];
        }
        return nullptr;
    }
    // The current node's member under one of the older names of the current type's member.
    const JSONValue* FindUnderOlderName(JSONName name);
    // Lengths first, then the first byte, then the rest (member names are short: compared in
    // place rather than through a library call).
    static bool SameName(const JSONValue& memberName, const char* name, size_t length)
    {
        if (memberName.GetStringLength() != length)
            return false;
        if (length == 0)
            return true;
        const char* candidate = memberName.GetString();
        if (candidate[0] != name[0])
            return false;
        if (length > 16)
            return std::memcmp(candidate + 1, name + 1, length - 1) == 0;
        for (size_t i = 1; i < length; ++i)
            if (candidate[i] != name[i])
                return false;
        return true;
    }

    // Values whose reading asks no level for a serialized version: numbers, texts and the vectors
    // read as plain members.
    template<class T>
    static constexpr bool kReadsWithoutLevel =
        std::is_arithmetic<T>::value || std::is_same<T, std::string>::value || std::is_same<T, Vector2f>::value ||
        std::is_same<T, Vector3f>::value || std::is_same<T, Vector4f>::value || std::is_same<T, Quaternionf>::value ||
        std::is_same<T, ColorRGBAf>::value || std::is_same<T, ColorRGBA32>::value || std::is_same<T, JSONByteBoolean>::value;

    template<class T>
    static T NewElement() { return T(); }
    template<class T, size_t A>
    static void ResizeContainer(dynamic_array<T, A>& container, size_t count, const T& value) { container.resize_initialized(count, value); }
    template<class T>
    static void ResizeContainer(std::vector<T>& container, size_t count, const T& value) { container.resize(count, value); }

    static const char* TypeNameOf(bool&) { return "bool"; }
    static const char* TypeNameOf(int8_t&) { return "SInt8"; }
    static const char* TypeNameOf(uint8_t&) { return "UInt8"; }
    static const char* TypeNameOf(int16_t&) { return "SInt16"; }
    static const char* TypeNameOf(uint16_t&) { return "UInt16"; }
    static const char* TypeNameOf(int32_t&) { return "int"; }
    static const char* TypeNameOf(uint32_t&) { return "unsigned int"; }
    static const char* TypeNameOf(int64_t&) { return "SInt64"; }
    static const char* TypeNameOf(uint64_t&) { return "UInt64"; }
    static const char* TypeNameOf(float&) { return "float"; }
    static const char* TypeNameOf(double&) { return "double"; }
    static const char* TypeNameOf(std::string&) { return "string"; }
    static const char* TypeNameOf(Vector2f&) { return "Vector2f"; }
    static const char* TypeNameOf(Vector3f&) { return "Vector3f"; }
    static const char* TypeNameOf(Vector4f&) { return "Vector4f"; }
    static const char* TypeNameOf(Quaternionf&) { return "Quaternionf"; }
    static const char* TypeNameOf(Rectf&) { return "Rectf"; }
    static const char* TypeNameOf(ColorRGBAf&) { return "ColorRGBA"; }
    static const char* TypeNameOf(ColorRGBA32&) { return "ColorRGBA"; }
    static const char* TypeNameOf(Matrix4x4f&) { return "Matrix4x4f"; }
    static const char* TypeNameOf(AABB&) { return "AABB"; }
    static const char* TypeNameOf(BitField&) { return "BitField"; }
    static const char* TypeNameOf(Keyframe&) { return "Keyframe"; }
    static const char* TypeNameOf(AnimationCurve&) { return "AnimationCurve"; }
    static const char* TypeNameOf(Gradient&) { return "GradientNEW"; }
    static const char* TypeNameOf(RectOffset&) { return "RectOffset"; }
    static const char* TypeNameOf(GUIStyleState&) { return "GUIStyleState"; }
    static const char* TypeNameOf(GUIStyle&) { return "GUIStyle"; }
    static const char* TypeNameOf(JSONObjectReference&) { return "PPtr<$>"; }
    static const char* TypeNameOf(JSONByteBoolean&) { return "UInt8"; }
    template<class T, size_t A>
    static const char* TypeNameOf(dynamic_array<T, A>&) { return "vector"; }
    template<class T>
    static const char* TypeNameOf(std::vector<T>&) { return "vector"; }

    void ReadValue(bool& value) { value = ToBool(*m_Current); }
    void ReadValue(int8_t& value) { value = static_cast<int8_t>(ToSigned(*m_Current)); }
    void ReadValue(int16_t& value) { value = static_cast<int16_t>(ToSigned(*m_Current)); }
    void ReadValue(int32_t& value) { value = ToSigned(*m_Current); }
    void ReadValue(uint8_t& value) { value = static_cast<uint8_t>(ToUnsigned(*m_Current)); }
    void ReadValue(uint16_t& value) { value = static_cast<uint16_t>(ToUnsigned(*m_Current)); }
    void ReadValue(uint32_t& value) { value = ToUnsigned(*m_Current); }
    void ReadValue(int64_t& value) { value = ToInt64(*m_Current); }
    void ReadValue(uint64_t& value) { value = ToUInt64(*m_Current); }
    void ReadValue(float& value) { value = static_cast<float>(ToDouble(*m_Current)); }
    void ReadValue(double& value) { value = ToDouble(*m_Current); }
    void ReadValue(std::string& value) { ToString(*m_Current, value); }
    void ReadValue(Vector2f& value);
    void ReadValue(Vector3f& value);
    void ReadValue(Vector4f& value);
    void ReadValue(Quaternionf& value);
    void ReadValue(Rectf& value);
    void ReadValue(ColorRGBAf& value);
    void ReadValue(ColorRGBA32& value);
    void ReadValue(Matrix4x4f& value);
    void ReadValue(AABB& value);
    void ReadValue(BitField& value);
    void ReadValue(Keyframe& value);
    void ReadValue(AnimationCurve& value);
    void ReadValue(Gradient& value);
    void ReadValue(RectOffset& value);
    void ReadValue(GUIStyleState& value);
    void ReadValue(GUIStyle& value);
    void ReadValue(JSONObjectReference& value);
    // A style's font or background, {"instanceID": id}: 0 when the object has no such member; the
    // id is left alone when there is no member of that name at all.
    template<class Kind>
    void ReadInstanceID(InstanceIDReference<Kind>& reference, const char* name)
    {
        TransferWith(name, Kind::GetPPtrTypeString(), 0, [&](JSONRead& reader) {
            int32_t instanceID = 0;
            reader.Transfer(instanceID, "instanceID");
            reference.SetInstanceID(instanceID);
        });
    }
    // A byte of a boolean array: JSON true and false count as 1 and 0; a number's low 8 bits give
    // false when zero and true (1) otherwise.
    void ReadValue(JSONByteBoolean& value)
    {
        const bool set = m_Current->IsBool() ? m_Current->GetBool() : static_cast<uint8_t>(ToUnsigned(*m_Current)) != 0;
        value.value = set ? 1 : 0;
    }
    template<class T, size_t A>
    void ReadValue(dynamic_array<T, A>& container) { TransferArray(container); }
    template<class T>
    void ReadValue(std::vector<T>& container) { TransferArray(container); }

    int32_t m_Version;
    const char* m_CurrentTypeName;
    bool m_DidReadLastProperty;
    const JSONValue* m_Current;
    dynamic_array<Level> m_Levels;
    uint32_t m_ArrayPosition;
    JSONAllocator m_BaseAllocator;
    JSONAllocator m_StackAllocator;
    JSONPoolAllocator m_PoolAllocator;
    JSONDocument m_Document;
};

// New array elements start as zero: a quaternion too, not as the identity.
template<> inline Quaternionf JSONRead::NewElement<Quaternionf>() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
template<> inline Matrix4x4f JSONRead::NewElement<Matrix4x4f>()
{
    Matrix4x4f zero;
    for (float& element : zero.m_Data)
        element = 0.0f;
    return zero;
}
