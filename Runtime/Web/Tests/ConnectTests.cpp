// The connected services above the pipeline: the remote configuration's members, the play session
// across pauses and runs on a clock the test sets, the session id's halves against a Python
// reference of the generator, the cloud user id, the settings' fields, and the client against the
// recording server (configuration request, standard events, protocol versions, pending events).
#include "WebTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Folders/ApplicationFolders.h"
#include "Renderers/Tests/MemoryPlayerPrefsStore.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Web/Cloud/CloudEventEnvelope.h"
#include "Web/Cloud/CloudTime.h"
#include "Web/Connect/CloudServiceClient.h"
#include "Web/Connect/PlayerSessionTracker.h"
#include "Web/Connect/QorvaConnectSettings.h"
#include "Web/Tests/CloudTestSupport.h"
#include "Web/Tests/WWWTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// Milliseconds, the unit the tracker's prefs values are compared in below. It is a global because
// SetUnixTimeSource takes a bare function, which has nowhere to carry a fixture pointer.
uint64_t gConnectClockMs = 0;
uint64_t ConnectClock() { return gConnectClockMs; }

// One call of the session callback. The state is kept as the plain number the callback passes, and
// the expected table in the session test spells it out: 1 for the start, 2 for a pause, 3 for a
// resume and 0 for the stop. Elapsed is in milliseconds.
struct SessionNotice
{
    unsigned state;
    uint64_t id, elapsed;
};
// Filled by RecordNotice, which is registered as a plain function and so can't write to the
// fixture. A test that models several runs clears it between them, and the indexes it checks then
// count from the latest run.
std::vector<SessionNotice> gNotices;
void RecordNotice(unsigned state, uint64_t id, uint64_t elapsed) { gNotices.push_back({state, id, elapsed}); }

class ConnectTest : public ::testing::Test
{
protected:
    // The order matters in two places: the folder is emptied before the environment points at it,
    // so files left by an earlier execution can't look like a previous run of the game, and
    // gNotices is emptied before RecordNotice starts to listen. The folder carries the test's
    // name, so tests don't share stored state.
    void SetUp() override
    {
        SetUpWWWObjectSystem();
        memoryprefs::Install();
        memoryprefs::Clear();
        gConnectClockMs = 1700000000000ull;
        SetUnixTimeSource(ConnectClock);
        home = WebTestFolder() + "/connect-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home);
        fs::create_directories(home);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        gNotices.clear();
        GlobalCallbacks::Get().sessionStateChangedCallbacks.Register(RecordNotice);
    }
    // The clock, the prefs store and the callback list belong to the whole process, so whatever
    // SetUp installed has to go again or later tests would see it. Passing nullptr gives the time
    // source back to the real clock, as ConnectClient also does.
    void TearDown() override
    {
        GlobalCallbacks::Get().sessionStateChangedCallbacks.Unregister(RecordNotice);
        SetUnixTimeSource(nullptr);
        PlayerPrefsStore::Install(nullptr);
    }
    // Time moves only here. A test can therefore state exact elapsed values, with no tolerance for
    // how long the test itself takes.
    void Advance(int64_t ms) { gConnectClockMs += uint64_t(ms); }
    std::string home;
};

// A failing program is reported but not fatal: whatever it printed is still returned, so the
// caller has to check that the lines it needs are there.
std::string OutputOf(const std::vector<std::string>& arguments)
{
    std::string output;
    EXPECT_EQ(0, RunProgram(arguments, &output));
    return output;
}
}  // namespace

// --- the remote configuration ---

TEST(ConnectRemoteConfigParse, MembersOverwriteOnlyWithTheRightType)
{
    // What a fresh configuration must hold after parsing the text. The timeout and the archive
    // expiry have no column because no row may change them; the loop compares them with constants.
    struct Case
    {
        const char* text;
        bool result;
        bool enabled;
        int32_t protocol;
        std::vector<int32_t> retries;
        uint32_t maxInGroup, perHour;
        const char* eventsUrl;
    };
    // The retry list of a configuration that was given none. Rows whose list is empty or holds no
    // number expect exactly this one back.
    const std::vector<int32_t> defaults = {1, 2, 30, 60, 120, 300};
    // The input counts from 1 to 25, while the expectation stops at 20. The parser must keep the
    // first twenty entries and drop the other five without refusing the list.
    std::vector<int32_t> twenty;
    std::string twentyFive = "[";
    for (int i = 0; i < 25; ++i)
    {
        twentyFive += std::to_string(i + 1) + (i < 24 ? "," : "]");
        if (i < 20)
            twenty.push_back(i + 1);
    }
    // Has to be a named string that outlives the table, because the row that uses it stores only
    // the pointer from c_str().
    const std::string longList = "{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":" + twentyFive + "}}}";
    // The result turns true as soon as a "connect" or "analytics" object is found, even if a
    // member in it has the wrong type. Such a member keeps its default while its neighbours are
    // still read: "enabled":"no" leaves true, yet protocol_version 1 beside it is taken. In a
    // list, entries are judged singly, so [5,"x",7] gives 5 and 7.
    const Case cases[] = {
        {"", false, true, -1, defaults, 30, 100, ""},
        {"{not json", false, true, -1, defaults, 30, 100, ""},
        {"{\"other\":{}}", false, true, -1, defaults, 30, 100, ""},
        {"{\"connect\":{\"enabled\":false}}", true, false, -1, defaults, 30, 100, ""},
        {"{\"connect\":{\"enabled\":\"no\",\"protocol_version\":1}}", true, true, 1, defaults, 30, 100, ""},
        {"{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[]}}}", true, true, -1, defaults, 30, 100, ""},
        {"{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[\"1\",\"2\"]}}}", true, true, -1, defaults, 30, 100, ""},
        {"{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[5,\"x\",7]}}}", true, true, -1, {5, 7}, 30, 100, ""},
        {longList.c_str(), true, true, -1, twenty, 30, 100, ""},
        {"{\"connect\":{\"session\":{\"grouping\":{\"max_num_in_group\":4,\"max_timeout_in_sec\":\"9\"}}}}", true, true, -1, defaults, 4,
         100, ""},
        {"{\"analytics\":{\"events\":{\"custom_event\":{\"max_event_per_hour\":7}}}}", true, true, -1, defaults, 30, 7, ""},
        {"{\"connect\":{\"events_end_point\":\"https://events.example/v1/events\"}}", true, true, -1, defaults, 30, 100,
         "https://events.example/v1/events"},
        // Only a web address is taken for the events.
        {"{\"connect\":{\"events_end_point\":\"file:///etc/passwd\"}}", true, true, -1, defaults, 30, 100, ""},
        {"{\"connect\":{\"events_end_point\":5}}", true, true, -1, defaults, 30, 100, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ConnectRemoteConfig config;
        // A new configuration takes its events address from the services address of the process.
        // Blanking it first makes the last column depend on the parsed text alone, whatever the
        // environment holds.
        config.eventsUrl = "";
        EXPECT_EQ(config.Parse(c.text), c.result);
        EXPECT_EQ(config.connectEnabled, c.enabled);
        EXPECT_EQ(config.protocolVersion, c.protocol);
        EXPECT_EQ(config.dispatchRetryInSec, c.retries);
        EXPECT_EQ(config.maxNumInGroup, c.maxInGroup);
        // Also covers the grouping row, where the timeout is the string "9": it stays 300 although
        // max_num_in_group next to it became 4.
        EXPECT_EQ(config.maxTimeoutInSec, 300u);
        EXPECT_EQ(config.maxEventPerHour, c.perHour);
        EXPECT_EQ(std::string(config.eventsUrl.c_str()), c.eventsUrl);
        EXPECT_EQ(config.archivedSessionExpiryTimeInSec, 2592000u);
    }
    // A second document keeps what the first set and it leaves out.
    ConnectRemoteConfig config;
    ASSERT_TRUE(config.Parse("{\"connect\":{\"protocol_version\":1,\"enabled\":false}}"));
    // This text has no "connect" at all, so the checks below show that a parse changes just the
    // members it finds and doesn't first go back to the defaults.
    ASSERT_TRUE(config.Parse("{\"analytics\":{\"enabled\":false}}"));
    EXPECT_EQ(config.protocolVersion, 1);
    EXPECT_FALSE(config.connectEnabled);
    EXPECT_FALSE(config.analyticsEnabled);
}

// --- the play session ---

TEST_F(ConnectTest, SessionsLastAcrossPausesAndRunsAndRenewAfterHalfAnHour)
{
    // Lives outside the blocks because the later runs are compared with it. A block stands for one
    // run of the game: the tracker dies at its end, and only the prefs store carries the session
    // to the next.
    uint64_t firstId = 0;
    {
        PlayerSessionTracker tracker;
        tracker.ChangeState(kPlayerSessionPaused);  // ignored while stopped
        EXPECT_TRUE(gNotices.empty());
        tracker.ChangeState(kPlayerSessionStarted);
        ASSERT_EQ(gNotices.size(), 1u);
        firstId = gNotices[0].id;
        // Tells a real session from an empty one: zero must not be handed out as an id.
        EXPECT_NE(firstId, 0u);
        EXPECT_EQ(gNotices[0].state, unsigned(kPlayerSessionStarted));
        EXPECT_EQ(gNotices[0].elapsed, 0u);
        EXPECT_EQ(PlayerPrefsStore::GetString("qorva.player_sessionid"), std::to_string(firstId).c_str());
        EXPECT_EQ(PlayerPrefsStore::GetString("qorva.player_session_elapsed_time"), "0");

        // The sum followed here: 5000 ms of play, then 10000 ms paused, which don't count, then
        // 3000 ms of play up to the stop, which makes 8000. The repeated pause must neither send a
        // notice nor add time.
        Advance(5000);
        tracker.ChangeState(kPlayerSessionPaused);
        tracker.ChangeState(kPlayerSessionPaused);  // counted once
        Advance(10000);
        tracker.ChangeState(kPlayerSessionResumed);
        Advance(3000);
        tracker.OnStop();
        tracker.ChangeState(kPlayerSessionResumed);  // ignored once stopped
        // Four notices for seven calls that could have sent one: the pause before the start, the
        // second pause and the resume after the stop are missing. The resume repeats 5000 because
        // the time away isn't play time.
        const std::vector<SessionNotice> expected = {{1, firstId, 0}, {2, firstId, 5000}, {3, firstId, 5000}, {0, firstId, 8000}};
        ASSERT_EQ(gNotices.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(gNotices[i].state, expected[i].state) << i;
            EXPECT_EQ(gNotices[i].id, expected[i].id) << i;
            EXPECT_EQ(gNotices[i].elapsed, expected[i].elapsed) << i;
        }
        EXPECT_EQ(PlayerPrefsStore::GetString("qorva.player_session_elapsed_time"), "8000");
        // The moment of the stop is stored as text in milliseconds. The next tracker can only
        // learn from this value how long the game was away.
        EXPECT_EQ(PlayerPrefsStore::GetString("qorva.player_session_background_time"), std::to_string(gConnectClockMs).c_str());
    }
    // The next run within half an hour continues the session with its time.
    gNotices.clear();
    // One minute below the limit, so the stored id and its 8000 ms are taken up again. The 2000 ms
    // played in this run then bring the total to 10000.
    Advance(29 * 60 * 1000);
    {
        PlayerSessionTracker tracker;
        tracker.ChangeState(kPlayerSessionStarted);
        ASSERT_EQ(gNotices.size(), 1u);
        EXPECT_EQ(gNotices[0].id, firstId);
        EXPECT_EQ(gNotices[0].elapsed, 8000u);
        Advance(2000);
        tracker.OnStop();
        EXPECT_EQ(gNotices.back().elapsed, 10000u);
    }
    // Longer away: a new session with no time.
    gNotices.clear();
    // One millisecond past the half hour, counted from the stop of the second run. The stored id
    // and its 10000 ms must both be dropped.
    Advance(30 * 60 * 1000 + 1);
    uint64_t secondId = 0;
    {
        PlayerSessionTracker tracker;
        tracker.ChangeState(kPlayerSessionStarted);
        ASSERT_EQ(gNotices.size(), 1u);
        secondId = gNotices[0].id;
        EXPECT_NE(secondId, firstId);
        EXPECT_EQ(gNotices[0].elapsed, 0u);
        // A pause of more than half an hour renews the session on the resume.
        Advance(4000);
        tracker.ChangeState(kPlayerSessionPaused);
        Advance(31 * 60 * 1000);
        tracker.ChangeState(kPlayerSessionResumed);
        // Start, pause and resume. The limit also applies inside a run: after 31 minutes of pause
        // the resume notice itself carries the new id and a time of 0, not the 4000 ms played
        // before, and no separate start or stop is announced for the change.
        ASSERT_EQ(gNotices.size(), 3u);
        EXPECT_EQ(gNotices[2].state, unsigned(kPlayerSessionResumed));
        EXPECT_NE(gNotices[2].id, secondId);
        EXPECT_EQ(gNotices[2].elapsed, 0u);
        EXPECT_EQ(PlayerPrefsStore::GetString("qorva.player_sessionid"), std::to_string(gNotices[2].id).c_str());
    }
}

// With r as the generator's 32-bit output, the id is r in the low half and r without its top bit
// in the high half. For r = 0x80000005 that gives 0x0000000580000005. Bit 63 is therefore clear,
// and the id also fits a signed 64-bit integer.
TEST_F(ConnectTest, ASessionIdRepeatsItsLowHalfWithTheTopBitCleared)
{
    // The engine's generator for the seed, written again in Python: the first output of xorshift128
    // seeded by x = seed and each next word = previous * 1812433253 + 1.
    const char* script =
        "import sys\n"
        "M=0xffffffff\n"
        "for s in map(int, sys.argv[1:]):\n"
        "    x=s; y=(x*1812433253+1)&M; z=(y*1812433253+1)&M; w=(z*1812433253+1)&M\n"
        "    t=(x^(x<<11))&M; r=(w^(w>>19)^t^(t>>8))&M\n"
        "    print(((r&0x7fffffff)<<32)|r)\n";
    // The edges of the 32-bit range and a value between them. The large seeds overflow in the
    // multiplication, which wraps by itself in uint32_t and needs the mask M in Python.
    const std::vector<uint32_t> seeds = {0, 1, 12345, 0x80000000u, 0xFFFFFFFFu};
    // One Python process handles the whole list. With -c, sys.argv[0] is "-c" itself, so the seeds
    // begin at index 1, and the output has one line a seed in the same order.
    std::vector<std::string> arguments = {QORVA_PYTHON3, "-c", script};
    for (uint32_t seed : seeds)
        arguments.push_back(std::to_string(seed));
    std::istringstream lines(OutputOf(arguments));
    for (uint32_t seed : seeds)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << seed;
        const uint64_t id = PlayerSessionTracker::NewSessionIdFromSeed(seed);
        EXPECT_EQ(std::to_string(id), line) << seed;
        // States the rule between the halves without the reference, so a mistake in the script
        // can't hide a broken id.
        EXPECT_EQ(id >> 32, (id & 0xFFFFFFFFu) & 0x7FFFFFFFu) << seed;
    }
    // The seed of this one isn't known to the test, so only the relation of the halves can be
    // checked, not the value.
    const uint64_t fresh = PlayerSessionTracker::NewSessionId();
    EXPECT_EQ(fresh >> 32, fresh & 0x7FFFFFFFu);
}

TEST_F(ConnectTest, ALegacyUserIdIsCopiedOnceAndANewOneIsAGuid)
{
    const std::string base = GetPersistentDataPath().c_str();
    ASSERT_FALSE(base.empty());
    // The old file is looked for in two places: this project has it under Cloud/Analytics, the
    // ones below directly under Analytics. The temporary stream closes at the end of its
    // statement, so the text is on disk before the reader opens the file.
    fs::create_directories(base + "/Qorva/legacy/Cloud/Analytics");
    std::ofstream(base + "/Qorva/legacy/Cloud/Analytics/values") << "{\"sessionid\":1,\"userid\":\"old-user-7\",\"x\":2}";
    EXPECT_EQ(QorvaConnectSettings::ReadLegacyAnalyticsUserId(base.c_str(), "legacy"), "old-user-7");
    EXPECT_EQ(QorvaConnectSettings::ReadLegacyAnalyticsUserId(base.c_str(), "none"), "");
    // A value with no closing quote, an empty value, and a key that only begins like "userid". All
    // three must read as no id, not as a part of the text. Opening the stream again replaces the
    // previous content.
    const std::pair<const char*, const char*> malformed[] = {{"{\"userid\":\"", ""}, {"{\"userid\":\"\"}", ""}, {"{\"user\":\"a\"}", ""}};
    fs::create_directories(base + "/Qorva/bad/Analytics");
    for (const auto& entry : malformed)
    {
        std::ofstream(base + "/Qorva/bad/Analytics/values") << entry.first;
        EXPECT_EQ(QorvaConnectSettings::ReadLegacyAnalyticsUserId(base.c_str(), "bad"), entry.second) << entry.first;
    }

    // Without a PlayerSettings the project id is empty: the legacy file of the empty project id.
    fs::create_directories(base + "/Qorva//Analytics");
    std::ofstream(base + "/Qorva//Analytics/values") << "{\"userid\":\"kept-id\"}";
    QorvaConnectSettings* settings = NewObject<QorvaConnectSettings>();
    EXPECT_EQ(settings->GetCloudUserId(), "kept-id");
    EXPECT_EQ(PlayerPrefsStore::GetString("qorva.cloud_userid"), "kept-id");
    // With the file gone, the same answer proves that the id no longer depends on it: the first
    // call copied it to the prefs.
    fs::remove(base + "/Qorva//Analytics/values");
    EXPECT_EQ(settings->GetCloudUserId(), "kept-id");
    DestroySingleObject(settings);

    // Both sources are now empty, the prefs by this call and the legacy file by the removal above,
    // so the new object has to make an id. A fresh object is used so that nothing held by the old
    // one can answer.
    memoryprefs::Clear();
    settings = NewObject<QorvaConnectSettings>();
    const QorvaStr made = settings->GetCloudUserId();
    // The form is 32 lowercase hex digits without dashes. The made id must also be stored, or the
    // next run would count as another user.
    EXPECT_EQ(made.size(), 32u);
    EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), QorvaStr::npos);
    EXPECT_EQ(PlayerPrefsStore::GetString("qorva.cloud_userid"), made);
    DestroySingleObject(settings);
}

// --- the settings ---

TEST_F(ConnectTest, SettingsKeepTheirFieldsThroughTheWriterAndTheSafeReaderAndResetKeepsTheUrls)
{
    // The values set below differ from the defaults checked or implied here, so a field lost on
    // the way shows up as its default in the copy. InitializeOnStartup starts as true and is
    // therefore set to false.
    QorvaConnectSettings* settings = NewObject<QorvaConnectSettings>();
    EXPECT_FALSE(settings->GetEnabled());
    EXPECT_TRUE(settings->GetAnalyticsSettings().m_InitializeOnStartup);
    settings->SetEnabled(true);
    settings->SetTestMode(true);
    settings->SetTestEventUrl("http://events");
    settings->SetTestConfigUrl("http://config");
    settings->GetCrashReportingSettings().m_EventUrl = "http://crash";
    settings->GetCrashReportingSettings().m_Enabled = true;
    settings->GetPurchasingSettings().m_TestMode = true;
    settings->GetAnalyticsSettings().m_Enabled = true;
    settings->GetAnalyticsSettings().m_InitializeOnStartup = false;
    settings->GetAnalyticsSettings().m_TestConfigUrl = "http://analytics-config";

    dynamic_array<uint8_t> written(kMemTempAlloc);
    MemoryStreamWriter provider(written);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    settings->VirtualRedirectTransfer(writer);
    // The bytes are complete only after the writer has finished; the size handed to the reader
    // below is taken from them.
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    // The tree describes the layout that was written, and the safe reader matches fields against
    // it. The joined string pins the names, types and order of the top-level fields, so renaming
    // or moving one fails here even if a round trip would still succeed.
    TypeTree tree;
    GenerateTypeTree(*settings, tree, 0);
    std::string fields;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        fields += std::string(child.Name()) + ":" + child.Type() + " ";
    EXPECT_EQ(fields,
              "m_Enabled:bool m_TestMode:bool m_TestEventUrl:string m_TestConfigUrl:string CrashReportingSettings:CrashReportingSettings "
              "QorvaPurchasingSettings:QorvaPurchasingSettings QorvaAnalyticsSettings:QorvaAnalyticsSettings ");

    // A separate object with default values, so what is read back can come only from the bytes.
    QorvaConnectSettings* copy = NewObject<QorvaConnectSettings>();
    MemoryStreamReader reader(written);
    SafeBinaryRead safe;
    safe.Init(tree.Root(), 0, written.size(), 0, kMemTempAlloc).BeginRead(&reader, 0, written.size());
    copy->VirtualRedirectTransfer(safe);
    EXPECT_TRUE(copy->GetEnabled());
    EXPECT_TRUE(copy->GetTestMode());
    EXPECT_EQ(copy->GetTestEventUrl(), "http://events");
    EXPECT_EQ(copy->GetTestConfigUrl(), "http://config");
    EXPECT_EQ(copy->GetCrashReportingSettings().m_EventUrl, "http://crash");
    EXPECT_TRUE(copy->GetCrashReportingSettings().m_Enabled);
    EXPECT_TRUE(copy->GetPurchasingSettings().m_TestMode);
    // This one was left alone while the same-named flags of the two neighbouring structures were
    // set. It would turn true if the reader mixed up the structures.
    EXPECT_FALSE(copy->GetPurchasingSettings().m_Enabled);
    EXPECT_TRUE(copy->GetAnalyticsSettings().m_Enabled);
    EXPECT_FALSE(copy->GetAnalyticsSettings().m_InitializeOnStartup);
    EXPECT_EQ(copy->GetAnalyticsSettings().m_TestConfigUrl, "http://analytics-config");

    // Switches go back to their defaults, which for InitializeOnStartup means true, while the
    // addresses stay as they were.
    copy->Reset();
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_FALSE(copy->GetTestMode());
    EXPECT_FALSE(copy->GetCrashReportingSettings().m_Enabled);
    EXPECT_FALSE(copy->GetAnalyticsSettings().m_Enabled);
    EXPECT_TRUE(copy->GetAnalyticsSettings().m_InitializeOnStartup);
    EXPECT_EQ(copy->GetTestEventUrl(), "http://events");
    EXPECT_EQ(copy->GetTestConfigUrl(), "http://config");
    EXPECT_EQ(copy->GetCrashReportingSettings().m_EventUrl, "http://crash");
    DestroySingleObject(copy);
    DestroySingleObject(settings);
}

TEST_F(ConnectTest, TheSettingsJoinTheSessionListsAndLeaveThemWhenDestroyed)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Other listeners, such as the fixture's RecordNotice, are already in the list. Comparing with
    // the count before keeps the test independent of how many there are.
    const uint32_t before = callbacks.sessionStateChangedCallbacks.GetNumRegistered();
    const uint32_t pauseBefore = callbacks.pauseChangedCallbacks.GetNumRegistered();
    QorvaConnectSettings* settings = NewObject<QorvaConnectSettings>();
    // The analytics client's listener, then crash reporting's.
    EXPECT_EQ(callbacks.sessionStateChangedCallbacks.GetNumRegistered(), before + 2);
    EXPECT_EQ(callbacks.pauseChangedCallbacks.GetNumRegistered(), pauseBefore + 1);
    EXPECT_TRUE(settings->GetSessionTracker().IsRegistered());
    // A first scene starts the session; without a cloud project id the client stays idle.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    callbacks.beforeSceneAwakeCallbacks.Invoke(1, queue, 1);  // an additive load starts nothing
    EXPECT_EQ(settings->GetSessionTracker().GetState(), kPlayerSessionStopped);
    // Same scene event as above with 2 as the last argument, and that alone makes the tracker
    // start. The client hears of the session too, but stays in its first state because the project
    // id is empty.
    callbacks.beforeSceneAwakeCallbacks.Invoke(1, queue, 2);
    EXPECT_EQ(settings->GetSessionTracker().GetState(), kPlayerSessionStarted);
    EXPECT_EQ(settings->GetAnalyticsClient().GetState(), kCloudClientNone);
    callbacks.pauseChangedCallbacks.Invoke(true);
    EXPECT_EQ(settings->GetSessionTracker().GetState(), kPlayerSessionPaused);
    callbacks.quitCallbacks.Invoke();
    EXPECT_EQ(settings->GetSessionTracker().GetState(), kPlayerSessionStopped);
    // An idle client must leave no trace on disk, even after a whole session of start, pause and
    // quit.
    EXPECT_FALSE(fs::exists(fs::path(GetPersistentDataPath().c_str()) / "Qorva"));
    // Destruction has to take the listeners out again, since the lists outlive the object and
    // would go on calling it.
    DestroySingleObject(settings);
    EXPECT_EQ(callbacks.sessionStateChangedCallbacks.GetNumRegistered(), before);
    EXPECT_EQ(callbacks.pauseChangedCallbacks.GetNumRegistered(), pauseBefore);
}

// --- the client ---

namespace
{
// A client with its own handler (the test holds the handler's first reference), a scheduler the
// test runs and main-thread calls the test runs in its frames.
class TestClient : public CloudServiceClient
{
public:
    explicit TestClient(const std::string& appId) : CloudServiceClient("analytics", values), m_AppId(appId) {}
    // The order is needed: jobs still queued may use the handler, so they run before either
    // reference is dropped. This is done here and not left to the base class, because the job list
    // is a member of this class and is already gone when the base destructor runs.
    ~TestClient() override
    {
        RequestStop();
        jobs.RunAll();
        ReleaseHandler();
        if (m_Own != nullptr)
            m_Own->Release();
    }
    // The job list is attached before the client gets to see the handler, so its work lands in the
    // list and runs when Frame says so, not on a thread of its own. The pointer kept here stays
    // usable until the destructor releases it.
    CloudServiceHandler* CreateHandler() override
    {
        m_Own = QORVA_NEW(CloudServiceHandler, kMemCloudService)(kCloudServiceAnalytics, nullptr);
        m_Own->UseScheduler(&jobs);
        return m_Own;
    }
    // An empty id makes SetAppId fail, which is how the test without a project id keeps the client
    // in its first state.
    bool InitializeFromSettings() override { return SetAppId(m_AppId.c_str()); }
    // One frame: the worker's jobs, the main-thread calls, the handler's update.
    void Frame()
    {
        jobs.RunAll();
        // The list is swapped out before it is run, because a call may queue another one. That one
        // then waits for the next frame and can't disturb the loop.
        std::vector<void (*)(void*)> pending;
        pending.swap(calls);
        for (auto call : pending)
            call(this);
        if (m_Own != nullptr)
            m_Own->Update();
    }
    // True when no job, main-thread call, upload or download is outstanding. Events may still be
    // held back for a later upload, so idle doesn't mean that everything was delivered. Before a
    // handler exists only the two lists count.
    bool Idle() { return jobs.jobs.empty() && calls.empty() && (m_Own == nullptr || (!m_Own->GetRequest().HasTransfer() && m_Own->GetDownloadCount() == 0)); }

    AnalyticsValues values;
    TestJobList jobs;
    std::vector<void (*)(void*)> calls;

protected:
    // A fixed id lets the test compare the userid header, and keeps the client from needing a
    // QorvaConnectSettings object.
    QorvaStr GetCloudUserId() override { return "user-1"; }
    void QueueOnMainThread(void (*call)(void*)) override { calls.push_back(call); }

private:
    std::string m_AppId;
    CloudServiceHandler* m_Own = nullptr;
};

// The event objects of the uploads in arrival order, each as its JSON text; the headers key.
struct Uploads
{
    // types and events run in parallel, one entry an event; headerKeys and headers run in parallel
    // too, but with one entry an upload. The two pairs therefore differ in length as soon as an
    // upload carries several events.
    std::vector<std::string> types;
    std::vector<std::string> events;
    std::vector<std::string> headerKeys;
    std::vector<std::string> headers;
};

// Both body forms: one JSON object {"<header key>": ..., "events": [...]}, or lines (the header
// object, then one event a line).
Uploads ReadUploads(const std::vector<RecordedRequest>& records)
{
    Uploads out;
    // In the versioned form the event sits in "msg" inside a wrapper with its own type. The outer
    // type goes to types and the inner object to events, so one event can give
    // "analytics.appStart.v1" in one list and "appStart" within the other.
    auto addEvent = [&out](const rapidjson::Value& event) {
        const rapidjson::Value& inner = event.HasMember("msg") ? event["msg"] : event;
        out.types.push_back(event["type"].GetString());
        out.events.push_back(WriteJson(inner).c_str());
    };
    for (const RecordedRequest& record : records)
    {
        if (record.method != "POST")
            continue;
        rapidjson::Document body;
        // Also tells the two forms apart. A body of several lines isn't one JSON text, so the
        // parse fails and leaves a null document, which is no object. A lone header line does
        // parse, but has no "events" and goes on to the line loop as well.
        body.Parse(record.body.c_str());
        if (body.IsObject() && body.HasMember("events"))
        {
            // The header's key differs between the protocols, so it is found by position: it has
            // to be the first member.
            out.headerKeys.push_back(body.MemberBegin()->name.GetString());
            out.headers.push_back(WriteJson(body.MemberBegin()->value).c_str());
            for (const auto& event : body["events"].GetArray())
                addEvent(event);
            continue;
        }
        std::istringstream lines(record.body);
        std::string line;
        bool first = true;
        while (std::getline(lines, line))
        {
            rapidjson::Document object;
            object.Parse(line.c_str());
            // Blank lines and anything else that isn't an object are passed over, and don't use up
            // the place of the header.
            if (!object.IsObject())
                continue;
            if (first)
            {
                out.headerKeys.push_back(object.MemberBegin()->name.GetString());
                out.headers.push_back(WriteJson(object.MemberBegin()->value).c_str());
                first = false;
            }
            else
                addEvent(object);
        }
    }
    return out;
}

// The member names of a JSON object text, in order.
std::vector<std::string> Keys(const std::string& text)
{
    // Text that isn't a JSON object gives an empty list, so a comparison with expected names fails
    // instead of reading a bad document.
    rapidjson::Document document;
    document.Parse(text.c_str());
    std::vector<std::string> keys;
    if (document.IsObject())
        for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
            keys.push_back(member->name.GetString());
    return keys;
}

class ConnectClient : public ConnectTest
{
protected:
    void SetUp() override
    {
        ConnectTest::SetUp();
        ASSERT_TRUE(server.IsRunning());
        // Real time: the uploads are answered at once and nothing waits on a retry.
        SetUnixTimeSource(nullptr);
    }
    // Replaces the earlier text, and the file is closed when the statement ends, so the next
    // configuration request is answered with the new one.
    void ServeConfig(const std::string& text) { std::ofstream(server.RecordFile() + ".config") << text; }
    // Must come before the session starts, because the start already sends the configuration
    // request. The tag is part of the path, and the server uses it as the document's etag: "e1"
    // here is what the values file holds later.
    void Configure(TestClient& client, const std::string& etag)
    {
        client.SetConfigUrlOverride(server.Url("/config/" + etag).c_str());
        client.SetEventUrlOverride(server.Url("/status/200").c_str());
    }
    // Frames until the condition holds and nothing is in flight; the bound only ends a hang.
    template<class Condition>
    bool FramesUntil(TestClient& client, Condition condition)
    {
        // A frame runs before the first check, so even a condition that is simply true drives the
        // client until it is idle. With a sleep of one millisecond a pass, the bound allows at
        // least 20 seconds.
        for (int i = 0; i < 20000; ++i)
        {
            client.Frame();
            if (condition() && client.Idle())
                return true;
            Thread::Sleep(0.001);
        }
        return false;
    }
    // Counts uploads, not events: a single POST may carry several events.
    size_t PostCount() const
    {
        size_t count = 0;
        for (const RecordedRequest& record : server.Records())
            count += record.method == "POST";
        return count;
    }
    // Starts a session and runs frames until the client runs.
    void StartAndRun(TestClient& client, uint64_t sessionId)
    {
        client.OnSessionStateChanged(kPlayerSessionStarted, sessionId, 0);
        ASSERT_TRUE(FramesUntil(client, [&] { return client.GetState() == kCloudClientRunning; }));
    }
    // The stop stores what is left on disk; nothing more is sent in this run.
    void StopAndStore(TestClient& client, uint64_t sessionId, uint64_t elapsed)
    {
        // Taken before the stop, so the comparison after the idle wait shows that the stop itself
        // caused no upload. That wait also runs the jobs, after which the archive folder must hold
        // something for the next run to send.
        const size_t before = PostCount();
        client.OnSessionStateChanged(kPlayerSessionStopped, sessionId, elapsed);
        ASSERT_EQ(client.GetState(), kCloudClientStopped);
        ASSERT_TRUE(FramesUntil(client, [] { return true; }));
        EXPECT_EQ(PostCount(), before);
        EXPECT_FALSE(fs::is_empty(client.GetHandler()->GetArchiveFolder().c_str()));
    }
    // A next run of the same game: it starts, and uploads until the service has seen `type`.
    void NextRunDelivers(const std::string& appId, const std::string& etag, const std::string& type)
    {
        TestClient client(appId);
        Configure(client, etag);
        StartAndRun(client, 1000);
        // The server's records include those of the first run. The awaited type must therefore be
        // one that run only stored, such as appStop; a type it had already uploaded would end the
        // wait before the archive was sent.
        ASSERT_TRUE(FramesUntil(client, [&] {
            const std::vector<std::string> types = ReadUploads(server.Records()).types;
            return std::find(types.begin(), types.end(), type) != types.end();
        }));
    }

    // Lives as long as the test, across both runs of a game, so its records show what was sent
    // overall.
    RecordingServer server;
    // Clears the variable for the duration of the test, so requests to the local server don't go
    // through a proxy.
    ScopedEnv noProxy{"http_proxy", nullptr};
};
}  // namespace

TEST_F(ConnectClient, AFirstRunAsksForItsDocumentAndUploadsTheStandardEventsUnderTheHeader)
{
    ServeConfig("{\"connect\":{\"enabled\":true}}");
    const std::string folder = std::string(GetPersistentDataPath().c_str()) + "/Qorva/proj-a/Analytics";
    {
        // The block ends the first run: the client and its handler are gone before the files are
        // read and before the next run opens the same folder.
        TestClient client("proj-a");
        Configure(client, "e1");
        StartAndRun(client, 77);
        // The document names no protocol, which leaves -1 in the configuration; the client turns
        // that into version 0, whose uploads are one JSON object.
        EXPECT_EQ(client.GetProtocolVersion(), 0);
        EXPECT_EQ(client.BuildUploadConfig().useJsonObject, 1);
        ASSERT_TRUE(FramesUntil(client, [&] { return PostCount() >= 2; }));
        StopAndStore(client, 77, 4500);
    }
    const std::vector<RecordedRequest> records = server.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].method, "GET");
    // The document's address is the configured base followed by the project id and ".json".
    EXPECT_EQ(records[0].path, "/config/e1/proj-a.json");
    EXPECT_EQ(records[0].Header("platform"), "WindowsPlayer");
    EXPECT_EQ(records[0].Header("userid"), "user-1");
    EXPECT_FALSE(records[0].HasHeader("If-None-Match"));
    // The two immediate events went at once; the rest was stored at the stop.
    EXPECT_EQ(ReadUploads(records).types, (std::vector<std::string>{"appStart", "appInstall"}));
    const std::string values = ReadFileBytes(folder + "/values");
    EXPECT_EQ(Keys(values), (std::vector<std::string>{"config_etag", "app_info_hash", "app_installed", "custom_event_time", "custom_event_count"}));
    EXPECT_NE(values.find("\"config_etag\":\"e1\""), std::string::npos) << values;
    EXPECT_NE(values.find("\"app_installed\":true"), std::string::npos) << values;
    // The document is stored byte for byte as it was received, not written out again from the
    // parsed values.
    EXPECT_EQ(ReadFileBytes(folder + "/config"), "{\"connect\":{\"enabled\":true}}");

    NextRunDelivers("proj-a", "e1", "appStop");
    const Uploads uploads = ReadUploads(server.Records());
    const std::vector<std::string> stored = {"deviceInfo", "appRunning", "appStop"};
    std::map<std::string, std::string> byType;
    // emplace keeps the first entry of a type, so for appStart, which occurs twice, this holds the
    // event of the first run.
    for (size_t i = 0; i < uploads.types.size(); ++i)
        byType.emplace(uploads.types[i], uploads.events[i]);
    // The counts cover both runs. Install and device information are sent once because the values
    // file remembers them, while the start is sent in each of the two runs.
    EXPECT_EQ(std::count(uploads.types.begin(), uploads.types.end(), "appInstall"), 1);
    EXPECT_EQ(std::count(uploads.types.begin(), uploads.types.end(), "deviceInfo"), 1);
    EXPECT_EQ(std::count(uploads.types.begin(), uploads.types.end(), "appStart"), 2);
    // The search goes on from the last hit, so the stored events must appear in this order, though
    // others may lie between them. Once a type is missing, the iterator stays at the end and the
    // later ones are reported too.
    auto at = uploads.types.begin();
    for (const std::string& type : stored)
    {
        at = std::find(at, uploads.types.end(), type);
        EXPECT_NE(at, uploads.types.end()) << type;
    }
    for (const std::string& key : uploads.headerKeys)
        EXPECT_EQ(key, "header");
    ASSERT_FALSE(uploads.headers.empty());
    EXPECT_EQ(Keys(uploads.headers[0]), (std::vector<std::string>{"appid", "userid", "sessionid", "platform", "sdk_ver"}));
    rapidjson::Document header;
    header.Parse(uploads.headers[0].c_str());
    EXPECT_STREQ(header["appid"].GetString(), "proj-a");
    EXPECT_EQ(header["sessionid"].GetUint64(), 77u);
    EXPECT_EQ(std::string(header["sdk_ver"].GetString()).rfind("q", 0), 0u);
    for (const std::string& event : uploads.events)
    {
        const std::vector<std::string> keys = Keys(event);
        ASSERT_GE(keys.size(), 2u) << event;
        EXPECT_EQ(keys.front(), "type") << event;
        EXPECT_EQ(keys.back(), "ts") << event;
    }
    EXPECT_EQ(Keys(byType["appRunning"]), (std::vector<std::string>{"type", "duration", "ts"}));
    // The stop passed 4500 ms and the event counts whole seconds, rounded down to 4. The comma
    // belongs to the search text, so a value like 45 wouldn't match.
    EXPECT_NE(byType["appRunning"].find("\"duration\":4,"), std::string::npos) << byType["appRunning"];
    const std::vector<std::string> expectedDevice = {
        "type", "os_ver", "app_ver", "engine_ver", "rooted_jailbroken", "debug_build", "vr_device_name", "vr_device_model", "device_info_hash",
        "make", "model", "cpu", "cpu_count", "cpu_freq", "ram", "vram", "screen", "dpi", "platformid", "lang", "sensors", "flags", "deviceid",
        "app_name", "app_install_mode", "app_install_store", "app_build_ver", "license_type", "gfx_name", "gfx_vendor", "gfx_ver",
        "gfx_driver", "gfx_shader", "gfx_api", "gfx_tex", "gf_xrt", "gfx_flags", "ts"};
    EXPECT_EQ(Keys(byType["deviceInfo"]), expectedDevice);
    rapidjson::Document device;
    device.Parse(byType["deviceInfo"].c_str());
    DeviceInfoSnapshot snapshot = deviceinfo::CurrentSnapshot();
    // Computed from the machine the test runs on, since a fixed number would hold on one computer
    // only.
    EXPECT_EQ(device["device_info_hash"].GetUint(), deviceinfo::DescriptionHash(snapshot, "", ""));
    EXPECT_STREQ(device["make"].GetString(), "WindowsPlayer");
    EXPECT_EQ(device["platformid"].GetUint(), 2u);
    EXPECT_EQ(device["gfx_api"].GetUint(), 0u);  // no graphics device here
    // Only the bits in the mask have to be set; the others may have either value. The same holds
    // for the next check.
    EXPECT_EQ(device["gfx_flags"].GetUint() & 0x4001u, 0x4001u);
    EXPECT_EQ(device["flags"].GetUint() & 0x800000C0u, 0x800000C0u);
}

TEST_F(ConnectClient, ASecondRunAsksIfNoneMatchKeepsItsVersionedDocumentAndSendsNoInstallOrDevice)
{
    ServeConfig("{\"connect\":{\"protocol_version\":1}}");
    const std::string folder = std::string(GetPersistentDataPath().c_str()) + "/Qorva/proj-b/Analytics";
    {
        TestClient client("proj-b");
        Configure(client, "v7");
        StartAndRun(client, 5);
        EXPECT_EQ(client.GetProtocolVersion(), 1);
        // Version 1 changes both the body and the header's name: the upload becomes lines, a
        // header object and then the events, under "common" in place of "header".
        EXPECT_EQ(client.BuildUploadConfig().useJsonObject, 0);
        EXPECT_EQ(client.BuildUploadConfig().headerKey, "common");
        ASSERT_TRUE(FramesUntil(client, [&] { return PostCount() >= 2; }));
        StopAndStore(client, 5, 0);
    }
    // The service's document changes, but it answers the stored tag with 304.
    ServeConfig("{\"connect\":{\"protocol_version\":0}}");
    NextRunDelivers("proj-b", "v7", "analytics.appStop.v1");
    // A 304 brings no new document, so the stored one must stay and keep deciding the protocol.
    // That is why the wait above asks for the versioned type name.
    EXPECT_EQ(ReadFileBytes(folder + "/config"), "{\"connect\":{\"protocol_version\":1}}");
    std::vector<RecordedRequest> gets;
    for (const RecordedRequest& record : server.Records())
        if (record.method == "GET")
            gets.push_back(record);
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_FALSE(gets[0].HasHeader("If-None-Match"));
    EXPECT_EQ(gets[1].Header("If-None-Match"), "v7");

    const Uploads uploads = ReadUploads(server.Records());
    std::vector<std::string> sorted = uploads.types;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, because the order isn't the point here; the list is exact. Two runs give two starts
    // but one install and one device event. There is no appRunning, as the first session stopped
    // with a time of 0, and one appStop, as the second run ends without a stop.
    EXPECT_EQ(sorted, (std::vector<std::string>{"analytics.appInstall.v1", "analytics.appStart.v1", "analytics.appStart.v1",
                                                "analytics.appStop.v1", "analytics.deviceInfo.v1"}));
    for (const std::string& key : uploads.headerKeys)
        EXPECT_EQ(key, "common");
    ASSERT_FALSE(uploads.events.empty());
    EXPECT_EQ(Keys(uploads.events[0]), (std::vector<std::string>{"type", "ts"}));
    EXPECT_NE(uploads.events[0].find("\"type\":\"appStart\""), std::string::npos);
}

TEST_F(ConnectClient, EventsPostedBeforeTheClientRunsFollowTheStartInOrder)
{
    ServeConfig("{\"connect\":{}}");
    {
        TestClient client("proj-c");
        Configure(client, "p1");
        client.OnSessionStateChanged(kPlayerSessionStarted, 9, 0);
        // No frame has run yet, so the answer can't have arrived, and the two events below are
        // sure to come in before the protocol is known.
        EXPECT_EQ(client.GetState(), kCloudClientConfigRequested);
        for (const char* name : {"first", "second"})
        {
            CloudEnvelopePtr<CustomEventEnvelope> event(MakeCustomEvent(name));
            EXPECT_TRUE(client.PostEvent(*event, false));
        }
        // Read after both envelope pointers have gone out of scope, so the waiting events must not
        // depend on the caller keeping them.
        EXPECT_EQ(client.GetPendingCount(), 2u);
        ASSERT_TRUE(FramesUntil(client, [&] { return client.GetState() == kCloudClientRunning && PostCount() >= 2; }));
        EXPECT_EQ(client.GetPendingCount(), 0u);
        StopAndStore(client, 9, 0);
    }
    NextRunDelivers("proj-c", "p1", "appStop");
    const Uploads uploads = ReadUploads(server.Records());
    ASSERT_GE(uploads.types.size(), 2u);
    EXPECT_EQ(uploads.types[0], "appStart");
    EXPECT_EQ(uploads.types[1], "appInstall");
    // Leaves out the events that were uploaded at once and those of the second start. Both custom
    // events have the type "custom", so they are told apart by the name in their text.
    std::vector<std::string> storedOrder;
    for (size_t i = 0; i < uploads.types.size(); ++i)
        if (uploads.types[i] == "deviceInfo" || uploads.types[i] == "appStop")
            storedOrder.push_back(uploads.types[i]);
        else if (uploads.types[i] == "custom")
            storedOrder.push_back(uploads.events[i].find("\"first\"") != std::string::npos ? "first" : "second");
    // The client's own device event comes before the ones that waited, and those keep the order
    // they were posted in, even after being stored and loaded by another run.
    EXPECT_EQ(storedOrder, (std::vector<std::string>{"deviceInfo", "first", "second", "appStop"}));
}

// An event posted before the document that names the protocol arrives goes out in that protocol's
// form, as one posted after it does.
TEST_F(ConnectClient, EventsPostedBeforeTheDocumentGoOutInItsProtocol)
{
    ServeConfig("{\"connect\":{\"protocol_version\":1}}");
    {
        TestClient client("proj-v");
        Configure(client, "p1");
        client.OnSessionStateChanged(kPlayerSessionStarted, 4, 0);
        EXPECT_EQ(client.GetState(), kCloudClientConfigRequested);
        CloudEnvelopePtr<CustomEventEnvelope> early(MakeCustomEvent("early"));
        EXPECT_TRUE(client.PostEvent(*early, false));
        // Waiting for the running state puts the second event on the other side of the document's
        // arrival. Both then have to come out in the same form.
        ASSERT_TRUE(FramesUntil(client, [&] { return client.GetState() == kCloudClientRunning && PostCount() >= 1; }));
        CloudEnvelopePtr<CustomEventEnvelope> late(MakeCustomEvent("late"));
        EXPECT_TRUE(client.PostEvent(*late, true));
        StopAndStore(client, 4, 0);
    }
    NextRunDelivers("proj-v", "p1", "analytics.appStop.v1");
    const Uploads uploads = ReadUploads(server.Records());
    std::vector<std::string> customs;
    for (size_t i = 0; i < uploads.types.size(); ++i)
        if (uploads.events[i].find("\"type\":\"custom\"") != std::string::npos)
            customs.push_back(uploads.types[i] + (uploads.events[i].find("\"early\"") != std::string::npos ? " early" : " late"));
    EXPECT_EQ(customs, (std::vector<std::string>{"analytics.custom.v1 early", "analytics.custom.v1 late"}));
}

TEST_F(ConnectClient, ADisabledConnectPausesTheClientAndDiscardsWhatWaits)
{
    ServeConfig("{\"connect\":{\"enabled\":false}}");
    TestClient client("proj-d");
    Configure(client, "d1");
    client.OnSessionStateChanged(kPlayerSessionStarted, 3, 0);
    CloudEnvelopePtr<CustomEventEnvelope> event(MakeCustomEvent("waiting"));
    client.PostEvent(*event, false);
    // The client gets here only after the document was applied, so the event posted above was
    // waiting until then and must now be dropped, not kept for a later run.
    ASSERT_TRUE(FramesUntil(client, [&] { return client.GetState() == kCloudClientPaused; }));
    EXPECT_FALSE(client.IsConnectEnabled());
    EXPECT_EQ(client.GetPendingCount(), 0u);
    // A resume goes straight back to the paused state's choice: the document was applied.
    client.OnSessionStateChanged(kPlayerSessionResumed, 3, 0);
    ASSERT_TRUE(FramesUntil(client, [] { return true; }));
    // Not even the start event was uploaded, neither before the pause nor after the resume. The
    // configuration request is a GET and isn't counted.
    EXPECT_EQ(PostCount(), 0u);
}

TEST_F(ConnectClient, WithoutACloudProjectIdNothingIsRequestedOrWritten)
{
    TestClient client("");
    client.OnSessionStateChanged(kPlayerSessionStarted, 1, 0);
    EXPECT_EQ(client.GetState(), kCloudClientNone);
    // The handler isn't created without an id, so there is nothing that could open a folder or a
    // connection. The stop that follows has to cope with that and leave the state alone.
    EXPECT_EQ(client.GetHandler(), nullptr);
    client.OnSessionStateChanged(kPlayerSessionStopped, 1, 0);
    EXPECT_EQ(client.GetState(), kCloudClientNone);
    EXPECT_TRUE(server.Records().empty());
    EXPECT_FALSE(fs::exists(fs::path(GetPersistentDataPath().c_str()) / "Qorva"));
}

TEST(ConnectServicesAddress, TheOptionOrTheEnvironmentNamesTheServicesAndNothingMeansNone)
{
    // The variable may be set on the machine that runs the test. The inner ScopedEnv below ends
    // first and returns to this cleared state.
    ScopedEnv cleared("QORVA_SERVICES_URL", nullptr);
    EXPECT_EQ(GetServicesBaseUrl(), "");
    EXPECT_EQ(GetDefaultEventsUrl(), "");
    EXPECT_EQ(ConnectRemoteConfig().configBaseUrl, "");
    {
        ScopedEnv set("QORVA_SERVICES_URL", "http://127.0.0.1:9/base/");
        // The slash at the end of the address is dropped, so adding a path gives /base/v1/events
        // and not a double slash.
        EXPECT_EQ(GetDefaultConfigBaseUrl(), "http://127.0.0.1:9/base");
        EXPECT_EQ(GetDefaultEventsUrl(), "http://127.0.0.1:9/base/v1/events");
        // The command line wins over the environment.
        static const char* argv[] = {"", "player", "-services-url", "http://localhost:8/s"};
        SetupARGV(4, argv);
        EXPECT_EQ(GetServicesBaseUrl(), "http://localhost:8/s");
        EXPECT_EQ(ConnectRemoteConfig().eventsUrl, "http://localhost:8/s/v1/events");
        // The command line belongs to the process and would win over the environment in later
        // tests too, so it is emptied again.
        SetupARGV(0, nullptr);
    }
}

namespace
{
// Global for the same reason as gNotices: the log callback is a plain function. The comparison
// adds 1 for a matching message and 0 for others.
int gAddressLines = 0;
void CountAddressLines(const QorvaStr& message, const QorvaStr&, int, bool)
{
    gAddressLines += message.find("no services address is set") != QorvaStr::npos;
}
}  // namespace

TEST_F(ConnectClient, WithoutAServicesAddressNothingIsRequestedAndOneLineSaysSo)
{
    ScopedEnv cleared("QORVA_SERVICES_URL", nullptr);
    // Listens on the log list (replacing the log's own listener would deafen later listeners).
    gAddressLines = 0;
    GlobalCallbacks::Get().logMessageCallbacks.Register(CountAddressLines);
    // Two clients in turn, but a single line is expected at the end, so the note that it was
    // already said must not be kept in the client. Configure isn't called here, since its
    // overrides would supply the addresses that have to be absent.
    for (uint64_t session : {21u, 22u})
    {
        TestClient client("proj-none");
        client.OnSessionStateChanged(kPlayerSessionStarted, session, 0);
        ASSERT_TRUE(FramesUntil(client, [] { return true; }));
        // The state says requested although no request went out: without an address the client
        // stays waiting for a document, with no download open, and neither fails nor starts to
        // run.
        EXPECT_EQ(client.GetState(), kCloudClientConfigRequested);
        EXPECT_EQ(client.GetHandler()->GetDownloadCount(), 0u);
    }
    EXPECT_TRUE(server.Records().empty());
    // Removed before the last check, so nothing logged after the test is counted by this listener.
    GlobalCallbacks::Get().logMessageCallbacks.Unregister(CountAddressLines);
    EXPECT_EQ(gAddressLines, 1);
}
