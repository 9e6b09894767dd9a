/*
 * Checks two ways of moving object state through memory. The BlobWrite tests lay out plain structs
 * and compare exact offsets, padding, pointer widths and sharing of equal data. The ObjectCopy
 * tests stream a test object to bytes and back, or straight into another object, and look at its
 * fields, its awake records and the log. Expected offsets are worked out by hand from the struct
 * sizes, so a change to BlobLeaf or BlobRoot means recalculating them.
 */
#include "ObjectTestSupport.h"
#include "Serialization/BlobWrite.h"
#include "Serialization/ObjectMemoryStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(BlobWrite, AlignAddress)
{
    struct Case { size_t address, alignment, aligned; };
    // Addresses round up to the next multiple: 20 becomes 24, 24 stays, and an alignment of 1
    // changes nothing.
    const Case cases[] = {{0, 8, 0}, {1, 8, 8}, {20, 8, 24}, {24, 8, 24}, {5, 4, 8}, {7, 1, 7}, {17, 16, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(c.aligned, BlobWrite::AlignAddress(c.address, c.alignment)) << c.address << "/" << c.alignment;
}

TEST(BlobWrite, PushAlignsAndZeroFills)
{
    dynamic_array<uint8_t> output(kMemTempAlloc);
    // The blob starts with 20 bytes of 0xAA, so it is not yet aligned to 8 and any byte wrongly
    // left over would not read as zero.
    output.resize_initialized(20, 0xAA);
    BlobWrite blob(output, 0, -2);
    const uint64_t source = 0;
    blob.Push(12, &source, 8);
    // The block begins at 24, the next multiple of 8 after 20, and takes 12 bytes: 24 + 12 = 36.
    // The check below covers the four padding bytes as well.
    ASSERT_EQ(36u, output.size());
    for (size_t i = 20; i < 36; ++i)
        EXPECT_EQ(0, output[i]) << i;
    EXPECT_EQ(24u, blob.GetActiveOffset());
}

TEST(BlobWrite, OffsetPointersInBothWidthsAndByteOrders)
{
    struct Case { int target; uint32_t flags; bool valid; std::vector<uint8_t> stored; };
    // The pointer sits at 16 and its target would go at 40, the end of the root block, so the
    // stored offset is 40 - 16 = 24, counted from the pointer itself. Target 5 uses four bytes and
    // the others eight; a null pointer is stored as zero.
    const Case cases[] = {
        {-2, 0, true, {24, 0, 0, 0, 0, 0, 0, 0}},
        {19, 0, false, {0, 0, 0, 0, 0, 0, 0, 0}},
        {5, kTransferSwapBytes, true, {0, 0, 0, 24}},
        {5, 0, true, {24, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> output(kMemTempAlloc);
        BlobWrite blob(output, c.flags, c.target);
        const uint8_t source[40] = {};
        blob.Push(40, source, 8);
        // Two 8-byte values move the active offset to 16, where the pointer is then written.
        blob.TransferBasicData(*reinterpret_cast<uint64_t*>(output.data()));  // 8 bytes of the block used
        blob.TransferBasicData(*reinterpret_cast<uint64_t*>(output.data() + 8));
        ASSERT_EQ(16u, blob.GetActiveOffset());
        BlobWrite::ReduceCopyData data;
        blob.TransferPtrImpl(c.valid, &data, 8);
        EXPECT_EQ(std::vector<uint8_t>(output.begin() + 16, output.begin() + 16 + c.stored.size()), c.stored) << c.target;
        // A null pointer reports 0xFFFFF in place of a location.
        EXPECT_EQ(c.valid ? 16u : 0xFFFFFu, data.pointerLocation);
    }
}

// Two 32-bit fields make 8 bytes, so an array of two takes 16.
struct BlobLeaf
{
    static const char* GetTypeString() { return "BlobLeaf"; }
    uint32_t a;
    uint32_t b;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};

// Two arrays share one count, and a separate pointer follows them. The count must be transferred
// first, because the offsets the test reads depend on this order.
struct BlobRoot
{
    static const char* GetTypeString() { return "BlobRoot"; }
    uint32_t count = 0;
    BlobLeaf* first = NULL;
    BlobLeaf* second = NULL;
    BlobLeaf* single = NULL;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(count);
        transfer.TransferBlobArray(first, count, "first");
        transfer.TransferBlobArray(second, count, "second");
        transfer.TransferOffsetPtr(single, "single");
    }
};

// Follows a 64-bit offset pointer stored at `at`.
size_t Follow(const dynamic_array<uint8_t>& blob, size_t at)
{
    // Offsets are relative to the field that holds them: 28 stored at 4 leads to 32. Zero means
    // null and is returned as 0.
    int64_t offset;
    std::memcpy(&offset, blob.data() + at, 8);
    return offset == 0 ? 0 : static_cast<size_t>(static_cast<int64_t>(at) + offset);
}

TEST(BlobWrite, IdenticalArraysShareOneCopyWithCopyReduction)
{
    BlobLeaf first[2] = {{1, 2}, {3, 4}};
    BlobLeaf second[2] = {{1, 2}, {3, 4}};
    BlobLeaf single = {9, 8};
    // Without reduction the arrays lie at 32 and 48 and the single leaf at 64, ending at 72. With
    // it the second array reuses the copy at 32, so the leaf moves to 48 and the blob ends at 56.
    for (bool reduce : {false, true})
    {
        BlobRoot root;
        root.count = 2;
        root.first = first;
        root.second = second;
        root.single = &single;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        BlobWrite writer(blob, 0, -2);
        writer.SetReduceCopy(reduce);
        writer.TransferRoot(root);
        // count at 0, the three pointers at 4, 12 and 20; the root block is 32 bytes.
        uint32_t count;
        std::memcpy(&count, blob.data(), 4);
        EXPECT_EQ(2u, count);
        const size_t firstAt = Follow(blob, 4);
        const size_t secondAt = Follow(blob, 12);
        const size_t singleAt = Follow(blob, 20);
        EXPECT_EQ(32u, firstAt);
        EXPECT_EQ(reduce ? firstAt : firstAt + 16, secondAt);
        EXPECT_EQ(reduce ? 48u : 64u, singleAt);
        EXPECT_EQ(reduce ? 56u : 72u, blob.size());
        uint32_t values[4];
        // Reading through the second pointer shows that it leads to the right contents even when
        // shared: values[2] is the `a` of the second leaf.
        std::memcpy(values, blob.data() + secondAt, 16);
        EXPECT_EQ(3u, values[2]);
        std::memcpy(values, blob.data() + singleAt, 8);
        EXPECT_EQ(9u, values[0]);
        EXPECT_EQ(8u, values[1]);
    }
}

TEST(BlobWrite, BuildingTargetQueries)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    struct Case { int target; int asked; bool answer; bool wide; };
    // Asking for -1 matches targets 19 and 5 but not -2. Of these targets, only 5 uses 32-bit
    // offset pointers.
    const Case cases[] = {{-2, -1, false, true}, {19, -1, true, true}, {19, 19, true, true},
                          {19, 5, false, true},  {5, -1, true, false}, {24, -2, false, true}};
    for (const Case& c : cases)
    {
        BlobWrite writer(blob, 0, c.target);
        EXPECT_EQ(c.answer, writer.IsBuildingTargetPlatform(c.asked)) << c.target << " " << c.asked;
        EXPECT_EQ(c.wide, writer.Use64BitOffsetPtr()) << c.target;
        EXPECT_TRUE(writer.IsBlobWrite() && writer.IsWriting() && writer.IsWritingGameReleaseData());
    }
}

TEST(ObjectCopy, StateIsCopiedThroughMemoryBetweenObjectsOfOneClass)
{
    SerializeTestObject* source = NewObject<SerializeTestObject>();
    SerializeTestObject* destination = NewObject<SerializeTestObject>();
    source->m_Value = 77;
    source->m_Text = std::string(300, 'x').c_str();  // crosses the 256-byte blocks
    source->m_Ref.SetInstanceID(-40);
    // Discards the records gathered while the objects were created and set up, so the count below
    // belongs to the copy alone.
    TakeAwakeRecords();
    LogCapture log;
    CopySerializedState(*source, *destination);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(77, destination->m_Value);
    EXPECT_EQ(source->m_Text, destination->m_Text);
    EXPECT_EQ(-40, destination->m_Ref.GetInstanceID());  // memory passes keep instance ids
    const std::vector<AwakeRecord> records = TakeAwakeRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(kDefaultAwakeFromLoad, records[0].mode);

    SerializeTestComponent* other = NewObject<SerializeTestComponent>();
    destination->m_Value = 5;
    // The cast gets a component past the compiler so that the class check at run time is what
    // reports the mismatch.
    CopySerializedState(*source, *reinterpret_cast<Object*>(other));
    EXPECT_EQ(1u, log.CountContaining("Source and Destination Types do not match"));
    DestroySingleObject(source);
    DestroySingleObject(destination);
    DestroySingleObject(other);
}

TEST(ObjectCopy, BytesWrittenAreReadBackExactly)
{
    SerializeTestObject* object = NewObject<SerializeTestObject>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Text lengths that make the stream end inside a block and exactly at a block end.
    for (size_t length : {0u, 10u, 232u, 488u})
    {
        object->m_Text = std::string(length, 'q').c_str();
        WriteObjectToBytes(*object, bytes, kTransferMemoryCopy);
        SerializeTestObject* back = NewObject<SerializeTestObject>();
        LogCapture log;
        ReadObjectFromBytes(*back, bytes, kTransferMemoryCopy);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(object->m_Text, back->m_Text) << length;
        // Writing the result again compares the whole state, including fields that the text check
        // misses. `bytes` is reused between rounds while `again` starts empty, so equality also
        // requires WriteObjectToBytes to discard old contents.
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToBytes(*back, again, kTransferMemoryCopy);
        EXPECT_TRUE(again.size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), again.begin()));
        DestroySingleObject(back);
    }
    DestroySingleObject(object);
}
}
