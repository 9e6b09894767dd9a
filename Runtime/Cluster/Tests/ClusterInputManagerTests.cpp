// The cluster input manager: its stored form through every reader and writer against an
// independent Python writer (and its type tree), the 33-byte run-time state per input, the remote
// registry's sharing and defaults, inputs read from the Python VRPN server through the per-frame
// hook, and the add and edit rules with their console lines.
#include "Cluster/ClusterInputManager.h"
#include "Cluster/ClusterInputModule.h"
#include "Cluster/VRPNConnection.h"
#include "ClusterTestSupport.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "GameManagers/BuildSettings.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TypeTree.h"
#include "VRPNTestServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Two lowercase digits per byte. Comparing text instead of arrays lets a failed expectation print
// both forms readably.
std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    std::string out;
    // Two digits and the terminating zero that snprintf writes.
    char pair[3];
    for (uint8_t b : bytes)
    {
        snprintf(pair, sizeof(pair), "%02x", b);
        out += pair;
    }
    return out;
}

// The inverse of Hex: "0aff" gives the bytes 10 and 255. An odd last digit is ignored, and text
// that is not hexadecimal makes std::stoul throw.
dynamic_array<uint8_t> FromHex(const std::string& hex)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs the script with the byte order and five arguments per input and returns the hex text it
// prints. The result is empty if the pipe cannot be opened or nothing is printed.
std::string PythonWriter(const char* order, const std::vector<ClusterInput>& inputs)
{
    std::string command = std::string(QORVA_PYTHON3) + " '" + QORVA_CLUSTER_TEST_DATA + "/cluster_input_writer.py' " + order;
    // The quotes keep an empty string as an argument of its own; without them the later fields
    // would move up. A name that itself contains a single quote would break the command.
    for (const ClusterInput& i : inputs)
        command += " '" + std::string(i.m_Name.c_str()) + "' '" + i.m_DeviceName.c_str() + "' '" + i.m_ServerUrl.c_str() + "' " +
                   std::to_string(i.m_Index) + " " + std::to_string(i.m_Type);
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        // fgets returns at most 4095 characters at a time, so a longer line is put together from
        // several pieces.
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    // Hex produces no line end, so the script's must go before the comparison.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Serialises the manager with the given writer type and returns the bytes as hex. The flags must
// suit the type: the byte-swapping writer is used with kTransferSwapBytes, the other with 0.
template<class Writer>
std::string Write(ClusterInputManager& manager, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    Writer writer;
    writer.Init(flags, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    manager.Transfer(writer);
    // The cached writer has to finish before the bytes are looked at.
    EXPECT_TRUE(writer.GetCachedWriter().FinishWriting());
    return Hex(bytes);
}

// Gives each test a fresh object system and destroys the managers made through Make, even when an
// assertion ends the test early.
class ClusterInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpClusterObjectSystem();
        // A short interval keeps tests that wait for a connection quick. The setting is static and
        // would outlast the test, so TearDown puts 1.0 back.
        VRPNConnection::SetRetryInterval(0.01);
    }
    void TearDown() override
    {
        // Some tests have already destroyed the registry themselves; this covers those that have
        // not or that stopped early.
        DestroyVRPNRemoteRegistry();
        VRPNConnection::SetRetryInterval(1.0);
        // The context must let go of the manager before the loop deletes it.
        SetManagerInContext(kClusterInputManager, nullptr);
        for (ClusterInputManager* m : made)
            DestroySingleObject(m);
    }
    // The fixture keeps ownership; a test must not destroy the returned manager.
    ClusterInputManager* Make()
    {
        made.push_back(NewObject<ClusterInputManager>());
        made.back()->Reset();
        return made.back();
    }
    std::vector<ClusterInputManager*> made;
};
}  // namespace

TEST_F(ClusterInputTest, TheStoredFormThroughEveryReaderAndWriterIsThePythonWriters)
{
    // The third input has empty strings and a name of four characters in six UTF-8 bytes, so a
    // length counted in characters instead of bytes would show.
    std::vector<ClusterInput> inputs = {ClusterInput("wand-x", "Wand", "127.0.0.1:3883", 2, kClusterInputAxis),
                                        ClusterInput("head", "Tracker0", "tcp://rig:4000", 31, kClusterInputTracker),
                                        ClusterInput("t\xc3\xa9l\xc3\xa9", "", "", 0, kClusterInputCustom)};
    // The empty list is tested too: it must still write a form that reads back as no inputs.
    for (const std::vector<ClusterInput>& list : {std::vector<ClusterInput>(), inputs})
    {
        ClusterInputManager* manager = Make();
        manager->GetInputs() = list;
        const std::string little = PythonWriter("little", list), big = PythonWriter("big", list);
        // If the script did not run, stop here instead of reporting every comparison below as a
        // serialisation failure.
        ASSERT_FALSE(little.empty());
        EXPECT_EQ(Write<StreamedBinaryWrite<false> >(*manager, 0), little);
        EXPECT_EQ(Write<StreamedBinaryWrite<true> >(*manager, kTransferSwapBytes), big);

        // Reader 0 takes the little-endian form, reader 1 the big-endian form with swapping, and
        // reader 2 the little-endian form guided by a type tree. The number is printed with a
        // failed comparison.
        for (int reader = 0; reader < 3; ++reader)
        {
            ClusterInputManager* copy = Make();
            const dynamic_array<uint8_t> data = FromHex(reader == 1 ? big : little);
            MemoryStreamReader provider(data);
            if (reader == 0)
            {
                StreamedBinaryRead<false> read;
                read.Init(0).BeginRead(&provider, 0, data.size());
                copy->VirtualRedirectTransfer(read);
                // The end position equals the data size only if the reader consumed exactly what
                // was written, with nothing left over.
                EXPECT_EQ(data.size(), read.GetCachedReader().EndRead());
            }
            else if (reader == 1)
            {
                StreamedBinaryRead<true> read;
                read.Init(kTransferSwapBytes).BeginRead(&provider, 0, data.size());
                copy->Transfer(read);
                EXPECT_EQ(data.size(), read.GetCachedReader().EndRead());
            }
            else
            {
                TypeTree tree(kMemTempAlloc);
                // The tree comes from the same class that is read, so the stored and the current
                // layout agree and no field needs converting.
                GenerateTypeTree(*copy, tree, 0);
                SafeBinaryRead read;
                read.Init(tree.Root(), 0, data.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, data.size());
                copy->VirtualRedirectTransfer(read);
                read.GetCachedReader().EndRead();
            }
            // An assertion rather than an expectation, because the loop below indexes the copy
            // with the original's size.
            ASSERT_EQ(copy->GetInputs().size(), list.size()) << reader;
            for (size_t i = 0; i < list.size(); ++i)
            {
                const ClusterInput& a = copy->GetInputs()[i];
                EXPECT_EQ(a.m_Name, list[i].m_Name) << reader;
                EXPECT_EQ(a.m_DeviceName, list[i].m_DeviceName) << reader;
                EXPECT_EQ(a.m_ServerUrl, list[i].m_ServerUrl) << reader;
                EXPECT_EQ(a.m_Index, list[i].m_Index) << reader;
                EXPECT_EQ(a.m_Type, list[i].m_Type) << reader;
                // Values are not stored: a read input starts at its creation values.
                EXPECT_TRUE(a.IsKeyOutOfDate());
                EXPECT_EQ(a.GetTrackerRotation().w, 1.0f);
            }
        }
    }

    // The type tree: the list of "ClusterInput" with its five fields in the stored order.
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*Make(), tree, 0);
    TypeTreeIterator list = tree.Root().FirstChild();
    ASSERT_FALSE(list.IsNull());
    EXPECT_EQ(std::string(list.Name()) + ":" + list.Type(), "m_Inputs:vector");
    TypeTreeIterator array = list.FirstChild();
    ASSERT_FALSE(array.IsNull());
    // The array node's first child is passed over; the second describes one element.
    TypeTreeIterator data = array.FirstChild().Next();
    ASSERT_FALSE(data.IsNull());
    EXPECT_EQ(std::string(data.Name()) + ":" + data.Type(), "data:ClusterInput");
    std::string fields;
    for (TypeTreeIterator child = data.FirstChild(); !child.IsNull(); child = child.Next())
        fields += std::string(child.Name()) + ":" + child.Type() + " ";
    // The comparison covers order as well as names and types. The loop adds a space after each
    // field, hence the one at the end.
    EXPECT_EQ(fields, "m_Name:string m_DeviceName:string m_ServerUrl:string m_Index:int m_Type:int ");
}

// One input takes 1 byte for the button, 4 for the axis, 12 for the position and 16 for the
// rotation: 33 bytes, or 66 for two.
TEST_F(ClusterInputTest, TheRunTimeStateIs33BytesPerInputSerializedThenAdded)
{
    ClusterInputManager* manager = Make();
    manager->GetInputs() = {ClusterInput("a", "", "", 0, kClusterInputCustom)};
    // One input is in the stored list and one is added at run time, so the bytes also show which
    // list comes first.
    ASSERT_TRUE(manager->AddInput("b", "", "", 0, kClusterInputCustom));
    ClusterInput* a = manager->FindInput("a");
    ClusterInput* b = manager->FindInput("b");
    a->SetButton(true);
    a->SetAxis(0.5f);
    b->SetTrackerPosition(Vector3f(1.0f, 2.0f, 3.0f));
    b->SetTrackerRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter provider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
    manager->VirtualTransferState(writer);
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    ASSERT_EQ(bytes.size(), 66u);
    // Input a: button 1, axis 0.5, position zero, identity rotation.
    const float aValues[8] = {0.5f, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(bytes[0], 1);
    // The floats start at the odd offset 1, so they are compared as raw memory instead of being
    // read through a float pointer.
    EXPECT_EQ(memcmp(bytes.data() + 1, aValues, 32), 0);
    const float bValues[8] = {0, 1, 2, 3, 0, 0.6f, 0, 0.8f};
    // The second input starts at byte 33 and its floats at byte 34.
    EXPECT_EQ(bytes[33], 0);
    EXPECT_EQ(memcmp(bytes.data() + 34, bValues, 32), 0);

    // A slave with the same inputs reads them back.
    ClusterInputManager* slave = Make();
    slave->GetInputs() = {ClusterInput("a", "", "", 0, kClusterInputCustom)};
    // The state carries no names or counts, since the 66 bytes are all values. The reading side
    // must therefore hold the same inputs in the same order.
    ASSERT_TRUE(slave->AddInput("b", "", "", 0, kClusterInputCustom));
    MemoryStreamReader source(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&source, 0, bytes.size());
    slave->VirtualTransferState(reader);
    // The reader must use up all 66 bytes, or the two sides would disagree about the layout.
    EXPECT_EQ(reader.GetCachedReader().EndRead(), 66u);
    EXPECT_TRUE(slave->FindInput("a")->GetButton());
    EXPECT_EQ(slave->FindInput("a")->GetAxis(), 0.5f);
    EXPECT_EQ(slave->FindInput("b")->GetTrackerPosition().z, 3.0f);
    // An exact comparison is right here: the bits are copied and nothing is calculated.
    EXPECT_EQ(slave->FindInput("b")->GetTrackerRotation().y, 0.6f);
}

TEST_F(ClusterInputTest, RemotesAreSharedByKeyAndMissingOnesReadTheDefaults)
{
    // Made directly, since this test does not go through the graphics callback.
    CreateVRPNRemoteRegistry();
    ClusterInputManager* manager = Make();
    // An empty server never makes a remote; two inputs of one device and type share one remote even
    // with different servers; index 32 reads the default.
    manager->GetInputs() = {ClusterInput("none", "Dev", "", 0, kClusterInputButton),
                            ClusterInput("one", "Dev", "127.0.0.1:1", 0, kClusterInputAxis),
                            ClusterInput("two", "Dev", "127.0.0.1:2", 31, kClusterInputAxis),
                            ClusterInput("far", "Dev", "127.0.0.1:1", 32, kClusterInputTracker)};
    // The remotes are created during the update, not when the inputs are set.
    manager->UpdateInputs();
    // Four inputs but two remotes: "none" has no server, and "one" and "two" have the same key.
    EXPECT_EQ(GetVRPNRemoteCount(), 2u);  // "axisDev" and "trackerDev"
    EXPECT_EQ(manager->FindInput("one")->GetRemoteKey(), "axisDev");
    EXPECT_EQ(manager->FindInput("far")->GetRemoteKey(), "trackerDev");
    EXPECT_FALSE(manager->FindInput("none")->GetButton());
    EXPECT_EQ(manager->FindInput("two")->GetAxis(), 0.0f);
    EXPECT_EQ(manager->FindInput("far")->GetTrackerRotation().w, 1.0f);
    // "two" uses the remote that "one" made, so its own server is not contacted. The tracker
    // remote names the same server as "one" and shares that connection.
    EXPECT_EQ(VRPNConnection::GetOpenConnectionCount(), 1u);  // the first input's server
    // A remote that exists is not enough: the check is about a connection that is up. A name
    // without an input gives the same answer.
    EXPECT_FALSE(manager->CheckConnectionToServer("one"));
    EXPECT_FALSE(manager->CheckConnectionToServer("missing"));

    // Without a registry nothing is made and nothing read.
    DestroyVRPNRemoteRegistry();
    // The registry's remotes held the connection, so it closes with them.
    EXPECT_EQ(VRPNConnection::GetOpenConnectionCount(), 0u);
    manager->UpdateInputs();
    EXPECT_EQ(GetVRPNRemoteCount(), 0u);
}

TEST_F(ClusterInputTest, TheHookReadsTheServersDevicesIntoTheInputs)
{
    VRPNTestServer server;
    // Port 0 would mean that the server did not start, and the waits below could not succeed.
    ASSERT_GT(server.Port(), 0);
    const QorvaStr url = server.Url().c_str();
    ClusterInputManager* manager = Make();
    SetManagerInContext(kClusterInputManager, manager);
    manager->GetInputs() = {ClusterInput("stick", "Wand", url, 31, kClusterInputAxis),
                            ClusterInput("beyond", "Wand", url, 32, kClusterInputAxis),
                            ClusterInput("fire", "Wand", url, 3, kClusterInputButton)};
    // Added inputs are updated by the hook in the same way as the stored ones, which "moved"
    // checks.
    ASSERT_TRUE(manager->AddInput("moved", "Wand", url, 0, kClusterInputAxis));
    ASSERT_TRUE(manager->AddInput("never", "", "", 0, kClusterInputCustom));

    // The graphics-initialised callback installs slot 1 only with cluster rendering on.
    BuildSettings* settings = NewObject<BuildSettings>();
    settings->Reset();
    SetManagerInContext(kBuildSettings, settings);
    // After Reset cluster rendering is off, so this call must change nothing; the second call,
    // with the setting on, installs the hook.
    ClusterInputGraphicsInitialized();
    EXPECT_EQ(gPlayerLoopCallbacks.clusterInput, nullptr);
    EXPECT_FALSE(HasVRPNRemoteRegistry());
    settings->hasClusterRendering = true;
    ClusterInputGraphicsInitialized();
    EXPECT_EQ(gPlayerLoopCallbacks.clusterInput, &ClusterInputUpdateHook);

    // The test runs the installed hook as the player loop would. Connecting and receiving advance
    // only while frames run, so the waits and server commands below are given this function.
    auto frame = [] { gPlayerLoopCallbacks.clusterInput(); };
    ASSERT_TRUE(PumpUntil(frame, [&] { return manager->CheckConnectionToServer("stick"); }));
    EXPECT_FALSE(manager->CheckConnectionToServer("never"));
    std::string values;
    // Channel n gets n + 1: channel 0 reads 1 and channel 31 reads 32. Channel 32 is sent as 33,
    // but "beyond" must still read 0.
    for (int i = 0; i < 40; ++i)
        values += " " + std::to_string(i + 1);
    ASSERT_TRUE(server.Command("analog Wand" + values, frame));
    ASSERT_TRUE(server.Command("button Wand 3 1", frame));
    // The button is sent after the analog values, so once it has arrived the axes can be checked
    // without another wait.
    ASSERT_TRUE(PumpUntil(frame, [&] { return manager->FindInput("fire")->GetButton(); }));
    EXPECT_EQ(manager->FindInput("stick")->GetAxis(), 32.0f);
    EXPECT_EQ(manager->FindInput("beyond")->GetAxis(), 0.0f);
    EXPECT_EQ(manager->FindInput("moved")->GetAxis(), 1.0f);

    // Editing an axis into a tracker makes the next update read the "tracker" remote of the device.
    ASSERT_TRUE(manager->EditInput("moved", "Wand", url, 1, kClusterInputTracker));
    // Sensor 1, position 4 5 6, rotation 0 0 1 0. The sensor is the index that the edit above gave
    // the input.
    ASSERT_TRUE(server.Command("tracker Wand 1 4 5 6 0 0 1 0", frame));
    ASSERT_TRUE(PumpUntil(frame, [&] { return manager->FindInput("moved")->GetTrackerPosition().x == 4.0f; }));
    EXPECT_EQ(manager->FindInput("moved")->GetRemoteKey(), "trackerWand");
    EXPECT_EQ(manager->FindInput("moved")->GetTrackerRotation().z, 1.0f);
    // The old value stays in the axis.
    EXPECT_EQ(manager->FindInput("moved")->GetAxis(), 1.0f);

    // Cleanup must undo both effects of the graphics callback, the hook and the registry.
    CleanupClusterInputModule();
    EXPECT_EQ(gPlayerLoopCallbacks.clusterInput, nullptr);
    EXPECT_FALSE(HasVRPNRemoteRegistry());
    // The settings were not made through the fixture, so the test takes them out of the context
    // and destroys them itself.
    SetManagerInContext(kBuildSettings, nullptr);
    DestroySingleObject(settings);
}

TEST_F(ClusterInputTest, AddAndEditRulesWithTheirConsoleLines)
{
    ClusterInputManager* manager = Make();
    manager->GetInputs() = {ClusterInput("saved", "Dev", "", 0, kClusterInputAxis)};
    // The cases run in order on one manager and build on each other: the first adds "extra", the
    // second needs it to be there already, and the last edits it.
    struct Case
    {
        bool edit;
        const char* name;
        bool result;
        const char* line;
    } cases[] = {
        {false, "extra", true, ""},
        {false, "extra", false,
         "Cluster Input : Cannot add input extra. It was added before. Use EditInput if you like to edit added input.\n"},
        {false, "saved", false,
         "Cluster Input : Cannot add input saved. It existed in serialized Cluster Input. Check Project Settings > Cluster Input.\n"},
        {true, "saved", false,
         "Cluster Input : Cannot Edit input saved. It existed in serialized Cluster Input. Edit at Project Settings > Cluster "
         "Input.\n"},
        {true, "ghost", false, "Cluster Input : Cannot find input ghost. Use AddInput if you like to add a new input entry.\n"},
        {true, "extra", true, ""},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that a line is matched to the call that printed it.
        // Success must print nothing.
        OutputCapture console;
        // The edit passes other values than the add, so the checks at the end can tell that all
        // four device fields were replaced.
        const bool result = c.edit ? manager->EditInput(c.name, "Other", "host:1", 5, kClusterInputButton)
                                   : manager->AddInput(c.name, "Dev", "", 1, kClusterInputCustom);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(console.Stop(), c.line) << c.name;
    }
    // Adding a serialized input's name fails with the serialized message even when the added list holds
    // that name too.
    manager->GetAddedInputs().push_back(ClusterInput("saved", "", "", 0, kClusterInputCustom));
    OutputCapture console;
    EXPECT_FALSE(manager->AddInput("saved", "", "", 0, kClusterInputCustom));
    EXPECT_NE(console.Stop().find("It existed in serialized Cluster Input"), std::string::npos);
    // The edit replaced the device fields and left the values; a search is by exact name.
    ClusterInput* extra = manager->FindInput("extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->m_DeviceName, "Other");
    EXPECT_EQ(extra->m_ServerUrl, "host:1");
    EXPECT_EQ(extra->m_Index, 5);
    EXPECT_EQ(extra->m_Type, kClusterInputButton);
    // The type and device form the remote's key, so an edit must mark it as old; the next update
    // then finds the right remote.
    EXPECT_TRUE(extra->IsKeyOutOfDate());
    // Neither a different case nor a prefix of the name counts as a match.
    EXPECT_EQ(manager->FindInput("Extra"), nullptr);
    EXPECT_EQ(manager->FindInput("extr"), nullptr);
    // "extra" and the "saved" entry that was put in directly; the refused calls added nothing.
    EXPECT_EQ(manager->GetAddedInputs().size(), 2u);
    // Both lists now hold "saved", and the stored one must be found first.
    EXPECT_EQ(manager->FindInput("saved"), &manager->GetInputs()[0]);
}
