/*
 * Creates game objects, adds script components to them by type or name, and searches live objects
 * by type, all from the native side. The tests compare results with the test scripts' own classes
 * and read refusals from the captured log. A script class added without an asset gets one made at
 * run time; it is shared per class and outlives the game object, so the tests destroy it
 * themselves.
 */
#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/CreateGameObjectForScripting.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(ScriptedGameObjects, ANullNameMakesANewGameObjectWithOnlyATransform)
{
    GameObject* go = CreateGameObjectForScripting(nullptr);
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "New Game Object");
    ASSERT_EQ(go->GetComponentCount(), 1);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(0), kClassIDTransform);
    EXPECT_TRUE(go->IsActive());
    DestroyGameObjectNow(go);
}

// Adds Recorder between several refused requests. Each refusal returns null and logs its own
// message.
TEST(ScriptedGameObjects, ScriptClassesAreAddedWithARunTimeScriptAssetAndMonoBehaviourItselfIsRefused)
{
    GameObject* go = CreateGameObjectForScripting("Holder");
    HostedLogCapture log;
    EXPECT_EQ(AddComponentWithTypeForScripting(*go, scripting_class_get_object(GetMonoManager().GetBuiltinMonoClass("MonoBehaviour"))), nullptr);
    EXPECT_EQ(log.Count("AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead."), 1);

    MonoClass* recorder = TestScriptClass("Recorder");
    // No asset may exist for the class yet, or the one found below would not prove that adding
    // made it.
    EXPECT_EQ(FindMonoScriptForClass(recorder), nullptr);
    MonoObject* added = AddComponentWithTypeForScripting(*go, scripting_class_get_object(recorder));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(scripting_object_get_class(added), recorder);
    MonoScript* script = FindMonoScriptForClass(recorder);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(GetScript(*go)->GetScript().GetInstanceID(), script->GetInstanceID());
    // Awake and OnEnable have run before the add call returned, as no frame is run in between.
    EXPECT_EQ(TakeTrace(), "Recorder:Awake Recorder:OnEnable");

    EXPECT_EQ(AddComponentWithTypeForScripting(*go, scripting_class_get_object(TestScriptClass("NotAScript"))), nullptr);
    EXPECT_EQ(log.Count("AddComponent asking for \"NotAScript\" which is not a Qorva engine type."), 1);
    EXPECT_EQ(AddComponentWithTypeForScripting(*go, nullptr), nullptr);
    EXPECT_EQ(log.Count("AddComponent asking for invalid type"), 1);
    EXPECT_EQ(AddComponentByNameForScripting(*go, "NoSuchClass"), nullptr);
    EXPECT_EQ(log.Count("NoSuchClass"), 1) << log.All();
    DestroyGameObjectNow(go);
    // The run-time asset does not go with the game object; left alive, it would break the check
    // for no asset when the test is repeated.
    DestroySingleObject(script);
    TakeTrace();
}

// Loads the assembly a second time, so two classes have the same names; only the class pointer
// tells them apart.
TEST(ScriptedGameObjects, ARunTimeScriptAssetKeepsTheClassItWasMadeForNotTheFirstOfItsNames)
{
    // A second copy of the test scripts' assembly: its classes share their names and their
    // assembly's name with the first copy's.
    const std::string path = HostedDataFolder() + "/Managed/MonoTestScripts.dll";
    MonoObject* copyType = CallStatic("AssemblyCopies", "LoadRecorderCopy", path.c_str());
    ASSERT_NE(copyType, nullptr);
    MonoClass* first = TestScriptClass("Recorder");
    MonoClass* second = scripting_class_from_system_type(copyType);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);

    GameObject* go = CreateGameObjectForScripting("Holder");
    // A search that finds nothing first drops the ids of assets other tests destroyed.
    EXPECT_EQ(FindMonoScriptForClass(second), nullptr);
    MonoScriptManager::ScriptSet& scripts = GetScriptingManagerPtr()->GetMonoScriptManager().GetRuntimeScripts();
    // Adding the same class three times must raise this count by one, not by three.
    const size_t before = scripts.size();
    for (int i = 0; i < 3; ++i)
    {
        MonoObject* added = AddComponentWithTypeForScripting(*go, scripting_class_get_object(second));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(scripting_object_get_class(added), second);
    }
    MonoScript* script = FindMonoScriptForClass(second);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetClass(), second);
    EXPECT_EQ(scripts.size(), before + 1) << "one asset for the class, whatever shares its names";
    // All three components point at the same asset.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetScript(*go, i)->GetScript().GetInstanceID(), script->GetInstanceID());
    DestroyGameObjectNow(go);
    DestroySingleObject(script);
    TakeTrace();
}
} // namespace

namespace
{
// Mode 1 finds the two active objects, mode 2 also the inactive one, so 2 and 3 entries come back.
// A type outside the engine hierarchy or a null type gives a null array and a message.
TEST(FindObjects, ActiveModeSkipsInactiveObjectsAndTheTypeMustBeAnEngineObject)
{
    GameObject* a = MakeScriptObject("A", "SecondRecorder", true);
    GameObject* b = MakeScriptObject("B", "SecondRecorder", true);
    GameObject* hidden = MakeScriptObject("H", "SecondRecorder", false);
    MonoObject* type = scripting_class_get_object(TestScriptClass("SecondRecorder"));
    EXPECT_EQ(scripting_array_length(FindAllObjectsOfType(type, 1)), 2);
    EXPECT_EQ(scripting_array_length(FindAllObjectsOfType(type, 2)), 3);
    // Recorder instances include the SecondRecorder ones (derived classes match).
    EXPECT_EQ(scripting_array_length(FindAllObjectsOfType(scripting_class_get_object(TestScriptClass("Recorder")), 1)), 2);
    HostedLogCapture log;
    EXPECT_EQ(FindAllObjectsOfType(scripting_class_get_object(TestScriptClass("NotAScript")), 1), nullptr);
    EXPECT_EQ(log.Count("FindAllObjectsOfType: The type has to be derived from QorvaEngine.Object. Type is NotAScript."), 1);
    EXPECT_EQ(FindAllObjectsOfType(nullptr, 1), nullptr);
    EXPECT_EQ(log.Count("FindAllObjectsOfType: Invalid Type"), 1);
    for (GameObject* go : {a, b, hidden})
        DestroyGameObjectNow(go);
    TakeTrace();
}

TEST(FindObjects, AScriptObjectWithoutInstanceHasNoWrapper)
{
    MonoBehaviour* broken = NewObject<MonoBehaviour>();
    // An abstract class cannot be instantiated, so the behaviour has a class but no managed
    // instance to wrap.
    broken->SetClass(TestScriptClass("AbstractScript"));
    EXPECT_EQ(broken->GetInstance(), nullptr);
    EXPECT_EQ(Scripting::ScriptingWrapperFor(broken), nullptr);
    DestroySingleObject(broken);
}
} // namespace
