/*
 * Prints native values as JSON text while they are transferred, then closes, copies, indents or
 * parses that text. The composite WriteValue overloads hand their members on through Transfer or
 * TransferWith, and strings and 64-bit integers reach the compact printer only after BeginScalar
 * accepts them. The printer appends to the blocks of m_Text, so members appear in the order of the
 * calls and cannot be reordered later. m_Nodes tracks the kind of each open node. FinishDocument
 * closes the root before anything reads the text, and values transferred after that are dropped.
 */
#include "ScriptSerialization/JSON/JSONWrite.h"

#include "Foundation/Log/Log.h"

#include <cstdio>
#include <string>

namespace
{
typedef rapidjson::PrettyWriter<JSONBlockOutput, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> JSONPrettyWriter;

// Reads compact text into the pretty printer: numbers are copied as the text has them, so the
// pretty layout holds the very digits of the compact one.
struct JSONPrettyRelay : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JSONPrettyRelay>
{
    explicit JSONPrettyRelay(JSONPrettyWriter& writer) : printer(writer) {}

    bool Null() { return printer.Null(); }
    bool Bool(bool value) { return printer.Bool(value); }
    // Receives numbers only because PrintPretty parses with kParseNumbersAsStringsFlag. Without
    // the flag the reader would call Int, Double and the like, which the base handler accepts and
    // ignores, so the numbers would vanish from the output.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return printer.RawValue(text, length, rapidjson::kNumberType); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return printer.String(text, length); }
    bool Key(const char* text, rapidjson::SizeType length, bool) { return printer.Key(text, length); }
    bool StartObject() { return printer.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { return printer.EndObject(count); }
    bool StartArray() { return printer.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return printer.EndArray(count); }

    JSONPrettyWriter& printer;
};

// Indents by parsing the finished compact text and printing it again, so the compact text is the
// single source of both layouts. Output's old content is replaced, and the compact blocks stay as
// they are.
template<class String>
void PrintPretty(const JSONBlockOutput& compact, String& output)
{
    std::string text;
    compact.CopyTo(text);
    // Shared by the printer's level stack and the reader's stack, so it is declared before both
    // and outlives them.
    JSONAllocator stackAllocator;
    JSONBlockOutput pretty;
    JSONPrettyWriter printer(pretty, &stackAllocator);
    printer.SetIndent(' ', 4);
    JSONPrettyRelay relay(printer);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> reader(&stackAllocator);
    rapidjson::StringStream input(text.c_str());
    reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(input, relay);
    pretty.CopyTo(output);
}

const char* const kWriteMatrixNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                      "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
const char* const kWriteKeyNames[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const kWriteColorTimeNames[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kWriteAlphaTimeNames[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
}  // namespace

// With cursor and end both null, the next Put or Reserve finds no room and starts a fresh block,
// so the output can be used again after this.
void JSONBlockOutput::Clear()
{
    for (Block* block = m_First; block != nullptr;)
    {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        JSONAllocator::Free(block);
        block = next;
    }
    m_First = m_Last = nullptr;
    m_Cursor = m_End = nullptr;
}

size_t JSONBlockOutput::Size() const
{
    size_t total = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        total += UsedBytes(block);
    return total;
}

// A run longer than 64 KiB gets a block of exactly its own size: a request for 100000 bytes gives
// a capacity of 100000, one for 6146 bytes gives 65536. This is what lets the printer write a
// claimed run without further checks.
void JSONBlockOutput::AddBlock(size_t count)
{
    const size_t capacity = count > kBlockBytes ? count : static_cast<size_t>(kBlockBytes);
    Block* block = static_cast<Block*>(JSONAllocator().Malloc(sizeof(Block) + capacity));
    block->next = nullptr;
    block->used = 0;
    if (m_Last != nullptr)
    {
        // The length must be fixed before m_Last and the cursor move on: UsedBytes takes the
        // cursor for the last block only and trusts the stored value for the others.
        m_Last->used = static_cast<size_t>(m_Cursor - m_Last->Text());
        m_Last->next = block;
    }
    else
        m_First = block;
    m_Last = block;
    m_Cursor = block->Text();
    m_End = m_Cursor + capacity;
}

JSONWrite::JSONWrite(uint32_t transferFlags)
    : m_MetaFlags(kMemTempAlloc),
      m_Printer(m_Text, m_StackAllocator),
      m_Nodes(kMemTempAlloc),
      m_PoolAllocator(16 * 1024, &m_BaseAllocator),
      m_Document(rapidjson::kObjectType, &m_PoolAllocator, 1024, &m_StackAllocator)
{
    SetFlags(transferFlags);
    m_MetaFlags.reserve(64);
    // Both stacks start with an entry for the root. FinishDocument, SetVersion and
    // MakeCurrentArray read m_Nodes.front() or back() without checking for an empty stack, so the
    // root node must never be popped.
    m_MetaFlags.push_back(0);
    m_Nodes.reserve(64);
    const Node root = {kNodeEmpty, false};
    m_Nodes.push_back(root);
}

JSONWrite::~JSONWrite() {}

// Const because the output calls are const, yet it ends the document for good: text can be taken
// afterwards, but no more members can be added.
void JSONWrite::FinishDocument() const
{
    // A second pass would find the root marked as a scalar, take the other branch below and
    // replace the finished text with an empty object.
    if (m_Finished)
        return;
    m_Finished = true;
    // Only the root is open here: every transfer has ended its own node. A root that holds no
    // members (or, given content other than members, is no object) prints as an empty object.
    if (m_Nodes.front().kind == kNodeObject)
        m_Printer.EndObject();
    else
    {
        m_Text.Clear();
        // Clearing the blocks is not enough: the printer still remembers its open levels and that
        // a root value was printed. Reset makes it accept a new root.
        m_Printer.Reset(m_Text);
        m_Printer.StartObject();
        m_Printer.EndObject();
    }
    // Anything transferred from now on has nowhere to go.
    m_Nodes.front().kind = kNodeScalar;
}

// Parses the printed text on the first call and hands out the same tree from then on, so changes a
// caller makes to it are seen by later callers but do not reach the text from OutputToString.
JSONDocument& JSONWrite::GetDocument()
{
    FinishDocument();
    if (!m_DocumentParsed)
    {
        m_DocumentParsed = true;
        std::string text;
        m_Text.CopyTo(text);
        // This parse copies strings into the document's pool, so the local text may go away. Full
        // precision makes each printed double read back as the nearest value.
        m_Document.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str(), text.size());
    }
    return m_Document;
}

// FinishDocument leaves the root as a scalar, so a late value at root level is refused like one
// put in a node of the wrong kind. The two cases are told apart here for the log.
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
    // Only an undecided node becomes an array. Calling this again on an array must not print a
    // second opening bracket, and an object or scalar keeps its kind.
    if (node.kind != kNodeEmpty)
        return;
    m_Printer.StartArray();
    node.kind = kNodeArray;
}

void JSONWrite::OutputToString(std::string& output, bool pretty) const
{
    FinishDocument();
    if (pretty)
        PrintPretty(m_Text, output);
    else
        m_Text.CopyTo(output);
}

void JSONWrite::OutputToString(QorvaStr& output, bool pretty) const
{
    FinishDocument();
    if (pretty)
        PrintPretty(m_Text, output);
    else
        m_Text.CopyTo(output);
}

void JSONWrite::SetVersion(int version)
{
    const NodeKind kind = m_Nodes.back().kind;
    // The version is a member, so it fits only an object or a node that may still become one. In
    // an array or scalar the call does nothing.
    if (kind != kNodeEmpty && kind != kNodeObject)
        return;
    char text[16];
    int length = std::snprintf(text, sizeof(text), "%d", version);
    // Printed as a string, not a number: version 2 gives "serializedVersion":"2". Callers set it
    // before their other members so that it comes first.
    BeginNode("serializedVersion");
    SetCurrentString(text, static_cast<size_t>(length));
    EndNode();
}

// The text ends at its first NUL even when length goes further: the five bytes "ab\0cd" print as
// "ab".
void JSONWrite::SetCurrentString(const char* text, size_t length)
{
    const void* nul = std::memchr(text, '\0', length);
    if (nul != nullptr)
        length = static_cast<const char*>(nul) - text;
    if (BeginScalar())
        m_Printer.String(text, static_cast<rapidjson::SizeType>(length));
}

// Bytes go lowest first, each with its high digit first, whatever the machine's byte order. 0x1234
// prints as "3412000000000000", not as the usual "0000000000001234". The text has no terminator,
// so its length is passed as 16.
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
        m_Printer.String(text, 16);
}

void JSONWrite::WriteValue(int64_t& value)
{
    // In hexadecimal mode the sign is lost to the bit pattern: -1 prints as "ffffffffffffffff",
    // and a reader must know the field is signed.
    if ((GetCurrentMetaFlags() & kJSONMetaHexInteger) != 0)
        WriteHexInteger(static_cast<uint64_t>(value));
    else
    {
        if (BeginScalar())
            m_Printer.Int64(value);
    }
}

void JSONWrite::WriteValue(uint64_t& value)
{
    if ((GetCurrentMetaFlags() & kJSONMetaHexInteger) != 0)
        WriteHexInteger(value);
    else
    {
        if (BeginScalar())
            m_Printer.Uint64(value);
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
    // Transfer takes its value by reference, so the results of these getters need variables of
    // their own.
    int32_t preInfinity = value.GetPreInfinityInternal();
    int32_t postInfinity = value.GetPostInfinityInternal();
    int32_t rotationOrder = static_cast<int32_t>(value.GetRotationOrder());
    Transfer(preInfinity, "m_PreInfinity", kJSONMetaHidden);
    Transfer(postInfinity, "m_PostInfinity", kJSONMetaHidden);
    Transfer(rotationOrder, "m_RotationOrder", kJSONMetaHidden);
}

void JSONWrite::WriteValue(Gradient& value)
{
    // Every slot is written, used or not, and the two counts at the end say how many are valid.
    // The name tables hold eight entries, so kMaxKeys must not grow beyond that without them.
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

// Nests the id in an object of its own, as in "m_Font":{"instanceID":12}. This differs from the
// m_FileID and m_PathID pair of a JSONObjectReference.
void JSONWrite::WriteInstanceID(int32_t instanceID, const char* name)
{
    TransferWith(name, 0, [&](JSONWrite& writer) { writer.Transfer(instanceID, "instanceID"); });
}

void JSONWrite::WriteValue(GUIStyleState& value)
{
    WriteInstanceID(value.m_Background.GetInstanceID(), "m_Background");
    Transfer(value.m_TextColor, "m_TextColor");
}

// The serialized members in their stored order; the clip offset is the GUI's own and not written.
void JSONWrite::WriteValue(GUIStyle& value)
{
    TransferWith("m_Name", 0, [&](JSONWrite& writer) { writer.SetCurrentString(value.m_Name.c_str(), value.m_Name.size()); });
    static const char* const kStateNames[GUIStyle::kStateCount] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                                                   "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    // Names are matched by position: entry i belongs to GetState(i), and likewise for GetOffset
    // below. Reordering either side alone would store values under the wrong names.
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        Transfer(value.GetState(i), kStateNames[i]);
    static const char* const kOffsetNames[GUIStyle::kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        Transfer(value.GetOffset(i), kOffsetNames[i]);
    WriteInstanceID(value.m_Font.GetInstanceID(), "m_Font");
    Transfer(value.m_FontSize, "m_FontSize");
    Transfer(value.m_FontStyle, "m_FontStyle");
    Transfer(value.m_Alignment, "m_Alignment");
    Transfer(value.m_WordWrap, "m_WordWrap");
    Transfer(value.m_RichText, "m_RichText");
    Transfer(value.m_TextClipping, "m_TextClipping");
    Transfer(value.m_ImagePosition, "m_ImagePosition");
    Transfer(value.m_ContentOffset, "m_ContentOffset");
    Transfer(value.m_FixedWidth, "m_FixedWidth");
    Transfer(value.m_FixedHeight, "m_FixedHeight");
    Transfer(value.m_StretchWidth, "m_StretchWidth");
    Transfer(value.m_StretchHeight, "m_StretchHeight");
}

void JSONWrite::WriteValue(JSONObjectReference& value)
{
    // The path id is a constant zero; only the instance id carries information, so id 12 gives
    // m_FileID 12 and m_PathID 0.
    int64_t pathID = 0;
    Transfer(value.instanceID, "m_FileID", kJSONMetaHidden);
    Transfer(pathID, "m_PathID", kJSONMetaHidden);
}
