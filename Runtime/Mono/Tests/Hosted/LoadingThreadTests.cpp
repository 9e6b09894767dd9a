// Behaviours read from files on a loading thread, through the persistent manager, with the real
// script classes: the script a behaviour's data names is found without dereferencing it there.

#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "GameManagers/Tests/SettingsTestSupport.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptingAPI.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/Tests/StoredGameObjectForms.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// A behaviour as a file stores it: the component's and behaviour's fields, then the script.
struct StoredLoadingBehaviour
{
    static const char* GetTypeString() { return "MonoBehaviour"; }
    FilePPtr<GameObject> m_GameObject;
    bool m_Enabled = true;
    FilePPtr<MonoScript> m_Script;
    QorvaStr m_Name;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject", 0x10041);
        transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
        transfer.Align();
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", 1);
        transfer.Align();
    }
};

void AddLoadingScript(SerializedFileWriter& writer, int64_t localID, const char* className)
{
    MonoScript* script = NewObject<MonoScript>();
    script->Init(className, "", "MonoTestScripts.dll");
    writer.AddObject(localID, kClassIDMonoScript, *script);
    DestroySingleObject(script);
}

class BehavioursReadOnALoadingThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_CreatedManager = GetPersistentManagerPtr() == nullptr;
        if (m_CreatedManager)
            CreatePersistentManager();
    }
    void TearDown() override
    {
        for (int id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        if (m_CreatedManager)
            DestroyPersistentManager();
    }
    int ID(const ScratchPath& path, int64_t localID)
    {
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.Path().c_str(), localID);
        m_Loaded.push_back(id);
        return id;
    }

    bool m_CreatedManager = false;
    std::vector<int> m_Loaded;
};

// The data of each behaviour names its script; the script-type entry names another script or
// none. The read binds the behaviour to the script its data names: one read earlier by the same
// load (found among the threaded objects, and not integrated on the loading thread for it), one
// already integrated (found in the instance-id map under the object-creation lock while the main
// thread keeps making objects), and one that is not loaded (the behaviour keeps the id without an
// instance, as binding does, and nothing tries to load it: a load from a read is refused with an
// error).
TEST_F(BehavioursReadOnALoadingThread, AreBoundToTheScriptTheirDataNamesWithoutDereferencingIt)
{
    ScratchPath shared("loading_thread_shared");
    {
        SerializedFileWriter writer{SerializedFileWriteOptions()};
        AddLoadingScript(writer, 1, "StartOnly");
        ASSERT_TRUE(writer.WriteFile(shared.Path().c_str()));
    }
    const int integratedID = ID(shared, 1);
    Object* integrated = ReadObjectFromPersistentManager(integratedID);
    ASSERT_NE(integrated, nullptr);
    ASSERT_EQ(static_cast<MonoScript*>(integrated)->GetClass(), TestScriptClass("StartOnly"));

    ScratchPath scene("loading_thread_scene");
    struct Case
    {
        int64_t localID;
        int16_t scriptType;  // -1: none
        FilePPtr<MonoScript> named;
    };
    // Script types: 0 names the second recorder (local id 2).
    const Case cases[] = {{3, -1, {0, 1}}, {4, 0, {0, 1}}, {5, -1, {1, 1}}, {6, 0, {1, 1}}, {7, -1, {1, 9}}, {8, 0, {1, 9}}};
    {
        SerializedFileWriter writer{SerializedFileWriteOptions()};
        FileIdentifier external;
        external.pathName = shared.Path().c_str();
        writer.AddExternal(external);
        AddLoadingScript(writer, 1, "Recorder");
        AddLoadingScript(writer, 2, "SecondRecorder");
        writer.AddScriptType(LocalSerializedObjectIdentifier{0, 2});
        for (const Case& c : cases)
        {
            StoredLoadingBehaviour behaviour;
            behaviour.m_Script = c.named;
            writer.AddObject(c.localID, kClassIDMonoBehaviour, behaviour, c.scriptType);
        }
        ASSERT_TRUE(writer.WriteFile(scene.Path().c_str()));
    }
    const int recorderID = ID(scene, 1);
    const int secondID = ID(scene, 2);
    const int notLoadedID = ID(shared, 9);
    std::vector<int> behaviourIDs;
    for (const Case& c : cases)
        behaviourIDs.push_back(ID(scene, c.localID));

    HostedLogCapture log;
    int result = -1;
    MonoDomain* domain = mono_domain_get();
    std::thread worker([&] {
        AttachCurrentThreadToScripting(domain);
        BulkLoadProgress progress;
        result = GetPersistentManager().LoadFileCompletelyThreaded(scene.Path().c_str(), nullptr, nullptr, -1, false, progress);
        DetachCurrentThreadFromScripting();
    });
    // Objects entered into and removed from the instance-id map while the worker looks up.
    std::vector<Object*> madeMeanwhile;
    for (int k = 0; k < 64; ++k)
        madeMeanwhile.push_back(NewObject<GameObject>());
    for (Object* object : madeMeanwhile)
        DestroySingleObject(object);
    worker.join();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(log.Count("Recursive Serialization"), 0) << log.All();
    for (int id : {recorderID, secondID})
    {
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "nothing is integrated on the loading thread";
        EXPECT_NE(GetPersistentManager().FindLoadedThreadedObject(id), nullptr);
    }

    AwakeFromLoadQueue queue(kMemTempAlloc);
    std::vector<int> threaded;
    GetPersistentManager().ListThreadedInstanceIDs(threaded);
    GetPersistentManager().MoveThreadedObjectsToQueue(threaded.data(), static_cast<int>(threaded.size()), queue);
    queue.RegisterInstanceIDs();
    queue.AwakeFromLoad();

    struct Expected
    {
        int scriptID;
        MonoClass* klass;
    };
    MonoClass* recorder = TestScriptClass("Recorder");
    MonoClass* startOnly = TestScriptClass("StartOnly");
    const Expected expected[] = {{recorderID, recorder},   {recorderID, recorder}, {integratedID, startOnly},
                                 {integratedID, startOnly}, {notLoadedID, nullptr}, {notLoadedID, nullptr}};
    for (size_t k = 0; k < behaviourIDs.size(); ++k)
    {
        SCOPED_TRACE(cases[k].localID);
        Object* object = Object::IDToPointer(behaviourIDs[k]);
        ASSERT_TRUE(object != nullptr && object->GetClassID() == kClassIDMonoBehaviour);
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        EXPECT_EQ(behaviour->GetScript().GetInstanceID(), expected[k].scriptID);
        EXPECT_EQ(behaviour->GetClass(), expected[k].klass);
        EXPECT_EQ(behaviour->GetInstance() != nullptr, expected[k].klass != nullptr);
    }
    EXPECT_EQ(Object::IDToPointer(notLoadedID), nullptr);
    TakeTrace();
}
}  // namespace
