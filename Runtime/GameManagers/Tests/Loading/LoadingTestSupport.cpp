/*
 * Supplies what the loading tests share: registration of their classes, a record of what loaded
 * objects do, and writers for the files they are loaded from. Awakening objects and the
 * level-loaded handler append to an event list, and components being read note their thread's
 * name. A test collects either list with a Take function, which also empties it. The writers build
 * stored forms rather than live objects, and tie them together by local ids that follow from their
 * position.
 */
#include "LoadingTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Serialization/SerializedFileWriter.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <mutex>

#include <pthread.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// The quoted names are the type strings that the stored forms FileTestTexture, FileTestComponent
// and FileRenderSettings write, not the names of the C++ classes.
IMPLEMENT_OBJECT_CLASS(LoadingTestTextureBase, "Texture", false, false)
IMPLEMENT_OBJECT_CLASS(LoadingTestTexture, "Texture2D", false, false)
IMPLEMENT_OBJECT_CLASS(LoadingTestComponent, "LoadingTestComponent", false, false)
IMPLEMENT_OBJECT_CLASS(LoadingTestRenderSettings, "RenderSettings", false, false)

namespace
{
// Guards both lists below, since objects may be read on one thread while a test collects on
// another.
std::mutex gEventsLock;
std::vector<std::string> gEvents;
std::vector<std::string> gReadingThreads;

// The cast holds because the handler is registered for LoadingTestComponent alone, and intValue is
// filled because it is registered with an int parameter. Level 3 reaching "go0" gives "level 3
// go0".
void RecordLevelWasLoaded(void* receiver, int, MessageData& data)
{
    LoadingTestComponent& component = *static_cast<LoadingTestComponent*>(receiver);
    RecordLoadingEvent("level " + std::to_string(data.intValue) + " " + component.GetName());
}
}  // namespace

void RecordLoadingEvent(const std::string& event)
{
    std::lock_guard<std::mutex> lock(gEventsLock);
    gEvents.push_back(event);
}

// Swapping with an empty vector hands over the events and clears the list under one lock, so an
// event recorded meanwhile is neither lost nor returned twice.
std::vector<std::string> TakeLoadingEvents()
{
    std::lock_guard<std::mutex> lock(gEventsLock);
    std::vector<std::string> events;
    events.swap(gEvents);
    return events;
}

void NoteReadingThread()
{
    // Linux limits thread names to 16 bytes with the terminator. The zero fill leaves an empty
    // name if the call fails.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    std::lock_guard<std::mutex> lock(gEventsLock);
    // A name is kept once, in order of first appearance. After TakeReadingThreads it can be noted
    // again.
    if (std::find(gReadingThreads.begin(), gReadingThreads.end(), name) == gReadingThreads.end())
        gReadingThreads.push_back(name);
}

std::vector<std::string> TakeReadingThreads()
{
    std::lock_guard<std::mutex> lock(gEventsLock);
    std::vector<std::string> threads;
    threads.swap(gReadingThreads);
    return threads;
}

void ConnectLogToGlobalCallbacks()
{
    SetLogMessageListener([](const QorvaStr& message, const QorvaStr& stackTrace, int logType, bool isMainThread) {
        GlobalCallbacks::Get().logMessageCallbacks.Invoke(message, stackTrace, logType, isMainThread);
    });
}

void RegisterLoadingTestClasses()
{
    RegisterInitializeClassCallback(kClassIDTexture, &LoadingTestTextureBase::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDTexture2D, &LoadingTestTexture::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDLoadingTestComponent, &LoadingTestComponent::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDRenderSettings, &LoadingTestRenderSettings::RegisterClassA, NULL, NULL, NULL);
}

void RegisterLoadingTestMessageHandlers()
{
    GameObject::RegisterMessageHandler(kClassIDLoadingTestComponent, kLevelWasLoaded, RecordLevelWasLoaded,
                                       kMessageParameterInt);
}

void RegisterLoadingTestTransferRedirects()
{
    RegisterTransferRedirects<LoadingTestTexture>();
    RegisterTransferRedirects<LoadingTestComponent>();
    RegisterTransferRedirects<LoadingTestRenderSettings>();
}

// The process id separates test runs going on at the same time, and the counter separates folders
// with the same stem within one run.
ScratchFolder::ScratchFolder(const char* stem)
{
    static int counter = 0;
    m_Path = std::string("/tmp/qorva_loading_") + stem + "_" + std::to_string((long)getpid()) + "_" +
             std::to_string(counter++);
    mkdir(m_Path.c_str(), 0755);
}

// rmdir removes only an empty folder, so the files go first. unlink does not remove directories,
// so tests should put only plain files here.
ScratchFolder::~ScratchFolder()
{
    if (DIR* dir = opendir(m_Path.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((m_Path + "/" + name).c_str());
        }
        closedir(dir);
    }
    rmdir(m_Path.c_str());
}

// With count 2 and one render settings object, the game objects get ids 1 and 3, the components 2
// and 4, the transforms 1000 and 1001, and the settings 5. Keep 2 * count + renderSettings below
// 1000, or the ids run into those of the transforms.
bool WriteSceneFile(const std::string& path, int count, const std::string& sharedAssetsPath, int64_t textureLocalID,
                    int renderSettings, const char* namePrefix)
{
    SerializedFileWriteOptions options;
    SerializedFileWriter writer(options);
    if (!sharedAssetsPath.empty())
    {
        // As the first external of the file it is reached through file id 1, which the components'
        // m_Asset uses. A texture id therefore needs a shared-assets path as well.
        FileIdentifier external;
        external.pathName = sharedAssetsPath.c_str();
        writer.AddExternal(external);
    }
    for (int k = 0; k < count; ++k)
    {
        const int64_t goID = 2 * k + 1;
        const int64_t componentID = 2 * k + 2;
        FileGameObject go;
        go.m_Name = (std::string(namePrefix) + std::to_string(k)).c_str();
        // The transform is listed before the test component because a game object is expected to
        // have its transform first.
        FilePPtr<Qorva::Component> transformRef;
        transformRef.m_PathID = kSceneTransformLocalID + k;
        go.m_Component.push_back(std::make_pair(static_cast<int32_t>(kClassIDTransform), transformRef));
        FilePPtr<Qorva::Component> ref;
        ref.m_PathID = componentID;
        go.m_Component.push_back(std::make_pair(static_cast<int32_t>(kClassIDLoadingTestComponent), ref));
        writer.AddObject(goID, kClassIDGameObject, go);
        // The link is stored on both sides: the game object lists the transform and the component,
        // and each of them names the game object.
        FileTransform transform;
        transform.m_GameObject.m_PathID = goID;
        writer.AddObject(kSceneTransformLocalID + k, kClassIDTransform, transform);
        FileTestComponent component;
        component.m_GameObject.m_PathID = goID;
        component.m_Payload = k;
        if (textureLocalID != 0)
        {
            component.m_Asset.m_FileID = 1;
            component.m_Asset.m_PathID = textureLocalID;
        }
        writer.AddObject(componentID, kClassIDLoadingTestComponent, component);
    }
    for (int m = 0; m < renderSettings; ++m)
    {
        FileRenderSettings settings;
        // Fog values 10, 11 and so on let a test tell which of several settings objects it has
        // found.
        settings.m_Fog = 10 + m;
        writer.AddObject(2 * count + 1 + m, kClassIDRenderSettings, settings);
    }
    return writer.WriteFile(path.c_str());
}

bool WriteSharedAssetsFile(const std::string& path, int textures, bool withPreloadData, const std::vector<std::string>& dependencies)
{
    SerializedFileWriteOptions options;
    SerializedFileWriter writer(options);
    FilePreloadData preload;
    for (const std::string& name : dependencies)
        preload.m_Dependencies.push_back(name.c_str());
    for (int t = 0; t < textures; ++t)
    {
        FileTestTexture texture;
        texture.m_Name = ("texture " + std::to_string(t)).c_str();
        // Widths double from 64, so textures 0, 1 and 2 have 64, 128 and 256 and can be told apart
        // by width too.
        texture.m_Width = 64 << t;
        // Textures start at id 2 even without preload data, so a scene can refer to the same ids
        // in both cases.
        writer.AddObject(2 + t, kClassIDTexture2D, texture);
        FilePPtr<Object> asset;
        asset.m_PathID = 2 + t;
        preload.m_Assets.push_back(asset);
    }
    // Added after the loop, when its asset list is complete. Without it the dependencies are not
    // written either, as they are stored only in this object.
    if (withPreloadData)
        writer.AddObject(1, kClassIDPreloadData, preload);
    return writer.WriteFile(path.c_str());
}
