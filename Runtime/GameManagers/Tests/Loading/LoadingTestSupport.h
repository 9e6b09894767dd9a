#pragma once
// Classes and file layouts of the loading tests: a texture-like asset (Texture2D 28 below Texture
// 27, integrated time-sliced), a component that records its awakening and the level-loaded message, a level
// manager (RenderSettings, 104), and the stored forms the serialized-file writer writes.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"
#include "Serialization/Tests/StoredGameObjectForms.h"

#include <string>
#include <vector>

enum
{
    kClassIDLoadingTestComponent = 323
};

// Events of loaded objects, in order: "awake <name>", "level <build index> <name>".
// Components note the name of the thread that read them: "read on <thread name>" (once per thread).
void RecordLoadingEvent(const std::string& event);
std::vector<std::string> TakeLoadingEvents();
void NoteReadingThread();
std::vector<std::string> TakeReadingThreads();

class LoadingTestTextureBase : public NamedObject
{
    DECLARE_OBJECT_CLASS_ID(LoadingTestTextureBase, kClassIDTexture, NamedObject)
public:
    LoadingTestTextureBase(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};

class LoadingTestTexture : public LoadingTestTextureBase
{
    DECLARE_OBJECT_CLASS_ID(LoadingTestTexture, kClassIDTexture2D, LoadingTestTextureBase)
public:
    LoadingTestTexture(MemLabelIdentifier label, ObjectCreationMode mode) : LoadingTestTextureBase(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode) override { RecordLoadingEvent(std::string("awake ") + GetName()); }
    int32_t m_Width = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Width);
    }
};

class LoadingTestComponent : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(LoadingTestComponent, kClassIDLoadingTestComponent, Qorva::Component)
public:
    LoadingTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode) override { RecordLoadingEvent(std::string("awake ") + GetName()); }
    int32_t m_Payload = 0;
    PPtr<Object> m_Asset;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if (transfer.IsReading())
            NoteReadingThread();
        TRANSFER(m_Payload);
        transfer.Transfer(m_Asset, "m_Asset", kMetaFollowReference);
    }
};

class LoadingTestRenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS_ID(LoadingTestRenderSettings, kClassIDRenderSettings, LevelGameManager)
public:
    LoadingTestRenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    int32_t m_Fog = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Fog);
    }
};

// Connects the log to GlobalCallbacks list 44 again (a test elsewhere may have replaced the listener).
void ConnectLogToGlobalCallbacks();

// Before Object::InitializeAllClasses; the message handlers after the message identifiers.
void RegisterLoadingTestClasses();
void RegisterLoadingTestMessageHandlers();
void RegisterLoadingTestTransferRedirects();

struct FileTestComponent
{
    static const char* GetTypeString() { return "LoadingTestComponent"; }
    FilePPtr<GameObject> m_GameObject;
    int32_t m_Payload = 0;
    FilePPtr<Object> m_Asset;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject", 0x10041);
        TRANSFER(m_Payload);
        TRANSFER(m_Asset);
    }
};

struct FileTestTexture
{
    static const char* GetTypeString() { return "Texture2D"; }
    QorvaStr m_Name;
    int32_t m_Width = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Width);
    }
};

struct FileRenderSettings
{
    static const char* GetTypeString() { return "RenderSettings"; }
    int32_t m_Fog = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TRANSFER(m_Fog); }
};

struct FilePreloadData
{
    static const char* GetTypeString() { return "PreloadData"; }
    QorvaStr m_Name;
    std::vector<FilePPtr<Object> > m_Assets;
    std::vector<QorvaStr> m_Dependencies;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Assets);
        TRANSFER(m_Dependencies);
    }
};

// A folder below the temporary folder, removed with its files when the helper goes away.
class ScratchFolder
{
public:
    explicit ScratchFolder(const char* stem);
    ~ScratchFolder();
    std::string File(const char* name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// A scene of `count` game objects, each with one test component (payload = index) that refers to
// the texture at `textureLocalID` of the shared-assets file (file id 1) when that is not 0.
// Game objects get local ids 2k + 1, components 2k + 2, their transforms kSceneTransformLocalID + k.
// `renderSettings` level managers are added.
const int64_t kSceneTransformLocalID = 1000;
bool WriteSceneFile(const std::string& path, int count, const std::string& sharedAssetsPath, int64_t textureLocalID,
                    int renderSettings = 0, const char* namePrefix = "go");
// A shared-assets file: a PreloadData at local id 1 listing the textures, and `textures` textures
// at local ids 2, 3, ... named "texture <n>".
bool WriteSharedAssetsFile(const std::string& path, int textures, bool withPreloadData = true,
                           const std::vector<std::string>& dependencies = {});
