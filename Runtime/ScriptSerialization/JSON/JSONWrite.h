#pragma once
// The JSON writer back end: transfer calls print compact JSON text as they run, through RapidJSON's
// printer into an output of 64 KiB blocks. Named values become members of the current object (or
// values of the current array); composite values are written member by member. A node is an object
// until it is given other content; the first content decides its kind, so a node's opening bracket
// is printed with its first content and an empty node prints as {} when it ends. The pretty layout
// is printed from the compact text when asked for.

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
#include "ScriptSerialization/JSON/JSONTextOutput.h"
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

    // Prints the whole document into output (its old content replaced). The document is complete
    // from the first output on: later transfers are refused with an error.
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
    void Transfer(T& value, JSONName name, uint32_t metaFlags = 0)
    {
        if ((metaFlags & kJSONMetaSkipValue) != 0)
            return;
        PushMetaFlag(metaFlags);
        BeginNode(name);
        WriteValue(value);
        EndNode();
        PopMetaFlag();
    }

    // A named value whose content the caller writes: `fill(context, *this)` runs with a fresh
    // object node current (a nested managed object's commands add its members).
    template<class Fill>
    void TransferWith(JSONName name, uint32_t metaFlags, Fill&& fill)
    {
        if ((metaFlags & kJSONMetaSkipValue) != 0)
            return;
        PushMetaFlag(metaFlags);
        BeginNode(name);
        fill(*this);
        EndNode();
        PopMetaFlag();
    }

    // Turns the current node into an array with one value per element.
    template<class T>
    void TransferArray(const T* elements, size_t count, uint32_t metaFlags = 0)
    {
        MakeCurrentArray();
        for (size_t i = 0; i < count; ++i)
            Transfer(const_cast<T&>(elements[i]), "data", metaFlags);
    }
    template<class T, size_t A>
    void TransferArray(dynamic_array<T, A>& container, uint32_t metaFlags = 0)
    {
        TransferArray(container.data(), container.size(), metaFlags);
    }

    // Makes the node that the running transfer fills an array (an empty one unless values follow).
    void MakeCurrentArray();

    // The finished document parsed back from its text (no transfers are taken after this): NaN and
    // the infinities are the strings they print as.
    JSONDocument& GetDocument();
    JSONPoolAllocator& GetAllocator() { return m_Document.GetAllocator(); }

private:
    // What a node under construction holds so far.
    enum NodeKind : uint8_t
    {
        kNodeEmpty,    // nothing yet: ends as {}
        kNodeObject,   // its opening brace and members are printed
        kNodeArray,    // its opening bracket and elements are printed
        kNodeScalar,   // its one value is printed
        kNodeDropped   // its parent cannot hold it: nothing of it is kept
    };
    struct Node
    {
        NodeKind kind;
        bool reportDropped;  // the parent was a scalar: reported when the node ends
    };

    // Opens a node for one value named name inside the current node (its key goes first when the
    // current node is an object).
    void BeginNode(JSONName name)
    {
        Node& parent = m_Nodes.back();
        Node child = {kNodeEmpty, false};
        switch (parent.kind)
        {
            case kNodeEmpty:
                m_Printer.StartObject();
                parent.kind = kNodeObject;
                [[fallthrough]];
            case kNodeObject:
                m_Printer.Key(name.text, static_cast<rapidjson::SizeType>(name.length));
                break;
            case kNodeArray:
                break;
            case kNodeScalar:
                child.kind = kNodeDropped;
                child.reportDropped = true;
                break;
            case kNodeDropped:
                child.kind = kNodeDropped;
                break;
        }
        m_Nodes.push_back(child);
    }
    // Closes the current node: an empty one prints as {}, an object or array gets its closing bracket.
    void EndNode()
    {
        const Node node = m_Nodes.back();
        m_Nodes.pop_back();
        switch (node.kind)
        {
            case kNodeEmpty:
                m_Printer.StartObject();
                m_Printer.EndObject();
                break;
            case kNodeObject:
                m_Printer.EndObject();
                break;
            case kNodeArray:
                m_Printer.EndArray();
                break;
            default:
                break;
        }
        if (node.reportDropped)
            ReportDroppedNode();
    }
    // True when the current node takes a scalar (it has no content yet): it becomes one, and the
    // caller prints the value.
    bool BeginScalar()
    {
        Node& node = m_Nodes.back();
        if (node.kind != kNodeEmpty)
            return false;
        node.kind = kNodeScalar;
        return true;
    }
    void ReportDroppedNode();
    void FinishDocument() const;

    void WriteValue(bool& value)
    {
        if (BeginScalar())
            m_Printer.Bool(value);
    }
    void WriteValue(int8_t& value) { WriteInt(value); }
    void WriteValue(int16_t& value) { WriteInt(value); }
    void WriteValue(int32_t& value) { WriteInt(value); }
    void WriteValue(uint8_t& value) { WriteUint(value); }
    void WriteValue(uint16_t& value) { WriteUint(value); }
    void WriteValue(uint32_t& value) { WriteUint(value); }
    void WriteValue(int64_t& value);
    void WriteValue(uint64_t& value);
    void WriteValue(float& value) { WriteDouble(static_cast<double>(value)); }
    void WriteValue(double& value) { WriteDouble(value); }
    void WriteInt(int value)
    {
        if (BeginScalar())
            m_Printer.Int(value);
    }
    void WriteUint(unsigned value)
    {
        if (BeginScalar())
            m_Printer.Uint(value);
    }
    void WriteDouble(double value)
    {
        if (BeginScalar())
            m_Printer.Double(value);
    }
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
    void WriteValue(GUIStyleState& value);
    void WriteValue(GUIStyle& value);
    void WriteValue(JSONObjectReference& value);
    // A style's font or background: {"instanceID": id}.
    void WriteInstanceID(int32_t instanceID, const char* name);
    void WriteValue(JSONByteBoolean& value) { WriteUint(value.value); }
    template<class T, size_t A>
    void WriteValue(dynamic_array<T, A>& container) { TransferArray(container, 0); }

    void WriteHexInteger(uint64_t bits);

    dynamic_array<uint32_t> m_MetaFlags;
    JSONAllocator m_StackAllocator;
    // The compact text, printed as the transfers run; the first output closes the root object.
    mutable JSONBlockOutput m_Text;
    mutable JSONCompactPrinter m_Printer;
    mutable dynamic_array<Node> m_Nodes;
    mutable bool m_Finished = false;
    // GetDocument's tree, parsed from the text on the first request.
    JSONAllocator m_BaseAllocator;
    JSONPoolAllocator m_PoolAllocator;
    JSONDocument m_Document;
    bool m_DocumentParsed = false;
};
