/*
 * Passes a response body from the transferring thread to managed script methods on the main
 * thread. OnReceiveData copies bytes into a ring and waits when it is full; Pump empties the ring
 * and calls the script for each piece. Bound handlers stand in a shared list that PumpAll walks,
 * and leave it when they complete, are refused by their script or are stopped. The stop flag ends
 * both sides: the producer answers 0 and Pump delivers nothing more.
 */
#include "Web/DownloadHandlerScript.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The managed base class and its four overridable methods, filled after each assembly load.
struct ScriptHandlerMethods
{
    MonoClass* downloadHandler = nullptr;
    MonoClass* webRequest = nullptr;
    ScriptingMethodMono receiveData, getProgress, completeContent, receiveContentLength;
    // Set on first use by Methods and left alone by ClearMethods, so the callbacks are registered
    // once.
    bool registered = false;
};
ScriptHandlerMethods gMethods;

void ClearMethods()
{
    gMethods.downloadHandler = gMethods.webRequest = nullptr;
    gMethods.receiveData = gMethods.getProgress = gMethods.completeContent = gMethods.receiveContentLength = ScriptingMethodMono();
}

void FillMethods()
{
    const char* kAssembly = "QorvaEngine.dll";
    const char* kNamespace = "QorvaEngine.Networking";
    gMethods.downloadHandler = FindScriptingClassOrLog(kAssembly, kNamespace, "DownloadHandler");
    gMethods.webRequest = FindScriptingClassOrLog(kAssembly, kNamespace, "QorvaWebRequest");
    if (gMethods.downloadHandler == nullptr)
        return;
    // The last argument is the parameter count, which must match the managed declaration:
    // ReceiveData takes the array and the byte count.
    gMethods.receiveData = scripting_class_get_method_from_name(gMethods.downloadHandler, "ReceiveData", 2);
    gMethods.getProgress = scripting_class_get_method_from_name(gMethods.downloadHandler, "GetProgress", 0);
    gMethods.completeContent = scripting_class_get_method_from_name(gMethods.downloadHandler, "CompleteContent", 0);
    gMethods.receiveContentLength = scripting_class_get_method_from_name(gMethods.downloadHandler, "ReceiveContentLength", 1);
}

const ScriptHandlerMethods& Methods()
{
    if (!gMethods.registered)
    {
        gMethods.registered = true;
        RegisterScriptingClassCacheCallbacks(FillMethods, ClearMethods);
        // Filled here as well, so the first caller already gets looked-up methods.
        FillMethods();
    }
    return gMethods;
}

ScriptingMethodMono Override(MonoObject* object, const ScriptingMethodMono& method)
{
    // Finds the method the object's own class supplies. A base method that was not found stays
    // null, and callers test for that before invoking.
    return method.IsNull() ? ScriptingMethodMono() : scripting_object_get_virtual_method(object, method);
}

std::vector<DownloadHandlerScript*>& PumpList()
{
    static std::vector<DownloadHandlerScript*> list;
    return list;
}

// Guards the list and the handlers' in-list flags: a handler leaves the list when it is unbound,
// which the managed finalizer of a request that was never disposed does on the finalizer thread.
Mutex& PumpListLock()
{
    static Mutex lock;
    return lock;
}

// Runs a prepared call; false when it raised (the invocation logs the exception).
bool Call(ScriptingInvocation& invocation, MonoObject** result)
{
    MonoObject* exception = nullptr;
    MonoObject* value = invocation.Invoke(&exception);
    if (result != nullptr)
        *result = value;
    return exception == nullptr;
}
}  // namespace

DownloadHandlerScript::DownloadHandlerScript()
{
    m_Ring = static_cast<uint8_t*>(QORVA_MALLOC(kMemWebRequest, kRingSize));
}

DownloadHandlerScript::~DownloadHandlerScript()
{
    Stop();
    if (m_PreallocatedHandle != 0)
        scripting_gchandle_free(m_PreallocatedHandle);
    QORVA_FREE(kMemWebRequest, m_Ring);
}

void DownloadHandlerScript::Stop()
{
    // The flag is set before the list lock is taken, so a producer waiting for room can give up
    // without depending on that lock.
    m_Stopped.store(1, std::memory_order_release);
    Mutex::AutoLock lock(PumpListLock());
    if (m_InPumpList)
    {
        std::vector<DownloadHandlerScript*>& list = PumpList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_InPumpList = false;
    }
}

void DownloadHandlerScript::OnBindScriptingObject(MonoObject* object)
{
    if (object == nullptr)
    {
        WarningString("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        OnUnbindScriptingObject();
        return;
    }
    const ScriptHandlerMethods& methods = Methods();
    m_ReceiveData = Override(object, methods.receiveData);
    m_GetProgress = Override(object, methods.getProgress);
    m_CompleteContent = Override(object, methods.completeContent);
    m_ReceiveContentLength = Override(object, methods.receiveContentLength);
    Mutex::AutoLock lock(PumpListLock());
    // The flag mirrors membership, so a handler is entered at most once.
    if (!m_InPumpList)
    {
        PumpList().push_back(this);
        m_InPumpList = true;
    }
}

void DownloadHandlerScript::OnUnbindScriptingObject()
{
    m_ReceiveData = m_GetProgress = m_CompleteContent = m_ReceiveContentLength = ScriptingMethodMono();
    Stop();
}

size_t DownloadHandlerScript::OnReceiveData(const void* data, size_t length)
{
    // A stopped handler takes nothing more (the transfer fails with "Unable to write data").
    if (IsStopped())
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t left = length;
    while (left > 0)
    {
        const uint32_t write = m_Write.load(std::memory_order_relaxed);
        const uint32_t read = m_Read.load(std::memory_order_acquire);
        // Both counters run on without being reduced to the ring size, so their unsigned
        // difference is the number of bytes held, even after a counter wraps. The mask in the next
        // step needs kRingSize to be a power of two.
        const uint32_t room = kRingSize - (write - read);
        const uint32_t offset = write & (kRingSize - 1);
        // A copy stops at the ring's end, at the free room or at the input's end. In a ring of 16
        // with write 14, read 4 and 5 bytes left, room is 6 but only 2 fit before the end; the
        // next round copies the other 3 at offset 0.
        size_t k = std::min<size_t>({(size_t)(kRingSize - offset), (size_t)room, left});
        if (k == 0)
        {
            // Full: the main thread frees room at its next pump. A handler stopped meanwhile never
            // will, so the wait ends with it.
            if (IsStopped())
                return 0;
            Thread::Sleep(0.001);
            continue;
        }
        std::memcpy(m_Ring + offset, bytes, k);
        // Published after the copy with release order: a reader that sees the new count also sees
        // the bytes.
        m_Write.store(write + (uint32_t)k, std::memory_order_release);
        bytes += k;
        left -= k;
    }
    return length;
}

void DownloadHandlerScript::OnReceiveContentLength(uint64_t length)
{
    // Parked until Pump hands it to the script. A newer length replaces one not yet taken, and
    // zero means nothing is pending.
    m_PendingContentLength.exchange((uint32_t)length, std::memory_order_acq_rel);
}

namespace
{
// Lives on the stack of OnCompleteContent, which stays blocked until done is signalled; the job
// must not touch it afterwards.
struct CompletionHandOff
{
    DownloadHandlerScript* handler;
    ScriptingMethodMono method;
    ScriptingGCHandle object;
    std::atomic<int32_t>* completed;
    Semaphore done;
};
}  // namespace

void DownloadHandlerScript::RunCompleteContent(void* data)
{
    CompletionHandOff& handOff = *static_cast<CompletionHandOff*>(data);
    if (!handOff.method.IsNull() && handOff.object != 0)
        if (MonoObject* target = scripting_gchandle_get_target(handOff.object))
        {
            ScriptingInvocation invocation(target, handOff.method);
            Call(invocation, nullptr);
        }
    // Reached with or without a method or live target; otherwise the waiting thread would never
    // wake. The signal comes last because the hand-off may vanish as soon as the waiter runs.
    handOff.completed->store(1, std::memory_order_release);
    handOff.done.Signal();
}

void DownloadHandlerScript::OnCompleteContent()
{
    CompletionHandOff handOff;
    handOff.handler = this;
    handOff.method = m_CompleteContent;
    handOff.object = GetManagedHandle();
    handOff.completed = &m_Completed;
    ScheduleMainThreadJob(&DownloadHandlerScript::RunCompleteContent, &handOff, JobGroupID());
    // Blocks this thread until the main thread has run the job, so the main thread must not wait
    // for this one meanwhile.
    handOff.done.WaitForSignal();
}

bool DownloadHandlerScript::HasPendingData() const
{
    // A stopped handler delivers nothing more: what its ring holds is dropped, so completion does
    // not wait for it.
    if (IsStopped())
        return false;
    return m_Write.load(std::memory_order_acquire) != m_Read.load(std::memory_order_acquire);
}

float DownloadHandlerScript::GetProgress() const
{
    if (m_GetProgress.IsNull() || GetManagedHandle() == 0)
        return 0.0f;
    MonoObject* target = scripting_gchandle_get_target(GetManagedHandle());
    if (target == nullptr)
        return 0.0f;
    ScriptingInvocation invocation(target, m_GetProgress);
    MonoObject* result = nullptr;
    if (!Call(invocation, &result) || result == nullptr)
        return 0.0f;
    float value;
    std::memcpy(&value, mono_object_unbox(result), sizeof(value));
    // Limits the script's answer to 0 through 1. NaN fails the first comparison and gives 0.
    return value > 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
}

void DownloadHandlerScript::SetPreallocatedBuffer(MonoArray* buffer)
{
    // Handle, pointer and length are reset together before a new buffer is taken. A null buffer
    // leaves them cleared, and Pump then allocates an array for each piece.
    if (m_PreallocatedHandle != 0)
        scripting_gchandle_free(m_PreallocatedHandle);
    m_PreallocatedHandle = 0;
    m_Preallocated = nullptr;
    m_PreallocatedLength = 0;
    if (buffer != nullptr)
    {
        m_PreallocatedHandle = scripting_gchandle_new(reinterpret_cast<MonoObject*>(buffer));
        m_Preallocated = buffer;
        const int64_t length = scripting_array_length(buffer);
        m_PreallocatedLength = length > INT32_MAX ? INT32_MAX : (int32_t)length;
    }
}

bool DownloadHandlerScript::Pump()
{
    // True tells PumpAll to take the handler off the list; false keeps it for the next pump.
    if (IsStopped())
        return true;
    int32_t expected = 1;
    // The exchange consumes the completion mark, so it is acted on once.
    if (m_Completed.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return true;
    MonoObject* target = GetManagedHandle() != 0 ? scripting_gchandle_get_target(GetManagedHandle()) : nullptr;

    // Taken and cleared in one step, so an announcement is delivered once, ahead of the data
    // drained below.
    const uint32_t contentLength = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (contentLength != 0 && !m_ReceiveContentLength.IsNull() && target != nullptr)
    {
        ScriptingInvocation invocation(target, m_ReceiveContentLength);
        invocation.arguments.AddInt((int32_t)contentLength);
        if (!Call(invocation, nullptr))
        {
            m_Stopped.store(1, std::memory_order_release);
            return true;
        }
    }
    // Fixes how much this call delivers. Bytes that arrive while the scripts run wait for the next
    // pump, so a fast sender cannot keep the loop going.
    uint32_t available = m_Write.load(std::memory_order_acquire) - m_Read.load(std::memory_order_relaxed);
    while (available > 0)
    {
        MonoArray* array;
        uint32_t chunk;
        if (m_Preallocated != nullptr && m_PreallocatedLength > 0)
        {
            array = m_Preallocated;
            chunk = std::min<uint32_t>((uint32_t)m_PreallocatedLength, available);
        }
        else
        {
            array = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, available);
            chunk = available;
        }
        const uint32_t read = m_Read.load(std::memory_order_relaxed);
        const uint32_t offset = read & (kRingSize - 1);
        // The piece ends at the ring's end, at the data's end or at the array's size. In a ring of
        // 16 with read 12 and 10 available, a new array of 10 receives 4 bytes, then one of 6
        // receives 6; a preallocated array of 3 receives 3, 1, 3 and 3.
        const uint32_t k = std::min<uint32_t>({(uint32_t)kRingSize - offset, m_Write.load(std::memory_order_acquire) - read, chunk});
        std::memcpy(scripting_array_element_address(array, 0, 1), m_Ring + offset, k);
        // Room is given back once the bytes are copied out and before the script runs, so the
        // producer can go on filling during the call.
        m_Read.store(read + k, std::memory_order_release);
        AddBytesReceived(k);
        // Without a method or a live target the piece counts as accepted and is dropped, which
        // keeps the ring draining.
        bool accepted = true;
        if (!m_ReceiveData.IsNull() && target != nullptr)
        {
            ScriptingInvocation invocation(target, m_ReceiveData);
            invocation.arguments.AddArray(array);
            // The script must go by this count: the array may be longer than the bytes just
            // copied, and a reused one still holds older bytes behind them.
            invocation.arguments.AddInt((int32_t)k);
            MonoObject* result = nullptr;
            // An exception, a null result or a returned false all count as refusal.
            accepted = Call(invocation, &result) && result != nullptr && *static_cast<uint8_t*>(mono_object_unbox(result)) != 0;
        }
        if (!accepted)
        {
            // The next OnReceiveData sees this and answers 0, which fails the transfer.
            m_Stopped.store(1, std::memory_order_release);
            return true;
        }
        available -= k;
    }
    return false;
}

size_t DownloadHandlerScript::GetPumpListSize()
{
    Mutex::AutoLock lock(PumpListLock());
    return PumpList().size();
}

void DownloadHandlerScript::PumpAll()
{
    // The handlers' scripts may dispose handlers (which leave the list) or make new ones (which
    // join it, and are pumped from the next frame): the list is walked as it was at the start, and
    // each handler is looked up again before it is pumped and when it leaves.
    // A handler is held by a reference of its own while its scripts run.
    std::vector<DownloadHandlerScript*>& list = PumpList();
    std::vector<DownloadHandlerScript*> handlers;
    {
        Mutex::AutoLock lock(PumpListLock());
        handlers = list;
    }
    for (DownloadHandlerScript* handler : handlers)
    {
        {
            Mutex::AutoLock lock(PumpListLock());
            // The copied pointer may belong to a handler destroyed by an earlier script, so it is
            // only compared until it is found in the list.
            if (std::find(list.begin(), list.end(), handler) == list.end())
                continue;
            handler->Retain();
        }
        // Runs without the list lock, since scripts can bind or stop handlers and both take it.
        if (handler->Pump())
        {
            Mutex::AutoLock lock(PumpListLock());
            const auto at = std::find(list.begin(), list.end(), handler);
            if (at != list.end())
            {
                handler->m_InPumpList = false;
                list.erase(at);
            }
        }
        // This may be the last reference. The list lock is already released, and the destructor
        // takes it through Stop.
        handler->Release();
    }
}

void DownloadHandlerScript::StopAll()
{
    Mutex::AutoLock lock(PumpListLock());
    std::vector<DownloadHandlerScript*>& list = PumpList();
    for (DownloadHandlerScript* handler : list)
    {
        // Set directly, since Stop would erase from the list while this loop walks it.
        handler->m_Stopped.store(1, std::memory_order_release);
        handler->m_InPumpList = false;
    }
    list.clear();
}
