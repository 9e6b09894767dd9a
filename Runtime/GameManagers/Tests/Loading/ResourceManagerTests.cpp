/*
 * Writes small serialized files with known local ids, reads them back through the persistent
 * manager and checks lookups and loads against those ids. The File structs give the stored form of
 * a resource manager, WriteResourcesFile fills one in, and the fixture loads it and makes it the
 * current kResourceManager. Textures stay unloaded until a test asks for them, so a null from
 * IDToPointer shows what a call did not touch. The persistent manager has to exist before any id
 * is asked for and goes away last. The built-in table is tested on its own, with a redirected
 * file.
 */
#include "LoadingTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace
{
std::vector<std::string> gErrors;
// Keeps the text of every message it is given, whatever its type, so an empty list means that
// nothing was logged.
void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool) { gErrors.push_back(message.c_str()); }

// The stored form of one dependency entry. Its fields and their order must agree with what
// ResourceManager reads, otherwise the file does not load as intended.
struct FileDependency
{
    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    FilePPtr<Object> m_Object;
    std::vector<FilePPtr<Object> > m_Dependencies;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Object);
        TRANSFER(m_Dependencies);
    }
};

struct FileResourceManager
{
    static const char* GetTypeString() { return "ResourceManager"; }
    // A multimap, because one path may name several objects, as "textures/a" does.
    std::multimap<QorvaStr, FilePPtr<Object> > m_Container;
    std::vector<FileDependency> m_DependentAssets;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Container);
        TRANSFER(m_DependentAssets);
    }
};

// Sets just the id within the file, so the pointer refers to an object of the file it is stored
// in.
FilePPtr<Object> Local(int64_t id)
{
    FilePPtr<Object> p;
    p.m_PathID = id;
    return p;
}

// Textures at local ids 2..5 ("texture 0".."texture 3") and the resource manager at 1:
// "textures/a" -> 2 and 4, "textures/b" -> 3, "other" -> 5; 2 depends on 3, 3 on 4 and 2 (a cycle).
bool WriteResourcesFile(const std::string& path)
{
    SerializedFileWriteOptions options;
    SerializedFileWriter writer(options);
    for (int t = 0; t < 4; ++t)
    {
        FileTestTexture texture;
        texture.m_Name = ("texture " + std::to_string(t)).c_str();
        // The number in the name is the local id minus 2: "texture 0" has id 2 and "texture 3" has
        // id 5.
        writer.AddObject(2 + t, kClassIDTexture2D, texture);
    }
    FileResourceManager resources;
    resources.m_Container = {{"other", Local(5)}, {"textures/a", Local(2)}, {"textures/a", Local(4)}, {"textures/b", Local(3)}};
    FileDependency three;
    three.m_Object = Local(3);
    three.m_Dependencies = {Local(4), Local(2)};
    FileDependency two;
    two.m_Object = Local(2);
    two.m_Dependencies = {Local(3)};
    resources.m_DependentAssets = {three, two};  // stored out of order; reading sorts them
    // Local id 1 is the one SetUp asks for.
    writer.AddObject(1, kClassIDResourceManager, resources);
    return writer.WriteFile(path.c_str());
}

// Gives each test a fresh file and a loaded resource manager, and destroys the objects that came
// from it afterwards.
class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreatePersistentManager();
        ASSERT_TRUE(WriteResourcesFile(m_Path));
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(m_Path.c_str(), 1);
        // Dereferencing loads the object from the file. This brings in the resource manager alone,
        // and the textures it points to are not loaded by it.
        m_Resources = static_cast<ResourceManager*>(PPtr<Object>::FromInstanceID(id).Dereference());
        ASSERT_NE(nullptr, m_Resources);
        SetManagerInContext(kResourceManager, m_Resources);
        // Drops events recorded so far, so a test sees only its own.
        TakeLoadingEvents();
    }
    void TearDown() override
    {
        // The preload manager goes before the objects and the persistent manager that its
        // operations work with.
        ReleasePreloadManager();
        // Cleared before the loop destroys the resource manager, so the context does not keep a
        // pointer to a dead object.
        SetManagerInContext(kResourceManager, nullptr);
        dynamic_array<Object*> objects(kMemTempAlloc);
        for (int classID : {kClassIDTexture, kClassIDResourceManager})
        {
            // The array is used for both classes, and after the first pass it holds pointers to
            // destroyed objects.
            objects.clear();
            Object::FindObjectsOfType(classID, objects, true);
            for (Object* object : objects)
                DestroySingleObject(object);
        }
        DestroyPersistentManager();
    }
    // The same path and local id give the same instance id, and asking does not load the object,
    // so ids can be compared for textures that are not in memory.
    int ID(int64_t local) { return GetPersistentManager().GetInstanceIDFromPathAndFileID(m_Path.c_str(), local); }

    // Must stay above m_Path, whose initializer uses it: members are initialized in the order they
    // are declared.
    ScratchFolder m_Folder{"resources"};
    std::string m_Path = m_Folder.File("resources.assets");
    ResourceManager* m_Resources = nullptr;
};
}  // namespace

// A key must match as a whole after A to Z are lowered. A backslash is not turned into a slash,
// and the two bytes C3 84, a capital letter with a diaeresis in UTF-8, match no entry.
TEST_F(ResourceManagerTest, PathLookupLowersAsciiCaseOnlyAndKeepsEveryEntryOfAKey)
{
    struct Case
    {
        const char* path;
        std::vector<int64_t> locals;
    };
    const Case cases[] = {
        {"textures/a", {2, 4}},
        {"Textures/A", {2, 4}},
        {"TEXTURES/B", {3}},
        {"textures\\b", {}},
        {"textures/\xC3\x84", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::vector<int> found;
        ResourceManager::range range = m_Resources->GetPathRange(c.path);
        // The range is half open, so a path without entries gives two equal iterators and an empty
        // list.
        for (auto it = range.first; it != range.second; ++it)
            found.push_back(it->second.GetInstanceID());
        std::vector<int> expected;
        for (int64_t local : c.locals)
            expected.push_back(ID(local));
        // Both sides are sorted, as the order of entries under one key is not part of the test.
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, found);
    }
    // Counts entries and not paths: three paths, one of them with two objects.
    EXPECT_EQ(4, std::distance(m_Resources->GetAll().first, m_Resources->GetAll().second));
}

TEST_F(ResourceManagerTest, DependenciesAreSortedAfterReadingAndCollectedDepthFirstOnce)
{
    ASSERT_EQ(2u, m_Resources->m_DependentAssets.size());
    // The file holds the entry for 3 before the entry for 2, so ascending ids here show that
    // reading sorted them.
    EXPECT_LT(m_Resources->m_DependentAssets[0].m_Object.GetInstanceID(), m_Resources->m_DependentAssets[1].m_Object.GetInstanceID());
    dynamic_array<int32_t> ids(kMemTempAlloc);
    m_Resources->CollectDependencies(ID(2), ids);
    // From 2 the walk goes to 3, and from there to 4. The second dependency of 3 is 2 again, which
    // is already in the list, so it is not added twice and the walk ends.
    const std::vector<int32_t> expected = {ID(2), ID(3), ID(4)};
    EXPECT_EQ(expected, std::vector<int32_t>(ids.begin(), ids.end()));
}

TEST_F(ResourceManagerTest, PreloadingDependenciesEndsOnACycleAndLoadsThem)
{
    // IDToPointer finds loaded objects only and loads nothing itself, so this null shows the
    // starting state.
    EXPECT_EQ(nullptr, Object::IDToPointer(ID(3)));
    m_Resources->PreloadDependencies(ID(2));
    EXPECT_NE(nullptr, Object::IDToPointer(ID(3)));
    EXPECT_NE(nullptr, Object::IDToPointer(ID(4)));
    // Nothing that 2 depends on leads to 5, so it must stay unloaded.
    EXPECT_EQ(nullptr, Object::IDToPointer(ID(5)));
}

TEST_F(ResourceManagerTest, AsynchronousRequestLoadsTheEntriesWithTheirDependenciesOnThePreloadThread)
{
    // Mixed case finds "textures/b", which is local id 3. Its dependencies 4 and 2 come along, so
    // three textures are loaded for one entry.
    LoadObjectsOperation* request = CreateResourcesLoadAsyncRequest("Textures/B");
    EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(request->IsDone());
    EXPECT_FLOAT_EQ(1.0f, request->GetProgress());
    for (int64_t local : {2, 3, 4})
        EXPECT_NE(nullptr, Object::IDToPointer(ID(local))) << local;
    EXPECT_EQ(nullptr, Object::IDToPointer(ID(5)));
    // The textures were integrated on the main thread, each once.
    std::vector<std::string> events = TakeLoadingEvents();
    // Sorted, because the order in which the textures are integrated is not what is tested.
    std::sort(events.begin(), events.end());
    const std::vector<std::string> expected = {"awake texture 0", "awake texture 1", "awake texture 2"};
    EXPECT_EQ(expected, events);
    // Gives back the reference the caller got from creating the request.
    request->Release();
}

TEST_F(ResourceManagerTest, RequestWithoutEntriesIsDoneAtOnceAndNeverQueued)
{
    LoadObjectsOperation* request = CreateResourcesLoadAsyncRequest("nothing/here");
    // Checked without any wait or update in between, so the request must be finished when it is
    // returned.
    EXPECT_TRUE(request->IsDone());
    EXPECT_FLOAT_EQ(1.0f, request->GetProgress());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    // Only the caller's reference exists, which shows that the manager did not take the request.
    EXPECT_EQ(1, request->GetReferenceCount());
    request->Release();
}

// The built-in table, with a resources file that holds two of its entries.
TEST(BuiltinResourcesTest, LookupByNameAndClassInTheBuiltinTable)
{
    CreatePersistentManager();
    ScratchFolder folder("builtin");
    const std::string path = folder.File("qorva default resources");
    {
        SerializedFileWriteOptions options;
        SerializedFileWriter writer(options);
        FileTestTexture soft;
        soft.m_Name = "Soft";
        // The table lists "Soft.psd" under id 10001 and the texture of "Arial.ttf" under 10103, so
        // these two can be loaded and other entries cannot.
        writer.AddObject(10001, kClassIDTexture2D, soft);
        FileTestTexture fontTexture;
        fontTexture.m_Name = "Font Texture";
        writer.AddObject(10103, kClassIDTexture2D, fontTexture);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
    }
    // Sends the built-in path to the scratch file. Ids are still asked for under
    // kBuiltinResourcesPath, and only the reading goes elsewhere.
    GetPersistentManager().SetPathRedirect(kBuiltinResourcesPath, path.c_str());
    ConnectLogToGlobalCallbacks();
    GlobalCallbacks::Get().logMessageCallbacks.Register(CaptureLog);
    gErrors.clear();

    BuiltinResourceManager& builtin = GetBuiltinResourceManager();
    ASSERT_FALSE(builtin.IsAccessAllowed());
    // Before registration: only "Soft.psd" may be asked for (and the table is still empty).
    EXPECT_EQ(nullptr, builtin.GetResource(kClassIDTexture2D, "Arial.ttf"));
    EXPECT_TRUE(gErrors.empty());
    EXPECT_EQ(nullptr, builtin.GetResource(kClassIDTexture2D, "Soft.psd"));
    EXPECT_EQ(1u, gErrors.size());

    InitializeBuiltinResources();
    const dynamic_array<BuiltinResourceManager::Resource>& table = builtin.GetResources();
    EXPECT_EQ(56u, table.size());
    for (size_t i = 1; i < table.size(); ++i)
    {
        // Strictly ascending by name and then by class id, so no pair of name and class can be
        // listed twice.
        const int order = std::strcmp(table[i - 1].name, table[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && table[i - 1].classID < table[i].classID)) << table[i].name;
    }
    // One name can stand for several objects: "Arial.ttf" is listed as a font, a material and a
    // texture, and the class picks the entry. A pair that is not listed gives 0.
    const int fontID = builtin.GetResourceInstanceID(kClassIDFont, "Arial.ttf");
    const int materialID = builtin.GetResourceInstanceID(kClassIDMaterial, "Arial.ttf");
    EXPECT_NE(0, fontID);
    EXPECT_NE(0, materialID);
    EXPECT_NE(fontID, materialID);
    EXPECT_EQ(0, builtin.GetResourceInstanceID(kClassIDShader, "Arial.ttf"));
    EXPECT_EQ(0, builtin.GetResourceInstanceID(kClassIDTexture2D, "arial.ttf"));  // names are case-sensitive
    // The splash screen's logo and the development build's watermark are listed too.
    EXPECT_EQ(GetPersistentManager().GetInstanceIDFromPathAndFileID(kBuiltinResourcesPath, 10501),
              builtin.GetResourceInstanceID(kClassIDTexture2D, "QorvaSplash-cube.png"));
    EXPECT_EQ(GetPersistentManager().GetInstanceIDFromPathAndFileID(kBuiltinResourcesPath, 10502),
              builtin.GetResourceInstanceID(kClassIDTexture2D, "QorvaWaterMark-dev.png"));
    EXPECT_EQ(GetPersistentManager().GetInstanceIDFromPathAndFileID(kBuiltinResourcesPath, 11026),
              builtin.GetResourceInstanceID(kClassIDTexture2D, "GameSkin/textfield hover.png"));

    // Drops the error that "Soft.psd" caused before registration.
    gErrors.clear();
    Object* soft = builtin.GetResource(kClassIDTexture2D, "Soft.psd");
    Object* fontTexture = builtin.GetResource(kClassIDTexture2D, "Arial.ttf");
    EXPECT_STREQ("Soft", soft != nullptr ? soft->GetName() : "(none)");
    // The name in the table and the name of the object are separate: "Arial.ttf" asked for as a
    // texture gives the object called "Font Texture".
    EXPECT_STREQ("Font Texture", fontTexture != nullptr ? fontTexture->GetName() : "(none)");
    EXPECT_TRUE(gErrors.empty());

    // Registered but not in the file, and not registered under that class: an error and null.
    EXPECT_EQ(nullptr, builtin.GetResource(kClassIDFont, "Arial.ttf"));
    EXPECT_EQ(nullptr, builtin.GetResource(kClassIDShader, "Arial.ttf"));
    EXPECT_EQ(2u, gErrors.size());
    // Checked again, because a failed EXPECT goes on and the index below needs two entries. That
    // entry belongs to the shader, asked for second.
    if (gErrors.size() == 2u)
    {
        EXPECT_EQ("The resource Arial.ttf could not be loaded from the resource file!", gErrors[1]);
    }

    GlobalCallbacks::Get().logMessageCallbacks.Unregister(CaptureLog);
    // Taken before the table is emptied, since the lookup would find nothing afterwards.
    const int softID = builtin.GetResourceInstanceID(kClassIDTexture2D, "Soft.psd");
    DestroyBuiltinResources();
    // The texture loaded above must be gone as well, not just its entry in the table.
    EXPECT_EQ(nullptr, Object::IDToPointer(softID));
    EXPECT_TRUE(builtin.GetResources().empty());
    DestroyPersistentManager();
}
