using System;
using System.Runtime.CompilerServices;

namespace QorvaEngine.SceneManagement
{
    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1
    }

    // Scene loads that scripts request; the scenes are those of the build settings.
    public static partial class SceneManager
    {
        public static Scene GetActiveScene()
        {
            Scene scene;
            INTERNAL_CALL_GetActiveScene(out scene);
            return scene;
        }

        public static bool SetActiveScene(Scene scene) { return INTERNAL_CALL_SetActiveScene(ref scene); }

        public static Scene GetSceneByPath(string scenePath)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByPath(scenePath, out scene);
            return scene;
        }

        public static Scene GetSceneByName(string name)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByName(name, out scene);
            return scene;
        }

        public static Scene GetSceneAt(int index)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneAt(index, out scene);
            return scene;
        }

        public static Scene CreateScene(string sceneName)
        {
            Scene scene;
            INTERNAL_CALL_CreateScene(sceneName, out scene);
            return scene;
        }

        public static bool UnloadScene(Scene scene) { return INTERNAL_CALL_UnloadScene(ref scene); }
        public static bool UnloadScene(int sceneBuildIndex) { return UnloadSceneNameIndexInternal("", sceneBuildIndex); }
        public static bool UnloadScene(string sceneName) { return UnloadSceneNameIndexInternal(sceneName, -1); }

        public static void MergeScenes(Scene sourceScene, Scene destinationScene) { INTERNAL_CALL_MergeScenes(ref sourceScene, ref destinationScene); }

        public static void MoveGameObjectToScene(GameObject go, Scene scene) { INTERNAL_CALL_MoveGameObjectToScene(go, ref scene); }

        public static void LoadScene(string sceneName) { LoadScene(sceneName, LoadSceneMode.Single); }
        public static void LoadScene(string sceneName, LoadSceneMode mode) { LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true); }
        public static void LoadScene(int sceneBuildIndex) { LoadScene(sceneBuildIndex, LoadSceneMode.Single); }
        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode) { LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, true); }

        public static AsyncOperation LoadSceneAsync(string sceneName)
        {
            return LoadSceneAsync(sceneName, LoadSceneMode.Single);
        }

        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }

        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex)
        {
            return LoadSceneAsync(sceneBuildIndex, LoadSceneMode.Single);
        }

        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }

        // Raised after a scene's objects have had Awake and OnEnable (before their Start), with the
        // loading mode; after a scene is unloaded; and when the active scene changes (the previous
        // scene is invalid when there was none).
        public static event Action<Scene, LoadSceneMode> sceneLoaded;
        public static event Action<Scene> sceneUnloaded;
        public static event Action<Scene, Scene> activeSceneChanged;

        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
        {
            Action<Scene, LoadSceneMode> handler = sceneLoaded;
            if (handler != null)
                handler(scene, mode);
        }

        static void Internal_SceneUnloaded(Scene scene)
        {
            Action<Scene> handler = sceneUnloaded;
            if (handler != null)
                handler(scene);
        }

        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
        {
            Action<Scene, Scene> handler = activeSceneChanged;
            if (handler != null)
                handler(previousActiveScene, newActiveScene);
        }
    }
}
