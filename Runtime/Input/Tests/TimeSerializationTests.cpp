// The time manager's stored fields through every back end its class registers, and its state
// record, against golden bytes written independently by Tests/Data/make_time_golden.py.

#include "TimeTestSupport.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
dynamic_array<uint8_t> Golden(const char* name) { return storedobject::ReadGolden("Runtime/Input/Tests/Data/", name); }

std::vector<uint8_t> PlainTimeBytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

// Write names its back end explicitly, and that fixes the parameter type of the function pointer.
// Passing the bare template name Redirect or State is therefore enough: the compiler picks the
// instantiation that matches Writer.
template<class Writer>
dynamic_array<uint8_t> Write(void (*write)(Writer&, TimeManager&), TimeManager& time)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    write(writer, time);
    // Finishing comes before the bytes are compared. The check is non-fatal, so a failed finish is
    // reported and the caller still compares whatever was written.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return bytes;
}

// The return value is what EndRead reports. Callers compare it with the size of the stored record,
// so a transfer that reads too little or too much fails even when the fields look right.
template<class Reader>
size_t Read(void (*read)(Reader&, TimeManager&), const dynamic_array<uint8_t>& bytes, TimeManager& time)
{
    MemoryStreamReader provider(bytes);
    Reader reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    read(reader, time);
    return reader.GetCachedReader().EndRead();
}

// Through the object's transfer entry points, as the persistent manager calls them.
template<class Backend>
void Redirect(Backend& backend, TimeManager& time)
{
    time.VirtualRedirectTransfer(backend);
}

template<class Backend>
void State(Backend& backend, TimeManager& time)
{
    time.VirtualTransferState(backend);
}

// Exact comparison works because the stored bytes are the floats themselves. 0.0125 has no exact
// binary form, but the same literal rounds to the same float on both sides.
void ExpectGoldenFields(TimeManager& time)
{
    EXPECT_EQ(0.0125f, time.GetFixedDeltaTime());
    EXPECT_EQ(0.25f, time.GetMaximumDeltaTime());
    EXPECT_EQ(1.5f, time.GetTimeScale());
}

// The clock stands at 5.0 before a test makes its manager, and the state record test relies on
// that number for its realtime check.
class TimeSerialization : public ::testing::Test
{
protected:
    void SetUp() override { ScriptedClock::Install(5.0); }
    void TearDown() override { ScriptedClock::Uninstall(); }
};
}  // namespace

TEST_F(TimeSerialization, TypeTreeEqualsTheIndependentEncoding)
{
    ScopedTimeManager time;
    TypeTree tree;
    GenerateTypeTree(*time, tree, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    // The arguments 9 and false must match those given to ReadStored in the safe reader test,
    // which parses this same golden file.
    tree.WriteStored(stored, 9, false);
    EXPECT_EQ(PlainTimeBytes(Golden("time_typetree.bin")), PlainTimeBytes(stored));
}

TEST_F(TimeSerialization, StreamedWriteEqualsTheIndependentEncoding)
{
    ScopedTimeManager time;
    // These are the three values ExpectGoldenFields checks, so the write test and the read tests
    // share one golden file.
    time->SetFixedDeltaTime(0.0125f);
    time->SetMaximumDeltaTime(0.25f);
    time->SetTimeScale(1.5f);
    EXPECT_EQ(PlainTimeBytes(Golden("time_fields_le.bin")), PlainTimeBytes(Write<StreamedBinaryWrite<false> >(Redirect, *time)));
}

TEST_F(TimeSerialization, StreamedReadsInBothByteOrders)
{
    {
        ScopedTimeManager time;
        // Three stored floats of four bytes each make the 12 bytes. Each byte order gets a manager
        // of its own, so the second read cannot pass on values left by the first.
        EXPECT_EQ(12u, Read<StreamedBinaryRead<false> >(Redirect, Golden("time_fields_le.bin"), *time));
        ExpectGoldenFields(*time);
    }
    {
        ScopedTimeManager time;
        EXPECT_EQ(12u, Read<StreamedBinaryRead<true> >(Redirect, Golden("time_fields_be.bin"), *time));
        ExpectGoldenFields(*time);
    }
}

// The field-by-name reader takes each stored field; one the stored layout lacks keeps its value.
TEST_F(TimeSerialization, SafeReaderTakesFieldsByNameAndKeepsMissingOnes)
{
    struct Case
    {
        const char* tree;
        const char* data;
        float expectedMaximum;
    };
    // The first layout stores a maximum of 0.25, which replaces the 0.75 set before the read. The
    // second has no such field, so 0.75 must survive.
    const Case cases[] = {
        {"time_typetree.bin", "time_fields_le.bin", 0.25f},
        {"time_typetree_no_max.bin", "time_fields_no_max_le.bin", 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tree);
        const dynamic_array<uint8_t> treeBytes = Golden(c.tree);
        TypeTree tree;
        const uint8_t* cursor = treeBytes.data();
        ASSERT_TRUE(tree.ReadStored(cursor, treeBytes.data() + treeBytes.size(), 9, false));
        const dynamic_array<uint8_t> data = Golden(c.data);

        ScopedTimeManager time;
        // Differs from the stored 0.25, so the result shows whether the field was read or kept.
        time->SetMaximumDeltaTime(0.75f);
        MemoryStreamReader provider(data);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
        time->VirtualRedirectTransfer(reader);
        // The data must be consumed to its end for both layouts, including the one with a field
        // fewer.
        EXPECT_EQ(data.size(), reader.GetCachedReader().EndRead());
        EXPECT_EQ(0.0125f, time->GetFixedDeltaTime());
        EXPECT_EQ(c.expectedMaximum, time->GetMaximumDeltaTime());
        EXPECT_EQ(1.5f, time->GetTimeScale());
    }
}

TEST_F(TimeSerialization, StateRecordReadsAndWritesTheGoldenBytes)
{
    const dynamic_array<uint8_t> golden = Golden("time_state.bin");
    // Fatal on purpose: with another record size, none of the values below would mean anything.
    ASSERT_EQ(size_t(TimeManager::kStateRecordSize), golden.size());
    ScopedTimeManager time;
    EXPECT_EQ(golden.size(), Read<StreamedBinaryRead<false> >(State, golden, *time));
    EXPECT_EQ(1234, time->GetFrameCount());
    EXPECT_EQ(1230, time->GetRenderFrameCount());
    EXPECT_EQ(60, time->GetCaptureFramerate());
    EXPECT_EQ(20.5, time->GetUnscaledTime());
    // Like the other numbers in this record, 0.015625 (1/64) is an exact binary fraction, so no
    // comparison here needs a tolerance.
    EXPECT_EQ(0.015625, time->GetUnscaledDeltaTime());
    EXPECT_EQ(2.0f, time->GetTimeScale());
    EXPECT_EQ(0.5f, time->GetMaximumDeltaTime());
    EXPECT_EQ(99.125, time->GetLastFrameStart());
    EXPECT_EQ(8.75, time->GetCurTime());
    EXPECT_EQ(0.25f, time->GetDeltaTime());
    // The inverse agrees with the delta time above: 1 / 0.25 = 4.
    EXPECT_EQ(4.0f, time->GetInvDeltaTime());
    EXPECT_EQ(8.5, time->GetFixedTime());
    EXPECT_EQ(0.0625f, time->GetFixedDeltaTime());
    // Time since the load is the current time less the stored load time: 8.75 - 3.75 = 5.
    EXPECT_EQ(8.75 - 3.75, time->GetTimeSinceLevelLoad());
    // The scripted clock still reads 5.0 while the record's start is 100.25, so the result is
    // -95.25. A negative value is passed on, not clamped to zero.
    EXPECT_EQ(5.0 - 100.25, time->GetRealtimeSinceStartup());
    EXPECT_FALSE(time->IsUsingFixedTimeStep());
    // Written back before Update below, which raises the frame count and would change the bytes.
    EXPECT_EQ(PlainTimeBytes(golden), PlainTimeBytes(Write<StreamedBinaryWrite<false> >(State, *time)));

    // The record's frozen flag: frames are counted, time is kept.
    time->Update();
    EXPECT_EQ(1235, time->GetFrameCount());
    EXPECT_EQ(8.75, time->GetCurTime());
}
