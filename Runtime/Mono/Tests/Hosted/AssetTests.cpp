/*
 * Runs script, text and manager assets against the live runtime, together with the utilities that
 * unload them or map them to managed objects. The data tests write an old or current layout and
 * read it back into a fresh object; the others drive engine calls or static methods of test
 * scripts and compare object ids, log counts and returned strings. The manager slots and the
 * script trace are shared by the whole process, so tests put back the managers they replace,
 * destroy the objects they make and drain the trace.
 */
#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "GameManagers/GarbageCollector.h"
#include "GameManagers/Tests/SettingsTestSupport.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Misc/TagManager.h"
#include "Mono/TextAsset.h"
#include "Serialization/SerializedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace
{
// MonoManager data as version 1 wrote it: the names, then the custom DLL set.
struct MonoManagerVersion1
{
    std::set<PPtr<MonoScript>, CompareScriptPPtr> scripts;
    std::vector<QorvaStr> names;
    std::set<QorvaStr> customDlls;
    static const char* GetTypeString() { return "MonoManager"; }
    template<class T>
    void Transfer(T& transfer)
    {
        // The version stamp sends the reader down its upgrade path; the field names and their
        // order are the stored layout.
        transfer.SetVersion(1);
        transfer.Transfer(scripts, "m_Scripts");
        transfer.Transfer(names, "m_AssemblyNames");
        transfer.Transfer(customDlls, "m_CustomDlls");
    }
};

// MonoScript data as version 1 wrote it: the assembly identifier instead of the name.
struct MonoScriptVersion1
{
    QorvaStr name = "Script";
    // The upgrade must leave this number alone; the test reads 5 back next to the converted names.
    int executionOrder = 5;
    Hash128 hash;
    QorvaStr className = "Player";
    QorvaStr nameSpace;
    QorvaStr assemblyName;
    bool isEditorScript = false;
    QorvaStr identifier;
    static const char* GetTypeString() { return "MonoScript"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(hash, "m_PropertiesHash");
        transfer.Transfer(className, "m_ClassName");
        transfer.Align();
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Align();
        transfer.Transfer(assemblyName, "m_AssemblyName");
        transfer.Align();
        transfer.Transfer(isEditorScript, "m_IsEditorScript");
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
    }
};

// Owns one object made by class id and destroys it when the scope ends, also when a test leaves
// early.
struct ScopedObject
{
    Object* object;
    explicit ScopedObject(int classID) : object(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault)) {}
    ~ScopedObject() { DestroySingleObject(object); }
};

// Writes version 1 data and reads it into a real MonoManager. A stored pair of names gives way to
// QorvaEngine.dll and an empty entry, while a single name stays; the DLL set follows in sorted
// order. Y.dll in the first row's result comes from that set, as its place among the names is
// taken by the empty entry.
TEST(MonoManagerData, Version1NamesAreConvertedAndTheCustomDllsAppended)
{
    MonoManager* previous = GetMonoManagerPtr();
    struct Case { std::vector<QorvaStr> names; std::set<QorvaStr> dlls; std::vector<QorvaStr> expected; };
    const Case cases[] = {
        {{"X.dll", "Y.dll"}, {"Y.dll", "Z.dll"}, {"QorvaEngine.dll", "", "Y.dll", "Z.dll"}},
        {{"Only.dll"}, {"A.dll"}, {"Only.dll", "A.dll"}},
    };
    for (const Case& c : cases)
    {
        MonoManagerVersion1 stored;
        stored.names = c.names;
        stored.customDlls = c.dlls;
        ScopedObject manager(kClassIDMonoManager);
        WriteThenReadObject(stored, kClassIDMonoManager, *manager.object, SerializedFileWriteOptions());
        EXPECT_EQ(static_cast<MonoManager*>(manager.object)->GetAssemblyNames(), c.expected);
    }
    // The temporary managers are gone by now, so the slot gets back the manager that was there
    // before the test.
    SetManagerInContext(kMonoManager, previous);
}

TEST(MonoManagerData, Version2RoundTripsTheAssemblyNames)
{
    MonoManager* previous = GetMonoManagerPtr();
    {
        ScopedObject written(kClassIDMonoManager);
        ScopedObject read(kClassIDMonoManager);
        static_cast<MonoManager*>(written.object)->GetAssemblyNames() = {"QorvaEngine.dll", "", "Game.dll"};
        EXPECT_FALSE(WriteThenReadObject(*static_cast<MonoManager*>(written.object), kClassIDMonoManager, *read.object,
                                         SerializedFileWriteOptions()));
        // The empty entry in the middle has to survive, or Game.dll would move from index 2 to 1.
        EXPECT_EQ(static_cast<MonoManager*>(read.object)->GetAssemblyNames(),
                  (std::vector<QorvaStr>{"QorvaEngine.dll", "", "Game.dll"}));
    }
    SetManagerInContext(kMonoManager, previous);
}

// Each identifier is turned into an assembly name by the read. The two Special ones also fill the
// namespace, which was stored empty; an ordinary one such as Foo becomes Assembly - Foo.dll and
// leaves it empty.
TEST(MonoScriptData, Version1IdentifiersBecomeAssemblyNames)
{
    struct Case { const char* identifier; const char* assembly; const char* nameSpace; };
    const Case cases[] = {
        {"Qorva Engine Special", "QorvaEngine.dll", "QorvaEngine"},
        {"Qorva Editor Special", "QorvaEditor.dll", "QorvaEditor"},
        {"Foo", "Assembly - Foo.dll", ""},
    };
    for (const Case& c : cases)
    {
        MonoScriptVersion1 stored;
        stored.identifier = c.identifier;
        ScopedObject script(kClassIDMonoScript);
        WriteThenReadObject(stored, kClassIDMonoScript, *script.object, SerializedFileWriteOptions());
        MonoScript& read = *static_cast<MonoScript*>(script.object);
        EXPECT_STREQ(read.GetAssemblyName().c_str(), c.assembly);
        EXPECT_STREQ(read.GetNameSpace().c_str(), c.nameSpace);
        EXPECT_EQ(read.GetExecutionOrder(), 5);
        EXPECT_STREQ(read.GetScriptClassName().c_str(), "Player");
    }
}

// Follows two assets for one class from creation to destruction: they share a cache, and lookups
// by class go on working with the asset that is left.
TEST(MonoScriptAssets, AssetsResolveTheirClassAndShareOneCache)
{
    MonoScript* a = NewObject<MonoScript>();
    MonoScript* b = NewObject<MonoScript>();
    for (MonoScript* s : {a, b})
    {
        s->Init("Recorder", "", "MonoTestScripts.dll");
        s->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    EXPECT_EQ(a->GetClass(), TestScriptClass("Recorder"));
    EXPECT_EQ(a->GetScriptCache(), b->GetScriptCache());
    EXPECT_EQ(a->GetScriptType(), 0);
    EXPECT_STREQ(a->GetScriptFullClassName().c_str(), "Recorder");
    EXPECT_EQ(FindMonoScriptByClassName("Recorder"), b); // ids go down as objects are made: the newer one comes first
    MonoScriptCache* shared = a->GetScriptCache();
    DestroySingleObject(a);
    EXPECT_EQ(b->GetScriptCache(), shared); // still alive for the other asset
    EXPECT_EQ(FindMonoScriptForClass(TestScriptClass("Recorder")), b); // the dead id is dropped on the way
    DestroySingleObject(b);
    EXPECT_EQ(FindMonoScriptForClass(TestScriptClass("Recorder")), nullptr);
    EXPECT_TRUE(GetScriptingManager().GetMonoScriptManager().GetRuntimeScripts().empty());

    MonoScript* missing = NewObject<MonoScript>();
    missing->Init("NoSuchClass", "Name.Space", "MonoTestScripts.dll");
    missing->AwakeFromLoad(kDefaultAwakeFromLoad);
    // An unresolved class gives -7 where the resolved one gave 0; the full name needs no class, as
    // it is joined from the namespace and the class name.
    EXPECT_EQ(missing->GetScriptType(), -7);
    EXPECT_STREQ(missing->GetScriptFullClassName().c_str(), "Name.Space.NoSuchClass");
    DestroySingleObject(missing);
}

// Binding a behaviour to a script whose class does not exist warns and builds nothing. The two
// message forms are counted separately: the text without the object name is no part of the longer
// one, so neither count includes the other.
TEST(MonoScriptAssets, BehavioursWithAMissingScriptWarnAndStayWithoutInstance)
{
    MonoScript* missing = NewObject<MonoScript>();
    missing->Init("NoSuchClass", "", "MonoTestScripts.dll");
    missing->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject* go = MakeScriptObject("Broken", nullptr, true);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    go->AddComponentInternal(behaviour);
    HostedLogCapture log;
    behaviour->SetScript(PPtr<MonoScript>(missing));
    EXPECT_EQ(log.Count("The referenced script on this Behaviour is missing!"), 1);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    behaviour->SetScript(PPtr<MonoScript>(missing));
    EXPECT_EQ(log.Count("The referenced script on this Behaviour (Game Object 'Broken') is missing!"), 1) << log.All();
    DestroyGameObjectNow(go);
    DestroySingleObject(missing);
}

// A behaviour produced from a file is bound to its script before its fields are read; the
// read then names the same script, which keeps the instance built at binding (no second build).
// Without a loaded script the behaviour keeps the id and stays without instance.
TEST(MonoScriptAssets, BehavioursBoundForLoadingKeepTheirInstanceWhenTheReadNamesTheSameScript)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init("Recorder", "", "MonoTestScripts.dll");
    script->AwakeFromLoad(kDefaultAwakeFromLoad);
    struct Case
    {
        MonoScript* script;
        int scriptID;
        MonoClass* klass;
    };
    // 4242 is an id given with a null script, so the id must be kept while class and instance stay
    // null.
    const Case cases[] = {{script, script->GetInstanceID(), TestScriptClass("Recorder")}, {nullptr, 4242, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scriptID);
        MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
        behaviour->SetScriptForLoading(c.script ? c.script->GetClass() : nullptr, c.scriptID, c.script);
        EXPECT_EQ(behaviour->GetScript().GetInstanceID(), c.scriptID);
        EXPECT_EQ(behaviour->GetClass(), c.klass);
        // Null in the second case; the comparison after SetScript then shows that no instance
        // appeared either.
        MonoObject* built = behaviour->GetInstance();
        EXPECT_EQ(built != nullptr, c.klass != nullptr);
        behaviour->SetScript(PPtr<MonoScript>::FromInstanceID(c.scriptID));
        EXPECT_EQ(behaviour->GetInstance(), built);
        EXPECT_EQ(behaviour->GetClass(), c.klass);
        DestroySingleObject(behaviour);
    }
    DestroySingleObject(script);
    // Empties the trace that the script instance may have written, so the next test starts from
    // nothing.
    TakeTrace();
}

TEST(MonoBehaviourNames, AttachedBehavioursUseTheirGameObjectsName)
{
    GameObject* go = MakeScriptObject("Holder", "Recorder", true);
    MonoBehaviour* behaviour = GetScript(*go);
    EXPECT_STREQ(behaviour->GetName(), "Holder");
    EXPECT_STREQ(behaviour->GetScriptClassName().c_str(), "Recorder"); // from the cache: no script asset
    EXPECT_STREQ(behaviour->GetScriptFullClassName().c_str(), "Recorder");
    DestroyGameObjectNow(go);
    TakeTrace();
}

TEST(TextAssets, BytesStayExactAndInvalidTextKeepsItsLowBytes)
{
    TextAsset* asset = NewObject<TextAsset>();
    // The explicit length keeps the three zero bytes, at which a plain C string would end: 4 + 4 +
    // 4 + 4 = 16 bytes.
    const QorvaStr png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    asset->SetScriptText(png, true);
    EXPECT_EQ(asset->GetScript().size(), 16u);
    EXPECT_EQ(asset->GetScript(), png);
    // The two bytes above 0x7F are dropped. The literal is split because \xfe would otherwise take
    // c and d as further hex digits.
    asset->SetText(QorvaStr("ab\xff\xfe" "cd"));
    EXPECT_STREQ(asset->GetScript().c_str(), "abcd");
    asset->SetText("plain text");
    EXPECT_STREQ(asset->GetScript().c_str(), "plain text");
    asset->SetText("");
    EXPECT_TRUE(asset->GetScript().empty());
    DestroySingleObject(asset);
}
} // namespace

// The same behaviour is described before and after it gets a script, so the lambda builds the text
// anew on each call. The arguments 8 and 12 come back as the bytes read and the bytes expected.
TEST(MonoScriptAssets, SizeMismatchMessageNamesTheBehavioursScript)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init("Recorder", "", "MonoTestScripts.dll");
    script->AwakeFromLoad(kDefaultAwakeFromLoad);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    auto message = [behaviour] { return std::string(SerializedFile::SizeMismatchMessage(*behaviour, kClassIDMonoBehaviour, 8, 12).c_str()); };
    EXPECT_NE(message().find("A script behaviour (script unknown or not yet loaded) has a different serialization layout"), std::string::npos)
        << message();
    behaviour->SetScript(PPtr<MonoScript>(script));
    EXPECT_NE(message().find("A script behaviour (probably Recorder?) has a different serialization layout when loading. (Read 8 bytes but expected 12 bytes)"),
              std::string::npos)
        << message();
    DestroySingleObject(behaviour);
    DestroySingleObject(script);
}

// Covers both refusals of UnloadAsset, then an immediate destroy from script, then an unload that
// succeeds.
TEST(ScriptingObjectUtilities, ScriptsUnloadAndDestroyImmediatelyWithTheEngineErrors)
{
    const std::string kNotAnAsset = "UnloadAsset can only be used on assets;";
    const std::string kNotIndividual =
        "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles";
    GameObject* go = MakeScriptObject("probe", "UtilityProbe", true);
    MonoBehaviour* probe = GetScript(*go);
    {
        // A scene object is no asset; a component of an asset is not an individual asset.
        HostedLogCapture log;
        CallStatic("UtilityProbe", "UnloadOwnGameObject");
        // Marking the component persistent makes it count as part of an asset, which moves it past
        // the first refusal to the second.
        probe->SetIsPersistent(true);
        CallStatic("UtilityProbe", "UnloadSelf");
        // Back to a scene object before the script destroys it in the next block.
        probe->SetIsPersistent(false);
        EXPECT_EQ(log.Count(kNotAnAsset), 1) << log.All();
        EXPECT_EQ(log.Count(kNotIndividual), 1) << log.All();
        EXPECT_NE(Object::IDToPointer(go->GetInstanceID()), nullptr);
    }
    {
        // Destroyed at once; the dead wrappers then name nothing, so the second calls do nothing.
        HostedLogCapture log;
        // The id outlives the object; go and probe must not be used after the call, so the check
        // goes through the id.
        const int id = go->GetInstanceID();
        MonoObject* seen = CallStatic("UtilityProbe", "DestroyImmediateThenCallAgain");
        EXPECT_STREQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(seen)).c_str(), "True True");
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    }

    // An individual asset unloads at once.
    MonoScript* asset = NewObject<MonoScript>();
    asset->SetIsPersistent(true);
    // Read before the unload, which destroys the asset.
    const int assetID = asset->GetInstanceID();
    UnloadAssetFromScripting(asset);
    EXPECT_EQ(Object::IDToPointer(assetID), nullptr);
}

// A holder keeps the managed object made for it: the second request returns the first object, and
// a null holder gets none.
TEST(ScriptingObjectUtilities, HandleHoldersKeepOneManagedObjectAndReportTransfersAreWriting)
{
    ScriptingObjectHandleHolder holder;
    MonoClass* klass = TestScriptClass("Recorder");
    EXPECT_EQ(GetOrCreateScriptingObjectForHandle(nullptr, klass), nullptr);
    MonoObject* first = GetOrCreateScriptingObjectForHandle(&holder, klass);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetOrCreateScriptingObjectForHandle(&holder, klass), first);
    void* stored = nullptr;
    // On a 64-bit runtime the object header is two pointers, so the first field starts at byte 16.
    std::memcpy(&stored, reinterpret_cast<char*>(first) + 16, sizeof(stored));
    EXPECT_EQ(stored, &holder) << "the first field holds the holder";
    ReleaseScriptingObjectHandle(holder);
    EXPECT_EQ(holder.handle, 0u);

    // Static, so the lambda can reach it without a capture; cleared because it outlasts a repeated
    // run of the test.
    static std::vector<GeneralMonoObject*> reported;
    reported.clear();
    ReportScriptingObjectsTransfer transfer([](GeneralMonoObject* o) { reported.push_back(o); });
    transfer.ReportScriptingObject(first);
    EXPECT_EQ(reported, std::vector<GeneralMonoObject*>{first});
    EXPECT_TRUE(transfer.IsWriting());
    EXPECT_FALSE(transfer.IsWritingPPtr());
}

// Looks up tags through a script that calls TagFromManagedString. A known tag gives its number as
// text, and a null or unknown name gives the text of the managed exception.
TEST(ScriptingObjectUtilities, TagNamesFromScriptsConvertOrRaise)
{
    Object* previous = GetManagerFromContext(kTagManager);
    TagManager* tags = NewObject<TagManager>();
    tags->Reset();
    tags->RegisterTag(20000, "Enemy");
    SetManagerInContext(kTagManager, tags);
    scripting_add_internal_call("TagProbe::Tag", reinterpret_cast<const void*>(&TagFromManagedString));
    auto lookup = [](const char* name) {
        return std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(CallStatic("TagProbe", "Lookup", name))).c_str());
    };
    EXPECT_EQ(lookup("Enemy"), "20000");
    // The test does not register MainCamera, so its number 5 has to come with the manager's own
    // defaults.
    EXPECT_EQ(lookup("MainCamera"), "5");
    EXPECT_EQ(lookup("<null>"), "NullReferenceException: Tag: tag name is null.");
    EXPECT_EQ(lookup("Friend"), "QorvaException: Tag: Friend is not defined.");
    // The slot is switched back first, so it never points at a destroyed manager.
    SetManagerInContext(kTagManager, previous);
    DestroySingleObject(tags);
}

// The unused-asset collection with the real managed heap: an asset a static field holds stays with
// what its own field holds, as do the asset a live behaviour's field holds and the one a running
// coroutine's local holds; dropped assets go, also one that only a dropped asset holds. Once the
// static and the field let go, theirs go too.
TEST(UnusedAssetCollection, KeepsWhatTheManagedHeapStillReachesAndFreesTheRest)
{
    SetClock(0.0, 0);
    GameObject* keeper = MakeScriptObject("Keeper", "AssetKeeper", true);
    RunFrame(0.02);  // Start runs: the coroutine makes its asset
    MonoObject* text = CallStatic("AssetKeeper", "Make");
    ASSERT_NE(text, nullptr);
    std::vector<int> ids;
    {
        std::istringstream in(scripting_cpp_string_for(reinterpret_cast<MonoString*>(text)).c_str());
        int id = 0;
        while (in >> id)
            ids.push_back(id);
    }
    // The six ids arrive in the order of the what table below.
    ASSERT_EQ(ids.size(), 6u);
    for (int id : ids)
        ASSERT_NE(Object::IDToPointer(id), nullptr) << id;
    scripting_gc_collect(scripting_gc_max_generation());
    UnloadUnusedAssets(true);
    const char* what[] = {"static", "static's field", "behaviour's field", "coroutine's local", "dropped", "held by the dropped"};
    // The first four are reachable and stay; the dropped asset and the one it holds, 4 and 5, must
    // be gone.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(Object::IDToPointer(ids[i]) != nullptr, i < 4) << what[i];
    RunFrame(0.04);
    MonoObject* seen = CallStatic("AssetKeeper", "CoroutineSawItAlive");
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(mono_object_unbox(seen))) << "the coroutine still reads its asset";
    TakeTrace();

    CallStatic("AssetKeeper", "Release");
    UnloadUnusedAssets(true);
    // After the release just index 3 is left, which the coroutine's local still holds.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(Object::IDToPointer(ids[i]) != nullptr, i == 3) << what[i] << " after the release";
    // Destroying the behaviour ends its coroutine, the last holder of that asset.
    DestroyGameObjectNow(keeper);
    RunFrame(0.06);
    UnloadUnusedAssets(true);
    EXPECT_EQ(Object::IDToPointer(ids[3]), nullptr) << "the coroutine's local once its behaviour is gone";
    TakeTrace();
}
