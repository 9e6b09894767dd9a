/*
 * Round-trip tests that write an object with one layout and read the bytes back into another,
 * checking what SafeBinaryRead matches, converts, renames or leaves alone. The stored object
 * supplies both the bytes and the type tree; the reader walks that tree while the target's own
 * Transfer asks for fields by name. Paired structs share a type string but differ in fields, order
 * or types, so a test varies one thing at a time. Most tests go through WriteThenReadSafe; two
 * build the writer and reader by hand because they alter the bytes or the root request. The
 * converter table and the global rename table are shared state, set up or cleared around the tests
 * that depend on them.
 */
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "TestSupport.h"
#include "TestTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

namespace
{
// Registers the built-in converters before each test and drops the table afterwards, so no test
// depends on what another left in it.
class SafeBinaryReadTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterBuiltinSafeBinaryReadConverters(); }
    void TearDown() override { SafeBinaryRead::CleanupConverterTable(); }
};

// Writes `stored` with its own layout and reads it into `current` through the stored tree.
template<bool kSwap, class Stored, class Current>
void WriteThenReadSafe(Stored& stored, Current& current, const AllowNameConversions* renames = NULL,
                       size_t* consumed = NULL)
{
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    writer.TransferRoot(stored);
    // ASSERT_TRUE returns from this helper only. After a failed write the calling test carries on
    // with `current` untouched, so its own expectations fail as well.
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    MemoryStreamReader readerProvider(bytes);
    SafeBinaryRead reader;
    // The swap flag has to agree with the writer's kSwap: the tree describes types and order,
    // while byte order is told to the reader separately here. The range 0 to bytes.size() bounds
    // the object being read.
    reader.Init(tree.Root(), 0, bytes.size(), kSwap ? uint32_t(kTransferSwapBytes) : 0u, kMemTempAlloc)
        .BeginRead(&readerProvider, 0, bytes.size());
    // Must come before TransferRoot, since renames are looked up while fields are being matched.
    // NULL means no local table, which leaves the global one.
    reader.SetAllowNameConversions(renames);
    reader.TransferRoot(current);
    const size_t end = reader.GetCachedReader().EndRead();
    if (consumed != NULL)
        *consumed = end;
}

// The stored side of the reordering test. It shares the type string "Layout" with NewLayout, so
// the root names agree and just the fields differ.
struct OldLayout
{
    DECLARE_SERIALIZE(Layout)
    int32_t m_A = 0;
    QorvaStr m_Text;
    float m_F = 0;
    std::vector<int16_t> m_Shorts;
    int32_t m_B = 0;
};
template<class TransferFunction>
void OldLayout::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_A);
    TRANSFER(m_Text);
    TRANSFER(m_F);
    TRANSFER(m_Shorts);
    // Three int16_t values take 6 bytes, so the int that follows may need padding. NewLayout makes
    // no such call, which means the reader has to learn about the padding from the stored tree.
    transfer.Align();
    TRANSFER(m_B);
}

// Asks for the fields of OldLayout in reverse order, plus m_Added, which is not stored. The
// defaults differ from the values the test stores, so a field that was silently skipped shows up
// as -1 or "unchanged".
struct NewLayout
{
    DECLARE_SERIALIZE(Layout)
    int32_t m_B = -1;
    std::vector<int16_t> m_Shorts;
    float m_F = -1;
    QorvaStr m_Text = "unchanged";
    int32_t m_A = -1;
    int32_t m_Added = 42;
    bool didReadAdded = true;
};
template<class TransferFunction>
void NewLayout::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_B);
    TRANSFER(m_Shorts);
    TRANSFER(m_F);
    TRANSFER(m_Text);
    TRANSFER(m_A);
    TRANSFER(m_Added);
    // The answer concerns the latest transfer, so this must directly follow m_Added. The flag
    // starts out true, so a false result proves that the reader reported the field as absent.
    didReadAdded = transfer.DidReadLastProperty();
}

TEST_F(SafeBinaryReadTest, ReorderedFieldsAreAllReadAndNewFieldsKeepTheirValues)
{
    for (bool swap : {false, true})
    {
        OldLayout stored;
        stored.m_A = 11;
        stored.m_Text = "text";
        stored.m_F = 2.5f;
        stored.m_Shorts = {1, -2, 3};
        stored.m_B = 22;
        NewLayout current;
        LogCapture log;
        size_t consumed = 0;
        if (swap)
            WriteThenReadSafe<true>(stored, current, NULL, &consumed);
        else
            WriteThenReadSafe<false>(stored, current, NULL, &consumed);
        EXPECT_EQ(11, current.m_A);
        EXPECT_EQ(22, current.m_B);
        EXPECT_EQ("text", current.m_Text);
        EXPECT_EQ(2.5f, current.m_F);
        EXPECT_EQ((std::vector<int16_t>{1, -2, 3}), current.m_Shorts);
        EXPECT_EQ(42, current.m_Added);
        EXPECT_FALSE(current.didReadAdded);
        // A field missing from the stored tree is a normal case and must not produce a log
        // message.
        EXPECT_EQ(0u, log.Count());
    }
}

// Wraps one value under the same type string for each T, so that a stored Single<int8_t> and a
// requested Single<uint32_t> differ only in the type of m_Value.
template<class T>
struct Single
{
    static const char* GetTypeString() { return "Single"; }
    T m_Value{};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Value); }
};


// Returns the requested value after a round trip. When the reader finds no converter, `initial`
// comes back, so callers pick an `initial` that differs from the expected result wherever the two
// outcomes could be confused.
template<class Stored, class Requested>
Requested Convert(Stored storedValue, Requested initial, bool swap)
{
    Single<Stored> stored;
    stored.m_Value = storedValue;
    Single<Requested> current;
    current.m_Value = initial;
    if (swap)
        WriteThenReadSafe<true>(stored, current);
    else
        WriteThenReadSafe<false>(stored, current);
    return current.m_Value;
}

TEST_F(SafeBinaryReadTest, ConversionTable)
{
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "big-endian" : "little-endian");
        // The sign is extended before the value is reinterpreted: int8_t -1 is 0xFF and becomes
        // 0xFFFFFFFF, not 0x000000FF.
        EXPECT_EQ(0xFFFFFFFFu, (Convert<int8_t, uint32_t>(-1, 0, swap)));
        EXPECT_EQ(255, (Convert<uint8_t, int32_t>(255, 0, swap)));
        // 256 is 0x100, and narrowing keeps the low byte, 0. Starting from 9 tells this result
        // apart from a field that was not converted.
        EXPECT_EQ(0, (Convert<int32_t, uint8_t>(256, 9, swap)));
        // Conversion to bool tests the whole value against zero. Truncating 256 to one byte first
        // would give false.
        EXPECT_TRUE((Convert<int32_t, bool>(256, false, swap)));
        EXPECT_FALSE((Convert<int32_t, bool>(0, true, swap)));
        EXPECT_EQ(-3, (Convert<int16_t, int64_t>(-3, 0, swap)));
        // An unsigned source is widened with zeros, so 0xFFFFFFFF stays 4294967295 and does not
        // turn into -1.
        EXPECT_EQ(4294967295LL, (Convert<uint32_t, int64_t>(0xFFFFFFFFu, 0, swap)));
        // Narrowing keeps the low 16 bits of the value, 0x3210, in both byte orders. Taking the
        // first two stored bytes instead would yield 0xFEDC for big-endian data.
        EXPECT_EQ(0x3210, (Convert<uint64_t, int16_t>(0xFEDCBA9876543210ULL, 0, swap)));
        EXPECT_EQ(1, (Convert<bool, int32_t>(true, 0, swap)));
        EXPECT_EQ(65535u, (Convert<uint16_t, uint64_t>(65535, 0, swap)));
        EXPECT_EQ(-1, (Convert<int8_t, int16_t>(-1, 0, swap)));
        EXPECT_EQ(7.0f, (Convert<int32_t, float>(7, 0, swap)));
        EXPECT_EQ(2.5, (Convert<float, double>(2.5f, 0, swap)));
        EXPECT_EQ(-0.25f, (Convert<double, float>(-0.25, 0, swap)));
        // No converter from floating point or SInt64 to an integer: the old value stays.
        EXPECT_EQ(123, (Convert<float, int32_t>(2.5f, 123, swap)));
        EXPECT_EQ(5, (Convert<int64_t, int32_t>(9, 5, swap)));
        EXPECT_EQ(6, (Convert<double, uint8_t>(1.0, 6, swap)));
    }
}

struct CameraOld
{
    DECLARE_SERIALIZE(Camera)
    int32_t m_Depth = 0;
    bool isOrtho = false;
};
template<class TransferFunction>
void CameraOld::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Depth);
    // Stored under an explicit name with spaces, which no C++ member can have. CameraNew's
    // `orthographic` can therefore match it only through a registered rename.
    transfer.Transfer(isOrtho, "is ortho graphic");
}

struct CameraNew
{
    DECLARE_SERIALIZE(Camera)
    int32_t m_Depth = -1;
    bool orthographic = false;
};
template<class TransferFunction>
void CameraNew::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Depth);
    TRANSFER(orthographic);
}

// Has the same fields as CameraNew and differs in its type string, so the class name alone decides
// whether the rename applies.
struct LightNew
{
    DECLARE_SERIALIZE(Light)
    int32_t m_Depth = -1;
    bool orthographic = false;
};
template<class TransferFunction>
void LightNew::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Depth);
    TRANSFER(orthographic);
}

TEST_F(SafeBinaryReadTest, RenamedFieldIsFoundThroughItsOldNameInItsClassOnly)
{
    // The global table outlives a test, so it is emptied first. A rename left over from elsewhere
    // would make the read below, which expects no match, succeed.
    GetGlobalAllowNameConversions().Clear();
    CameraOld stored;
    stored.m_Depth = 3;
    stored.isOrtho = true;
    {
        CameraNew before;
        WriteThenReadSafe<false>(stored, before);
        EXPECT_FALSE(before.orthographic);
        EXPECT_EQ(3, before.m_Depth);
    }
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    {
        CameraNew after;
        WriteThenReadSafe<false>(stored, after);
        EXPECT_TRUE(after.orthographic);
    }
    {
        // The stored root type is "Camera", but the reading class asks as "Light": no rename.
        LightNew other;
        LogCapture log;
        WriteThenReadSafe<false>(stored, other);
        EXPECT_FALSE(other.orthographic);
        EXPECT_EQ(3, other.m_Depth);
    }
    GetGlobalAllowNameConversions().Clear();
    {
        AllowNameConversions local;
        RegisterAllowNameConversion(local, "Light", "is ortho graphic", "orthographic");
        LightNew other;
        // The local table is registered for "Light", the name the reading class gives, although
        // the stored root is "Camera". The global table is empty by now, so the match can only
        // come from `local`.
        WriteThenReadSafe<false>(stored, other, &local);
        EXPECT_TRUE(other.orthographic);
    }
}

// A reading class that names its root by a text it does not keep (as a script component names
// its script's class): the text is changed right after the call, before the renamed field is read.
struct RenamedByScriptName
{
    DECLARE_SERIALIZE(MonoBehaviour)
    int32_t m_Depth = -1;
    bool orthographic = false;
};
template<class TransferFunction>
void RenamedByScriptName::Transfer(TransferFunction& transfer)
{
    // The branch is discarded for other transfer types, so the writer and the tree generator need
    // not offer OverrideRootTypeName. The override has to precede the fields, because their
    // renames are looked up under the root's type name.
    if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
    {
        std::string className = "DemoScriptedCamera";
        transfer.OverrideRootTypeName(className.c_str());
        className.assign(className.size(), 'X');
    }
    TRANSFER(m_Depth);
    TRANSFER(orthographic);
}

TEST_F(SafeBinaryReadTest, AnOverriddenRootTypeNameIsTheReadersOwnCopy)
{
    GetGlobalAllowNameConversions().Clear();
    CameraOld stored;
    stored.m_Depth = 5;
    stored.isOrtho = true;
    AllowNameConversions local;
    // Registered under the overriding name, not "MonoBehaviour". Finding the field thus proves
    // both that the override took effect and that its text survived the overwriting of className.
    RegisterAllowNameConversion(local, "DemoScriptedCamera", "is ortho graphic", "orthographic");
    RenamedByScriptName read;
    WriteThenReadSafe<false>(stored, read, &local);
    EXPECT_EQ(5, read.m_Depth);
    EXPECT_TRUE(read.orthographic);
}

// A field of Transform renamed since the file was written, stored by its derived RectTransform.
struct RectTransformOldField
{
    DECLARE_SERIALIZE(RectTransform)
    int32_t m_Depth = -1;
    int32_t m_OldWidth = 0;
};
template<class TransferFunction>
void RectTransformOldField::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Depth);
    TRANSFER(m_OldWidth);
}

// One reader body under several type strings. The name is a template argument because
// GetTypeString is static and has no instance to take it from.
template<const char* kTypeName>
struct WidthReader
{
    static const char* GetTypeString() { return kTypeName; }
    int32_t m_Depth = -1;
    int32_t m_Width = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Depth);
        TRANSFER(m_Width);
    }
};
// A string literal cannot be a template argument of pointer type, so the names are arrays with
// static storage.
constexpr char kRectTransformName[] = "RectTransform";
constexpr char kTransformName[] = "Transform";
constexpr char kGameObjectName[] = "GameObject";

TEST_F(SafeBinaryReadTest, AFieldRenamedInABaseClassIsFoundInItsDerivedClasses)
{
    GetGlobalAllowNameConversions().Clear();
    RegisterAllowNameConversionInDerivedTypes("Transform", "m_OldWidth", "m_Width");
    for (const char* registered : {"Transform", "RectTransform"})
    {
        const AllowNameConversions::NameSet* names = GetGlobalAllowNameConversions().Find(registered, "m_Width");
        // The pointer is asserted before use because Find gives null for a class and field without
        // renames, as the "Component" check below relies on.
        ASSERT_NE(names, nullptr) << registered;
        EXPECT_EQ(names->count("m_OldWidth"), 1u) << registered;
    }
    EXPECT_EQ(GetGlobalAllowNameConversions().Find("Component", "m_Width"), nullptr) << "bases are not renamed";

    RectTransformOldField stored;
    stored.m_Depth = 4;
    stored.m_OldWidth = 120;
    {
        WidthReader<kRectTransformName> derived;
        WriteThenReadSafe<false>(stored, derived);
        EXPECT_EQ(derived.m_Width, 120);
        EXPECT_EQ(derived.m_Depth, 4);
    }
    {
        LogCapture log;  // the stored root names another type
        WidthReader<kTransformName> base;
        WriteThenReadSafe<false>(stored, base);
        EXPECT_EQ(base.m_Width, 120);
    }
    {
        LogCapture log;
        WidthReader<kGameObjectName> unrelated;
        WriteThenReadSafe<false>(stored, unrelated);
        // GameObject received no rename, so m_Width keeps its default of 0, while m_Depth is still
        // found by its unchanged name.
        EXPECT_EQ(unrelated.m_Width, 0);
        EXPECT_EQ(unrelated.m_Depth, 4);
    }
    GetGlobalAllowNameConversions().Clear();
}

struct Entry
{
    DECLARE_SERIALIZE(Entry)
    QorvaStr m_Name;
    int32_t m_Value = 0;
};
template<class TransferFunction>
void Entry::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Value);
}

// Reads stored Entry elements with the fields swapped and one added. The string precedes m_Value
// in storage, so the position of m_Value depends on the length of each element's name.
struct EntryNew
{
    DECLARE_SERIALIZE(Entry)
    int32_t m_Value = -1;
    QorvaStr m_Name;
    int32_t m_Extra = 5;
};
template<class TransferFunction>
void EntryNew::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
    TRANSFER(m_Name);
    TRANSFER(m_Extra);
}

struct EntryList
{
    DECLARE_SERIALIZE(EntryList)
    std::vector<Entry> m_Entries;
    std::map<int32_t, QorvaStr> m_Map;
    std::vector<uint8_t> m_Blob;
    int32_t m_Tail = 0;
};
template<class TransferFunction>
void EntryList::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Entries);
    TRANSFER(m_Map);
    // One path serves both directions: writing sends the current byte count, reading replaces it.
    // The resize must sit between the two calls, so that the destination holds `size` bytes before
    // they are copied in.
    unsigned size = static_cast<unsigned>(m_Blob.size());
    transfer.TransferTypeless(&size, "m_Blob");
    if (transfer.IsReading())
        m_Blob.resize(size);
    transfer.TransferTypelessData(size, m_Blob.empty() ? NULL : m_Blob.data());
    TRANSFER(m_Tail);
}

struct EntryListNew
{
    DECLARE_SERIALIZE(EntryList)
    int32_t m_Tail = 0;
    std::vector<EntryNew> m_Entries;
    std::map<int32_t, QorvaStr> m_Map;
    std::vector<uint8_t> m_Blob;
    std::vector<uint8_t> m_Missing = {9};
};
template<class TransferFunction>
void EntryListNew::Transfer(TransferFunction& transfer)
{
    // Stored last but requested first, so the reader has to get past the entries, map and blob,
    // whose sizes vary, and then go back for them.
    TRANSFER(m_Tail);
    TRANSFER(m_Entries);
    TRANSFER(m_Map);
    unsigned size = 0;
    transfer.TransferTypeless(&size, "m_Blob");
    m_Blob.resize(size);
    transfer.TransferTypelessData(size, m_Blob.empty() ? NULL : m_Blob.data());
    // 77 is a marker: absent data must set the count to 0. If the reader left the variable alone,
    // m_Missing would grow to 77 elements and the test would fail.
    unsigned missing = 77;
    transfer.TransferTypeless(&missing, "m_Missing");
    m_Missing.resize(missing);
}

TEST_F(SafeBinaryReadTest, ArraysOfStructuresWithStringsAreReadElementByElement)
{
    EntryList stored;
    // Names of different lengths, one of them empty, give the elements different sizes. A reader
    // that assumed a fixed stride from the first element would misread the later ones.
    stored.m_Entries = {{"first", 1}, {"", 2}, {"third one", 3}, {"x", 4}};
    stored.m_Map = {{5, "five"}, {6, "six!"}};
    stored.m_Blob = {7, 8, 9};
    stored.m_Tail = 99;
    EntryListNew current;
    LogCapture log;
    WriteThenReadSafe<false>(stored, current);
    ASSERT_EQ(4u, current.m_Entries.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(stored.m_Entries[i].m_Name, current.m_Entries[i].m_Name);
        EXPECT_EQ(stored.m_Entries[i].m_Value, current.m_Entries[i].m_Value);
        // m_Extra is not in the stored elements, so each new element keeps the default from
        // EntryNew.
        EXPECT_EQ(5, current.m_Entries[i].m_Extra);
    }
    EXPECT_EQ(stored.m_Map, current.m_Map);
    EXPECT_EQ(stored.m_Blob, current.m_Blob);
    EXPECT_TRUE(current.m_Missing.empty());  // absent typeless data: byte count 0
    EXPECT_EQ(99, current.m_Tail);
    EXPECT_EQ(0u, log.Count());
}

struct Versioned
{
    DECLARE_SERIALIZE(Versioned)
    int version = 1;
    int32_t m_A = 0;
    bool old2 = false, current = false, smallerOrEqual1 = false;
};
template<class TransferFunction>
void Versioned::Transfer(TransferFunction& transfer)
{
    // Declares the version of the class being transferred. On writing it ends up in the tree; on
    // reading it is what the stored version is compared with by IsCurrentVersion.
    transfer.SetVersion(version);
    old2 = transfer.IsOldVersion(2);
    current = transfer.IsCurrentVersion();
    smallerOrEqual1 = transfer.IsVersionSmallerOrEqual(1);
    TRANSFER(m_A);
}

TEST_F(SafeBinaryReadTest, VersionQueriesAnswerFromTheStoredNode)
{
    Versioned stored;
    stored.version = 2;
    Versioned current;
    current.version = 3;
    WriteThenReadSafe<false>(stored, current);
    // The stored version is 2 and the reading class declares 3: it is old version 2, it is not
    // current, and 2 <= 1 is false.
    EXPECT_TRUE(current.old2);
    EXPECT_FALSE(current.current);
    EXPECT_FALSE(current.smallerOrEqual1);
}

// The write and read steps are spelled out here because the bytes have to be patched between them,
// which WriteThenReadSafe gives no chance to do.
TEST_F(SafeBinaryReadTest, StoredCountsBeyondTheObjectAreRefused)
{
    EntryList stored;
    stored.m_Entries = {{"a", 1}};
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    writer.TransferRoot(stored);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    const int32_t huge = 0x40000000;
    // m_Entries is the first field, so its count occupies the first four bytes. The writer does
    // not swap, so copying the host's own int matches the stored byte order.
    std::memcpy(bytes.data(), &huge, 4);  // the entries' count

    LogCapture log;
    EntryListNew current;
    MemoryStreamReader readerProvider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&readerProvider, 0, bytes.size());
    reader.TransferRoot(current);
    reader.GetCachedReader().EndRead();
    // The count claims 1073741824 elements in a buffer holding one. The vector must stay empty,
    // the failure must stick to the cached reader, and a message must be logged.
    EXPECT_TRUE(current.m_Entries.empty());
    EXPECT_TRUE(reader.GetCachedReader().HasFailed());
    EXPECT_GE(log.CountContaining("is corrupted"), 1u);
}

TEST_F(SafeBinaryReadTest, RootNameMismatchIsLoggedAndReadingGoesOn)
{
    Single<int32_t> stored;
    stored.m_Value = 8;
    TypeTree tree;
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    writer.TransferRoot(stored);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    LogCapture log;
    Single<int32_t> current;
    MemoryStreamReader readerProvider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&readerProvider, 0, bytes.size());
    // Transfer is called directly because TransferRoot takes no name. "NotBase" differs from the
    // tree's root name, yet m_Value below it still matches, so 8 is read and the mismatch is
    // logged exactly once.
    reader.Transfer(current, "NotBase");
    EXPECT_EQ(8, current.m_Value);
    EXPECT_EQ(1u, log.CountContaining("name != m_OldBaseType.Name ()"));
}
}
