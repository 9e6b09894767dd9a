/*
 * Gives the serialization tests a recorder for log messages, in-memory block providers for the
 * cached reader and writer, and files that clean up after themselves. The two providers serve data
 * in blocks of a size the test picks, so a test can place a value across a block edge, and they
 * note each request so the test can check the access pattern. The log recorder works through one
 * process-wide observer slot, which it holds from construction to destruction.
 */
#pragma once
// Shared helpers of the serialization tests: a log capture and small block providers.

#include "Serialization/CachedReader.h"
#include "Serialization/CachedWriter.h"
#include "Serialization/SerializationLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

// Collects the subsystem's log messages while alive.
class LogCapture
{
public:
    // The observer receives the raw address of this object, so the object must stay where it is
    // while registered. The destructor clears the slot instead of restoring an earlier observer,
    // so captures must not be nested.
    LogCapture() { SetSerializationLogObserver(&LogCapture::Observe, this); }
    ~LogCapture() { SetSerializationLogObserver(NULL, NULL); }

    // Returns a copy made under the lock, so the caller can walk it while further messages arrive.
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }
    size_t Count() const { return Messages().size(); }
    size_t CountContaining(const std::string& text) const
    {
        std::vector<std::string> messages = Messages();
        return std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.find(text) != std::string::npos; });
    }
    std::vector<int> Modes() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Modes;
    }

private:
    static void Observe(const char* message, int mode, void* self)
    {
        LogCapture* capture = static_cast<LogCapture*>(self);
        // Both vectors grow under one lock, which keeps entry i of the modes paired with entry i
        // of the messages.
        std::lock_guard<std::mutex> lock(capture->m_Mutex);
        capture->m_Messages.push_back(message);
        capture->m_Modes.push_back(mode);
    }
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Messages;
    std::vector<int> m_Modes;
};

// A read provider over one byte vector with any block size; records what it was asked for.
class VectorBlockReader : public CacheReaderBase
{
public:
    // Keeps a reference to the bytes, so the vector must outlive the reader and must not be
    // resized while a block is in use.
    VectorBlockReader(const std::vector<uint8_t>& data, size_t blockSize) : m_Data(data), m_BlockSize(blockSize) {}

    void ReadUncached(void* destination, size_t position, size_t size) override
    {
        uncachedReads.push_back(std::make_pair(position, size));
        std::memcpy(destination, m_Data.data() + position, size);
    }
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override
    {
        lockedBlocks.push_back(block);
        // Clamping yields a short last block and an empty range past the end. With 10 bytes and
        // blocks of 4, block 2 spans 8 to 10 and block 3 starts and ends at 10.
        const size_t begin = std::min(block * m_BlockSize, m_Data.size());
        start = const_cast<uint8_t*>(m_Data.data()) + begin;
        end = start + std::min(m_BlockSize, m_Data.size() - begin);
    }
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    QorvaStr GetSourceName() const override { return "vector"; }
    size_t GetSourceLength() const override { return m_Data.size(); }

    std::vector<std::pair<size_t, size_t> > uncachedReads;
    std::vector<size_t> lockedBlocks;

private:
    const std::vector<uint8_t>& m_Data;
    size_t m_BlockSize;
};

// A write provider with any block size over a growing byte vector.
class VectorBlockWriter : public CacheWriterBase
{
public:
    explicit VectorBlockWriter(size_t blockSize) : m_BlockSize(blockSize) {}

    bool FinishWriting(size_t size) override
    {
        // Cuts off the unused tail of the last block: 6 bytes written in blocks of 4 leave 8 in
        // the vector until this trims it to 6.
        data.resize(size);
        return true;
    }
    void LockBlock(size_t block, uint8_t*& start, uint8_t*& end) override
    {
        lockedBlocks.push_back(block);
        // Storage grows by whole blocks, and the 0xCD filler makes bytes that were locked but not
        // written easy to spot. Growing can move the vector's storage, so block pointers handed
        // out earlier do not survive it.
        if (data.size() < (block + 1) * m_BlockSize)
            data.resize((block + 1) * m_BlockSize, 0xCD);
        start = data.data() + block * m_BlockSize;
        end = start + m_BlockSize;
    }
    void UnlockBlock(size_t) override {}
    size_t GetBlockSize() const override { return m_BlockSize; }
    QorvaStr GetSourceName() const override { return "vector"; }
    size_t GetSourceLength() const override { return data.size(); }

    std::vector<uint8_t> data;
    std::vector<size_t> lockedBlocks;

private:
    size_t m_BlockSize;
};

inline std::vector<uint8_t> CountingBytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // Gives 3, 10, 17 and so on, modulo 256. Because 7 is odd, 256 consecutive bytes are all
    // different, so a read from a slightly wrong position shows up.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

#include "Foundation/Containers/DynamicArray.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

// A file under the temporary folder, removed when the object goes.
class TemporaryFile
{
public:
    explicit TemporaryFile(const char* name)
    {
        // The counter separates files within one process and the process id separates test
        // processes running at once. No file exists until Write is called.
        static int counter = 0;
        m_Path = (std::filesystem::temp_directory_path() /
                  (std::string("qorva_serialization_") + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + name))
                     .string();
    }
    ~TemporaryFile() { std::remove(m_Path.c_str()); }
    const std::string& Path() const { return m_Path; }
    void Write(const dynamic_array<uint8_t>& bytes) const
    {
        FILE* file = std::fopen(m_Path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }

private:
    std::string m_Path;
};
