#include "Foundation/Memory/Tlsf.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
// The small block operations are inlined into the allocation and release paths.
#define QORVA_TLSF_INLINE inline __attribute__((always_inline))

const int kAlignSizeLog2 = 3;
const size_t kAlignSize = (size_t)1 << kAlignSizeLog2;
const int kSlIndexCountLog2 = 5;
const int kSlIndexCount = 1 << kSlIndexCountLog2;
const int kFlIndexMax = 32;
const int kFlIndexShift = kSlIndexCountLog2 + kAlignSizeLog2;
const int kFlIndexCount = kFlIndexMax - kFlIndexShift + 1;
const size_t kSmallBlockSize = (size_t)1 << kFlIndexShift;

// A block: the previous physical block (stored in the last word of that block, valid only while it
// is free), the size with two flag bits, and the free-list links (used only while free).
struct BlockHeader
{
    BlockHeader* prevPhys;
    size_t size;
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

const size_t kFreeBit = 1;
const size_t kPrevFreeBit = 2;
// A used block eight bytes larger than its request, so that the block behind it starts 16-byte
// aligned (the header is one word, so a block whose size is a multiple of 16 would leave the next
// one misaligned, and each 16-byte aligned request would split a leading gap off it). The block's
// size as reported leaves the padding out.
const size_t kPaddedBit = 4;
const size_t kFlagBits = kFreeBit | kPrevFreeBit | kPaddedBit;
const size_t kPadding = 8;
const size_t kBlockHeaderOverhead = sizeof(size_t);
const size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
const size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
const size_t kBlockSizeMax = (size_t)1 << kFlIndexMax;

struct Control
{
    BlockHeader blockNull;
    unsigned int flBitmap;
    unsigned int slBitmap[kFlIndexCount];
    BlockHeader* blocks[kFlIndexCount][kSlIndexCount];
};
static_assert(sizeof(Control) == kTlsfControlSize, "control structure size");
static_assert(kBlockSizeMin == kTlsfBlockSizeMin, "minimum block size");
static_assert(kFlagBits == kTlsfSizeFlagBits && kPaddedBit == kTlsfPaddedBit && kPadding == kTlsfPadding, "size word of TlsfBlockSize");
static_assert(kBlockStartOffset == sizeof(size_t) * 2 && offsetof(BlockHeader, size) == sizeof(size_t), "size word just before the block");

// The highest set bit of a size that is not zero (every size the mapping sees past the small range).
QORVA_TLSF_INLINE int FlsNonZero(size_t size) { return 63 - __builtin_clzll((unsigned long long)size); }

// The size word is read and written as a relaxed atomic (a plain move on this hardware): a thread
// that owns a block may read its size without the pool's lock while the pool's owner changes the
// word's flag bits for the neighbouring block under it.
QORVA_TLSF_INLINE size_t SizeWord(const BlockHeader* b) { return __atomic_load_n(&b->size, __ATOMIC_RELAXED); }
QORVA_TLSF_INLINE void SetSizeWord(BlockHeader* b, size_t word) { __atomic_store_n(&b->size, word, __ATOMIC_RELAXED); }
QORVA_TLSF_INLINE size_t BlockSize(const BlockHeader* b) { return SizeWord(b) & ~kFlagBits; }
// Sets the size and clears the padding mark.
QORVA_TLSF_INLINE void BlockSetSize(BlockHeader* b, size_t size) { SetSizeWord(b, size | (SizeWord(b) & (kFreeBit | kPrevFreeBit))); }
QORVA_TLSF_INLINE void BlockClearPadded(BlockHeader* b) { SetSizeWord(b, SizeWord(b) & ~kPaddedBit); }
QORVA_TLSF_INLINE void BlockSetPadded(BlockHeader* b) { SetSizeWord(b, SizeWord(b) | kPaddedBit); }
QORVA_TLSF_INLINE size_t BlockUsedSize(const BlockHeader* b)
{
    const size_t word = SizeWord(b);
    return (word & ~kFlagBits) - ((word & kPaddedBit) ? kPadding : 0);
}
bool BlockIsLast(const BlockHeader* b) { return BlockSize(b) == 0; }
QORVA_TLSF_INLINE bool BlockIsFree(const BlockHeader* b) { return (SizeWord(b) & kFreeBit) != 0; }
QORVA_TLSF_INLINE void BlockSetFree(BlockHeader* b) { SetSizeWord(b, SizeWord(b) | kFreeBit); }
QORVA_TLSF_INLINE void BlockSetUsed(BlockHeader* b) { SetSizeWord(b, SizeWord(b) & ~kFreeBit); }
QORVA_TLSF_INLINE bool BlockIsPrevFree(const BlockHeader* b) { return (SizeWord(b) & kPrevFreeBit) != 0; }
QORVA_TLSF_INLINE void BlockSetPrevFree(BlockHeader* b) { SetSizeWord(b, SizeWord(b) | kPrevFreeBit); }
QORVA_TLSF_INLINE void BlockSetPrevUsed(BlockHeader* b) { SetSizeWord(b, SizeWord(b) & ~kPrevFreeBit); }

QORVA_TLSF_INLINE BlockHeader* BlockFromPtr(const void* ptr) { return (BlockHeader*)((char*)ptr - kBlockStartOffset); }
QORVA_TLSF_INLINE void* BlockToPtr(const BlockHeader* b) { return (void*)((char*)b + kBlockStartOffset); }
QORVA_TLSF_INLINE BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset) { return (BlockHeader*)((char*)ptr + offset); }
QORVA_TLSF_INLINE BlockHeader* BlockPrev(const BlockHeader* b) { return b->prevPhys; }
QORVA_TLSF_INLINE BlockHeader* BlockNext(const BlockHeader* b)
{
    return OffsetToBlock(BlockToPtr(b), (ptrdiff_t)(BlockSize(b) - kBlockHeaderOverhead));
}
QORVA_TLSF_INLINE BlockHeader* BlockLinkNext(BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    next->prevPhys = b;
    return next;
}
QORVA_TLSF_INLINE void BlockMarkAsFree(BlockHeader* b)
{
    BlockHeader* next = BlockLinkNext(b);
    BlockSetPrevFree(next);
    BlockSetFree(b);
}
QORVA_TLSF_INLINE void BlockMarkAsUsed(BlockHeader* b)
{
    BlockHeader* next = BlockNext(b);
    BlockSetPrevUsed(next);
    BlockSetUsed(b);
}

QORVA_TLSF_INLINE size_t AlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
size_t AlignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
char* AlignPtr(const void* ptr, size_t align)
{
    return (char*)(((uintptr_t)ptr + (align - 1)) & ~(uintptr_t)(align - 1));
}

QORVA_TLSF_INLINE size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0 || size >= kBlockSizeMax)
        return 0;
    const size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned > kBlockSizeMin ? aligned : kBlockSizeMin;
}

QORVA_TLSF_INLINE void MappingInsert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = (int)(size / (kSmallBlockSize / kSlIndexCount));
    }
    else
    {
        fl = FlsNonZero(size);
        sl = (int)(size >> (fl - kSlIndexCountLog2)) ^ (1 << kSlIndexCountLog2);
        fl -= (kFlIndexShift - 1);
    }
    *fli = fl;
    *sli = sl;
}

QORVA_TLSF_INLINE void MappingSearch(size_t size, int* fli, int* sli)
{
    if (size >= kSmallBlockSize)
        size += ((size_t)1 << (FlsNonZero(size) - kSlIndexCountLog2)) - 1;
    MappingInsert(size, fli, sli);
}

// fl is below kFlIndexCount (the caller checks), so fl + 1 is a valid shift. A first-level bit is
// only set while its second-level map has a bit, so the maps scanned here are not empty.
QORVA_TLSF_INLINE BlockHeader* SearchSuitableBlock(Control* control, int* fli, int* sli)
{
    int fl = *fli;
    unsigned int slMap = control->slBitmap[fl] & (~0u << *sli);
    if (!slMap)
    {
        const unsigned int flMap = control->flBitmap & (~0u << (fl + 1));
        if (!flMap)
            return nullptr;
        fl = __builtin_ctz(flMap);
        *fli = fl;
        slMap = control->slBitmap[fl];
    }
    const int sl = __builtin_ctz(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

QORVA_TLSF_INLINE void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        if (next == &control->blockNull)
        {
            control->slBitmap[fl] &= ~(1u << sl);
            if (!control->slBitmap[fl])
                control->flBitmap &= ~(1u << fl);
        }
    }
}

// A list head is only read while its bitmap bit is set (an empty list's head is never read, so a
// new pool does not write its 800 heads).
QORVA_TLSF_INLINE void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    const unsigned int slMap = control->slBitmap[fl];
    BlockHeader* current = (slMap & (1u << sl)) != 0 ? control->blocks[fl][sl] : &control->blockNull;
    block->nextFree = current;
    block->prevFree = &control->blockNull;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->flBitmap |= 1u << fl;
    control->slBitmap[fl] = slMap | (1u << sl);
}

void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

QORVA_TLSF_INLINE bool BlockCanSplit(const BlockHeader* block, size_t size) { return BlockSize(block) >= sizeof(BlockHeader) + size; }

QORVA_TLSF_INLINE BlockHeader* BlockSplit(BlockHeader* block, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), (ptrdiff_t)(size - kBlockHeaderOverhead));
    const size_t remainSize = BlockSize(block) - (size + kBlockHeaderOverhead);
    SetSizeWord(remaining, remainSize);
    BlockSetSize(block, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

QORVA_TLSF_INLINE BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* block)
{
    SetSizeWord(prev, SizeWord(prev) + BlockSize(block) + kBlockHeaderOverhead);
    BlockLinkNext(prev);
    return prev;
}

BlockHeader* BlockMergePrev(Control* control, BlockHeader* block)
{
    if (BlockIsPrevFree(block))
    {
        BlockHeader* prev = BlockPrev(block);
        BlockRemove(control, prev);
        block = BlockAbsorb(prev, block);
    }
    return block;
}

BlockHeader* BlockMergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    if (BlockIsFree(next))
    {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

void BlockTrimFree(Control* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        BlockHeader* remaining = BlockSplit(block, size);
        BlockLinkNext(block);
        BlockSetPrevFree(remaining);
        BlockInsert(control, remaining);
    }
}

// The size a used block of `size` bytes is split at: padded when the block behind it would
// otherwise start off 16-byte alignment and the block has room for the padding.
QORVA_TLSF_INLINE size_t PaddedSplitSize(const BlockHeader* block, size_t size, bool* padded)
{
    const uintptr_t nextPtr = (uintptr_t)BlockToPtr(block) + size + kBlockHeaderOverhead;
    *padded = (nextPtr & 15) != 0 && BlockCanSplit(block, size + kPadding);
    return *padded ? size + kPadding : size;
}

void BlockTrimUsed(Control* control, BlockHeader* block, size_t size)
{
    bool padded;
    const size_t splitSize = PaddedSplitSize(block, size, &padded);
    if (BlockCanSplit(block, splitSize))
    {
        BlockHeader* remaining = BlockSplit(block, splitSize);
        BlockSetPrevUsed(remaining);
        remaining = BlockMergeNext(control, remaining);
        BlockInsert(control, remaining);
        if (padded)
            BlockSetPadded(block);
    }
}

BlockHeader* BlockTrimFreeLeading(Control* control, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = block;
    if (BlockCanSplit(block, size))
    {
        remaining = BlockSplit(block, size - kBlockHeaderOverhead);
        BlockSetPrevFree(remaining);
        BlockLinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

void* BlockPrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    bool padded;
    const size_t splitSize = PaddedSplitSize(block, size, &padded);
    BlockTrimFree(control, block, splitSize);
    BlockMarkAsUsed(block);
    if (padded)
        BlockSetPadded(block);
    return BlockToPtr(block);
}

char* PoolOf(Control* control) { return (char*)control + sizeof(Control); }

// A used block of `size` bytes from the head block of list (fl, sl), which starts where the used
// block must. When the rest of it maps to the same list it takes the head's place there, which
// leaves the lists and bitmaps as the removal of the head and the insertion of the rest would.
// Each header word is written once with its final flags: the words and links end as the split,
// the marking of the rest as free and of the block as used would leave them.
void* TakeHeadBlock(Control* control, BlockHeader* block, int fl, int sl, size_t size)
{
    const size_t word = SizeWord(block);
    const size_t blockSize = word & ~kFlagBits;
    const uintptr_t nextPtr = (uintptr_t)BlockToPtr(block) + size + kBlockHeaderOverhead;
    // Padding always leaves room for the split (both ask for the same room).
    const bool padded = (nextPtr & 15) != 0 && blockSize >= sizeof(BlockHeader) + size + kPadding;
    const size_t splitSize = padded ? size + kPadding : size;
    const size_t keptFlags = (word & kPrevFreeBit) | (padded ? kPaddedBit : 0);
    if (blockSize >= sizeof(BlockHeader) + splitSize)
    {
        BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), (ptrdiff_t)(splitSize - kBlockHeaderOverhead));
        const size_t remainSize = blockSize - (splitSize + kBlockHeaderOverhead);
        SetSizeWord(remaining, remainSize | kFreeBit);
        remaining->prevPhys = block;
        BlockHeader* after = OffsetToBlock(BlockToPtr(remaining), (ptrdiff_t)(remainSize - kBlockHeaderOverhead));
        after->prevPhys = remaining;
        BlockSetPrevFree(after);
        SetSizeWord(block, splitSize | keptFlags);
        int rfl, rsl;
        MappingInsert(remainSize, &rfl, &rsl);
        if (rfl == fl && rsl == sl)
        {
            BlockHeader* next = block->nextFree;
            remaining->nextFree = next;
            remaining->prevFree = &control->blockNull;
            next->prevFree = remaining;
            control->blocks[fl][sl] = remaining;
        }
        else
        {
            RemoveFreeBlock(control, block, fl, sl);
            InsertFreeBlock(control, remaining, rfl, rsl);
        }
        return BlockToPtr(block);
    }
    RemoveFreeBlock(control, block, fl, sl);
    BlockSetPrevUsed(OffsetToBlock(BlockToPtr(block), (ptrdiff_t)(blockSize - kBlockHeaderOverhead)));
    SetSizeWord(block, blockSize | keptFlags);
    return BlockToPtr(block);
}
}

size_t TlsfPoolUsableSize(size_t bytes)
{
    if (bytes < sizeof(Control) + kTlsfPoolOverhead)
        return 0;
    return AlignDown(bytes, kAlignSize) - sizeof(Control) - kTlsfPoolOverhead;
}

Tlsf TlsfCreate(void* memory, size_t bytes)
{
    const size_t poolBytes = TlsfPoolUsableSize(bytes);
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", (int)(sizeof(Control) + kTlsfPoolOverhead + kBlockSizeMin));
        return nullptr;
    }
    Control* control = static_cast<Control*>(memory);
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->flBitmap = 0;
    for (int i = 0; i < kFlIndexCount; i++)
        control->slBitmap[i] = 0;
    // The list heads stay unwritten: a head is read only while its bitmap bit is set.
    // The first block's header begins one word before the pool: its previous-block word is never
    // read, since nothing precedes it.
    BlockHeader* block = OffsetToBlock(PoolOf(control), -(ptrdiff_t)kBlockHeaderOverhead);
    SetSizeWord(block, poolBytes);
    BlockSetFree(block);
    BlockSetPrevUsed(block);
    BlockInsert(control, block);
    BlockHeader* sentinel = BlockLinkNext(block);
    SetSizeWord(sentinel, 0);
    BlockSetUsed(sentinel);
    BlockSetPrevFree(sentinel);
    return control;
}

void* TlsfGetPool(Tlsf tlsf)
{
    return PoolOf(static_cast<Control*>(tlsf));
}

void* TlsfMemalign(Tlsf tlsf, size_t size, size_t align)
{
    Control* control = static_cast<Control*>(tlsf);
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    const size_t gapMinimum = sizeof(BlockHeader);
    const size_t sizeWithGap = adjust ? AdjustRequestSize(adjust + align + gapMinimum, align) : 0;
    const size_t alignedSize = (adjust && align > kAlignSize) ? sizeWithGap : adjust;
    if (alignedSize == 0)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(alignedSize, &fl, &sl);
    if (fl >= kFlIndexCount)
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block == nullptr)
        return nullptr;
    // Most free blocks start aligned (used blocks are padded to keep their successors so).
    const uintptr_t alignMask = align > kAlignSize ? align - 1 : 0;
    if (((uintptr_t)BlockToPtr(block) & alignMask) == 0)
        return TakeHeadBlock(control, block, fl, sl, adjust);
    RemoveFreeBlock(control, block, fl, sl);
    {
        char* ptr = (char*)BlockToPtr(block);
        char* aligned = AlignPtr(ptr, align);
        size_t gap = (size_t)(aligned - ptr);
        if (gap && gap < gapMinimum)
        {
            const size_t gapRemain = gapMinimum - gap;
            const size_t offset = gapRemain > align ? gapRemain : align;
            aligned = AlignPtr(aligned + offset, align);
            gap = (size_t)(aligned - ptr);
        }
        if (gap)
            block = BlockTrimFreeLeading(control, block, gap);
    }
    return BlockPrepareUsed(control, block, adjust);
}

void TlsfFree(Tlsf tlsf, void* ptr)
{
    if (ptr == nullptr)
        return;
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = BlockFromPtr(ptr);
    // The block's and its successor's words are read once; the words and links are written with
    // the values the marking as free and the merges below leave (words inside a merged block's
    // bytes are not written: nothing reads them).
    const size_t word = SizeWord(block);
    const size_t size = word & ~kFlagBits;
    BlockHeader* next = OffsetToBlock(ptr, (ptrdiff_t)(size - kBlockHeaderOverhead));
    const size_t nextWord = SizeWord(next);
    const bool prevFree = (word & kPrevFreeBit) != 0;
    const bool nextFree = (nextWord & kFreeBit) != 0;
    if (!prevFree && !nextFree)
    {
        SetSizeWord(block, size | kFreeBit);
        next->prevPhys = block;
        SetSizeWord(next, nextWord | kPrevFreeBit);
        int fl, sl;
        MappingInsert(size, &fl, &sl);
        InsertFreeBlock(control, block, fl, sl);
        return;
    }
    if (prevFree != nextFree)
    {
        // One free neighbour: when it heads its list and the merged block maps to that list too,
        // the merged block takes its place (as removing it and inserting the merged block would).
        BlockHeader* neighbour;
        BlockHeader* merged;
        size_t neighbourSize;
        size_t mergedSize;
        if (prevFree)
        {
            neighbour = BlockPrev(block);
            const size_t neighbourWord = SizeWord(neighbour);
            neighbourSize = neighbourWord & ~kFlagBits;
            mergedSize = neighbourSize + size + kBlockHeaderOverhead;
            SetSizeWord(neighbour, neighbourWord + size + kBlockHeaderOverhead);
            next->prevPhys = neighbour;
            SetSizeWord(next, nextWord | kPrevFreeBit);
            merged = neighbour;
        }
        else
        {
            neighbour = next;
            neighbourSize = nextWord & ~kFlagBits;
            mergedSize = size + neighbourSize + kBlockHeaderOverhead;
            SetSizeWord(block, mergedSize | kFreeBit);
            OffsetToBlock(BlockToPtr(next), (ptrdiff_t)(neighbourSize - kBlockHeaderOverhead))->prevPhys = block;
            merged = block;
        }
        int fl, sl;
        MappingInsert(neighbourSize, &fl, &sl);
        int mfl, msl;
        MappingInsert(mergedSize, &mfl, &msl);
        if (mfl == fl && msl == sl && control->blocks[fl][sl] == neighbour)
        {
            if (merged != neighbour)
            {
                BlockHeader* after = neighbour->nextFree;
                merged->nextFree = after;
                merged->prevFree = &control->blockNull;
                after->prevFree = merged;
                control->blocks[fl][sl] = merged;
            }
            return;
        }
        RemoveFreeBlock(control, neighbour, fl, sl);
        InsertFreeBlock(control, merged, mfl, msl);
        return;
    }
    BlockClearPadded(block);
    BlockMarkAsFree(block);
    block = BlockMergePrev(control, block);
    block = BlockMergeNext(control, block);
    BlockInsert(control, block);
}

void* TlsfReallocAligned(Tlsf tlsf, void* ptr, size_t size, size_t align)
{
    if (ptr != nullptr && size == 0)
    {
        TlsfFree(tlsf, ptr);
        return nullptr;
    }
    if (ptr == nullptr)
        return TlsfMemalign(tlsf, size, align);
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(block);
    const size_t currentSize = BlockSize(block);
    const size_t usedSize = BlockUsedSize(block);
    const size_t combined = currentSize + BlockSize(next) + kBlockHeaderOverhead;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    if (((uintptr_t)ptr & (align - 1)) != 0 || (adjust > currentSize && (!BlockIsFree(next) || adjust > combined)))
    {
        void* p = TlsfMemalign(tlsf, size, align);
        if (p != nullptr)
        {
            memcpy(p, ptr, usedSize < size ? usedSize : size);
            TlsfFree(tlsf, ptr);
        }
        return p;
    }
    // In place: the whole block is the starting point; the trim below pads it again when it can.
    BlockClearPadded(block);
    if (adjust > currentSize)
    {
        BlockMergeNext(control, block);
        BlockMarkAsUsed(block);
    }
    BlockTrimUsed(control, block, adjust);
    return ptr;
}

int TlsfCheck(Tlsf tlsf)
{
    Control* control = static_cast<Control*>(tlsf);
    int faults = 0;
    for (int i = 0; i < kFlIndexCount; i++)
    {
        for (int j = 0; j < kSlIndexCount; j++)
        {
            const unsigned int flMap = control->flBitmap & (1u << i);
            const unsigned int slList = control->slBitmap[i];
            const unsigned int slMap = slList & (1u << j);
            if (!flMap && slMap)
                faults++;  // second-level bit without its first-level bit
            if (!slMap)
                continue;  // an empty list: its head is not kept
            BlockHeader* block = control->blocks[i][j];
            if (!slList)
                faults++;
            if (block == &control->blockNull)
                faults++;  // a bit without a list
            int guard = 0;
            while (block != &control->blockNull && guard++ < (1 << 24))
            {
                int fli, sli;
                if (!BlockIsFree(block) || (SizeWord(block) & kPaddedBit) != 0)
                    faults++;
                if (BlockIsPrevFree(block))
                    faults++;  // free blocks are merged with free neighbours
                if (BlockIsFree(BlockNext(block)))
                    faults++;
                if (!BlockIsPrevFree(BlockNext(block)))
                    faults++;
                if (BlockSize(block) < kBlockSizeMin)
                    faults++;
                MappingInsert(BlockSize(block), &fli, &sli);
                if (fli != i || sli != j)
                    faults++;
                block = block->nextFree;
            }
        }
    }
    return faults;
}

int TlsfWalkPool(Tlsf tlsf, size_t usableSize, TlsfWalker walker, void* user)
{
    Control* control = static_cast<Control*>(tlsf);
    BlockHeader* block = OffsetToBlock(PoolOf(control), -(ptrdiff_t)kBlockHeaderOverhead);
    int faults = 0;
    bool previousFree = false;
    size_t covered = 0;
    const size_t limit = usableSize != 0 ? usableSize + kBlockHeaderOverhead : (size_t)-1;
    while (!BlockIsLast(block))
    {
        const size_t size = BlockSize(block);
        if (BlockIsPrevFree(block) != previousFree)
            faults++;
        if (previousFree && BlockIsFree(block))
            faults++;
        if (size < kBlockSizeMin || (size & (kAlignSize - 1)) != 0 || (BlockIsFree(block) && (SizeWord(block) & kPaddedBit) != 0))
            return faults + 1;  // a damaged size: the next header cannot be found from it
        if (size + kBlockHeaderOverhead > limit - covered)
            return faults + 1;  // the chain runs past the pool
        covered += size + kBlockHeaderOverhead;
        if (walker != nullptr)
            walker(BlockToPtr(block), BlockIsFree(block) ? size : BlockUsedSize(block), !BlockIsFree(block), user);
        BlockHeader* next = BlockNext(block);
        if (BlockIsFree(block) && next->prevPhys != block)
            faults++;
        previousFree = BlockIsFree(block);
        block = next;
    }
    if (BlockIsPrevFree(block) != previousFree || BlockIsFree(block))
        faults++;
    if (usableSize != 0 && covered != limit)
        faults++;
    return faults;
}
