// The connected-services test game run as a user runs it, four times on one home folder: the demo
// written again by the tool with "--services-game <base URL>" (a cloud project id, the connect
// settings in test mode with their URLs at the stand-in service the test started first on a port
// the kernel chose), run headless by the real player. Run 1 fetches the configuration and uploads
// the session's start; what it stored at its quit reaches the service in run 2, which continues
// the session and asks with the stored tag; run 3 finds the service down and keeps its events on
// disk; run 4 delivers them. No identifier reaches any log. Run 1 also logs the ads settings the
// tool stored and what the script changes in them.

#include "TestGameSupport.h"

#include "Web/Tests/WebTestServer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const char* const kProject = "qorva-services-demo";

struct Upload
{
    rapidjson::Document common;
    std::vector<std::string> types;
    std::vector<std::string> messages;
};

struct Record
{
    std::string method, path, ifNoneMatch;
    bool down = false;
    std::vector<std::string> types;
    std::vector<std::string> messages;
    std::string sessionId, userId, deviceId;
};

// The service's records from line `from` on; event uploads split into their common header and events.
std::vector<Record> ReadRecords(const fs::path& file, size_t from = 0)
{
    std::vector<Record> records;
    std::istringstream lines(ReadText(file));
    std::string line;
    for (size_t index = 0; std::getline(lines, line); ++index)
    {
        if (index < from)
            continue;
        rapidjson::Document document;
        document.Parse(line.c_str());
        if (!document.IsObject())
            continue;
        Record record;
        record.method = document["method"].GetString();
        record.path = document["path"].GetString();
        record.down = document["down"].GetBool();
        for (const auto& header : document["headers"].GetArray())
            if (std::string(header[0].GetString()) == "If-None-Match")
                record.ifNoneMatch = header[1].GetString();
        std::istringstream body(document["body"].GetString());
        std::string bodyLine;
        for (bool first = true; std::getline(body, bodyLine); first = false)
        {
            rapidjson::Document part;
            part.Parse(bodyLine.c_str());
            if (!part.IsObject())
                continue;
            if (first && part.HasMember("common"))
            {
                const rapidjson::Value& common = part["common"];
                record.sessionId = std::to_string(common["sessionid"].GetUint64());
                record.userId = common["userid"].GetString();
                if (common.HasMember("deviceid"))
                    record.deviceId = common["deviceid"].GetString();
                continue;
            }
            if (part.HasMember("type") && part.HasMember("msg"))
            {
                record.types.push_back(part["type"].GetString());
                record.messages.push_back(bodyLine);
            }
        }
        records.push_back(record);
    }
    return records;
}

size_t LineCount(const fs::path& file)
{
    const std::string text = ReadText(file);
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// The types of the distinct events of the uploads (an upload whose answer was lost is sent again:
// its events count once), leaving out those already in `before`.
std::vector<std::string> TypesOf(const std::vector<Record>& records, const std::vector<Record>& before = {})
{
    std::set<std::string> seen;
    for (const Record& record : before)
        seen.insert(record.messages.begin(), record.messages.end());
    std::vector<std::string> types;
    for (const Record& record : records)
        if (!record.down)
            for (size_t i = 0; i < record.types.size(); ++i)
                if (seen.insert(record.messages[i]).second)
                    types.push_back(record.types[i]);
    return types;
}

int CountOf(const std::vector<std::string>& types, const std::string& type) { return int(std::count(types.begin(), types.end(), type)); }

std::string Versioned(const char* name) { return std::string("analytics.") + name + ".v1"; }

// The stored block folders of the game's analytics archive in the home folder.
size_t StoredBlocks(const fs::path& home)
{
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_directory() && entry.path().filename() == "ArchivedEvents")
            for (const auto& block : fs::directory_iterator(entry.path()))
                count += block.is_directory();
    return count;
}
}  // namespace

TEST(ServicesGame, SessionsAndEventsReachTheStandInAcrossRunsAndWaitOnDiskWhileItIsDown)
{
    Scratch scratch("qorva_services_game");
    const fs::path records = scratch.root / "records.jsonl";
    TestServerProcess service(QORVA_PYTHON3, QORVA_SERVICES_STAND_IN, records.string());
    ASSERT_GT(service.Port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(service.Port());
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--services-game '" + base + "'")) << ReadText(scratch.root / "tool.out");

    const fs::path home = scratch.root / "home";
    std::vector<std::string> logs;
    // One run; `wanted` ("type:count,...") makes the probe wait until the service has those events.
    // Every run keeps its two seconds: a run that quits at once, as soon as the service has what
    // it waits for, loses events under a loaded machine (its own stop among them).
    auto run = [&](const std::string& wanted) {
        const char* seconds = "2";
        const fs::path log = scratch.root / ("run" + std::to_string(logs.size() + 1) + ".log");
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u QORVA_SERVICES_URL HOME='" +
                              home.string() + "' timeout 170 '" + (game / "Demo").string() + "' -batchmode -no-dialogs -servicesRunSeconds " +
                              seconds + " -logFile '" + log.string() + "'";
        if (!wanted.empty())
            command += " -servicesSeenUrl '" + base + "/seen?types=" + wanted + "'";
        command += " > '" + (scratch.root / "player.out").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        logs.push_back(ReadText(log));
        return status;
    };

    // Run 1: the configuration, then the session's start, the first install and the device.
    const std::string start = Versioned("appStart"), install = Versioned("appInstall"), device = Versioned("deviceInfo");
    const std::string running = Versioned("appRunning"), stop = Versioned("appStop");
    const std::string custom = Versioned("custom"), transaction = Versioned("transaction"), userInfo = Versioned("userInfo");
    ASSERT_EQ(0, run(start + ":1," + install + ":1," + device + ":1")) << logs.back() << ReadText(scratch.root / "player.out");
    // The probe's analytics calls were accepted.
    EXPECT_NE(logs[0].find("DemoServicesProbe: analytics custom 0 transaction 0 gender 0"), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("DemoServicesProbe: test mode True config " + base + "/config events " + base +
                           "/events analytics True crash reports False"),
              std::string::npos)
        << logs[0];
    EXPECT_NE(logs[0].find("DemoServicesProbe: the service has the events: True"), std::string::npos) << logs[0];
    // The stored ads settings as the script reads them, and its changes (platform 7 has no bit to
    // change, 40 reads bit 8, another platform's id is an error and empty).
    EXPECT_NE(logs[0].find("DemoServicesProbe: ads enabled True start False test True ios True android False ids 1234567 7654321 "
                           "can show False"),
              std::string::npos)
        << logs[0];
    EXPECT_NE(logs[0].find("DemoServicesProbe: ads changed: platform 7 True platform 8 False platform 40 False android id 1111 "
                           "other id '' enabled False"),
              std::string::npos)
        << logs[0];
    EXPECT_NE(logs[0].find("Error: Trying to get gameId on unsupported platform"), std::string::npos) << logs[0];
    std::vector<Record> first = ReadRecords(records);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].method, "GET");
    EXPECT_EQ(first[0].path, std::string("/config/") + kProject + ".json");
    EXPECT_EQ(first[0].ifNoneMatch, "");
    const std::vector<std::string> firstTypes = TypesOf(first);
    EXPECT_EQ(CountOf(firstTypes, start), 1);
    EXPECT_EQ(CountOf(firstTypes, install), 1);
    EXPECT_EQ(CountOf(firstTypes, device), 1);
    std::string sessionId, userId, deviceId;
    for (const Record& record : first)
        if (!record.sessionId.empty())
        {
            sessionId = record.sessionId;
            userId = record.userId;
            deviceId = record.deviceId;
        }
    ASSERT_FALSE(sessionId.empty());
    ASSERT_EQ(userId.size(), 32u);

    // Run 2: the stored foreground time and stop arrive; the session goes on; the document is asked
    // for with its tag; no second install, no unchanged device.
    size_t mark = LineCount(records);
    ASSERT_EQ(0, run(running + ":1," + stop + ":1," + custom + ":2," + transaction + ":1," + userInfo + ":1")) << logs.back();
    std::vector<Record> second = ReadRecords(records, mark);
    // Run 1's analytics by run 2 (they wait in a block until the player quits): the probe's custom
    // event, the first scene's load, the transaction with its receipt and the user's gender, as the
    // service received them.
    {
        const std::vector<Record> both = ReadRecords(records);
        const std::vector<std::string> bothTypes = TypesOf(both);
        EXPECT_GE(CountOf(bothTypes, custom), 2);
        EXPECT_GE(CountOf(bothTypes, transaction), 1);
        EXPECT_GE(CountOf(bothTypes, userInfo), 1);
        std::string all;
        for (const Record& record : both)
            for (const std::string& message : record.messages)
                all += message + "\n";
        for (const char* part : {"\"name\":\"probe_started\"", "\"custom_params\":{\"coins\":12,\"where\":\"start\"}",
                                 "\"name\":\"qorva.sceneLoad\"", "\"level_num\":0", "\"total_levels\":1",
                                 "\"productid\":\"gem_pack\"", "\"amount\":0.99", "\"currency\":\"EUR\"",
                                 "\"receipt\":{\"data\":\"receipt-data\",\"signature\":\"receipt-signature\"}", "\"sex\":\"F\""})
            EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
    }

    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0].method, "GET");
    EXPECT_EQ(second[0].ifNoneMatch, "cfg-1");
    const std::vector<std::string> secondTypes = TypesOf(second, first);
    EXPECT_EQ(CountOf(secondTypes, install), 0);
    EXPECT_EQ(CountOf(secondTypes, device), 0);
    EXPECT_EQ(CountOf(secondTypes, start), 1);
    // Run 1's foreground time and stop, by run 2 at the latest.
    const std::vector<std::string> twoRuns = TypesOf(ReadRecords(records));
    EXPECT_GE(CountOf(twoRuns, running), 1);
    EXPECT_GE(CountOf(twoRuns, stop), 1);
    for (const Record& record : second)
    {
        if (!record.sessionId.empty())
        {
            EXPECT_EQ(record.sessionId, sessionId);
        }
        for (size_t i = 0; i < record.types.size(); ++i)
        {
            if (record.types[i] == running)
            {
                EXPECT_NE(record.messages[i].find("\"duration\":"), std::string::npos) << record.messages[i];
            }
        }
    }

    // Run 3: the service is down; the player runs on its stored document and keeps its events.
    std::ofstream(records.string() + ".down") << "down";
    mark = LineCount(records);
    ASSERT_EQ(0, run("")) << logs.back();
    const std::vector<Record> third = ReadRecords(records, mark);
    ASSERT_FALSE(third.empty());
    for (const Record& record : third)
    {
        EXPECT_TRUE(record.down) << record.path;
    }
    EXPECT_GT(StoredBlocks(home), 0u);
    EXPECT_NE(logs[2].find("DemoServicesProbe: quitting"), std::string::npos) << logs[2];

    // Run 4: the service is back; run 3's session reaches it.
    fs::remove(records.string() + ".down");
    mark = LineCount(records);
    ASSERT_EQ(0, run(stop + ":3")) << logs.back();
    EXPECT_NE(logs[3].find("DemoServicesProbe: the service has the events: True"), std::string::npos) << logs[3];
    const std::vector<std::string> allTypes = TypesOf(ReadRecords(records));
    // Runs 1 to 3 (run 4's own stop may have gone out while its player quit).
    EXPECT_GE(CountOf(allTypes, stop), 3);
    EXPECT_LE(CountOf(allTypes, stop), 4);
    EXPECT_EQ(CountOf(allTypes, install), 1);
    EXPECT_EQ(CountOf(allTypes, device), 1);

    // No identifier in any log.
    for (size_t i = 0; i < logs.size(); ++i)
    {
        EXPECT_EQ(logs[i].find(userId), std::string::npos) << "run " << i + 1;
        EXPECT_EQ(logs[i].find(sessionId), std::string::npos) << "run " << i + 1;
        if (!deviceId.empty())
        {
            EXPECT_EQ(logs[i].find(deviceId), std::string::npos) << "run " << i + 1;
        }
    }
}
