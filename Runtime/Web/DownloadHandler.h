#pragma once
// The consumer of a web request's response body: a reference-counted native object, mirrored by a
// managed DownloadHandler. DownloadHandlerBuffer keeps the body in memory.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Mutex.h"
#include "Mono/ScriptingAPI.h"
#include "Web/WebError.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef dynamic_array<uint8_t> WebByteArray;

// Whether a body of this many bytes could be held at all: no more than the machine's memory and
// swap together. A server's announced length beyond it is refused before any allocation (with
// overcommitted memory such a block could be granted and then not be there when written).
bool MachineCanHoldDownload(uint64_t bytes);

class DownloadHandler
{
public:
    virtual ~DownloadHandler();
    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(MonoObject*) {}
    // Job thread. Any answer other than length fails the transfer.
    virtual size_t OnReceiveData(const void* data, size_t length) = 0;
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    virtual void OnCompleteContent() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual size_t GetExpectedLength() const = 0;
    virtual size_t GetDataLength() const = 0;
    virtual float GetProgress() const = 0;
    // Job thread, before the first hop: 1 when the handler has the content without a transfer.
    virtual WebError Prepare() { return kWebErrorOK; }
    virtual void OnRequestFailed() {}
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual bool HasPendingData() const { return false; }
    // A copy of the bytes held, taken so that no concurrent append moves them under the reader.
    virtual void CopyData(WebByteArray& out) const;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    uint64_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_relaxed); }
    // The handler could not get the memory for the body: its transfer ends with "Out of memory".
    bool HasFailedAllocation() const { return m_FailedAllocation.load(std::memory_order_acquire); }

    ScriptingGCHandle GetManagedHandle() const { return m_ManagedHandle; }
    void BindScriptingObject(MonoObject* object);
    void UnbindScriptingObject();

protected:
    DownloadHandler() = default;
    void SetDone() { m_Done.store(true, std::memory_order_release); }
    void AddBytesReceived(uint64_t n) { m_BytesReceived.fetch_add(n, std::memory_order_relaxed); }
    void SetFailedAllocation() { m_FailedAllocation.store(true, std::memory_order_release); }

private:
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    ScriptingGCHandle m_ManagedHandle = 0;
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_ReferenceCount{1};
    std::atomic<uint64_t> m_BytesReceived{0};
    std::atomic<bool> m_FailedAllocation{false};
};

// The received body in one array: an announced length is reserved whole, so the body lands in one
// block of its size; without one the array doubles. A block the memory cannot give fails the
// transfer (HasFailedAllocation), never the process. Appends (job thread) and the readers' copies
// (main thread) take one lock.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    DownloadHandlerBuffer() : m_Data(kMemWebRequest) {}

    size_t OnReceiveData(const void* data, size_t length) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override { SetDone(); }
    // The bytes in place: for readers that run once the body is complete.
    const uint8_t* GetData() const override { return m_Data.data(); }
    size_t GetExpectedLength() const override;
    size_t GetDataLength() const override;
    float GetProgress() const override;
    void CopyData(WebByteArray& out) const override;
    // Holds appends off while a reader uses GetData in place (the audio side's stream source).
    void LockData() const { m_Lock.Lock(); }
    void UnlockData() const { m_Lock.Unlock(); }
    // The bytes the array can hold without growing.
    size_t GetCapacity() const;

private:
    mutable Mutex m_Lock;
    WebByteArray m_Data;
    uint64_t m_AnnouncedLength = 0;
};
