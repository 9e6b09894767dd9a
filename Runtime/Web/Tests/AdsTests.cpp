// The ads settings: their stored form through every reader and writer against an independent
// Python writer, the platform mask and game id rules, and the bindings with and without the
// settings manager (a game without one answers a new object's values and ignores the setters).
#include "WWWTestSupport.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Mono/ScriptingAPI.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/Tests/StoredObjectBytes.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Web/Ads/QorvaAdsSettings.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

extern "C" {
// Flags cross this C boundary as bytes, so the tests compare answers with 0 and do not rely on
// true being exactly 1.
uint8_t QorvaAdsInternal_Show(MonoString*, MonoString*);
uint8_t QorvaAdsInternal_CanShowAds(MonoString*);
uint8_t QorvaAdsManager_get_enabled();
void QorvaAdsManager_set_enabled(uint8_t value);
uint8_t QorvaAdsManager_IsPlatformEnabled(int32_t platform);
void QorvaAdsManager_SetPlatformEnabled(int32_t platform, uint8_t value);
uint8_t QorvaAdsManager_get_initializeOnStartup();
void QorvaAdsManager_set_initializeOnStartup(uint8_t value);
uint8_t QorvaAdsManager_get_testMode();
void QorvaAdsManager_set_testMode(uint8_t value);
}

namespace
{
// The log lines written while a test listens (on the log's list, which other listeners share).
std::vector<std::string> gAdsErrors;
// Keeps only the text and drops the other arguments. It is a plain function so that the same
// pointer can be registered and later unregistered.
void RecordAdsError(const QorvaStr& message, const QorvaStr&, int, bool) { gAdsErrors.push_back(message.c_str()); }

// Two lower-case digits per byte (10 becomes "0a"). The result is compared as text with the Python
// writer's lines, so the digit case and the leading zero matter.
std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    std::string out;
    char pair[3];
    for (uint8_t b : bytes)
    {
        snprintf(pair, sizeof(pair), "%02x", b);
        out += pair;
    }
    return out;
}

// The inverse of Hex: "01ff" gives the bytes 1 and 255. Testing i + 1 keeps an empty string from
// entering the loop and leaves out an odd last digit; text that is not hex makes std::stoul throw.
dynamic_array<uint8_t> FromHex(const std::string& hex)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The Python writer's hex for each (byte order, values) pair, in one run of the script.
std::vector<std::string> PythonWriter(const std::vector<std::pair<const char*, AdsSettingsValues> >& cases)
{
    std::string command = "python3 '" + std::string(QORVA_SOURCE_DIR) + "/Runtime/Web/Tests/ads_settings_writer.py'";
    for (const auto& c : cases)
    {
        const AdsSettingsValues& v = c.second;
        // Each case adds seven arguments. The mask goes out in decimal (0x80000901 as 2147485953),
        // and the quotes keep an empty game id as an argument of its own, so that later cases do
        // not shift. Ids used here must not contain a single quote.
        command += std::string(" ") + c.first + " " + std::to_string(v.enabled) + " " + std::to_string(v.initializeOnStartup) + " " +
                   std::to_string(v.testMode) + " " + std::to_string(v.enabledPlatforms) + " '" + v.iosGameId.c_str() + "' '" +
                   v.androidGameId.c_str() + "'";
    }
    std::vector<std::string> lines;
    // If the script cannot start or prints too little, the result has fewer lines than cases,
    // which the caller's size check catches.
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        // fgets takes at most 511 characters at a time, so a longer line would arrive as two
        // entries and upset the count of one line per case.
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe))
        {
            std::string line = buffer;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            lines.push_back(line);
        }
        pclose(pipe);
    }
    return lines;
}

// Writer and flags must agree: the byte-swapping writer goes with kTransferSwapBytes, the plain
// one with 0.
template<class Writer>
std::string Write(QorvaAdsSettings& settings, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    // The player registers no big-endian writer; the class's transfer runs directly.
    settings.Transfer(writer);
    // The writer works through a cache, so the bytes are turned into hex only after it has
    // finished.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return Hex(bytes);
}

using Reader = storedobject::StoredReader;
using enum storedobject::StoredReader;
using storedobject::ReadWith;

// Uses EXPECT rather than ASSERT so that one run reports every differing field. A field added to
// AdsSettingsValues needs a line here, or the round trips will not notice its loss.
void ExpectSame(const AdsSettingsValues& a, const AdsSettingsValues& b, const char* what)
{
    EXPECT_EQ(a.enabled, b.enabled) << what;
    EXPECT_EQ(a.initializeOnStartup, b.initializeOnStartup) << what;
    EXPECT_EQ(a.testMode, b.testMode) << what;
    EXPECT_EQ(a.enabledPlatforms, b.enabledPlatforms) << what;
    EXPECT_EQ(a.iosGameId, b.iosGameId) << what;
    EXPECT_EQ(a.androidGameId, b.androidGameId) << what;
}

class AdsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetUpWWWObjectSystem(); }
    void TearDown() override
    {
        // The manager slot may still point at one of the objects below, so it is cleared before
        // they are destroyed.
        SetManagerInContext(kQorvaAdsSettings, nullptr);
        for (QorvaAdsSettings* s : made)
            DestroySingleObject(s);
    }
    // Reset gives the new object its default values. The fixture keeps ownership and destroys the
    // object in TearDown, so tests must not.
    QorvaAdsSettings* Make()
    {
        made.push_back(NewObject<QorvaAdsSettings>());
        made.back()->Reset();
        return made.back();
    }
    std::vector<QorvaAdsSettings*> made;
};
}  // namespace

TEST_F(AdsTest, TheStoredFormThroughEveryReaderAndWriterIsThePythonWriters)
{
    AdsSettingsValues changed;
    changed.enabled = true;
    changed.initializeOnStartup = false;
    changed.testMode = true;
    // Bits 0, 8, 11 and 31. The four bytes differ enough to show their order: 01 09 00 80 in
    // little-endian, 80 00 09 01 in big-endian.
    changed.enabledPlatforms = 0x80000901u;
    changed.iosGameId = "12345";
    changed.androidGameId = "g\xc3\xa9-1";  // 5 bytes of UTF-8: padded to 8
    struct Case
    {
        const char* name;
        AdsSettingsValues values;
    } cases[] = {{"a new object's values", AdsSettingsValues()}, {"every field changed", changed}};

    // Two requests per case, little before big, so case i finds its lines at 2 * i and 2 * i + 1
    // below.
    std::vector<std::pair<const char*, AdsSettingsValues> > asked;
    for (const Case& c : cases)
    {
        asked.push_back({"little", c.values});
        asked.push_back({"big", c.values});
    }
    const std::vector<std::string> written = PythonWriter(asked);
    // Must be an ASSERT, because the loop indexes the lines without checking again.
    ASSERT_EQ(written.size(), asked.size());

    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const Case& c = cases[i];
        QorvaAdsSettings* settings = Make();
        settings->Values() = c.values;
        const std::string& little = written[2 * i];
        const std::string& big = written[2 * i + 1];
        ASSERT_FALSE(little.empty()) << c.name;
        EXPECT_EQ(Write<StreamedBinaryWrite<false> >(*settings, 0), little) << c.name;
        EXPECT_EQ(Write<StreamedBinaryWrite<true> >(*settings, kTransferSwapBytes), big) << c.name;

        // The native and type-tree readers get the little-endian bytes and the swapped one the
        // big-endian bytes, which presumes a little-endian host.
        const struct
        {
            Reader reader;
            const std::string& bytes;
            const char* what;
        } reads[] = {{kNative, little, "native"}, {kSwapped, big, "swapped"}, {kTolerant, little, "type-tree"}};
        for (const auto& r : reads)
        {
            // The target starts from the defaults, so in the second case a flag or mask the reader
            // skipped would keep its default and fail the comparison.
            QorvaAdsSettings* copy = Make();
            ReadWith(*copy, FromHex(r.bytes), r.reader);
            ExpectSame(copy->Values(), c.values, (std::string(c.name) + ", " + r.what).c_str());
        }
    }

    // The type tree names each field with its type and size, in the stored order.
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*Make(), tree, 0);
    std::string fields;
    // Walks only the root's direct children, so nodes nested inside a string field are not listed.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields += std::string(child.Name()) + ":" + child.Type() + ":" + std::to_string(child.GetNode()->m_ByteSize) + " ";
    // A size of -1 marks the strings, whose length varies.
    EXPECT_EQ(fields, "m_Enabled:bool:1 m_InitializeOnStartup:bool:1 m_TestMode:bool:1 m_EnabledPlatforms:unsigned int:4 "
                      "m_IosGameId:string:-1 m_AndroidGameId:string:-1 ");
}

TEST_F(AdsTest, APlatformMaskAndGameIdsChangeOnlyForIosAndAndroid)
{
    AdsSettingsValues fresh;
    EXPECT_FALSE(fresh.enabled);
    EXPECT_TRUE(fresh.initializeOnStartup);
    EXPECT_FALSE(fresh.testMode);
    for (int platform : {0, 2, 7, 8, 11, 31, 40})
        EXPECT_TRUE(fresh.IsPlatformEnabled(platform)) << platform;

    // Clearing platform 8 turns off bit 8 (0xFFFFFEFF) and platform 11 bit 11 (0xFFFFF7FF).
    // Platform 40 would also land on bit 8 modulo 32, so its unchanged mask shows that the setter
    // looks at the platform number itself.
    struct Case
    {
        int platform;
        bool value;
        uint32_t mask;
    } cases[] = {{8, false, 0xFFFFFEFFu}, {7, false, 0xFFFFFFFFu}, {11, false, 0xFFFFF7FFu}, {40, false, 0xFFFFFFFFu}, {2, false, 0xFFFFFFFFu}};
    for (const Case& c : cases)
    {
        AdsSettingsValues v;
        v.SetPlatformEnabled(c.platform, c.value);
        EXPECT_EQ(v.enabledPlatforms, c.mask) << c.platform;
        v.SetPlatformEnabled(c.platform, true);
        EXPECT_EQ(v.enabledPlatforms, 0xFFFFFFFFu) << c.platform;
    }
    // Platform 40 reads bit 8 (40 modulo 32).
    AdsSettingsValues v;
    v.SetPlatformEnabled(8, false);
    EXPECT_FALSE(v.IsPlatformEnabled(40));
    // 41 modulo 32 is 9, a bit that is still set.
    EXPECT_TRUE(v.IsPlatformEnabled(41));

    v.SetGameId(kAdsPlatformIos, "ios-1");
    v.SetGameId(kAdsPlatformAndroid, "android-1");
    EXPECT_EQ(v.GetGameId(8), "ios-1");
    EXPECT_EQ(v.GetGameId(11), "android-1");
    gAdsErrors.clear();
    // Listens only around the two unsupported calls, so the list must hold exactly their messages,
    // in call order.
    GlobalCallbacks::Get().logMessageCallbacks.Register(RecordAdsError);
    EXPECT_EQ(v.GetGameId(2), "");
    v.SetGameId(2, "other");
    GlobalCallbacks::Get().logMessageCallbacks.Unregister(RecordAdsError);
    EXPECT_EQ(gAdsErrors, (std::vector<std::string>{"Error: Trying to get gameId on unsupported platform",
                                                    "Error: Trying to set gameId on unsupported platform"}));
    // The refused setter must not have touched either stored id.
    EXPECT_EQ(v.GetGameId(8), "ios-1");
    EXPECT_EQ(v.GetGameId(11), "android-1");

    // The object starts with bit 8 cleared and both ids set, so Reset has something to undo.
    QorvaAdsSettings* settings = Make();
    settings->Values() = v;
    settings->Reset();
    ExpectSame(settings->Values(), AdsSettingsValues(), "after Reset");
}

TEST_F(AdsTest, TheBindingsServeTheManagerAndWithoutOneANewObjectsValues)
{
    struct Reading
    {
        bool enabled, initializeOnStartup, testMode, ios, android, other;
    };
    auto read = [] {
        return Reading{QorvaAdsManager_get_enabled() != 0,      QorvaAdsManager_get_initializeOnStartup() != 0,
                       QorvaAdsManager_get_testMode() != 0,     QorvaAdsManager_IsPlatformEnabled(8) != 0,
                       QorvaAdsManager_IsPlatformEnabled(11) != 0, QorvaAdsManager_IsPlatformEnabled(3) != 0};
    };
    // Writes the opposite of each default the test reads for the flags and iOS, so a setter that
    // takes effect is visible.
    auto writeAll = [] {
        QorvaAdsManager_set_enabled(7);  // any value other than 0 is true
        QorvaAdsManager_set_initializeOnStartup(0);
        QorvaAdsManager_set_testMode(1);
        QorvaAdsManager_SetPlatformEnabled(8, 0);
        QorvaAdsManager_SetPlatformEnabled(3, 0);  // not a platform with a bit to change
    };

    // No settings: the defaults, and the setters change nothing.
    SetManagerInContext(kQorvaAdsSettings, nullptr);
    // The first pass reads the defaults and then writes; the second shows that those writes left
    // no trace.
    for (int pass = 0; pass < 2; ++pass)
    {
        const Reading r = read();
        EXPECT_FALSE(r.enabled);
        EXPECT_TRUE(r.initializeOnStartup);
        EXPECT_FALSE(r.testMode);
        EXPECT_TRUE(r.ios && r.android && r.other);
        writeAll();
    }

    QorvaAdsSettings* settings = Make();
    SetManagerInContext(kQorvaAdsSettings, settings);
    writeAll();
    const Reading r = read();
    EXPECT_TRUE(r.enabled);
    EXPECT_FALSE(r.initializeOnStartup);
    EXPECT_TRUE(r.testMode);
    EXPECT_FALSE(r.ios);
    EXPECT_TRUE(r.android);
    EXPECT_TRUE(r.other);
    // Only bit 8 is gone; the request for platform 3 left bit 3 set.
    EXPECT_EQ(settings->Values().enabledPlatforms, 0xFFFFFEFFu);
    // Read from the object itself, which shows that the setter reached this manager.
    EXPECT_TRUE(settings->Values().enabled);

    // The ad functions stay inert whatever the settings say.
    EXPECT_EQ(QorvaAdsInternal_CanShowAds(nullptr), 0);
    // Both calls pass null strings while the manager is installed with ads enabled, so the answer
    // 0 does not come from missing or disabled settings.
    EXPECT_EQ(QorvaAdsInternal_Show(nullptr, nullptr), 0);
}
