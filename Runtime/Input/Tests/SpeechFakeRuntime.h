#pragma once
// A speech runtime of the tests' own, registered as the Windows Runtime API-set libraries: the
// recognizer class, its continuous session, list, topic and grammar constraints, the storage file
// lookup, results with alternates and semantic properties, and HSTRINGs. Asynchronous calls stay
// pending until the test completes them; completions and events then run on a thread of their
// own, as the platform's do. Live objects and strings are counted, so a test sees what was released.

#include "Input/Speech/SpeechRecognition.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinRuntime.h"
#include "Platform/Windows/WinSpeechRuntime.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakespeech
{
extern std::atomic<int> gLiveObjects;
extern std::atomic<int> gLiveStrings;

// HSTRINGs: references live until the runtime is reset; duplicates are counted until deleted.
HSTRING NewString(const std::u16string& text);
std::u16string TextOf(HSTRING string);

// The engine's reference counting, with the live objects counted.
template <class... Interfaces>
class FakeObject : public WinRTObject<Interfaces...>
{
public:
    FakeObject() { ++gLiveObjects; }
    ~FakeObject() override { --gLiveObjects; }
};

class Constraint : public FakeObject<ISpeechRecognitionConstraint>
{
public:
    ~Constraint() override;  // leaves the runtime's list
    void* Find(const GUID* iid) override
    {
        return SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_ISpeechRecognitionConstraint) ? static_cast<ISpeechRecognitionConstraint*>(this) : nullptr;
    }
    HRESULT put_IsEnabled(bool value) override
    {
        if (failEnable && value)
            return static_cast<HRESULT>(0x80004005);
        enabled = value;
        return 0;
    }
    std::vector<std::u16string> words;  // keywords, a grammar file's path or a topic number
    bool enabled = true;
    bool failEnable = false;
};

class StringView : public FakeObject<IStringVectorView>
{
public:
    void* Find(const GUID* iid) override
    {
        return SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IStringVectorView) ? static_cast<IStringVectorView*>(this) : nullptr;
    }
    HRESULT GetAt(uint32_t index, HSTRING* item) override;
    HRESULT get_Size(uint32_t* size) override
    {
        *size = static_cast<uint32_t>(items.size());
        return 0;
    }
    HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* out, uint32_t* actual) override;
    std::vector<std::u16string> items;
};

// A result: its text, confidence, matched constraint, alternates and semantic properties.
struct ResultShape
{
    std::u16string text;
    int32_t confidence = 0;
    Constraint* constraint = nullptr;
    std::vector<std::pair<std::u16string, std::vector<std::u16string> > > meanings;
    int64_t start = 0, duration = 0;
    std::vector<ResultShape> alternates;
};
ISpeechRecognitionResult* NewResult(const ResultShape& shape);

class Session;
class Recognizer;

// One pending asynchronous call: the completion handler the engine registered, and what it is.
struct Pending
{
    std::string what;  // "start", "stop", "pause", "compile"
    WinRTUnknown* operation = nullptr;
    WinRTUnknown* handler = nullptr;
};

class Runtime
{
public:
    Runtime();
    ~Runtime();

    // What the platform was asked, in order: "start", "stop", "pause", "resume", "compile <words|...>".
    std::vector<std::string> calls;
    std::vector<Recognizer*> recognizers;  // activated recognizers (weak: they may be gone)
    HRESULT activationResult = 0;
    HRESULT listCreateResult = 0;
    HRESULT resumeResult = 0;
    bool listFactoryMissing = false;
    // The storage lookup: completes with this status and, when not completed, this error code.
    int32_t fileLookupStatus = kAsyncCompleted;
    HRESULT fileLookupError = 0;

    // Completes the oldest pending call named `what` on a platform thread: an action with its
    // result, a compilation with its status. False when none is pending.
    bool Complete(const std::string& what, int32_t value = 0, int32_t asyncStatus = kAsyncCompleted);
    // Completes every pending call (successfully), oldest first.
    void CompleteAll();
    size_t PendingCount();
    // Raises the session's Completed event / a ResultGenerated event on a platform thread, on
    // the newest recognizer's session (or the given one).
    void EndSession(int32_t status, Session* session = nullptr);
    void RaiseResult(const ResultShape& result, Session* session = nullptr);
    Session* NewestSession();
    // A hypothesis on a recognizer's HypothesisGenerated handlers (platform thread).
    void RaiseHypothesis(const std::u16string& text, Recognizer* recognizer);
    static Session* SessionOf(Recognizer* recognizer);
    static int64_t AutoStopOf(Recognizer* recognizer);
    static int64_t InitialSilenceOf(Recognizer* recognizer);
    Constraint* ConstraintWith(const std::u16string& word);
    std::vector<Constraint*> constraints;  // every constraint the factories made (weak)

    void AddPending(const std::string& what, WinRTUnknown* operation);
    void SetHandler(WinRTUnknown* operation, WinRTUnknown* handler);

    std::mutex lock;
    std::vector<Pending> pending;
    // Platform threads that finish after the engine stopped waiting (a file lookup's completion
    // releases the fake's objects after it signalled): joined before the runtime goes, so the
    // objects they release are counted by the test that made them.
    std::vector<std::thread> platformThreads;
};
extern Runtime* gRuntime;

// The recognizer and its parts, which the tests look into (handlers held, time-outs set).
class ConstraintList : public FakeObject<ISpeechConstraintList>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechConstraintList*>(this) : nullptr; }
    ~ConstraintList() override { Clear(); }
    HRESULT Clear() override
    {
        for (ISpeechRecognitionConstraint* c : items)
            c->Release();
        items.clear();
        return 0;
    }
    HRESULT Append(ISpeechRecognitionConstraint* c) override
    {
        c->AddRef();
        items.push_back(c);
        return 0;
    }
    std::vector<ISpeechRecognitionConstraint*> items;
};

class Timeouts : public FakeObject<ISpeechRecognizerTimeouts>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechRecognizerTimeouts*>(this) : nullptr; }
    HRESULT get_InitialSilenceTimeout(int64_t* ticks) override
    {
        *ticks = initial;
        return 0;
    }
    HRESULT put_InitialSilenceTimeout(int64_t ticks) override
    {
        initial = ticks;
        return 0;
    }
    int64_t initial = 50000000;
};

class Session : public FakeObject<ISpeechContinuousRecognitionSession>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechContinuousRecognitionSession*>(this) : nullptr; }
    ~Session() override
    {
        for (auto& h : completed)
            h.second->Release();
        for (auto& h : results)
            h.second->Release();
    }
    HRESULT get_AutoStopSilenceTimeout(int64_t* ticks) override
    {
        *ticks = autoStop;
        return 0;
    }
    HRESULT put_AutoStopSilenceTimeout(int64_t ticks) override
    {
        autoStop = ticks;
        return 0;
    }
    HRESULT StartAsync(IAsyncAction** out) override { return NewAction("start", out); }
    HRESULT StopAsync(IAsyncAction** out) override { return NewAction("stop", out); }
    HRESULT PauseAsync(IAsyncAction** out) override { return NewAction("pause", out); }
    HRESULT Resume() override
    {
        gRuntime->calls.push_back("resume");
        return gRuntime->resumeResult;
    }
    HRESULT add_Completed(ISessionCompletedHandler* handler, int64_t* token) override
    {
        handler->AddRef();
        completed.emplace_back(++nextToken, handler);
        *token = nextToken;
        return 0;
    }
    HRESULT remove_Completed(int64_t token) override { return Remove(completed, token); }
    HRESULT add_ResultGenerated(IResultGeneratedHandler* handler, int64_t* token) override
    {
        handler->AddRef();
        results.emplace_back(++nextToken, handler);
        *token = nextToken;
        return 0;
    }
    HRESULT remove_ResultGenerated(int64_t token) override { return Remove(results, token); }

    template <class H>
    static HRESULT Remove(std::vector<std::pair<int64_t, H*> >& list, int64_t token)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].first == token)
            {
                list[i].second->Release();
                list.erase(list.begin() + static_cast<long>(i));
                return 0;
            }
        return static_cast<HRESULT>(0x80004005);
    }
    HRESULT NewAction(const char* what, IAsyncAction** out);  // a pending action named `what`

    int64_t autoStop = 20000000;
    int64_t nextToken = 100;
    std::vector<std::pair<int64_t, ISessionCompletedHandler*> > completed;
    std::vector<std::pair<int64_t, IResultGeneratedHandler*> > results;
};

class Recognizer : public FakeObject<ISpeechRecognizer, ISpeechRecognizer2>
{
public:
    Recognizer() : session(new Session()), constraints(new ConstraintList()), timeouts(new Timeouts()) {}
    ~Recognizer() override;  // leaves the runtime's list
    void* Find(const GUID* iid) override
    {
        if (SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_ISpeechRecognizer))
            return static_cast<ISpeechRecognizer*>(this);
        return SameIID(iid, IID_ISpeechRecognizer2) ? static_cast<ISpeechRecognizer2*>(this) : nullptr;
    }
    HRESULT get_Constraints(ISpeechConstraintList** out) override
    {
        constraints->AddRef();
        *out = constraints;
        return 0;
    }
    HRESULT get_Timeouts(ISpeechRecognizerTimeouts** out) override
    {
        timeouts->AddRef();
        *out = timeouts;
        return 0;
    }
    HRESULT CompileConstraintsAsync(ISpeechCompileOperation** out) override;  // a pending compilation
    HRESULT get_ContinuousRecognitionSession(ISpeechContinuousRecognitionSession** out) override
    {
        session->AddRef();
        *out = session;
        return 0;
    }
    HRESULT add_HypothesisGenerated(IHypothesisGeneratedHandler* handler, int64_t* token) override
    {
        handler->AddRef();
        hypotheses.emplace_back(++session->nextToken, handler);
        *token = session->nextToken;
        return 0;
    }
    HRESULT remove_HypothesisGenerated(int64_t token) override { return Session::Remove(hypotheses, token); }
    std::vector<std::pair<int64_t, IHypothesisGeneratedHandler*> > hypotheses;

    Session* session;
    ConstraintList* constraints;
    Timeouts* timeouts;
};

// Registers the fake libraries and initialises the entry points; the reverse at the end.
void Install();
void Uninstall();
}  // namespace fakespeech
