// The ClusterInput and ClusterNetwork bindings called from C# in the hosted runtime (the
// environment of BindingHostedTests.cpp registers the bindings, the cluster modules' among them):
// without the cluster renderer module every call gives its default and changes nothing, without a
// message; with it the getters read any input, the setters change only custom inputs, adding and
// editing follow the manager's rules, and ClusterNetwork answers for the module.
#include "Cluster/ClusterInputManager.h"
#include "ClusterInputModuleBindings.gen.h"
#include "ClusterRendererModuleBindings.gen.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Answers as a node that is not the master, is connected and has index 3. Without a module the
// script reads "network False True -1" and with this one "network False False 3", so the
// connection state and the index prove that the answer came from here; the master flag is False
// both ways.
class StandInClusterRenderer : public IClusterRenderer
{
public:
    void Initialize() override {}
    void SynchronizeFrame() override {}
    bool IsMasterOfCluster() override { return false; }
    bool IsDisconnected() override { return false; }
    void Shutdown() override {}
    int GetNodeIndex() override { return index; }
    void SetNodeIndex(int value) override { index = value; }
    // Starts at 3, apart from both the -1 given without a module and the 7 the script sets, so a
    // skipped getter or setter shows.
    int index = 3;
};

// The console's lines (standard output) while `run` runs.
std::string Console(const std::function<void()>& run)
{
    // Text buffered before the switch must go to the real output first, or it would be captured as
    // if `run` had printed it.
    std::fflush(stdout);
    FILE* file = std::tmpfile();
    const int saved = dup(1);
    dup2(fileno(file), 1);
    run();
    // Flushed while descriptor 1 still points at the temporary file; later, the buffered lines
    // would reach the restored output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // Descriptor 1 was a duplicate sharing this file's position, which the writes left at the end.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

// Puts a manager with a custom input "pad" and an axis input "stick" in the context for one test.
// Both hold values unlike the defaults (0.5 against 0, position 4,5,6 against 0,0,0), so a real
// read can be told from a default answer.
struct ClusterManagerScope
{
    ClusterManagerScope()
    {
        manager = NewObject<ClusterInputManager>();
        manager->Reset();
        manager->GetInputs() = {ClusterInput("pad", "", "", 0, kClusterInputCustom), ClusterInput("stick", "Dev", "", 0, kClusterInputAxis)};
        for (ClusterInput& input : manager->GetInputs())
        {
            // The native setter takes the value for the axis input too; only the script's call
            // leaves "stick" alone.
            input.SetAxis(0.5f);
            input.SetTrackerPosition(Vector3f(4.0f, 5.0f, 6.0f));
        }
        SetManagerInContext(kClusterInputManager, manager);
    }
    ~ClusterManagerScope()
    {
        // Taken out of the context before it is destroyed, so that the context never points at a
        // freed manager.
        SetManagerInContext(kClusterInputManager, nullptr);
        DestroySingleObject(manager);
    }
    ClusterInputManager* manager;
};
}  // namespace

TEST(ClusterBindings, WithoutTheModuleEveryCallGivesItsDefault)
{
    // The defaults are only given while no module is set, so one left over from another test has
    // to stop this one.
    ASSERT_EQ(GetIClusterRenderer(), nullptr);
    ClusterManagerScope scope;
    std::string answer;
    const std::string console = Console([&] { answer = RenderingCheck("ClusterBindings"); });
    const std::vector<std::string> expected = {
        "pad 0 False 0,0,0 0,0,0,1",   "stick 0 False 0,0,0 0,0,0,1", "none 0 False 0,0,0 0,0,0,1",
        "set pad 0 False 0,0,0 0,0,0,1", "set stick 0 False 0,0,0 0,0,0,1", "add False False",
        "edit False False",            "connected False False",       "network False True -1",
        "index -1",
    };
    EXPECT_EQ(RenderingLines(answer), expected);
    EXPECT_EQ(console.find("Cluster Input"), std::string::npos) << console;
    // Nothing changed.
    EXPECT_EQ(scope.manager->FindInput("pad")->GetAxis(), 0.5f);
    EXPECT_TRUE(scope.manager->GetAddedInputs().empty());
}

TEST(ClusterBindings, WithTheModuleCustomInputsAreSetAndTheRestRead)
{
    StandInClusterRenderer renderer;
    SetIClusterRenderer(&renderer);
    ClusterManagerScope scope;
    std::string answer;
    const std::string console = Console([&] { answer = RenderingCheck("ClusterBindings"); });
    // Unset right after the script call: the renderer is a local, and the ASSERT further down can
    // leave the test early.
    SetIClusterRenderer(nullptr);
    const std::vector<std::string> expected = {
        "pad 0.5 False 4,5,6 0,0,0,1",
        "stick 0.5 False 4,5,6 0,0,0,1",
        "none 0 False 0,0,0 0,0,0,1",
        "set pad 2.5 True 1,2,3 0,0,1,0",
        "set stick 0.5 False 4,5,6 0,0,0,1",  // an axis input is not set by scripts
        "add True False",
        "edit True False",
        "connected False False",
        "network False False 3",
        "index 7",
    };
    EXPECT_EQ(RenderingLines(answer), expected);
    EXPECT_EQ(renderer.index, 7);
    // The script's "add True False" is one success and one refusal: "extra" is found afterwards,
    // while "pad" is refused because the manager already lists it.
    EXPECT_NE(console.find("Cluster Input : Cannot add input pad. It existed in serialized Cluster Input."), std::string::npos) << console;
    EXPECT_NE(console.find("Cluster Input : Cannot find input ghost."), std::string::npos) << console;
    ClusterInput* extra = scope.manager->FindInput("extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->m_Type, kClusterInputAxis);
    EXPECT_EQ(extra->m_Index, 2);
}

TEST(ClusterBindings, TheTablesHoldElevenAndFourNamesInOrder)
{
    std::vector<std::string> input, network;
    // Each table ends with a null pointer, which is what stops these loops.
    for (const char* const* n = kClusterInputBindingNames; *n != nullptr; ++n)
        input.push_back(*n);
    for (const char* const* n = kClusterRendererBindingNames; *n != nullptr; ++n)
        network.push_back(*n);
    // An ASSERT, because the lines below index into the list and would read past a shorter one.
    ASSERT_EQ(input.size(), 11u);
    EXPECT_EQ(input.front(), "QorvaEngine.ClusterInput::GetAxis");
    EXPECT_EQ(input[2], "QorvaEngine.ClusterInput::INTERNAL_CALL_GetTrackerPosition");
    EXPECT_EQ(input.back(), "QorvaEngine.ClusterInput::CheckConnectionToServer");
    EXPECT_EQ(network, (std::vector<std::string>{"QorvaEngine.ClusterNetwork::get_isMasterOfCluster",
                                                 "QorvaEngine.ClusterNetwork::get_isDisconnected",
                                                 "QorvaEngine.ClusterNetwork::get_nodeIndex",
                                                 "QorvaEngine.ClusterNetwork::set_nodeIndex"}));
}
