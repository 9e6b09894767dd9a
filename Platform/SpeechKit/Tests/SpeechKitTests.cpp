// The speech runtime driven as the engine drives it, through the runtime's entry points, hearing
// sentences that Debian's flite speaks (with sox's silence and white noise around them) from a
// source that hands the sound over as fast as the session takes it: keywords found in order with
// their confidence, a grammar's sentence with its semantic values, dictation to a word error rate,
// nothing from noise and silence, and the time-outs counted in sound.
#include "Platform/SpeechKit/SpeechKit.h"
#include "Platform/SpeechKit/SpeechKitStrings.h"
#include "Platform/SpeechKit/SphinxLibrary.h"
#include "Platform/Windows/WinRuntime.h"
#include "Platform/Windows/WinSpeechRuntime.h"

#include "Platform/SpeechKit/Tests/WordErrorRate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace SpeechKit;

// The id the tests query to reach ISpeechRecognizer2, the interface that hands out the continuous
// session and the hypothesis event; ISpeechRecognizer has its constant from the runtime's headers.
const GUID kRecognizer2 = {0x63C9BAF1, 0x91E3, 0x4EA4, {0x86, 0xA1, 0x7C, 0x38, 0x67, 0xD0, 0x84, 0xA6}};

namespace
{
// ---------------------------------------------------------------------------------------------
// Sound: pieces spoken by flite or made by sox, joined and brought to 16 kHz 16-bit by sox.

fs::path Scratch()
{
    // The process id keeps two test processes running side by side out of each other's files. The
    // path is fixed at the first call, while the folder is created again whenever it is missing.
    static const fs::path root = fs::path(testing::TempDir()) / ("qorva_speechkit_" + std::to_string(getpid()));
    fs::create_directories(root);
    return root;
}

// Gives the shell's status, 0 on success. The tools' own output is discarded, so a failing step
// shows only through the status that the caller checks.
int Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

// "say:<text>", "silence:<seconds>", "noise:<seconds>".
std::vector<int16_t> Sound(const std::vector<std::string>& pieces)
{
    // Numbers the calls, so that sounds made by one process get separate folders and no piece of
    // an earlier one is picked up.
    static int made = 0;
    const fs::path folder = Scratch() / ("sound" + std::to_string(++made));
    fs::create_directories(folder);
    std::string join = "sox -R";
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        // Splits at the first colon: "silence:0.5" gives the kind "silence" and the value "0.5",
        // the latter passed on as text without being parsed here.
        const std::string kind = pieces[i].substr(0, pieces[i].find(':')), value = pieces[i].substr(pieces[i].find(':') + 1);
        const fs::path piece = folder / (std::to_string(i) + ".wav");
        int status = 0;
        // flite writes at its voice's own rate, so sox converts the piece to 16 kHz mono 16-bit.
        // It writes to s.wav, as it cannot write the file it is reading, and the rename then puts
        // the result in the piece's place. The || chain stops at the first failing step; the comma
        // expression gives the rename the value 0, the chain's success.
        if (kind == "say")
            status = Run("flite -voice rms -t '" + value + "' -o '" + piece.string() + "'") ||
                     Run("sox -R '" + piece.string() + "' -r 16000 -c 1 -b 16 '" + (folder / "s.wav").string() + "'") ||
                     (fs::rename(folder / "s.wav", piece), 0);
        else if (kind == "silence")
            status = Run("sox -R -n -r 16000 -c 1 -b 16 '" + piece.string() + "' trim 0 " + value);
        else
            status = Run("sox -R -n -r 16000 -c 1 -b 16 '" + piece.string() + "' synth " + value + " whitenoise vol 0.25");
        EXPECT_EQ(0, status) << pieces[i];
        join += " '" + piece.string() + "'";
    }
    // Raw output has no header, so the file is nothing but samples and its size gives their
    // number: one second is 16000 samples or 32000 bytes.
    const fs::path raw = folder / "all.raw";
    EXPECT_EQ(0, Run(join + " -r 16000 -c 1 -b 16 -e signed-integer '" + raw.string() + "'"));
    std::ifstream in(raw, std::ios::binary);
    // If the join failed there is no file and the result is empty; the expectation above has then
    // already marked the test as failed.
    std::vector<int16_t> samples(fs::exists(raw) ? fs::file_size(raw) / 2 : 0);
    in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    return samples;
}

// The sound a session hears: everything at once as it asks, then nothing; drained once it asked
// again after the last of it, so that everything before was decoded.
struct Heard
{
    // `samples` and `at` are plain members used by the source's reads, whereas `drained` is atomic
    // because the test's thread polls it while the session is still reading.
    std::vector<int16_t> samples;
    size_t at = 0;
    std::atomic<bool> drained{false};
    std::atomic<int> opened{0};
};
// The maker is a plain function pointer without arguments, so a source finds its sound through
// this global. It has to be set before a session starts and stay set until that session has
// stopped, because the source uses it without a null check.
Heard* gHeard = nullptr;

class TestSource : public SpeechAudioSource
{
public:
    bool Open(std::string&) override
    {
        ++gHeard->opened;
        return true;
    }
    size_t Read(int16_t* samples, size_t capacity) override
    {
        // Hands over as much as fits and reports the end only with a read that finds nothing. With
        // 8000 samples and a capacity of 3000, the reads give 3000, 3000, 2000 and then 0, and
        // only the fourth sets `drained`; setting it with the third would let the test stop the
        // session before those 2000 samples were decoded.
        const size_t n = std::min(capacity, gHeard->samples.size() - gHeard->at);
        std::copy(gHeard->samples.begin() + static_cast<long>(gHeard->at), gHeard->samples.begin() + static_cast<long>(gHeard->at + n), samples);
        gHeard->at += n;
        if (n == 0)
            gHeard->drained = true;
        return n;
    }
    void Close() override {}
};
SpeechAudioSource* MakeTestSource() { return new TestSource(); }

// ---------------------------------------------------------------------------------------------
// What the session raised.

struct Raised
{
    // One result copied out of the runtime's objects, so that a test can look at it after the
    // callback returned. `values` is the semantic properties as "key=value" joined by spaces;
    // `start` and `duration` are in units of 100 ns.
    struct Result
    {
        std::string text;
        int32_t confidence;
        // Holds no reference: it is good for comparing with the constraint the test made, not for
        // calling.
        ISpeechRecognitionConstraint* constraint;
        std::string values;
        int64_t start, duration;
    };
    // Guards the members below while a session runs, since the callbacks fill them as the test
    // waits. The tests read and clear them without it only after Listen has returned.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Result> results;
    std::vector<int32_t> completions;
    std::vector<std::string> hypotheses;
    int actionsDone = 0;

    // `test` runs with the lock held, so it may read the guarded members but must not take the
    // lock itself. 12000 waits of 10 ms bound the whole at about two minutes; the final call of
    // `test` lets a change during the last wait still count.
    template <class Test>
    bool WaitFor(Test test)
    {
        // Looks again every 10 ms (the source's flag is not signalled); the bound is only one
        // against a stuck session: nothing that is checked depends on it.
        std::unique_lock<std::mutex> guard(lock);
        for (int i = 0; i < 12000 && !test(); ++i)
            changed.wait_for(guard, std::chrono::milliseconds(10));
        return test();
    }
};

// Text for a failed count of results. The start is cut to its last 100 seconds (1000000000 units
// of 100 ns) to stay readable: 133000000012345678 prints as 12345678, that is 1.23 s.
std::string Describe(const std::vector<Raised::Result>& results)
{
    std::string out;
    for (const Raised::Result& r : results)
        out += "\n  \"" + r.text + "\" confidence " + std::to_string(r.confidence) + " [" + r.values + "] at " + std::to_string(r.start % 1000000000) +
               " for " + std::to_string(r.duration);
    return out;
}

// Takes the string over: the handle is deleted here and must not be used by the caller afterwards.
std::string Text(HSTRING s)
{
    std::string text = KitStringUtf8(s);
    KitDeleteString(s);
    return text;
}

// One object stands for all the handlers the runtime is given, and the type of the arguments picks
// the Invoke overload. Everything ends up in one Raised, under its lock.
class Listener : public WinRTObject<IResultGeneratedHandler, ISessionCompletedHandler, IHypothesisGeneratedHandler, IAsyncActionCompletedHandler,
                                    ISpeechCompileCompletedHandler>
{
public:
    explicit Listener(Raised& raised) : m_Raised(raised) {}
    // Each interface is a separate base with its own function table, so the pointer must be cast
    // to the base asked for before it becomes a void*. IUnknown always gets the same base, as COM
    // tells objects apart by that pointer.
    void* Find(const GUID* iid) override
    {
        if (SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IResultGeneratedHandler))
            return static_cast<IResultGeneratedHandler*>(this);
        if (SameIID(iid, IID_ISessionCompletedHandler))
            return static_cast<ISessionCompletedHandler*>(this);
        if (SameIID(iid, IID_IHypothesisGeneratedHandler))
            return static_cast<IHypothesisGeneratedHandler*>(this);
        if (SameIID(iid, IID_ISpeechCompileCompletedHandler))
            return static_cast<ISpeechCompileCompletedHandler*>(this);
        return SameIID(iid, IID_IAsyncActionCompletedHandler) ? static_cast<IAsyncActionCompletedHandler*>(this) : nullptr;
    }
    // Reads everything out of the result first and takes the lock only to store the copy, so a
    // waiting test is not held up by the calls into the runtime. Every object obtained on the way
    // is released before that.
    HRESULT Invoke(ISpeechContinuousRecognitionSession*, IResultGeneratedArgs* args) override
    {
        ISpeechRecognitionResult* result = nullptr;
        args->get_Result(&result);
        Raised::Result r{};
        HSTRING text = nullptr;
        result->get_Text(&text);
        r.text = Text(text);
        result->get_Confidence(&r.confidence);
        result->get_Constraint(&r.constraint);
        if (r.constraint != nullptr)
            r.constraint->Release();  // compared by address only, while the test holds it
        ISpeechRecognitionSemanticInterpretation* interpretation = nullptr;
        result->get_SemanticInterpretation(&interpretation);
        ISemanticProperties* properties = nullptr;
        interpretation->get_Properties(&properties);
        ISemanticPropertyIterable* iterable = nullptr;
        // The property map is walked through its iterable interface, which has to be queried for
        // separately.
        QueryAs(properties, IID_ISemanticPropertyIterable, &iterable);
        ISemanticPropertyIterator* it = nullptr;
        iterable->First(&it);
        bool has = false;
        // Asking HasCurrent before the first step covers a result without properties, such as a
        // keyword: the loop does not run and `values` stays empty.
        for (it->get_HasCurrent(&has); has; it->MoveNext(&has))
        {
            ISemanticProperty* p = nullptr;
            it->get_Current(&p);
            HSTRING key = nullptr;
            p->get_Key(&key);
            IStringVectorView* view = nullptr;
            p->get_Value(&view);
            HSTRING value = nullptr;
            // Only the first value of a key is kept, which is enough for the tests' grammar, where
            // a path sets each key once.
            view->GetAt(0, &value);
            r.values += (r.values.empty() ? "" : " ") + Text(key) + "=" + Text(value);
            view->Release();
            p->Release();
        }
        it->Release();
        iterable->Release();
        properties->Release();
        interpretation->Release();
        // The time and length of the phrase are on the result's second interface.
        ISpeechRecognitionResult2* second = nullptr;
        QueryAs(result, IID_ISpeechRecognitionResult2, &second);
        second->get_PhraseStartTime(&r.start);
        second->get_PhraseDuration(&r.duration);
        second->Release();
        result->Release();
        std::lock_guard<std::mutex> guard(m_Raised.lock);
        m_Raised.results.push_back(r);
        m_Raised.changed.notify_all();
        return 0;
    }
    HRESULT Invoke(ISpeechContinuousRecognitionSession*, ISessionCompletedArgs* args) override
    {
        // Starts at -1, which no test expects, so a getter that wrote nothing would show up as a
        // wrong status.
        int32_t status = -1;
        args->get_Status(&status);
        std::lock_guard<std::mutex> guard(m_Raised.lock);
        m_Raised.completions.push_back(status);
        m_Raised.changed.notify_all();
        return 0;
    }
    HRESULT Invoke(ISpeechRecognizer*, IHypothesisGeneratedArgs* args) override
    {
        ISpeechRecognitionHypothesis* h = nullptr;
        args->get_Hypothesis(&h);
        HSTRING text = nullptr;
        h->get_Text(&text);
        h->Release();
        // No notification here, because none of the waits looks at the hypotheses.
        std::lock_guard<std::mutex> guard(m_Raised.lock);
        m_Raised.hypotheses.push_back(Text(text));
        return 0;
    }
    HRESULT Invoke(IAsyncAction*, int32_t) override
    {
        std::lock_guard<std::mutex> guard(m_Raised.lock);
        // Only counts: it does not tell which action finished or how. Act compares the count with
        // the one it noted before its call and asks the action itself for the outcome.
        ++m_Raised.actionsDone;
        m_Raised.changed.notify_all();
        return 0;
    }
    // Nothing is recorded, as Compile takes the status from the operation directly.
    HRESULT Invoke(ISpeechCompileOperation*, int32_t) override { return 0; }

private:
    // Must outlive the registrations of this listener; Recognizer removes them in its destructor's
    // body, before its members go.
    Raised& m_Raised;
};

// A recognizer of the runtime with its session, as the engine holds them.
struct Recognizer
{
    ISpeechRecognizer* recognizer = nullptr;
    ISpeechRecognizer2* second = nullptr;
    ISpeechContinuousRecognitionSession* session = nullptr;
    Raised raised;
    // The reference from this creation belongs to the Recognizer and is given up at the end of its
    // destructor.
    Listener* listener = new Listener(raised);
    // In the order of registration: results, completion, hypotheses. The destructor removes them
    // by the same indexes.
    int64_t tokens[3] = {};

    Recognizer()
    {
        WinRTUnknown* instance = nullptr;
        EXPECT_EQ(0, WinRTActivateByName(u"Windows.Media.SpeechRecognition.SpeechRecognizer", &instance));
        // Without an instance the pointers stay null. A constructor cannot end the test, so the
        // tests assert on `session` before they use it.
        if (instance == nullptr)
            return;
        EXPECT_EQ(0, QueryAs(instance, IID_ISpeechRecognizer, &recognizer));
        EXPECT_EQ(0, QueryAs(instance, kRecognizer2, &second));
        // The two queried interfaces hold their own references, so the first one is no longer
        // needed.
        instance->Release();
        second->get_ContinuousRecognitionSession(&session);
        session->add_ResultGenerated(listener, &tokens[0]);
        session->add_Completed(listener, &tokens[1]);
        second->add_HypothesisGenerated(listener, &tokens[2]);
    }
    ~Recognizer()
    {
        // The handlers are removed while the session and the recognizer still exist, so that no
        // callback is left registered to a listener whose `raised` is about to be destroyed.
        if (session != nullptr)
        {
            session->remove_ResultGenerated(tokens[0]);
            session->remove_Completed(tokens[1]);
            second->remove_HypothesisGenerated(tokens[2]);
        }
        ReleaseAndClear(session);
        ReleaseAndClear(second);
        ReleaseAndClear(recognizer);
        static_cast<IResultGeneratedHandler*>(listener)->Release();
    }
    // The caller keeps its own reference to the constraint and releases it at the end of the test;
    // only the list obtained here is released.
    void Add(ISpeechRecognitionConstraint* constraint)
    {
        ISpeechConstraintList* list = nullptr;
        recognizer->get_Constraints(&list);
        EXPECT_EQ(0, list->Append(constraint));
        list->Release();
    }
    // Reads the result straight after asking, without waiting for the completion callback. The
    // status is 0 for success and 3 for a grammar that could not be compiled.
    int32_t Compile()
    {
        ISpeechCompileOperation* operation = nullptr;
        EXPECT_EQ(0, recognizer->CompileConstraintsAsync(&operation));
        operation->put_Completed(listener);
        ISpeechRecognitionCompilationResult* result = nullptr;
        operation->GetResults(&result);
        int32_t status = -1;
        result->get_Status(&status);
        result->Release();
        operation->Release();
        return status;
    }
    // Takes the call as a member pointer so that start and stop share the same wait. It returns
    // void because ASSERT_EQ needs that; a failed assertion leaves only Act, and its caller goes
    // on.
    void Act(HRESULT (ISpeechContinuousRecognitionSession::*call)(IAsyncAction**))
    {
        // The count is noted before the call, since the action may finish at any moment after it.
        // It keeps growing over a test: the first Listen takes it from 0 to 1 and 2, a second one
        // to 3 and 4, so only an increase means something. The inner block frees the lock, which
        // WaitFor takes again.
        int done = 0;
        {
            std::lock_guard<std::mutex> guard(raised.lock);
            done = raised.actionsDone;
        }
        IAsyncAction* action = nullptr;
        ASSERT_EQ(0, (session->*call)(&action));
        action->put_Completed(listener);
        EXPECT_TRUE(raised.WaitFor([&] { return raised.actionsDone > done; }));
        EXPECT_EQ(0, action->GetResults());
        action->Release();
    }
    // Starts, waits until every sample was decoded (or the session ended on its own), stops.
    void Listen(const std::vector<int16_t>& samples)
    {
        // Lives on this stack frame, so the session must have stopped reading before the function
        // returns; waiting for the stop action ensures that order.
        Heard heard;
        heard.samples = samples;
        gHeard = &heard;
        Act(&ISpeechContinuousRecognitionSession::StartAsync);
        // A completion left from an earlier Listen would end this wait at once, so a test that
        // listens twice has to clear `completions` in between.
        EXPECT_TRUE(raised.WaitFor([&] { return heard.drained.load() || !raised.completions.empty(); }));
        // Also sent when the session already ended by a time-out; the tests then still expect a
        // single completion, the time-out's.
        Act(&ISpeechContinuousRecognitionSession::StopAsync);
        gHeard = nullptr;
    }
};

ISpeechRecognitionConstraint* ListConstraint(const std::vector<std::u16string>& phrases);
ISpeechRecognitionConstraint* GrammarConstraint(const std::string& path);
ISpeechRecognitionConstraint* TopicConstraint();

// Registers the runtime before the entry points are reset and initialised, and sets the source
// maker before any session exists, so that sessions hear the test's samples instead of a
// microphone. TearDown clears the maker and takes the registration back.
class SpeechKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterSpeechKitRuntime();
        ResetWindowsRuntimeEntryPoints();
        InitializeWindowsRuntime();
        SetSpeechAudioSourceMaker(&MakeTestSource);
    }
    void TearDown() override
    {
        SetSpeechAudioSourceMaker(nullptr);
        UnregisterSpeechKitRuntime();
        ResetWindowsRuntimeEntryPoints();
    }
};

// A string vector the list factory takes (the engine has its own).
class Phrases : public WinRTObject<IStringIterable>
{
public:
    explicit Phrases(const std::vector<std::u16string>& items) : items(items) {}
    void* Find(const GUID* iid) override { return SameIID(iid, IID_IUnknown_WinRT) || SameIID(iid, IID_IStringIterable) ? this : nullptr; }
    // Points to its list without holding a reference, so it may be used only while the list lives;
    // ListConstraint releases the list after the factory's Create has returned.
    class Iterator : public WinRTObject<IStringIterator>
    {
    public:
        explicit Iterator(Phrases* owner) : owner(owner) {}
        void* Find(const GUID*) override { return this; }
        // Does no range check: the caller must have seen HasCurrent or MoveNext report true.
        HRESULT get_Current(HSTRING* current) override
        {
            *current = NewKitString(owner->items[index]);
            return 0;
        }
        HRESULT get_HasCurrent(bool* has) override
        {
            *has = index < owner->items.size();
            return 0;
        }
        HRESULT MoveNext(bool* has) override
        {
            // For two phrases the index goes 0, 1, 2, and the step to 2 reports false.
            ++index;
            return get_HasCurrent(has);
        }
        Phrases* owner;
        size_t index = 0;
    };
    HRESULT First(IStringIterator** first) override
    {
        *first = new Iterator(this);
        return 0;
    }
    std::vector<std::u16string> items;
};

// Consumes the reference to `made` and gives back one the caller has to release. A null `made`
// gives null, which the tests check for where it matters.
ISpeechRecognitionConstraint* AsConstraint(WinRTUnknown* made)
{
    ISpeechRecognitionConstraint* constraint = nullptr;
    if (made != nullptr)
    {
        QueryAs(made, IID_ISpeechRecognitionConstraint, &constraint);
        made->Release();
    }
    return constraint;
}

ISpeechRecognitionConstraint* ListConstraint(const std::vector<std::u16string>& phrases)
{
    ISpeechRecognitionListConstraintFactory* factory = nullptr;
    EXPECT_EQ(0, WinRTFactoryByName(u"Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint", IID_ISpeechRecognitionListConstraintFactory,
                                    reinterpret_cast<void**>(&factory)));
    Phrases* list = new Phrases(phrases);
    WinRTUnknown* made = nullptr;
    EXPECT_EQ(0, factory->Create(list, &made));
    list->Release();
    factory->Release();
    return AsConstraint(made);
}

// Goes the way of the Windows API: look the file up by path, then make the constraint from the
// file object. Gives null when the lookup fails. The contents play no part in the lookup, so a
// malformed file gets its constraint and fails only in Compile.
ISpeechRecognitionConstraint* GrammarConstraint(const std::string& path)
{
    IStorageFileStatics* files = nullptr;
    EXPECT_EQ(0, WinRTFactoryByName(u"Windows.Storage.StorageFile", IID_IStorageFileStatics, reinterpret_cast<void**>(&files)));
    // Widens byte by byte, which is right for ASCII paths.
    const std::u16string wide(path.begin(), path.end());
    HSTRING_HEADER header{};
    HSTRING name = nullptr;
    // A string reference borrows the characters of `wide` and the header instead of copying them.
    // Both therefore stay in scope across the lookup, and the handle is not deleted.
    WinRTCreateStringReference(wide.c_str(), static_cast<uint32_t>(wide.size()), &header, &name);
    IStorageFileOperation* lookup = nullptr;
    files->GetFileFromPathAsync(name, &lookup);
    files->Release();
    WinRTUnknown* file = nullptr;
    const HRESULT found = lookup->GetResults(&file);
    lookup->Release();
    // Negative HRESULTs are failures; here it means there is no file object to build a constraint
    // from.
    if (found < 0)
        return nullptr;
    ISpeechRecognitionGrammarFileConstraintFactory* factory = nullptr;
    WinRTFactoryByName(u"Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint", IID_ISpeechRecognitionGrammarFileConstraintFactory,
                       reinterpret_cast<void**>(&factory));
    WinRTUnknown* made = nullptr;
    EXPECT_EQ(0, factory->Create(file, &made));
    factory->Release();
    file->Release();
    return AsConstraint(made);
}

ISpeechRecognitionConstraint* TopicConstraint()
{
    ISpeechRecognitionTopicConstraintFactory* factory = nullptr;
    EXPECT_EQ(0, WinRTFactoryByName(u"Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint",
                                    IID_ISpeechRecognitionTopicConstraintFactory, reinterpret_cast<void**>(&factory)));
    WinRTUnknown* made = nullptr;
    factory->Create(0, nullptr, &made);
    factory->Release();
    return AsConstraint(made);
}

// Three steps, the last one optional, each with its own key. "turn left quickly" therefore gives
// action=turn, direction=left and speed=fast, in the order of the path.
const char* const kGrammar = R"(<grammar version="1.0" xml:lang="en-US" root="command" xmlns="http://www.w3.org/2001/06/grammar">
  <rule id="command">
    <one-of><item>move<tag>out.action="move";</tag></item><item>turn<tag>out.action="turn";</tag></item></one-of>
    <one-of><item>left<tag>out.direction="left";</tag></item><item>right<tag>out.direction="right";</tag></item></one-of>
    <item repeat="0-1">quickly<tag>out.speed="fast";</tag></item>
  </rule>
</grammar>)";

}  // namespace

TEST_F(SpeechKitTest, KeywordsAreFoundInOrderAndTheGrammarsSentenceWithItsValuesNoiseGivesNothing)
{
    ASSERT_TRUE(SpeechModelAvailable()) << "PocketSphinx and pocketsphinx-en-us are installed by scripts/install-deps.sh";
    const fs::path grammarFile = Scratch() / "commands.grxml";
    std::ofstream(grammarFile) << kGrammar;
    Recognizer r;
    ASSERT_NE(r.session, nullptr);
    // "Computer" has a capital although its result is expected in lower case, and the last phrase
    // is an invented word: the list must still compile with it.
    ISpeechRecognitionConstraint* keywords = ListConstraint({u"Computer", u"activate shields", u"fire torpedoes", u"xylophonequux"});
    ISpeechRecognitionConstraint* grammar = GrammarConstraint(grammarFile.string());
    ASSERT_NE(keywords, nullptr);
    ASSERT_NE(grammar, nullptr);
    r.Add(keywords);
    r.Add(grammar);
    EXPECT_EQ(0, r.Compile());
    // The pauses separate the phrases from each other. The noise at the start must not lead to any
    // accepted result.
    r.Listen(Sound({"silence:0.5", "noise:1.0", "silence:0.8", "say:computer", "silence:0.8", "say:activate shields", "silence:0.8",
                    "say:fire torpedoes", "silence:0.8", "say:turn left quickly", "silence:1.0"}));
    // Rejected grammar readings of the keywords may come too; every result at medium or better is
    // one of the phrases said.
    std::vector<Raised::Result> accepted;
    for (const Raised::Result& result : r.raised.results)
        if (result.confidence <= 1)
            accepted.push_back(result);
    // Three keywords and one grammar sentence. Nothing may be indexed below unless the count is
    // right, hence an assertion.
    ASSERT_EQ(4u, accepted.size()) << Describe(r.raised.results);
    const char* const keywordTexts[] = {"computer", "activate shields", "fire torpedoes"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(keywordTexts[i], accepted[i].text);
        // Comparing addresses shows which of the two constraints matched, as the text alone would
        // not.
        EXPECT_EQ(keywords, accepted[i].constraint);
        EXPECT_EQ("", accepted[i].values);
    }
    EXPECT_EQ("turn left quickly", accepted[3].text);
    EXPECT_EQ(grammar, accepted[3].constraint);
    EXPECT_EQ("action=turn direction=left speed=fast", accepted[3].values);
    // Phrases come in the order said, each lasting a fraction of a second to two.
    for (size_t i = 0; i < accepted.size(); ++i)
    {
        if (i > 0)
        {
            // Strictly after the end of the previous phrase, so two results cannot cover the same
            // stretch of sound.
            EXPECT_GT(accepted[i].start, accepted[i - 1].start + accepted[i - 1].duration) << i;
        }
        // In units of 100 ns: longer than 0.1 s and shorter than 2 s.
        EXPECT_GT(accepted[i].duration, 1000000) << i;
        EXPECT_LT(accepted[i].duration, 20000000) << i;
    }
    // The session ended by the stop, once.
    EXPECT_EQ(std::vector<int32_t>{0}, r.raised.completions);

    // A disabled constraint is never matched.
    keywords->put_IsEnabled(false);
    // Listen's wait looks at `completions` and the loop below at `results`, so both must start
    // empty. The constraints are not compiled again: the switch has to work on the next start
    // alone.
    r.raised.results.clear();
    r.raised.completions.clear();
    r.Listen(Sound({"silence:0.5", "say:computer", "silence:1.0"}));
    // The grammar is still enabled and may raise a rejected reading of the word, so the check is
    // on the constraint and not on an empty list.
    for (const Raised::Result& result : r.raised.results)
        EXPECT_NE(keywords, result.constraint) << result.text;
    keywords->Release();
    grammar->Release();
}

TEST_F(SpeechKitTest, DictationHearsTheSentenceAndEndsAfterItsSilenceNoiseIsNotASentence)
{
    ASSERT_TRUE(SpeechModelAvailable());
    Recognizer r;
    ASSERT_NE(r.session, nullptr);
    ISpeechRecognitionConstraint* topic = TopicConstraint();
    r.Add(topic);
    EXPECT_EQ(0, r.Compile());
    // 1.5 s in units of 100 ns. The 3 s of silence after the sentence exceed it, while the 0.8 s
    // pause before the sentence stays below it.
    EXPECT_EQ(0, r.session->put_AutoStopSilenceTimeout(15000000));
    const std::string said = "open the door and turn on the light please";
    r.Listen(Sound({"silence:0.5", "noise:1.0", "silence:0.8", "say:" + said, "silence:3.0"}));
    // Ended by its auto-stop silence time-out, counted in sound: "timeout exceeded".
    EXPECT_EQ(std::vector<int32_t>{7}, r.raised.completions);
    std::vector<Raised::Result> accepted;
    for (const Raised::Result& result : r.raised.results)
        if (result.confidence <= 1)
            accepted.push_back(result);
    ASSERT_EQ(1u, accepted.size()) << Describe(r.raised.results);
    // The sentence has nine words, so two wrong ones pass (2/9 = 0.22) and three do not (3/9 =
    // 0.33).
    EXPECT_LE(WordErrorRate(said, accepted[0].text), 0.25) << accepted[0].text;
    EXPECT_EQ(topic, accepted[0].constraint);
    // Dictation also has to raise interim texts on the way to its result.
    EXPECT_FALSE(r.raised.hypotheses.empty());
    topic->Release();
}

TEST_F(SpeechKitTest, ADictationSessionThatHearsOnlySilenceEndsAtItsInitialSilenceTimeout)
{
    ASSERT_TRUE(SpeechModelAvailable());
    Recognizer r;
    ASSERT_NE(r.session, nullptr);
    ISpeechRecognitionConstraint* topic = TopicConstraint();
    r.Add(topic);
    EXPECT_EQ(0, r.Compile());
    ISpeechRecognizerTimeouts* timeouts = nullptr;
    r.recognizer->get_Timeouts(&timeouts);
    int64_t initial = 0;
    timeouts->get_InitialSilenceTimeout(&initial);
    // The default is 5 s, longer than the 3 s of sound played here. It is lowered to 2 s so that
    // the time-out falls inside that sound.
    EXPECT_EQ(50000000, initial);
    timeouts->put_InitialSilenceTimeout(20000000);
    timeouts->Release();
    r.Listen(Sound({"silence:3.0"}));
    EXPECT_EQ(std::vector<int32_t>{7}, r.raised.completions);
    EXPECT_TRUE(r.raised.results.empty());
    topic->Release();
}

TEST_F(SpeechKitTest, GrammarFilesThatCannotBeReadFailTheirCompilationAndMissingFilesTheirLookup)
{
    ASSERT_TRUE(SpeechModelAvailable());
    // The lookup itself fails, so no constraint is made and there is nothing to release.
    EXPECT_EQ(nullptr, GrammarConstraint((Scratch() / "missing.grxml").string()));
    const fs::path broken = Scratch() / "broken.grxml";
    // The file exists but its elements are never closed: making the constraint works, compiling it
    // does not.
    std::ofstream(broken) << "<grammar><rule id=\"a\">";
    Recognizer r;
    ISpeechRecognitionConstraint* grammar = GrammarConstraint(broken.string());
    ASSERT_NE(grammar, nullptr);
    r.Add(grammar);
    EXPECT_EQ(3, r.Compile());  // grammar compilation failure
    grammar->Release();
}

// Does without the fixture, because the variable has to be set before the runtime is registered
// and no sound source is needed.
TEST(SpeechKitModel, WithoutTheModelTheRecognizerDoesNotActivate)
{
    setenv("QORVA_SPEECH_MODEL", "/nonexistent/model", 1);
    RegisterSpeechKitRuntime();
    ResetWindowsRuntimeEntryPoints();
    InitializeWindowsRuntime();
    WinRTUnknown* instance = nullptr;
    // Reported as an unregistered class, the answer a program gets on a system without speech
    // recognition, and the out pointer stays null.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, WinRTActivateByName(u"Windows.Media.SpeechRecognition.SpeechRecognizer", &instance));
    EXPECT_EQ(nullptr, instance);
    unsetenv("QORVA_SPEECH_MODEL");
    WinRTUnknown* again = nullptr;
    // Works without registering again: the earlier failure must not stick once the model can be
    // found.
    EXPECT_EQ(0, WinRTActivateByName(u"Windows.Media.SpeechRecognition.SpeechRecognizer", &again));
    ReleaseAndClear(again);
    UnregisterSpeechKitRuntime();
    ResetWindowsRuntimeEntryPoints();
}
