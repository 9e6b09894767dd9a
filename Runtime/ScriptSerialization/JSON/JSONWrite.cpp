#include "ScriptSerialization/JSON/JSONWrite.h"

#include "Foundation/Log/Log.h"

#include <cmath>
#include <cstdio>

namespace
{
// The printer's output: blocks of 64 KiB taken as the text grows and joined once at the end. A
// single growing buffer would copy everything printed so far at each growth, and a large document
// is copied several times over before it is complete.
class JSONBlockOutput
{
public:
    typedef char Ch;

    JSONBlockOutput() = default;
    JSONBlockOutput(const JSONBlockOutput&) = delete;
    JSONBlockOutput& operator=(const JSONBlockOutput&) = delete;
    ~JSONBlockOutput()
    {
        for (Block* block = m_First; block != nullptr;)
        {
            Block* next = block->next;
            JSONAllocator::Free(block);
            block = next;
        }
    }

    __attribute__((always_inline)) void Put(char c)
    {
        if (m_Cursor == m_End)
            AddBlock();
        *m_Cursor++ = c;
    }
    void Flush() {}

    template<class String>
    void AssignTo(String& output)
    {
        if (m_Last != nullptr)
            m_Last->used = static_cast<size_t>(m_Cursor - m_Last->text);
        size_t total = 0;
        for (const Block* block = m_First; block != nullptr; block = block->next)
            total += block->used;
        output.clear();
        output.reserve(total);
        for (const Block* block = m_First; block != nullptr; block = block->next)
            output.append(block->text, block->used);
    }

private:
    enum { kBlockBytes = 64 * 1024 };
    struct Block
    {
        Block* next;
        size_t used;
        char text[kBlockBytes];
    };

    __attribute__((noinline)) void AddBlock()
    {
        Block* block = static_cast<Block*>(JSONAllocator().Malloc(sizeof(Block)));
        block->next = nullptr;
        block->used = 0;
        if (m_Last != nullptr)
        {
            m_Last->used = kBlockBytes;
            m_Last->next = block;
        }
        else
            m_First = block;
        m_Last = block;
        m_Cursor = block->text;
        m_End = block->text + kBlockBytes;
    }

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    char* m_Cursor = nullptr;
    char* m_End = nullptr;
};

// RapidJSON's compact or pretty printer with two number rules of our own: negative zero prints as
// 0.0, and NaN and the infinities print as the strings "NaN", "Infinity" and "-Infinity" (RapidJSON
// would stop printing there and leave the text cut off).
template<class Base>
class JSONTextPrinter : public Base
{
public:
    JSONTextPrinter(JSONBlockOutput& output, JSONAllocator& stackAllocator) : Base(output, &stackAllocator) {}

    bool Double(double value)
    {
        if (std::isnan(value))
            return Base::String("NaN", 3);
        if (std::isinf(value))
            return value > 0.0 ? Base::String("Infinity", 8) : Base::String("-Infinity", 9);
        if (value == 0.0)
            value = 0.0;
        return Base::Double(value);
    }
};

typedef rapidjson::Writer<JSONBlockOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> CompactBase;
typedef rapidjson::PrettyWriter<JSONBlockOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> PrettyBase;

void PrintDocument(const JSONDocument& document, bool pretty, JSONBlockOutput& output)
{
    JSONAllocator stackAllocator;
    if (pretty)
    {
        JSONTextPrinter<PrettyBase> printer(output, stackAllocator);
        printer.SetIndent(' ', 4);
        document.Accept(printer);
    }
    else
    {
        JSONTextPrinter<CompactBase> printer(output, stackAllocator);
        document.Accept(printer);
    }
}

const char* const kWriteMatrixNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                      "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
const char* const kWriteKeyNames[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const kWriteColorTimeNames[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kWriteAlphaTimeNames[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
}  // namespace

JSONWrite::JSONWrite(uint32_t transferFlags)
    : m_MetaFlags(kMemTempAlloc),
      m_PoolAllocator(16 * 1024, &m_BaseAllocator),
      m_Document(rapidjson::kObjectType, &m_PoolAllocator, 16 * 1024, &m_StackAllocator),
      m_Nodes(kMemTempAlloc)
{
    SetFlags(transferFlags);
    m_MetaFlags.reserve(64);
    m_MetaFlags.push_back(0);
    m_Nodes.reserve(64);
    const Node root = {0, kNodeEmpty, false};
    m_Nodes.push_back(root);
}

JSONWrite::~JSONWrite() {}

void JSONWrite::FinishDocument() const
{
    if (m_Finished)
        return;
    m_Finished = true;
    // Only the root is open here: every transfer has ended its own node.
    const Node root = m_Nodes.front();
    auto closeRoot = [&root](JSONDocument& document) {
        if (root.kind == kNodeObject)
            return document.EndObject(root.count);
        document.StartObject();
        return document.EndObject(0);
    };
    m_Document.Populate(closeRoot);
    // Anything transferred from now on has nowhere to go.
    m_Nodes.front().kind = kNodeScalar;
}

void JSONWrite::ReportDroppedNode()
{
    if (m_Finished && m_Nodes.size() == 1)
        ErrorString("The JSON document was already printed; the value is dropped.");
    else
        ErrorString("Unexpected node type.");
}

void JSONWrite::MakeCurrentArray()
{
    Node& node = m_Nodes.back();
    if (node.kind != kNodeEmpty)
        return;
    m_Document.StartArray();
    node.kind = kNodeArray;
}

void JSONWrite::OutputToString(std::string& output, bool pretty) const
{
    FinishDocument();
    JSONBlockOutput text;
    PrintDocument(m_Document, pretty, text);
    text.AssignTo(output);
}

void JSONWrite::OutputToString(QorvaStr& output, bool pretty) const
{
    FinishDocument();
    JSONBlockOutput text;
    PrintDocument(m_Document, pretty, text);
    text.AssignTo(output);
}

void JSONWrite::SetVersion(int version)
{
    const NodeKind kind = m_Nodes.back().kind;
    if (kind != kNodeEmpty && kind != kNodeObject)
        return;
    char text[16];
    int length = std::snprintf(text, sizeof(text), "%d", version);
    BeginNode("serializedVersion");
    SetCurrentString(text, static_cast<size_t>(length));
    EndNode();
}

void JSONWrite::SetCurrentString(const char* text, size_t length)
{
    const void* nul = std::memchr(text, '\0', length);
    if (nul != nullptr)
        length = static_cast<const char*>(nul) - text;
    if (BeginScalar())
        m_Document.String(text, static_cast<rapidjson::SizeType>(length), true);
}

void JSONWrite::WriteHexInteger(uint64_t bits)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[16];
    for (int i = 0; i < 8; ++i)
    {
        uint8_t byte = static_cast<uint8_t>(bits >> (8 * i));
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 15];
    }
    if (BeginScalar())
        m_Document.String(text, 16, true);
}

void JSONWrite::WriteValue(int64_t& value)
{
    if ((GetCurrentMetaFlags() & kJSONMetaHexInteger) != 0)
        WriteHexInteger(static_cast<uint64_t>(value));
    else
    {
        if (BeginScalar())
            m_Document.Int64(value);
    }
}

void JSONWrite::WriteValue(uint64_t& value)
{
    if ((GetCurrentMetaFlags() & kJSONMetaHexInteger) != 0)
        WriteHexInteger(value);
    else
    {
        if (BeginScalar())
            m_Document.Uint64(value);
    }
}

void JSONWrite::WriteValue(Vector2f& value)
{
    AddMetaFlag(kJSONMetaVectorValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
}

void JSONWrite::WriteValue(Vector3f& value)
{
    AddMetaFlag(kJSONMetaVectorValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
}

void JSONWrite::WriteValue(Vector4f& value)
{
    AddMetaFlag(kJSONMetaVectorValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
}

void JSONWrite::WriteValue(Quaternionf& value)
{
    AddMetaFlag(kJSONMetaVectorValue);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
}

void JSONWrite::WriteValue(Rectf& value)
{
    SetVersion(2);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.width, "width");
    Transfer(value.height, "height");
}

void JSONWrite::WriteValue(Matrix4x4f& value)
{
    // Names run in row order; storage is column-major.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            Transfer(value.m_Data[row + 4 * column], kWriteMatrixNames[row * 4 + column]);
}

void JSONWrite::WriteValue(AABB& value)
{
    Transfer(value.m_Center, "m_Center");
    Transfer(value.m_Extent, "m_Extent");
}

void JSONWrite::WriteValue(ColorRGBAf& value)
{
    AddMetaFlag(kJSONMetaVectorValue);
    Transfer(value.r, "r", kJSONMetaHidden);
    Transfer(value.g, "g", kJSONMetaHidden);
    Transfer(value.b, "b", kJSONMetaHidden);
    Transfer(value.a, "a", kJSONMetaHidden);
}

void JSONWrite::WriteValue(ColorRGBA32& value)
{
    Transfer(value.r, "r");
    Transfer(value.g, "g");
    Transfer(value.b, "b");
    Transfer(value.a, "a");
}

void JSONWrite::WriteValue(BitField& value)
{
    SetVersion(2);
    Transfer(value.m_Bits, "m_Bits", kJSONMetaLayerMask);
}

void JSONWrite::WriteValue(Keyframe& value)
{
    Transfer(value.time, "time");
    Transfer(value.value, "value");
    Transfer(value.inSlope, "inSlope");
    Transfer(value.outSlope, "outSlope");
}

void JSONWrite::WriteValue(AnimationCurve& value)
{
    SetVersion(2);
    TransferWith("m_Curve", kJSONMetaHidden,
                 [&](JSONWrite& writer) { writer.TransferArray(value.begin(), static_cast<size_t>(value.GetKeyCount())); });
    int32_t preInfinity = value.GetPreInfinityInternal();
    int32_t postInfinity = value.GetPostInfinityInternal();
    int32_t rotationOrder = static_cast<int32_t>(value.GetRotationOrder());
    Transfer(preInfinity, "m_PreInfinity", kJSONMetaHidden);
    Transfer(postInfinity, "m_PostInfinity", kJSONMetaHidden);
    Transfer(rotationOrder, "m_RotationOrder", kJSONMetaHidden);
}

void JSONWrite::WriteValue(Gradient& value)
{
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.m_Keys[i], kWriteKeyNames[i], kJSONMetaHidden);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.m_ColorTimes[i], kWriteColorTimeNames[i], kJSONMetaHidden);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.m_AlphaTimes[i], kWriteAlphaTimeNames[i], kJSONMetaHidden);
    Transfer(value.m_NumColorKeys, "m_NumColorKeys", kJSONMetaHidden);
    Transfer(value.m_NumAlphaKeys, "m_NumAlphaKeys", kJSONMetaHidden);
}

void JSONWrite::WriteValue(RectOffset& value)
{
    Transfer(value.m_Left, "m_Left");
    Transfer(value.m_Right, "m_Right");
    Transfer(value.m_Top, "m_Top");
    Transfer(value.m_Bottom, "m_Bottom");
}

void JSONWrite::WriteValue(JSONObjectReference& value)
{
    int64_t pathID = 0;
    Transfer(value.instanceID, "m_FileID", kJSONMetaHidden);
    Transfer(pathID, "m_PathID", kJSONMetaHidden);
}
