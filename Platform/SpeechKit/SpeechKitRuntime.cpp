// The recognizer, its constraints, compilation, continuous sessions and results over PocketSphinx
// (SpeechKit.h). Objects count their references as the runtime's do; completions and events are
// raised on the session's listening thread, or at once on the calling thread for a call that has
// finished by the time its completion handler is given.
#include "Platform/SpeechKit/SpeechKit.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Threads/ThreadStart.h"
#include "Platform/AudioKit/KitFourier.h"
#include "Platform/SpeechKit/SpeechKitStrings.h"
#include "Platform/SpeechKit/SphinxLibrary.h"
#include "Platform/SpeechKit/SrgsGrammar.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinSpeechRuntime.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

// {63C9BAF1-91E3-4EA4-86A1-7C3867D084A6}: the engine's identifier of ISpeechRecognizer2.
static const GUID kRecognizer2IID = {0x63C9BAF1, 0x91E3, 0x4EA4, {0x86, 0xA1, 0x7C, 0x38, 0x67, 0xD0, 0x84, 0xA6}};

namespace SpeechKit
{
namespace
{
// HRESULTs are signed and a failure has the top bit set, so these casts give negative numbers,
// which is what the tests for "result < 0" rely on.
const HRESULT kFileNotFound = static_cast<HRESULT>(0x80070002);
const HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057);
const HRESULT kIllegalStateChange = static_cast<HRESULT>(0x8000000D);
// The runtime counts time in units of 100 ns, so one second is 10,000,000 ticks.
const int64_t kTicksPerSecond = 10000000;
// 16000 / 100 gives 160 samples; multiplying a decoder frame number by this gives its offset in
// samples from the start of the utterance.
const int kFrameSamples = kSpeechSampleRate / 100;  // the decoder's 10 ms frame
// The keyword search's threshold: 1e-(10 + 10 x words) of a phrase, at most 1e-50.
double KeywordThreshold(size_t words) { return std::pow(10.0, -std::min(50.0, 10.0 + 10.0 * static_cast<double>(words))); }
// A dictation hypothesis is offered every quarter second of speech, when it changed.
const int kHypothesisSamples = kSpeechSampleRate / 4;
// Sound that arrives while a session is paused is kept for its resumption, up to 30 seconds.
const size_t kPausedSamplesLimit = static_cast<size_t>(kSpeechSampleRate) * 30;

// The result status values of the runtime.
enum : int32_t
{
    // These numbers cross the interface as plain int32_t values, so they must keep the values
    // written here.
    kResultSuccess = 0,
    kResultGrammarCompilationFailure = 3,
    kResultTimeoutExceeded = 7,
    kResultMicrophoneUnavailable = 10,
};

bool SameIdentity(const GUID* iid, const GUID& a) { return SameIID(iid, a); }

// Now as the runtime's DateTime: 100 ns since 1601-01-01 UTC.
int64_t NowFileTime()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // The system clock counts from 1970; the constant added is the number of 100 ns ticks between
    // 1601 and 1970. The nanoseconds are divided by 100 first, so both sides of the sum are in
    // ticks.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100 + 116444736000000000LL;
}

// Multiplies before dividing so that no fraction is lost: one sample is 625 ticks, and a frame of
// 160 samples is 100,000 ticks (10 ms).
int64_t SamplesToTicks(int64_t samples) { return samples * kTicksPerSecond / kSpeechSampleRate; }

// Lower-cased words without punctuation around them: the dictionary's form.
std::vector<std::string> DictionaryWords(const std::string& text)
{
    // Keyword lists and the decoder's keyword hypotheses both go through this function, so that a
    // heard phrase compares equal to a listed one. "Open, the DOOR!" gives "open", "the", "door".
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
    {
        std::string clean;
        // Characters other than letters, digits and apostrophes are dropped wherever they stand in
        // the word, so "don't" stays whole and "twenty-one" becomes "twentyone".
        for (char c : word)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'')
                clean += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A word of punctuation alone, such as "-", leaves nothing and is skipped, so no empty
        // word reaches the dictionary look-up.
        if (!clean.empty())
            words.push_back(clean);
    }
    return words;
}

std::string Joined(const std::vector<std::string>& words)
{
    // One space between words and none at the ends; text built here is compared with other text
    // built here, so the spacing has to be the same everywhere.
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The decoder's words without its fillers ("<s>", "<sil>", "[noise]") and alternative marks ("(2)").
std::vector<std::string> SpokenWords(const char* hypothesis)
{
    // A null hypothesis is the decoder's answer when it heard nothing, and gives an empty list.
    // "<s> read(2) it </s>" gives "read", "it".
    std::vector<std::string> words;
    if (hypothesis == nullptr)
        return words;
    std::istringstream in(hypothesis);
    std::string word;
    while (in >> word)
    {
        if (word.empty() || word[0] == '<' || word[0] == '[')
            continue;
        const size_t paren = word.find('(');
        words.push_back(paren == std::string::npos ? word : word.substr(0, paren));
    }
    return words;
}

// PocketSphinx gives probabilities as logarithms to the base 1.0001, so this raises 1.0001 to the
// given power: 0 gives 1.0 and -6932 gives about 0.5.
double Posterior(int32_t logProbability) { return std::exp(static_cast<double>(logProbability) * std::log(1.0001)); }


// ---------------------------------------------------------------------------------------------
// What tells speech from noise and measures a grammar's sentence.

const size_t kWindow = 512;  // 32 ms
const double kNoiseFlatness = 0.30;

// Each full window of the sound: its energy and its spectral flatness (the geometric over the
// arithmetic mean of its power from 125 Hz to 7 kHz; near 0.56 for white noise, far lower for
// voiced speech).
void MeasureSpectrum(std::vector<int16_t>& pending, std::vector<std::pair<double, double>>& windows, const int16_t* samples, size_t count)
{
    // Blocks do not end on window boundaries, so samples are gathered here first. A block of 1600
    // samples gives three windows (1536 samples) and leaves 64, which open the next call's first
    // window.
    pending.insert(pending.end(), samples, samples + count);
    size_t at = 0;
    std::vector<std::complex<double>> a(kWindow);
    for (; at + kWindow <= pending.size(); at += kWindow)
    {
        double energy = 0.0;
        for (size_t i = 0; i < kWindow; ++i)
        {
            // The Hann window fades both ends of the block to zero, so that the cut edges do not
            // smear energy over the spectrum and make a tone look flatter than it is. The energy
            // is taken from the samples before the fading.
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(kWindow - 1));
            const double x = pending[at + i] / 32768.0;
            energy += x * x;
            a[i] = std::complex<double>(x * hann, 0.0);
        }
        // Digital silence has no spectrum to judge and would only dilute the average. The limit of
        // 100000 windows, some 53 minutes of 32 ms each, bounds the memory of an utterance that
        // does not end.
        if (energy <= 1e-9 || windows.size() > 100000)
            continue;
        AudioKit::FourierTransform(a);
        // Bin numbers for the band: 125 * 512 / 16000 is 4 and 7000 * 512 / 16000 is 224, so 221
        // bins are measured, both ends included.
        const size_t low = 125 * kWindow / kSpeechSampleRate, high = 7000 * kWindow / kSpeechSampleRate;
        double logSum = 0.0, sum = 0.0;
        for (size_t k = low; k <= high; ++k)
        {
            // The small constant keeps the logarithm finite for a bin without any power.
            const double power = std::norm(a[k]) + 1e-12;
            logSum += std::log(power);
            sum += power;
        }
        const double bins = static_cast<double>(high - low + 1);
        // The geometric mean is computed as the exponential of the mean logarithm, because a
        // product of 221 powers would leave the range of a double. The ratio is 1 when all bins
        // are equal and nears 0 when a few bins hold the power.
        windows.emplace_back(energy, std::exp(logSum / bins) / (sum / bins));
    }
    // Drops the samples that went into windows and keeps the rest, always fewer than one window,
    // for the next call.
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
}

// Noise: the louder half of the utterance's windows is flat on average.
bool IsNoise(std::vector<std::pair<double, double>> windows)
{
    // An utterance without a measured window is not called noise: the decoders' own answer then
    // stands.
    if (windows.empty())
        return false;
    // Sorted by energy, loudest first. The list came by value, so the caller's order is untouched.
    std::sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Quiet windows are mostly background between words and are flat even in good speech, so they
    // are left out. Five windows leave the two loudest; a single window still counts as one.
    const size_t loud = std::max<size_t>(1, windows.size() / 2);
    double flatness = 0.0;
    for (size_t i = 0; i < loud; ++i)
        flatness += windows[i].second;
    return flatness / static_cast<double>(loud) > kNoiseFlatness;
}

// The posterior, under the free decoding, of a grammar's sentence: the posteriors of the free
// decoding's words that the sentence's words align with (an edit-distance alignment), over the
// longer of the two.
double AgreementPosterior(const std::vector<std::string>& sentence, const std::vector<std::pair<std::string, double>>& free)
{
    const size_t n = sentence.size(), m = free.size();
    // A sentence without words agrees with nothing; returning here also keeps the division at the
    // end away from zero.
    if (n == 0)
        return 0.0;
    // best[i][j] is the largest sum of posteriors that the first i words of the sentence can
    // collect from the first j free words when the order of words is kept. Row and column 0 stay
    // 0.
    std::vector<std::vector<double>> best(n + 1, std::vector<double>(m + 1, 0.0));
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
        {
            // Equal words add the free word's posterior; different words paired with each other
            // add nothing. The maximum below also allows a word on either side to be skipped.
            const double match = sentence[i - 1] == free[j - 1].first ? best[i - 1][j - 1] + free[j - 1].second : best[i - 1][j - 1];
            best[i][j] = std::max({match, best[i - 1][j], best[i][j - 1]});
        }
    // Dividing by the longer side charges both for missing and for surplus words. For "open the
    // door" against "open the big door" with posteriors 0.9, 0.8, 0.3 and 0.7 the sum is 2.4, over
    // 4 words 0.6: medium confidence. With no free words the answer is 0.
    return best[n][m] / static_cast<double>(std::max(n, m));
}

// ---------------------------------------------------------------------------------------------
// Asynchronous calls: done once, its completion handler called once, on the thread that finishes
// the call or, when the handler comes later, on the thread that gives it.

template <class Operation, class Handler>
class AsyncCall
{
public:
    // Pairs with Finish under the same lock: whichever of the two comes second sees what the first
    // left and fires, so the handler runs no matter which comes first.
    HRESULT SetHandler(Operation* self, Handler* handler)
    {
        if (handler == nullptr)
            return kInvalidArgument;
        int32_t status = 0;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            // One handler at a time: a second one given while the first still waits is refused and
            // not counted.
            if (m_Handler != nullptr)
                return kIllegalStateChange;
            // The call keeps its own reference until the handler has been invoked or the call is
            // destroyed.
            handler->AddRef();
            m_Handler = handler;
            if (!m_Done)
                return 0;
            status = m_Status;
        }
        // The operation had finished before the handler came, so it is called here, on the
        // caller's thread and after the lock is released.
        Fire(self, status);
        return 0;
    }
    void Finish(Operation* self, int32_t status)
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            // Later calls change nothing: the first status stands.
            if (m_Done)
                return;
            m_Done = true;
            m_Status = status;
            if (m_Handler == nullptr)
                return;
        }
        Fire(self, status);
    }
    ~AsyncCall()
    {
        // A handler is still here when the operation is destroyed without having called it; its
        // reference is given back.
        if (m_Handler != nullptr)
            m_Handler->Release();
    }

private:
    void Fire(Operation* self, int32_t status)
    {
        Handler* handler = nullptr;
        {
            // The handler is taken out under the lock but invoked outside it, so that it may call
            // back into this operation without blocking on m_Lock.
            std::lock_guard<std::mutex> guard(m_Lock);
            if (m_Fired)
                return;
            m_Fired = true;
            handler = m_Handler;
            m_Handler = nullptr;
        }
        // The reference taken in SetHandler keeps the handler alive through Invoke and is given
        // back right after it.
        handler->Invoke(self, status);
        handler->Release();
    }

    std::mutex m_Lock;
    Handler* m_Handler = nullptr;
    bool m_Done = false;
    bool m_Fired = false;
    int32_t m_Status = 0;
};

// The operation behind start, stop and pause. It carries no value, only an HRESULT that GetResults
// and get_ErrorCode both report.
class KitAction : public WinRTObject<IAsyncAction, IAsyncInfo>
{
public:
    // The answer leaves as void*, so the cast has to pick the base the caller will treat it as:
    // the two interfaces sit at different addresses inside the object. IUnknown must give the same
    // pointer each time, which is how callers compare identities.
    void* Find(const GUID* iid) override
    {
        if (SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_IAgileObject_WinRT))
            return static_cast<IAsyncAction*>(this);
        return SameIdentity(iid, IID_IAsyncInfo) ? static_cast<IAsyncInfo*>(this) : nullptr;
    }
    HRESULT put_Completed(IAsyncActionCompletedHandler* handler) override { return m_Call.SetHandler(this, handler); }
    HRESULT GetResults() override { return m_Result.load(); }
    HRESULT get_ErrorCode(HRESULT* code) override
    {
        *code = m_Result.load();
        return 0;
    }
    void Finish(HRESULT result)
    {
        // The result is stored before the call is marked done, because the completion handler may
        // ask for it from within Invoke.
        m_Result.store(result);
        m_Call.Finish(this, result >= 0 ? kAsyncCompleted : kAsyncError);
    }

private:
    AsyncCall<IAsyncAction, IAsyncActionCompletedHandler> m_Call;
    std::atomic<HRESULT> m_Result{0};
};

// What a finished compilation hands to the engine: just the status number.
class CompilationResult : public WinRTObject<ISpeechRecognitionCompilationResult>
{
public:
    explicit CompilationResult(int32_t status) : m_Status(status) {}
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_Status(int32_t* status) override
    {
        *status = m_Status;
        return 0;
    }

private:
    int32_t m_Status;
};

// The operation of a compilation. A constraint that does not compile is not an error of the
// operation: it completes normally, its error code stays 0, and the failure is in the status of
// the result.
class CompileOperation : public WinRTObject<ISpeechCompileOperation, IAsyncInfo>
{
public:
    void* Find(const GUID* iid) override
    {
        if (SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_IAgileObject_WinRT))
            return static_cast<ISpeechCompileOperation*>(this);
        return SameIdentity(iid, IID_IAsyncInfo) ? static_cast<IAsyncInfo*>(this) : nullptr;
    }
    HRESULT put_Completed(ISpeechCompileCompletedHandler* handler) override { return m_Call.SetHandler(this, handler); }
    HRESULT GetResults(ISpeechRecognitionCompilationResult** result) override
    {
        *result = new CompilationResult(m_Status.load());
        return 0;
    }
    HRESULT get_ErrorCode(HRESULT* code) override
    {
        *code = 0;
        return 0;
    }
    void Finish(int32_t status)
    {
        // Stored before the handler can run, since the handler reads the status through
        // GetResults.
        m_Status.store(status);
        m_Call.Finish(this, kAsyncCompleted);
    }

private:
    AsyncCall<ISpeechCompileOperation, ISpeechCompileCompletedHandler> m_Call;
    std::atomic<int32_t> m_Status{0};
};

// ---------------------------------------------------------------------------------------------
// Constraints

class KitConstraint : public WinRTObject<ISpeechRecognitionConstraint>
{
public:
    enum Kind
    {
        kList,
        kGrammar,
        kTopic,
    };
    explicit KitConstraint(Kind kind) : kind(kind) {}
    void* Find(const GUID* iid) override
    {
        if (SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_ISpeechRecognitionConstraint) ||
            SameIdentity(iid, IID_IAgileObject_WinRT))
            return static_cast<ISpeechRecognitionConstraint*>(this);
        return nullptr;
    }
    HRESULT put_IsEnabled(bool value) override
    {
        // Needs no new compilation: the listening thread reads the flag each time it is about to
        // raise something, so a change counts from the next result on.
        enabled.store(value);
        return 0;
    }

    const Kind kind;
    // Atomic because the engine's thread writes it while the listening thread reads it.
    std::atomic<bool> enabled{true};
    std::vector<std::string> phrases;  // a list: each keyword in the dictionary's form
    std::string path;                  // a grammar file
    int32_t scenario = 0;              // a topic
};

// A file as the runtime sees it, reduced to its path. The grammar factory recognises it by its C++
// type, so files from elsewhere are not accepted there.
class KitStorageFile : public WinRTObject<WinRTUnknown>
{
public:
    explicit KitStorageFile(const std::string& path) : path(path) {}
    void* Find(const GUID* iid) override
    {
        return SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_IAgileObject_WinRT) ? static_cast<WinRTUnknown*>(this) : nullptr;
    }
    const std::string path;
};

// ---------------------------------------------------------------------------------------------
// Results

class KitStringView : public WinRTObject<IStringVectorView>
{
public:
    // Copies the strings, so the view stays valid after the object it came from is gone.
    explicit KitStringView(const std::vector<std::string>& items) : m_Items(items) {}
    void* Find(const GUID* iid) override
    {
        return SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_IStringVectorView) ? static_cast<IStringVectorView*>(this) : nullptr;
    }
    HRESULT GetAt(uint32_t index, HSTRING* item) override
    {
        if (index >= m_Items.size())
            return E_BOUNDS_WINRT;
        *item = NewKitString(Utf16(m_Items[index]));
        return 0;
    }
    HRESULT get_Size(uint32_t* size) override
    {
        *size = static_cast<uint32_t>(m_Items.size());
        return 0;
    }
    HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) override
    {
        *actual = 0;
        // A start equal to the size is allowed and gives no items; a start beyond it is out of
        // bounds.
        if (start > m_Items.size())
            return E_BOUNDS_WINRT;
        // Stops at the end of the list or when the caller's array is full, whichever is first; the
        // count tells the caller how many entries were filled.
        for (uint32_t i = start; i < m_Items.size() && *actual < capacity; ++i)
            items[(*actual)++] = NewKitString(Utf16(m_Items[i]));
        return 0;
    }

private:
    std::vector<std::string> m_Items;
};

// One key of a sentence's meaning with its values, copied from the entry so that it outlives the
// collection.
class KitProperty : public WinRTObject<ISemanticProperty>
{
public:
    KitProperty(const std::string& key, const std::vector<std::string>& values) : m_Key(key), m_Values(values) {}
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_Key(HSTRING* key) override
    {
        *key = NewKitString(Utf16(m_Key));
        return 0;
    }
    HRESULT get_Value(IStringVectorView** values) override
    {
        *values = new KitStringView(m_Values);
        return 0;
    }

private:
    std::string m_Key;
    std::vector<std::string> m_Values;
};

// The semantic properties of a result as a collection that can be counted and walked. The entries
// are not changed after construction, so iterators can index them without a lock.
class KitProperties : public WinRTObject<ISemanticProperties, ISemanticPropertyIterable>
{
public:
    explicit KitProperties(const SemanticProperties& entries) : m_Entries(entries) {}
    void* Find(const GUID* iid) override
    {
        if (SameIdentity(iid, IID_IUnknown_WinRT))
            return static_cast<ISemanticProperties*>(this);
        return SameIdentity(iid, IID_ISemanticPropertyIterable) ? static_cast<ISemanticPropertyIterable*>(this) : nullptr;
    }
    HRESULT get_Size(uint32_t* size) override
    {
        *size = static_cast<uint32_t>(m_Entries.size());
        return 0;
    }
    // Defined below, since it needs the complete iterator class.
    HRESULT First(ISemanticPropertyIterator** first) override;
    const SemanticProperties& Entries() const { return m_Entries; }

private:
    SemanticProperties m_Entries;
};

class KitPropertyIterator : public WinRTObject<ISemanticPropertyIterator>
{
public:
    // Holds the collection for as long as the iterator lives, because the iterator reads the
    // collection's entries in place.
    explicit KitPropertyIterator(KitProperties* owner) : m_Owner(owner) { owner->AddRef(); }
    ~KitPropertyIterator() override { static_cast<ISemanticProperties*>(m_Owner)->Release(); }
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_Current(ISemanticProperty** current) override
    {
        // Past the last entry there is no current item; an empty collection starts in that state.
        if (m_Index >= m_Owner->Entries().size())
            return E_BOUNDS_WINRT;
        const auto& entry = m_Owner->Entries()[m_Index];
        *current = new KitProperty(entry.first, entry.second);
        return 0;
    }
    HRESULT get_HasCurrent(bool* has) override
    {
        *has = m_Index < m_Owner->Entries().size();
        return 0;
    }
    HRESULT MoveNext(bool* has) override
    {
        // At the end the index stays where it is, so further calls keep answering false instead of
        // running on.
        if (m_Index < m_Owner->Entries().size())
            ++m_Index;
        return get_HasCurrent(has);
    }

private:
    KitProperties* m_Owner;
    size_t m_Index = 0;
};

HRESULT KitProperties::First(ISemanticPropertyIterator** first)
{
    *first = new KitPropertyIterator(this);
    return 0;
}

// The step between a result and its properties; it keeps a copy of the entries and makes a new
// collection for each request.
class KitInterpretation : public WinRTObject<ISpeechRecognitionSemanticInterpretation>
{
public:
    explicit KitInterpretation(const SemanticProperties& entries) : m_Entries(entries) {}
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_Properties(ISemanticProperties** properties) override
    {
        *properties = new KitProperties(m_Entries);
        return 0;
    }

private:
    SemanticProperties m_Entries;
};

// The plain data of a result while it is put together on the listening thread. Copying it does not
// count the constraint: whoever keeps one must see to that, as KitResult does.
struct ResultShape
{
    std::string text;
    // Starts as 3, rejected, so a shape whose confidence is never set does not pass for a
    // recognised one.
    int32_t confidence = 3;
    KitConstraint* constraint = nullptr;  // counted by the result
    SemanticProperties properties;
    // Both in 100 ns ticks; start is an absolute time since 1601, not an offset into the session.
    int64_t start = 0, duration = 0;
};

class KitResult;
class KitResultList : public WinRTObject<ISpeechRecognitionResultList>
{
public:
    explicit KitResultList(const std::vector<ResultShape>& items) : m_Items(items) {}
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_Size(uint32_t* size) override
    {
        *size = static_cast<uint32_t>(m_Items.size());
        return 0;
    }
    // Defined after KitResult, which it creates.
    HRESULT GetAt(uint32_t index, ISpeechRecognitionResult** result) override;

private:
    std::vector<ResultShape> m_Items;
};

// One recognised phrase with its alternates. It holds copies of the data and a reference for each
// constraint in them, so the engine may keep it after the session has moved on to another plan.
class KitResult : public WinRTObject<ISpeechRecognitionResult, ISpeechRecognitionResult2>
{
public:
    KitResult(const ResultShape& shape, const std::vector<ResultShape>& alternates) : m_Shape(shape), m_Alternates(alternates)
    {
        // One reference for the main shape and one for each alternate, even if several name the
        // same constraint; the destructor gives back exactly these.
        Retain(m_Shape);
        for (ResultShape& a : m_Alternates)
            Retain(a);
    }
    ~KitResult() override
    {
        Drop(m_Shape);
        for (ResultShape& a : m_Alternates)
            Drop(a);
    }
    static void Retain(ResultShape& shape)
    {
        if (shape.constraint != nullptr)
            shape.constraint->AddRef();
    }
    static void Drop(ResultShape& shape)
    {
        if (shape.constraint != nullptr)
            shape.constraint->Release();
    }
    void* Find(const GUID* iid) override
    {
        if (SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_IAgileObject_WinRT))
            return static_cast<ISpeechRecognitionResult*>(this);
        return SameIdentity(iid, IID_ISpeechRecognitionResult2) ? static_cast<ISpeechRecognitionResult2*>(this) : nullptr;
    }
    HRESULT get_Text(HSTRING* text) override
    {
        *text = NewKitString(Utf16(m_Shape.text));
        return 0;
    }
    HRESULT get_Confidence(int32_t* confidence) override
    {
        *confidence = m_Shape.confidence;
        return 0;
    }
    HRESULT get_SemanticInterpretation(ISpeechRecognitionSemanticInterpretation** interpretation) override
    {
        *interpretation = new KitInterpretation(m_Shape.properties);
        return 0;
    }
    HRESULT GetAlternates(uint32_t maxAlternates, ISpeechRecognitionResultList** alternates) override
    {
        // The request is clamped to what there is: asking for 10 of 2 alternates gives 2, asking
        // for 0 gives an empty list.
        std::vector<ResultShape> list(m_Alternates.begin(), m_Alternates.begin() + std::min<size_t>(maxAlternates, m_Alternates.size()));
        *alternates = new KitResultList(list);
        return 0;
    }
    HRESULT get_Constraint(ISpeechRecognitionConstraint** constraint) override
    {
        *constraint = m_Shape.constraint;
        // The caller gets a reference of its own. The constraint may be null, which is passed on
        // as it is.
        if (m_Shape.constraint != nullptr)
            m_Shape.constraint->AddRef();
        return 0;
    }
    HRESULT get_PhraseStartTime(int64_t* start) override
    {
        *start = m_Shape.start;
        return 0;
    }
    HRESULT get_PhraseDuration(int64_t* duration) override
    {
        *duration = m_Shape.duration;
        return 0;
    }

private:
    ResultShape m_Shape;
    std::vector<ResultShape> m_Alternates;
};

HRESULT KitResultList::GetAt(uint32_t index, ISpeechRecognitionResult** result)
{
    if (index >= m_Items.size())
        return E_BOUNDS_WINRT;
    *result = new KitResult(m_Items[index], {});
    return 0;
}

class KitCompletedArgs : public WinRTObject<ISessionCompletedArgs>
{
public:
    explicit KitCompletedArgs(int32_t status) : m_Status(status) {}
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_Status(int32_t* status) override
    {
        *status = m_Status;
        return 0;
    }

private:
    int32_t m_Status;
};

// Carries a result to the handlers of an event. It takes over the reference the result was created
// with, so the code that makes both releases just the arguments.
class KitResultArgs : public WinRTObject<IResultGeneratedArgs>
{
public:
    explicit KitResultArgs(KitResult* result) : m_Result(result) {}
    ~KitResultArgs() override { static_cast<ISpeechRecognitionResult*>(m_Result)->Release(); }
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_Result(ISpeechRecognitionResult** result) override
    {
        // The reference handed out is separate from the one kept here, so a handler may keep the
        // result after the event is over.
        static_cast<ISpeechRecognitionResult*>(m_Result)->AddRef();
        *result = m_Result;
        return 0;
    }

private:
    KitResult* m_Result;
};

// Both the event's arguments and the hypothesis they carry: get_Hypothesis answers the same object
// with one more reference.
class KitHypothesis : public WinRTObject<ISpeechRecognitionHypothesis, IHypothesisGeneratedArgs>
{
public:
    explicit KitHypothesis(const std::string& text) : m_Text(text) {}
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? static_cast<ISpeechRecognitionHypothesis*>(this) : nullptr; }
    HRESULT get_Text(HSTRING* text) override
    {
        *text = NewKitString(Utf16(m_Text));
        return 0;
    }
    HRESULT get_Hypothesis(ISpeechRecognitionHypothesis** hypothesis) override
    {
        AddRef();
        *hypothesis = this;
        return 0;
    }

private:
    std::string m_Text;
};

// ---------------------------------------------------------------------------------------------
// Handler lists: registrations return tokens; raising calls a snapshot of them.

template <class Handler>
class HandlerList
{
public:
    ~HandlerList()
    {
        for (auto& h : m_Handlers)
            h.second->Release();
    }
    HRESULT Add(Handler* handler, int64_t* token)
    {
        if (handler == nullptr || token == nullptr)
            return kInvalidArgument;
        std::lock_guard<std::mutex> guard(m_Lock);
        handler->AddRef();
        // Tokens count up from 1 and are not used again, so a token of a removed handler cannot
        // hit a later one, and 0 is never a valid token.
        m_Handlers.emplace_back(++m_NextToken, handler);
        *token = m_NextToken;
        return 0;
    }
    HRESULT Remove(int64_t token)
    {
        Handler* removed = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            for (size_t i = 0; i < m_Handlers.size(); ++i)
                if (m_Handlers[i].first == token)
                {
                    removed = m_Handlers[i].second;
                    m_Handlers.erase(m_Handlers.begin() + static_cast<long>(i));
                    break;
                }
        }
        // An unknown token, or one removed before, is reported and changes nothing.
        if (removed == nullptr)
            return kInvalidArgument;
        // Released after the lock is let go, because this may destroy the handler and run its
        // code.
        removed->Release();
        return 0;
    }
    template <class Source, class Args>
    void Raise(Source* source, Args* args)
    {
        // The list is copied so that handlers run without the lock and may add or remove handlers
        // themselves. The extra reference keeps each one alive, so a handler removed during the
        // raise can still be called this once.
        std::vector<Handler*> snapshot;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            for (auto& h : m_Handlers)
            {
                h.second->AddRef();
                snapshot.push_back(h.second);
            }
        }
        for (Handler* h : snapshot)
        {
            h->Invoke(source, args);
            h->Release();
        }
    }

private:
    std::mutex m_Lock;
    std::vector<std::pair<int64_t, Handler*>> m_Handlers;
    int64_t m_NextToken = 0;
};

// ---------------------------------------------------------------------------------------------
// Decoders: what a compilation builds. Each decoder is kept by what it was built from, so that a
// compilation builds only what changed.

struct Decoder
{
    explicit Decoder(ps_decoder_t* d) : decoder(d) {}
    ~Decoder()
    {
        if (decoder != nullptr && Sphinx() != nullptr)
            Sphinx()->Free(decoder);
    }
    // Not copyable: two owners of the same pointer would free it twice.
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ps_decoder_t* decoder;
};

// One grammar file ready to listen: the decoder finds the words, the parsed grammar turns them
// into properties, and the constraint says whether it is enabled and is named in the result.
struct GrammarSearch
{
    KitConstraint* constraint;  // counted by the plan
    std::shared_ptr<SrgsGrammar> grammar;
    std::shared_ptr<Decoder> decoder;
};

// The compiled constraints of a recognizer.
struct Plan
{
    // Gives back the references the compilation handed over: one for each keyword entry, one for
    // each grammar and one for the topic. The decoders go by themselves through their shared
    // pointers.
    ~Plan()
    {
        for (auto& k : keywordOwners)
            k.second->Release();
        for (GrammarSearch& g : grammars)
            g.constraint->Release();
        if (topic != nullptr)
            topic->Release();
    }
    // Keywords: one search over every list; each phrase with the lists that hold it, in list order.
    std::shared_ptr<Decoder> keywords;
    // A phrase held by two lists has two entries, each with its own reference to its list.
    std::vector<std::pair<std::string, KitConstraint*>> keywordOwners;
    std::vector<GrammarSearch> grammars;
    // Null without a dictation constraint; freeSpeech can then still be set, for the grammars.
    KitConstraint* topic = nullptr;
    // The language model's free decoding: dictation's sentences, and what a grammar's sentence is
    // measured against.
    std::shared_ptr<Decoder> freeSpeech;
};

// Phrases whose word the dictionary lacks are said once per process.
void WarnUnknownPhrase(const std::string& phrase)
{
    static std::mutex lock;
    static std::set<std::string> said;
    // The set is shared by all recognizers of the process, whose compilations may run on different
    // threads.
    std::lock_guard<std::mutex> guard(lock);
    if (!said.insert(phrase).second)
        return;
    const std::string message = "Speech recognition: \"" + phrase + "\" has a word the pronunciation dictionary lacks; it is never recognised.";
    WarningString(message.c_str());
}

bool InDictionary(ps_decoder_t* decoder, const std::vector<std::string>& words)
{
    for (const std::string& w : words)
    {
        // PocketSphinx hands back an allocated copy of the pronunciation, or null for a word it
        // does not know; the copy is freed here.
        char* pronunciation = Sphinx()->LookupWord(decoder, w.c_str());
        if (pronunciation == nullptr)
            return false;
        std::free(pronunciation);
    }
    // No words at all counts as not found, so an empty phrase or grammar is not given to a
    // decoder.
    return !words.empty();
}

class KitSession;

// The object the engine activates. Compiling, on the caller's thread, publishes a Plan; the
// session's listening thread fetches it through CurrentPlan. The constraint list, the time-outs
// and the session live as long as the recognizer or longer, if the engine holds them.
class KitRecognizer : public WinRTObject<ISpeechRecognizer, ISpeechRecognizer2>
{
public:
    KitRecognizer();
    ~KitRecognizer() override;
    void* Find(const GUID* iid) override
    {
        if (SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_ISpeechRecognizer) || SameIdentity(iid, IID_IAgileObject_WinRT))
            return static_cast<ISpeechRecognizer*>(this);
        return SameIdentity(iid, kRecognizer2IID) ? static_cast<ISpeechRecognizer2*>(this) : nullptr;
    }
    HRESULT get_Constraints(ISpeechConstraintList** constraints) override;
    HRESULT get_Timeouts(ISpeechRecognizerTimeouts** timeouts) override;
    HRESULT CompileConstraintsAsync(ISpeechCompileOperation** operation) override;
    HRESULT get_ContinuousRecognitionSession(ISpeechContinuousRecognitionSession** session) override;
    HRESULT add_HypothesisGenerated(IHypothesisGeneratedHandler* handler, int64_t* token) override { return m_Hypotheses.Add(handler, token); }
    HRESULT remove_HypothesisGenerated(int64_t token) override { return m_Hypotheses.Remove(token); }

    void RaiseHypothesis(const std::string& text)
    {
        // One object is both arguments and hypothesis; the reference from its creation is dropped
        // after the handlers ran, and a handler that keeps it has taken its own.
        KitHypothesis* args = new KitHypothesis(text);
        m_Hypotheses.Raise(static_cast<ISpeechRecognizer*>(this), static_cast<IHypothesisGeneratedArgs*>(args));
        static_cast<ISpeechRecognitionHypothesis*>(args)->Release();
    }
    std::shared_ptr<Plan> CurrentPlan()
    {
        // The shared pointer is copied under the lock; the copy keeps the plan and its decoders
        // alive for the caller even if a new compilation replaces it a moment later.
        std::lock_guard<std::mutex> guard(m_PlanLock);
        return m_Plan;
    }
    int64_t InitialSilenceTicks() const;

private:
    int32_t Compile(std::shared_ptr<Plan>& plan);
    std::shared_ptr<Decoder> CachedDecoder(const std::string& key, const std::vector<const char*>& arguments,
                                           const std::function<bool(ps_decoder_t*)>& prepare);

    class ConstraintList;
    class Timeouts;
    // These three are created with the recognizer, which keeps the first reference to each until
    // its destructor.
    ConstraintList* m_Constraints;
    Timeouts* m_Timeouts;
    KitSession* m_Session;
    HandlerList<IHypothesisGeneratedHandler> m_Hypotheses;
    // Guards m_Plan alone: it is held for copying or replacing the pointer, not while a
    // compilation builds.
    std::mutex m_PlanLock;
    std::shared_ptr<Plan> m_Plan;
    // Used only within a compilation and not guarded by a lock, so two compilations of the same
    // recognizer must not overlap.
    std::map<std::string, std::shared_ptr<Decoder>> m_Decoders;  // by what they were built from
};

class KitRecognizer::ConstraintList : public WinRTObject<ISpeechConstraintList>
{
public:
    ~ConstraintList() override { Clear(); }
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT Clear() override
    {
        // The items are swapped out under the lock and released outside it, so no destructor runs
        // while the list is locked.
        std::vector<KitConstraint*> old;
        {
            std::lock_guard<std::mutex> guard(lock);
            old.swap(items);
        }
        for (KitConstraint* c : old)
            c->Release();
        return 0;
    }
    HRESULT Append(ISpeechRecognitionConstraint* constraint) override
    {
        // Only this runtime's constraints can be compiled.
        ISpeechRecognitionConstraint* own = nullptr;
        // QueryAs leaves a reference in own. When the constraint is accepted that reference
        // becomes the list's; on the way out with an error it is released.
        if (constraint == nullptr || QueryAs(constraint, IID_ISpeechRecognitionConstraint, &own) < 0 || own == nullptr)
            return kInvalidArgument;
        KitConstraint* kit = dynamic_cast<KitConstraint*>(own);
        if (kit == nullptr)
        {
            own->Release();
            return kInvalidArgument;
        }
        std::lock_guard<std::mutex> guard(lock);
        items.push_back(kit);
        return 0;
    }
    std::vector<KitConstraint*> Snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        // Counted while still locked, so that a Clear on another thread cannot free a constraint
        // between the copy and its use. The caller has to release each one or pass its reference
        // on.
        for (KitConstraint* c : items)
            c->AddRef();
        return items;
    }

    std::mutex lock;
    std::vector<KitConstraint*> items;  // counted
};

class KitRecognizer::Timeouts : public WinRTObject<ISpeechRecognizerTimeouts>
{
public:
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT get_InitialSilenceTimeout(int64_t* ticks) override
    {
        *ticks = m_Initial.load();
        return 0;
    }
    HRESULT put_InitialSilenceTimeout(int64_t ticks) override
    {
        // Negative times are refused. Zero is accepted and is reached with the first block that
        // holds no speech.
        if (ticks < 0)
            return kInvalidArgument;
        m_Initial.store(ticks);
        return 0;
    }

    // Read by the listening thread at every block outside speech, so a change takes effect in a
    // running session too.
    std::atomic<int64_t> m_Initial{5 * kTicksPerSecond};
};

// ---------------------------------------------------------------------------------------------
// The continuous session: a listening thread between StartAsync and StopAsync (or its own end).

std::mutex gSessionsLock;
// The sessions whose thread is running, entered by StartAsync and taken out by the thread itself.
// The pointers are not counted.
std::set<KitSession*> gSessions;
// Read on each session's thread as it starts, without a lock, so it has to be set before a session
// is started.
SpeechAudioSourceMaker gSourceMaker = nullptr;

class KitSession : public WinRTObject<ISpeechContinuousRecognitionSession>
{
public:
    explicit KitSession(KitRecognizer* owner) : m_Owner(owner) {}
    ~KitSession() override
    {
        // The running thread holds the recognizer, which owns this session. So the thread is
        // either finishing or is the very one that runs this destructor through its last Release;
        // waiting for it could mean a thread waiting for itself.
        Halt(false);
    }
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_IAgileObject_WinRT) ? this : nullptr; }
    HRESULT get_AutoStopSilenceTimeout(int64_t* ticks) override
    {
        *ticks = m_AutoStop.load();
        return 0;
    }
    HRESULT put_AutoStopSilenceTimeout(int64_t ticks) override
    {
        if (ticks < 0)
            return kInvalidArgument;
        m_AutoStop.store(ticks);
        return 0;
    }
    HRESULT StartAsync(IAsyncAction** out) override
    {
        *out = nullptr;
        // Held to the end of the call, so the new thread cannot mark the session as ended before
        // everything here is set up.
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (m_Listening)
            return kIllegalStateChange;
        // The thread object stays joinable after its function returned, and assigning a new thread
        // over a joinable one ends the process.
        if (m_Thread.joinable())
            m_Thread.join();  // a session that ended on its own
        KitAction* action = new KitAction();
        // Two references now exist: the one from creation goes to the caller, this one is released
        // by Listen after it finished the action.
        action->AddRef();  // the thread's
        m_Listening = true;
        // Clears the wishes left by an earlier run, before the thread that reads them exists.
        m_StopWanted.store(false);
        m_Paused.store(false);
        {
            std::lock_guard<std::mutex> sessions(gSessionsLock);
            gSessions.insert(this);
        }
        static_cast<ISpeechRecognizer*>(m_Owner)->AddRef();  // the thread keeps the recognizer and so this session
        // The recognizer's reference was taken just before, so both it and this session exist for
        // as long as Listen runs.
        m_Thread = StartEngineThread("Speech Recognition Listener", [this, action] { Listen(action); });
        *out = action;
        return 0;
    }
    HRESULT StopAsync(IAsyncAction** out) override
    {
        *out = nullptr;
        KitAction* action = new KitAction();
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (!m_Listening)
        {
            // Nothing listens: the stop is done at once.
            action->Finish(0);
            *out = action;
            return 0;
        }
        action->AddRef();  // the thread's
        {
            std::lock_guard<std::mutex> pending(m_PendingLock);
            // Queued while m_StateLock is held and m_Listening is true. The thread clears
            // m_Listening under the same lock and empties the queue afterwards, so no queued stop
            // is left unfinished.
            m_StopActions.push_back(action);
        }
        // The thread looks at this between blocks. The caller's action completes later, when the
        // thread has closed the sound source and raised the end of the session.
        m_StopWanted.store(true);
        *out = action;
        return 0;
    }
    HRESULT PauseAsync(IAsyncAction** out) override
    {
        *out = nullptr;
        KitAction* action = new KitAction();
        std::lock_guard<std::mutex> guard(m_StateLock);
        if (!m_Listening)
        {
            m_Paused.store(true);
            action->Finish(0);
            *out = action;
            return 0;
        }
        action->AddRef();  // the thread's: it finishes the pause between two blocks of sound
        {
            std::lock_guard<std::mutex> pending(m_PendingLock);
            // Queued before the flag is set: the thread empties the queue when it sees the flag.
            // If the session ends first, the end of Listen finishes the action.
            m_PauseActions.push_back(action);
        }
        m_Paused.store(true);
        *out = action;
        return 0;
    }
    HRESULT Resume() override
    {
        // The thread first decodes the sound it kept during the pause and then goes on with new
        // sound.
        m_Paused.store(false);
        return 0;
    }
    HRESULT add_Completed(ISessionCompletedHandler* handler, int64_t* token) override { return m_Completed.Add(handler, token); }
    HRESULT remove_Completed(int64_t token) override { return m_Completed.Remove(token); }
    HRESULT add_ResultGenerated(IResultGeneratedHandler* handler, int64_t* token) override { return m_Results.Add(handler, token); }
    HRESULT remove_ResultGenerated(int64_t token) override { return m_Results.Remove(token); }

    // Ends the listening without raising anything (the process's exit, the session's end).
    void Halt(bool wait)
    {
        // Set before the stop is asked for, so that the thread raises no result or completion on
        // its way out. It is not cleared again: a halted session stays quiet.
        m_Quiet.store(true);
        m_StopWanted.store(true);
        std::thread thread;
        {
            // The thread object is taken out under the lock but joined outside it, because Listen
            // needs m_StateLock on its way out; joining with the lock held would leave both
            // waiting.
            std::lock_guard<std::mutex> guard(m_StateLock);
            thread.swap(m_Thread);
        }
        if (!thread.joinable())
            return;
        // A thread cannot join itself: a halt called from a handler on the listening thread
        // detaches it instead, and Listen then ends in the ordinary way.
        if (thread.get_id() == std::this_thread::get_id() || !wait)
            thread.detach();
        else
            thread.join();
    }
    void HaltAndWait() { Halt(true); }

private:
    void Listen(KitAction* startAction);
    void RaiseCompleted(int32_t status)
    {
        if (m_Quiet.load())
            return;
        KitCompletedArgs* args = new KitCompletedArgs(status);
        m_Completed.Raise(static_cast<ISpeechContinuousRecognitionSession*>(this), static_cast<ISessionCompletedArgs*>(args));
        args->Release();
    }
    void RaiseResult(const ResultShape& shape, const std::vector<ResultShape>& alternates)
    {
        if (m_Quiet.load())
            return;
        KitResult* result = new KitResult(shape, alternates);
        // The arguments take over the result's first reference, so releasing them below frees both
        // unless a handler kept the result.
        KitResultArgs* args = new KitResultArgs(result);
        m_Results.Raise(static_cast<ISpeechContinuousRecognitionSession*>(this), static_cast<IResultGeneratedArgs*>(args));
        args->Release();
    }
    void FinishPending(std::vector<KitAction*>& actions)
    {
        std::vector<KitAction*> done;
        {
            std::lock_guard<std::mutex> pending(m_PendingLock);
            // Taken out under the lock and finished outside it: Finish runs the engine's
            // completion handler, which may call StopAsync or PauseAsync and so need this lock.
            done.swap(actions);
        }
        for (KitAction* a : done)
        {
            a->Finish(0);
            // The reference that StopAsync or PauseAsync took for the thread.
            static_cast<IAsyncAction*>(a)->Release();
        }
    }

    // The decoding of one block of sound through the plan.
    struct Listening;
    void Decode(Listening& state, const int16_t* samples, size_t count);
    void EndUtterance(Listening& state);
    void StartDecoders(Listening& state);
    void StopDecoders(Listening& state);

    KitRecognizer* m_Owner;  // owns this session
    HandlerList<ISessionCompletedHandler> m_Completed;
    HandlerList<IResultGeneratedHandler> m_Results;
    // Atomic because the engine may change it while the thread compares against it.
    std::atomic<int64_t> m_AutoStop{20 * kTicksPerSecond};
    // Guards m_Listening and m_Thread. Where m_PendingLock or gSessionsLock is needed as well,
    // this one is taken first.
    std::mutex m_StateLock;
    bool m_Listening = false;
    std::thread m_Thread;
    std::atomic<bool> m_StopWanted{false};
    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_Quiet{false};
    std::mutex m_PendingLock;
    std::vector<KitAction*> m_StopActions;
    std::vector<KitAction*> m_PauseActions;
};

// State of one run of the listening thread, kept on that thread's stack, so it needs no lock.
// Positions are in samples decoded since the start and become times only when a result is made.
struct KitSession::Listening
{
    // A share of its own: the decoders in use stay alive when a compilation replaces the
    // recognizer's plan.
    std::shared_ptr<Plan> plan;
    int64_t startFileTime = 0;
    int64_t heard = 0;                 // samples decoded since the start
    int64_t keywordStart = 0;          // where the keyword search's utterance began
    int64_t utteranceStart = 0;        // where the grammar and dictation decoders' utterance began
    bool inSpeech = false;
    bool heardSpeech = false;
    bool heardSpeechBefore = false;    // before the utterance in progress
    std::vector<std::pair<double, double>> windows;  // the utterance's windows: energy, spectral flatness
    std::vector<int16_t> pending;      // samples not yet in a window
    int64_t speechEnded = 0;           // where the last speech ended
    // Position at which a hypothesis was last looked for, or at which the current speech began.
    int64_t lastHypothesis = 0;
    // The text last offered in this utterance, so that the same words are not offered twice.
    std::string hypothesis;
    bool ended = false;                // the session ended on its own (time-out)
};

// Opens an utterance on every decoder of the plan; each must have none open, so StopDecoders or a
// new session comes before. The counts of sound and speech heard are left alone, so the time-outs
// run on across a new compilation.
void KitSession::StartDecoders(Listening& s)
{
    const SphinxFunctions* ps = Sphinx();
    Plan& p = *s.plan;
    if (p.keywords)
        ps->StartUtterance(p.keywords->decoder);
    for (GrammarSearch& g : p.grammars)
        ps->StartUtterance(g.decoder->decoder);
    if (p.freeSpeech)
        ps->StartUtterance(p.freeSpeech->decoder);
    // Decoders number their frames from the start of the utterance; these positions turn frame
    // numbers into places in the session.
    s.keywordStart = s.utteranceStart = s.heard;
    s.windows.clear();
    s.inSpeech = false;
    s.hypothesis.clear();
}

// Ends the plan's utterances without results (a new compilation takes over).
void KitSession::StopDecoders(Listening& s)
{
    const SphinxFunctions* ps = Sphinx();
    Plan& p = *s.plan;
    if (p.keywords)
        ps->EndUtterance(p.keywords->decoder);
    for (GrammarSearch& g : p.grammars)
        ps->EndUtterance(g.decoder->decoder);
    if (p.freeSpeech)
        ps->EndUtterance(p.freeSpeech->decoder);
}

// Called when speech gives way to silence, or at the stop in the middle of speech. It closes the
// utterance on the grammar and language model decoders, raises at most one grammar result and one
// dictation result, and opens the next utterance. The keyword decoder has its own utterances and
// is not touched.
void KitSession::EndUtterance(Listening& s)
{
    const SphinxFunctions* ps = Sphinx();
    Plan& p = *s.plan;
    // Kept because s.utteranceStart moves on at the end, while the times below count from where
    // this utterance began.
    const int64_t begin = s.utteranceStart;
    // The free decoding first: its words and their posteriors.
    std::vector<std::pair<std::string, double>> free;
    int freeFirst = -1, freeLast = 0;
    if (p.freeSpeech)
    {
        ps_decoder_t* d = p.freeSpeech->decoder;
        // Ended before reading, since PocketSphinx has a language model search's word posteriors
        // only after the end of the utterance.
        ps->EndUtterance(d);
        int32_t score = 0;
        if (ps->GetHypothesis(d, &score) != nullptr)
            for (ps_seg_t* seg = ps->SegmentIterator(d); seg != nullptr; seg = ps->SegmentNext(seg))
            {
                // Silences and noises are segments too; they come out empty here and count neither
                // as words nor towards the phrase's time.
                const std::vector<std::string> word = SpokenWords(ps->SegmentWord(seg));
                if (word.empty())
                    continue;
                int32_t acoustic = 0, language = 0, backoff = 0;
                free.emplace_back(word[0], Posterior(ps->SegmentProbability(seg, &acoustic, &language, &backoff)));
                int sf = 0, ef = 0;
                ps->SegmentFrames(seg, &sf, &ef);
                // The first spoken word sets the start and each later one moves the end, so the
                // time covers the words without the silence around them.
                if (freeFirst < 0)
                    freeFirst = sf;
                freeLast = ef;
            }
    }
    // Sound whose spectrum is flat (hiss, white noise) is not speech: nothing is raised for it.
    const bool noise = IsNoise(s.windows);
    // Undoes the mark made when this sound began. If hiss is the first sound of a dictation
    // session, no speech has been heard afterwards either, and the initial silence time-out still
    // applies rather than the auto-stop one.
    if (noise)
        s.heardSpeech = s.heardSpeechBefore;
    // Grammars: the best grammar's sentence, the other grammars' as alternates.
    std::vector<std::pair<double, ResultShape>> found;
    for (GrammarSearch& g : p.grammars)
    {
        // Ended even if the grammar is disabled or the sound was noise, because every grammar
        // decoder gets a new utterance at the end of this method.
        ps->EndUtterance(g.decoder->decoder);
        int32_t score = 0;
        const std::vector<std::string> words = SpokenWords(ps->GetHypothesis(g.decoder->decoder, &score));
        if (noise || words.empty() || !g.constraint->enabled.load())
            continue;
        ResultShape shape;
        // Fills the properties from the words; a word sequence the parsed grammar does not accept
        // gives no result.
        if (!g.grammar->Interpret(words, shape.properties))
            continue;
        // The grammar's decoder can answer only with its own sentences, so its hypothesis alone
        // says little about what was spoken. A sentence that agrees poorly is still raised, with
        // confidence 3, rejected.
        const double posterior = AgreementPosterior(words, free);
        shape.text = Joined(words);
        shape.confidence = ConfidenceFromPosterior(posterior);
        shape.constraint = g.constraint;
        // The sentence's own frames, within the utterance.
        int first = -1, last = -1;
        for (ps_seg_t* seg = ps->SegmentIterator(g.decoder->decoder); seg != nullptr; seg = ps->SegmentNext(seg))
        {
            if (SpokenWords(ps->SegmentWord(seg)).empty())
                continue;
            int sf = 0, ef = 0;
            ps->SegmentFrames(seg, &sf, &ef);
            if (first < 0)
                first = sf;
            last = ef;
        }
        // No spoken segment: the phrase is placed at the start of the utterance with a length of
        // one frame.
        if (first < 0)
            first = 0, last = 0;
        // Example: an utterance beginning at sample 32000 with its first word in frame 25 gives
        // 32000 + 25 * 160 = 36000 samples, 2.25 s after the session's start.
        shape.start = s.startFileTime + SamplesToTicks(begin + static_cast<int64_t>(first) * kFrameSamples);
        // Both frames belong to the phrase, hence the 1: frames 25 to 99 are 75 frames, 12000
        // samples or 0.75 s.
        shape.duration = SamplesToTicks(static_cast<int64_t>(last - first + 1) * kFrameSamples);
        found.emplace_back(posterior, shape);
    }
    // Best posterior first. The sort is stable, so grammars that tie stay in the order of the
    // constraint list and the earlier one wins.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (!found.empty())
    {
        std::vector<ResultShape> alternates;
        for (size_t i = 1; i < found.size(); ++i)
            alternates.push_back(found[i].second);
        RaiseResult(found[0].second, alternates);
    }
    // Dictation: the sentence, its confidence the mean posterior of its words.
    if (p.topic != nullptr && !noise && !free.empty() && p.topic->enabled.load())
    {
        // Posteriors of 0.9, 0.6 and 0.3 have the mean 0.6, a medium confidence. The list is not
        // empty here, so the division is defined.
        double sum = 0.0;
        std::vector<std::string> words;
        for (const auto& w : free)
        {
            words.push_back(w.first);
            sum += w.second;
        }
        ResultShape shape;
        shape.text = Joined(words);
        shape.confidence = ConfidenceFromPosterior(sum / static_cast<double>(free.size()));
        shape.constraint = p.topic;
        const int first = std::max(freeFirst, 0);
        shape.start = s.startFileTime + SamplesToTicks(begin + static_cast<int64_t>(first) * kFrameSamples);
        shape.duration = SamplesToTicks(static_cast<int64_t>(freeLast - first + 1) * kFrameSamples);
        RaiseResult(shape, {});
    }
    // The next utterance is opened at once, so sound in the following block is decoded without a
    // gap.
    for (GrammarSearch& g : p.grammars)
        ps->StartUtterance(g.decoder->decoder);
    if (p.freeSpeech)
        ps->StartUtterance(p.freeSpeech->decoder);
    // The current block is already counted in s.heard, so the new utterance begins right after it.
    s.utteranceStart = s.heard;
    s.hypothesis.clear();
    s.windows.clear();
}

// Runs one block through every decoder of the plan. Keywords are reported as soon as they are
// spotted, in mid-speech; grammars and dictation wait for the end of the speech, which is noticed
// here and handed to EndUtterance.
void KitSession::Decode(Listening& s, const int16_t* samples, size_t count)
{
    const SphinxFunctions* ps = Sphinx();
    Plan& p = *s.plan;
    if (p.keywords)
    {
        ps_decoder_t* d = p.keywords->decoder;
        // The two zeros ask for a full search of this block and say that more sound of the same
        // utterance will follow.
        ps->ProcessRaw(d, samples, count, 0, 0);
        int32_t score = 0;
        const char* hypothesis = ps->GetHypothesis(d, &score);
        if (hypothesis != nullptr && *hypothesis != '\0')
        {
            // Brought into the form in which the lists store their phrases, so that the comparison
            // below can be a plain equality.
            const std::string phrase = Joined(DictionaryWords(hypothesis));
            ResultShape shape;
            shape.text = phrase;
            double posterior = 0.0;
            int sf = 0, ef = 0;
            // The first segment alone gives the posterior and the frames of the spotted phrase.
            if (ps_seg_t* seg = ps->SegmentIterator(d))
            {
                int32_t acoustic = 0, language = 0, backoff = 0;
                posterior = Posterior(ps->SegmentProbability(seg, &acoustic, &language, &backoff));
                ps->SegmentFrames(seg, &sf, &ef);
                // An iterator walked to its end is freed by PocketSphinx; this one is left at its
                // first segment and has to be freed by hand.
                ps->SegmentFree(seg);
            }
            shape.confidence = ConfidenceFromPosterior(posterior);
            shape.start = s.startFileTime + SamplesToTicks(s.keywordStart + static_cast<int64_t>(sf) * kFrameSamples);
            shape.duration = SamplesToTicks(static_cast<int64_t>(ef - sf + 1) * kFrameSamples);
            // The first enabled list that holds the phrase; the others that hold it are alternates.
            std::vector<ResultShape> owners;
            // Disabled lists are passed over. If no enabled list holds the phrase nothing is
            // raised, but the search is still restarted below.
            for (auto& k : p.keywordOwners)
                if (k.first == phrase && k.second->enabled.load())
                {
                    owners.push_back(shape);
                    owners.back().constraint = k.second;
                }
            if (!owners.empty())
                RaiseResult(owners[0], std::vector<ResultShape>(owners.begin() + 1, owners.end()));
            // Within an utterance the spotted phrase stays in the hypothesis; without a restart
            // the next block would report it again.
            ps->EndUtterance(d);
            ps->StartUtterance(d);
            // s.heard does not include this block yet, so its length is added: the new utterance
            // begins with the next block.
            s.keywordStart = s.heard + static_cast<int64_t>(count);
        }
    }
    ps_decoder_t* voice = nullptr;  // the decoder whose voice detection ends the utterances
    for (GrammarSearch& g : p.grammars)
    {
        ps->ProcessRaw(g.decoder->decoder, samples, count, 0, 0);
        // All decoders get the same sound, so one voice detection is enough: the first grammar's,
        // else the language model's, else, below, the keywords'.
        voice = voice != nullptr ? voice : g.decoder->decoder;
    }
    if (p.freeSpeech)
    {
        ps->ProcessRaw(p.freeSpeech->decoder, samples, count, 0, 0);
        voice = voice != nullptr ? voice : p.freeSpeech->decoder;
    }
    // The noise test is made in EndUtterance, which a plan of keywords alone never reaches, so the
    // transforms are spared there.
    if (!p.grammars.empty() || p.freeSpeech)
        MeasureSpectrum(s.pending, s.windows, samples, count);
    if (voice == nullptr && p.keywords)
        voice = p.keywords->decoder;
    // Advanced before the changes of speech are looked at, so the positions stored below are those
    // of the block's end.
    s.heard += static_cast<int64_t>(count);
    const bool inSpeech = voice != nullptr && ps->GetInSpeech(voice) != 0;
    if (inSpeech && !s.inSpeech)
    {
        // Remembered for EndUtterance, which restores it when the sound turns out to be noise.
        s.heardSpeechBefore = s.heardSpeech;
        s.heardSpeech = true;
        // Counts the quarter second from here. With full blocks of 1600 samples, 4000 samples are
        // passed at the third block after this one.
        s.lastHypothesis = s.heard;
    }
    if (inSpeech && p.topic != nullptr && p.freeSpeech && s.heard - s.lastHypothesis >= kHypothesisSamples)
    {
        s.lastHypothesis = s.heard;
        int32_t score = 0;
        const std::string text = Joined(SpokenWords(ps->GetHypothesis(p.freeSpeech->decoder, &score)));
        // Nothing is raised for an empty text or for the words already offered.
        if (!text.empty() && text != s.hypothesis && p.topic->enabled.load() && !m_Quiet.load())
        {
            s.hypothesis = text;
            m_Owner->RaiseHypothesis(text);
        }
    }
    // Speech has just ended. With a plan of keywords alone there is no sentence to finish.
    if (!inSpeech && s.inSpeech)
    {
        s.inSpeech = false;
        if (!p.grammars.empty() || p.freeSpeech)
            EndUtterance(s);
        else
            s.windows.clear();
        // Measured from the block in which the decoder reported silence, so the auto-stop time
        // begins after the decoder's own trailing silence.
        s.speechEnded = s.heard;
    }
    s.inSpeech = inSpeech;
    // Time-outs, for dictation only, in sound heard.
    if (p.topic != nullptr && !s.inSpeech)
    {
        // Example: the default of 5 s is 50,000,000 ticks, reached at 80,000 samples heard. Sound
        // kept during a pause counts when it is decoded, not while the session is paused.
        const int64_t heardTicks = SamplesToTicks(s.heard), silentTicks = SamplesToTicks(s.heard - s.speechEnded);
        // Before any speech the whole session counts as silence; after speech only the stretch
        // since its end does. The caller sees the flag and ends the session with the time-out
        // status.
        if ((!s.heardSpeech && heardTicks >= m_Owner->InitialSilenceTicks()) || (s.heardSpeech && silentTicks >= m_AutoStop.load()))
            s.ended = true;
    }
}

// The body of the listening thread: opens the source, decodes block by block until a stop, a halt
// or a time-out, then closes everything and reports the end. The steps after the loop are in a
// fixed order that StartAsync, StopAsync and StopAllSpeechSessions depend on.
void KitSession::Listen(KitAction* startAction)
{
    // Made, opened, read and closed on this thread; the source needs no lock of its own.
    std::unique_ptr<SpeechAudioSource> source(gSourceMaker != nullptr ? gSourceMaker() : NewMicrophoneSource());
    std::string error;
    const bool opened = source && source->Open(error);
    Listening state;
    // Null when nothing has been compiled yet; the loop takes up a plan as soon as there is one.
    state.plan = m_Owner->CurrentPlan();
    // The zero point of all phrase times, taken once the source has been opened.
    state.startFileTime = NowFileTime();
    // The start completes even if the microphone did not open; that failure is told by the status
    // of the completed event instead.
    startAction->Finish(0);
    static_cast<IAsyncAction*>(startAction)->Release();
    int32_t endStatus = kResultSuccess;
    if (!opened)
    {
        const std::string message = "Speech recognition: the microphone cannot be opened" + (error.empty() ? std::string(".") : ": " + error);
        WarningString(message.c_str());
        endStatus = kResultMicrophoneUnavailable;
    }
    else if (state.plan)
        StartDecoders(state);
    // A tenth of a second, 1600 samples, at most per round; stops, pauses and new plans are
    // noticed between rounds.
    std::vector<int16_t> block(static_cast<size_t>(kSpeechSampleRate) / 10), paused;
    while (opened && !m_StopWanted.load())
    {
        // A new compilation is taken up between two blocks.
        std::shared_ptr<Plan> current = m_Owner->CurrentPlan();
        // Each successful compilation makes a new Plan object, so comparing pointers is enough,
        // even if the constraints are the same.
        if (current != state.plan)
        {
            // The old utterances must end before the new ones start, because both plans may share
            // a cached decoder.
            if (state.plan)
                StopDecoders(state);
            state.plan = current;
            if (state.plan)
                StartDecoders(state);
        }
        // Read in every state, also while paused or without a plan, so that the source's buffer
        // does not run over and old sound does not pile up in it.
        const size_t got = source->Read(block.data(), block.size());
        if (m_Paused.load())
        {
            // The pause is complete now: from here on no sound is decoded until Resume.
            FinishPending(m_PauseActions);
            // Once the limit is reached the oldest 30 seconds are kept and what follows is
            // dropped.
            const size_t room = kPausedSamplesLimit > paused.size() ? kPausedSamplesLimit - paused.size() : 0;
            paused.insert(paused.end(), block.begin(), block.begin() + static_cast<long>(std::min(got, room)));
            // Read does not wait for sound, so the thread sleeps briefly when there was none
            // instead of spinning.
            if (got == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Nothing to decode with: the sound just read is dropped.
        if (!state.plan)
        {
            if (got == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The kept sound is older than the block just read and goes first, so the decoders hear
        // everything in order.
        if (!paused.empty())
        {
            // In pieces of ordinary block size, the last one shorter, so that ends of speech and
            // time-outs are noticed as in live sound.
            for (size_t at = 0; at < paused.size() && !state.ended; at += block.size())
                Decode(state, paused.data() + at, std::min(block.size(), paused.size() - at));
            paused.clear();
        }
        if (got > 0 && !state.ended)
            Decode(state, block.data(), got);
        else if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (state.ended)
        {
            endStatus = kResultTimeoutExceeded;
            break;
        }
    }
    // What was still being said is decoded to its end when the session is stopped.
    if (opened && state.plan && state.inSpeech && !m_Quiet.load())
    {
        EndUtterance(state);
        // EndUtterance opened new utterances after raising its results; these are closed here.
        StopDecoders(state);
    }
    else if (opened && state.plan)
        StopDecoders(state);
    // Closed before the end is reported, so the microphone is released by the time a handler runs.
    if (source)
        source->Close();
    {
        // From here a StopAsync completes on its own; those queued earlier are finished below.
        std::lock_guard<std::mutex> guard(m_StateLock);
        m_Listening = false;
    }
    {
        std::lock_guard<std::mutex> sessions(gSessionsLock);
        // Off the list before the last Release, so that StopAllSpeechSessions finds no session
        // that may be destroyed. Erasing one it has already taken off does nothing.
        gSessions.erase(this);
    }
    // Gives back the decoders and constraints before the handlers run.
    state.plan.reset();
    // The completed event comes before the pending stop actions finish, so whoever waits for
    // StopAsync has already had the event.
    RaiseCompleted(endStatus);
    // A pause that was asked for too late to be seen in the loop still gets its completion.
    FinishPending(m_PauseActions);
    FinishPending(m_StopActions);
    // Must stay last: it may destroy the recognizer and with it this session, after which no
    // member may be touched.
    static_cast<ISpeechRecognizer*>(m_Owner)->Release();
}

// ---------------------------------------------------------------------------------------------

KitRecognizer::KitRecognizer()
    : m_Constraints(new ConstraintList()), m_Timeouts(new Timeouts()), m_Session(new KitSession(this))
{
}

int64_t KitRecognizer::InitialSilenceTicks() const { return m_Timeouts->m_Initial.load(); }

KitRecognizer::~KitRecognizer()
{
    // No thread can be listening on behalf of this recognizer in the loop any more, since the
    // thread holds a reference until the end of Listen.
    m_Session->Release();
    m_Timeouts->Release();
    m_Constraints->Release();
}

HRESULT KitRecognizer::get_Constraints(ISpeechConstraintList** constraints)
{
    // The same list each time, with a reference for the caller; changes to it count from the next
    // compilation.
    m_Constraints->AddRef();
    *constraints = m_Constraints;
    return 0;
}

HRESULT KitRecognizer::get_Timeouts(ISpeechRecognizerTimeouts** timeouts)
{
    m_Timeouts->AddRef();
    *timeouts = m_Timeouts;
    return 0;
}

HRESULT KitRecognizer::get_ContinuousRecognitionSession(ISpeechContinuousRecognitionSession** session)
{
    // A recognizer has one session; it can be started again after it has ended.
    m_Session->AddRef();
    *session = m_Session;
    return 0;
}

std::shared_ptr<Decoder> KitRecognizer::CachedDecoder(const std::string& key, const std::vector<const char*>& arguments,
                                                      const std::function<bool(ps_decoder_t*)>& prepare)
{
    // The key holds everything the decoder was built from, so an equal key means an equal decoder
    // and spares loading the model again.
    const auto found = m_Decoders.find(key);
    if (found != m_Decoders.end())
        return found->second;
    std::vector<const char*> list = arguments;
    list.push_back(nullptr);
    list.push_back(nullptr);
    ps_decoder_t* made = NewDecoder(list.data());
    if (made == nullptr)
        return nullptr;
    std::shared_ptr<Decoder> decoder = std::make_shared<Decoder>(made);
    // A decoder that cannot be set up is freed by its shared pointer and not cached, so the next
    // compilation tries anew.
    if (prepare && !prepare(made))
        return nullptr;
    m_Decoders[key] = decoder;
    return decoder;
}

// Builds a plan from the current constraints and hands it out only if all of it succeeded. Each
// constraint comes with a reference from Snapshot, and each branch must either pass it to the plan
// or release it.
int32_t KitRecognizer::Compile(std::shared_ptr<Plan>& out)
{
    std::shared_ptr<Plan> plan = std::make_shared<Plan>();
    std::vector<KitConstraint*> constraints = m_Constraints->Snapshot();  // counted: the plan takes them
    int32_t status = kResultSuccess;
    const std::string folder = SpeechModelFolder();
    std::vector<std::string> phrases;
    for (KitConstraint* c : constraints)
    {
        if (c->kind == KitConstraint::kList)
        {
            for (const std::string& phrase : c->phrases)
            {
                // One reference for each phrase entry; the one from Snapshot is released after the
                // loop, so a list without phrases is not held at all.
                c->AddRef();
                plan->keywordOwners.emplace_back(phrase, c);
                // A phrase in several lists is searched once, and its owners are told apart when
                // it is heard.
                if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end())
                    phrases.push_back(phrase);
            }
            c->Release();
        }
        else if (c->kind == KitConstraint::kGrammar)
        {
            std::ifstream in(c->path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            std::shared_ptr<SrgsGrammar> grammar = std::make_shared<SrgsGrammar>();
            std::string error;
            // Covers both a file that cannot be opened and one that does not parse; the message
            // below says which.
            if (!in || !grammar->Parse(text.str(), error))
            {
                const std::string message = "Speech recognition: the grammar file \"" + c->path + "\" cannot be compiled: " +
                                            (in ? error : std::string("it cannot be read"));
                WarningString(message.c_str());
                // The loop goes on after a failure, so every bad grammar file is logged in the
                // same compilation.
                status = kResultGrammarCompilationFailure;
                c->Release();
                continue;
            }
            const std::string jsgf = grammar->ToJsgf();
            // The prefix keeps the keys of the sorts of decoder apart. Two files that translate to
            // the same JSGF text share one decoder within the cache.
            std::shared_ptr<Decoder> decoder = CachedDecoder("jsgf " + jsgf, {}, [&](ps_decoder_t* d) {
                // The words are looked up first, so a grammar with a word the dictionary lacks is
                // turned down before its search is built.
                return InDictionary(d, grammar->Words()) && SetGrammarSearch(d, "grammar", jsgf) &&
                       Sphinx()->SetSearch(d, "grammar") == 0;
            });
            if (!decoder)
            {
                const std::string message = "Speech recognition: the grammar file \"" + c->path +
                                            "\" cannot be compiled: the decoder refuses it (a word the pronunciation dictionary lacks?)";
                WarningString(message.c_str());
                status = kResultGrammarCompilationFailure;
                c->Release();
                continue;
            }
            // The reference from Snapshot passes to the plan here.
            plan->grammars.push_back(GrammarSearch{c, grammar, decoder});
        }
        else
        {
            // One topic at most: with several, the last in the list stays and the earlier ones are
            // released.
            if (plan->topic != nullptr)
                plan->topic->Release();
            plan->topic = c;
        }
    }
    if (!phrases.empty())
    {
        // Phrases with a word the dictionary lacks are left out (a keyword longer than any word of
        // the dictionary, as the phrase recognition system's placeholder, silently).
        std::string list;
        // A decoder with the default settings, used only to look words up; it stays cached for
        // later compilations.
        std::shared_ptr<Decoder> probe = CachedDecoder("probe", {}, nullptr);
        for (const std::string& phrase : phrases)
        {
            const std::vector<std::string> words = DictionaryWords(phrase);
            if (probe && InDictionary(probe->decoder, words))
            {
                char threshold[32];
                // One line for each phrase in PocketSphinx's keyword format. "open door" has two
                // words and gives the line "open door /1e-30/"; from four words on the threshold
                // stays at 1e-50.
                std::snprintf(threshold, sizeof(threshold), "%g", KeywordThreshold(words.size()));
                list += phrase + " /" + threshold + "/\n";
            }
            else if (!(words.size() == 1 && words[0].size() > 40))
                WarnUnknownPhrase(phrase);
        }
        // If every phrase was left out there is no keyword search; that alone does not fail the
        // compilation.
        if (!list.empty())
        {
            // The key is the whole text of the list, so another phrase, threshold or order builds
            // a new decoder.
            plan->keywords = CachedDecoder("kws " + list, {}, [&](ps_decoder_t* d) {
                // The keyword search is loaded from a file, so the list goes through a temporary
                // one; mkstemp replaces the X's and creates it under a name not in use.
                char path[] = "/tmp/qorva-keywords-XXXXXX";
                const int fd = mkstemp(path);
                if (fd < 0)
                    return false;
                const bool written = write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
                close(fd);
                // Each step runs only if the one before succeeded, so a file written in part is
                // never loaded.
                const bool set = written && Sphinx()->SetKeywordFile(d, "keywords", path) == 0 && Sphinx()->SetSearch(d, "keywords") == 0;
                // Removed on success and failure alike; the search has been read in by then.
                unlink(path);
                return set;
            });
            // An earlier failure keeps its status.
            if (!plan->keywords)
                status = status != kResultSuccess ? status : kResultGrammarCompilationFailure;
        }
    }
    // Needed for grammars as well as for dictation, since a grammar's confidence is measured
    // against the free decoding.
    if (!plan->grammars.empty() || plan->topic != nullptr)
    {
        const std::string lm = folder + "/en-us.lm.bin";
        plan->freeSpeech = CachedDecoder("lm", {"-lm", lm.c_str()}, nullptr);
        if (!plan->freeSpeech)
            status = plan->topic != nullptr ? 1 : kResultGrammarCompilationFailure;  // 1: the topic's language is not supported
    }
    // On failure the new plan and its references are dropped and out is left alone, so the
    // recognizer and a running session go on with the plan they have. The cache is not thinned out
    // either.
    if (status != kResultSuccess)
        return status;
    // Decoders no plan uses any more go.
    for (auto it = m_Decoders.begin(); it != m_Decoders.end();)
    {
        const std::shared_ptr<Decoder>& d = it->second;
        bool used = d == plan->keywords || d == plan->freeSpeech || it->first == "probe";
        for (GrammarSearch& g : plan->grammars)
            used = used || d == g.decoder;
        // erase returns the next element, so the loop advances exactly once either way.
        it = used ? std::next(it) : m_Decoders.erase(it);
    }
    out = plan;
    return kResultSuccess;
}

HRESULT KitRecognizer::CompileConstraintsAsync(ISpeechCompileOperation** operation)
{
    // Compiling builds the decoders here, on the calling thread; the operation is finished when
    // it is handed out, and its handler runs as soon as it is given.
    CompileOperation* op = new CompileOperation();
    std::shared_ptr<Plan> plan;
    // Blocks the caller until the decoders are loaded; decoders found in the cache cost next to
    // nothing.
    const int32_t status = Compile(plan);
    if (status == kResultSuccess)
    {
        std::lock_guard<std::mutex> guard(m_PlanLock);
        // A session that is listening takes the new plan up between two blocks; no restart is
        // needed.
        m_Plan = plan;
    }
    op->Finish(status);
    *operation = op;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Factories

class ListFactory : public WinRTObject<ISpeechRecognitionListConstraintFactory>
{
public:
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_ISpeechRecognitionListConstraintFactory) || SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT Create(IStringIterable* commands, WinRTUnknown** out) override
    {
        *out = nullptr;
        if (commands == nullptr)
            return kInvalidArgument;
        KitConstraint* c = new KitConstraint(KitConstraint::kList);
        IStringIterator* it = nullptr;
        HRESULT result = commands->First(&it);
        bool has = false;
        if (result >= 0 && it != nullptr)
            result = it->get_HasCurrent(&has);
        // Stops at the end of the collection or at the first call that fails.
        while (result >= 0 && has)
        {
            HSTRING s = nullptr;
            if ((result = it->get_Current(&s)) < 0)
                break;
            // "Open, Door!" is stored as "open door", the same form a heard keyword is brought
            // into; results carry this form, not the engine's spelling.
            const std::string phrase = Joined(DictionaryWords(KitStringUtf8(s)));
            KitDeleteString(s);
            // A command without letters or digits leaves nothing to listen for and is skipped.
            if (!phrase.empty())
                c->phrases.push_back(phrase);
            result = it->MoveNext(&has);
        }
        if (it != nullptr)
            it->Release();
        // A list read only in part is thrown away and the error passed on.
        if (result < 0)
        {
            c->Release();
            return result;
        }
        *out = static_cast<ISpeechRecognitionConstraint*>(c);
        return 0;
    }
};

class TopicFactory : public WinRTObject<ISpeechRecognitionTopicConstraintFactory>
{
public:
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_ISpeechRecognitionTopicConstraintFactory) || SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT Create(int32_t scenario, HSTRING, WinRTUnknown** out) override
    {
        // Every scenario (dictation, web search, form filling) is the one language model.
        KitConstraint* c = new KitConstraint(KitConstraint::kTopic);
        c->scenario = scenario;
        *out = static_cast<ISpeechRecognitionConstraint*>(c);
        return 0;
    }
};

class GrammarFactory : public WinRTObject<ISpeechRecognitionGrammarFileConstraintFactory>
{
public:
    void* Find(const GUID* iid) override
    {
        return SameIdentity(iid, IID_ISpeechRecognitionGrammarFileConstraintFactory) || SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr;
    }
    HRESULT Create(WinRTUnknown* file, WinRTUnknown** out) override
    {
        *out = nullptr;
        // The cast gives null for a null pointer and for any object that is not one of this
        // runtime's files. The grammar itself is not read until compilation.
        KitStorageFile* storage = dynamic_cast<KitStorageFile*>(file);
        if (storage == nullptr)
            return kInvalidArgument;
        KitConstraint* c = new KitConstraint(KitConstraint::kGrammar);
        c->path = storage->path;
        *out = static_cast<ISpeechRecognitionConstraint*>(c);
        return 0;
    }
};

// The answer to a file request, already known when the object is made: either a file or an error
// code, never both.
class FileLookup : public WinRTObject<IStorageFileOperation, IAsyncInfo>
{
public:
    // Takes over the reference the file was created with and releases it in the destructor.
    FileLookup(KitStorageFile* file, HRESULT error) : m_File(file), m_Error(error) {}
    ~FileLookup() override
    {
        if (m_File != nullptr)
            m_File->Release();
    }
    void* Find(const GUID* iid) override
    {
        if (SameIdentity(iid, IID_IUnknown_WinRT) || SameIdentity(iid, IID_IAgileObject_WinRT))
            return static_cast<IStorageFileOperation*>(this);
        return SameIdentity(iid, IID_IAsyncInfo) ? static_cast<IAsyncInfo*>(this) : nullptr;
    }
    // The lookup is done when the operation is made.
    HRESULT put_Completed(IStorageFileCompletedHandler* handler) override
    {
        // Finishing comes first, while no handler is set, so SetHandler finds the call done and
        // runs the handler at once. A repeated Finish is ignored.
        m_Call.Finish(this, m_Error >= 0 ? kAsyncCompleted : kAsyncError);
        return m_Call.SetHandler(this, handler);
    }
    HRESULT GetResults(WinRTUnknown** file) override
    {
        *file = nullptr;
        if (m_File == nullptr)
            return m_Error;
        // The operation keeps its own reference, so GetResults may be called more than once.
        m_File->AddRef();
        *file = m_File;
        return 0;
    }
    HRESULT get_ErrorCode(HRESULT* code) override
    {
        *code = m_Error;
        return 0;
    }

private:
    KitStorageFile* m_File;
    HRESULT m_Error;
    AsyncCall<IStorageFileOperation, IStorageFileCompletedHandler> m_Call;
};

class FileStatics : public WinRTObject<IStorageFileStatics>
{
public:
    void* Find(const GUID* iid) override { return SameIdentity(iid, IID_IStorageFileStatics) || SameIdentity(iid, IID_IUnknown_WinRT) ? this : nullptr; }
    HRESULT GetFileFromPathAsync(HSTRING path, IStorageFileOperation** out) override
    {
        const std::string name = KitStringUtf8(path);
        // Opening the file for reading is the test of whether it can be used; the stream closes
        // again at the end of the function.
        std::ifstream probe(name, std::ios::binary);
        if (name.empty() || !probe)
            *out = new FileLookup(nullptr, kFileNotFound);
        else
            *out = new FileLookup(new KitStorageFile(name), 0);
        return 0;
    }
};

HRESULT KitRoInitialize(int) { return 0; }
void KitRoUninitialize() {}

HRESULT KitRoActivateInstance(HSTRING classId, IInspectable** instance)
{
    if (instance == nullptr)
        return kInvalidArgument;
    *instance = nullptr;
    // Both conditions give the same answer, so the engine sees a missing model exactly as a class
    // that is not installed.
    if (KitStringText(classId) != u"Windows.Media.SpeechRecognition.SpeechRecognizer" || !SpeechModelAvailable())
        return REGDB_E_CLASSNOTREG;
    KitRecognizer* recognizer = new KitRecognizer();
    *instance = reinterpret_cast<IInspectable*>(static_cast<WinRTUnknown*>(static_cast<ISpeechRecognizer*>(recognizer)));
    return 0;
}

HRESULT KitRoGetActivationFactory(HSTRING classId, const void* iid, void** factory)
{
    if (factory == nullptr || iid == nullptr)
        return kInvalidArgument;
    *factory = nullptr;
    // Checked before the name, so without a model none of the classes below can be had, the file
    // class included.
    if (!SpeechModelAvailable())
        return REGDB_E_CLASSNOTREG;
    const std::u16string name = KitStringText(classId);
    WinRTUnknown* made = nullptr;
    if (name == u"Windows.Media.SpeechRecognition.SpeechRecognitionListConstraint")
        made = new ListFactory();
    else if (name == u"Windows.Media.SpeechRecognition.SpeechRecognitionGrammarFileConstraint")
        made = new GrammarFactory();
    else if (name == u"Windows.Media.SpeechRecognition.SpeechRecognitionTopicConstraint")
        made = new TopicFactory();
    else if (name == u"Windows.Storage.StorageFile")
        made = new FileStatics();
    if (made == nullptr)
        return REGDB_E_CLASSNOTREG;
    // The query gives the caller its own reference, so the one from creation is released in any
    // case; when the interface is not supported this destroys the factory.
    const HRESULT result = made->QueryInterface(static_cast<const GUID*>(iid), factory);
    made->Release();
    return result;
}

void StopAtExit() { StopAllSpeechSessions(); }
}  // namespace

int ConfidenceFromPosterior(double posterior)
{
    // The lower bounds belong to the better level: 0.70 is high and 0.45 medium, while 0.19 is
    // rejected.
    return posterior >= 0.70 ? 0 : posterior >= 0.45 ? 1 : posterior >= 0.20 ? 2 : 3;
}


// Counts for sessions started afterwards; one already listening keeps its source.
void SetSpeechAudioSourceMaker(SpeechAudioSourceMaker maker) { gSourceMaker = maker; }

void StopAllSpeechSessions()
{
    // One session at a time, looking at the list afresh each round, because the lock cannot be
    // held while waiting: the ending thread takes it to remove itself.
    for (;;)
    {
        KitSession* session = nullptr;
        {
            std::lock_guard<std::mutex> guard(gSessionsLock);
            if (gSessions.empty())
                return;
            // A listed session is alive: its thread takes it off the list before it lets go.
            session = *gSessions.begin();
            // Taken off here, so the next round does not meet the same session again.
            gSessions.erase(gSessions.begin());
            // The thread lets go of the recognizer as it ends, which may be the session's last
            // owner; this reference keeps the session alive until HaltAndWait has returned.
            session->AddRef();
        }
        session->HaltAndWait();
        session->Release();
    }
}

void RegisterSpeechKitRuntime()
{
    // Static, so the tables last as long as the process. The names are the entry points the engine
    // looks up in the two libraries, and each count given below must match its table.
    static const BuiltinExport runtime[] = {{"RoInitialize", AsBuiltinExport(&KitRoInitialize)},
                                            {"RoUninitialize", AsBuiltinExport(&KitRoUninitialize)},
                                            {"RoGetActivationFactory", AsBuiltinExport(&KitRoGetActivationFactory)},
                                            {"RoActivateInstance", AsBuiltinExport(&KitRoActivateInstance)}};
    static const BuiltinExport strings[] = {{"WindowsCreateStringReference", AsBuiltinExport(&KitCreateStringReference)},
                                            {"WindowsDeleteString", AsBuiltinExport(&KitDeleteString)},
                                            {"WindowsDuplicateString", AsBuiltinExport(&KitDuplicateString)},
                                            {"WindowsGetStringRawBuffer", AsBuiltinExport(&KitStringRawBuffer)}};
    RegisterBuiltinModule("api-ms-win-core-winrt-l1-1-0.dll", runtime, 4);
    RegisterBuiltinModule("api-ms-win-core-winrt-string-l1-1-0.dll", strings, 4);
    static std::once_flag once;
    // Registering again replaces the tables with the same ones, but the exit handler may be added
    // only once.
    std::call_once(once, [] { std::atexit(&StopAtExit); });
}

void UnregisterSpeechKitRuntime()
{
    // The sessions are stopped before the entry points are withdrawn, so no listening thread is
    // left behind.
    StopAllSpeechSessions();
    RegisterBuiltinModule("api-ms-win-core-winrt-l1-1-0.dll", nullptr, 0);
    RegisterBuiltinModule("api-ms-win-core-winrt-string-l1-1-0.dll", nullptr, 0);
}
}  // namespace SpeechKit
