// The analytics event API: its result codes, the hourly custom-event limit on a fake clock, the
// events it posts as JSON (goldens, with the clock fixed), and the scene-load event.
#include "WWWTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Web/Analytics/QorvaAnalyticsManager.h"
#include "Web/Cloud/CloudEventDispatcher.h"
#include "Web/Cloud/CloudEventEnvelope.h"
#include "Web/Cloud/CloudTime.h"
#include "Web/Connect/CloudServiceClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <cmath>

namespace
{
uint64_t gAnalyticsClockMs = 0;
uint64_t AnalyticsClock() { return gAnalyticsClockMs; }

// A client that keeps what is posted to it (it never runs, so every event waits in its list, as its
// inner object until the protocol is known) and lets the test set its configuration.
class AnalyticsRecordingClient : public CloudServiceClient
{
public:
    AnalyticsRecordingClient() : CloudServiceClient("analytics", values) {}
    CloudServiceHandler* CreateHandler() override { return nullptr; }
    ConnectRemoteConfig& Config() { return m_RemoteConfig; }
    std::vector<std::string> Posted()
    {
        std::vector<std::string> texts;
        for (CloudQueuedEvent* event : m_Pending)
            texts.push_back(event->text.c_str());
        return texts;
    }
    AnalyticsValues values;
};

class AnalyticsApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpWWWObjectSystem();
        gAnalyticsClockMs = 1700000000000ull;
        SetUnixTimeSource(AnalyticsClock);
        api = QORVA_NEW(AnalyticsEventApi, kMemCloudService)(client, client.values);
    }
    void TearDown() override
    {
        api->Release();
        SetUnixTimeSource(nullptr);
    }
    int SendNamed(const char* name) { return api->SendCustomEventName(name); }

    AnalyticsRecordingClient client;
    AnalyticsEventApi* api = nullptr;
};
}  // namespace

TEST_F(AnalyticsApiTest, ResultCodesOfEveryRefusal)
{
    struct Case
    {
        const char* what;
        bool enabled;
        uint32_t maxItems, maxSize, perHour;
        int params;  // integer parameters "p0".."pN-1": 6 bytes each
        int expected;
    };
    const Case cases[] = {
        {"accepted", true, 10, 500, 100, 2, 0},
        {"disabled comes first", false, 0, 0, 0, 20, 2},
        {"too many parameters", true, 1, 500, 100, 2, 3},
        {"exactly the most parameters", true, 2, 500, 100, 2, 0},
        {"too large", true, 10, 11, 100, 2, 4},
        {"exactly the largest size", true, 10, 12, 100, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        client.Config().analyticsEnabled = c.enabled;
        client.Config().maxNumOfItems = c.maxItems;
        client.Config().maxTotalItemsSize = c.maxSize;
        client.Config().maxEventPerHour = c.perHour;
        client.values.customEventTime = 0;
        CloudEnvelopePtr<CustomEventEnvelope> event(MakeCustomEvent("e"));
        for (int i = 0; i < c.params; ++i)
            event->AddInt(("p" + std::to_string(i)).c_str(), i);
        const size_t before = client.GetPendingCount();
        EXPECT_EQ(api->SendCustomEvent(*event), c.expected);
        EXPECT_EQ(client.GetPendingCount(), before + (c.expected == 0 ? 1u : 0u));
    }
    client.Config().analyticsEnabled = true;
    // A transaction without product id or currency, and the disabled service, post nothing.
    const size_t before = client.GetPendingCount();
    EXPECT_EQ(api->Transaction("", 1.0, "EUR"), 6);
    EXPECT_EQ(api->TransactionWithReceipt("gem", 1.0, "", "data", "sig"), 6);
    EXPECT_EQ(api->Transaction("gem", std::nan(""), "EUR"), 6) << "an amount that is no number";
    EXPECT_EQ(api->Transaction("gem", INFINITY, "EUR"), 6);
    client.Config().analyticsEnabled = false;
    EXPECT_EQ(api->Transaction("", 1.0, ""), 2);
    EXPECT_EQ(api->SetUserId("u"), 2);
    EXPECT_EQ(api->SetUserGender(0), 2);
    EXPECT_EQ(api->SetUserBirthYear(1990), 2);
    EXPECT_EQ(SendNamed("e"), 2);
    EXPECT_EQ(client.GetPendingCount(), before);
}

TEST_F(AnalyticsApiTest, TheHourlyLimitCountsInAWindowAndStoresItsValues)
{
    client.Config().maxEventPerHour = 2;
    EXPECT_EQ(SendNamed("a"), 0);
    EXPECT_EQ(client.values.customEventTime, gAnalyticsClockMs);
    EXPECT_EQ(client.values.customEventCount, 1u);
    gAnalyticsClockMs += 1000;
    EXPECT_EQ(SendNamed("b"), 0);
    EXPECT_EQ(SendNamed("c"), 5);  // the third in the hour: refused, nothing counted
    EXPECT_EQ(client.values.customEventCount, 2u);
    EXPECT_EQ(client.GetPendingCount(), 2u);
    // User information and transactions are not counted.
    EXPECT_EQ(api->SetUserGender(1), 0);
    EXPECT_EQ(api->Transaction("gem", 1, "EUR"), 0);
    EXPECT_EQ(client.values.customEventCount, 2u);
    // An hour after the window's start a new window opens.
    gAnalyticsClockMs = client.values.customEventTime + 3600000;
    EXPECT_EQ(SendNamed("d"), 0);
    EXPECT_EQ(client.values.customEventTime, gAnalyticsClockMs);
    EXPECT_EQ(client.values.customEventCount, 1u);
    // A window start in the future opens a new window too.
    client.values.customEventTime = gAnalyticsClockMs + 5000;
    client.values.customEventCount = 2;
    EXPECT_EQ(SendNamed("e"), 0);
    EXPECT_EQ(client.values.customEventTime, gAnalyticsClockMs);
    // Limit 0: the first event of each window passes, the others are refused.
    client.Config().maxEventPerHour = 0;
    gAnalyticsClockMs += 3600000;
    EXPECT_EQ(SendNamed("f"), 0);
    EXPECT_EQ(SendNamed("g"), 5);
    gAnalyticsClockMs += 3600000;
    EXPECT_EQ(SendNamed("h"), 0);
    // The two values are what the client keeps across runs.
    rapidjson::Document document;
    document.SetObject();
    JsonObjectWriter out(document, document.GetAllocator());
    client.values.Write(out);
    const std::string stored = WriteJson(document).c_str();
    EXPECT_NE(stored.find("\"custom_event_time\":" + std::to_string(gAnalyticsClockMs)), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"custom_event_count\":1"), std::string::npos) << stored;
}

TEST_F(AnalyticsApiTest, PostedEventsAsJson)
{
    CloudEnvelopePtr<CustomEventEnvelope> event(MakeCustomEvent("shop"));
    EXPECT_TRUE(event->AddInt("byte", 200));
    EXPECT_TRUE(event->AddInt("sbyte", -56));
    EXPECT_TRUE(event->AddInt("char", 65));
    EXPECT_TRUE(event->AddInt64("long", -5));
    EXPECT_TRUE(event->AddUInt64("ulong", 18446744073709551611ull));
    EXPECT_FALSE(event->AddInt("byte", 7));  // a repeated name keeps its first value
    EXPECT_EQ(api->SendCustomEvent(*event), 0);
    // Sent again: the same event with its own time.
    gAnalyticsClockMs += 250;
    EXPECT_EQ(api->SendCustomEvent(*event), 0);
    EXPECT_EQ(api->Transaction("gem", 0.99, "EUR"), 0);
    EXPECT_EQ(api->TransactionWithReceipt("gem", 2.5, "USD", "r-data", ""), 0);
    EXPECT_EQ(api->SetUserGender(7), 0);
    EXPECT_EQ(api->SetUserId("player-1"), 0);
    EXPECT_EQ(api->SetUserBirthYear(1988), 0);
    const std::vector<std::string> posted = client.Posted();
    ASSERT_EQ(posted.size(), 7u);
    const std::string params = "\"custom_params\":{\"byte\":200,\"sbyte\":-56,\"char\":65,\"long\":-5,\"ulong\":18446744073709551611}";
    EXPECT_EQ(posted[0], "{\"type\":\"custom\",\"name\":\"shop\",\"ts\":1700000000000," + params + "}");
    EXPECT_EQ(posted[1], "{\"type\":\"custom\",\"name\":\"shop\",\"ts\":1700000000250," + params + "}");
    // The transaction ids are fresh session ids: checked for shape, then left out of the goldens.
    auto withoutId = [](std::string text) {
        const size_t at = text.find("\"transactionid\":");
        const size_t end = text.find(',', at);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_GT(end - at, std::string("\"transactionid\":").size()) << text;
        return text.erase(at, end - at + 1);
    };
    EXPECT_EQ(withoutId(posted[2]), "{\"type\":\"transaction\",\"productid\":\"gem\","
                                    "\"amount\":0.99,\"currency\":\"EUR\",\"ts\":1700000000250}");
    EXPECT_EQ(withoutId(posted[3]), "{\"type\":\"transaction\",\"productid\":\"gem\","
                                    "\"amount\":2.5,\"currency\":\"USD\",\"receipt\":{\"data\":\"r-data\"},\"ts\":1700000000250}");
    EXPECT_EQ(posted[4], "{\"type\":\"userInfo\",\"sex\":\"U\",\"ts\":1700000000250}");
    EXPECT_EQ(posted[5], "{\"type\":\"userInfo\",\"custom_userid\":\"player-1\",\"ts\":1700000000250}");
    EXPECT_EQ(posted[6], "{\"type\":\"userInfo\",\"birth_year\":1988,\"ts\":1700000000250}");
    // The genders: 0 "M", 1 "F", anything else "U".
    for (int gender : {0, 1, -1})
        EXPECT_EQ(api->SetUserGender(gender), 0);
    const std::vector<std::string> genders = client.Posted();
    EXPECT_NE(genders[7].find("\"sex\":\"M\""), std::string::npos);
    EXPECT_NE(genders[8].find("\"sex\":\"F\""), std::string::npos);
    EXPECT_NE(genders[9].find("\"sex\":\"U\""), std::string::npos);
}

TEST_F(AnalyticsApiTest, EveryLoadedSceneWithANameReportsItselfOnce)
{
    api->RegisterSceneCallback();
    api->RegisterSceneCallback();  // once only
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    QorvaScene* named = scenes.CreateScene();
    named->SetName("Level2");
    QorvaScene* unnamed = scenes.CreateScene();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(named->GetHandle(), queue, 0);
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(unnamed->GetHandle(), queue, 0);
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(-12345, queue, 0);  // no such scene
    client.Config().maxEventPerHour = 0;
    client.values.customEventTime = gAnalyticsClockMs;
    client.values.customEventCount = 9;  // the limit does not apply to the scene event
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(named->GetHandle(), queue, 0);
    const std::vector<std::string> posted = client.Posted();
    ASSERT_EQ(posted.size(), 2u);
    const std::string expected = "{\"type\":\"custom\",\"name\":\"qorva.sceneLoad\",\"ts\":1700000000000,"
                                 "\"custom_params\":{\"level_name\":\"Level2\",\"level_num\":" +
                                 std::to_string(named->GetBuildIndex()) + ",\"total_levels\":0}}";
    EXPECT_EQ(posted[0], expected);
    EXPECT_EQ(posted[1], expected);
    // The last release unregisters the callback: a later load posts nothing.
    api->AddRef();
    api->Release();
    api->Release();
    api = QORVA_NEW(AnalyticsEventApi, kMemCloudService)(client, client.values);
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(named->GetHandle(), queue, 0);
    EXPECT_EQ(client.Posted().size(), 2u);
    scenes.RemoveScene(named);
    scenes.RemoveScene(unnamed);
}
