// The reports: the form encoding as a table and against Python's decoder, the one-time hardware
// report read back by Python's urllib.parse.parse_qsl with its hash recomputed by hashlib.md5, the
// report's flag, the session update on a clock the test sets, and the exception reports.
#include "WebTestSupport.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Utilities/PlayerRegistry.h"
#include "GameManagers/Downloads/WWW.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GraphicsCaps.h"
#include "PlayerBindingServices.h"
#include "Renderers/Tests/MemoryPlayerPrefsStore.h"
#include "Web/Cloud/CloudTime.h"
#include "Web/Connect/ExceptionReporter.h"
#include "Web/Connect/HardwareStats.h"
#include "Web/Connect/PlayerSessionTracker.h"
#include "Web/Connect/QorvaConnectSettings.h"
#include "Web/Tests/WWWTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <mutex>
#include <thread>

namespace
{
// The registry in memory.
std::map<std::string, std::string> gRegistry;
// The map key is key, one backslash, then name, the same text DoneFlag builds, so a test can seed
// or read an entry directly in gRegistry. A second write under the same name replaces the first.
bool WriteRegistry(const char* key, const char* name, const char* text)
{
    gRegistry[std::string(key) + "\\" + name] = text;
    return true;
}
// The default comes back only when the entry is absent. An entry that holds an empty text is found
// and returned as empty.
QorvaStr ReadRegistry(const char* key, const char* name, const char* defaultValue)
{
    auto found = gRegistry.find(std::string(key) + "\\" + name);
    return found != gRegistry.end() ? QorvaStr(found->second.c_str()) : QorvaStr(defaultValue);
}
bool NotLowIntegrity() { return false; }
const PlayerRegistryAccess kRegistry = {WriteRegistry, ReadRegistry, NotLowIntegrity};
std::string DoneFlag() { return std::string(kPlayerRegistryKey) + "\\StandaloneStatsDone"; }

// The machine's facts as the shell would give them.
QorvaStr FakeOs() { return "Linux Test & Co 6.1 64bit"; }
QorvaStr FakeCpu() { return "Test CPU @ 3.0GHz"; }
int FakeFrequency() { return 3000; }
int FakeMemory() { return 16384; }
QorvaStr FakeDevice() { return "abcdef0123456789"; }

// Milliseconds since the Unix epoch, moved by hand. ReportClock takes effect only after a test
// passes it to SetUnixTimeSource, and TearDown takes it out again, so set a start value before
// installing it.
uint64_t gReportClockMs = 0;
uint64_t ReportClock() { return gReportClockMs; }

// The code under test reads process-wide state: registry access, preferences, binding services,
// graphics strings, the command line and the player settings. SetUp replaces what the reports need
// with known values and TearDown takes the replacements out, so a test that changes another global
// has to restore it as well.
class Reports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpWWWObjectSystem();
        ASSERT_TRUE(server.IsRunning());
        // The map outlives each fixture. A flag left at "yes" by an earlier test would keep the
        // one-time report from being sent here.
        gRegistry.clear();
        SetPlayerRegistryAccess(&kRegistry);
        memoryprefs::Install();
        memoryprefs::Clear();
        PlayerBindingServices services;
        services.getOperatingSystem = FakeOs;
        services.getProcessorType = FakeCpu;
        services.getProcessorFrequencyMHz = FakeFrequency;
        services.getPhysicalMemoryMB = FakeMemory;
        services.getDeviceUniqueIdentifier = FakeDevice;
        SetPlayerBindingServices(services);
        GraphicsCapabilities& caps = GetGraphicsCapabilities();
        // The made-up facts hold characters that matter to a form: '&' in the system name, '=' in
        // the vendor, '/' in the renderer. Sent unescaped, "Linux Test & Co 6.1 64bit" would break
        // into two items and the strict Python parser would reject the second, which has no '='.
        GraphicsCapabilities::SetString(caps.rendererString, "Test GPU (x/y)");
        GraphicsCapabilities::SetString(caps.vendorString, "Vendor=One");
        GraphicsCapabilities::SetString(caps.fixedVersionString, "OpenGL 4.5 Mesa 22.3");
        GraphicsCapabilities::SetString(caps.driverVersionString, "Mesa 22.3");
        base = server.Url("");
        // PostsTo compares whole paths, so the base must not end in a slash, or joining it with
        // "/HWStats.cgi" would give a double one. The empty check comes first because back() on an
        // empty string is undefined.
        while (!base.empty() && base.back() == '/')
            base.pop_back();
    }
    void TearDown() override
    {
        SetPlayerBindingServices(PlayerBindingServices());
        SetPlayerRegistryAccess(nullptr);
        PlayerPrefsStore::Install(nullptr);
        SetUnixTimeSource(nullptr);
        SetupARGV(0, nullptr);
        if (player != nullptr)
        {
            // The context lets go of the settings before they are destroyed, so no lookup can
            // return a dead object. Tests that never called UsePlayerSettings have a null player
            // and skip this.
            SetManagerInContext(kPlayerSettings, nullptr);
            DestroySingleObject(player);
        }
    }
    // Call it once per test: a second call would overwrite player, and TearDown destroys only the
    // object the pointer holds last. The company and product names come back joined by a dot as
    // the appId item, "Qorva Tests.Report & Game".
    void UsePlayerSettings(bool submitAnalytics)
    {
        player = NewObject<PlayerSettings>();
        player->Reset();
        player->companyName = "Qorva Tests";
        player->productName = "Report & Game";
        player->cloudProjectId = "proj-r";
        player->submitAnalytics = submitAnalytics;
        SetManagerInContext(kPlayerSettings, player);
    }
    // Waits for a download object's transfer; the bound only ends a hang.
    static bool Finish(WWW* www)
    {
        // A null object counts as finished, so cases that expect nothing to be sent can use the
        // same call. False means that the 20000 rounds ran out with the transfer still going.
        for (int i = 0; i < 20000 && www != nullptr && !www->IsDone(); ++i)
            Thread::Sleep(0.001);
        return www == nullptr || www->IsDone();
    }
    // Returns copies in the order recorded. A request with another method or with a path that
    // differs at all is left out, so the size of the result is the number of matching posts.
    std::vector<RecordedRequest> PostsTo(const std::string& path) const
    {
        std::vector<RecordedRequest> posts;
        for (const RecordedRequest& record : server.Records())
            if (record.method == "POST" && record.path == path)
                posts.push_back(record);
        return posts;
    }

    RecordingServer server;
    // The null value leaves the variable unset for the test. A proxy named in the caller's
    // environment could otherwise take the requests meant for the local server.
    ScopedEnv noProxy{"http_proxy", nullptr};
    std::string base;
    PlayerSettings* player = nullptr;
};
}  // namespace

TEST(FormUrlEncoding, SpacesPlusReservedAndOtherBytesPercent)
{
    // Each pair is the input and its encoding. A space becomes '+', so a real '+' has to become
    // %2b, and the hex digits are lower case. Text beyond ASCII is escaped byte by byte: the two
    // bytes of the accented letter give %c3%a9. The input with a zero byte states its length,
    // since a plain literal would end at "a".
    const std::pair<std::string, std::string> cases[] = {
        {"1920 x 1080", "1920+x+1080"},
        {"Report & Game", "Report+%26+Game"},
        {"@&;:<=>?\"'/\\!#%+", "%40%26%3b%3a%3c%3d%3e%3f%22%27%2f%5c%21%23%25%2b"},
        {"az09-_.~*()$,[]^`{|}", "az09-_.~*()$,[]^`{|}"},
        {std::string("\x01\x1f\x7f", 3), "%01%1f%7f"},
        {"caf\xc3\xa9", "caf%c3%a9"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(FormUrlEncode(QorvaStr(c.first.data(), c.first.size())).c_str()), c.second) << c.first;

    // Every byte, decoded again by Python's form decoder.
    std::string all;
    // The counter is an int because a byte-sized one would wrap before reaching 256 and the loop
    // would never end.
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    const QorvaStr encoded = FormUrlEncode(QorvaStr(all.data(), all.size()));
    std::string output;
    // Python turns '+' into a space before it decodes the percent escapes. A real plus is still
    // %2b at that moment and so survives. The encoded text can travel as a program argument
    // because its zero byte has become %00.
    ASSERT_EQ(0, RunProgram({QORVA_PYTHON3, "-c",
                             "import sys,urllib.parse\n"
                             "b=urllib.parse.unquote_to_bytes(sys.argv[1].replace('+',' '))\n"
                             "print('ok' if b==bytes(range(256)) else 'differs')",
                             encoded.c_str()},
                            &output));
    EXPECT_EQ(output, "ok\n");
}

TEST_F(Reports, TheOneTimeReportCarriesItsItemsInOrderWithItsHash)
{
    UsePlayerSettings(true);
    ScopedEnv address("QORVA_SERVICES_URL", base.c_str());
    WWW* holder = nullptr;
    hwstats::SendReport(&holder);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(Finish(holder));
    const std::vector<RecordedRequest> posts = PostsTo("/HWStats.cgi");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // Python reads the form back, checks each item and recomputes the hash.
    const char* script =
        "import sys,urllib.parse,hashlib\n"
        "body,key,os_,cpu,name,vendor,version=sys.argv[1:8]\n"
        "items=urllib.parse.parse_qsl(body,keep_blank_values=True,strict_parsing=True)\n"
        "print(' '.join(k for k,v in items))\n"
        "d=dict(items)\n"
        "want={'os':os_,'cpu':cpu,'gfxname':name,'gfxvendor':vendor,'gfxversion':version,'gfxdriver':'Mesa 22.3',\n"
        "      'cpufreq':'3000','ram':'16384','platform':'2','appId':'Qorva Tests.Report & Game','debug':'0','projectId':'proj-r'}\n"
        "bad=[k for k in want if d.get(k)!=want[k]]\n"
        "h=hashlib.md5((key+os_+cpu+name+vendor+version).encode()).hexdigest()\n"
        "print('hash '+('ok' if d['hash']==h else 'differs')+' values '+(','.join(bad) or 'ok'))\n"
        "print('screen '+d['screen'])\n";
    std::string output;
    // The script unpacks its arguments by position: body, key, system, processor, renderer,
    // vendor, version. The hash joins the last six without separators, so swapping any two here
    // changes the digest.
    ASSERT_EQ(0, RunProgram({QORVA_PYTHON3, "-c", script, posts[0].body, hwstats::ReportKey().c_str(), FakeOs().c_str(), FakeCpu().c_str(),
                             "Test GPU (x/y)", "Vendor=One", "OpenGL 4.5 Mesa 22.3"},
                            &output));
    std::istringstream lines(output);
    std::string names, checks, screen;
    std::getline(lines, names);
    std::getline(lines, checks);
    std::getline(lines, screen);
    // No graphics device here: no "gfxapi"; no connect settings: no "qorvaId".
    EXPECT_EQ(names, "os cpu gfxname gfxvendor gfxversion gfxdriver gfxshader gfxtex gfxrt gfxflags cpucount cpufreq ram vram screen dpi "
                     "platform lang sensors flags hash appId debug qorva build projectId localProjectId");
    // The script compares only values fixed by the fixture or by the build; items that vary with
    // the machine, such as cpucount and lang, are checked by name alone. An item sent twice would
    // show up in the list of names, since the dictionary keeps just the last value.
    EXPECT_EQ(checks, "hash ok values ok");
    EXPECT_EQ(screen, "screen 0 x 0");
    // This looks at the raw body because the Python parser decodes "0+x+0" and "0%20x%200" to the
    // same text. The '&' on both sides pins the whole item.
    EXPECT_NE(posts[0].body.find("&screen=0+x+0&"), std::string::npos) << posts[0].body;
    EXPECT_EQ(hwstats::ReportKey().size(), 28u);
    holder->Release();
}

TEST_F(Reports, TheReportGoesOncePerAccountAndNeverFromBatchModeOrWithoutTheAddress)
{
    struct Case
    {
        const char* name;
        const char* flag;  // null: absent
        bool batchMode, submit, address;
        bool sent;
        const char* flagAfter;
    };
    // An absent flag and "no" both allow the report, and "yes" stops it. The flag turns to "yes"
    // only in the rows that send; a row held back by batch mode, the analytics setting or a
    // missing address leaves it as it was, so a later run can still report.
    const Case cases[] = {
        {"first run", nullptr, false, true, true, true, "yes"},
        {"flag no", "no", false, true, true, true, "yes"},
        {"flag yes", "yes", false, true, true, false, "yes"},
        {"batch mode", nullptr, true, true, true, false, nullptr},
        {"analytics off", "no", false, false, true, false, "no"},
        {"no address", nullptr, false, true, false, false, nullptr},
    };
    UsePlayerSettings(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gRegistry.clear();
        if (c.flag != nullptr)
            gRegistry[DoneFlag()] = c.flag;
        player->submitAnalytics = c.submit;
        // The arrays are static so that the pointers given to SetupARGV stay valid after the
        // iteration ends. The count passed with them must match: 3 with the batch switch, 2
        // without.
        static const char* batch[] = {"", "player", "-batchmode"};
        static const char* plain[] = {"", "player"};
        SetupARGV(c.batchMode ? 3 : 2, c.batchMode ? batch : plain);
        ScopedEnv address("QORVA_SERVICES_URL", c.address ? base.c_str() : nullptr);
        // One server serves all the rows. Without this, the second row would also find the first
        // row's post and count 2 instead of 1.
        server.ClearRecords();
        WWW* holder = nullptr;
        hwstats::SendReport(&holder);
        ASSERT_TRUE(Finish(holder));
        EXPECT_EQ(holder != nullptr, c.sent);
        EXPECT_EQ(PostsTo("/HWStats.cgi").size(), c.sent ? 1u : 0u);
        auto flag = gRegistry.find(DoneFlag());
        // The text "(absent)" stands in for a missing flag on both sides, which tells it apart
        // from an empty one and avoids building a string from a null pointer.
        EXPECT_EQ(flag != gRegistry.end() ? flag->second : std::string("(absent)"), c.flagAfter != nullptr ? c.flagAfter : "(absent)");
        if (holder != nullptr)
            holder->Release();
    }
}

TEST_F(Reports, TheSessionUpdateGoesOnAResumeAfterHalfAnHourAndReplacesTheLastOne)
{
    UsePlayerSettings(true);
    ScopedEnv address("QORVA_SERVICES_URL", base.c_str());
    gReportClockMs = 1700000000000ull;
    SetUnixTimeSource(ReportClock);
    PlayerSessionTracker tracker;
    tracker.ChangeState(kPlayerSessionStarted);
    gReportClockMs += 1000;
    tracker.ChangeState(kPlayerSessionPaused);
    gReportClockMs += 1800 * 1000;  // exactly half an hour: not more
    tracker.ChangeState(kPlayerSessionResumed);
    EXPECT_EQ(tracker.GetUpdateRequest(), nullptr);
    tracker.ChangeState(kPlayerSessionPaused);
    // The limit is exclusive: the pause of 1800 seconds above sent nothing, and this one of 1801
    // seconds sends the first update.
    gReportClockMs += 1801 * 1000;
    tracker.ChangeState(kPlayerSessionResumed);
    WWW* first = tracker.GetUpdateRequest();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Finish(first));
    // The test's own reference keeps the object alive once the tracker drops it. Without it the
    // count below would be read from a freed object, and the second request might even get the
    // same address. The count goes from 2 to 1 when the tracker lets go.
    first->Retain();
    tracker.ChangeState(kPlayerSessionPaused);
    gReportClockMs += 3600 * 1000;
    tracker.ChangeState(kPlayerSessionResumed);
    // A null request would pass this check and Finish too; the two recorded posts below prove that
    // the second update was sent.
    ASSERT_NE(tracker.GetUpdateRequest(), first);
    // The tracker let go of the first update when it sent the second.
    EXPECT_EQ(first->GetReferenceCount(), 1);
    first->Release();
    ASSERT_TRUE(Finish(tracker.GetUpdateRequest()));
    const std::vector<RecordedRequest> posts = PostsTo("/HWStatsUpdate.cgi");
    ASSERT_EQ(posts.size(), 2u);
    std::string output;
    // The body starts with '&', which the script cuts off, because strict parsing raises an error
    // on the empty item before it.
    ASSERT_EQ(0, RunProgram({QORVA_PYTHON3, "-c",
                             "import sys,urllib.parse\n"
                             "items=urllib.parse.parse_qsl(sys.argv[1][1:],keep_blank_values=True,strict_parsing=True)\n"
                             "print(' '.join(k for k,v in items)); d=dict(items); print(d['os']+'|'+d['uuid']+'|'+d['appId'])",
                             posts[0].body},
                            &output));
    EXPECT_EQ(posts[0].body.rfind("&qorva=", 0), 0u) << posts[0].body;
    EXPECT_EQ(output, "qorva os uuid platform lang appId projectId\n" + std::string(FakeOs().c_str()) + "|abcdef0123456789|Qorva Tests.Report & Game\n");
}

// --- exception reports ---

namespace
{
// Guards gSent, since CaptureSend runs on whichever thread logged the message. It is not
// recursive, so Sent must not be called while it is held.
std::mutex gSentLock;
std::vector<std::pair<std::string, std::string>> gSent;
bool CaptureSend(const QorvaStr& url, const QorvaStr& json)
{
    std::lock_guard<std::mutex> lock(gSentLock);
    gSent.push_back({url.c_str(), json.c_str()});
    return true;
}

struct SentReport
{
    std::string message, stack;
    uint32_t counter;
};
// Parses the captured reports in the order they were sent. The strings are copied into SentReport
// because the parsed ones belong to the document, which dies at the end of each round.
std::vector<SentReport> Sent()
{
    std::lock_guard<std::mutex> lock(gSentLock);
    std::vector<SentReport> out;
    for (const auto& entry : gSent)
    {
        rapidjson::Document document;
        document.Parse(entry.second.c_str());
        out.push_back({document["message"].GetString(), document["stack_trace"].GetString(), document["counter"].GetUint()});
    }
    return out;
}

// The send function is shared by all reporters, so it is set before a test builds one and taken
// out afterwards. The list is emptied as well, because the tests check absolute counts.
class ExceptionReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpWWWObjectSystem();
        gSent.clear();
        ExceptionReporter::SetSendFunction(CaptureSend);
    }
    void TearDown() override { ExceptionReporter::SetSendFunction(nullptr); }
};
}  // namespace

TEST_F(ExceptionReports, RepeatsAreCountedUntilTheFlushAndOnlyExceptionsCount)
{
    ExceptionReporter reporter("http://crash.test/api", "proj-x");
    EXPECT_EQ(reporter.GetUrl(), "http://crash.test/api/proj-x");
    // The first of the five goes out at once with counter 1 and the other four are held. Flush
    // later sends them as a single report with counter 4.
    for (int i = 0; i < 5; ++i)
        reporter.OnLogMessage("NullReferenceException: boom", "at Probe.Update ()", 4);
    // The same message with another stack is a report of its own, so it goes out at once instead
    // of adding to the held count.
    reporter.OnLogMessage("NullReferenceException: boom", "at Probe.Start ()", 4);
    // Type 4 is the one that is reported. This message is new, so if any of these types counted,
    // it would add a third report.
    for (int type : {0, 1, 2, 3, 5})
        reporter.OnLogMessage("not an exception", "at Probe.Update ()", type);
    std::vector<SentReport> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].counter, 1u);
    EXPECT_EQ(sent[1].stack, "at Probe.Start ()");
    // Flush returns the number of reports it sent, not the number of repeats. Only the Update
    // stack has repeats waiting, hence 1, and the next call returns 0 because the counts were
    // cleared.
    EXPECT_EQ(reporter.Flush(), 1u);
    sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].counter, 4u);
    EXPECT_EQ(sent[2].stack, "at Probe.Update ()");
    EXPECT_EQ(reporter.Flush(), 0u);
    {
        std::lock_guard<std::mutex> lock(gSentLock);
        EXPECT_EQ(gSent[0].first, "http://crash.test/api/proj-x");
        rapidjson::Document document;
        document.Parse(gSent[0].second.c_str());
        std::vector<std::string> keys;
        for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
            keys.push_back(member->name.GetString());
        EXPECT_EQ(keys, (std::vector<std::string>{"project_id", "message", "stack_trace", "version", "os", "cpu", "gfx", "counter"}));
        EXPECT_STREQ(document["project_id"].GetString(), "proj-x");
    }
}

TEST_F(ExceptionReports, LongMessagesAreCutAndTheHundredAndFirstStopsReporting)
{
    ExceptionReporter reporter("http://crash.test", "proj-y");
    const std::string longMessage(256, 'm');
    reporter.OnLogMessage(longMessage.c_str(), "trace", 4);
    // Both messages are cut to the same 255 bytes, so the second counts as a repeat and waits for
    // a flush. The number of distinct reports stays at 1.
    reporter.OnLogMessage((std::string(255, 'm') + "X").c_str(), "trace", 4);  // differs only after byte 255
    std::vector<SentReport> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, std::string(255, 'm'));
    EXPECT_EQ(reporter.GetReportCount(), 1u);
    // With the long message these make 100 distinct reports, the last number at which the reporter
    // is still active. The next distinct one brings the total sent to 102: 100, the new one and
    // the held repeat.
    for (int i = 0; i < 99; ++i)
        reporter.OnLogMessage(("distinct " + std::to_string(i)).c_str(), "trace", 4);
    EXPECT_TRUE(reporter.IsActive());
    EXPECT_EQ(Sent().size(), 100u);
    reporter.OnLogMessage("the hundred and first", "trace", 4);
    EXPECT_FALSE(reporter.IsActive());
    sent = Sent();
    // The 101st went out at once, then the flush sent the one pending repeat.
    ASSERT_EQ(sent.size(), 102u);
    EXPECT_EQ(sent[100].message, "the hundred and first");
    EXPECT_EQ(sent[101].counter, 1u);
    EXPECT_EQ(sent[101].message, std::string(255, 'm'));
    reporter.OnLogMessage("later", "trace", 4);
    EXPECT_EQ(Sent().size(), 102u);
}

TEST_F(ExceptionReports, TheReporterHearsTheLogFromAnyThreadAndExistsOnlyWhenEnabledWithAProject)
{
    {
        ExceptionReporter reporter("http://crash.test", "proj-z");
        std::thread worker([] { DebugStringToFile("ArgumentException: from a worker", 0, "", __LINE__, 0x20000); });
        // Joining first makes sure the worker's message has been handled before Sent reads the
        // list.
        worker.join();
        ErrorString("an error is not reported");
        const std::vector<SentReport> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].message, "ArgumentException: from a worker");
    }
    // Deleted: the reporter left the log list.
    DebugStringToFile("ArgumentException: after", 0, "", __LINE__, 0x20000);
    EXPECT_EQ(Sent().size(), 1u);

    CrashReportingSettings settings;
    settings.m_EventUrl = "http://crash.test";
    settings.m_Enabled = true;
    settings.OnSessionStateChanged(kPlayerSessionStarted);  // no PlayerSettings: no project id
    EXPECT_EQ(settings.GetReporter(), nullptr);
    PlayerSettings* player = NewObject<PlayerSettings>();
    player->Reset();
    player->cloudProjectId = "proj-s";
    SetManagerInContext(kPlayerSettings, player);
    // The project id is now present, so the missing reporter can only come from the setting being
    // off.
    settings.m_Enabled = false;
    settings.OnSessionStateChanged(kPlayerSessionStarted);
    EXPECT_EQ(settings.GetReporter(), nullptr);
    settings.m_Enabled = true;
    settings.OnSessionStateChanged(kPlayerSessionStarted);
    ASSERT_NE(settings.GetReporter(), nullptr);
    EXPECT_EQ(settings.GetReporter()->GetUrl(), "http://crash.test/proj-s");
    settings.GetReporter()->OnLogMessage("E: one", "t", 4);
    settings.GetReporter()->OnLogMessage("E: one", "t", 4);
    // Pausing flushes the held repeat. The three reports are the worker's from above, the first
    // "E: one" and its repeat with counter 1.
    settings.OnSessionStateChanged(kPlayerSessionPaused);
    std::vector<SentReport> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].counter, 1u);
    settings.OnSessionStateChanged(kPlayerSessionStopped);
    EXPECT_EQ(settings.GetReporter(), nullptr);
    SetManagerInContext(kPlayerSettings, nullptr);
    DestroySingleObject(player);
}
