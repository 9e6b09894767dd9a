/*
 * Counts the references to an upload body, ties the body to its managed mirror and serves a copied
 * payload piece by piece. Read, Seek, Reset and the progress queries share one atomic read
 * position.
 */
#include "Web/UploadHandler.h"

#include <cstring>

UploadHandler::~UploadHandler()
{
    // The unbind hook is not called here: the derived object is already destroyed, so only the
    // base version could run.
    if (m_ManagedHandle != 0)
        scripting_gchandle_free(m_ManagedHandle);
}

void UploadHandler::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means that this was the last
    // reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QORVA_DELETE(this, kMemWebRequest);
}

void UploadHandler::BindScriptingObject(MonoObject* object)
{
    UnbindScriptingObject();
    if (object == nullptr)
        return;
    m_ManagedHandle = scripting_gchandle_new(object);
    OnBindScriptingObject(object);
}

void UploadHandler::UnbindScriptingObject()
{
    if (m_ManagedHandle == 0)
        return;
    // The hook runs first, while the managed handle is still valid.
    OnUnbindScriptingObject();
    scripting_gchandle_free(m_ManagedHandle);
    m_ManagedHandle = 0;
}

UploadHandlerRaw::UploadHandlerRaw(const void* data, size_t length)
{
    if (data != nullptr && length != 0)
    {
        m_Payload = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemWebRequest, length, 16));
        std::memcpy(m_Payload, data, length);
        m_Length = length;
    }
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    if (m_Payload != nullptr)
        QORVA_FREE(kMemWebRequest, m_Payload);
}

void UploadHandlerRaw::Reset() { m_Position.store(0, std::memory_order_relaxed); }

size_t UploadHandlerRaw::Read(void* buffer, size_t size, size_t count)
{
    // No payload has an answer of its own, because 0 already means that the body has been sent.
    // With 10 bytes, position 8 and room for 4, the call copies 2 and the next one returns 0.
    if (m_Payload == nullptr || m_Length == 0)
        return kUploadHandlerNoPayload;
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    if (position >= m_Length)
        return 0;
    // size × count is libcurl's buffer; a product that overflows asks for more than any payload.
    const uint64_t room = (count != 0 && size > SIZE_MAX / count) ? UINT64_MAX : (uint64_t)size * count;
    const uint64_t left = m_Length - position;
    const uint64_t n = left < room ? left : room;
    std::memcpy(buffer, m_Payload + position, (size_t)n);
    m_Position.store(position + n, std::memory_order_relaxed);
    return (size_t)n;
}

bool UploadHandlerRaw::Seek(uint64_t position)
{
    // The end itself is allowed; the next Read then returns 0.
    if (position > m_Length)
        return false;
    m_Position.store(position, std::memory_order_relaxed);
    return true;
}

uint64_t UploadHandlerRaw::GetRemaining() const
{
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    return position >= m_Length ? 0 : m_Length - position;
}

float UploadHandlerRaw::GetProgress() const
{
    // Nothing to send counts as finished, which also avoids dividing 0 by 0.
    if (m_Length == 0)
        return 1.0f;
    return (float)m_Position.load(std::memory_order_relaxed) / (float)m_Length;
}
