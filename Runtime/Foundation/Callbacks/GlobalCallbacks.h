/*
 * Gathers the callback lists in one object that Get() hands out to listeners and announcers alike.
 * A listener calls Register on a member, and the announcing code calls Invoke on the same member,
 * which runs the entries in order on the calling thread. The lists take no lock of their own. Each
 * one stores its 64 entries inline, so registering never allocates and a full list reports the
 * failure to the log.
 */
#pragma once

// The engine-wide callback lists, one per engine event. Listeners register during class or module
// initialisation and unregister at clean-up; each list runs on the thread that announces its event.

#include "Foundation/Callbacks/CallbackArray.h"
#include "Foundation/Strings/QorvaString.h"
#include <cstdint>

// Declarations are enough here because the lists pass these types only by pointer or reference.
class AwakeFromLoadQueue;
class GarbageCollectorThreadState;
class Camera;
class IndexList;
struct RendererCullData;
class BaseRenderer;
class Matrix4x4f;
class QorvaScene;
// Defined by the graphics device layer with this underlying type.
enum QorvaGfxDeviceEventType : int;

class GlobalCallbacks
{
public:
    // The scene loading mode is passed as its integer value (the scene manager's enumeration is not
    // visible to the foundation).
    typedef CallbackArray3<int, AwakeFromLoadQueue&, int> SceneAwakeCallbackArray;
    // Four arguments are the most the numbered aliases cover; a user-data listener takes its const
    // void* ahead of them.
    typedef CallbackArray4<BaseRenderer**, uint64_t, const Camera*, const Matrix4x4f&> RendererTypeCullingCallbackArray;

    enum { kRendererTypeCount = 10 };

    CallbackArray sceneLoadFinishedCallbacks;                        // 0
    CallbackArray assembliesReloadedCallbacks;                       // 1
    // The template argument fixes the listener's form: void(int), or void(const void*, int) when
    // registered with user data.
    CallbackArray1<int> sceneUnloadingCallbacks;                     // 2
    CallbackArray scenesUnloadedCallbacks;                           // 3
    CallbackArray preloadThreadWakeCallbacks;                        // 4
    SceneAwakeCallbackArray beforeSceneAwakeCallbacks;               // 5
    SceneAwakeCallbackArray afterSceneAwakeCallbacks;                // 6
    // Listeners get a reference to the announcer's own state object, so what one changes the next
    // one sees.
    CallbackArray1<GarbageCollectorThreadState&> unusedAssetsMarkCallbacks; // 7
    CallbackArray sceneIntegratedCallbacks;                          // 8
    CallbackArray unused9;                                           // 9
    CallbackArray managersLoadedCallbacks;                           // 10
    CallbackArray beforeGfxDeviceCreatedCallbacks;                   // 11
    CallbackArray gfxInitializedCallbacks;                           // 12
    CallbackArray engineGraphicsReadyCallbacks;                      // 13
    CallbackArray gfxCapsChangedCallbacks;                           // 14
    CallbackArray beforeObjectsDestroyedCallbacks;                   // 15
    CallbackArray afterObjectsDestroyedCallbacks;                    // 16
    CallbackArray unused17;                                          // 17
    CallbackArray unused18;                                          // 18
    CallbackArray unused19;                                          // 19
    CallbackArray unused20;                                          // 20
    CallbackArray audioConfigurationChangedCallbacks;                // 21
    CallbackArray3<unsigned int, uint64_t, uint64_t> sessionStateChangedCallbacks; // 22
    CallbackArray1<bool> pauseChangedCallbacks;                      // 23
    CallbackArray pausedTickCallbacks;                               // 24
    // Listeners return nothing, so none can refuse through this list; CallbackArrayReturnsAnyTrue
    // is the kind that collects an answer.
    CallbackArray quitCallbacks;                                     // 25
    CallbackArray registeredNotInvoked26;                            // 26: has listeners, never invoked
    CallbackArray unused27;                                          // 27
    CallbackArray unused28;                                          // 28
    CallbackArray registeredNotInvoked29;                            // 29: has listeners, never invoked
    CallbackArray bootstrapCallbacks;                                // 30
    CallbackArray1<const Camera&> cameraPreRenderCallbacks;          // 31
    CallbackArray1<Camera*> cameraStandaloneRenderCallbacks;         // 32
    CallbackArray2<const IndexList*, const RendererCullData*> cullingFinishedCallbacks; // 33
    // One list per index, 0 to 9, with no range check. The array takes ten numbers, 34 + 10 - 1 =
    // 43, so the next member is 44.
    RendererTypeCullingCallbackArray rendererTypeCullingCallbacks[kRendererTypeCount];  // 34..43
    // The strings come by reference, so a listener that keeps the text must copy it.
    CallbackArray4<const QorvaStr&, const QorvaStr&, int, bool> logMessageCallbacks;    // 44
    // Both arguments have the same type, so the compiler cannot catch a swapped pair.
    CallbackArray2<QorvaScene*, QorvaScene*> activeSceneChangedCallbacks; // 45
    CallbackArray lightProbesChangedCallbacks;                       // 46
    CallbackArray1<QorvaGfxDeviceEventType> gfxDeviceEventCallbacks; // 47

    static GlobalCallbacks& Get();
};
