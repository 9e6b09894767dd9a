#pragma once
// The source of a web request's body: a reference-counted native object, mirrored by a managed
// UploadHandler. UploadHandlerRaw sends a byte payload it owns.

#include "Foundation/Memory/MemoryManager.h"
#include "Mono/ScriptingAPI.h"
#include "Web/WebHeaderMap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Read's answer when the handler has no payload at all (the transfer aborts its upload).
const size_t kUploadHandlerNoPayload = 0xFFFFFFFFu;

class UploadHandler
{
public:
    virtual ~UploadHandler();
    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(MonoObject*) {}
    virtual void Reset() = 0;
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    // Moves the read position to `position` bytes from the start of the body, so that the same
    // bytes can be sent again; false when the handler cannot (the transfer then fails).
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetRemaining() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetBytesSent() const = 0;
    virtual float GetProgress() const = 0;

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches zero deletes the handler.
    void Release();
    int GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    const WebString& GetContentType() const { return m_ContentType; }
    void SetContentType(const char* type) { m_ContentType = type; }

    // The managed object that mirrors the handler (a strong handle, 0 for none).
    ScriptingGCHandle GetManagedHandle() const { return m_ManagedHandle; }
    void BindScriptingObject(MonoObject* object);
    void UnbindScriptingObject();

protected:
    UploadHandler() = default;

private:
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    std::atomic<int32_t> m_ReferenceCount{1};
    ScriptingGCHandle m_ManagedHandle = 0;
    WebString m_ContentType;
};

class UploadHandlerRaw : public UploadHandler
{
public:
    // Copies the payload; a null address or a length of 0 makes a handler without payload.
    UploadHandlerRaw(const void* data, size_t length);
    ~UploadHandlerRaw() override;

    void Reset() override;
    size_t Read(void* buffer, size_t size, size_t count) override;
    // Any position within the payload, its end included.
    bool Seek(uint64_t position) override;
    uint64_t GetRemaining() const override;
    const uint8_t* GetData() const override { return m_Payload; }
    uint64_t GetBytesSent() const override { return m_Position.load(std::memory_order_relaxed); }
    float GetProgress() const override;
    uint64_t GetPayloadLength() const { return m_Length; }

private:
    uint8_t* m_Payload = nullptr;
    uint64_t m_Length = 0;
    // Written by the transfer job, read by the main thread's progress.
    std::atomic<uint64_t> m_Position{0};
};

// Allocates a handler object under the web request label.
template<class T, class... Args>
T* NewWebObject(Args&&... args)
{
    return QORVA_NEW(T, kMemWebRequest)(static_cast<Args&&>(args)...);
}
