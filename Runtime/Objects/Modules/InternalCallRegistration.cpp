#include "Objects/Modules/InternalCallRegistration.h"

#include "Objects/Modules/ModuleManager.h"

namespace
{
AddInternalCallFunction gAddInternalCall = NULL;

CoreBindingGroup gCoreGroups[kCoreBindingGroupCount] = {
    {"SystemInfo, Coroutine, ScriptableObject, Profiler", 67, NULL, NULL},
    {"LayerMask", 2, NULL, NULL},
    {"SortingLayer", 6, NULL, NULL},
    {"CrashReport", 3, NULL, NULL},
    {"AssetBundleCreateRequest, AssetBundleRequest, AssetBundle", 22, NULL, NULL},
    {"AssetBundleManifest", 5, NULL, NULL},
    {"Caching", 20, NULL, NULL},
    {"Gradient", 8, NULL, NULL},
    {"CullingGroup", 16, NULL, NULL},
    {"OcclusionArea, OcclusionPortal, RenderSettings, QualitySettings, MeshFilter, CombineInstance, "
     "SkinnedMeshRenderer, LensFlare, Renderer, Projector, Skybox, TrailRenderer, LineRenderer, "
     "MaterialPropertyBlock, RenderBufferHelper, Graphics, LightProbes, LightmapSettings, GeometryUtility, Screen, "
     "GL, MeshRenderer, StaticBatchingUtility",
     347, NULL, NULL},
    {"Mesh", 42, NULL, NULL},
    {"ReflectionProbe", 47, NULL, NULL},
    {"Rendering.GraphicsSettings", 4, NULL, NULL},
    {"Texture, Texture2D, Cubemap, Texture3D, Texture2DArray, SparseTexture, RenderTexture", 124, NULL, NULL},
    {"RectOffset, GUIElement, GUITexture, GUILayer", 25, NULL, NULL},
    {"Gizmos", 14, NULL, NULL},
    {"", 0, NULL, NULL},  // the gizmo file's second routine: an empty table
    {"Vector3, Quaternion, Matrix4x4, Bounds, Mathf, AnimationCurve", 53, NULL, NULL},
    {"ColorUtility", 1, NULL, NULL},
    {"AsyncOperation", 7, NULL, NULL},
    {"Object", 19, NULL, NULL},
    {"Camera", 119, NULL, NULL},
    {"Component", 9, NULL, NULL},
    {"ComputeShader, ComputeBuffer", 21, NULL, NULL},
    {"GameObject", 32, NULL, NULL},
    {"MonoBehaviour", 15, NULL, NULL},
    {"Transform", 44, NULL, NULL},
    {"LODGroup", 17, NULL, NULL},
    {"Shader, Material, ShaderVariantCollection/ShaderVariant, ShaderVariantCollection", 73, NULL, NULL},
    {"Time", 18, NULL, NULL},
    {"Behaviour", 3, NULL, NULL},
    {"DebugLogHandler, Debug", 10, NULL, NULL},
    {"Display", 7, NULL, NULL},
    {"Light", 54, NULL, NULL},
    {"DynamicGI", 10, NULL, NULL},
    {"QorvaEngineInternal.GIDebugVisualisation", 10, NULL, NULL},
    {"Random", 13, NULL, NULL},
    {"Gyroscope, LocationService, Compass, Input", 70, NULL, NULL},
    {"WeakListenerBindings, Application", 59, NULL, NULL},
    {"Sprite, SpriteRenderer, Sprites.DataUtility", 30, NULL, NULL},
    {"LightProbeGroup", 2, NULL, NULL},
    {"LightProbeProxyVolume", 23, NULL, NULL},
    {"Cursor", 5, NULL, NULL},
    {"PlayerPrefs", 10, NULL, NULL},
    {"BillboardAsset, BillboardRenderer", 16, NULL, NULL},
    {"Experimental.Director.DirectorPlayer", 6, NULL, NULL},
    {"Experimental.Director.Playable, Experimental.Director.GenericMixerPlayable, Experimental.Director.Playables",
     27, NULL, NULL},
    {"Rendering.CommandBuffer", 28, NULL, NULL},
    {"DrivenRectTransformTracker, RectTransform", 16, NULL, NULL},
    {"Rendering.SphericalHarmonicsL2", 3, NULL, NULL},
    {"RuntimeUndo", 3, NULL, NULL},
    {"Resources", 7, NULL, NULL},
    {"NetworkPlayer, NetworkViewID, NetworkView, Network, BitStream, MasterServer, NetworkMessageInfo", 109, NULL,
     NULL},
    {"Ping", 5, NULL, NULL},
    {"TextAsset", 2, NULL, NULL},
    {"Hash128, WWW, QorvaLogWriter, QorvaEventQueueSystem", 25, NULL, NULL},
    {"Diagnostics.PlayerConnection", 2, NULL, NULL},
    {"ProceduralMaterial, ProceduralTexture", 47, NULL, NULL},
    {"Windows.Speech.PhraseRecognitionSystem, Windows.Speech.PhraseRecognizer, Windows.Speech.DictationRecognizer",
     21, NULL, NULL},
    {"SceneManagement.Scene", 9, NULL, NULL},
    {"SceneManagement.SceneManager", 13, NULL, NULL},
};
}  // namespace

void SetAddInternalCallFunction(AddInternalCallFunction add) { gAddInternalCall = add; }
AddInternalCallFunction GetAddInternalCallFunction() { return gAddInternalCall; }

size_t RegisterBindingGroup(const char* const* names, const void* const* functions)
{
    if (names == NULL || functions == NULL)
        return 0;
    size_t count = 0;
    for (; names[count] != NULL; ++count)
    {
        if (gAddInternalCall)
            gAddInternalCall(names[count], functions[count]);
    }
    return count;
}

const CoreBindingGroup& GetCoreBindingGroup(int index) { return gCoreGroups[index]; }

void SetCoreBindingGroup(int index, const char* const* names, const void* const* functions)
{
    if (index < 0 || index >= kCoreBindingGroupCount)
        return;
    gCoreGroups[index].names = names;
    gCoreGroups[index].functions = functions;
}

int GetCoreBindingCount()
{
    int total = 0;
    for (const CoreBindingGroup& g : gCoreGroups)
        total += g.bindingCount;
    return total;
}

void RegisterAllInternalCalls()
{
    for (const CoreBindingGroup& g : gCoreGroups)
        RegisterBindingGroup(g.names, g.functions);
    ModuleManager::Get().InvokeRegisterICalls();
}
