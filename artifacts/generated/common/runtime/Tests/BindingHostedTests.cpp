// The bindings called from C# in the real managed runtime: the engine assembly and
// BindingTestScripts.dll are loaded from a scratch data folder, every binding table is registered
// as the player registers it, and the answers are compared with independent references
// (reference_values.py on Debian's Python, in float32).

#include "BindingRegistration.h"
#include "AssetBundles/AssetBundle.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/AssetCache.h"
#include "Foundation/Tests/LogEntryRecorder.h"
#include "Foundation/Utilities/UserAuthorization.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/SceneManagerServices.h"
#include "Input/JoystickNameRegistry.h"
#include "Input/TimeManager.h"
#include "GameManagers/Loading/AsyncOperation.h"
#include "Mono/AsyncOperationWrapper.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingRuntime.h"
#include "Mono/ScriptingStrings.h"
#include "Mono/Tests/Hosted/HostedRuntimeSetup.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Plugins/EventQueue.h"
#include "Mono/TextAsset.h"
#include "RenderingTestClasses.h"
#include "ResourcesBindings.h"
#include "PlayerBindingServices.h"
#include "GfxDevice/DisplayTable.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string gDataFolder;
std::vector<std::string> gRegistered;
AddInternalCallFunction gForward = nullptr;

void RecordAndForward(const char* name, const void* function)
{
    gRegistered.push_back(name);
    gForward(name, function);
}

// What the player registers: the core list, then the modules.
void RegisterAsThePlayerDoes()
{
    InstallCoreBindingTables();
    gForward = GetAddInternalCallFunction();
    SetAddInternalCallFunction(RecordAndForward);
    RegisterAllInternalCalls();
    SetAddInternalCallFunction(gForward);
}

// The machine's facts as a player would give them to the bindings: the system's name and
// release, its processor architecture and physical memory, the host name and an identifier of 40
// hexadecimal digits.
struct utsname gMachine;
QorvaStr StandInOperatingSystem() { return QorvaStr(gMachine.sysname) + " " + gMachine.release; }
QorvaStr StandInProcessorType() { return gMachine.machine; }
int StandInPhysicalMemoryMB() { return static_cast<int>((static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE)) >> 20); }
QorvaStr StandInDeviceIdentifier() { return QorvaStr(40, 'a'); }
QorvaStr StandInDeviceName() { return gMachine.nodename; }

class BindingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_EQ(uname(&gMachine), 0);
        PlayerBindingServices machine;
        machine.getOperatingSystem = StandInOperatingSystem;
        machine.getProcessorType = StandInProcessorType;
        machine.getPhysicalMemoryMB = StandInPhysicalMemoryMB;
        machine.getDeviceUniqueIdentifier = StandInDeviceIdentifier;
        machine.getDeviceName = StandInDeviceName;
        SetPlayerBindingServices(machine);
        gDataFolder = CreateHostedDataFolder("qorva-bindings", QORVA_MANAGED_DIR, "BindingTestScripts.dll");
        AddRenderingBindingTestClasses();
        RegisterHostedEngineClasses([] { RegisterTextureClasses(); RegisterAssetBundleClasses(); });
        SetManagerInContext(kTimeManager, Object::Produce(kClassIDTimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        Object* tags = Object::Produce(kClassIDTagManager, 0, kMemBaseObject, kCreateObjectDefault);
        tags->Reset();  // the default layers, as a loaded tag manager has them
        SetManagerInContext(kTagManager, tags);
        SetManagerInContext(kDelayedCallManager,
                            Object::Produce(kClassIDDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        // Two scenes in the build settings, a debug build; two displays; the plug-in event queue.
        auto* build = static_cast<BuildSettings*>(Object::Produce(kClassIDBuildSettings, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(build != nullptr);
        build->scenes = {"Assets/First.scene", "Assets/Second.scene"};
        build->isDebugBuild = true;
        SetManagerInContext(kBuildSettings, build);
        InstallSceneManagerServices();
        DisplayInfo displays[2] = {};
        displays[0].systemWidth = 1920, displays[0].systemHeight = 1080, displays[0].renderingWidth = 1280, displays[0].renderingHeight = 720;
        displays[1].systemWidth = 800, displays[1].systemHeight = 600, displays[1].renderingWidth = 800, displays[1].renderingHeight = 600;
        SetDisplayTableForTests(displays, 2);
        CreateGlobalEventQueue();
        // The asset-bundle cache lives under the scratch folder, not the user's data folder.
        setenv("XDG_DATA_HOME", (gDataFolder + "/xdg").c_str(), 1);

        SetRegisterAllInternalCalls(RegisterAsThePlayerDoes);
        ScriptingPathList folders{(gDataFolder + "/Managed").c_str()};
        ASSERT_TRUE(LoadScriptingRuntime(folders, "/etc", QORVA_MONO_RUNTIME, 0, 0));
        auto* manager = static_cast<MonoManager*>(Object::Produce(kClassIDMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(manager != nullptr);
        manager->GetAssemblyNames() = {"QorvaEngine.dll", "", "BindingTestScripts.dll"};
        ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    }
    void TearDown() override
    {
        RunPendingManagedFinalizers();
        fs::remove_all(gDataFolder);
    }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new BindingEnvironment);

// A static method of BindingChecks with no argument or one string; its string result.
std::string Check(const char* method, const char* argument = nullptr)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    if (klass == nullptr)
        return {};
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, argument ? 1 : 0));
    EXPECT_TRUE(invocation.method) << method;
    if (argument)
        invocation.arguments.AddString(argument);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

// The reference script's output for the arguments.
std::string Reference(const std::string& arguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_REFERENCE_SCRIPT + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[65536];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

float FromBits(const std::string& hex)
{
    const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Distance in units in the last place between two finite floats of the same sign.
int64_t UlpDistance(const std::string& a, const std::string& b)
{
    const int64_t x = static_cast<int32_t>(std::stoul(a, nullptr, 16));
    const int64_t y = static_cast<int32_t>(std::stoul(b, nullptr, 16));
    const int64_t ox = x < 0 ? INT32_MIN - x : x;
    const int64_t oy = y < 0 ? INT32_MIN - y : y;
    return ox > oy ? ox - oy : oy - ox;
}

// Line by line, token by token: float bit patterns within `ulps`, anything else exactly.
void ExpectSameValues(const std::string& actual, const std::string& expected, int ulps, const char* what)
{
    const std::vector<std::string> a = Lines(actual), e = Lines(expected);
    ASSERT_EQ(a.size(), e.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
    {
        std::istringstream sa(a[i]), se(e[i]);
        std::string ta, te;
        while (se >> te)
        {
            ASSERT_TRUE(sa >> ta) << what << " line " << i;
            if (te.size() == 8 && te.find_first_not_of("0123456789abcdef") == std::string::npos && a[i].rfind("seed", 0) != 0)
                EXPECT_LE(UlpDistance(ta, te), ulps) << what << " line " << i << ": " << ta << " against " << te;
            else
                EXPECT_EQ(ta, te) << what << " line " << i;
        }
    }
}

// The golden list of every core group's names (Data/CoreBindingNames.golden, written apart from the
// declarations), with the names that are not registered in their group's place: waiting ones (no
// binding yet) and ones a module registers after the core list.
struct GoldenBindingNames
{
    std::map<int, std::set<std::string>> groups, waiting, moved;
};

GoldenBindingNames ReadGoldenBindingNames()
{
    GoldenBindingNames golden;
    std::ifstream in(QORVA_BINDING_NAMES_GOLDEN);
    EXPECT_TRUE(in.good()) << QORVA_BINDING_NAMES_GOLDEN;
    std::vector<std::tuple<std::string, int, std::string>> exceptions;
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if ((fields[0] == "waiting" || fields[0] == "module") && fields.size() == 4)
            exceptions.emplace_back(fields[0], std::stoi(fields[1]), fields[2]);
        else if (fields.size() == 2)
            golden.groups[std::stoi(fields[0])].insert(fields[1]);
        else
            ADD_FAILURE() << "bad golden line: " << line;
    }
    for (const auto& [kind, group, name] : exceptions)
    {
        std::set<std::string>& into = kind == "waiting" ? golden.waiting[group] : golden.moved[group];
        if (name == "*")
            into = golden.groups[group];
        else
        {
            EXPECT_EQ(golden.groups[group].count(name), 1u) << name << " is not a name of group " << group;
            into.insert(name);
        }
    }
    return golden;
}

std::string Listed(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text;
}

// What the player registers, recorded in order: each core group's names are exactly the golden
// list's for that group, apart from the waiting names (registered nowhere) and the ones a module
// registers after the core list (registered there); the groups come in list order, before every
// module's names; no name twice; and every internal call the engine assembly declares is registered.
TEST(BindingRegistration, RegisteredNamesEqualTheGoldenList)
{
    const GoldenBindingNames golden = ReadGoldenBindingNames();
    ASSERT_EQ(GetCoreBindingGroupCount(), 62);
    ASSERT_EQ(golden.groups.size(), 61u) << "every group but the empty seventeenth";
    ASSERT_EQ(golden.groups.begin()->first, 1);
    ASSERT_EQ(golden.groups.rbegin()->first, 62);

    std::map<std::string, int> groupOf;
    for (int i = 0; i < GetCoreBindingGroupCount(); ++i)
        for (const char* const* n = GetCoreBindingGroup(i).names; n != nullptr && *n != nullptr; ++n)
            groupOf[*n] = i + 1;
    std::map<int, std::set<std::string>> registered;
    std::set<std::string> afterTheCoreList;
    int last = 0;
    bool modules = false;
    for (const std::string& name : gRegistered)
    {
        auto it = groupOf.find(name);
        if (it == groupOf.end())
        {
            modules = true;
            afterTheCoreList.insert(name);
            continue;
        }
        EXPECT_FALSE(modules) << name << " registered after the modules' names";
        EXPECT_GE(it->second, last) << name << " registered after a later group's names";
        last = it->second;
        registered[it->second].insert(name);
    }
    for (int group = 1; group <= 62; ++group)
    {
        std::set<std::string> expected;
        const auto names = golden.groups.find(group);
        if (names != golden.groups.end())
            for (const std::string& name : names->second)
                if (!golden.waiting.count(group) || !golden.waiting.at(group).count(name))
                    if (!golden.moved.count(group) || !golden.moved.at(group).count(name))
                        expected.insert(name);
        std::set<std::string> missing, unexpected;
        std::set_difference(expected.begin(), expected.end(), registered[group].begin(), registered[group].end(),
                            std::inserter(missing, missing.end()));
        std::set_difference(registered[group].begin(), registered[group].end(), expected.begin(), expected.end(),
                            std::inserter(unexpected, unexpected.end()));
        EXPECT_TRUE(missing.empty() && unexpected.empty())
            << "group " << group << " (" << GetCoreBindingGroup(group - 1).classes << ")\nnot registered:" << Listed(missing)
            << "\nnot in the golden list:" << Listed(unexpected);
    }
    const std::set<std::string> all(gRegistered.begin(), gRegistered.end());
    EXPECT_EQ(all.size(), gRegistered.size()) << "a name registered twice";
    for (const auto& [group, names] : golden.waiting)
        for (const std::string& name : names)
            EXPECT_EQ(all.count(name), 0u) << name << " is listed as waiting but registered: take it off the waiting list";
    for (const auto& [group, names] : golden.moved)
        for (const std::string& name : names)
            EXPECT_EQ(afterTheCoreList.count(name), 1u) << name << " is not registered by its module";

    const std::vector<std::string> declared = Lines(Check("DeclaredInternalCalls"));
    ASSERT_FALSE(declared.empty());
    std::set<std::string> unregistered;
    for (const std::string& name : declared)
        if (!all.count(name))
            unregistered.insert(name);
    EXPECT_TRUE(unregistered.empty()) << "declared by the engine assembly, not registered:" << Listed(unregistered);
}

// Every instance binding of an engine-object class, called on a wrapper that stands for nothing,
// raises NullReferenceException with an empty message; the table holds the members that answer
// otherwise.
TEST(BindingFrame, UnboundReceiversRaiseAnEmptyNullReferenceException)
{
    const std::map<std::string, std::string> others = {
        {"QorvaEngine.Object::ToString", "returned"},                  // "null" for a missing object
        {"QorvaEngine.Object::EnsureRunningOnMainThread", "returned"},  // only the thread is checked
        {"QorvaEngine.MonoBehaviour::StopCoroutine_Auto", "NullReferenceException:(null)"},  // null coroutine first
        // Rendering classes: argument checks before the receiver.
        {"QorvaEngine.Camera::set_layerCullDistances", "NullReferenceException:(null)"},
        {"QorvaEngine.GUITexture::set_border", "NullReferenceException:GetRef"},  // the offset's handle first
        {"QorvaEngine.Camera::SetTargetBuffersMRTImpl", "returned"},  // no colour buffers: logged
        {"QorvaEngine.Camera::CopyFrom", "returned"},                 // no camera to copy: logged
        {"QorvaEngine.Camera::AddCommandBuffer", "NullReferenceException:GetRef"},
        {"QorvaEngine.Camera::RemoveCommandBuffer", "NullReferenceException:GetRef"},
        {"QorvaEngine.Camera::INTERNAL_CALL_RaycastTry", "returned"},    // distance 0: null before the receiver
        {"QorvaEngine.Camera::INTERNAL_CALL_RaycastTry2D", "returned"},
        {"QorvaEngine.Camera::IsFiltered", "returned"},
        {"QorvaEngine.Camera::Internal_RenderToCubemapRT", "returned"},  // no texture: logged, false
        {"QorvaEngine.Camera::Internal_RenderToCubemapTexture", "returned"},
        {"QorvaEngine.Material::SetFloatArray", "ArgumentNullException:Value cannot be null. | Parameter name: values"},
        {"QorvaEngine.Material::SetVectorArray", "ArgumentNullException:Value cannot be null. | Parameter name: values"},
        {"QorvaEngine.Material::SetColorArray", "ArgumentNullException:Value cannot be null. | Parameter name: values"},
        {"QorvaEngine.Material::SetMatrixArray", "ArgumentNullException:Value cannot be null. | Parameter name: values"},
        {"QorvaEngine.Material::CopyPropertiesFromMaterial", "returned"},  // no source: logged
        {"QorvaEngine.ComputeShader::SetTextureFromGlobal", "QorvaException:SetTexture failed"},
        {"QorvaEngine.ComputeShader::SetBuffer", "NullReferenceException:GetRef"},
        {"QorvaEngine.ComputeShader::Internal_DispatchIndirect", "NullReferenceException:GetRef"},
        // A light's shadow softness: fixed answers and ignored writes, whatever the receiver.
        {"QorvaEngine.Light::get_shadowSoftness", "returned"},
        {"QorvaEngine.Light::set_shadowSoftness", "returned"},
        {"QorvaEngine.Light::get_shadowSoftnessFade", "returned"},
        {"QorvaEngine.Light::set_shadowSoftnessFade", "returned"},
        {"QorvaEngine.Light::AddCommandBuffer", "NullReferenceException:GetRef"},
        {"QorvaEngine.Light::RemoveCommandBuffer", "NullReferenceException:GetRef"},
        // Calls that do nothing, or log with the instance id 0 for a missing mesh.
        {"QorvaEngine.Mesh::Optimize", "returned"},
        {"QorvaEngine.Mesh::PrintErrorBadSubmeshIndexTriangles", "returned"},
        {"QorvaEngine.Mesh::PrintErrorBadSubmeshIndexIndices", "returned"},
        {"QorvaEngine.RenderTexture::set_isPowerOfTwo", "returned"},
        {"QorvaEngine.RenderTexture::GetColorBuffer", "returned"},  // an empty buffer for a texture that is gone
        {"QorvaEngine.RenderTexture::GetDepthBuffer", "returned"},
        // A light-probe group gives scripts no positions, whatever the receiver.
        {"QorvaEngine.LightProbeGroup::get_probePositions", "returned"},
        {"QorvaEngine.LightProbeGroup::set_probePositions", "returned"},
        // A canvas renderer's mask flag looks at no renderer.
        {"QorvaEngine.CanvasRenderer::get_isMask", "returned"},
        {"QorvaEngine.CanvasRenderer::set_isMask", "returned"},
        // Argument checks that come before the receiver's.
        {"QorvaEngine.Renderer::set_materials", "NullReferenceException:material array is null"},
        {"QorvaEngine.Renderer::set_sharedMaterials", "NullReferenceException:material array is null"},
        {"QorvaEngine.Renderer::GetPropertyBlock", "NullReferenceException:dest property block is null"},
        {"QorvaEngine.LineRenderer::SetPositions", "ArgumentException:positions is null"},
        // The old bundle loads answer null, whatever the receiver.
        {"QorvaEngine.AssetBundle::Load", "returned"}, {"QorvaEngine.AssetBundle::LoadAsync", "returned"}, {"QorvaEngine.AssetBundle::LoadAll", "returned"},
        // An audio source's null clip plays nothing, and its removed volume limits only log, whatever the receiver.
        {"QorvaEngine.AudioSource::PlayOneShot", "returned"},
        {"QorvaEngine.AudioSource::get_minVolume", "returned"}, {"QorvaEngine.AudioSource::set_minVolume", "returned"},
        {"QorvaEngine.AudioSource::get_maxVolume", "returned"}, {"QorvaEngine.AudioSource::set_maxVolume", "returned"},
        {"QorvaEngine.AudioSource::get_rolloffFactor", "returned"}, {"QorvaEngine.AudioSource::set_rolloffFactor", "returned"},
        // The chorus filter has no feedback to look at.
        {"QorvaEngine.AudioChorusFilter::get_feedback", "returned"}, {"QorvaEngine.AudioChorusFilter::set_feedback", "returned"},
        // A physic material's second frictions read 0 and ignore writes, whatever the receiver.
        // A cloth's self collision answers false for any receiver; its null collider arrays are refused before the receiver.
        {"QorvaEngine.Cloth::get_selfCollision", "returned"}, {"QorvaEngine.Cloth::set_selfCollision", "returned"}, {"QorvaEngine.Cloth::set_capsuleColliders", "NullReferenceException:capsuleColliders array is null"}, {"QorvaEngine.Cloth::set_sphereColliders", "NullReferenceException:sphereColliders array is null"},
        {"QorvaEngine.PhysicMaterial::get_dynamicFriction2", "returned"}, {"QorvaEngine.PhysicMaterial::set_dynamicFriction2", "returned"}, {"QorvaEngine.PhysicMaterial::get_staticFriction2", "returned"}, {"QorvaEngine.PhysicMaterial::set_staticFriction2", "returned"},
    };
    const std::vector<std::string> lines = Lines(Check("UnboundReceiverAnswers"));
    ASSERT_GT(lines.size(), 60u);
    for (const std::string& line : lines)
    {
        const size_t space = line.find(' ');
        const std::string member = line.substr(0, space), answer = line.substr(space + 1);
        auto it = others.find(member);
        EXPECT_EQ(answer, it != others.end() ? it->second : "NullReferenceException:") << member;
    }
}

TEST(RandomBindings, DrawsMatchAFloat32XorShiftModel)
{
    for (const char* seed : {"0", "1", "42", "-7", "2147483647"})
    {
        SCOPED_TRACE(seed);
        const std::string actual = Check("RandomSequence", seed);
        const std::string expected = Reference(std::string("random ") + seed);
        // Plain draws and ranges exactly; the circle, sphere and rotation draws go through single-
        // precision sine, cosine, square root and power, which may differ by an ulp between libraries.
        const std::vector<std::string> a = Lines(actual), e = Lines(expected);
        ASSERT_EQ(a.size(), e.size());
        for (size_t i = 0; i < 14; ++i)
            EXPECT_EQ(a[i], e[i]) << "line " << i;
        ExpectSameValues(actual, expected, 2, "random");
        EXPECT_EQ(a.back(), a[1]) << "a restored state replays the first draw";
    }
}

TEST(RandomBindings, StateWordsAfterSeeding)
{
    // x = s, then each word 1812433253 times the previous plus 1; seeding twice gives the same words.
    EXPECT_EQ(Check("StateWords", "0"), "0 1 1812433254 1900727103");
    EXPECT_EQ(Check("StateWords", "5"), Check("StateWords", "5"));
    EXPECT_EQ(Check("StateWords", "-1"), "4294967295 2482534044 1724139405 110473122");
}

TEST(MathBindings, HalfToFloatOfEveryHalfMatchesPythonsHalfFormat)
{
    const std::vector<std::string> actual = Lines(Check("AllHalves"));
    const std::vector<std::string> expected = Lines(Reference("halves"));
    ASSERT_EQ(actual.size(), 65536u);
    ASSERT_EQ(expected.size(), 65536u);
    int mismatches = 0;
    for (size_t h = 0; h < actual.size(); ++h)
    {
        const uint32_t a = static_cast<uint32_t>(std::stoul(actual[h], nullptr, 16));
        const uint32_t e = static_cast<uint32_t>(std::stoul(expected[h], nullptr, 16));
        const bool nan = ((h >> 10) & 31) == 31 && (h & 0x3FF) != 0;
        // Python gives every NaN half one NaN of its sign; the binding keeps the payload as well.
        const bool same = nan ? std::isnan(FromBits(actual[h])) && std::isnan(FromBits(expected[h])) && (a >> 31) == (e >> 31) &&
                                    (a & 0x7FFFFFu) == (h & 0x3FFu) << 13
                              : a == e;
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "half " << std::hex << h << ": " << actual[h] << " against " << expected[h];
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(MathBindings, PerlinNoiseMatchesTheReferenceImplementation)
{
    ExpectSameValues(Check("PerlinGrid"), Reference("perlin"), 4, "perlin");
}

TEST(MathBindings, GammaAndPowersOfTwoMatchTheirFormulas)
{
    // Single-precision powers against double formulas; the subtraction of 0.055 near 0.04 costs a few ulps.
    ExpectSameValues(Check("Gamma"), Reference("gamma"), 4, "gamma");
    EXPECT_EQ(Check("PowersOfTwo"), Reference("powers"));
}
// Every log type as scripts see it through the managed log callback: error, assert, warning, log,
// exception, and any other type as an assert; a managed exception; forced fatal error mode 1 (an
// error entry) and an unknown mode (nothing). After the handler is removed nothing arrives.
TEST(LogBindings, TheManagedLogCallbackSeesTheModeTable)
{
    EXPECT_EQ(Check("LogCallbackSeesEveryType"),
              "probe0 Error\nprobe1 Assert\nprobe2 Warning\nprobe3 Log\nprobe4 Exception\nprobe5 Assert\n"
              "InvalidOperationException: ProbeException Exception\nIntentionally caused fatal error Error");
}

// An entry written on a thread the runtime does not know is heard once by the threaded callback,
// there (not on the main thread) and with its main-thread flag false (the main-thread callback
// never hears it); the thread is left detached. A thread attached by its owner stays attached.
// Once the runtime's visits are closed (it is being taken down) a worker's entry reaches only the
// log, without a crash; opened again, the main thread's entry is heard by both callbacks.
TEST(LogBindings, EveryThreadsEntryReachesTheThreadedCallbackOnce)
{
    ASSERT_EQ(Check("ListenToEveryThread"), "listening");
    bool attachedAfter = true;
    std::thread unknown([&] {
        ErrorString("worker probe unknown");
        attachedAfter = scripting_domain_get() != nullptr;
    });
    unknown.join();
    EXPECT_FALSE(attachedAfter) << "the worker is detached again after its entry";

    bool stillAttached = false;
    std::thread owned([&] {
        MonoThread* thread = mono_thread_attach(mono_get_root_domain());
        WarningString("worker probe attached");
        stillAttached = scripting_domain_get() != nullptr;
        ForgetScriptingThreadAttachments();
        mono_thread_detach(thread);
    });
    owned.join();
    EXPECT_TRUE(stillAttached) << "a thread its owner attached is left attached";

    ASSERT_TRUE(CloseScriptingThreadVisits(10.0));
    EXPECT_FALSE(ScriptingThreadVisitsOpen());
    std::thread late([] { ErrorString("worker probe late"); });
    late.join();
    OpenScriptingThreadVisits();
    ErrorString("worker probe main");
    EXPECT_EQ(Check("StopListening"), "worker probe unknown Error other\n"
                                      "worker probe attached Warning other\n"
                                      "worker probe main Error main\n"
                                      "main-thread callback heard 1: worker probe main");
}

// Closing waits for a visit in progress: while a worker holds one, a close with a short limit
// answers false (and refuses new visits at once); once it has ended, the close answers true.
TEST(LogBindings, ClosingTheRuntimesVisitsWaitsForTheOneInProgress)
{
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, release = false, attached = false, lateEntered = true;
    std::thread visitor([&] {
        ScriptingThreadVisit visit;
        std::unique_lock<std::mutex> hold(lock);
        entered = visit.Entered();
        attached = visit.AttachedThread();
        changed.notify_all();
        changed.wait(hold, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return entered; });
    }
    EXPECT_TRUE(attached);
    EXPECT_FALSE(CloseScriptingThreadVisits(0.05)) << "the visit is still running";
    std::thread refused([&] { lateEntered = ScriptingThreadVisit().Entered(); });
    refused.join();
    EXPECT_FALSE(lateEntered);
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    visitor.join();
    EXPECT_TRUE(CloseScriptingThreadVisits(10.0));
    OpenScriptingThreadVisits();
    EXPECT_TRUE(ScriptingThreadVisitsOpen());
}

TEST(LogBindings, TheLogWriterDropsLoneCarriageReturnsAndJoinsLineEnds)
{
    testing::internal::CaptureStdout();
    Check("WriteThroughLogWriter");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("<a\nb>"), std::string::npos) << out;
    EXPECT_NE(out.find("<c\rd>"), std::string::npos) << "a carriage return inside a text stays";
    EXPECT_EQ(out.find("\r\n"), std::string::npos);
    EXPECT_EQ(out.find("\r<c"), std::string::npos) << "a text of one carriage return is dropped";
}

TEST(UtilityBindings, HashesAndHtmlColours)
{
    EXPECT_EQ(Check("HashesAndColours"),
              "0100000002000000efbeaddeffffffff\n"
              "00112233445566778899aabbccddeeff True\n"
              "0f000000000000000000000000000000\n"
              "False\n"
              "#FF8000 True 255,128,0,255\n"
              "#f80 True 255,136,0,255\n"
              "#ff800080 True 255,128,0,128\n"
              "#f808 True 255,136,0,136\n"
              "red True 255,0,0,255\n"
              "#12345 False 255,255,255,255\n"
              "nonsense False 255,255,255,255\n"
              " False 255,255,255,255\n"
              "336699 336699FF\n");
}

// Indices outside the table, negative ones included, leave the outputs as they were (zero).
TEST(UtilityBindings, DisplaySizesFromTheDisplayTable)
{
    EXPECT_EQ(Check("DisplaySizes"), "1920x1080 1280x720\n800x600 800x600\n0x0 0x0\n0x0 0x0\n");
}

TEST(ApplicationBindings, LevelsAuthorizationAndFixedAnswers)
{
    EXPECT_EQ(Check("ApplicationAnswers"),
              "0 False\n1 True\n1 True\n0 False\n"
              "Second True\nassets/first True\nMissing False\n"
              "debug True\nconsole False\nsplash False\nloading False\nwebcam True\nrequest True 1\n"
              "reports 0 True\nconnected False\nqueue False\n");
}

extern "C" MonoObject* Application_RequestUserAuthorization(int32_t mode);

// A request that waits for its answer: the script's operation holds the request until the script
// object lets the operation go (its finalizer) and the answer has come, and is freed then; nothing
// is left behind whichever comes first.
TEST(ApplicationBindings, AnAuthorizationRequestsOperationGoesWithItsScriptObject)
{
    const uint32_t kNotGrantedMode = 4;
    for (const bool answerFirst : {true, false})
    {
        MonoObject* managed = Application_RequestUserAuthorization(static_cast<int32_t>(kNotGrantedMode));
        ASSERT_NE(managed, nullptr);
        AsyncOperation* operation = AsyncOperationFromManaged(managed);
        ASSERT_NE(operation, nullptr);
        UserAuthorizationOperation* request = GetUserAuthorizationState().pendingOperation;
        ASSERT_NE(request, nullptr);
        request->Retain();  // the test's own look at the request
        EXPECT_FALSE(operation->IsDone());
        // The request state's reference, the script operation's and the test's.
        EXPECT_EQ(request->GetRefCount(), 3);
        if (answerFirst)
        {
            ReplyToUserAuthorizationRequest(false);
            EXPECT_TRUE(operation->IsDone());
            EXPECT_EQ(request->GetRefCount(), 2);
            ReleaseManagedAsyncOperation(managed);
            EXPECT_EQ(request->GetRefCount(), 1) << "the script operation was freed and let its request go";
        }
        else
        {
            // Let go while the request still waits: the operation stays until the answer comes.
            ReleaseManagedAsyncOperation(managed);
            EXPECT_EQ(request->GetRefCount(), 3);
            ReplyToUserAuthorizationRequest(false);
            EXPECT_EQ(request->GetRefCount(), 1) << "the answered operation was freed and let its request go";
        }
        EXPECT_EQ(AsyncOperationFromManaged(managed), nullptr);
        EXPECT_TRUE(request->IsDone());
        request->Release();
    }
    EXPECT_FALSE(HasUserAuthorization(kNotGrantedMode));
}

// The first listener throws (logged), the others still run in order with the arguments; a null
// target calls nothing.
TEST(ApplicationBindings, WeakListenersRunInOrderPastAThrowingOne)
{
    EXPECT_EQ(Check("WeakListeners"), "throws\nfirst x 7\nsecond x 7");
}
TEST(SceneBindings, ScenesFromScriptsWithTheirErrorsInOrder)
{
    EXPECT_EQ(Check("SceneAnswers"),
              "empty ArgumentException: The input scene name cannot be empty\n"
              "null True\n"
              "twice ArgumentException: Scene with name \"Alpha\" already exists\n"
              "count 2 valid True False\n"
              "alpha [Alpha] [] -1 True False 0\n"
              "invalid [True] -1 0\n"
              "by name True False\n"
              "at -1 IndexOutOfRangeException: Scene index \"-1\" is out of range.\n"
              "at count IndexOutOfRangeException: Scene index \"N\" is out of range.\n"
              "at last True\n"
              "active invalid ArgumentException: SceneManager.SetActiveScene failed; invalid scene\n"
              "merge both invalid ArgumentException: DestinationScene is invalid\n"
              "merge source invalid ArgumentException: Source scene is invalid\n"
              "merge same returned\n"
              "move child ArgumentException: Gameobject is not a root in a scene\n"
              "move invalid ArgumentException: Destination scene is not valid\n"
              "roots 1 1 Root 1\n"
              "merged False 1 Root\n"
              "unload True False False\n"
              "unload invalid ArgumentException: Scene to unload is invalid\n");
}

TEST(ResourcesBindings, ErrorsAndMissesWithoutAResourceMap)
{
    EXPECT_EQ(Check("ResourceAnswers"),
              "load all null path ArgumentException: Input path is null.\n"
              "load all null type NullReferenceException: (null)\n"
              "load null type NullReferenceException: (null)\n"
              "load missing True 0\n"
              "all text assets False\n");
}

// The text stops at the first NUL byte; the bytes are all of them.
TEST(ResourcesBindings, TextAssetTextAndBytes)
{
    auto* asset = static_cast<TextAsset*>(Object::Produce(kClassIDTextAsset, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(asset != nullptr);
    asset->SetName("binding text");
    asset->SetScriptDirect(QorvaStr("ab\0cd", 5));
    EXPECT_EQ(Check("TextAssetAnswers"), "[ab] 5 97,98,0,99,100");
    DestroySingleObject(asset);
}

// Which entries LoadAll takes for a requested path.
TEST(ResourcesBindings, ResourcePathMatchesTakesWholePathSegments)
{
    struct Case { const char* entry; const char* requested; bool matches; };
    const Case cases[] = {
        {"textures/a", "tex", false},      // no "/" right after the prefix
        {"tex/a", "tex", true},
        {"tex/a", "TEX", true},            // ASCII letters without case
        {"tex/a", "", true},               // the empty path takes every entry
        {"tex", "tex", true},              // the whole entry
        {"tex", "tex/", false},            // the entry is shorter
        {"textures/a", "textures/", true}, // a requested path ending in "/"
        {"tex/a", "tey", false},
        {"Tex/A", "tex/a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResourcePathMatches(c.entry, c.requested), c.matches) << c.entry << " for " << c.requested;
}
// Keys sorted by time, duplicates refused, index errors named by the member (negative indices
// before the receiver check), the stored clamp mode read as ClampForever, and a cleaned-up curve
// raising "GetRef" instead of reading freed memory.
TEST(CurveBindings, KeysBoundsWrapModesAndTheClearedHandle)
{
    EXPECT_EQ(Check("CurveAnswers"),
              "sorted 0:0 1:2 at half 1\n"
              "add 1 -1 3 -1 0:0 0.5:5 1:2 2:1\n"
              "key 1 5\n"
              "move 2 0:0 1:2 1.5:4 2:1\n"
              "removed 1:2 1.5:4 2:1\n"
              "bounds -1 IndexOutOfRangeException: RemoveKey | IndexOutOfRangeException: GetKey | "
              "IndexOutOfRangeException: MoveKey | IndexOutOfRangeException: SmoothTangents\n"
              "bounds 3 IndexOutOfRangeException: RemoveKey | IndexOutOfRangeException: GetKey | "
              "IndexOutOfRangeException: MoveKey | IndexOutOfRangeException: SmoothTangents\n"
              "wrap ClampForever ClampForever Loop PingPong\n"
              "emptied 0 0\n"
              "cleaned NullReferenceException: GetRef | IndexOutOfRangeException: RemoveKey | NullReferenceException: GetRef\n"
              "bare NullReferenceException: GetRef\n");
}

// Times clamped to 0..1; nine colour keys, a null alpha array and a null colour array in SetKeys are
// logged and change nothing; no colour keys leave a two-key gradient.
TEST(CurveBindings, GradientKeysRefusalsAndTheClearedHandle)
{
    LogEntryRecorder log;
    EXPECT_EQ(Check("GradientAnswers"),
              "default 2 2 255,255,255,255\n"
              "ends 255,0,0,255 255,0,0,255 0,0,255,0 0,0,255,0\n"
              "keys 0,0,255,255 1 0\n"
              "refused 2 255,0,0,255 2\n"
              "no keys 2\n"
              "cleaned NullReferenceException: GetRef | NullReferenceException: GetRef\n");
    std::vector<std::string> errors;
    for (const auto& [message, type] : log.Entries())
        if (type == kLogTypeError)
            errors.push_back(message);
    EXPECT_EQ(errors, (std::vector<std::string>{"Max number of color keys is 8 (given 9)", "SetKeys: Invalid input AlphaKey array",
                                                 "SetKeys: Invalid input ColorKey array"}));
}
// The gradient's slot accessors check the slot before they touch the native value: SetKey(-1, ...)
// wrote four bytes in front of the gradient, into whatever the allocator had put there (the
// script-API walk's crashes in the GL driver's compiler and in FreeType). The value sits between
// guard zones here; refused calls change no byte of it or of the guards.
TEST(CurveBindings, GradientSlotsOutsideTheEightAndCountsOutside2To8ChangeNothing)
{
    EXPECT_EQ(Check("GradientSlotAnswers"),
              "slot -1 IndexOutOfRangeException: SetKey | IndexOutOfRangeException: GetKey | "
              "IndexOutOfRangeException: GetColorTime | IndexOutOfRangeException: GetAlphaTime\n"
              "slot 8 IndexOutOfRangeException: SetKey | IndexOutOfRangeException: GetKey | "
              "IndexOutOfRangeException: GetColorTime | IndexOutOfRangeException: GetAlphaTime\n"
              "slot 16 IndexOutOfRangeException: SetKey | IndexOutOfRangeException: GetKey | "
              "IndexOutOfRangeException: GetColorTime | IndexOutOfRangeException: GetAlphaTime\n"
              "slot 2147483647 IndexOutOfRangeException: SetKey | IndexOutOfRangeException: GetKey | "
              "IndexOutOfRangeException: GetColorTime | IndexOutOfRangeException: GetAlphaTime\n"
              "slot -2147483648 IndexOutOfRangeException: SetKey | IndexOutOfRangeException: GetKey | "
              "IndexOutOfRangeException: GetColorTime | IndexOutOfRangeException: GetAlphaTime\n"
              "counts 1,2 ArgumentOutOfRangeException: SetKeyCounts: a gradient has 2 to 8 colour keys | Parameter name: colorKeys\n"
              "counts 2,9 ArgumentOutOfRangeException: SetKeyCounts: a gradient has 2 to 8 alpha keys | Parameter name: alphaKeys\n"
              "counts 259,3 ArgumentOutOfRangeException: SetKeyCounts: a gradient has 2 to 8 colour keys | Parameter name: colorKeys\n"
              "counts -1,8 ArgumentOutOfRangeException: SetKeyCounts: a gradient has 2 to 8 colour keys | Parameter name: colorKeys\n"
              "refused 0\n"
              "slot 7 1,2,3,4 5 6 8 8\n"
              "guards 0\n"
              "cleaned NullReferenceException: GetRef | IndexOutOfRangeException: SetKey | NullReferenceException: GetRef | "
              "NullReferenceException: GetRef\n");
}
// Format arguments outside the valid ranges raise (the render-texture format taken as unsigned);
// inside them they answer. The profiler refuses to switch on, with its error.
TEST(SystemInfoBindings, FormatBoundsFixedAnswersAndTheProfiler)
{
    LogEntryRecorder log;
    const std::string refusedTexture = "ArgumentException: Failed SupportsTextureFormat; format is not a valid TextureFormat";
    const std::string refusedRender = "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat";
    EXPECT_EQ(Check("SystemInfoAnswers"),
              "texture 0 " + refusedTexture + "\ntexture 1 returned\ntexture 61 returned\ntexture 62 " + refusedTexture +
                  "\ntexture -1 " + refusedTexture + "\n" +
                  "render texture -1 " + refusedRender + "\nrender texture 0 returned\nrender texture 22 returned\n"
                  "render texture 23 " + refusedRender + "\n"
                  "machine True True True True 40 True\n"
                  "fixed Desktop False False False False False\n"
                  "profiler True False True True\n");
    int refusals = 0;
    for (const auto& [message, type] : log.Entries())
        refusals += message == "Profiler is not supported in this build" && type == kLogTypeError;
    EXPECT_EQ(refusals, 2);
}

TEST(SystemInfoBindings, SortingLayersOfTheTagManager)
{
    EXPECT_EQ(Check("SortingLayerAnswers"),
              "layers 1 0 Default 0\nnames Default <unknown layer> 0 0 0\nvalid True False\n");
}
// The generated input declarations: a record returned by value, neutral sensors, and the key and
// mouse-button refusals.
TEST(InputBindings, SensorsAndRefusalsThroughTheDeclarations)
{
    EXPECT_EQ(Check("SensorAnswers"),
              "location True Stopped 0 0\n"
              "compass 0 False 0\n"
              "gyro 1 False False\n"
              "keys ArgumentException: Invalid KeyCode enum. | ArgumentException: Invalid mouse button index. | False\n");
}
// Input.GetJoystickNames: the platform's joysticks (none without a back end), then the names
// registered with the start-up table's registry, in order.
TEST(InputBindings, JoystickNamesArePlatformNamesThenRegisteredNames)
{
    ASSERT_NE(GetJoystickNameRegistryPtr(), nullptr);
    auto expected = [] {
        std::vector<QorvaStr> names, registered;
        GetPlatformJoystickNames(names);
        GetJoystickNameRegistry().GetRegisteredNames(registered);
        names.insert(names.end(), registered.begin(), registered.end());
        std::string text = std::to_string(names.size()) + ":";
        for (size_t i = 0; i < names.size(); ++i)
            text += (i ? "|" : "") + std::string(names[i].c_str());
        return text;
    };
    EXPECT_EQ(Check("JoystickNames"), expected());
    const int first = GetJoystickNameRegistry().GetJoystickIndex("Headset Remote", true);
    const int second = GetJoystickNameRegistry().GetJoystickIndex("Wheel \u00e9", true);
    EXPECT_EQ(second, first + 1);
    const std::string seen = Check("JoystickNames");
    EXPECT_EQ(seen, expected());
    EXPECT_NE(seen.find("Headset Remote|Wheel \u00e9"), std::string::npos) << seen;
}
TEST(PingBindings, ANonNumericAddressEndsWithoutAReplyAndADestroyedPingIsNotDone)
{
    EXPECT_EQ(Check("PingAnswers"),
              "invalid False -1 not an address\n"
              "destroyed False NullReferenceException: GetRef returned\n"
              "loopback 127.0.0.1 True\n");
}
// Texts round-trip through a binding; a null name reads back empty (the object's name is never null);
// a NUL inside a text ends it, as the native name is a C string.
TEST(StringConversion, TextsRoundTripThroughABinding)
{
    EXPECT_EQ(Check("StringRoundTrips"),
              "255 True\n256 True\n257 True\n4096 True\n8 True\n12 True\n0 True\n10 False\nnull []\n");
}

// ICallString::AsUTF8 gives the bytes the runtime's own conversion gives, around the 256-character
// step, for non-ASCII text and a surrogate pair; a text with a lone surrogate, which the runtime's
// conversion refuses (null), arrives empty.
TEST(StringConversion, AsUTF8AgreesWithTheRuntimesConversion)
{
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    ASSERT_NE(klass, nullptr);
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, "ConversionTexts", 0));
    MonoObject* exception = nullptr;
    auto* texts = reinterpret_cast<MonoArray*>(invocation.Invoke(&exception));
    ASSERT_EQ(exception, nullptr);
    ASSERT_EQ(scripting_array_length(texts), 6);
    for (int64_t i = 0; i < 6; ++i)
    {
        MonoString* text = *static_cast<MonoString**>(scripting_array_element_address(texts, size_t(i), sizeof(void*)));
        ICallString s;
        s.SetStr(text);
        const std::string ours = s.AsUTF8().c_str();
        char* theirs = mono_string_to_utf8(text);
        if (i == 4)
        {
            EXPECT_EQ(theirs, nullptr);
            EXPECT_EQ(ours, "");
        }
        else
        {
            ASSERT_NE(theirs, nullptr) << i;
            EXPECT_EQ(ours, theirs) << i;
        }
        if (theirs != nullptr)
            g_free(theirs);
    }
    ICallString none;
    none.SetStr(nullptr);
    EXPECT_EQ(std::string(none.AsUTF8().c_str()), "");
}
TEST(CachingBindings, FixedAnswersTheIndexAndTheSettings)
{
    EXPECT_EQ(Check("CachingAnswers"),
              "fixed False -1\ncached False\nindex 1 True 0\nsettings 3600 1048576 0 0\nenabled True False False\n");
    // The caching manager lives as long as the process; the index thread its first use started is
    // joined here, so the test program does not end with that thread never joined.
    GetCachingManager().GetCurrentCache().WaitUntilReady();
    EXPECT_TRUE(GetCachingManager().GetCurrentCache().IsReady());
}
// A "file://" download: text, bytes and size once done; a missing file ends with an error and its
// data access is logged and empty; a disposed download raises, and disposing twice does nothing.
TEST(DownloadBindings, FileDownloadsMissingFilesAndDisposal)
{
    const std::string path = gDataFolder + "/download.txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("downloaded text", f);
    fclose(f);
    EXPECT_EQ(Check("DownloadAnswers", ("file://" + path).c_str()),
              "file True [downloaded text] 15 15 True True\n"
              "get url [downloaded text]\n"
              "missing True True 0 0\n"
              "disposed NullReferenceException: WWW class has already been disposed. | returned\n");
}

// A PNG file written here with zlib alone (8-bit RGBA, rows top first), independent of the
// engine's encoder.
void WriteRGBAPng(const std::string& path, int width, int height, const std::vector<uint8_t>& topFirstRGBA)
{
    auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    };
    auto chunk = [&](std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
        be32(out, uint32_t(data.size()));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        be32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    };
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    be32(header, uint32_t(width));
    be32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(file, "IHDR", header);
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), topFirstRGBA.begin() + y * width * 4, topFirstRGBA.begin() + (y + 1) * width * 4);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", {});
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
}

Texture2D* TextureWithID(const std::string& id)
{
    Object* object = Object::IDToPointer(std::atoi(id.c_str()));
    return object != nullptr && object->IsDerivedFrom(kClassIDTexture2D) ? static_cast<Texture2D*>(object) : nullptr;
}

std::string PixelText(const Texture2D& texture, int x, int y)
{
    const ColorRGBAf c = texture.GetPixel(0, x, y);
    char text[64];
    std::snprintf(text, sizeof(text), "%d,%d,%d,%d", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                  int(std::lround(c.b * 255)), int(std::lround(c.a * 255)));
    return text;
}

// Textures from downloads: decoded bottom row first, readable or not as asked; LoadImageIntoTexture
// replaces a texture's image with the download's; bytes that are no image give the 8x8 question
// mark; a failed download gives an empty texture.
TEST(DownloadBindings, TexturesFromFileDownloads)
{
    WriteRGBAPng(gDataFolder + "/first.png", 2, 2, {255, 0, 0, 255, 0, 255, 0, 255,  // top: red, green
                                                    0, 0, 255, 255, 255, 255, 255, 255});  // bottom: blue, white
    WriteRGBAPng(gDataFolder + "/second.png", 1, 2, {10, 20, 30, 128,    // top
                                                     70, 80, 90, 128});  // bottom
    FILE* f = fopen((gDataFolder + "/not-an-image.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("plain words", f);
    fclose(f);

    std::istringstream lines(Check("DownloadTextures", ("file://" + gDataFolder).c_str()));
    std::string word, readableId, nonReadableId, nullTarget, textId, missingId;
    lines >> word >> readableId >> nonReadableId;
    std::getline(lines >> std::ws, nullTarget);
    lines >> word >> textId >> word >> missingId;
    EXPECT_EQ(nullTarget, "null target NullReferenceException: ");

    Texture2D* readable = TextureWithID(readableId);
    Texture2D* nonReadable = TextureWithID(nonReadableId);
    Texture2D* text = TextureWithID(textId);
    Texture2D* missing = TextureWithID(missingId);
    ASSERT_TRUE(readable && nonReadable && text && missing);

    // The readable texture now holds the second image, bottom row first.
    EXPECT_EQ(readable->GetDataWidth(), 1);
    EXPECT_EQ(readable->GetDataHeight(), 2);
    EXPECT_EQ(PixelText(*readable, 0, 0), "70,80,90,128");
    EXPECT_EQ(PixelText(*readable, 0, 1), "10,20,30,128");
    EXPECT_TRUE(readable->GetIsReadable());

    EXPECT_EQ(nonReadable->GetDataWidth(), 2);
    EXPECT_EQ(nonReadable->GetDataHeight(), 2);
    EXPECT_FALSE(nonReadable->GetIsReadable());

    EXPECT_EQ(text->GetDataWidth(), 8);
    EXPECT_EQ(text->GetDataHeight(), 8);
    EXPECT_NE(missing, readable);
}
}  // namespace

// Anchor fields round-trip; the rectangle follows them (no parent: the anchors span nothing, so
// the size is the size delta and the corner sits at -pivot * size); a value within 0.00008 of the
// stored one changes nothing and sends no dimension message; the player drives nothing.
TEST(TransformBindings, RectTransformAnchorsRectAndReceiverChecks)
{
    EXPECT_EQ(Check("RectTransformAnchors"),
              "replaced True\n"
              "fields 0.25,0.5 0.75,0.5 0.5,0.25 100,40 3,-2\n"
              "rect -50,-10 100x40\n"
              "near 100,40 0\n"
              "far True\n"
              "driven True 0\n"
              "destroyed NullReferenceException NullReferenceException NullReferenceException\n");
}

// Primitives 0-5 by name and 6 refused; finding by type in the three modes (scene objects only,
// every live object but hide flag 4, everything) in ascending instance-id order; add-component refusals
// logged with a null result; tags; destroying null.
TEST(ObjectBindings, PrimitivesFindingAddingAndTags)
{
    LogEntryRecorder log;
    EXPECT_EQ(Check("ObjectTableAnswers"),
              "primitive 0 Sphere\nprimitive 1 Capsule\nprimitive 2 Cylinder\nprimitive 3 Cube\nprimitive 4 Plane\n"
              "primitive 5 Quad\nprimitive 6 null\n"
              "unnamed New Game Object\n"
              // Ids made at run time count down, so ascending ids list the last made first (the
              // check itself flags any list out of ascending order).
              "scene Find.D,Find.A\n"
              "including assets Find.D,Find.B,Find.A\n"
              "all Find.D,Find.C,Find.B,Find.A\n"
              "transforms True\n"
              "not an object True\n"
              "add MonoBehaviour True\n"
              "add string True\n"
              "add by name True True\n"
              "add probe True\n"
              "tag Untagged QorvaException: Tag: NoSuchTag is not defined. NullReferenceException: Tag: tag name is null.\n"
              "destroy null returned\n");
    std::vector<std::string> texts;
    for (const auto& entry : log.Entries())
        texts.push_back(entry.first);
    auto logged = [&](const std::string& text) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("FindAllObjectsOfType: The type has to be derived from QorvaEngine.Object. Type is String."));
    EXPECT_TRUE(logged("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead."));
    EXPECT_TRUE(logged("Can't add component because class 'NoSuchThing' doesn't exist!"));
    EXPECT_TRUE(logged("Can't add component because 'GameObject' is not derived from Component."));
}

// SendMessage, SendMessageUpwards and BroadcastMessage on game objects and components: the scripts
// that have the method get it; one sent with RequireReceiver (the default) that none takes is
// reported as an error naming the call, the method and the game object, and one sent with
// DontRequireReceiver is not.
TEST(ObjectBindings, AMessageThatRequiresAReceiverAndFindsNoneIsReported)
{
    LogEntryRecorder log;
    EXPECT_EQ(Check("MessageOptionAnswers"), "Msg.Child:1 Msg.Child:4 Msg.Child:5 Msg.Child:7\n");
    std::vector<std::string> reports;
    for (const auto& [text, type] : log.Entries())
        if (text.find("no script takes the message") != std::string::npos)
        {
            EXPECT_EQ(type, kLogTypeError) << text;
            reports.push_back(text);
        }
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "SendMessage: no script takes the message 'Ping' sent to 'Msg.Root' with RequireReceiver",
                           "SendMessageUpwards: no script takes the message 'Ping' sent to 'Msg.Root' with RequireReceiver",
                           "SendMessage: no script takes the message 'Ping' sent to 'Msg.Root' with RequireReceiver",
                           "BroadcastMessage: no script takes the message 'Nothing' sent to 'Msg.Root' with RequireReceiver",
                       }));
}

// Destroy with delay 0 switches the object's behaviours off at once and removes it at the next
// delayed-call tick.
TEST(ObjectBindings, DestroyWithoutDelayDisablesNowAndRemovesAtTheTick)
{
    EXPECT_EQ(Check("DestroyNow"), "after destroy True False\n");
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    EXPECT_EQ(Check("AfterTick"), "after tick False False\n");
}
