/*
 * Reads and writes objects in memory through the binary transfer back ends and owns the objects a
 * test makes. ReadObject and WriteObject both hand a reader or writer to the object's
 * VirtualRedirectTransfer, so neither needs to know the object's fields. Bytes travel between the
 * helpers as plain vectors: a loaded test file or the result of a write can be given straight to a
 * read.
 */
#pragma once
// Helpers of the animation tests: objects made and destroyed around a test, and the log entries
// a test produced.
#include "Foundation/Tests/LogSinkCapture.h"
#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/Object.h"

#include <string>
#include <vector>

// Sole owner of one object for the length of a scope. Copying is deleted because two owners would
// destroy the same object twice; pointers taken from it end with the scope.
template<class T>
class ScopedObject
{
public:
    ScopedObject() : m_Object(NewObject<T>()) {}
    ~ScopedObject() { DestroySingleObject(m_Object); }
    ScopedObject(const ScopedObject&) = delete;
    ScopedObject& operator=(const ScopedObject&) = delete;
    T* operator->() const { return m_Object; }
    T& operator*() const { return *m_Object; }
    T* get() const { return m_Object; }

private:
    T* m_Object;
};

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>

inline std::vector<uint8_t> ReadTestFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector and no error, as the stream iterator then
    // equals the end at once.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline std::string AnimationTestData(const std::string& name)
{
    return std::string(QORVA_SOURCE_DIR) + "/Runtime/Animation/Tests/Data/" + name;
}

// The log lines written while the capture lives (messages only).
using LogCapture = LogSinkCapture;

enum class Backend
{
    kStreamed,
    kStreamedSwapped,
    kSafe,
    kSafeSwapped
};

// Reads `bytes` into the object with the back end; returns the bytes consumed. The tolerant
// reader reads through `storedTree` (the object's own tree when null).
inline size_t ReadObject(Object& object, const std::vector<uint8_t>& bytes, Backend backend, uint32_t flags = 0,
                         TypeTree* storedTree = nullptr)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryStreamReader provider(data);
    if (backend == Backend::kSafe || backend == Backend::kSafeSwapped)
    {
        // Declared outside the inner branch because storedTree may point at it until the read has
        // ended.
        TypeTree own;
        if (storedTree == nullptr)
        {
            GenerateTypeTree(object, own, flags);
            storedTree = &own;
        }
        SafeBinaryRead reader;
        // The tolerant reader takes byte swapping as a run-time flag, where the streamed reader
        // takes it as a template argument.
        reader.Init(storedTree->Root(), 0, data.size(), flags | (backend == Backend::kSafeSwapped ? uint32_t(kTransferSwapBytes) : 0u),
                    kMemTempAlloc)
            .BeginRead(&provider, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        return reader.GetCachedReader().EndRead();
    }
    if (backend == Backend::kStreamedSwapped)
    {
        StreamedBinaryRead<true> reader;
        reader.Init(flags).BeginRead(&provider, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        return reader.GetCachedReader().EndRead();
    }
    StreamedBinaryRead<false> reader;
    reader.Init(flags).BeginRead(&provider, 0, data.size());
    object.VirtualRedirectTransfer(reader);
    return reader.GetCachedReader().EndRead();
}

inline std::vector<uint8_t> WriteObject(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter out(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    object.VirtualRedirectTransfer(writer);
    // Finished before the copy, so that the vector is taken from complete output.
    writer.GetCachedWriter().FinishWriting();
    return std::vector<uint8_t>(written.begin(), written.end());
}
