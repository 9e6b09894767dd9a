/*
 * Turns a JSON text into a tree once, then serves typed reads from it. CreateJSONRead allocates
 * the reader, lets ParseInto fill its document through DepthLimitedHandler, and hands the reader
 * out only when the root is an object. Transfer then finds a member, makes it the current node,
 * calls the ReadValue overload for its type and restores the old node; composite overloads call
 * Transfer again for their parts. Scalars end in the static conversions, which give a value for
 * every kind of node instead of failing.
 */
#include "ScriptSerialization/JSON/JSONRead.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/NumberConversion.h"
#include "Foundation/Strings/StringUtility.h"
#include "Serialization/SafeBinaryRead.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
const int kUnexpectedNodeTypeLine = 270;
const size_t kPoolChunkSize = 16 * 1024;

// Forwards the parser's events into the document while counting how deep objects and arrays
// nest; past the limit it stops the parse, before the parser recurses any further.
class DepthLimitedHandler
{
public:
    explicit DepthLimitedHandler(JSONDocument& document) : m_Document(document), m_Depth(0), m_TooDeep(false) {}

    bool Null() { return m_Document.Null(); }
    bool Bool(bool b) { return m_Document.Bool(b); }
    bool Int(int i) { return m_Document.Int(i); }
    bool Uint(unsigned u) { return m_Document.Uint(u); }
    bool Int64(int64_t i) { return m_Document.Int64(i); }
    bool Uint64(uint64_t u) { return m_Document.Uint64(u); }
    bool Double(double d) { return m_Document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.RawNumber(text, length, copy); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
    bool StartObject() { return Enter() && m_Document.StartObject(); }
    // Balances the increment in Enter, so m_Depth counts the containers open at this moment:
    // [[],[]] peaks at 2, not 3.
    bool EndObject(rapidjson::SizeType count) { --m_Depth; return m_Document.EndObject(count); }
    bool StartArray() { return Enter() && m_Document.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { --m_Depth; return m_Document.EndArray(count); }

    bool TooDeep() const { return m_TooDeep; }

private:
    bool Enter()
    {
        // Depth 512 still passes, 513 does not. Returning false makes the RapidJSON reader stop
        // with a termination error, and the flag stays set so ParseInto can tell this stop from a
        // syntax error.
        if (++m_Depth > kJSONMaxNestingDepth)
            m_TooDeep = true;
        return !m_TooDeep;
    }

    JSONDocument& m_Document;
    int m_Depth;
    bool m_TooDeep;
};

// Runs the parser for JSONDocument::Populate, which installs the root when it succeeds.
template<unsigned kFlags, class Stream>
class ParseGenerator
{
public:
    ParseGenerator(Stream& stream, JSONAllocator& stackAllocator) : m_Stream(stream), m_StackAllocator(stackAllocator), m_TooDeep(false) {}

    __attribute__((flatten)) bool operator()(JSONDocument& document)
    {
        DepthLimitedHandler handler(document);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> reader(&m_StackAllocator);
        m_Result = reader.Parse<kFlags>(m_Stream, handler);
        m_TooDeep = handler.TooDeep();
        return !m_Result.IsError();
    }

    const rapidjson::ParseResult& Result() const { return m_Result; }
    bool TooDeep() const { return m_TooDeep; }

private:
    Stream& m_Stream;
    JSONAllocator& m_StackAllocator;
    rapidjson::ParseResult m_Result;
    bool m_TooDeep;
};

// Parses text into document; on failure fills error and returns false.
template<unsigned kFlags, class Stream>
bool ParseInto(JSONDocument& document, Stream& stream, JSONAllocator& stackAllocator, QorvaStr& error)
{
    ParseGenerator<kFlags, Stream> generator(stream, stackAllocator);
    document.Populate(generator);
    // Tested before the general error: a depth stop also leaves a termination error in the result,
    // whose generic message would hide the cause.
    if (generator.TooDeep())
    {
        // The 512 in this text repeats kJSONMaxNestingDepth and has to change with it.
        error = "JSON parse error: The document nests objects or arrays more than 512 levels deep.";
        return false;
    }
    if (generator.Result().IsError())
    {
        error = "JSON parse error: ";
        error += GetJSONParseErrorMessage(generator.Result().Code());
        return false;
    }
    return true;
}

// The double truncated toward zero and saturated to the target's range.
template<class Integer>
Integer TruncateSaturated(double value)
{
    // NaN fails both range checks below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const double low = static_cast<double>(std::numeric_limits<Integer>::min());
    const double high = static_cast<double>(std::numeric_limits<Integer>::max());
    // The comparisons include the bounds because the largest int64_t has no exact double: high
    // becomes 2^63, one past the range, and casting that would be undefined. For int32_t, 3e9
    // gives 2147483647 and -2.7 gives -2.
    if (value <= low)
        return std::numeric_limits<Integer>::min();
    if (value >= high)
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

const char* const kMatrixNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                      "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
const char* const kKeyNames[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const kColorTimeNames[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kAlphaTimeNames[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
}  // namespace

const char* GetJSONParseErrorMessage(int parseErrorCode)
{
    if (parseErrorCode == rapidjson::kParseErrorDocumentRootNotSingular)
        return "The document root must not follow by other values.";
    return rapidjson::GetParseError_En(static_cast<rapidjson::ParseErrorCode>(parseErrorCode));
}

JSONRead* CreateJSONRead(char* text, bool inPlace, QorvaStr& error)
{
    // Made before parsing because the document and its allocators are members of the reader and
    // the tree is built directly in them.
    JSONRead* reader = QORVA_NEW(JSONRead, kMemTempAlloc)();
    bool parsed;
    if (inPlace)
    {
        rapidjson::InsituStringStream stream(text);
        parsed = ParseInto<rapidjson::kParseInsituFlag>(reader->m_Document, stream, reader->m_StackAllocator, error);
    }
    else
    {
        rapidjson::StringStream stream(text);
        parsed = ParseInto<rapidjson::kParseDefaultFlags>(reader->m_Document, stream, reader->m_StackAllocator, error);
    }
    // Lookup by name needs an object at the top, so valid JSON such as [1] or 3 is refused here.
    // Testing parsed first lets a parse error keep its own message.
    if (parsed && !reader->m_Document.IsObject())
    {
        error = "JSON must represent an object type.";
        parsed = false;
    }
    if (!parsed)
    {
        DestroyJSONRead(reader);
        return nullptr;
    }
    reader->m_Current = &reader->m_Document;
    return reader;
}

void DestroyJSONRead(JSONRead* reader)
{
    QORVA_DELETE(reader, kMemTempAlloc);
}

// Members are built in declaration order: allocators, then the pool, then the document, each
// taking the address of an earlier one. Destruction runs backwards, so the document goes while its
// pool still exists. Keep that order in the class.
JSONRead::JSONRead()
    : m_Version(0),
      m_CurrentTypeName(nullptr),
      m_DidReadLastProperty(false),
      m_Current(nullptr),
      m_Levels(kMemTempAlloc),
      m_ArrayPosition(0),
      m_PoolAllocator(kPoolChunkSize, &m_BaseAllocator),
      m_Document(rapidjson::kNullType, &m_PoolAllocator, 1024, &m_StackAllocator)
{
    SetFlags(kTransferMemoryCopy);
    SetMemoryLabel(kMemDefault);
    m_Levels.reserve(64);
    // This bottom level must stay for the reader's life, as PushLevel and GetSerializedVersion use
    // back() without an empty check. A version of -1 means not looked up yet.
    m_Levels.push_back(Level{-1, 0});
}

JSONRead::~JSONRead() {}

void JSONRead::PushLevel(uint32_t metaFlags)
{
    // Flags are inherited: a level pushed with 2 on top of one holding 1 gets 3. The version is
    // not, since it belongs to each object.
    m_Levels.push_back(Level{-1, metaFlags | m_Levels.back().metaFlags});
}

void JSONRead::LogUnexpectedNodeType()
{
    DebugStringToFile("Unexpected node type.", 0, "", kUnexpectedNodeTypeLine, kLogModeError);
}

// FindMember comes here after the name itself has failed. m_CurrentTypeName must still be the type
// that owns the member, which is why Transfer switches it only after the lookup.
const JSONValue* JSONRead::FindUnderOlderName(JSONName name)
{
    const AllowNameConversions::NameSet* oldNames = GetGlobalAllowNameConversions().Find(m_CurrentTypeName, name.text);
    if (oldNames == nullptr)
        return nullptr;
    for (const std::string& oldName : *oldNames)
    {
        const JSONValue* found = FindInNode(m_Current, oldName.c_str(), std::strlen(oldName.c_str()));
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

int JSONRead::GetSerializedVersion()
{
    Level& top = m_Levels.back();
    if (top.cachedVersion != -1)
        return top.cachedVersion;
    // Searched directly rather than through Transfer, so the did-read flag stays as it was. The
    // answer, the default 1 included, is cached for later calls at this level.
    const JSONValue* found = FindInNode(m_Current, "serializedVersion", sizeof("serializedVersion") - 1);
    top.cachedVersion = found != nullptr ? ToSigned(*found) : 1;
    return top.cachedVersion;
}

// Among numbers all but zero are true, 0.5 included, while the text "1" is false. Null, objects
// and arrays are false.
bool JSONRead::ToBool(const JSONValue& node)
{
    if (node.IsBool())
        return node.GetBool();
    if (node.IsString())
        return StrICmp(node.GetString(), "true") == 0;
    if (node.IsNumber())
        return node.GetDouble() != 0.0;
    return false;
}

int32_t JSONRead::ToSigned(const JSONValue& node)
{
    if (node.IsInt())
        return node.GetInt();
    if (node.IsNumber())
        return TruncateSaturated<int32_t>(node.GetDouble());
    if (node.IsString())
        return StringToInt(std::string_view(node.GetString()));
    return 0;
}

uint32_t JSONRead::ToUnsigned(const JSONValue& node)
{
    if (node.IsUint())
        return node.GetUint();
    // Going through int64_t lets values wrap to 32 bits instead of saturating there: -1 gives
    // 4294967295 and 4294967296 gives 0.
    if (node.IsNumber())
        return static_cast<uint32_t>(static_cast<uint64_t>(TruncateSaturated<int64_t>(node.GetDouble())));
    if (node.IsString())
        return static_cast<uint32_t>(StringToInt(std::string_view(node.GetString())));
    return 0;
}

int64_t JSONRead::ToInt64(const JSONValue& node)
{
    if (node.IsInt64())
        return node.GetInt64();
    // Values past the int64_t maximum keep their bits: 18446744073709551615 becomes -1. Without
    // this test they would go through double and saturate.
    if (node.IsUint64())
        return static_cast<int64_t>(node.GetUint64());
    if (node.IsNumber())
        return TruncateSaturated<int64_t>(node.GetDouble());
    if (node.IsString())
        return std::strtoll(node.GetString(), nullptr, 10);
    return 0;
}

uint64_t JSONRead::ToUInt64(const JSONValue& node)
{
    if (node.IsUint64())
        return node.GetUint64();
    if (node.IsInt64())
        return static_cast<uint64_t>(node.GetInt64());
    if (node.IsNumber())
    {
        const double value = node.GetDouble();
        // A negative fraction is truncated as signed and then reinterpreted, to agree with the
        // integer branch: -1.5 and -1 both give 18446744073709551615. Saturating to uint64_t
        // directly would give 0.
        if (value < 0.0)
            return static_cast<uint64_t>(TruncateSaturated<int64_t>(value));
        return TruncateSaturated<uint64_t>(value);
    }
    if (node.IsString())
        return std::strtoull(node.GetString(), nullptr, 10);
    return 0;
}

double JSONRead::ToDouble(const JSONValue& node)
{
    if (node.IsNumber())
        return node.GetDouble();
    if (node.IsString())
    {
        // The writer's forms of NaN and the infinities read back as themselves.
        const char* text = node.GetString();
        if (std::strcmp(text, "NaN") == 0)
            return std::numeric_limits<double>::quiet_NaN();
        if (std::strcmp(text, "Infinity") == 0)
            return std::numeric_limits<double>::infinity();
        if (std::strcmp(text, "-Infinity") == 0)
            return -std::numeric_limits<double>::infinity();
        return SimpleStringToFloat(text);
    }
    return 0.0;
}

void JSONRead::ToString(const JSONValue& node, std::string& text)
{
    // Holds %f of the largest double: a sign, 309 digits, a point and 6 decimals make 317
    // characters.
    char buffer[512];
    // The integer kinds are tested before IsNumber, which is true for them as well; this order
    // makes 5 read as "5" and 5.0 as "5.000000". Null, objects and arrays give an empty text.
    if (node.IsString())
        text.assign(node.GetString());
    else if (node.IsBool())
        text.assign(node.GetBool() ? "true" : "false");
    else if (node.IsInt())
        text.assign(buffer, std::snprintf(buffer, sizeof(buffer), "%i", node.GetInt()));
    else if (node.IsUint())
        text.assign(buffer, std::snprintf(buffer, sizeof(buffer), "%u", node.GetUint()));
    else if (node.IsInt64())
        text.assign(buffer, std::snprintf(buffer, sizeof(buffer), "%lli", static_cast<long long>(node.GetInt64())));
    else if (node.IsUint64())
        text.assign(buffer, std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(node.GetUint64())));
    else if (node.IsNumber())
        text.assign(buffer, std::snprintf(buffer, sizeof(buffer), "%f", node.GetDouble()));
    else
        text.clear();
}

// Transfer puts the current node back after each part, so the members of an object may come in any
// order and a missing one keeps its value: {"x": 3} into (1, 2) gives (3, 2).
void JSONRead::ReadValue(Vector2f& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
}

void JSONRead::ReadValue(Vector3f& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
}

void JSONRead::ReadValue(Vector4f& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
}

void JSONRead::ReadValue(Quaternionf& value)
{
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.z, "z");
    Transfer(value.w, "w");
}

void JSONRead::ReadValue(Rectf& value)
{
    SetVersion(2);
    Transfer(value.x, "x");
    Transfer(value.y, "y");
    Transfer(value.width, "width");
    Transfer(value.height, "height");
}

void JSONRead::ReadValue(ColorRGBAf& value)
{
    Transfer(value.r, "r");
    Transfer(value.g, "g");
    Transfer(value.b, "b");
    Transfer(value.a, "a");
}

void JSONRead::ReadValue(ColorRGBA32& value)
{
    Transfer(value.r, "r");
    Transfer(value.g, "g");
    Transfer(value.b, "b");
    Transfer(value.a, "a");
}

void JSONRead::ReadValue(Matrix4x4f& value)
{
    // The names run by row, the storage by column: row 1, column 2 is read from "e12", entry 6 of
    // the names, into m_Data[9].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            Transfer(value.m_Data[row + 4 * column], kMatrixNames[row * 4 + column]);
}

void JSONRead::ReadValue(AABB& value)
{
    Transfer(value.m_Center, "m_Center");
    Transfer(value.m_Extent, "m_Extent");
}

void JSONRead::ReadValue(BitField& value)
{
    SetVersion(2);
    // Transfer restores the current node, so the version check below looks at this mask's own
    // object. Data without a version counts as 1: 0xFFFF widens to 0xFFFFFFFF, while 0x1F lacks
    // bit 5 and stays.
    Transfer(value.m_Bits, "m_Bits");
    // Version 1 masks kept 16 bits: bit 5 set there meant "everything" and widens to the top bits.
    if (GetSerializedVersion() == 1 && (value.m_Bits & 0x20u) != 0)
        value.m_Bits |= 0xFFFF0000u;
}

void JSONRead::ReadValue(Keyframe& value)
{
    Transfer(value.time, "time");
    Transfer(value.value, "value");
    Transfer(value.inSlope, "inSlope");
    Transfer(value.outSlope, "outSlope");
}

void JSONRead::ReadValue(AnimationCurve& value)
{
    SetVersion(2);
    dynamic_array<Keyframe> keys(kMemTempAlloc);
    // Seeding with the present keys matters when m_Curve is not an array: TransferArray then logs
    // and leaves keys alone, yet the did-read flag is set and the loop below writes them back.
    keys.assign(value.begin(), value.end());
    Transfer(keys, "m_Curve");
    // Asked before the next Transfer, which resets the flag. A null m_Curve counts as read and
    // empties the curve; a missing one leaves it as it is.
    if (DidReadLastProperty())
    {
        value.ResizeUninitialized(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i)
            value.GetKey(static_cast<int>(i)) = keys[i];
    }
    int32_t preInfinity = value.GetPreInfinityInternal();
    int32_t postInfinity = value.GetPostInfinityInternal();
    int32_t rotationOrder = static_cast<int32_t>(value.GetRotationOrder());
    Transfer(preInfinity, "m_PreInfinity");
    Transfer(postInfinity, "m_PostInfinity");
    Transfer(rotationOrder, "m_RotationOrder");
    value.SetPreInfinityInternal(preInfinity);
    value.SetPostInfinityInternal(postInfinity);
    // The number comes straight from the text, so it is range-checked before the cast: -1 becomes
    // the default order.
    value.SetRotationOrder(rotationOrder >= 0 && rotationOrder < math::kRotationOrderCount
                               ? static_cast<math::RotationOrder>(rotationOrder)
                               : math::kOrderDefault);
    value.InvalidateCache();
}

void JSONRead::ReadValue(Gradient& value)
{
    // All eight slots are read whatever the counts say; the repairs come last because they need
    // keys, times and counts in place.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.m_Keys[i], kKeyNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.m_ColorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(value.m_AlphaTimes[i], kAlphaTimeNames[i]);
    Transfer(value.m_NumColorKeys, "m_NumColorKeys");
    Transfer(value.m_NumAlphaKeys, "m_NumAlphaKeys");
    // Fewer than two keys of a kind become two equal keys at 0 and 1; counts above eight become eight.
    value.RepairColorKeys();
    value.RepairAlphaKeys();
}

void JSONRead::ReadValue(RectOffset& value)
{
    Transfer(value.m_Left, "m_Left");
    Transfer(value.m_Right, "m_Right");
    Transfer(value.m_Top, "m_Top");
    Transfer(value.m_Bottom, "m_Bottom");
}

void JSONRead::ReadValue(GUIStyleState& value)
{
    ReadInstanceID(value.m_Background, "m_Background");
    Transfer(value.m_TextColor, "m_TextColor");
}

// Members by name into the caller's (default) style; the clip offset is never read.
void JSONRead::ReadValue(GUIStyle& value)
{
    // ReadValue has no overload for QorvaStr, so the name passes through a std::string, seeded so
    // that a missing m_Name keeps the old one.
    std::string name(value.m_Name.c_str(), value.m_Name.size());
    Transfer(name, "m_Name");
    value.m_Name.assign(name.c_str(), name.size());
    static const char* const kStateNames[GUIStyle::kStateCount] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                                                   "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    // Index and name must agree with the member order in GUIStyle, since GetState counts from
    // m_Normal; GetOffset below does the same from m_Border.
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        Transfer(value.GetState(i), kStateNames[i]);
    static const char* const kOffsetNames[GUIStyle::kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        Transfer(value.GetOffset(i), kOffsetNames[i]);
    ReadInstanceID(value.m_Font, "m_Font");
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

void JSONRead::ReadValue(JSONObjectReference& value)
{
    int64_t pathID = 0;
    Transfer(value.instanceID, "m_FileID");
    Transfer(pathID, "m_PathID");
}
