// The procedural scripting interface called from C# in the real managed runtime: the registered
// calls, inputs, descriptions, rebuilds with their pixels, generated textures, cache sizes, frozen
// materials and destroyed ones.
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Tests/RecordingGfxDevice.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Mono/Tests/Hosted/HostedRuntimeSetup.h"
#include "Procedural/ProceduralClasses.h"
#include "Procedural/Tests/ProceduralTestSupport.h"
#include "Textures/TextureClasses.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace proceduraltest;

namespace
{
std::string gDataFolder;
std::vector<std::string> gRegistered;
// The engine's own registration function, kept so that recorded calls still reach the runtime.
AddInternalCallFunction gForward = nullptr;
RecordingGfxDevice* gDevice = nullptr;

// Takes the place of the registration function while the calls are being registered: it notes the
// name, then passes the pair on unchanged, so the calls work as usual.
void RecordAndForward(const char* name, const void* function)
{
    gRegistered.push_back(name);
    gForward(name, function);
}

void RegisterRecorded()
{
    InstallCoreBindingTables();
    // Has to be read before the swap below; read afterwards, it would be RecordAndForward itself,
    // which would then call itself without end.
    gForward = GetAddInternalCallFunction();
    SetAddInternalCallFunction(RecordAndForward);
    RegisterAllInternalCalls();
    // The original goes back in, so later registrations are not counted.
    SetAddInternalCallFunction(gForward);
}

// Builds one managed runtime for all tests of the program: a recording graphics device, the data
// folder with the test scripts, the engine classes, then the runtime and its assemblies. The tests
// share it, while the processing system is made anew by each Fixture.
class HostedEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gDevice = new RecordingGfxDevice();
        // The same device fills the main, real and current-thread roles, so whichever one the
        // engine asks for, it gets the recorder.
        SetMainGfxDevice(gDevice);
        SetRealGfxDevice(gDevice);
        SetGfxDeviceForCurrentThread(gDevice);
        gDataFolder = CreateHostedDataFolder("qorva-procedural", QORVA_MANAGED_DIR, "ProceduralTestScripts.dll");
        RegisterHostedEngineClasses([] {
            RegisterTinctorClasses();
            RegisterTextureClasses();
            RegisterMaterialClasses();
            RegisterProceduralClasses();
        });
        // Set before the runtime loads, so that the registration goes through the recorder
        // whenever a later step triggers it.
        SetRegisterAllInternalCalls(RegisterRecorded);
        ScriptingPathList folders{(gDataFolder + "/Managed").c_str()};
        // Each assertion leaves SetUp at once, because the steps after it need the runtime and the
        // manager.
        ASSERT_TRUE(LoadScriptingRuntime(folders, "/etc", QORVA_MONO_RUNTIME, 0, 0));
        auto* manager = static_cast<MonoManager*>(Object::Produce(kClassIDMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(manager != nullptr);
        manager->GetAssemblyNames() = {"QorvaEngine.dll", "", "ProceduralTestScripts.dll"};
        ASSERT_EQ(manager->ReloadAssembly(), MonoManager::kEverythingLoaded);
    }
    void TearDown() override
    {
        // Finalizers still waiting run first, while the data folder exists.
        RunPendingManagedFinalizers();
        std::filesystem::remove_all(gDataFolder);
    }
};

// The variable exists for its initializer, which runs before main and so adds the environment
// before gtest starts the tests.
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new HostedEnvironment);

// A static method of ProceduralChecks with the material as its argument (or none); its text.
std::string Check(const char* method, Object* argument = nullptr)
{
    // EXPECT is used with an explicit return because gtest's ASSERT macros only work in functions
    // returning void. The caller gets an empty text and its own comparison fails too.
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("ProceduralChecks", "", "ProceduralTestScripts.dll");
    EXPECT_NE(klass, nullptr);
    if (klass == nullptr)
        return {};
    // The lookup goes by name and parameter count, so the managed method must take exactly one
    // parameter when an argument is given and none otherwise.
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, method, argument ? 1 : 0));
    EXPECT_TRUE(invocation.method) << method;
    if (argument)
        invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(argument));
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    // A null result, as after an exception, becomes an empty string.
    return result ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str() : std::string();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty entry: "a\nb\n" gives two lines, and an empty text gives none.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A material of the test graph with an enumeration input, and the processing system around it.
struct Fixture
{
    // Both are owned by the fixture. A test that destroys the material itself must set the pointer
    // to null, or the destructor destroys it a second time.
    SubstanceArchive* archive;
    ProceduralMaterial* material;
    Fixture(uint32_t flags = kProceduralReadable, int behavior = kProceduralLoadGenerate,
            std::vector<OutputSpec> outputs = {{"diffuse", kDiffuseID, 1, 1, 0}})
    {
        // Comes first, as the material is made and linked with the system running; the destructor
        // takes it down last.
        CreateSubstanceSystem();
        archive = MakeArchive(BricksPackage());
        material = MakeMaterial(archive, "Wall", flags, behavior, outputs);
        // 2.7 lies above the maximum of 2 set below. The input is put straight into the material's
        // list, so the value stays as it is and the tests can see how it is truncated.
        SubstanceInput mode = MakeInput("mode", 4, 90, 99, {}, 2.7f);
        mode.type = 7;
        mode.group = "Look";
        mode.enumValues = {SubstanceEnumItem{1, "one"}, SubstanceEnumItem{2, "two"}};
        mode.componentLabels = {"M"};
        mode.flags = kInputClamped;
        mode.minimum = 1;
        mode.maximum = 2;
        mode.step = 1;
        // Linked first: the input is not in the package, and nothing hands it to the kit.
        GetSubstanceSystem()->WaitForAll();
        material->GetInputs().push_back(mode);
    }
    ~Fixture()
    {
        // Pending work has to finish before the material and archive it may be using are
        // destroyed. The material then goes before the archive it was made from.
        GetSubstanceSystem()->WaitForAll();
        if (material != nullptr)
            DestroyMaterial(material);
        DestroySingleObject(archive);
        DestroySubstanceSystem();
    }
};
}  // namespace

TEST(ProceduralHosted, AllFortySevenCallsAreRegisteredAndDeclared)
{
    int registered = 0;
    // rfind with position 0 matches only at the start, so this counts the names with either class
    // prefix; each match adds 1.
    for (const std::string& name : gRegistered)
        registered += name.rfind("QorvaEngine.ProceduralMaterial::", 0) == 0 || name.rfind("QorvaEngine.ProceduralTexture::", 0) == 0;
    EXPECT_EQ(registered, 47);
    // The managed side counts its own declarations, so a call missing on either side shows up.
    EXPECT_EQ(Check("InternalCallCount"), "47");
}

TEST(ProceduralHosted, InputsByNameAndLabel)
{
    Fixture f;
    const std::vector<std::string> expected = {
        "True False", "6.5 0", "0.1,0.2,0.3,0.4", "1,0.5,0.25,1",
        "1 -1",  // 2.7 truncates to the item of value 2; a float input has no items
        "True Generate None", "True One"};
    EXPECT_EQ(Lines(Check("Inputs", f.material)), expected);
}

TEST(ProceduralHosted, DescriptionsCarryEveryField)
{
    Fixture f;
    const std::vector<std::string> lines = Lines(Check("Descriptions", f.material));
    ASSERT_EQ(lines.size(), 6u);
    // The fixture appended this input, so it comes last. Its fields can be traced to the
    // constructor: group Look, then minimum 1, maximum 2 and step 1, the two item names and the
    // component label M.
    EXPECT_EQ(lines[5], "mode|mode label|Look|Enum|True|1|2|1|one,two|M");
    // Only the first 17 characters are compared: name, label and an empty group. The rest of the
    // line is left open.
    EXPECT_EQ(lines[2].substr(0, 17), "tint|tint label||");
}

TEST(ProceduralHosted, ARebuildAfterAChangeGivesOtherPixels)
{
    Fixture f;
    const std::vector<std::string> lines = Lines(Check("Rebuild", f.material));
    ASSERT_EQ(lines.size(), 4u);
    // 1024 is the pixel count, 32 x 32, and matches the buffer read natively below.
    EXPECT_EQ(lines[0], "32x32 1024 True");
    EXPECT_EQ(lines[1], "True True RGBA32 Metallic False");  // the output type of the test outputs is their identifier, 10
    EXPECT_EQ(lines[2], "True 1");
    // The first pixel equals the texture's own pixel read natively.
    std::vector<ColorRGBA32> pixels(32 * 32);
    ASSERT_TRUE(f.material->GetGeneratedTexture("diffuse")->GetPixels32(pixels.data(), pixels.size()));
    EXPECT_EQ(lines[3], std::to_string(pixels[0].r) + "," + std::to_string(pixels[0].g) + "," + std::to_string(pixels[0].b) + "," +
                            std::to_string(pixels[0].a));
}

TEST(ProceduralHosted, GeneratedTexturesHoldNullForADestroyedOutput)
{
    Fixture f(kProceduralReadable, kProceduralLoadGenerate, {{"diffuse", kDiffuseID, 1, 1, 0}, {"height", kHeightID, 1, 1, 0}});
    EXPECT_EQ(Check("GeneratedTextures", f.material), "diffuse height");
    ProceduralTexture* height = f.material->GetGeneratedTexture("height");
    // The height texture is last, as the outputs were listed in that order. It leaves the
    // material's list before it is destroyed, so the list never holds a dangling pointer.
    f.material->GetTextures().pop_back();
    DestroySingleObject(height);
    // The result keeps its two places: the lost texture reads as null instead of shortening the
    // array.
    EXPECT_EQ(Check("GeneratedTextures", f.material), "diffuse null");
}

TEST(ProceduralHosted, CacheSizesWithAndWithoutAHolder)
{
    {
        // The inner scope matters: each Fixture creates and destroys the processing system, so
        // this one must be gone before the next is built.
        Fixture linked;
        EXPECT_EQ(Check("CacheSize", linked.material), "Tiny");
        EXPECT_EQ(linked.material->GetGenerationData().handleHolder->memoryLevel, 1);
    }
    Fixture broken(0, kProceduralLoadNothing, {});
    EXPECT_EQ(Check("CacheSize", broken.material), "None");  // no holder: 4, the setter ignored
}

TEST(ProceduralHosted, AnAnimatedMaterialIsAlwaysLoadTimeGenerated)
{
    Fixture f(kProceduralReadable | kProceduralAnimated);
    EXPECT_EQ(Check("LoadTimeGenerated", f.material), "True DoNothing");
    // Only the animated bit is cleared, so the change from True to False comes from that flag
    // alone. The cast makes the inverted mask an unsigned 32-bit value.
    f.material->SetFlags(f.material->GetFlags() & ~uint32_t(kProceduralAnimated));
    EXPECT_EQ(Check("LoadTimeGenerated", f.material), "False DoNothing");
}

TEST(ProceduralHosted, FrozenMaterialsRefuseChangesButAnswer)
{
    Fixture f;
    const std::string prefix = "System.InvalidOperationException: ProceduralMaterial Wall has been frozen with FreezeAndReleaseSourceData() and ";
    const std::vector<std::string> expected = {"True",
                                               prefix + "SetProceduralFloat() cannot be used anymore.",
                                               prefix + "RebuildTextures() cannot be used anymore.",
                                               prefix + "cacheSize() cannot be used anymore.",
                                               prefix + "ClearCache() cannot be used anymore.",
                                               "4 True"};
    // The whole list is compared, so the order of the answers counts and an extra or missing line
    // fails. The first and last entries are answers rather than errors, showing that a frozen
    // material can still be read.
    EXPECT_EQ(Lines(Check("Frozen", f.material)), expected);
}

TEST(ProceduralHosted, ADestroyedMaterialRaisesTheNullReferenceError)
{
    Fixture f;
    // The wrapper is fetched while the material is alive. Check cannot be used here, since it
    // would ask for the wrapper of an object already destroyed.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(f.material);
    ASSERT_NE(wrapper, nullptr);
    DestroyMaterial(f.material);
    // Tells the fixture's destructor that the material is already gone.
    f.material = nullptr;
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("ProceduralChecks", "", "ProceduralTestScripts.dll");
    ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, "Destroyed", 1));
    invocation.arguments.AddObject(wrapper);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    // The managed method catches the error itself and returns its text, so no exception may reach
    // this call.
    ASSERT_EQ(exception, nullptr);
    // Only the start of the text is compared, so the message after the exception's type name may
    // vary.
    EXPECT_EQ(std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str()).rfind("System.NullReferenceException", 0), 0u);
}
