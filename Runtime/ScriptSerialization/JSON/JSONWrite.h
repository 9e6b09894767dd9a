#pragma once
// The JSON writer back end: transfer calls build a JSON tree in memory, which is printed once at the
// end, compactly or pretty. Named values become members of the current object (or values of the
// current array); composite values are written member by member.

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

#include <string>

class JSONWrite : public TransferBase
{
public:
    explicit JSONWrite(uint32_t transferFlags);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    bool IsWriting() const { return true; }

    // Prints the whole document into output (its old content replaced).
    void OutputToString(std::string& output, bool pretty) const;
    void OutputToString(QorvaStr& output, bool pretty) const;

    void PushMetaFlag(uint32_t flags) { m_MetaFlags.push_back(flags | m_MetaFlags.back()); }
    void PopMetaFlag() { m_MetaFlags.pop_back(); }
    void AddMetaFlag(uint32_t flags) { m_MetaFlags.back() |= flags; }
    uint32_t GetCurrentMetaFlags() const { return m_MetaFlags.back(); }

    // Adds "serializedVersion": "<version>" to the current node.
    void SetVersion(int version);
    // Makes the current node a string: the text up to its first NUL byte.
    void SetCurrentString(const char* text, size_t length);
    void SetCurrentString(const char* text) { SetCurrentString(text, std::strlen(text)); }

    // One named value into the current node.
    template<class T>
    void Transfer(T& value, const char* name, uint32_t metaFlags = 0)
    {
        if ((metaFlags & kJSONMetaSkipValue) != 0)
            return;
        PushMetaFlag(metaFlags);
        JSONValue* parent = m_Current;
        JSONValue node(rapidjson::kObjectType);
        m_Current = &node;
        WriteValue(value);
        AddToParent(*parent, name, node);
        m_Current = parent;
        PopMetaFlag();
    }

    // A named value whose content the caller writes: `fill(context, *this)` runs with a fresh
    // object node current (a nested managed object's commands add its members).
    template<class Fill>
    void TransferWith(const char* name, uint32_t metaFlags, Fill&& fill)
    {
        if ((metaFlags & kJSONMetaSkipValue) != 0)
            return;
        PushMetaFlag(metaFlags);
        JSONValue* parent = m_Current;
        JSONValue node(rapidjson::kObjectType);
        m_Current = &node;
        fill(*this);
        AddToParent(*parent, name, node);
        m_Current = parent;
        PopMetaFlag();
    }

    // Turns the current node into an array with one value per element.
    template<class T>
    void TransferArray(const T* elements, size_t count, uint32_t metaFlags = 0)
    {
        m_Current->SetArray();
        m_Current->Reserve(static_cast<rapidjson::SizeType>(count), GetAllocator());
        for (size_t i = 0; i < count; ++i)
            Transfer(const_cast<T&>(elements[i]), "data", metaFlags);
    }
    template<class T, size_t A>
    void TransferArray(dynamic_array<T, A>& container, uint32_t metaFlags = 0)
    {
        TransferArray(container.data(), container.size(), metaFlags);
    }

    // The node that the running transfer fills; the root object outside any transfer.
    JSONValue& GetCurrentNode() { return *m_Current; }
    JSONDocument& GetDocument() { return m_Document; }
    JSONPoolAllocator& GetAllocator() { return m_Document.GetAllocator(); }

private:
    // Appends the finished value (moved) as the parent's last member or element.
    void AddToParent(JSONValue& parent, const char* name, JSONValue& value);

    void WriteValue(bool& value) { m_Current->SetBool(value); }
    void WriteValue(int8_t& value) { m_Current->SetInt(value); }
    void WriteValue(int16_t& value) { m_Current->SetInt(value); }
    void WriteValue(int32_t& value) { m_Current->SetInt(value); }
    void WriteValue(uint8_t& value) { m_Current->SetUint(value); }
    void WriteValue(uint16_t& value) { m_Current->SetUint(value); }
    void WriteValue(uint32_t& value) { m_Current->SetUint(value); }
    void WriteValue(int64_t& value);
    void WriteValue(uint64_t& value);
    void WriteValue(float& value) { m_Current->SetDouble(static_cast<double>(value)); }
    void WriteValue(double& value) { m_Current->SetDouble(value); }
    void WriteValue(std::string& value) { SetCurrentString(value.c_str(), value.size()); }
    void WriteValue(QorvaStr& value) { SetCurrentString(value.c_str(), value.size()); }
    void WriteValue(Vector2f& value);
    void WriteValue(Vector3f& value);
    void WriteValue(Vector4f& value);
    void WriteValue(Quaternionf& value);
    void WriteValue(Rectf& value);
    void WriteValue(Matrix4x4f& value);
    void WriteValue(AABB& value);
    void WriteValue(ColorRGBAf& value);
    void WriteValue(ColorRGBA32& value);
    void WriteValue(BitField& value);
    void WriteValue(Keyframe& value);
    void WriteValue(AnimationCurve& value);
    void WriteValue(Gradient& value);
    void WriteValue(RectOffset& value);
    void WriteValue(JSONObjectReference& value);
    void WriteValue(JSONByteBoolean& value) { m_Current->SetUint(value.value); }
    template<class T, size_t A>
    void WriteValue(dynamic_array<T, A>& container) { TransferArray(container, 0); }

    void WriteHexInteger(uint64_t bits);

    dynamic_array<uint32_t> m_MetaFlags;
    JSONAllocator m_BaseAllocator;
    JSONAllocator m_StackAllocator;
    JSONPoolAllocator m_PoolAllocator;
    JSONDocument m_Document;
    JSONValue* m_Current;
};
