#pragma once
#include <cstddef>

// Two-level segregated fit allocator (TLSF 3.0) for one pool of memory, 64-bit parameters: 8-byte
// granule, 32 second-level lists per first level, first levels up to 2^32, 8-byte block headers,
// blocks of 24 bytes to 2^32 bytes. The control structure sits at the start of the memory given to
// TlsfCreate and the one pool directly behind it.
typedef void* Tlsf;

enum
{
    kTlsfControlSize = 6536,
    kTlsfPoolOverhead = 16,
    kTlsfBlockSizeMin = 24
};

// Null (and a message on standard output) when the memory cannot hold a pool.
Tlsf TlsfCreate(void* memory, size_t bytes);
void* TlsfMemalign(Tlsf tlsf, size_t size, size_t align);
// Grows or shrinks in place when ptr is a multiple of align (and, growing, the next block is free and
// large enough); otherwise moves to a new aligned block, or returns null and leaves ptr as it was.
void* TlsfReallocAligned(Tlsf tlsf, void* ptr, size_t size, size_t align);
void TlsfFree(Tlsf tlsf, void* ptr);
// The usable size of a used block (its request rounded up to the granule). Inline: the heaps count
// every block they hand out and take back. The word before the block holds its size with three
// flag bits; a block padded to keep its successor aligned leaves the padding out.
enum
{
    kTlsfSizeFlagBits = 7,
    kTlsfPaddedBit = 4,
    kTlsfPadding = 8
};
inline size_t TlsfBlockSize(const void* ptr)
{
    if (ptr == nullptr)
        return 0;
    // Relaxed atomic: a block's owner may read its size while the pool's owner changes the flag
    // bits of the word for the neighbouring block.
    const size_t word = __atomic_load_n(static_cast<const size_t*>(ptr) - 1, __ATOMIC_RELAXED);
    return (word & ~(size_t)kTlsfSizeFlagBits) - ((word & kTlsfPaddedBit) ? kTlsfPadding : 0);
}
// The pool's first byte and its usable size.
void* TlsfGetPool(Tlsf tlsf);
size_t TlsfPoolUsableSize(size_t bytes);
// Consistency of the free lists and bitmaps; the number of faults found (0 when sound).
int TlsfCheck(Tlsf tlsf);
// Walks the pool's blocks in address order, checking their links and that they cover the pool's
// usable size (when not 0); the number of faults found. The walker may be null.
typedef void (*TlsfWalker)(void* ptr, size_t size, bool used, void* user);
int TlsfWalkPool(Tlsf tlsf, size_t usableSize, TlsfWalker walker, void* user);
