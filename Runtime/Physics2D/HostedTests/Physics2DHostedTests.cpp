// The 2D physics module's bindings called from C# in the real managed runtime (the engine assembly
// and Physics2DTestScripts.dll, compiled with mcs): setters clamp and forward, class by class;
// calls on destroyed components raise; hit arrays are filled at most to their length and the All
// forms never answer null. The runtime starts once per process (this file's environment).
#include "Mono/Tests/Hosted/HostedRuntimeSetup.h"

#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "Input/TimeManager.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleManager.h"
#include "Physics2D/Physics2DClasses.h"
#include "Physics2D/Physics2DSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string gDataFolder;
bool gStarted = false;

void RegisterPhysics2DHostedClasses() { RegisterInputClasses(); }

class Physics2DHostedEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gDataFolder = CreateHostedDataFolder("qorva-physics2dhost", QORVA_MANAGED_DIR, "Physics2DTestScripts.dll");
        RegisterHostedEngineClasses(RegisterPhysics2DHostedClasses);
        RegisterGameManagersTransferRedirects();
        GetModuleCallbacks(kModulePhysics2D).setup();
        TimeManager* time = NewObject<TimeManager>();
        time->Reset();
        SetManagerInContext(kTimeManager, time);
        Physics2DSettings* settings = NewObject<Physics2DSettings>();
        settings->Reset();
        SetManagerInContext(kPhysics2DSettings, settings);
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        MonoManager* manager = StartHostedRuntime(gDataFolder, QORVA_MONO_RUNTIME);
        ASSERT_TRUE(manager != nullptr);
        manager->GetAssemblyNames() = {"QorvaEngine.dll", "", "Physics2DTestScripts.dll"};
        ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
        gStarted = true;
    }
    // The runtime is not shut down (it cannot start again in the process); its finalizers run.
    void TearDown() override
    {
        if (gStarted)
            RunPendingManagedFinalizers();
        std::filesystem::remove_all(gDataFolder);
    }
};

// Calls <className>.<method>(cases) (Physics2DChecks by default) and answers its lines.
std::vector<std::string> Check(const char* method, const std::string& cases, const char* className = "Physics2DChecks")
{
    std::vector<std::string> lines;
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName(className, "", "Physics2DTestScripts.dll");
    if (klass == nullptr)
        return {std::string("no ") + className};
    MonoMethod* function = scripting_class_get_method_from_name(klass, method, 1).method;
    if (function == nullptr)
        return {std::string("no ") + method};
    void* arguments[1] = {scripting_string_new(cases.c_str())};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(function, nullptr, arguments, &exception);
    if (exception != nullptr || result == nullptr)
        return {"threw"};
    std::istringstream text(scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

struct ClampCase
{
    const char* component;
    const char* property;
    const char* set;
    const char* read;  // what the component's setter stores, from its class's rules
};

// Each setter from C# stores what the component's own setter makes of the value.
TEST(Physics2DHostedBindings, SettersClampAndForwardClassByClass)
{
    ASSERT_TRUE(gStarted);
    const ClampCase cases[] = {
        // Rigidbody2D: mass and inertia [0.0001, 1e6], drags [0, 1e6], gravity scale [-1e6, 1e6].
        {"Rigidbody2D", "mass", "0", "0.0001"},
        {"Rigidbody2D", "mass", "2000000", "1000000"},
        {"Rigidbody2D", "inertia", "-1", "0.0001"},
        {"Rigidbody2D", "drag", "-1", "0"},
        {"Rigidbody2D", "angularDrag", "3000000", "1000000"},
        {"Rigidbody2D", "gravityScale", "-2000000", "-1000000"},
        {"Rigidbody2D", "gravityScale", "2.5", "2.5"},
        // Colliders: a radius [0.0001, 1e6].
        {"CircleCollider2D", "radius", "-1", "0.0001"},
        {"CircleCollider2D", "radius", "2000000", "1000000"},
        {"CircleCollider2D", "radius", "0.75", "0.75"},
        // Joints: break thresholds not below 0; distances [0.005, 1e6]; ratios [0, 1]; frequencies,
        // forces and torques [0, 1e6]; the slider's angle [-1e6, 1e6]; the correction scale [0, 1].
        {"HingeJoint2D", "breakForce", "-5", "0"},
        {"HingeJoint2D", "breakTorque", "12.5", "12.5"},
        {"SpringJoint2D", "distance", "0", "0.005"},
        {"SpringJoint2D", "dampingRatio", "2", "1"},
        {"SpringJoint2D", "frequency", "-1", "0"},
        {"DistanceJoint2D", "distance", "20000000", "1000000"},
        {"SliderJoint2D", "angle", "-2000000", "-1000000"},  // its angle not configured automatically (the C# side)
        {"FixedJoint2D", "dampingRatio", "-0.5", "0"},
        {"FixedJoint2D", "frequency", "3000000", "1000000"},
        {"FrictionJoint2D", "maxForce", "-1", "0"},
        {"FrictionJoint2D", "maxTorque", "2000000", "1000000"},
        {"TargetJoint2D", "maxForce", "2000000", "1000000"},
        {"TargetJoint2D", "dampingRatio", "1.5", "1"},
        {"TargetJoint2D", "frequency", "-2", "0"},
        {"RelativeJoint2D", "maxForce", "-1", "0"},
        {"RelativeJoint2D", "maxTorque", "5000000", "1000000"},
        {"RelativeJoint2D", "correctionScale", "3", "1"},
        // Effectors: angles within +-359.9999, magnitudes and variations +-1e6, drags [0, 1e6], the
        // distance scale [0.0001, 1e6], arcs [0, 360] and [0, 180], the force scale [0, 1].
        {"AreaEffector2D", "forceAngle", "400", "359.9999"},
        {"AreaEffector2D", "forceMagnitude", "-2000000", "-1000000"},
        {"AreaEffector2D", "forceVariation", "2000000", "1000000"},
        {"AreaEffector2D", "drag", "-1", "0"},
        {"AreaEffector2D", "angularDrag", "2000000", "1000000"},
        {"BuoyancyEffector2D", "surfaceLevel", "2000000", "1000000"},
        {"BuoyancyEffector2D", "density", "-3", "0"},
        {"BuoyancyEffector2D", "linearDrag", "-3", "0"},
        {"BuoyancyEffector2D", "flowAngle", "-400", "-359.9999"},
        {"BuoyancyEffector2D", "flowMagnitude", "-3000000", "-1000000"},
        {"PointEffector2D", "forceMagnitude", "3000000", "1000000"},
        {"PointEffector2D", "distanceScale", "0", "0.0001"},
        {"PointEffector2D", "distanceScale", "2000000", "1000000"},
        {"PointEffector2D", "angularDrag", "-1", "0"},
        {"PlatformEffector2D", "surfaceArc", "400", "360"},
        {"PlatformEffector2D", "surfaceArc", "-5", "0"},
        {"PlatformEffector2D", "sideArc", "200", "180"},
        {"SurfaceEffector2D", "speed", "-2000000", "-1000000"},
        {"SurfaceEffector2D", "speedVariation", "2000000", "1000000"},
        {"SurfaceEffector2D", "forceScale", "2", "1"},
        {"SurfaceEffector2D", "forceScale", "-1", "0"},
        // The constant force stores its torque as given.
        {"ConstantForce2D", "torque", "1000000000", "1e+09"},
    };
    std::string input;
    for (const ClampCase& c : cases)
        input += std::string(c.component) + " " + c.property + " " + c.set + "\n";
    const std::vector<std::string> answers = Check("SetAndRead", input);
    ASSERT_EQ(answers.size(), std::size(cases)) << (answers.empty() ? "" : answers[0]);
    for (size_t i = 0; i < answers.size(); ++i)
    {
        std::istringstream words(answers[i]);
        std::string component, property;
        double read = 0;
        words >> component >> property >> read;
        EXPECT_EQ(component, cases[i].component);
        EXPECT_EQ(property, cases[i].property);
        EXPECT_NEAR(read, std::stod(cases[i].read), 1e-6 * std::max(1.0, std::fabs(std::stod(cases[i].read))))
            << cases[i].component << "." << cases[i].property << " = " << cases[i].set;
    }
}

// Every class's members on a destroyed component raise the null-reference exception, reads and
// writes alike.
TEST(Physics2DHostedBindings, MembersOfDestroyedComponentsRaiseTheNullReferenceException)
{
    ASSERT_TRUE(gStarted);
    const char* const cases[][2] = {
        {"Rigidbody2D", "mass"},         {"Rigidbody2D", "velocity"},        {"BoxCollider2D", "size"},         {"BoxCollider2D", "isTrigger"},
        {"CircleCollider2D", "radius"},  {"EdgeCollider2D", "points"},      {"PolygonCollider2D", "pathCount"}, {"HingeJoint2D", "motor"},
        {"HingeJoint2D", "connectedBody"}, {"SliderJoint2D", "limits"},     {"WheelJoint2D", "suspension"},    {"TargetJoint2D", "target"},
        {"RelativeJoint2D", "linearOffset"}, {"SpringJoint2D", "distance"}, {"AreaEffector2D", "forceMagnitude"}, {"PointEffector2D", "forceMode"},
        {"PlatformEffector2D", "surfaceArc"}, {"BuoyancyEffector2D", "density"}, {"SurfaceEffector2D", "speed"}, {"ConstantForce2D", "force"},
    };
    std::string input;
    for (const auto& c : cases)
        input += std::string(c[0]) + " " + c[1] + "\n";
    const std::vector<std::string> answers = Check("OnDestroyed", input);
    ASSERT_EQ(answers.size(), std::size(cases)) << (answers.empty() ? "" : answers[0]);
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], std::string(cases[i][0]) + " " + cases[i][1] + " NullReferenceException NullReferenceException");
}

// Three boxes in a row: an array of two holds two hits (the second box second), an array of four
// holds three and its fourth element is left alone, All answers three and, missing, an empty array;
// an overlap array of one holds one; a null array holds none.
TEST(Physics2DHostedBindings, HitArraysFillAtMostTheirLengthAndAllIsNeverNull)
{
    ASSERT_TRUE(gStarted);
    EXPECT_EQ(Check("HitArrays", ""), (std::vector<std::string>{"2 Hosted_Row_1 3 untouched 3 0 1 0 0"}));
}

// A polygon collider's path count of int.MaxValue raises ArgumentException and keeps its one path;
// a primitive of int.MaxValue sides keeps the five points of its fitted pentagon; one of 7 sides has 7.
TEST(Physics2DHostedBindings, SizesPastWhatTheMachineHoldsAreRefusedBeforeAllocating)
{
    ASSERT_TRUE(gStarted);
    EXPECT_EQ(Check("Sizes", ""), (std::vector<std::string>{"ArgumentException 1 5 5 7"}));
}

// Every public member of every 2D class, called from C# with edge values on a live scene, the world
// stepped after each call: values a setter lets through reach Box2D there. No call may end the
// process (a Box2D assertion, a signal, an allocation past what the machine holds); managed
// exceptions are answers. QORVA_WALK_VERBOSE=1 prints each call before the world steps.
TEST(Physics2DHostedBindings, EdgeValuesOnEveryMemberNeverEndTheProcess)
{
    ASSERT_TRUE(gStarted);
    ASSERT_NE(gPlayerLoopCallbacks.physics2DSimulate, nullptr);
    const bool verbose = std::getenv("QORVA_WALK_VERBOSE") != nullptr;
    const char* const classes[] = {
        "Rigidbody2D",      "BoxCollider2D",      "CircleCollider2D",   "EdgeCollider2D",   "PolygonCollider2D",  "DistanceJoint2D",
        "SpringJoint2D",    "HingeJoint2D",       "SliderJoint2D",      "WheelJoint2D",     "FixedJoint2D",       "FrictionJoint2D",
        "TargetJoint2D",    "RelativeJoint2D",    "AreaEffector2D",     "BuoyancyEffector2D", "PointEffector2D",  "PlatformEffector2D",
        "SurfaceEffector2D", "ConstantForce2D",   "PhysicsMaterial2D",  "Physics2D",
    };
    int applied = 0;
    for (const char* className : classes)
    {
        const std::vector<std::string> count = Check("Prepare", className, "Physics2DWalk");
        ASSERT_EQ(count.size(), 1u) << className;
        const int calls = std::atoi(count[0].c_str());
        EXPECT_GT(calls, 0) << className << ": " << count[0];
        for (int i = 0; i < calls; ++i)
        {
            const std::vector<std::string> outcome = Check("Apply", std::to_string(i), "Physics2DWalk");
            ASSERT_EQ(outcome.size(), 1u) << className << " call " << i;
            if (verbose)
                std::fprintf(stderr, "%s.%s\n", className, outcome[0].c_str());
            for (int step = 0; step < 2; ++step)
                gPlayerLoopCallbacks.physics2DSimulate();
            ++applied;
        }
        Check("Clear", "", "Physics2DWalk");
        // The statics change the project's settings: back to the defaults for what follows.
        Physics2DSettings* settings = GetPhysics2DSettingsPtr();
        settings->Reset();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    EXPECT_GT(applied, 2000) << "the walk made its calls";
}
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    // The module's record comes with its classes' file: a kept reference links it in.
    static void (*volatile linkModule)() = &RegisterPhysics2DClasses;
    (void)linkModule;
    if (GetModuleCallbacks(kModulePhysics2D).setup == nullptr)
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Physics2DHostedEnvironment);
    return RUN_ALL_TESTS();
}
