// The cloud event dispatcher on a scheduler that runs its jobs when the test says so and a clock
// the test sets: when blocks fill, flush, change group, wait for the timer and drop events; and the
// block files on disk against an independent Python reader and writer of their format.
#include "WebTestSupport.h"
#include "Web/Tests/WWWTestSupport.h"

#include "Web/Cloud/CloudEventDispatcher.h"
#include "Web/Cloud/CloudTime.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class ManualScheduler : public CloudJobScheduler
{
public:
    void ScheduleJob(JobFunction job, void* a, void* b) override { m_Jobs.push_back({job, a, b}); }
    void RunAll()
    {
        while (!m_Jobs.empty())
        {
            Job job = m_Jobs.front();
            m_Jobs.pop_front();
            job.function(job.a, job.b);
        }
    }
    size_t Pending() const { return m_Jobs.size(); }

private:
    struct Job
    {
        JobFunction function;
        void* a;
        void* b;
    };
    std::deque<Job> m_Jobs;
};

uint64_t gNowMs = 0;
uint64_t FakeNow() { return gNowMs; }

// What the uploader would see: each flushed block's events (texts) at the moment of the flush.
class RecordingListener : public CloudBlockListener
{
public:
    void OnBlockStarted(CloudEventBlock& block) override { started.push_back(block.index); }
    void OnBlockFlushed(CloudEventBlock& block) override
    {
        std::vector<std::string> texts;
        for (CloudQueuedEvent* event : block.events)
            texts.push_back(event->text.c_str());
        flushed.push_back(texts);
        names.push_back(block.name.c_str());
    }
    std::vector<int> started;
    std::vector<std::vector<std::string>> flushed;
    std::vector<std::string> names;
};

class CloudDispatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNowMs = 1700000000000ull;
        SetUnixTimeSource(FakeNow);
        root = WebTestFolder() + "/archive-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        ASSERT_TRUE(dispatcher.Initialize(root.c_str(), &scheduler));
        dispatcher.SetListener(&listener);
    }
    void TearDown() override
    {
        dispatcher.Shutdown();
        SetUnixTimeSource(nullptr);
    }
    void Queue(const std::string& text, const std::string& group = "", uint32_t flags = 0)
    {
        CloudQueuedEvent* event = CloudQueuedEvent::Create(text.c_str(), group.c_str(), flags);
        EXPECT_TRUE(dispatcher.QueueEvent(event));
        event->Release();
    }
    std::string root;
    ManualScheduler scheduler;
    RecordingListener listener;
    CloudEventDispatcher dispatcher;
};

using Texts = std::vector<std::string>;
} // namespace

TEST_F(CloudDispatcher, StatesRefuseWhatTheyDoNotAllow)
{
    CloudEventDispatcher fresh;
    EXPECT_FALSE(fresh.Start("h", 3, 10));
    EXPECT_FALSE(fresh.FlushCurrent());
    EXPECT_FALSE(dispatcher.Initialize(root.c_str(), &scheduler));
    EXPECT_FALSE(dispatcher.Pause(false));
    EXPECT_FALSE(dispatcher.Stop());
    CloudQueuedEvent* event = CloudQueuedEvent::Create("x", "", 0);
    EXPECT_FALSE(dispatcher.QueueEvent(event));
    EXPECT_EQ(event->refCount.load(), 1);
    event->Release();
    EXPECT_TRUE(dispatcher.Start("h", 3, 10));
    EXPECT_EQ(dispatcher.GetState(), CloudEventDispatcher::kRunning);
    EXPECT_TRUE(dispatcher.Start("other", 1, 1));  // already running: nothing changes
    EXPECT_TRUE(dispatcher.Pause(false));
    EXPECT_EQ(dispatcher.GetState(), CloudEventDispatcher::kPausing);
    EXPECT_TRUE(dispatcher.Stop());
    EXPECT_EQ(dispatcher.GetState(), CloudEventDispatcher::kReady);
}

TEST_F(CloudDispatcher, FullBlocksFlushAndTheNextEventOpensANewBlock)
{
    ASSERT_TRUE(dispatcher.Start("header", 3, 100));
    for (const char* text : {"a", "b", "c", "d"})
        Queue(text);
    EXPECT_EQ(scheduler.Pending(), 4u);
    EXPECT_EQ(dispatcher.GetPendingEvents(), 4);
    scheduler.RunAll();
    EXPECT_EQ(dispatcher.GetPendingEvents(), 0);
    ASSERT_EQ(listener.flushed.size(), 1u);
    EXPECT_EQ(listener.flushed[0], (Texts{"a", "b", "c"}));
    // Written before it was handed on; the block is free again (the listener did not take it).
    EXPECT_TRUE(fs::exists(root + "/" + listener.names[0] + "/e"));
    EXPECT_EQ(ReadFileBytes(root + "/" + listener.names[0] + "/e"), "a\nb\nc\n");
    EXPECT_EQ(dispatcher.GetCurrentBlock(), 0);  // "d" went into the first free block: the flushed one
    EXPECT_EQ(dispatcher.GetBlock(0).events.size(), 1u);
    EXPECT_TRUE(dispatcher.IsFlushTimerArmed());
}

TEST_F(CloudDispatcher, FlagsGroupsAndLimits)
{
    // Flag bit 0 flushes at once, even a block of one event.
    ASSERT_TRUE(dispatcher.Start("header", 10, 100));
    Queue("now", "", 1);
    scheduler.RunAll();
    ASSERT_EQ(listener.flushed.size(), 1u);
    EXPECT_EQ(listener.flushed[0], (Texts{"now"}));
    EXPECT_EQ(ReadFileBytes(root + "/" + listener.names[0] + "/e"), "(1)now\n");

    // Flag bit 1 writes the block at once and reports its start.
    Queue("disk", "", 2);
    scheduler.RunAll();
    EXPECT_EQ(listener.started, (std::vector<int>{dispatcher.GetCurrentBlock()}));
    EXPECT_EQ(listener.flushed.size(), 1u);
    const CloudEventBlock& current = dispatcher.GetBlock(dispatcher.GetCurrentBlock());
    EXPECT_EQ(ReadFileBytes(root + "/" + current.name.c_str() + "/e"), "(2)disk\n");
    EXPECT_FALSE(current.dirty);

    // Another group flushes the open block; the b events share the next.
    Queue("a1", "a");
    Queue("b1", "b");
    Queue("b2", "b");
    dispatcher.FlushCurrent();
    scheduler.RunAll();
    ASSERT_EQ(listener.flushed.size(), 3u);
    EXPECT_EQ(listener.flushed[1], (Texts{"disk", "a1"}));
    EXPECT_EQ(listener.flushed[2], (Texts{"b1", "b2"}));
    EXPECT_EQ(ReadFileBytes(root + "/" + listener.names[2] + "/g"), "b");
    EXPECT_FALSE(fs::exists(root + "/" + listener.names[0] + "/g"));
}

TEST_F(CloudDispatcher, WithoutRoomEveryEventIsABlockOrIsDropped)
{
    ASSERT_TRUE(dispatcher.Start("header", 0, 100));
    Queue("one");
    Queue("two");
    scheduler.RunAll();
    ASSERT_EQ(listener.flushed.size(), 2u);
    EXPECT_EQ(listener.flushed[0], (Texts{"one"}));
    EXPECT_EQ(listener.flushed[1], (Texts{"two"}));

    // All four blocks held (as the uploader holds them): the event is dropped, the others stay.
    for (int i = 0; i < 4; ++i)
        dispatcher.GetBlock(i).inUse = true;
    CloudQueuedEvent* dropped = CloudQueuedEvent::Create("dropped", "", 0);
    EXPECT_TRUE(dispatcher.QueueEvent(dropped));
    scheduler.RunAll();
    EXPECT_EQ(dropped->refCount.load(), 1);  // only the test's own reference is left
    dropped->Release();
    EXPECT_EQ(listener.flushed.size(), 2u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(dispatcher.GetBlock(i).events.empty());
    for (int i = 0; i < 4; ++i)
        dispatcher.GetBlock(i).Reset();
}

TEST_F(CloudDispatcher, TheTimerFlushesAfterTheIntervalSeenByTheMainThread)
{
    ASSERT_TRUE(dispatcher.Start("header", 10, 5));
    Queue("waits");
    scheduler.RunAll();
    EXPECT_TRUE(dispatcher.IsFlushTimerArmed());
    gNowMs += 60000;  // time passes before the first frame sees the key: it does not count
    dispatcher.TimerTick();
    gNowMs += 4000;
    dispatcher.TimerTick();
    scheduler.RunAll();
    EXPECT_TRUE(listener.flushed.empty());
    gNowMs += 1000;
    dispatcher.TimerTick();
    EXPECT_FALSE(dispatcher.IsFlushTimerArmed());
    EXPECT_TRUE(listener.flushed.empty());  // the flush is a worker job
    scheduler.RunAll();
    ASSERT_EQ(listener.flushed.size(), 1u);
    EXPECT_EQ(listener.flushed[0], (Texts{"waits"}));

    // Pausing: no timer, but events are taken and full blocks flushed.
    ASSERT_TRUE(dispatcher.Pause(false));
    Queue("p1");
    scheduler.RunAll();
    gNowMs += 100000;
    dispatcher.TimerTick();
    scheduler.RunAll();
    EXPECT_EQ(listener.flushed.size(), 1u);
    // Stopped with the block open and nothing pending: flushed on the caller's thread, not reported.
    EXPECT_TRUE(dispatcher.Stop());
    EXPECT_EQ(listener.flushed.size(), 1u);
    EXPECT_EQ(dispatcher.GetCurrentBlock(), CloudEventDispatcher::kBlockCount);
}

TEST(CloudBlockIds, SecondsTimesOneHundredThousandPlusTheWrappingCounter)
{
    gNowMs = 1234567000ull;
    SetUnixTimeSource(FakeNow);
    CloudEventBlock first, second;
    first.AssignId();
    second.AssignId();
    EXPECT_EQ(first.createdAt, 1234567u);
    EXPECT_EQ(first.blockId / 100000u, 1234567u);
    EXPECT_EQ(uint16_t(second.sequence - first.sequence), 1u);
    EXPECT_NE(first.blockId % 100000u, second.blockId % 100000u);
    for (int i = 0; i < 65536; ++i)
        second.AssignId();
    EXPECT_EQ(uint16_t(second.sequence - first.sequence), 1u);  // wrapped once around 65,536
    SetUnixTimeSource(nullptr);
}

namespace
{
// Python: reads a block folder as the format says (lines, "(%u)" prefix, "s", "g") and writes one.
const char* const kPythonBlockTool = R"PY(
import os, re, sys
def read(folder):
    out = []
    with open(os.path.join(folder, 'e'), 'rb') as f:
        data = f.read()
    lines = data.split(b'\n')[:-1]  # a last line without its line feed is dropped
    for line in lines:
        if not line:
            continue
        m = re.match(rb'\((\d+)\)', line)
        if line.startswith(b'(') and b')' in line and m:
            out.append('%d|%s' % (int(m.group(1)), line[line.index(b')') + 1:].decode()))
        else:
            out.append('0|%s' % line.decode())
    s = open(os.path.join(folder, 's'), 'rb').read().decode()
    g = open(os.path.join(folder, 'g'), 'rb').read().decode() if os.path.exists(os.path.join(folder, 'g')) else ''
    print(';'.join(out) + '#' + s + '#' + g, end='')
if sys.argv[1] == 'read':
    read(sys.argv[2])
else:
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'e'), 'wb') as f:
        f.write(b'plain\n(1)flagged\n(x)y\n(open\n(5)\n\n(2)two\nunterminated')
    open(os.path.join(folder, 's'), 'wb').write(b'{"common":1}')
    open(os.path.join(folder, 'g'), 'wb').write(b'grp')
)PY";

std::string PythonBlock(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {QORVA_PYTHON3, "-c", kPythonBlockTool};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    RunProgram(command, &output);
    return output;
}
} // namespace

TEST_F(CloudDispatcher, BlockFilesAgreeWithAnIndependentReaderAndWriter)
{
    CloudEventBlock& block = dispatcher.GetBlock(0);
    block.header = "{\"common\":1}";
    block.groupKey = "grp";
    for (auto [text, flags] : std::vector<std::pair<const char*, uint32_t>>{{"a", 0}, {"b", 1}, {"c", 2}})
    {
        CloudQueuedEvent* event = CloudQueuedEvent::Create(text, "", flags);
        block.Add(event);
        event->Release();
    }
    ASSERT_TRUE(block.WriteToDisk());
    // "<id>.<8 lower-case hex digits>", and a different header gives a different name.
    const std::string folderName = block.name.c_str();
    const size_t dot = folderName.find('.');
    ASSERT_NE(dot, std::string::npos);
    EXPECT_EQ(folderName.substr(0, dot), std::to_string(block.blockId));
    EXPECT_EQ(folderName.size(), dot + 9);
    EXPECT_EQ(folderName.find_first_not_of("0123456789abcdef", dot + 1), std::string::npos);
    EXPECT_NE(CloudEventBlock::MakeFolderName(block.blockId, "{\"common\":2}"), block.name);
    EXPECT_EQ(PythonBlock({"read", root + "/" + block.name.c_str()}), "0|a;1|b;2|c#{\"common\":1}#grp");
    // Written again with fewer events: exactly the remaining lines.
    block.RemoveFirst(2);
    ASSERT_TRUE(block.WriteToDisk());
    EXPECT_EQ(ReadFileBytes(root + "/" + block.name.c_str() + "/e"), "(2)c\n");
    block.Reset();

    // Python writes a folder of id t * 100000 + 12; the block loads what the format says.
    const std::string name = "1700000000" "00012.0000abcd";
    PythonBlock({"write", root + "/" + name});
    CloudEventBlock& loaded = dispatcher.GetBlock(1);
    char buffer[7];  // small pieces: lines cross piece borders
    ASSERT_TRUE(loaded.LoadFromDisk(name.c_str(), buffer, sizeof(buffer)));
    EXPECT_EQ(loaded.createdAt, 1700000000u);
    EXPECT_EQ(loaded.sequence, 12u);
    std::vector<std::string> seen;
    for (CloudQueuedEvent* event : loaded.events)
        seen.push_back(std::to_string(event->flags) + "|" + event->text.c_str());
    EXPECT_EQ(seen, (std::vector<std::string>{"0|plain", "1|flagged", "0|(x)y", "0|(open", "5|", "2|two"}));
    EXPECT_EQ(loaded.flaggedCount, 2u);  // flags 1 and 5 have bit 0
    EXPECT_EQ(std::string(loaded.header.c_str()), "{\"common\":1}");
    EXPECT_EQ(std::string(loaded.groupKey.c_str()), "grp");
    EXPECT_FALSE(loaded.dirty);

    // The delete marker and the folder's removal.
    EXPECT_FALSE(loaded.HasDeleteMarker(name.c_str()));
    loaded.WriteDeleteMarker(name.c_str());
    EXPECT_TRUE(loaded.HasDeleteMarker(name.c_str()));
    EXPECT_TRUE(loaded.DeleteFolder(name.c_str()));
    EXPECT_FALSE(fs::exists(root + "/" + name));
    loaded.Reset();
}
