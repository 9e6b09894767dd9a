/*
 * Checks how a hash, vectors, a quaternion and object references are stored and read back. Values
 * go through Stream into a byte array, then either through ReadBack, which expects exactly the
 * layout written, or through ReadSafe, which is guided by a type tree and so allows the stored and
 * the current type to differ. For the differing cases, plain structures imitate a stored form and
 * share their field names with the type that reads them. Fields the stored form lacks are expected
 * to keep the value they had before the read.
 */
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferPPtr.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The bytes carry no mark of their order, so a reader must be given the same kSwap. FinishWriting
// ends the cached write before the array is returned.
template<bool kSwap, class T>
dynamic_array<uint8_t> Stream(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<kSwap> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    writer.TransferRoot(value);
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

// The result of EndRead is dropped, so a caller learns of a bad read from the values alone. The
// flags go to the reader's Init unchanged.
template<bool kSwap, class T>
void ReadBack(const dynamic_array<uint8_t>& bytes, T& value, uint32_t flags = 0)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(flags).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(value);
    reader.GetCachedReader().EndRead();
}

// Writes one type and reads the bytes into another. Members of the current object that find no
// stored counterpart are left alone, so the caller can preset them to see what was touched.
template<class Stored, class Current>
void ReadSafe(Stored& stored, Current& current)
{
    TypeTree tree;
    // The tree has to describe the bytes, so it is generated from the stored type and not from the
    // one being read.
    GenerateTypeTreeOf(stored, tree, 0);
    dynamic_array<uint8_t> bytes = Stream<false>(stored);
    MemoryStreamReader provider(bytes);
    SafeBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(current);
    reader.GetCachedReader().EndRead();
}

struct Shared
{
    static const char* GetTypeString() { return "Shared"; }
    Hash128 m_Hash;
    Vector2f m_V2;
    Vector3f m_V3;
    Quaternionf m_Rotation;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Hash);
        TRANSFER(m_V2);
        TRANSFER(m_V3);
        TRANSFER(m_Rotation);
    }
};

TEST(SharedValueTypes, StreamedFormsInBothByteOrders)
{
    Shared value;
    // Gives 0x00, 0x11, 0x22 up to 0xFF (15 * 17 = 255): sixteen different bytes, so any
    // reordering of the hash shows.
    for (int i = 0; i < 16; ++i)
        value.m_Hash.hashData.bytes[i] = static_cast<uint8_t>(i * 17);
    value.m_V2 = Vector2f(1.5f, -2.0f);
    value.m_V3 = Vector3f(3.0f, 4.0f, 5.25f);
    value.m_Rotation = Quaternionf(0.5f, 0.25f, -0.5f, 0.75f);
    const dynamic_array<uint8_t> little = Stream<false>(value);
    const dynamic_array<uint8_t> big = Stream<true>(value);
    ASSERT_EQ(16u + 8 + 12 + 16, little.size());  // no alignment after any of them
    // The hash's bytes are the same in both orders; the floats are swapped.
    EXPECT_TRUE(std::equal(little.begin(), little.begin() + 16, big.begin()));
    // The first float, m_V2.x, starts right after the 16 hash bytes. 1.5f is 0x3FC00000, so its
    // lowest byte is at offset 16 in one order and at 16 + 3 = 19 in the other.
    EXPECT_EQ(little[16], big[19]);
    Shared fromLittle, fromBig;
    ReadBack<false>(little, fromLittle);
    ReadBack<true>(big, fromBig);
    // The last component of each value is compared, since a wrong size or offset earlier in the
    // stream would shift it.
    for (const Shared* back : {&fromLittle, &fromBig})
    {
        EXPECT_EQ(0, std::memcmp(value.m_Hash.hashData.bytes, back->m_Hash.hashData.bytes, 16));
        EXPECT_EQ(-2.0f, back->m_V2.y);
        EXPECT_EQ(5.25f, back->m_V3.z);
        EXPECT_EQ(0.75f, back->m_Rotation.w);
    }
    TypeTree tree;
    GenerateTypeTreeOf(value, tree, 0);
    const TypeTreeIterator hash = tree.Root().FindChildByPath("m_Hash");
    EXPECT_STREQ("Hash128", hash.Type());
    EXPECT_EQ(16, hash.GetNode()->m_ByteSize);
    // The hash is described as sixteen single bytes, with 15 the last index; single bytes have no
    // order to swap.
    EXPECT_STREQ("UInt8", hash.FindChildByPath("bytes[15]").Type());
    EXPECT_EQ(16, tree.Root().FindChildByPath("m_Rotation").GetNode()->m_ByteSize);
}

// Stored rotations of other shapes, read as Quaternionf.
struct RotationAsFloats
{
    static const char* GetTypeString() { return "Holder"; }
    struct Stored
    {
        // Neither this name nor the type of w matches a quaternion, so the fields have to be found
        // by their own names.
        static const char* GetTypeString() { return "SomethingElse"; }
        float x = 1, y = 2, z = 3;
        int32_t w = 4;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(x);
            TRANSFER(y);
            TRANSFER(z);
            TRANSFER(w);
        }
    } m_Rotation;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Rotation); }
};
// The opposite case: the type name is that of a quaternion, but the layout is one field short.
struct RotationWithoutW
{
    static const char* GetTypeString() { return "Holder"; }
    struct Stored
    {
        static const char* GetTypeString() { return "Quaternionf"; }
        float x = 1, y = 2, z = 3;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TRANSFER(x);
            TRANSFER(y);
            TRANSFER(z);
        }
    } m_Rotation;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Rotation); }
};
struct NoRotation
{
    static const char* GetTypeString() { return "Holder"; }
    int32_t m_Other = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Other); }
};
struct CurrentRotation
{
    static const char* GetTypeString() { return "Holder"; }
    // No stored structure here holds a 9, so a 9 after the read means the component was not
    // written.
    Quaternionf m_Rotation = Quaternionf(9, 9, 9, 9);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Rotation); }
};

TEST(SharedValueTypes, QuaternionsAreReadWhateverTheStoredTypeName)
{
    // Needed for the first case, where the stored int32_t w has to become a float.
    RegisterBuiltinSafeBinaryReadConverters();
    {
        RotationAsFloats stored;
        CurrentRotation current;
        ReadSafe(stored, current);
        EXPECT_EQ(1.0f, current.m_Rotation.x);
        EXPECT_EQ(3.0f, current.m_Rotation.z);
        EXPECT_EQ(4.0f, current.m_Rotation.w);  // "w" stored as int, converted
    }
    {
        RotationWithoutW stored;
        CurrentRotation current;
        ReadSafe(stored, current);
        EXPECT_EQ(2.0f, current.m_Rotation.y);
        // The stored form has no w, so the preset value stays while x, y and z are replaced.
        EXPECT_EQ(9.0f, current.m_Rotation.w);
    }
    {
        // Here the whole field is missing, and the quaternion keeps all its presets.
        NoRotation stored;
        CurrentRotation current;
        ReadSafe(stored, current);
        EXPECT_EQ(9.0f, current.m_Rotation.x);
        EXPECT_EQ(9.0f, current.m_Rotation.w);
    }
    SafeBinaryRead::CleanupConverterTable();
}

struct References
{
    static const char* GetTypeString() { return "References"; }
    PPtr<Object> m_Single;
    std::vector<PPtr<Object> > m_Many;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Single);
        TRANSFER(m_Many);
    }
};
// Spells out the two numbers of a reference under the name of another class than the PPtr<Object>
// that reads it, so the type names differ.
struct StoredReference
{
    static const char* GetTypeString() { return "PPtr<GameObject>"; }
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FileID);
        TRANSFER(m_PathID);
    }
};
// Uses the type name and field names of References, so the difference lies in the references
// themselves.
struct StoredReferences
{
    static const char* GetTypeString() { return "References"; }
    StoredReference m_Single;
    std::vector<StoredReference> m_Many;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Single);
        TRANSFER(m_Many);
    }
};

TEST(SharedValueTypes, ReferencesInMemoryPassesAndOfOtherStoredClasses)
{
    // A memory pass keeps the instance id in the file id's place and ignores the path id.
    StoredReferences stored;
    stored.m_Single.m_FileID = -30;
    stored.m_Single.m_PathID = 0x123456789LL;
    for (int i = 0; i < 3; ++i)
    {
        StoredReference element;
        // The ids are -100, -102 and -104. As they differ, an element read from the wrong place is
        // noticed.
        element.m_FileID = -100 - 2 * i;
        // Ignored as a value, but its bytes must still be consumed, or the next element would
        // start in the middle of this one.
        element.m_PathID = 77;
        stored.m_Many.push_back(element);
    }
    dynamic_array<uint8_t> bytes = Stream<false>(stored);
    References streamed;
    ReadBack<false>(bytes, streamed);
    EXPECT_EQ(-30, streamed.m_Single.GetInstanceID());
    ASSERT_EQ(3u, streamed.m_Many.size());
    EXPECT_EQ(-104, streamed.m_Many[2].GetInstanceID());

    // Stored as references to another class: read element by element through the field lookup.
    References safe;
    ReadSafe(stored, safe);
    EXPECT_EQ(-30, safe.m_Single.GetInstanceID());
    ASSERT_EQ(3u, safe.m_Many.size());
    EXPECT_EQ(-102, safe.m_Many[1].GetInstanceID());

    StoredReferences empty;
    References none;
    // The target starts with one element, so the test shows that a stored count of 0 empties the
    // vector and does not leave old contents behind.
    none.m_Many.push_back(PPtr<Object>::FromInstanceID(5));
    ReadSafe(empty, none);
    EXPECT_TRUE(none.m_Many.empty());
}
}
