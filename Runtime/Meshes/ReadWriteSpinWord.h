#pragma once
// The reader/writer lock of small caches read from many threads (the vertex-declaration cache of a
// vertex format, the render surface owner registry): one 64-bit word, 0 free, 1 to 0xFFFFFFF0 held
// by that many readers, 0xFFFFFFF1 held by one writer (the 32-bit pattern of -15 held in the 64-bit
// word). Readers never block each other; a writer waits until every reader has left. Both spin with
// a processor pause; hold it only for a few instructions.

#include <atomic>
#include <cstdint>

class ReadWriteSpinWord
{
public:
    static constexpr uint64_t kWriter = 0xFFFFFFF1u;

    void LockRead()
    {
        uint64_t word = m_Word.load(std::memory_order_relaxed);
        for (;;)
        {
            if (word != kWriter && m_Word.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            if (word == kWriter)
            {
                Pause();
                word = m_Word.load(std::memory_order_relaxed);
            }
        }
    }
    void UnlockRead() { m_Word.fetch_sub(1, std::memory_order_release); }

    void LockWrite()
    {
        uint64_t expected = 0;
        while (!m_Word.compare_exchange_weak(expected, kWriter, std::memory_order_acquire, std::memory_order_relaxed))
        {
            expected = 0;
            Pause();
        }
    }
    void UnlockWrite() { m_Word.store(0, std::memory_order_release); }

    uint64_t GetWord() const { return m_Word.load(std::memory_order_relaxed); }

private:
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();  // the PAUSE instruction; <immintrin.h> costs every includer a second to parse
#endif
    }
    std::atomic<uint64_t> m_Word{0};
};
