/*
 * Creates, fills, reads back and releases GPU buffers through the graphics device, and keeps the
 * live ones in a doubly linked list guarded by one lock. The constructor links the record and
 * creates the device buffer; Release unlinks it and destroys that buffer, or posts the work to the
 * main thread when the calling thread has no device. ReleaseAll empties the list before the main
 * device is destroyed. An id of 0 marks a released record, and the data and counter operations
 * test for it first.
 */
#include "Shaders/Services/ComputeBuffer.h"

#include "Foundation/Containers/MainThreadMessageQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"

#include <algorithm>
#include <mutex>

namespace
{
// The live buffers; managed owners may let theirs go on the runtime's finalizer thread.
std::mutex gLiveLock;
// The head, the count and the records' link fields change only under gLiveLock.
ComputeBuffer* gLiveHead = nullptr;
int gLiveCount = 0;
}  // namespace

ComputeBuffer::ComputeBuffer(int32_t count, int32_t stride, uint32_t type)
    : m_Count(count), m_Stride(stride), m_Type(type), m_ID(0)
{
    // Registered once, with the first buffer: the device's teardown releases what is left.
    static const bool registered = [] {
        GetBeforeMainGfxDeviceDestroyedCallbacks().Register(&ComputeBuffer::ReleaseAll);
        return true;
    }();
    (void)registered;
    // Linked while the id is still 0, for which ReleaseAll destroys nothing.
    Link();
    m_ID = GetRealGfxDevice()->CreateComputeBufferID();
    GetGfxDevice()->CreateComputeBuffer(m_ID, (uint64_t)m_Count, (uint64_t)m_Stride, m_Type);
}

// Only leaves the list; the device buffer is given up by Release, which the owner calls before
// deleting the record.
ComputeBuffer::~ComputeBuffer() { Unlink(); }

void ComputeBuffer::Link()
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    m_Previous = nullptr;
    m_Next = gLiveHead;
    if (gLiveHead != nullptr)
        gLiveHead->m_Previous = this;
    gLiveHead = this;
    m_Linked = true;
    ++gLiveCount;
}

void ComputeBuffer::Unlink()
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    // Release, ReleaseAll and the destructor can each come first, so a record that has already
    // left the list is ignored and the count drops once.
    if (!m_Linked)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        gLiveHead = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Linked = false;
    --gLiveCount;
}

namespace
{
// The release of a device buffer whose owner let it go on a thread without a device (the managed
// runtime's finalizer thread): done on the main thread, by the device it has then.
class ReleaseComputeBufferMessage : public MainThreadMessage
{
public:
    explicit ReleaseComputeBufferMessage(ComputeBufferID id) : m_ID(id) {}
    void Execute() override
    {
        // The devices are looked up when the message runs, not when it is posted; if they are gone
        // by then, the id has nothing left to refer to.
        GfxDevice* device = GetGfxDevice();
        GfxDevice* real = GetRealGfxDevice();
        if (device == nullptr || real == nullptr)
            return;
        device->DestroyComputeBuffer(m_ID);
        real->FreeComputeBufferID(m_ID);
    }

private:
    ComputeBufferID m_ID;
};
}  // namespace

void ComputeBuffer::Release()
{
    // Must come before the id is read: it waits for a running ReleaseAll, which leaves the id at
    // 0, and afterwards ReleaseAll can no longer reach this record. So just one of the two
    // destroys the buffer.
    Unlink();
    if (m_ID == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr && GetMainGfxDevice() != nullptr && !Thread::CurrentThreadIsMainThread())
    {
        // The message carries the id and not the record, because the owner may delete the record
        // as soon as Release returns.
        if (MainThreadMessageQueue* queue = GetMainThreadMessageQueue())
            queue->PostMessage(QORVA_NEW(ReleaseComputeBufferMessage, kMemMessageLoop)(m_ID));
        m_ID = 0;
        return;
    }
    // Without a device (it is gone) there is nothing to destroy.
    GfxDevice* real = GetRealGfxDevice();
    if (device != nullptr)
        device->DestroyComputeBuffer(m_ID);
    if (device != nullptr && real != nullptr)
        real->FreeComputeBufferID(m_ID);
    m_ID = 0;
}

void ComputeBuffer::ReleaseAll()
{
    // Under the lock, so that an owner releasing and freeing its buffer on another thread waits.
    std::lock_guard<std::mutex> lock(gLiveLock);
    GfxDevice* device = GetGfxDevice();
    GfxDevice* real = GetRealGfxDevice();
    // Takes the head until none is left. The links are undone here by hand because Unlink would
    // lock gLiveLock again, and a std::mutex must not be locked twice by one thread.
    while (ComputeBuffer* buffer = gLiveHead)
    {
        if (buffer->m_ID != 0 && device != nullptr && real != nullptr)
        {
            device->DestroyComputeBuffer(buffer->m_ID);
            real->FreeComputeBufferID(buffer->m_ID);
        }
        buffer->m_ID = 0;
        gLiveHead = buffer->m_Next;
        if (gLiveHead != nullptr)
            gLiveHead->m_Previous = nullptr;
        buffer->m_Previous = buffer->m_Next = nullptr;
        buffer->m_Linked = false;
        --gLiveCount;
    }
}

int ComputeBuffer::GetLiveCount()
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    return gLiveCount;
}

uint64_t ComputeBuffer::WholeElementBytes(uint64_t size) const
{
    const uint64_t stride = (uint64_t)m_Stride;
    if (stride == 0)
        return 0;
    // With 10 elements of 16 bytes, a size of 100 gives 6 whole elements, 96 bytes; a size of 200
    // is first cut to 160.
    const uint64_t bytes = std::min((uint64_t)m_Count * stride, size);
    return bytes / stride * stride;
}

void ComputeBuffer::SetData(const void* data, uint64_t size)
{
    if (data == nullptr || size == 0 || m_ID == 0)
        return;
    GetGfxDevice()->SetComputeBufferData(m_ID, data, WholeElementBytes(size));
}

void ComputeBuffer::GetData(void* destination, uint64_t size)
{
    if (destination == nullptr || size == 0 || m_ID == 0)
        return;
    GetGfxDevice()->GetComputeBufferData(m_ID, destination, WholeElementBytes(size));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_ID != 0 && HasCounter())
        GetGfxDevice()->SetComputeBufferCounterValue(m_ID, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    // Only the source needs a counter; the destination may be of another kind, such as indirect
    // arguments.
    if (source == nullptr || destination == nullptr || source->m_ID == 0 || destination->m_ID == 0 || !source->HasCounter())
        return;
    GetGfxDevice()->CopyComputeBufferCount(source->m_ID, destination->m_ID, destinationOffset);
}
