/*
 * Answers the Windows Runtime entry points in process with functions that Install registers as two
 * modules. Activation yields a Recognizer, and factory lookup yields the constraint factories and
 * the file lookup. Start, stop, pause and compile calls leave an operation in the pending list
 * behind gRuntime until Complete sets its outcome and calls its handler. EndSession, RaiseResult
 * and RaiseHypothesis call event handlers, likewise on a thread joined before they return. File
 * lookups bypass the list and finish on threads joined by the Runtime destructor. A Runtime must
 * exist before the engine activates anything, and must outlive its recognizers.
 */
#include "Input/Tests/SpeechFakeRuntime.h"

#include <algorithm>

namespace fakespeech
{
// Atomic because handlers and file lookups can drop the last reference on another thread than the
// test's.
std::atomic<int> gLiveObjects{0};
std::atomic<int> gLiveStrings{0};
// Set by the Runtime constructor and cleared at the end of its destructor; Install and Uninstall
// leave it alone.
Runtime* gRuntime = nullptr;

namespace
{
// What an HSTRING points to here, by a plain cast. The flag decides who frees it: DeleteString for
// a counted string, Uninstall for a reference.
struct FakeString
{
    std::u16string text;
    bool reference;
};
std::mutex gReferenceLock;
std::vector<FakeString*> gReferences;

// The text is copied, so the caller's buffer need not outlive the call and the header stays
// unused. The copy goes by length, not by terminator. References are left out of gLiveStrings,
// since callers are not expected to delete them.
HRESULT CreateStringReference(const WCHAR* text, uint32_t length, HSTRING_HEADER*, HSTRING* out)
{
    FakeString* s = new FakeString{std::u16string(text, length), true};
    std::lock_guard<std::mutex> guard(gReferenceLock);
    gReferences.push_back(s);
    *out = reinterpret_cast<HSTRING>(s);
    return 0;
}
// Makes a full copy, even of a reference, and the copy is a counted string that needs its own
// DeleteString. A null string duplicates to null and counts nothing.
HRESULT DuplicateString(HSTRING string, HSTRING* copy)
{
    *copy = string != nullptr ? NewString(reinterpret_cast<FakeString*>(string)->text) : nullptr;
    return 0;
}
HRESULT DeleteString(HSTRING string)
{
    FakeString* s = reinterpret_cast<FakeString*>(string);
    // A reference is left alone, because gReferences still holds it and Uninstall deletes it;
    // freeing it here would free it twice.
    if (s != nullptr && !s->reference)
    {
        --gLiveStrings;
        delete s;
    }
    return 0;
}
const WCHAR* RawBuffer(HSTRING string, uint32_t* length)
{
    FakeString* s = reinterpret_cast<FakeString*>(string);
    if (s == nullptr)
        return nullptr;
    if (length != nullptr)
        *length = static_cast<uint32_t>(s->text.size());
    // The buffer belongs to the string and is valid until that string is deleted.
    return s->text.c_str();
}

// ---------------------------------------------------------------------------------------------

class Action : public FakeObject<IAsyncAction, IAsyncInfo>
{
public:
    void* Find(const GUID* iid) override
    {
        // With two interface bases the object has two addresses. IUnknown is answered through
        // IAsyncAction each time, so identity comparisons hold.
        if (SameIID(iid, IID_IUnknown_WinRT))
            return static_cast<IAsyncAction*>(this);
        return SameIID(iid, IID_IAsyncInfo) ? static_cast<IAsyncInfo*>(this) : nullptr;
    }
    HRESULT put_Completed(IAsyncActionCompletedHandler* handler) override
    {
        // Must be the same base pointer that NewAction gave to AddPending, because SetHandler
        // finds the entry by comparing addresses.
        gRuntime->SetHandler(static_cast<IAsyncAction*>(this), handler);
        return 0;
    }
    HRESULT GetResults() override { return result; }
    HRESULT get_ErrorCode(HRESULT* code) override
    {
        *code = result;
        return 0;
    }
    // Written by Complete before it invokes the handler, so GetResults and get_ErrorCode give the
    // final value from inside the handler.
    HRESULT result = 0;
};

class CompilationResult : public FakeObject<ISpeechRecognitionCompilationResult>
{
public:
    explicit CompilationResult(int32_t status) : status(status) {}
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechRecognitionCompilationResult*>(this) : nullptr; }
    HRESULT get_Status(int32_t* out) override
    {
        *out = status;
        return 0;
    }
    int32_t status;
};

class CompileOperation : public FakeObject<ISpeechCompileOperation>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechCompileOperation*>(this) : nullptr; }
    HRESULT put_Completed(ISpeechCompileCompletedHandler* handler) override
    {
        gRuntime->SetHandler(this, handler);
        return 0;
    }
    // Each call wraps the status in a new object whose first reference belongs to the caller. The
    // status is the value given to Complete.
    HRESULT GetResults(ISpeechRecognitionCompilationResult** out) override
    {
        *out = new CompilationResult(status);
        return 0;
    }
    int32_t status = 0;
};
}  // namespace

// Records the call and returns at once. The creation reference goes to the caller and AddPending
// takes a second one, so the action survives until it is completed even if the caller drops it
// immediately.
HRESULT Session::NewAction(const char* what, IAsyncAction** out)
{
    gRuntime->calls.push_back(what);
    Action* action = new Action();
    gRuntime->AddPending(what, static_cast<IAsyncAction*>(action));
    *out = action;
    return 0;
}

Recognizer::~Recognizer()
{
    // Handlers that were never removed still hold the reference taken when they were added.
    for (auto& h : hypotheses)
        h.second->Release();
    // Drops the references from the constructor. A part that was handed out through a getter lives
    // on until its other holders release it.
    session->Release();
    constraints->Release();
    timeouts->Release();
    std::vector<Recognizer*>& list = gRuntime->recognizers;
    // The list holds bare pointers, so the entry has to go before the memory does. It is reached
    // through gRuntime, which must still be set at this point.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Builds one line for the call log: a space before each constraint, bars between its words, and at
// most 12 characters per word. Constraints {"hello", "stop listening"} and {"topic 1"} give
// "compile hello|stop listeni topic 1"; an empty list gives just "compile".
HRESULT Recognizer::CompileConstraintsAsync(ISpeechCompileOperation** out)
{
    std::string what = "compile";
    for (ISpeechRecognitionConstraint* c : constraints->items)
    {
        // The cast relies on the list holding nothing but this namespace's Constraint objects.
        Constraint* constraint = static_cast<Constraint*>(c);
        what += " ";
        for (size_t i = 0; i < constraint->words.size(); ++i)
        {
            const std::u16string& w = constraint->words[i];
            // Each UTF-16 unit is narrowed to one char, so only ASCII words appear in the log as
            // written.
            what += (i > 0 ? "|" : "") + std::string(w.begin(), w.end()).substr(0, 12);
        }
    }
    gRuntime->calls.push_back(what);
    CompileOperation* operation = new CompileOperation();
    // Filed under the bare name, without the words, because Complete matches the whole name and
    // also picks the operation's type by it.
    gRuntime->AddPending("compile", operation);
    *out = operation;
    return 0;
}

namespace
{
// ---------------------------------------------------------------------------------------------
// Results

class Property : public FakeObject<ISemanticProperty>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISemanticProperty*>(this) : nullptr; }
    HRESULT get_Key(HSTRING* out) override
    {
        *out = NewString(key);
        return 0;
    }
    HRESULT get_Value(IStringVectorView** out) override
    {
        // The view gets its own copy of the values, so it stays usable after the property is
        // released.
        StringView* view = new StringView();
        view->items = values;
        *out = view;
        return 0;
    }
    std::u16string key;
    std::vector<std::u16string> values;
};

class Properties : public FakeObject<ISemanticProperties, ISemanticPropertyIterable>
{
public:
    class Iterator : public FakeObject<ISemanticPropertyIterator>
    {
    public:
        // The iterator reads the entries in place, so it keeps their owner alive for as long as it
        // exists.
        explicit Iterator(Properties* owner) : owner(owner) { owner->AddRef(); }
        ~Iterator() override { owner->Release(); }
        void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISemanticPropertyIterator*>(this) : nullptr; }
        // Reads at index without a bounds check, so it may be called only while get_HasCurrent
        // gives true.
        HRESULT get_Current(ISemanticProperty** out) override
        {
            Property* p = new Property();
            p->key = owner->entries[index].first;
            p->values = owner->entries[index].second;
            *out = p;
            return 0;
        }
        HRESULT get_HasCurrent(bool* out) override
        {
            *out = index < owner->entries.size();
            return 0;
        }
        // Reports whether the new position holds an item. With two entries, the first call gives
        // true and the second gives false.
        HRESULT MoveNext(bool* out) override
        {
            ++index;
            return get_HasCurrent(out);
        }
        Properties* owner;
        size_t index = 0;
    };
    void* Find(const GUID* iid) override
    {
        if (SameIID(iid, IID_IUnknown_WinRT))
            return static_cast<ISemanticProperties*>(this);
        return SameIID(iid, IID_ISemanticPropertyIterable) ? static_cast<ISemanticPropertyIterable*>(this) : nullptr;
    }
    HRESULT get_Size(uint32_t* out) override
    {
        *out = static_cast<uint32_t>(entries.size());
        return 0;
    }
    HRESULT First(ISemanticPropertyIterator** out) override
    {
        *out = new Iterator(this);
        return 0;
    }
    // Pairs of a key and its values, kept in the order the test listed them; a repeated key stays
    // as a separate entry.
    std::vector<std::pair<std::u16string, std::vector<std::u16string> > > entries;
};

class Interpretation : public FakeObject<ISpeechRecognitionSemanticInterpretation>
{
public:
    void* Find(const GUID* iid) override
    {
        return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechRecognitionSemanticInterpretation*>(this) : nullptr;
    }
    HRESULT get_Properties(ISemanticProperties** out) override
    {
        Properties* p = new Properties();
        p->entries = entries;
        *out = p;
        return 0;
    }
    std::vector<std::pair<std::u16string, std::vector<std::u16string> > > entries;
};

class ResultList : public FakeObject<ISpeechRecognitionResultList>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechRecognitionResultList*>(this) : nullptr; }
    HRESULT get_Size(uint32_t* out) override
    {
        *out = static_cast<uint32_t>(items.size());
        return 0;
    }
    // Builds a new Result per call, which the caller releases. The index is used unchecked and
    // must be below get_Size.
    HRESULT GetAt(uint32_t index, ISpeechRecognitionResult** out) override
    {
        *out = NewResult(items[index]);
        return 0;
    }
    std::vector<ResultShape> items;
};

class Result : public FakeObject<ISpeechRecognitionResult, ISpeechRecognitionResult2>
{
public:
    explicit Result(const ResultShape& shape) : shape(shape)
    {
        // The copied shape holds a bare pointer, so the result takes its own reference, and the
        // destructor gives it back. Constraints named inside the alternates get theirs when GetAt
        // turns an alternate into a Result.
        if (shape.constraint != nullptr)
            shape.constraint->AddRef();
    }
    ~Result() override
    {
        if (shape.constraint != nullptr)
            shape.constraint->Release();
    }
    void* Find(const GUID* iid) override
    {
        if (SameIID(iid, IID_IUnknown_WinRT))
            return static_cast<ISpeechRecognitionResult*>(this);
        return SameIID(iid, IID_ISpeechRecognitionResult2) ? static_cast<ISpeechRecognitionResult2*>(this) : nullptr;
    }
    HRESULT get_Text(HSTRING* out) override
    {
        *out = NewString(shape.text);
        return 0;
    }
    HRESULT get_Confidence(int32_t* out) override
    {
        *out = shape.confidence;
        return 0;
    }
    HRESULT get_SemanticInterpretation(ISpeechRecognitionSemanticInterpretation** out) override
    {
        Interpretation* i = new Interpretation();
        i->entries = shape.meanings;
        *out = i;
        return 0;
    }
    HRESULT GetAlternates(uint32_t maxAlternates, ISpeechRecognitionResultList** out) override
    {
        ResultList* list = new ResultList();
        // Takes alternates from the front up to the limit: with three in the shape and a limit of
        // 2, the first two are listed. A limit of 0 gives an empty list, not null.
        for (size_t i = 0; i < shape.alternates.size() && i < maxAlternates; ++i)
            list->items.push_back(shape.alternates[i]);
        *out = list;
        return 0;
    }
    HRESULT get_Constraint(ISpeechRecognitionConstraint** out) override
    {
        *out = shape.constraint;
        // The caller owns the reference it receives. A shape without a constraint gives null and
        // still succeeds.
        if (shape.constraint != nullptr)
            shape.constraint->AddRef();
        return 0;
    }
    HRESULT get_PhraseStartTime(int64_t* out) override
    {
        *out = shape.start;
        return 0;
    }
    HRESULT get_PhraseDuration(int64_t* out) override
    {
        *out = shape.duration;
        return 0;
    }
    ResultShape shape;
};

class CompletedArgs : public FakeObject<ISessionCompletedArgs>
{
public:
    explicit CompletedArgs(int32_t status) : status(status) {}
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISessionCompletedArgs*>(this) : nullptr; }
    HRESULT get_Status(int32_t* out) override
    {
        *out = status;
        return 0;
    }
    int32_t status;
};

class ResultArgs : public FakeObject<IResultGeneratedArgs>
{
public:
    explicit ResultArgs(const ResultShape& shape) : shape(shape) {}
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<IResultGeneratedArgs*>(this) : nullptr; }
    // Each handler that asks gets a Result of its own, so one handler releasing its result cannot
    // affect another.
    HRESULT get_Result(ISpeechRecognitionResult** out) override
    {
        *out = NewResult(shape);
        return 0;
    }
    ResultShape shape;
};

// ---------------------------------------------------------------------------------------------
// Factories and the storage file lookup

class ListFactory : public FakeObject<ISpeechRecognitionListConstraintFactory>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_ISpeechRecognitionListConstraintFactory) ? static_cast<ISpeechRecognitionListConstraintFactory*>(this) : nullptr; }
    HRESULT Create(IStringIterable* commands, WinRTUnknown** out) override
    {
        *out = nullptr;
        // A negative HRESULT means failure, so a test can make creation fail by setting one.
        // Nothing is made then, and the output stays null.
        if (gRuntime->listCreateResult < 0)
            return gRuntime->listCreateResult;
        Constraint* c = new Constraint();
        IStringIterator* it = nullptr;
        // Reads the words through the caller's own iterator, in the protocol's order: test for a
        // current item, fetch it, then move on. An empty sequence skips the loop and gives a
        // constraint without words.
        commands->First(&it);
        bool has = false;
        it->get_HasCurrent(&has);
        while (has)
        {
            HSTRING s = nullptr;
            it->get_Current(&s);
            c->words.push_back(TextOf(s));
            // The string from get_Current is owned here; without this a counted string would stay
            // in gLiveStrings.
            DeleteString(s);
            it->MoveNext(&has);
        }
        it->Release();
        // A bare pointer without a reference; the Constraint destructor takes it out again.
        gRuntime->constraints.push_back(c);
        *out = c;
        return 0;
    }
};

class TopicFactory : public FakeObject<ISpeechRecognitionTopicConstraintFactory>
{
public:
    void* Find(const GUID* iid) override
    {
        return SameIID(iid, IID_ISpeechRecognitionTopicConstraintFactory) ? static_cast<ISpeechRecognitionTopicConstraintFactory*>(this) : nullptr;
    }
    HRESULT Create(int32_t scenario, HSTRING hint, WinRTUnknown** out) override
    {
        Constraint* c = new Constraint();
        // Encodes the arguments as one word that a test can look up. Scenario 1 gives "topic 1"
        // when the hint is null and "topic 1 hinted" otherwise.
        const std::string number = "topic " + std::to_string(scenario) + (hint == nullptr ? "" : " hinted");
        c->words.push_back(std::u16string(number.begin(), number.end()));
        gRuntime->constraints.push_back(c);
        *out = c;
        return 0;
    }
};

// One object serves as both the event arguments and the hypothesis inside them, which is why
// get_Hypothesis returns the object itself with an added reference.
class Hypothesis : public FakeObject<ISpeechRecognitionHypothesis, IHypothesisGeneratedArgs>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechRecognitionHypothesis*>(this) : nullptr; }
    HRESULT get_Text(HSTRING* out) override
    {
        *out = NewString(text);
        return 0;
    }
    HRESULT get_Hypothesis(ISpeechRecognitionHypothesis** out) override
    {
        AddRef();
        *out = this;
        return 0;
    }
    std::u16string text;
};

class StorageFile : public FakeObject<WinRTUnknown>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) ? static_cast<WinRTUnknown*>(this) : nullptr; }
    std::u16string path;
};

class GrammarFactory : public FakeObject<ISpeechRecognitionGrammarFileConstraintFactory>
{
public:
    void* Find(const GUID* iid) override
    {
        return SameIID(iid, IID_ISpeechRecognitionGrammarFileConstraintFactory) ? static_cast<ISpeechRecognitionGrammarFileConstraintFactory*>(this) : nullptr;
    }
    HRESULT Create(WinRTUnknown* file, WinRTUnknown** out) override
    {
        Constraint* c = new Constraint();
        // The file must be a StorageFile from FileLookup::GetResults. Its path becomes the first
        // word, so ConstraintWith can find the grammar by path.
        c->words.push_back(static_cast<StorageFile*>(file)->path);
        gRuntime->constraints.push_back(c);
        *out = c;
        return 0;
    }
};

class FileLookup : public FakeObject<IStorageFileOperation, IAsyncInfo>
{
public:
    void* Find(const GUID* iid) override
    {
        if (SameIID(iid, IID_IUnknown_WinRT))
            return static_cast<IStorageFileOperation*>(this);
        return SameIID(iid, IID_IAsyncInfo) ? static_cast<IAsyncInfo*>(this) : nullptr;
    }
    // The lookup completes on a platform thread as soon as the engine waits for it.
    HRESULT put_Completed(IStorageFileCompletedHandler* handler) override
    {
        // Both references are taken before the thread starts, because the caller may release the
        // handler and the operation as soon as this returns. The thread drops them after the call.
        handler->AddRef();
        AddRef();
        // Read on the calling thread, so a later change by the test does not alter a lookup
        // already under way.
        const int32_t status = gRuntime->fileLookupStatus;
        // Guards platformThreads while the new thread is added.
        std::lock_guard<std::mutex> guard(gRuntime->lock);
        gRuntime->platformThreads.emplace_back([this, handler, status] {
            handler->Invoke(this, status);
            handler->Release();
            Release();
        });
        return 0;
    }
    HRESULT GetResults(WinRTUnknown** out) override
    {
        StorageFile* f = new StorageFile();
        f->path = path;
        *out = f;
        return 0;
    }
    // Read when asked for, not when the lookup completes, so the error must still be set when the
    // engine fetches it.
    HRESULT get_ErrorCode(HRESULT* code) override
    {
        *code = gRuntime->fileLookupError;
        return 0;
    }
    std::u16string path;
};

class FileStatics : public FakeObject<IStorageFileStatics>
{
public:
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IStorageFileStatics) ? static_cast<IStorageFileStatics*>(this) : nullptr; }
    HRESULT GetFileFromPathAsync(HSTRING path, IStorageFileOperation** out) override
    {
        // The path is not checked against the disk. Any path yields a lookup, and its outcome
        // comes from fileLookupStatus alone.
        FileLookup* lookup = new FileLookup();
        lookup->path = TextOf(path);
        *out = lookup;
        return 0;
    }
};

HRESULT RoInitializeFake(int) { return 0; }
void RoUninitializeFake() {}

HRESULT RoActivateInstanceFake(HSTRING classId, IInspectable** instance)
{
    *instance = nullptr;
    if (TextOf(classId) != u"Windows.Media.SpeechRecognition.SpeechRecognizer")
        return REGDB_E_CLASSNOTREG;
    // Tested after the class name, so an unknown class reports REGDB_E_CLASSNOTREG even when a
    // failure is set here.
    if (gRuntime->activationResult < 0)
        return gRuntime->activationResult;
    // The creation reference passes to the caller; the recognizers list takes none. The pointer
    // goes out through ISpeechRecognizer, the same base that Find uses for IUnknown.
    Recognizer* recognizer = new Recognizer();
    gRuntime->recognizers.push_back(recognizer);
    *instance = reinterpret_cast<IInspectable*>(static_cast<WinRTUnknown*>(static_cast<ISpeechRecognizer*>(recognizer)));
    return 0;
}

HRESULT RoGetActivationFactoryFake(HSTRING classId, const void* iid, void** factory)
{
    *factory = nullptr;
    const std::u16string name = TextOf(classId);
    WinRTUnknown* made = nullptr;
    // With listFactoryMissing set, this name matches no later branch either, so the class looks
    // unregistered.
    if (name == u"Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint" && !gRuntime->listFactoryMissing)
        made = new ListFactory();
    else if (name == u"Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint")
        made = new GrammarFactory();
    else if (name == u"Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint")
        made = new TopicFactory();
    else if (name == u"Windows.Storage.StorageFile")
        made = new FileStatics();
    if (made == nullptr)
        return REGDB_E_CLASSNOTREG;
    const HRESULT result = made->QueryInterface(static_cast<const GUID*>(iid), factory);
    // QueryInterface has added the caller's reference, so the creation reference is dropped. If
    // the interface was not found, this destroys the factory.
    made->Release();
    return result;
}

}  // namespace

Constraint::~Constraint()
{
    // A constraint may be released after the Runtime has gone; its list has gone too, and there is
    // nothing to leave.
    if (gRuntime != nullptr)
    {
        std::vector<Constraint*>& list = gRuntime->constraints;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

HRESULT StringView::GetAt(uint32_t index, HSTRING* item)
{
    if (index >= items.size())
        return E_BOUNDS_WINRT;
    *item = NewString(items[index]);
    return 0;
}

// Copies from start until the items or the capacity run out. With 5 items, start 3 and capacity 4,
// it writes two strings and sets actual to 2. A start past the end gives 0 and still succeeds. The
// caller deletes each string written.
HRESULT StringView::GetMany(uint32_t start, uint32_t capacity, HSTRING* out, uint32_t* actual)
{
    *actual = 0;
    for (uint32_t i = start; i < items.size() && *actual < capacity; ++i)
        out[(*actual)++] = NewString(items[i]);
    return 0;
}

// The caller owns the string and must pass it to DeleteString. Empty text still makes a real,
// counted string rather than a null handle.
HSTRING NewString(const std::u16string& text)
{
    ++gLiveStrings;
    return reinterpret_cast<HSTRING>(new FakeString{text, false});
}

// Null reads as empty text, following the HSTRING convention. The string itself is neither
// consumed nor freed.
std::u16string TextOf(HSTRING string)
{
    return string != nullptr ? reinterpret_cast<FakeString*>(string)->text : std::u16string();
}

// Lets ResultList and ResultArgs, which come before or apart from Result, create one without
// knowing its class.
ISpeechRecognitionResult* NewResult(const ResultShape& shape) { return new Result(shape); }

// ---------------------------------------------------------------------------------------------

Runtime::Runtime() { gRuntime = this; }

Runtime::~Runtime()
{
    // Joined first, because these threads still call handlers and release objects. Once they are
    // done, the pending list can be walked without the lock.
    for (std::thread& thread : platformThreads)
        thread.join();
    // Calls that were never completed are dropped without invoking their handlers; only the
    // references are given back.
    for (Pending& p : pending)
    {
        p.operation->Release();
        if (p.handler != nullptr)
            p.handler->Release();
    }
    // Cleared last, since the releases above can run destructors that reach their lists through
    // gRuntime.
    gRuntime = nullptr;
}

void Runtime::AddPending(const std::string& what, WinRTUnknown* operation)
{
    std::lock_guard<std::mutex> guard(lock);
    operation->AddRef();
    pending.push_back(Pending{what, operation, nullptr});
}

// Attaches the handler to the entry whose operation has the same address, and holds a reference
// until completion. If the operation has already left the list, nothing matches and the handler is
// not kept.
void Runtime::SetHandler(WinRTUnknown* operation, WinRTUnknown* handler)
{
    std::lock_guard<std::mutex> guard(lock);
    for (Pending& p : pending)
        if (p.operation == operation)
        {
            handler->AddRef();
            p.handler = handler;
        }
}

size_t Runtime::PendingCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return pending.size();
}

// Takes the oldest entry with this name: with "start", "stop", "start" pending, completing "start"
// removes the first. The handler has returned by the time this does, so a test can check its
// effects right away.
bool Runtime::Complete(const std::string& what, int32_t value, int32_t asyncStatus)
{
    Pending p;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = std::find_if(pending.begin(), pending.end(), [&](const Pending& q) { return q.what == what; });
        if (it == pending.end())
            return false;
        p = *it;
        // The entry's references move to the local copy. The lock ends with this block because a
        // handler may begin another call, and AddPending would then wait forever on the same
        // mutex.
        pending.erase(it);
    }
    // Capturing the local by reference works because the thread is joined before the function goes
    // on.
    std::thread([&p, value, asyncStatus] {
        // The name is the only type information. Any name other than "compile" is cast to Action,
        // so an operation of another class needs a branch here.
        if (p.what == "compile")
        {
            CompileOperation* operation = static_cast<CompileOperation*>(static_cast<ISpeechCompileOperation*>(p.operation));
            // Set before the handler runs, since the handler may call GetResults at once.
            operation->status = value;
            if (p.handler != nullptr)
                static_cast<ISpeechCompileCompletedHandler*>(p.handler)->Invoke(operation, asyncStatus);
        }
        else
        {
            Action* action = static_cast<Action*>(static_cast<IAsyncAction*>(p.operation));
            action->result = value;
            if (p.handler != nullptr)
                static_cast<IAsyncActionCompletedHandler*>(p.handler)->Invoke(action, asyncStatus);
        }
    }).join();
    p.operation->Release();
    if (p.handler != nullptr)
        p.handler->Release();
    return true;
}

// Looks at the front afresh on each pass, so calls that handlers begin meanwhile are completed
// too. It returns only when the list is empty, so a handler that always starts another call would
// keep it running.
void Runtime::CompleteAll()
{
    for (;;)
    {
        std::string what;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (pending.empty())
                return;
            // The name is copied out and the lock released first, because Complete locks the same
            // mutex.
            what = pending.front().what;
        }
        Complete(what);
    }
}

// The most recently activated recognizer that is still alive, or null when there is none.
Session* Runtime::NewestSession() { return recognizers.empty() ? nullptr : recognizers.back()->session; }

void Runtime::EndSession(int32_t status, Session* session)
{
    Session* s = session != nullptr ? session : NewestSession();
    std::vector<ISessionCompletedHandler*> handlers;
    // Works on a copy of the handler list with added references. A handler may remove itself while
    // it runs, which would change the session's vector and might free the handler during its own
    // call.
    for (auto& h : s->completed)
    {
        h.second->AddRef();
        handlers.push_back(h.second);
    }
    std::thread([&] {
        CompletedArgs* args = new CompletedArgs(status);
        for (ISessionCompletedHandler* h : handlers)
        {
            h->Invoke(s, args);
            h->Release();
        }
        // The arguments last until the final handler has returned; one that wants them longer must
        // hold its own reference.
        args->Release();
    }).join();
}

void Runtime::RaiseResult(const ResultShape& result, Session* session)
{
    Session* s = session != nullptr ? session : NewestSession();
    std::vector<IResultGeneratedHandler*> handlers;
    // The handlers are copied and referenced as in EndSession, so they may unregister during the
    // event.
    for (auto& h : s->results)
    {
        h.second->AddRef();
        handlers.push_back(h.second);
    }
    std::thread([&] {
        ResultArgs* args = new ResultArgs(result);
        for (IResultGeneratedHandler* h : handlers)
        {
            h->Invoke(s, args);
            h->Release();
        }
        args->Release();
    }).join();
}

// Takes an explicit recognizer, with no fallback to the newest one. All handlers share a single
// Hypothesis object.
void Runtime::RaiseHypothesis(const std::u16string& text, Recognizer* recognizer)
{
    std::vector<IHypothesisGeneratedHandler*> handlers;
    for (auto& h : recognizer->hypotheses)
    {
        h.second->AddRef();
        handlers.push_back(h.second);
    }
    std::thread([&] {
        Hypothesis* args = new Hypothesis();
        args->text = text;
        for (IHypothesisGeneratedHandler* h : handlers)
        {
            h->Invoke(recognizer, args);
            h->Release();
        }
        args->Release();
    }).join();
}

Session* Runtime::SessionOf(Recognizer* recognizer) { return recognizer->session; }
int64_t Runtime::AutoStopOf(Recognizer* recognizer) { return recognizer->session->autoStop; }
int64_t Runtime::InitialSilenceOf(Recognizer* recognizer) { return recognizer->timeouts->initial; }

// Compares the first word alone: a constraint of "yes" and "no" is found by "yes" but not by "no".
// With duplicates the oldest wins. The pointer carries no reference and lasts only as long as the
// constraint.
Constraint* Runtime::ConstraintWith(const std::u16string& word)
{
    for (Constraint* c : constraints)
        if (!c->words.empty() && c->words[0] == word)
            return c;
    return nullptr;
}

void Install()
{
    static const BuiltinExport runtime[] = {{"RoInitialize", AsBuiltinExport(&RoInitializeFake)},
                                            {"RoUninitialize", AsBuiltinExport(&RoUninitializeFake)},
                                            {"RoGetActivationFactory", AsBuiltinExport(&RoGetActivationFactoryFake)},
                                            {"RoActivateInstance", AsBuiltinExport(&RoActivateInstanceFake)}};
    static const BuiltinExport strings[] = {{"WindowsCreateStringReference", AsBuiltinExport(&CreateStringReference)},
                                            {"WindowsDeleteString", AsBuiltinExport(&DeleteString)},
                                            {"WindowsDuplicateString", AsBuiltinExport(&DuplicateString)},
                                            {"WindowsGetStringRawBuffer", AsBuiltinExport(&RawBuffer)}};
    // The last argument is the number of rows and must change with the table. Both modules are
    // registered before the entry points are initialised, so the fakes are in place by then.
    RegisterBuiltinModule("api-ms-win-core-winrt-l1-1-0.dll", runtime, 4);
    RegisterBuiltinModule("api-ms-win-core-winrt-string-l1-1-0.dll", strings, 4);
    ResetWindowsRuntimeEntryPoints();
    ResetSpeechRecognitionSupportCache();
    InitializeWindowsRuntime();
}

void Uninstall()
{
    RegisterBuiltinModule("api-ms-win-core-winrt-l1-1-0.dll", nullptr, 0);
    RegisterBuiltinModule("api-ms-win-core-winrt-string-l1-1-0.dll", nullptr, 0);
    ResetWindowsRuntimeEntryPoints();
    ResetSpeechRecognitionSupportCache();
    std::lock_guard<std::mutex> guard(gReferenceLock);
    // Strings from CreateStringReference become invalid here, so nothing may use them afterwards.
    // They were never counted, so gLiveStrings stays as it is.
    for (FakeString* s : gReferences)
        delete s;
    gReferences.clear();
}
}  // namespace fakespeech
