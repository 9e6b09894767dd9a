/*
 * Runs the asynchronous platform calls of an owner one after another, carries platform results to
 * the main thread as events, and reaches scripts through an installed table of function pointers.
 * An enqueued action starts when m_Current is idle and stays current until CompleteCurrent is
 * called, which starts the next. Completion events are handled only when the main thread
 * dispatches them, so a blocking Close watches a flag that platform threads set through
 * SignalCompletion. Event payloads may own strings, handles or references, and a cleanup handler
 * per kind releases them after dispatch.
 */
#include "Input/Speech/SpeechCore.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Thread.h"
#include "Platform/Windows/WinSpeechRuntime.h"

#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Script services

namespace
{
const SpeechScriptServices* gScriptServices = nullptr;
}

void SetSpeechScriptServices(const SpeechScriptServices* services) { gScriptServices = services; }
const SpeechScriptServices* GetSpeechScriptServices() { return gScriptServices; }

// Without services or an object the answer is kNoSpeechGCHandle, which SpeechFreeHandle ignores,
// so callers can pass handles on without checking them.
SpeechGCHandle SpeechNewWeakHandle(void* managedObject)
{
    return managedObject != nullptr && gScriptServices != nullptr ? gScriptServices->NewWeakHandle(managedObject) : kNoSpeechGCHandle;
}

SpeechGCHandle SpeechNewStrongHandleFromWeak(SpeechGCHandle weak)
{
    return weak != kNoSpeechGCHandle && gScriptServices != nullptr ? gScriptServices->NewStrongHandleFromWeak(weak) : kNoSpeechGCHandle;
}

void SpeechFreeHandle(SpeechGCHandle handle)
{
    if (handle != kNoSpeechGCHandle && gScriptServices != nullptr)
        gScriptServices->FreeHandle(handle);
}

// ---------------------------------------------------------------------------------------------
// SerialActionQueue

double SerialActionQueue::s_CloseWaitSeconds = 1.0;

SerialActionQueue::SerialActionQueue(void* owner)
    : m_Owner(owner), m_Pending(CreateAtomicQueue()), m_Free(CreateAtomicStack())
{
}

SerialActionQueue::~SerialActionQueue()
{
    // The node in progress sits in neither container, so it goes back to the free stack first and
    // is freed with the rest below.
    Recycle(m_Current.exchange(kClosed));
    while (AtomicNode* node = m_Pending->Dequeue())
        FreeWithThreadLabel(node);
    DestroyAtomicQueue(m_Pending);
    while (AtomicNode* node = m_Free->Pop())
        FreeWithThreadLabel(node);
    m_Free->~AtomicStack();
    FreeWithThreadLabel(m_Free);
}

// Reuses a node from the free stack before allocating. A recycled node still carries its old link
// and data, so both are overwritten.
AtomicNode* SerialActionQueue::NewNode(Action action)
{
    AtomicNode* node = m_Free->Pop();
    if (node == nullptr)
        node = CreateAtomicNode();
    node->Link(nullptr);
    node->SetData(0, m_Owner);
    node->SetData(1, reinterpret_cast<void*>(action));
    return node;
}

// The three marker values share m_Current with real node addresses and must not reach the free
// stack as nodes.
void SerialActionQueue::Recycle(uintptr_t current)
{
    if (current != kIdle && current != kClaimed && current != kClosed)
        m_Free->Push(reinterpret_cast<AtomicNode*>(current));
}

void SerialActionQueue::RunNode(AtomicNode* node)
{
    // The node becomes current before its action runs, because an action that finishes at once
    // calls CompleteCurrent from inside this call and expects to find itself there.
    m_Current.store(reinterpret_cast<uintptr_t>(node), std::memory_order_release);
    reinterpret_cast<Action>(node->GetData(1))(node->GetData(0));
}

void SerialActionQueue::Enqueue(Action action)
{
    m_Pending->Enqueue(NewNode(action));
    TryStart();
}

void SerialActionQueue::TryStart()
{
    uintptr_t expected = kIdle;
    // A closing queue that is idle turns closed here; one with an action in progress is left for
    // CompleteCurrent to close.
    if (m_Closing.load(std::memory_order_acquire))
    {
        m_Current.compare_exchange_strong(expected, kClosed);
        return;
    }
    if (!m_Current.compare_exchange_strong(expected, kClaimed))
        return;  // the action in progress starts the next one when it completes
    // Drops a signal left by an earlier action, which Close would otherwise take for the end of
    // this one.
    m_CompletionSignalled.store(false, std::memory_order_relaxed);
    if (AtomicNode* node = m_Pending->Dequeue())
        RunNode(node);
    else
        m_Current.store(kIdle, std::memory_order_release);
}

// With a close pending, the finished node is recycled and the queue ends closed without starting
// another. Otherwise the next action runs inside this call, so a chain of actions that finish at
// once nests.
void SerialActionQueue::CompleteCurrent()
{
    const uintptr_t current = m_Current.load(std::memory_order_acquire);
    if (m_Closing.load(std::memory_order_acquire))
    {
        Recycle(current);
        m_Current.store(kClosed, std::memory_order_release);
        return;
    }
    m_CompletionSignalled.store(false, std::memory_order_relaxed);
    AtomicNode* next = m_Pending->Dequeue();
    Recycle(current);
    if (next != nullptr)
        RunNode(next);
    else
        m_Current.store(kIdle, std::memory_order_release);
}

SerialActionQueue::Action SerialActionQueue::Current() const
{
    const uintptr_t current = m_Current.load(std::memory_order_acquire);
    if (current == kIdle || current == kClaimed || current == kClosed)
        return nullptr;
    return reinterpret_cast<Action>(reinterpret_cast<AtomicNode*>(current)->GetData(1));
}

void SerialActionQueue::Reset()
{
    m_Closing.store(false, std::memory_order_release);
    m_CompletionSignalled.store(false, std::memory_order_relaxed);
    Recycle(m_Current.exchange(kIdle));
}

// The main thread cannot dispatch completion events while it sleeps here, so m_CompletionSignalled
// stands in for CompleteCurrent. With the defaults the loop sleeps ten times for 1.0 second, and
// the look numbered 10 logs and gives up.
void SerialActionQueue::Close()
{
    m_Closing.store(true, std::memory_order_release);
    uintptr_t expected = kIdle;
    m_Current.compare_exchange_strong(expected, kClosed);
    if (m_Current.load(std::memory_order_acquire) == kClosed)
        return;
    // A platform that never reports the end of its call must not hold the main thread for ever:
    // after a bounded number of looks the queue closes without it.
    for (int looks = 0; !m_CompletionSignalled.load(std::memory_order_acquire); ++looks)
    {
        if (looks == kCloseLooks)
        {
            ErrorString("Speech recognition: an asynchronous call did not report its end; closing without waiting for it.");
            break;
        }
        Thread::Sleep(s_CloseWaitSeconds);
        if (m_Current.load(std::memory_order_acquire) == kClosed)
            return;
    }
    Recycle(m_Current.exchange(kClosed, std::memory_order_release));
}

// Close leaves m_Current at kClosed, so Enqueue only stores the action and the TryStart inside it
// cannot claim the queue. The node is then taken out and run by hand. Without wait, m_Closing is
// set again and the queue turns closed when the action completes.
void SerialActionQueue::RunNow(Action action, bool wait)
{
    Close();
    m_Closing.store(false, std::memory_order_release);
    // Actions still queued from before the close are dropped: the one asked for is the one that runs.
    while (AtomicNode* stale = m_Pending->Dequeue())
        m_Free->Push(stale);
    Enqueue(action);  // current is closed: it does not start
    AtomicNode* node = m_Pending->Dequeue();
    Recycle(m_Current.exchange(kClaimed));
    m_CompletionSignalled.store(false, std::memory_order_relaxed);
    if (node != nullptr)
        RunNode(node);
    if (wait)
        Close();
    else
        m_Closing.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Events

EventId SpeechEventId(SpeechEventKind kind)
{
    return EventId{0x5350454543484556ull, static_cast<uint64_t>(kind)};  // "SPEECHEV"
}

// False means nothing was queued and no cleanup will run, so the caller keeps what the payload
// owns.
bool PostSpeechEvent(SpeechEventKind kind, const void* payload, size_t size)
{
    EventQueue* queue = GetGlobalEventQueue();
    if (queue == nullptr)
        return false;
    const EventId id = SpeechEventId(kind);
    return queue->SendEvent(&id, payload, size);
}

const char16_t* SpeechStringText(void* hstring, uint32_t& length)
{
    length = 0;
    const WCHAR* text = hstring != nullptr ? WinRTGetStringRawBuffer(static_cast<HSTRING>(hstring), &length) : nullptr;
    if (text == nullptr)
    {
        length = 0;
        return u"";
    }
    return text;
}

namespace
{
// Releases what a payload owns, after every handler of the event ran.
class SpeechCleanupHandler : public EventHandler
{
public:
    explicit SpeechCleanupHandler(SpeechEventKind kind) : m_Kind(kind) {}
    void GetEventType(EventId* type) override { *type = SpeechEventId(m_Kind); }
    void HandleEvent(const EventId*, const void* payload) override
    {
        switch (m_Kind)
        {
        case kDictationResultEvent:
        case kDictationHypothesisEvent:
        {
            DictationTextPayload p;
            std::memcpy(&p, payload, sizeof(p));
            if (p.text != nullptr)
                WinRTDeleteString(static_cast<HSTRING>(p.text));
            break;
        }
        case kDictationErrorEvent:
        {
            DictationErrorPayload p;
            std::memcpy(&p, payload, sizeof(p));
            std::free(p.message);
            break;
        }
        case kDictationDestroyRequestEvent:
        case kPhraseRecognizerDestroyRequestEvent:
        {
            DestroyRequestPayload p;
            std::memcpy(&p, payload, sizeof(p));
            SpeechFreeHandle(p.strongHandle);
            break;
        }
        case kSystemResultGeneratedEvent:
        {
            SystemResultPayload p;
            std::memcpy(&p, payload, sizeof(p));
            if (p.result != nullptr)
                static_cast<WinRTUnknown*>(p.result)->Release();
            break;
        }
        default:
            break;
        }
    }

private:
    SpeechEventKind m_Kind;
};
}  // namespace

// The table is indexed by the kind itself: the last kind is 12, so there are 13 slots and slot 0
// stays empty. Kinds whose payload owns nothing answer null.
EventHandler* SpeechEventHandler::GetDefaultHandler()
{
    // Process-wide, one per kind that owns something; they live until the process ends.
    static SpeechCleanupHandler* handlers[kSystemResultGeneratedEvent + 1] = {};
    switch (m_Kind)
    {
    case kDictationResultEvent:
    case kDictationHypothesisEvent:
    case kDictationErrorEvent:
    case kDictationDestroyRequestEvent:
    case kPhraseRecognizerDestroyRequestEvent:
    case kSystemResultGeneratedEvent:
        if (handlers[m_Kind] == nullptr)
            handlers[m_Kind] = new SpeechCleanupHandler(m_Kind);
        return handlers[m_Kind];
    default:
        return nullptr;
    }
}

void SpeechEventHandler::Register(void* owner)
{
    // The owner is replaced even when the handler is already registered. Without a queue
    // m_Registered stays false, so a later call tries again.
    m_Owner = owner;
    if (m_Registered)
        return;
    if (EventQueue* queue = GetGlobalEventQueue())
    {
        queue->AddHandler(this);
        m_Registered = true;
    }
}

void SpeechEventHandler::Unregister()
{
    if (!m_Registered)
        return;
    if (EventQueue* queue = GetGlobalEventQueue())
        queue->RemoveHandler(this);
    m_Registered = false;
}
