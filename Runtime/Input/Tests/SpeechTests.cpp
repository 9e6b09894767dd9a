// Speech recognition where the Windows Runtime is missing (this platform) and with a scripted
// runtime registered as the API-set libraries: the eleven entry points, the support test and its
// cache, and the texts the creating calls answer.

#include "Input/Speech/SpeechRecognition.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinRuntime.h"
#include "Platform/Windows/WinSpeechRuntime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The fakes are plain functions registered as library exports and carry no state of their own, so
// the counters and the scripted answers live in globals that SetUp puts back before each test.
int gRoInitializeCalls = 0;
// -1 means not called yet; 0 can't serve for that because it is the value a test expects to be
// passed.
int gRoInitializeType = -1;
int gActivations = 0;
// The sign decides the outcome in FakeRoActivateInstance: zero or above hands out the fake
// recognizer, a negative value gives a null instance together with this code.
HRESULT gActivationResult = REGDB_E_CLASSNOTREG;
bool gAnswersSecondInterface = false;
int gReleases = 0;

HRESULT FakeRoInitialize(int type)
{
    ++gRoInitializeCalls;
    gRoInitializeType = type;
    return 0;
}
void FakeRoUninitialize() {}
HRESULT FakeRoGetActivationFactory(HSTRING, const void*, void** factory)
{
    *factory = nullptr;
    return REGDB_E_CLASSNOTREG;
}

// The recognizer class's instance: answers the second interface when asked to, counts releases.
struct FakeSupportRecognizer : WinRTUnknown
{
    // Success hands out this same object without touching a count, yet the caller still owes one
    // Release for it, which is what gReleases checks.
    HRESULT QueryInterface(const GUID* iid, void** object) override
    {
        if (gAnswersSecondInterface && SameIID(iid, IID_ISpeechRecognizer2))
        {
            *object = this;
            return 0;
        }
        *object = nullptr;
        return E_NOINTERFACE_WINRT;
    }
    uint32_t AddRef() override { return 2; }
    // The object is a static, so the answer stays at 1 and nothing is destroyed; only the number
    // of calls matters.
    uint32_t Release() override
    {
        ++gReleases;
        return 1;
    }
};
FakeSupportRecognizer gFakeRecognizer;

HRESULT FakeRoActivateInstance(HSTRING classId, IInspectable** instance)
{
    ++gActivations;
    EXPECT_NE(nullptr, classId);
    *instance = gActivationResult >= 0 ? reinterpret_cast<IInspectable*>(static_cast<WinRTUnknown*>(&gFakeRecognizer)) : nullptr;
    return gActivationResult;
}

// Stands in for the string behind an HSTRING: the handle is simply the address of gLastReference,
// which lets a test read back the class name that was asked for.
struct FakeStringReference
{
    const WCHAR* text;
    uint32_t length;
};
FakeStringReference gLastReference;
HRESULT FakeCreateStringReference(const WCHAR* text, uint32_t length, HSTRING_HEADER*, HSTRING* string)
{
    // Keeps the caller's pointer, not a copy, so the text must still exist when a test reads it.
    // There is one slot: a later reference overwrites the earlier one.
    gLastReference = FakeStringReference{text, length};
    *string = reinterpret_cast<HSTRING>(&gLastReference);
    return 0;
}


class SpeechRuntime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bound entry points and the cached support answer outlive a single test, so both are
        // dropped before the counters start from zero.
        ResetWindowsRuntimeEntryPoints();
        ResetSpeechRecognitionSupportCache();
        gRoInitializeCalls = 0;
        gRoInitializeType = -1;
        gActivations = 0;
        gReleases = 0;
        gActivationResult = REGDB_E_CLASSNOTREG;
        gAnswersSecondInterface = false;
    }
    void TearDown() override
    {
        // Replaces the fake export tables with empty ones before the entry points are reset, so
        // that a later test doesn't bind to the fakes.
        RegisterBuiltinModule("api-ms-win-core-winrt-l1-1-0.dll", nullptr, 0);
        RegisterBuiltinModule("api-ms-win-core-winrt-string-l1-1-0.dll", nullptr, 0);
        ResetWindowsRuntimeEntryPoints();
        ResetSpeechRecognitionSupportCache();
    }
    void RegisterFakeRuntime()
    {
        // Static storage keeps the tables valid after this function returns, while the modules
        // stay registered.
        static const BuiltinExport runtime[] = {{"RoInitialize", AsBuiltinExport(&FakeRoInitialize)},
                                                {"RoUninitialize", AsBuiltinExport(&FakeRoUninitialize)},
                                                {"RoGetActivationFactory", AsBuiltinExport(&FakeRoGetActivationFactory)},
                                                {"RoActivateInstance", AsBuiltinExport(&FakeRoActivateInstance)}};
        static const BuiltinExport strings[] = {{"WindowsCreateStringReference", AsBuiltinExport(&FakeCreateStringReference)}};
        // The counts must match the array lengths above, four and one.
        RegisterBuiltinModule("api-ms-win-core-winrt-l1-1-0.dll", runtime, 4);
        RegisterBuiltinModule("api-ms-win-core-winrt-string-l1-1-0.dll", strings, 1);
    }
};
}  // namespace

TEST_F(SpeechRuntime, WithoutTheRuntimeEveryEntryIsNullAndSpeechIsUnsupported)
{
    InitializeWindowsRuntime();
    const WindowsRuntimeEntryPoints& e = GetWindowsRuntimeEntryPoints();
    const void* entries[] = {reinterpret_cast<const void*>(e.RoInitialize), reinterpret_cast<const void*>(e.RoUninitialize),
                             reinterpret_cast<const void*>(e.RoGetActivationFactory), reinterpret_cast<const void*>(e.RoActivateInstance),
                             reinterpret_cast<const void*>(e.RoGetAgileReference), reinterpret_cast<const void*>(e.WindowsCompareStringOrdinal),
                             reinterpret_cast<const void*>(e.WindowsCreateString), reinterpret_cast<const void*>(e.WindowsCreateStringReference),
                             reinterpret_cast<const void*>(e.WindowsDeleteString), reinterpret_cast<const void*>(e.WindowsDuplicateString),
                             reinterpret_cast<const void*>(e.WindowsGetStringRawBuffer)};
    for (const void* entry : entries)
        EXPECT_EQ(nullptr, entry);
    IInspectable* instance = nullptr;
    // With no entry bound, the wrappers answer an error or null instead of calling through a null
    // pointer.
    EXPECT_EQ(E_UNEXPECTED_WINRT, WinRTActivateInstance(nullptr, &instance));
    EXPECT_EQ(E_UNEXPECTED_WINRT, WinRTDeleteString(nullptr));
    EXPECT_EQ(nullptr, WinRTGetStringRawBuffer(nullptr, nullptr));
    EXPECT_FALSE(IsSpeechRecognitionSupported());

    QorvaStr error;
    EXPECT_EQ(nullptr, PhraseRecognizer::CreateFromKeywords(nullptr, {u"one", u"two"}, 1, error));
    EXPECT_EQ(QorvaStr("Speech recognition is not supported on this machine."), error);
    // A grammar file makes no support test: its constraint factory is missing, nothing is said.
    EXPECT_EQ(nullptr, PhraseRecognizer::CreateFromGrammarFile(nullptr, u"grammar.xml", 1, error));
    // The string still held the text of the failed keyword call, so an empty one here shows that
    // this call cleared it.
    EXPECT_EQ(QorvaStr(), error);
    EXPECT_EQ(QorvaStr("Speech recognition is not supported on this machine."), GetPhraseRecognitionSystem().Start());
    EXPECT_EQ(kSpeechStopped, GetPhraseRecognitionSystem().GetStatus());
}

TEST_F(SpeechRuntime, TheRuntimeWithoutTheComLibraryBindsItsFourEntriesAndInitialisesOnce)
{
    RegisterFakeRuntime();
    InitializeWindowsRuntime();
    const WindowsRuntimeEntryPoints& e = GetWindowsRuntimeEntryPoints();
    EXPECT_NE(nullptr, e.RoInitialize);
    EXPECT_NE(nullptr, e.RoUninitialize);
    EXPECT_NE(nullptr, e.RoGetActivationFactory);
    EXPECT_NE(nullptr, e.RoActivateInstance);
    // Neither fake table exports this name. A missing export leaves just its own entry null and
    // doesn't undo the ones that were found.
    EXPECT_EQ(nullptr, e.RoGetAgileReference);
    EXPECT_NE(nullptr, e.WindowsCreateStringReference);
    EXPECT_EQ(nullptr, e.WindowsDeleteString);
    EXPECT_EQ(1, gRoInitializeCalls);
    EXPECT_EQ(0, gRoInitializeType);  // single-threaded
}

TEST_F(SpeechRuntime, TheSupportTestActivatesOnceAndIsNotRetried)
{
    RegisterFakeRuntime();
    InitializeWindowsRuntime();
    // The recognizer class is not registered: unsupported, asked once.
    EXPECT_FALSE(IsSpeechRecognitionSupported());
    // Answered from the cache, so the activation count below stays at 1.
    EXPECT_FALSE(IsSpeechRecognitionSupported());
    EXPECT_EQ(1, gActivations);
    EXPECT_EQ(std::u16string(u"Windows.Media.SpeechRecognition.SpeechRecognizer"),
              std::u16string(gLastReference.text, gLastReference.length));
    QorvaStr error;
    EXPECT_EQ(nullptr, CreateDictationRecognizer(nullptr, 1, 0, error));
    EXPECT_EQ(QorvaStr("Speech recognition is not supported on this machine."), error);
    // As a signed 32-bit value this is negative, hence a failure. The support cache isn't reset
    // here, yet the text changes: it follows the result of the creating call's own activation, and
    // only the unregistered class gives the general sentence.
    gActivationResult = static_cast<HRESULT>(0x80070005);
    EXPECT_EQ(nullptr, CreateDictationRecognizer(nullptr, 1, 0, error));
    EXPECT_EQ(QorvaStr("Failed to activate Windows.Media.SpeechRecognition.SpeechRecognizer (hr = 0x80070005)"), error);

    // A recognizer that activates but lacks the second interface is no support either; one that
    // answers it is. Every reference taken for the test is released.
    struct Case
    {
        bool answers;
        bool supported;
        int releases;
    };
    // Without the second interface there is just the activated instance to release, so 1; with it
    // the queried reference is released as well, so 2.
    for (const Case& c : {Case{false, false, 1}, Case{true, true, 2}})
    {
        // Without this the false cached earlier would be returned and the new script never
        // consulted.
        ResetSpeechRecognitionSupportCache();
        gActivationResult = 0;
        gAnswersSecondInterface = c.answers;
        gReleases = 0;
        EXPECT_EQ(c.supported, IsSpeechRecognitionSupported());
        EXPECT_EQ(c.releases, gReleases);
    }
}
