// The blob rules: in-memory layout, the streamed form in both byte orders, the tolerant reader,
// the type tree, the relocatable image and copies, against Data/Blobs/make_blob_streams.py.
#include "BlobTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace
{
// Target type of the blob's pointers. Its defaults, 7 and 0.5, are not zero, so a
// default-constructed leaf can be told from zero-filled memory; the relocatable-image and
// null-pointer tests compare against these numbers.
struct TestLeaf
{
    uint32_t m_Value = 7;
    float3 m_Position{0.5f, 0.5f, 0.5f};
    static const char* GetTypeString() { return "TestLeaf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Position, "m_Position");
    }
};

// Mixes several blob shapes: arrays of 4-byte, 1-byte and 16-byte elements, an array that stays
// empty, a single pointer and a counted array of pointers. Changing a member also changes the
// golden files, the asserted offsets and the expected type tree.
struct TestRoot
{
    BlobArray<uint32_t> m_Ints;
    BlobArray<bool> m_Flags;
    BlobArray<float3> m_Points;
    BlobArray<int32_t> m_Empty;
    OffsetPtr<TestLeaf> m_Leaf;
    uint32_t m_Tag = 0;
    // Element count of m_Leaves, kept as a member of its own. The pair is transferred as one
    // array, so the count gets no separate node in the type tree.
    uint32_t m_LeafCount = 0;
    OffsetPtr<OffsetPtr<TestLeaf> > m_Leaves;
    static const char* GetTypeString() { return "TestRoot"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order of the stream and of the parts in the image, and
        // the names become the nodes of the type tree.
        TransferBlobArray(m_Ints, "m_Ints", transfer);
        TransferBlobArray(m_Flags, "m_Flags", transfer);
        TransferBlobArray(m_Points, "m_Points", transfer);
        TransferBlobArray(m_Empty, "m_Empty", transfer);
        TransferOffsetPtr(m_Leaf, "m_Leaf", transfer);
        transfer.Transfer(m_Tag, "m_Tag");
        TransferBlobArray(m_LeafCount, m_Leaves, "m_Leaves", transfer);
    }
};

// An older layout of the same type: no int array, no leaf pointer.
struct TestRootOld
{
    BlobArray<bool> m_Flags;
    BlobArray<float3> m_Points;
    BlobArray<int32_t> m_Empty;
    uint32_t m_Tag = 0;
    uint32_t m_LeafCount = 0;
    OffsetPtr<OffsetPtr<TestLeaf> > m_Leaves;
    // Reports the same type string as TestRoot, so a tree generated from this layout describes an
    // older TestRoot and not a different type.
    static const char* GetTypeString() { return "TestRoot"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_Flags, "m_Flags", transfer);
        TransferBlobArray(m_Points, "m_Points", transfer);
        TransferBlobArray(m_Empty, "m_Empty", transfer);
        transfer.Transfer(m_Tag, "m_Tag");
        TransferBlobArray(m_LeafCount, m_Leaves, "m_Leaves", transfer);
    }
};

// A float3 takes 16 bytes in memory but 12 in the stream, so the two golden points fill 32 bytes
// of the image and 24 of the stream.
static_assert(sizeof(float3) == 16 && alignof(float3) == 16 && sizeof(float4) == 16, "16-byte vectors");
// Four 16-byte arrays end at 64, the leaf pointer fills 64 to 72, the tag sits at 72, its count
// neighbour at 76, and the last pointer fills 80 to 88. The image tests read at these offsets.
static_assert(sizeof(TestRoot) == 88 && offsetof(TestRoot, m_Leaf) == 64 && offsetof(TestRoot, m_LeafCount) == 76 &&
                  offsetof(TestRoot, m_Leaves) == 80,
              "the count of a two-member array shares its unit with the member before it");

// A failed ASSERT_NE returns from this helper, not from the calling test, so the two reads below
// never go through a null leaf.
void ExpectLeaf(const TestLeaf* leaf, uint32_t value, float p)
{
    ASSERT_NE(nullptr, leaf);
    EXPECT_EQ(value, leaf->m_Value);
    EXPECT_EQ(p, leaf->m_Position.x);
}

// Reads the golden values through the blob's own pointers. It runs on blobs in one block, on moved
// copies and on blobs spread over chained blocks, so it must not assume where the parts lie.
void ExpectGoldenContent(const TestRoot& root)
{
    ASSERT_EQ(3u, root.m_Ints.size());
    EXPECT_EQ(3u, root.m_Ints[2]);
    ASSERT_EQ(3u, root.m_Flags.size());
    EXPECT_TRUE(root.m_Flags[0]);
    EXPECT_FALSE(root.m_Flags[1]);
    EXPECT_TRUE(root.m_Flags[2]);
    ASSERT_EQ(2u, root.m_Points.size());
    // The last lane of the last point: a wrong element stride would misplace it first.
    EXPECT_EQ(6.0f, root.m_Points[1].z);
    EXPECT_TRUE(root.m_Empty.empty());
    EXPECT_EQ(nullptr, root.m_Empty.data());
    ExpectLeaf(root.m_Leaf.Get(), 11, 7.0f);
    EXPECT_EQ(9.0f, root.m_Leaf->m_Position.z);
    EXPECT_EQ(0xABCDu, root.m_Tag);
    ASSERT_EQ(2u, root.m_LeafCount);
    ExpectLeaf(root.m_Leaves.Get()[0].Get(), 21, 1.0f);
    ExpectLeaf(root.m_Leaves.Get()[1].Get(), 22, 2.0f);
}

TEST(BlobFormat, EveryReaderRebuildsTheImageInOneReservedBlock)
{
    const std::vector<uint8_t> image = BlobTestData("testroot.image.bin");
    ASSERT_EQ(256u, image.size());
    struct Case { const char* file; Backend backend; };
    const Case cases[] = {{"testroot.le.bin", Backend::kStreamed},
                          {"testroot.be.bin", Backend::kStreamedSwapped},
                          {"testroot.le.bin", Backend::kSafe},
                          {"testroot.be.bin", Backend::kSafeSwapped}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> stream = BlobTestData(c.file);
        BlobHolder<TestRoot> holder;
        LogCapture log;
        // Every stored byte must be consumed, so a wrong padding or element size shows up here
        // even if the values happen to match.
        EXPECT_EQ(stream.size(), ReadHolder(holder, stream, c.backend));
        EXPECT_EQ(0u, log.Size());
        ASSERT_NE(nullptr, holder.root);
        EXPECT_EQ(256u, holder.size);
        ExpectGoldenContent(*holder.root);
        // Parts in transfer order at their alignments: the one reserved block is the image.
        ASSERT_EQ(1u, holder.allocator.GetBlockCount());
        ASSERT_EQ(256u, holder.allocator.GetBlockSize(0));
        EXPECT_EQ(256u, holder.allocator.GetUsedBytes());
        // Raw bytes can be compared because pointers hold distances, not addresses; the gaps count
        // too. The root ends at 88, the ints at 100, the bools at 103; the points fill 112 to 144,
        // the leaf 144 to 176, the two pointers 176 to 192, and their leaves end at 256.
        EXPECT_EQ(0, std::memcmp(holder.allocator.GetBlockStart(0), image.data(), image.size()));
        EXPECT_EQ(image, BlobImage(*holder.root));
    }
}

TEST(BlobFormat, StreamedWriteGivesTheScriptsBytesInBothOrders)
{
    BlobHolder<TestRoot> holder;
    ReadHolder(holder, BlobTestData("testroot.le.bin"), Backend::kStreamed);
    ASSERT_NE(nullptr, holder.root);
    EXPECT_EQ(BlobTestData("testroot.le.bin"), WriteHolder<false>(holder));
    EXPECT_EQ(BlobTestData("testroot.be.bin"), WriteHolder<true>(holder));
    // The three bools are followed by one padding byte; the float3 elements take 12 bytes each.
    const std::vector<uint8_t> bytes = WriteHolder<false>(holder);
    // Byte 20 is the count of the bools: 4 bytes of root size, 4 of int count and 12 of ints come
    // before it. The count of the points follows the padding at 28.
    EXPECT_EQ(std::vector<uint8_t>({3, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0}), std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 32));
    // Two points of 12 bytes end at 32 + 24 = 56. The count 0 takes four bytes and adds no
    // elements, so the leaf's value 11 starts at 60.
    EXPECT_EQ(0u, bytes[32 + 24]);  // the empty array: its count, then the leaf
    EXPECT_EQ(11u, bytes[32 + 28]);
}

TEST(BlobFormat, AMovedCopyReadsTheSame)
{
    BlobHolder<TestRoot> holder;
    ReadHolder(holder, BlobTestData("testroot.le.bin"), Backend::kStreamed);
    ASSERT_NE(nullptr, holder.root);
    HeapRuntimeAllocator heap(kMemAnimation);
    size_t size = 0;
    TestRoot* copy = CopyBlob(*holder.root, heap, size);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(256u, size);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(copy) % 16);
    // Moved again with a plain byte copy into a buffer at another address.
    void* moved = heap.Allocate(size, 16);
    std::memcpy(moved, copy, size);
    // Overwrites the first copy before it is freed, so a pointer that still led into it would give
    // wrong values instead of passing by luck.
    std::memset(static_cast<void*>(copy), 0xEE, size);
    heap.Deallocate(copy);
    ExpectGoldenContent(*static_cast<TestRoot*>(moved));
    EXPECT_EQ(BlobTestData("testroot.image.bin"), BlobImage(*static_cast<TestRoot*>(moved)));
    // All parts lie in the one block, so a single call releases the whole blob.
    heap.Deallocate(moved);
}

TEST(BlobFormat, RelocatableImageOfNullAndSetPointers)
{
    BlobAllocator allocator;
    TestRoot* root = allocator.Construct<TestRoot>();
    std::vector<uint8_t> image = BlobImage(*root);
    // Null pointers write offset 0 and append nothing.
    EXPECT_EQ(88u, image.size());
    EXPECT_EQ(std::vector<uint8_t>(88, 0), image);
    TestLeaf* leaf = allocator.Construct<TestLeaf>();
    root->m_Leaf.Set(leaf);
    image = BlobImage(*root);
    // The root ends at 88, and the leaf needs an alignment of 16, so it starts at 96 and takes 32
    // bytes.
    ASSERT_EQ(96u + 32u, image.size());
    int64_t offset = 0;
    // m_Leaf lies at 64 and stores a distance from its own address: 96 - 64 = 32.
    std::memcpy(&offset, image.data() + 64, 8);
    EXPECT_EQ(96 - 64, offset);  // the distance to the first byte of the next block (at 16)
    uint32_t value = 0;
    std::memcpy(&value, image.data() + 96, 4);
    EXPECT_EQ(7u, value);
    float lanes[4];
    // Inside the leaf the value takes 4 bytes and the position is aligned to 16, hence 96 + 16 =
    // 112.
    std::memcpy(lanes, image.data() + 112, 16);
    EXPECT_EQ(0.5f, lanes[2]);
}

TEST(BlobFormat, ANullPointerIsWrittenAsADefaultTarget)
{
    BlobHolder<TestRoot> holder;
    holder.root = holder.allocator.Construct<TestRoot>();
    const std::vector<uint8_t> bytes = WriteHolder<false>(holder);
    ASSERT_NE(nullptr, holder.root->m_Leaf.Get());  // the writer stored the default it wrote
    BlobHolder<TestRoot> back;
    ReadHolder(back, bytes, Backend::kStreamed);
    ASSERT_NE(nullptr, back.root);
    // 7 and 0.5 are the initialisers of TestLeaf, so a null pointer does not survive a round trip
    // as null.
    ExpectLeaf(back.root->m_Leaf.Get(), 7, 0.5f);
    // The counted array differs from the single pointer: with count 0 nothing is made up for it,
    // and it comes back null.
    EXPECT_EQ(0u, back.root->m_LeafCount);
    EXPECT_EQ(nullptr, back.root->m_Leaves.Get());
}

TEST(BlobFormat, TolerantReaderLeavesMembersTheStoredTreeLacks)
{
    TypeTree oldTree;
    MakeHolderTree<TestRootOld>(oldTree);
    const std::vector<uint8_t> stream = BlobTestData("testroot-old.le.bin");
    BlobHolder<TestRoot> holder;
    LogCapture log;
    // The old tree describes the bytes, while the holder has the current layout; members are
    // matched by name, so the int array missing at the front does not shift the rest.
    ReadHolder(holder, stream, Backend::kSafe, &oldTree);
    ASSERT_NE(nullptr, holder.root);
    // A member absent from the tree keeps its constructed state. No default leaf is created here,
    // unlike when a null pointer is written.
    EXPECT_EQ(nullptr, holder.root->m_Leaf.Get());
    EXPECT_TRUE(holder.root->m_Ints.empty());
    EXPECT_EQ(0xABCDu, holder.root->m_Tag);
    ASSERT_EQ(2u, holder.root->m_LeafCount);
    ExpectLeaf(holder.root->m_Leaves.Get()[1].Get(), 22, 2.0f);
    EXPECT_EQ(3u, holder.root->m_Flags.size());
}

TEST(BlobFormat, TypeTreeShapes)
{
    TypeTree tree;
    MakeHolderTree<TestRoot>(tree);
    std::vector<std::string> lines;
    // A std::function, because the lambda calls itself through the captured variable.
    std::function<void(const TypeTreeIterator&, int)> walk = [&](const TypeTreeIterator& node, int depth) {
        std::string line = std::string(size_t(depth) * 2, ' ') + node.Name() + " " + node.Type();
        if (node.GetNode()->m_MetaFlag & kMetaAlignAfter)
            line += " align";
        lines.push_back(line);
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            walk(child, depth + 1);
    };
    walk(tree.Root(), 0);
    // The bool array is the one marked align, as its bytes may end off a 4-byte boundary. A
    // pointer appears as an OffsetPtr node with its target inline under "data".
    const std::vector<std::string> expected = {
        "Base BlobHolder", "  m_RootSize unsigned int", "  m_Root TestRoot",
        "    m_Ints vector", "      Array Array", "        size int", "        data unsigned int",
        "    m_Flags vector align", "      Array Array", "        size int", "        data bool",
        "    m_Points vector", "      Array Array", "        size int", "        data float3",
        "          x float", "          y float", "          z float",
        "    m_Empty vector", "      Array Array", "        size int", "        data int",
        "    m_Leaf OffsetPtr", "      data TestLeaf", "        m_Value unsigned int", "        m_Position float3",
        "          x float", "          y float", "          z float",
        "    m_Tag unsigned int",
        "    m_Leaves vector", "      Array Array", "        size int", "        data OffsetPtr", "          data TestLeaf",
        "            m_Value unsigned int", "            m_Position float3", "              x float", "              y float",
        "              z float"};
    EXPECT_EQ(expected, lines);
}

TEST(BlobFormat, CountsBeyondTheStoredBytesFailTheReadBeforeAnyAllocation)
{
    struct Case { Backend backend; size_t at; uint32_t count; };
    // Offset 4 holds the int count and 20 the bool count. With 116 bytes in the stream, 108 follow
    // the int count, enough for 27 ints; 28 is the smallest count that must fail. 0xFFFFFFFF times
    // 4 would wrap in 32 bits.
    const Case cases[] = {{Backend::kStreamed, 4, 0x10000000u}, {Backend::kStreamed, 4, 0xFFFFFFFFu},
                          {Backend::kSafe, 4, 0x10000000u},     {Backend::kStreamed, 4, 28u},
                          {Backend::kSafe, 20, 0x7FFFFFFFu}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::vector<uint8_t> stream = BlobTestData("testroot.le.bin");
        std::memcpy(stream.data() + c.at, &c.count, 4);
        BlobHolder<TestRoot> holder;
        LogCapture log;
        ReadHolder(holder, stream, c.backend);
        EXPECT_EQ(1u, log.Count("corrupted"));
        ASSERT_NE(nullptr, holder.root);
        EXPECT_TRUE(c.at == 4 ? holder.root->m_Ints.empty() : holder.root->m_Flags.empty());
        // The cast gives both branches of the conditional a common type, as the arrays return
        // pointers to different element types.
        EXPECT_EQ(nullptr, c.at == 4 ? static_cast<void*>(holder.root->m_Ints.data()) : holder.root->m_Flags.data());
        // The small bound shows that no memory was taken for the claimed count.
        EXPECT_LE(holder.allocator.GetUsedBytes(), 4096u);
    }
}

TEST(BlobFormat, StoredSizeReservesAtMostTheStreamAndShortReservationsChain)
{
    struct Case { uint32_t storedSize; size_t firstBlock; };
    // After the 4-byte size, 112 of the 116 bytes remain, and they cap the huge claim. Size 0
    // reserves nothing, so the first allocation opens a minimum block. A block of 100 holds
    // exactly the root (88) and the ints (12); the bools go to a new one.
    const Case cases[] = {{0xF0000000u, 112u * kBlobReserveBytesPerStreamByte}, {0u, BlobAllocator::kMinimumBlockSize}, {100u, 100u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.storedSize);
        std::vector<uint8_t> stream = BlobTestData("testroot.le.bin");
        std::memcpy(stream.data(), &c.storedSize, 4);
        BlobHolder<TestRoot> holder;
        ReadHolder(holder, stream, Backend::kStreamed);
        ASSERT_NE(nullptr, holder.root);
        ASSERT_LE(1u, holder.allocator.GetBlockCount());
        EXPECT_EQ(c.firstBlock, holder.allocator.GetBlockSize(0));
        // Wherever the parts went, the blob reads the same and copies to the same image.
        ExpectGoldenContent(*holder.root);
        EXPECT_EQ(BlobTestData("testroot.image.bin"), BlobImage(*holder.root));
        // The holder keeps the size as stored, even where the reservation was capped.
        EXPECT_EQ(c.storedSize, holder.size);
    }
}

TEST(BlobAllocator, AlignsInsideBlocksAndChainsNewOnes)
{
    BlobAllocator allocator;
    allocator.Reserve(0);
    EXPECT_EQ(0u, allocator.GetBlockCount());
    allocator.Reserve(40);
    // Three bytes end at 3, so the next part rounds up to 8 and ends at 16, where the third fits
    // without a gap and ends at 32.
    uint8_t* a = static_cast<uint8_t*>(allocator.Allocate(3, 1));
    uint8_t* b = static_cast<uint8_t*>(allocator.Allocate(8, 8));
    uint8_t* c = static_cast<uint8_t*>(allocator.Allocate(16, 16));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
    EXPECT_EQ(a + 8, b);
    EXPECT_EQ(a + 16, c);
    EXPECT_EQ(1u, allocator.GetBlockCount());
    uint8_t* d = static_cast<uint8_t*>(allocator.Allocate(16, 4));  // 32 + 16 > 40: a new block
    EXPECT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(BlobAllocator::kMinimumBlockSize, allocator.GetBlockSize(1));
    EXPECT_EQ(allocator.GetBlockStart(1), d);
    // A request above the minimum block size gets a block of exactly its own size.
    allocator.Allocate(10000, 16);
    EXPECT_EQ(10000u, allocator.GetBlockSize(2));
    // An alignment of 32 is refused with null.
    EXPECT_EQ(nullptr, allocator.Allocate(8, 32));
    // Fresh memory reads as zero, which the byte comparison of images, gaps included, relies on.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, d[i]);
    allocator.FreeAll();
    EXPECT_EQ(0u, allocator.GetBlockCount());
}
}  // namespace
