/*
 * Checks that a GUIStyle survives the streamed writer and reader in both byte orders, the safe
 * reader that matches fields through a type tree, and the reference remapper. MakeStyle fills a
 * style with telling values, a transfer carries it to a second style, and
 * ExpectSameSerializedFields compares the two. The stream tests also pin exact byte offsets, so
 * reordering or resizing a transferred field breaks them. The old-style structs near the end
 * provide stored data whose fields differ from the current ones.
 */
#include "ScriptSerialization/GUIStyle.h"
#include "Serialization/RemapPPtrTransfer.h"
#include "ValueTransferTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Adds up to 304: a 4-byte name length, eight states of 28 bytes (12 for the background reference,
// 16 for the color), four offsets of 16 and a 12-byte font reference. A non-empty name moves the
// font size back by its padded length.
const size_t kFontSizeOffsetWithEmptyName = 4 + 8 * 28 + 4 * 16 + 12;

class GUIStyleTransferTest : public ::testing::Test
{
protected:
    // The safe reader needs these converters to turn a stored "SInt16" into an int.
    void SetUp() override { RegisterBuiltinSafeBinaryReadConverters(); }
};

// The four booleans are the inverse of their defaults and the reference IDs all differ, so a field
// that is skipped or swapped with a neighbour shows up in a comparison.
GUIStyle MakeStyle()
{
    GUIStyle style;
    style.m_Name = "button";
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        style.GetState(i).m_Background.SetInstanceID(100 + i);
        style.GetState(i).m_TextColor = ColorRGBAf(0.1f * i, 0.5f, 1.0f - 0.1f * i, 0.75f);
    }
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        style.GetOffset(i) = RectOffset{i, 10 + i, 20 + i, -i};
    style.m_Font.SetInstanceID(200);
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 3;
    style.m_ContentOffset = Vector2f(1.5f, -2.5f);
    style.m_FixedWidth = 64.0f;
    style.m_FixedHeight = 16.0f;
    style.m_FontSize = 14;
    style.m_FontStyle = 2;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}

// The clip offset is not compared, because transfers leave it out. The const_cast serves only to
// call GetState and GetOffset; nothing is written through it.
void ExpectSameSerializedFields(const GUIStyle& a, GUIStyle& b)
{
    EXPECT_EQ(a.m_Name, b.m_Name);
    GUIStyle& ca = const_cast<GUIStyle&>(a);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        EXPECT_EQ(ca.GetState(i).m_Background.GetInstanceID(), b.GetState(i).m_Background.GetInstanceID()) << i;
        EXPECT_EQ(ca.GetState(i).m_TextColor, b.GetState(i).m_TextColor) << i;
    }
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        EXPECT_TRUE(ca.GetOffset(i) == b.GetOffset(i)) << i;
    EXPECT_EQ(a.m_Font.GetInstanceID(), b.m_Font.GetInstanceID());
    EXPECT_EQ(a.m_Alignment, b.m_Alignment);
    EXPECT_EQ(a.m_WordWrap, b.m_WordWrap);
    EXPECT_EQ(a.m_RichText, b.m_RichText);
    EXPECT_EQ(a.m_TextClipping, b.m_TextClipping);
    EXPECT_EQ(a.m_ImagePosition, b.m_ImagePosition);
    EXPECT_EQ(a.m_ContentOffset, b.m_ContentOffset);
    EXPECT_EQ(a.m_FixedWidth, b.m_FixedWidth);
    EXPECT_EQ(a.m_FixedHeight, b.m_FixedHeight);
    EXPECT_EQ(a.m_FontSize, b.m_FontSize);
    EXPECT_EQ(a.m_FontStyle, b.m_FontStyle);
    EXPECT_EQ(a.m_StretchWidth, b.m_StretchWidth);
    EXPECT_EQ(a.m_StretchHeight, b.m_StretchHeight);
}

TEST_F(GUIStyleTransferTest, DefaultStyle)
{
    GUIStyle style;
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_FALSE(style.m_WordWrap);
    EXPECT_FALSE(style.m_StretchHeight);
    EXPECT_TRUE(style.m_Name.empty());
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), style.GetState(i).m_TextColor);
        EXPECT_EQ(0, style.GetState(i).m_Background.GetInstanceID());
    }
    EXPECT_EQ(0, style.m_Font.GetInstanceID());
    EXPECT_EQ(0, style.m_FontSize);
}

TEST_F(GUIStyleTransferTest, StreamLayout)
{
    GUIStyle defaults;
    // An empty name costs only its 4-byte length. After the 304 bytes before the font size come 12
    // bytes of integers, 4 of flags and padding, and 28 for the remaining fields: 348.
    EXPECT_EQ(348u, WriteStreamed<false>(defaults).size());
    EXPECT_EQ(348u, WriteStreamed<false>(defaults, 4).size());

    GUIStyle style = MakeStyle();
    style.m_Name = "hello";
    const std::vector<uint8_t> bytes = WriteStreamed<false>(style);
    // The five letters are padded to a multiple of four, so the name takes 4 + 5 + 3 = 12 bytes
    // instead of 4 and everything after it moves by 8.
    ASSERT_EQ(348u + 8, bytes.size());
    const uint8_t nameBytes[12] = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(nameBytes, bytes.data(), 12));
    int32_t values[3];
    std::memcpy(values, bytes.data() + 8 + kFontSizeOffsetWithEmptyName, 12);
    EXPECT_EQ(14, values[0]);  // font size, font style, alignment follow the font reference
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(4, values[2]);
    int32_t background0;
    std::memcpy(&background0, bytes.data() + 12, 4);
    EXPECT_EQ(100, background0);
    const uint8_t flags[4] = {1, 0, 0, 0};  // word wrap, rich text, padding
    EXPECT_EQ(0, std::memcmp(flags, bytes.data() + 8 + kFontSizeOffsetWithEmptyName + 12, 4));
}

TEST_F(GUIStyleTransferTest, ReadersRestoreEveryFieldButTheClipOffset)
{
    GUIStyle style = MakeStyle();
    style.m_ClipOffset = Vector2f(9.0f, 9.0f);
    GUIStyle native;
    // Source and target get different clip offsets, so the check after the read can tell an
    // untouched target from one that was overwritten or reset.
    native.m_ClipOffset = Vector2f(3.0f, 4.0f);
    const std::vector<uint8_t> bytes = WriteStreamed<false>(style);
    // The reader returns the number of bytes it consumed; equality means the whole stream was
    // used.
    EXPECT_EQ(long(bytes.size()), ReadStreamed<false>(bytes, native));
    ExpectSameSerializedFields(style, native);
    EXPECT_EQ(Vector2f(3.0f, 4.0f), native.m_ClipOffset);

    GUIStyle swapped;
    const std::vector<uint8_t> big = WriteStreamed<true>(style);
    EXPECT_EQ(long(big.size()), ReadStreamed<true>(big, swapped));
    ExpectSameSerializedFields(style, swapped);

    // Copying and assigning, unlike a transfer, do carry the clip offset.
    GUIStyle copy(style);
    EXPECT_EQ(Vector2f(9.0f, 9.0f), copy.m_ClipOffset);
    GUIStyle assigned;
    assigned = style;
    ExpectSameSerializedFields(style, assigned);
    EXPECT_EQ(Vector2f(9.0f, 9.0f), assigned.m_ClipOffset);
    assigned = assigned;
    EXPECT_EQ("button", assigned.m_Name);
}

TEST_F(GUIStyleTransferTest, SwappingReaderSwapsIntegersAndReadsBooleanBytesAsTrueOrFalse)
{
    GUIStyle defaults;
    std::vector<uint8_t> bytes = WriteStreamed<true>(defaults);
    // In the swapped stream the low byte of the font size comes last, at offset 307, and the word
    // wrap flag sits at 316, after three 4-byte integers.
    const size_t at = kFontSizeOffsetWithEmptyName;
    EXPECT_EQ(0, bytes[at + 3]);
    bytes[at + 3] = 0x0E;      // font size 00 00 00 0E
    bytes[at + 12] = 2;        // word wrap stored as 2
    GUIStyle style;
    ReadStreamed<true>(bytes, style);
    EXPECT_EQ(14, style.m_FontSize);
    EXPECT_EQ(1, *reinterpret_cast<const uint8_t*>(&style.m_WordWrap));  // any byte but 0 is true
    // The alpha of 1 comes back intact only if floats are swapped as well as integers.
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), style.m_OnFocused.m_TextColor);
}

// A stored name length beyond the data left is refused before the name is allocated.
TEST_F(GUIStyleTransferTest, NameLengthBeyondTheDataIsRefused)
{
    GUIStyle style = MakeStyle();
    // The intact stream is 356 bytes long, so 1000 looks plausible but still runs past the end.
    // The other two are the largest int and a negative number.
    const int32_t lengths[] = {0x7FFFFFFF, -5, 1000};
    for (int32_t length : lengths)
    {
        std::vector<uint8_t> bytes = WriteStreamed<false>(style);
        PutInt32(bytes, 0, length);
        SerializationLogRecorder log;
        GUIStyle native;
        EXPECT_EQ(-1, ReadStreamed<false>(bytes, native)) << length;
        EXPECT_TRUE(native.m_Name.empty());
        // The string must not have been grown before the refusal; a buffer reserved for 1000
        // characters would fail here.
        EXPECT_LT(native.m_Name.capacity(), 100u);
        ASSERT_FALSE(log.messages.empty());
        EXPECT_NE(std::string::npos, log.messages[0].find("is corrupted"));

        // The tree describes an intact style, so only the bad length in the data can make the safe
        // reader fail.
        TypeTree tree;
        GenerateTypeTreeOf(style, tree, 0);
        GUIStyle safe;
        EXPECT_FALSE(ReadSafe(tree, bytes, safe)) << length;
        EXPECT_TRUE(safe.m_Name.empty());
    }
}

// Logs each ID and its flags in call order and answers with the ID plus 1000, so 100 becomes 1100
// and a replaced reference is easy to recognise.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int oldInstanceID, TransferMetaFlags flags) override
    {
        seen.push_back(oldInstanceID);
        metaFlags.push_back(flags);
        return oldInstanceID + 1000;
    }
    std::vector<int> seen;
    std::vector<TransferMetaFlags> metaFlags;
};

TEST_F(GUIStyleTransferTest, RemapperVisitsTheNineReferencesInOrder)
{
    // The functor is asked in both modes, but only with writeBack do its answers replace the IDs
    // stored in the style.
    for (bool writeBack : {false, true})
    {
        GUIStyle style = MakeStyle();
        RecordingFunctor functor;
        RemapPPtrTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        remap.PushMetaFlag(kMetaFollowReference);
        remap.TransferRoot(style);
        // The eight state backgrounds come first and the font last, the same order as in the
        // stream.
        const std::vector<int> expected = {100, 101, 102, 103, 104, 105, 106, 107, 200};
        EXPECT_EQ(expected, functor.seen);
        for (TransferMetaFlags flags : functor.metaFlags)
            EXPECT_EQ(kMetaFollowReference, flags);
        const int shift = writeBack ? 1000 : 0;
        EXPECT_EQ(100 + shift, style.m_Normal.m_Background.GetInstanceID());
        EXPECT_EQ(107 + shift, style.m_OnFocused.m_Background.GetInstanceID());
        EXPECT_EQ(200 + shift, style.m_Font.GetInstanceID());
        EXPECT_EQ(14, style.m_FontSize);
        EXPECT_EQ("button", style.m_Name);
    }
}

// An older stored style: states under another type name, a rect offset without "m_Top", no
// stretch flags, the font size stored as "SInt16".
struct OldState
{
    static const char* GetTypeString() { return "OldState"; }
    InstanceIDReference<Texture2DReferenceKind> m_Background;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Background); }
};
struct OldOffset
{
    static const char* GetTypeString() { return "Offsets"; }
    int32_t m_Left = 7, m_Right = 8, m_Bottom = 9;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Left);
        TRANSFER(m_Right);
        TRANSFER(m_Bottom);
    }
};
// Keeps the type name of the current style but transfers its fields in another order, with the
// name last instead of first. Reading by position would take padding values for the name, so only
// a lookup by field name can work.
struct OldStyle
{
    static const char* GetTypeString() { return "GUIStyle"; }
    QorvaStr m_Name = "old";
    OldState m_Hover;
    OldOffset m_Padding;
    int16_t m_FontSize = 12;
    int32_t m_Alignment = 5;
    Vector2f m_ContentOffset = Vector2f(4.0f, 5.0f);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Padding);
        TRANSFER(m_Alignment);
        TRANSFER(m_Hover);
        TRANSFER(m_FontSize);
        TRANSFER(m_ContentOffset);
        TRANSFER(m_Name);
    }
};

TEST_F(GUIStyleTransferTest, SafeReaderMatchesByNameAndKeepsWhatTheDataLacks)
{
    OldStyle stored;
    stored.m_Hover.m_Background.SetInstanceID(55);
    GUIStyle style;
    ASSERT_TRUE(WriteThenReadSafe(stored, style));
    EXPECT_EQ("old", style.m_Name);
    EXPECT_EQ(55, style.m_Hover.m_Background.GetInstanceID());
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), style.m_Hover.m_TextColor);
    EXPECT_EQ(7, style.m_Padding.m_Left);
    EXPECT_EQ(0, style.m_Padding.m_Top);
    EXPECT_EQ(9, style.m_Padding.m_Bottom);
    EXPECT_EQ(12, style.m_FontSize);  // "SInt16" converted to "int"
    EXPECT_EQ(5, style.m_Alignment);
    EXPECT_EQ(Vector2f(4.0f, 5.0f), style.m_ContentOffset);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_TRUE(style.m_RichText);

    // With matching layouts the safe reader has to restore the same fields as the streamed one.
    GUIStyle full = MakeStyle();
    GUIStyle read;
    ASSERT_TRUE(WriteThenReadSafe(full, read));
    ExpectSameSerializedFields(full, read);
}
}  // namespace
