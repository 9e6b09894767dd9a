/*
 * Gathers log messages in one shared list, hands out scratch paths, loads the effect plug-in and
 * tears down game objects. The list, folder and module handle are function statics made on first
 * use; the list grows until a caller clears it.
 */
#include "Audio/Tests/AudioTestSupport.h"
#include "GameManagers/NativePluginLoader.h"
#include "Objects/GameObjects/GameObject.h"

#include <cstdlib>
#include <filesystem>

namespace AudioTest
{
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}
void CaptureLog(const QorvaStr& message, const QorvaStr&, int, bool) { LogLines().push_back(message.c_str()); }
bool Logged(const std::string& text)
{
    for (const std::string& line : LogLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
std::string ScratchPath(const std::string& name)
{
    // One folder a test program, removed with everything in it when the program ends.
    static std::string folder;
    if (folder.empty())
    {
        char pattern[] = "/tmp/qorva-audio-XXXXXX";
        const char* made = mkdtemp(pattern);
        folder = made ? made : "/tmp";
        // Registered only for a folder made here, so the fallback /tmp is never removed. The
        // static folder was constructed before this registration, so it outlives the handler.
        if (made)
            std::atexit([] { std::filesystem::remove_all(folder); });
    }
    return folder + "/" + name;
}
void* LoadTestEffectPlugin()
{
    // A null result is kept too: a failed load is not retried.
    static void* module = [] {
        void* m = LoadNativePluginModule(AUDIO_TEST_EFFECT_PLUGIN);
        if (m)
            LoadNativePluginEntryPoints(m);
        return m;
    }();
    return module;
}

void DestroyWithComponents(GameObject* go)
{
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    while (go->GetComponentCount() > 0)
    {
        // Last first, so a Transform added first outlives the components added after it.
        Qorva::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        GameObject::RemoveComponentFromGameObjectInternal(*c);
        DestroySingleObject(c);
    }
    DestroySingleObject(go);
}
}  // namespace AudioTest
