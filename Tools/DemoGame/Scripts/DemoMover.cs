using System;
using System.Collections;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// Moves its game object a little each frame and quits after a number of frames: "-frames N" on
// the command line; without it the demo runs until its window is closed, or for a few seconds in
// batch mode. "-cancel-quits N" makes it hold the first N quit requests (it asks again the next
// frame). "-hang-at-frame N" makes its Update spin for ever at frame N (a script caught in an
// endless loop); "-sleep-at-frame N" makes it call a method that sleeps for a minute at frame N (a
// script held in a runtime call), through the engine's SendMessage with "-sleep-by-message", under
// D calls of a method that calls itself with "-sleep-depth D". It logs the player's pause, focus and quit messages, and its methods marked to run on
// load. "-load-scene-async" makes the first instance add the scene once more from a coroutine
// that waits on the load. At start it loads a project resource and a built-in one and logs their
// names. "-log-input" makes it log what the player's input gives it each frame: the space key
// going down, the text typed, the left mouse button going down with the mouse position, the
// mouse's movement and wheel (the scroll delta, "Mouse X", "Mouse Y" and "Mouse ScrollWheel") in
// every frame that has any, the "Horizontal" axis once it moves, the joystick names whenever they change and joystick button 0
// going down. "-check-bindings" makes it log what the engine's core bindings
// (transform, time, random, math, layers) answer at start and in the first frames.
// "-mark-paused-sky" paints the skybox plain green while the game is paused, so that the frames
// drawn after the pause message (the last frame and the repaints) can be told from earlier ones.
// "-time-across-loads" makes DemoTimeProbe, which reloads the scene and logs the game time;
// "-gui-label" adds DemoGUILabel, a label of the built-in GUI skin; "-extra-light on|off" adds
// DemoExtraLight, a plane lit by a light beyond the pixel-light count; "-keyboard-probe" adds
// DemoKeyboardProbe, which logs the keys and the text the keyboard gives; "-screen-probe" adds
// DemoScreenProbe, which locks the cursor, switches the screen and logs the camera's aspect;
// "-sprite-flip N" adds DemoSpriteFlip, a sprite just off the screen's edge turned round in frame N.
public class DemoMover : MonoBehaviour
{
    // A batch run without "-frames" ends once it has made at least this many frames and run at
    // least this long, in real seconds (game scripts wait on them) and in the engine's game time
    // (Invoke and WaitForSeconds count it: a frame longer than the maximum delta time, on a loaded
    // machine, advances it by the maximum only, so it falls behind real and unscaled time),
    // whichever comes later.
    const double kBatchModeSeconds = 1.0;
    const int kBatchModeFrames = 2000;

    int m_Frame;
    int m_FrameLimit;
    int m_QuitsToCancel;
    int m_HangFrame;
    int m_SleepFrame;
    // Never set: the endless loop's way out.
    static volatile bool s_StopHang;
    DateTime m_StartTime;
    float m_StartGameTime;
    static int s_Instances;
    static bool s_SceneLoadRequested;
    bool m_LogInput;
    bool m_CheckBindings;
    bool m_MarkPausedSky;
    Color m_SkyColor, m_HorizonColor;
    float m_LastHorizontal;
    string m_LastJoysticks = "";

    // The game's native plug-in, found in the data folder's "Plugins" as "libqorvademoplugin.so".
    [DllImport("qorvademoplugin")]
    static extern int qorva_demo_plugin_add(int a, int b);
    [DllImport("qorvademoplugin")]
    static extern int qorva_demo_plugin_post(int value);
    [DllImport("qorvademoplugin")]
    static extern int qorva_demo_plugin_delivered();
    static bool s_PluginEventPosted;

    [RuntimeInitializeOnLoadMethod(RuntimeInitializeLoadType.BeforeSceneLoad)]
    static void BeforeSceneLoad()
    {
        Debug.Log("DemoMover: runtime initialize before scene load, instances " + s_Instances);
        DemoFrameClock.Install();  // every test game's "-frames" and "-capture-framerate"
    }

    [RuntimeInitializeOnLoadMethod]
    static void AfterSceneLoad()
    {
        Debug.Log("DemoMover: runtime initialize after scene load, instances " + s_Instances);
        DemoApiFuzzHook.StartIfAsked();
    }

    void Awake()
    {
        ++s_Instances;
        Debug.Log("DemoMover: Awake");
    }

    // A plain red 16 x 16 cursor drawn by the engine, its hotspot at the top-left corner: the
    // texture hangs down from the mouse position.
    void UseSoftwareCursor()
    {
        Texture2D texture = new Texture2D(16, 16);
        Color32[] pixels = new Color32[16 * 16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = new Color32(255, 0, 0, 255);
        texture.SetPixels32(pixels);
        texture.Apply();
        Cursor.SetCursor(texture, new Vector2(0, 0), CursorMode.ForceSoftware);
        Debug.Log("DemoMover: software cursor at " + Input.mousePosition);
    }

    void Start()
    {
        m_FrameLimit = NumberFromCommandLine("-frames");
        m_QuitsToCancel = NumberFromCommandLine("-cancel-quits");
        m_HangFrame = NumberFromCommandLine("-hang-at-frame");
        m_SleepFrame = NumberFromCommandLine("-sleep-at-frame");
        m_LogInput = Array.IndexOf(Environment.GetCommandLineArgs(), "-log-input") >= 0;
        if (m_LogInput)
            CheckInputArguments();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-call-plugin") >= 0)
            CallPlugin();
        m_CheckBindings = Array.IndexOf(Environment.GetCommandLineArgs(), "-check-bindings") >= 0;
        m_MarkPausedSky = Array.IndexOf(Environment.GetCommandLineArgs(), "-mark-paused-sky") >= 0;
        if (m_CheckBindings)
            CheckBindings();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-physics-edges") >= 0)
            new GameObject("Physics Edge Probe").AddComponent<DemoPhysicsEdgeProbe>();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-check-graphics") >= 0)
        {
            CheckGraphicsBindings();
            DemoBindingsCheck.CheckGraphics();
            StartCoroutine(CheckGUIElements());
        }
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-software-cursor") >= 0)
            UseSoftwareCursor();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-lifetime-probe") >= 0)
            gameObject.AddComponent<DemoLifetimeProbe>();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-time-across-loads") >= 0)
            DemoTimeProbe.MakeOnce();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-gui-label") >= 0)
            gameObject.AddComponent<DemoGUILabel>();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-keyboard-probe") >= 0 && FindObjectOfType<DemoKeyboardProbe>() == null)
            gameObject.AddComponent<DemoKeyboardProbe>();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-screen-probe") >= 0 && FindObjectOfType<DemoScreenProbe>() == null)
            gameObject.AddComponent<DemoScreenProbe>();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-extra-light") >= 0 && FindObjectOfType<DemoExtraLight>() == null)
            gameObject.AddComponent<DemoExtraLight>();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-sprite-flip") >= 0 && FindObjectOfType<DemoSpriteFlip>() == null)
            gameObject.AddComponent<DemoSpriteFlip>();
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-load-scene-async") >= 0 && !s_SceneLoadRequested)
        {
            s_SceneLoadRequested = true;
            StartCoroutine(AddSceneAgain());
        }
        m_StartTime = DateTime.UtcNow;
        m_StartGameTime = Time.time;
        Debug.Log("DemoMover: Start at " + transform.position + (m_FrameLimit > 0 ? ", quitting after " + m_FrameLimit + " frames" : ""));
        LogResources();
        DemoHumanTrait.LogIfAsked();
    }

    // A project resource loaded by path (any case) and one of the player's built-in resources.
    static void LogResources()
    {
        TextAsset greeting = Resources.Load<TextAsset>("demoGreeting");
        MonoScript skin = Resources.GetBuiltinResource<MonoScript>("GUISkin");
        Debug.Log("DemoMover: resource " + (greeting != null ? greeting.name + " '" + greeting.text + "'" : "missing") +
                  ", built-in resource " + (skin != null ? skin.name : "missing"));
        QorvaEngine.Object clip = Resources.Load("DemoClip");
        Debug.Log("DemoMover: resource clip " + (clip != null ? clip.name : "missing"));
        Avatar avatar = Resources.Load("DemoAvatar") as Avatar;
        Debug.Log("DemoMover: resource avatar " + (avatar != null ? avatar.name + " valid " + avatar.isValid + " human " + avatar.isHuman : "missing"));
    }

    void Update()
    {
        ++m_Frame;
        if (m_HangFrame > 0 && m_Frame == m_HangFrame)
            HangForEver();
        if (m_SleepFrame > 0 && m_Frame == m_SleepFrame)
        {
            if (Array.IndexOf(Environment.GetCommandLineArgs(), "-sleep-by-message") >= 0)
                SendMessage("SleepForAMinute");
            else if (NumberFromCommandLine("-sleep-depth") > 0)
                SleepAfter(NumberFromCommandLine("-sleep-depth"));
            else
                SleepForAMinute();
        }
        if (m_LogInput)
            LogInput();
        if (s_PluginEventPosted && qorva_demo_plugin_delivered() == 7)
        {
            Debug.Log("DemoMover: plug-in event delivered 7 by frame " + m_Frame);
            s_PluginEventPosted = false;
        }
        if (m_CheckBindings && m_Frame <= 3)
            Debug.Log("DemoMover: bindings frame " + Time.frameCount + " deltaTime positive " + (Time.deltaTime > 0f) +
                      " time not behind realtime " + (Time.time <= Time.realtimeSinceStartup + 0.001f));
        transform.position = transform.position + Vector3.right * 0.5f;
        // Every frame of the first ten, then one in a thousand: a batch run makes many thousands.
        if (m_Frame <= 10 || m_Frame % 1000 == 0)
            Debug.Log("DemoMover: Update " + m_Frame + " at " + transform.position);
        bool done = m_FrameLimit > 0 ? m_Frame >= m_FrameLimit
                                     : Application.isBatchmode && m_Frame >= kBatchModeFrames &&
                                           (DateTime.UtcNow - m_StartTime).TotalSeconds >= kBatchModeSeconds &&
                                           Time.time - m_StartGameTime >= kBatchModeSeconds;
        if (done)
        {
            Debug.Log("DemoMover: quitting after " + m_Frame + " frames");
            Application.Quit();
        }
    }

    // Four decimals, without a negative zero.
    static string F(float f) { return ((float)Math.Round(f, 4) + 0f).ToString("0.####", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

    // The core bindings through this script's own transform and the static classes.
    void CheckBindings()
    {
        Transform t = transform;
        Vector3 start = t.position;
        t.rotation = Quaternion.Euler(0f, 90f, 0f);
        Debug.Log("DemoMover: bindings transform forward " + V(t.TransformDirection(Vector3.forward)) + " euler " +
                  V(t.localEulerAngles) + " point " + V(t.InverseTransformPoint(start + Vector3.right)));
        t.LookAt(start + new Vector3(0f, 0f, 5f));
        Debug.Log("DemoMover: bindings look at " + V(t.rotation * Vector3.forward) + " root has no parent " + (t.root.parent == null) +
                  " child of self " + t.IsChildOf(t) + " child of root " + t.IsChildOf(t.root) + " root child of self " +
                  t.root.IsChildOf(t) + " children " + t.childCount + " child's parent is self " +
                  (t.childCount > 0 && t.GetChild(0).parent == t) + " sibling " + t.GetSiblingIndex() +
                  " hierarchy " + t.hierarchyCount + " find " + (t.Find("nothing") == null));
        try
        {
            t.GetChild(t.childCount);
        }
        catch (Exception e)
        {
            Debug.Log("DemoMover: bindings GetChild(childCount) " + e.GetType().Name + ": " + e.Message);
        }
        t.localScale = new Vector3(2f, 2f, 2f);
        Debug.Log("DemoMover: bindings lossy scale " + V(t.lossyScale));
        t.localScale = Vector3.one;
        t.rotation = Quaternion.identity;

        QorvaEngine.Random.InitState(42);
        float first = QorvaEngine.Random.value;
        int ranged = QorvaEngine.Random.Range(0, 10);
        QorvaEngine.Random.InitState(42);
        Debug.Log("DemoMover: bindings random seed " + QorvaEngine.Random.seed + " repeats " + (QorvaEngine.Random.value == first) +
                  " range " + ranged + " in range " + (ranged >= 0 && ranged < 10));
        Debug.Log("DemoMover: bindings math " + Mathf.NextPowerOfTwo(5) + " " + Mathf.ClosestPowerOfTwo(6) + " " +
                  Mathf.IsPowerOfTwo(0) + " " + F(Mathf.HalfToFloat(0x3C00)) + " " + F(Mathf.PerlinNoise(3f, 7f)) + " " +
                  F(Mathf.GammaToLinearSpace(1f)) + " " + V(Quaternion.Inverse(new Quaternion(0.5f, 0.5f, 0.5f, 0.5f)) * Vector3.up));
        Debug.Log("DemoMover: bindings layers [" + LayerMask.LayerToName(0) + "] " + LayerMask.NameToLayer("No such layer"));

        string primitives = "";
        for (int i = 0; i <= 6; ++i)
        {
            GameObject primitive = GameObject.CreatePrimitive((PrimitiveType)i);
            primitives += " " + (primitive == null ? "null" : primitive.name + ":" + PrimitiveParts(primitive));
            if (primitive != null)
                DestroyImmediate(primitive);
        }
        Debug.Log("DemoMover: bindings primitives" + primitives);
        s_Made = new GameObject();
        GameObject named = new GameObject("Made by script");
        named.transform.SetParent(t, false);
        Debug.Log("DemoMover: bindings objects [" + s_Made.name + "] [" + named.name + "] found " +
                  "by name " + (GameObject.Find("Made by script") == named) + " " +
                  (GameObject.Find(t.root.name) == t.root.gameObject) + " " +
                  (GameObject.Find(t.root.name + "/" + BuildPath(t.root, t) + "/Made by script") == named) + " tag " + s_Made.tag +
                  " compares " + s_Made.CompareTag("Untagged") + " movers " + FindObjectsOfType<DemoMover>().Length +
                  " active " + s_Made.activeSelf + " " + s_Made.activeInHierarchy + " self " + GetComponent<DemoMover>().GetInstanceID().Equals(GetInstanceID()) +
                  " transform " + (GetComponent<Transform>() == t) + " " + ToString());
        try
        {
            s_Made.tag = "No such tag";
        }
        catch (Exception e)
        {
            Debug.Log("DemoMover: bindings tag refused: " + e.GetType().Name + ": " + e.Message);
        }
        Destroy(s_Made);
        Debug.Log("DemoMover: bindings destroyed at once " + (s_Made == null));
        Destroy(named);
        InvokeRepeating("Repeated", 0f, 0f);
        try
        {
            InvokeRepeating("Repeated", 0f, 0.000001f);
        }
        catch (Exception e)
        {
            Debug.Log("DemoMover: bindings invoke refused: " + e.GetType().Name + ": " + e.Message);
        }

        const string key = "qorva demo bindings";
        PlayerPrefs.SetInt(key, 7);
        int stored = PlayerPrefs.GetInt(key);
        PlayerPrefs.SetString(key + " text", "h\u00e9llo \U0001F600");
        string text = PlayerPrefs.GetString(key + " text");
        bool had = PlayerPrefs.HasKey(key);
        PlayerPrefs.DeleteKey(key);
        PlayerPrefs.DeleteKey(key + " text");
        Debug.Log("DemoMover: bindings prefs " + stored + " " + text + " " + had + " " + PlayerPrefs.HasKey(key) + " " +
                  PlayerPrefs.GetInt(key, -3) + " [" + PlayerPrefs.GetString(key + " text") + "]");
        Debug.Log("DemoMover: bindings application " + Application.platform + " editor " + Application.isEditor + " data " +
                  Application.dataPath.EndsWith("Demo_Data") + " streaming " + Application.streamingAssetsPath.EndsWith("Demo_Data/StreamingAssets") +
                  " version " + Application.qorvaVersion + " playing " + Application.isPlaying + " reachability " + Application.internetReachability);

        string heard = null;
        Application.LogCallback listener = (condition, stackTrace, type) => {
            if (condition.StartsWith("DemoMover: probe"))
                heard = type + " " + condition;
        };
        Application.logMessageReceived += listener;
        Debug.LogWarning("DemoMover: probe");
        Application.logMessageReceived -= listener;
        Color parsed;
        bool parsedOk = ColorUtility.TryParseHtmlString("#336699", out parsed);
        Debug.Log("DemoMover: bindings utilities levels " + Application.CanStreamedLevelBeLoaded(0) + " " + Application.CanStreamedLevelBeLoaded(99) +
                  " hash " + Hash128.Parse("00112233445566778899aabbccddeeff") + " colour " + parsedOk + " " + ColorUtility.ToHtmlStringRGBA(parsed) +
                  " heard [" + heard + "] reports " + CrashReport.reports.Length);

        Scene active = SceneManager.GetActiveScene();
        TextAsset greeting = Resources.Load<TextAsset>("DEMOGREETING");
        Debug.Log("DemoMover: bindings scenes " + SceneManager.sceneCount + " of " + SceneManager.sceneCountInBuildSettings + " active [" +
                  active.name + "] loaded " + active.isLoaded + " index " + active.buildIndex + " roots " + (active.rootCount > 0) +
                  " resources " + Resources.LoadAll<TextAsset>("").Length + " " + Resources.LoadAll<TextAsset>("demo").Length +
                  " bytes " + (greeting != null ? greeting.bytes.Length : -1));

        var curve = new AnimationCurve(new Keyframe(0f, 0f), new Keyframe(1f, 2f));
        var ramp = new Gradient();
        Debug.Log("DemoMover: bindings more curve " + F(curve.Evaluate(0.5f)) + " keys " + curve.length + " gradient " + ramp.colorKeys.Length +
                  " sorting layers " + SortingLayer.layers.Length + " device " + SystemInfo.deviceType + " processors " + (SystemInfo.processorCount > 0) +
                  " profiler " + Profiler.supported + " ping " + new Ping("127.0.0.1").ip + " gyro " + F(Input.gyro.attitude.w));

        float scale = Time.timeScale;
        Time.timeScale = -1f;
        float fixedStep = Time.fixedDeltaTime;
        Time.fixedDeltaTime = 0f;
        Debug.Log("DemoMover: bindings time scale kept " + (Time.timeScale == scale) + " fixed step " + F(Time.fixedDeltaTime) +
                  " frame " + Time.frameCount);
        Time.fixedDeltaTime = fixedStep;
        CheckRenderingBindings();
        CheckLightingAndAssetBindings();
        CheckProbeLODAndCombineBindings();
        CheckSpriteBindings();
        CheckLightmapBindings();
        CheckGraphicsSettingsBindings();
        CheckFlareOcclusionAndProbeBindings();
        DemoBindingsCheck.CheckBindings();
        DemoPhysicsCheck.CheckPhysics();
        StartCoroutine(AskForAuthorization());
    }

    // A lens flare, an occlusion area and portal on a made object, a probe summed from ambient
    // light, and the reflection probes the scene's sphere blends (the scene has none).
    static void CheckFlareOcclusionAndProbeBindings()
    {
        var go = new GameObject("Demo Flare");
        LensFlare flare = go.AddComponent<LensFlare>();
        flare.brightness = 2f;
        flare.fadeSpeed = 4f;
        OcclusionArea area = go.AddComponent<OcclusionArea>();
        area.size = new Vector3(2f, 3f, 4f);
        OcclusionPortal portal = go.AddComponent<OcclusionPortal>();
        portal.open = false;
        var sh = new QorvaEngine.Rendering.SphericalHarmonicsL2();
        sh.AddAmbientLight(new Color(0.5f, 0.25f, 0.125f, 1f));
        var probes = new System.Collections.Generic.List<QorvaEngine.Rendering.ReflectionProbeBlendInfo>();
        GameObject.Find("Sphere").GetComponent<Renderer>().GetClosestReflectionProbes(probes);
        Debug.Log("DemoMover: rendering flare " + flare.brightness + " " + flare.fadeSpeed + " area " + area.size.x + " " + area.size.y + " " +
                  area.size.z + " portal " + portal.open + " sh " + sh[0, 0] + " " + sh[1, 0] + " " + sh[2, 0] + " probes " + probes.Count);
        DestroyImmediate(go);
    }

    // The game's graphics settings: every built-in shader step's mode, a step switched off and a
    // custom shader given, read back and restored.
    static void CheckGraphicsSettingsBindings()
    {
        var types = (QorvaEngine.Rendering.BuiltinShaderType[])Enum.GetValues(typeof(QorvaEngine.Rendering.BuiltinShaderType));
        string modes = "";
        foreach (var type in types)
            modes += (int)QorvaEngine.Rendering.GraphicsSettings.GetShaderMode(type);
        var depthNormals = QorvaEngine.Rendering.BuiltinShaderType.DepthNormals;
        QorvaEngine.Rendering.GraphicsSettings.SetShaderMode(depthNormals, QorvaEngine.Rendering.BuiltinShaderMode.Disabled);
        var off = QorvaEngine.Rendering.GraphicsSettings.GetShaderMode(depthNormals);
        QorvaEngine.Rendering.GraphicsSettings.SetShaderMode(depthNormals, QorvaEngine.Rendering.BuiltinShaderMode.UseBuiltin);
        Shader custom = Shader.Find("Hidden/BlitCopy");
        var motion = QorvaEngine.Rendering.BuiltinShaderType.MotionVectors;
        Shader before = QorvaEngine.Rendering.GraphicsSettings.GetCustomShader(motion);
        bool none = before == null;
        QorvaEngine.Rendering.GraphicsSettings.SetCustomShader(motion, null);
        bool cleared = QorvaEngine.Rendering.GraphicsSettings.GetCustomShader(motion) == null;
        QorvaEngine.Rendering.GraphicsSettings.SetCustomShader(motion, custom);
        bool same = custom != null && QorvaEngine.Rendering.GraphicsSettings.GetCustomShader(motion) == custom;
        QorvaEngine.Rendering.GraphicsSettings.SetCustomShader(motion, before);
        Debug.Log("DemoMover: rendering graphics settings modes " + modes + " depth normals " + off + " custom none " + none + " set " + same +
                  " cleared " + cleared + " restored " + (QorvaEngine.Rendering.GraphicsSettings.GetCustomShader(motion) == before));
    }

    // The scene's lightmap settings: a lightmap list set and read back, modes with a refusal.
    static void CheckLightmapBindings()
    {
        int before = LightmapSettings.lightmaps.Length;
        LightmapsMode mode = LightmapSettings.lightmapsMode;
        var texture = SolidTexture(new Color32(0, 0, 0, 255));
        var entry = new LightmapData();
        entry.lightmapFar = texture;
        LightmapSettings.lightmaps = new[] { entry };
        bool same = LightmapSettings.lightmaps[0].lightmapFar == texture;
        LightmapSettings.lightmapsMode = LightmapsMode.SeparateDirectional;
        string refused;
        try
        {
            LightmapSettings.lightmapsMode = (LightmapsMode)3;
            refused = "accepted";
        }
        catch (ArgumentException e)
        {
            refused = e.Message;
        }
        Debug.Log("DemoMover: rendering lightmaps " + before + " mode " + (int)mode + " set " + LightmapSettings.lightmaps.Length + " same " + same +
                  " mode now " + (int)LightmapSettings.lightmapsMode + " [" + refused + "]");
        LightmapSettings.lightmaps = new LightmapData[0];
        LightmapSettings.lightmapsMode = mode;
        DestroyImmediate(texture);
    }

    // A permission the player does not grant from the start: the player asks the user in a dialog,
    // or refuses when nobody can be asked (batch mode, no display).
    IEnumerator AskForAuthorization()
    {
        const UserAuthorization extra = (UserAuthorization)4;
        AsyncOperation ask = Application.RequestUserAuthorization(extra);
        Debug.Log("DemoMover: authorization asked, done " + ask.isDone + " web cam " + Application.HasUserAuthorization(UserAuthorization.WebCam));
        StartCoroutine(WatchAuthorizationDialog(ask));
        yield return ask;
        Debug.Log("DemoMover: authorization answered, done " + ask.isDone + " granted " + Application.HasUserAuthorization(extra));
    }

    // Two frames on, the request's hidden object (made at the first update) carries the dialog
    // script while someone can be asked; with nobody to ask the request is already refused.
    IEnumerator WatchAuthorizationDialog(AsyncOperation ask)
    {
        yield return null;
        yield return null;
        UserAuthorizationDialog[] dialogs = Resources.FindObjectsOfTypeAll<UserAuthorizationDialog>();
        Debug.Log("DemoMover: authorization dialog scripts " + dialogs.Length + (dialogs.Length > 0 ? " hide flags " + (int)dialogs[0].gameObject.hideFlags +
                  " enabled " + dialogs[0].enabled : "") + " done " + ask.isDone);
    }

    // A sprite made from a script's texture, read back, and shown by a sprite renderer.
    static void CheckSpriteBindings()
    {
        var texture = SolidTexture(new Color32(10, 20, 30, 255));
        string refused;
        try
        {
            Sprite.Create(texture, new Rect(0, 0, 5, 4), new Vector2(0.5f, 0.5f));
            refused = "accepted";
        }
        catch (ArgumentException e)
        {
            refused = e.Message;
        }
        Sprite sprite = Sprite.Create(texture, new Rect(0, 0, 4, 4), new Vector2(0f, 0f), 2f, 0, SpriteMeshType.FullRect, new Vector4(1, 1, 1, 1));
        var holder = new GameObject("Demo sprite");
        SpriteRenderer renderer = holder.AddComponent<SpriteRenderer>();
        renderer.sprite = sprite;
        renderer.flipX = true;
        Debug.Log("DemoMover: rendering sprite [" + refused + "] rect " + sprite.rect.width + "x" + sprite.rect.height + " bounds " +
                  V(sprite.bounds.center) + " vertices " + sprite.vertices.Length + " triangles " + sprite.triangles.Length +
                  " outer " + F(QorvaEngine.Sprites.DataUtility.GetOuterUV(sprite).z) + " min " + F(QorvaEngine.Sprites.DataUtility.GetMinSize(sprite).x) +
                  " renderer " + (renderer.sprite == sprite) + " flipped " + renderer.flipX + " world bounds " + V(renderer.bounds.center));
        DestroyImmediate(holder);
        DestroyImmediate(sprite);
        DestroyImmediate(texture);
    }

    // The rendering classes through the scene's camera and the demo's shader.
    static void CheckRenderingBindings()
    {
        Camera[] cameras = Camera.allCameras;
        Camera camera = cameras.Length > 0 ? cameras[0] : null;
        Shader standard = Shader.Find("Standard");
        Material material = standard != null ? new Material(standard) : null;
        if (material != null)
            material.SetColor("_Color", new Color(0.25f, 0.5f, 1f, 1f));
        Plane[] planes = camera != null ? GeometryUtility.CalculateFrustumPlanes(camera) : new Plane[0];
        Vector3 ahead = camera != null ? camera.transform.position + (camera.transform.rotation * Vector3.forward) * 10f : Vector3.zero;
        GL.PushMatrix();
        GL.LoadIdentity();
        GL.PopMatrix();
        var buffer = new QorvaEngine.Rendering.CommandBuffer();
        if (camera != null)
        {
            camera.AddCommandBuffer(QorvaEngine.Rendering.CameraEvent.AfterEverything, buffer);
            camera.AddCommandBuffer(QorvaEngine.Rendering.CameraEvent.AfterEverything, buffer);
        }
        int held = camera != null ? camera.commandBufferCount : -1;
        if (camera != null)
            camera.RemoveCommandBuffer(QorvaEngine.Rendering.CameraEvent.AfterEverything, buffer);
        buffer.Release();
        Debug.Log("DemoMover: bindings rendering cameras " + Camera.allCamerasCount + " fov " + (camera != null ? F(camera.fieldOfView) : "none") +
                  " shader " + (standard != null) + " passes " + (material != null ? material.passCount : -1) + " blue " +
                  (material != null ? F(material.GetColor("_Color").b) : "none") + " planes " + planes.Length + " ahead visible " +
                  GeometryUtility.TestPlanesAABB(planes, new Bounds(ahead, Vector3.one)) + " behind visible " +
                  GeometryUtility.TestPlanesAABB(planes, new Bounds(ahead - (camera != null ? (camera.transform.rotation * Vector3.forward) * 20f : Vector3.zero), Vector3.one)) +
                  " buffers " + held + " then " + (camera != null ? camera.commandBufferCount : -1) + " screen " + (Screen.width >= 0));

        // A recorded buffer run at once, and one held by the sun before its shadow map.
        var recorded = new QorvaEngine.Rendering.CommandBuffer();
        recorded.SetGlobalFloat("_DemoRecorded", 1f);
        recorded.ClearRenderTarget(true, true, new Color(0f, 0f, 0f, 1f));
        Graphics.ExecuteCommandBuffer(recorded);
        Light[] suns = Light.GetLights(LightType.Directional, 0);
        int lightBuffers = -1;
        if (suns.Length > 0)
        {
            suns[0].AddCommandBuffer(QorvaEngine.Rendering.LightEvent.BeforeShadowMap, recorded);
            lightBuffers = suns[0].commandBufferCount;
            suns[0].RemoveAllCommandBuffers();
        }
        Debug.Log("DemoMover: bindings graphics recorded " + recorded.sizeInBytes + " bytes, sun buffers " + lightBuffers +
                  " then " + (suns.Length > 0 ? suns[0].commandBufferCount : -1));
        recorded.Release();
    }

    // The rendering classes' bindings: the scene's sun and render settings, the quality levels, and
    // a texture, a mesh and a render texture made by the script.
    static void CheckLightingAndAssetBindings()
    {
        Light[] suns = Light.GetLights(LightType.Directional, 0);
        Light sun = suns.Length > 0 ? suns[0] : null;
        Debug.Log("DemoMover: rendering lights " + suns.Length + " [" + (sun != null ? sun.name : "none") + "] intensity " +
                  (sun != null ? F(sun.intensity) : "-") + " colour g " + (sun != null ? F(sun.color.g) : "-") + " range " +
                  (sun != null ? F(sun.range) : "-") + " strength 2 gives " + ClampedStrength(sun) + " ambient " + RenderSettings.ambientMode +
                  " fog " + RenderSettings.fog);
        int cascades = QualitySettings.shadowCascades;
        QualitySettings.shadowCascades = 3;
        Debug.Log("DemoMover: rendering quality levels " + QualitySettings.names.Length + " current " +
                  QualitySettings.names[QualitySettings.GetQualityLevel()] + " cascades 3 gives " + QualitySettings.shadowCascades);
        QualitySettings.shadowCascades = cascades;

        var texture = new Texture2D(8, 8, TextureFormat.RGBA32, true);
        texture.SetPixel(1, 2, new Color(1f, 0.5f, 0f, 1f));
        texture.Apply();
        byte[] png = texture.EncodeToPNG();
        Color32 pixel = texture.GetPixels32(0)[2 * 8 + 1];
        int sizes = texture.GetPixels32(3).Length;
        texture.Apply(false, true);
        string locked;
        try
        {
            texture.GetPixel(0, 0);
            locked = "readable";
        }
        catch (Exception e)
        {
            locked = e.GetType().Name;
        }
        Debug.Log("DemoMover: rendering texture pixel " + pixel.r + "," + pixel.g + "," + pixel.b + " mips " + texture.mipmapCount +
                  " mip 3 " + sizes + " png " + (png != null && png.Length > 8 && png[1] == (byte)'P') + " locked " + locked);
        DestroyImmediate(texture);

        var mesh = new Mesh();
        mesh.vertices = new[] { new Vector3(0, 0, 0), new Vector3(2, 0, 0), new Vector3(2, 4, 0), new Vector3(0, 4, 0) };
        mesh.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        mesh.RecalculateNormals();
        Debug.Log("DemoMover: rendering mesh vertices " + mesh.vertexCount + " triangles " + mesh.triangles.Length / 3 + " bounds " +
                  V(mesh.bounds.center) + " normal " + V(mesh.normals[0]));
        DestroyImmediate(mesh);

        RenderTexture target = RenderTexture.GetTemporary(64, 32, 8);
        Debug.Log("DemoMover: rendering render texture " + target.width + "x" + target.height + " depth " + target.depth +
                  " power of two " + target.isPowerOfTwo);
        RenderTexture.ReleaseTemporary(target);
    }

    // Probes, LOD groups, mesh combining, render-texture buffers and variant collections made by the script.
    static void CheckProbeLODAndCombineBindings()
    {
        var probeObject = new GameObject("Demo probe");
        probeObject.transform.position = new Vector3(0f, 1f, 0f);
        ReflectionProbe probe = probeObject.AddComponent<ReflectionProbe>();
        probe.size = new Vector3(4f, 2f, 4f);
        probe.mode = QorvaEngine.Rendering.ReflectionProbeMode.Realtime;
        probe.refreshMode = QorvaEngine.Rendering.ReflectionProbeRefreshMode.ViaScripting;
        int render = probe.RenderProbe();
        Debug.Log("DemoMover: rendering probe bounds " + V(probe.bounds.center) + " extent " + V(probe.bounds.extents) + " render again same " +
                  (probe.RenderProbe() == render) + " volume supported " + LightProbeProxyVolume.isFeatureSupported);
        DestroyImmediate(probeObject);

        var lodObject = new GameObject("Demo LOD");
        Renderer[] levels = new Renderer[2];
        for (int i = 0; i < 2; ++i)
        {
            var level = new GameObject("Demo LOD " + i);
            level.transform.parent = lodObject.transform;
            levels[i] = level.AddComponent<MeshRenderer>();
        }
        LODGroup group = lodObject.AddComponent<LODGroup>();
        group.SetLODs(new[] { new LOD(1.5f, new[] { levels[0] }), new LOD(0.25f, new[] { levels[1] }) });
        group.ForceLOD(1);
        LOD[] lods = group.GetLODs();
        var quad = new Mesh();
        quad.vertices = new[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0) };
        quad.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        var pieces = new CombineInstance[2];
        pieces[0].mesh = quad;
        pieces[0].transform = Matrix4x4.TRS(Vector3.zero, Quaternion.identity, Vector3.one);
        pieces[1].mesh = quad;
        pieces[1].transform = Matrix4x4.TRS(new Vector3(0f, 0f, 3f), Quaternion.identity, Vector3.one);
        var combined = new Mesh();
        combined.CombineMeshes(pieces);
        Debug.Log("DemoMover: rendering LOD levels " + group.lodCount + " first " + F(lods[0].screenRelativeTransitionHeight) + " [" +
                  lods[1].renderers[0].name + "] combined vertices " + combined.vertexCount + " bounds " + V(combined.bounds.center));
        DestroyImmediate(lodObject);
        DestroyImmediate(combined);

        var batchRoot = new GameObject("Demo batch root");
        for (int i = 0; i < 2; ++i)
        {
            var part = new GameObject("Demo batched " + i);
            part.transform.parent = batchRoot.transform;
            part.transform.position = new Vector3(3f * i, 0f, 5f);
            part.AddComponent<MeshFilter>().sharedMesh = quad;
            part.AddComponent<MeshRenderer>();
        }
        StaticBatchingUtility.Combine(batchRoot);
        var batched = (MeshRenderer)batchRoot.GetComponentInChildren(typeof(MeshRenderer));
        Mesh batchMesh = batched.GetComponent<MeshFilter>().sharedMesh;
        Debug.Log("DemoMover: rendering static batch " + batched.isPartOfStaticBatch + " vertices " + batchMesh.vertexCount + " sub-meshes " +
                  batchMesh.subMeshCount + " readable " + batchMesh.isReadable);
        DestroyImmediate(batchRoot);
        DestroyImmediate(batchMesh);
        DestroyImmediate(quad);

        // A culling group on the scene's camera: one sphere ahead of it, one behind; a render culls it.
        Camera[] cameras = Camera.allCameras;
        Camera view = cameras.Length > 0 ? cameras[0] : null;
        string culling = "no camera";
        if (view != null)
        {
            var cullingGroup = new CullingGroup();
            int events = 0;
            cullingGroup.onStateChanged = e => ++events;
            cullingGroup.targetCamera = view;
            Vector3 forward = view.transform.rotation * Vector3.forward;
            cullingGroup.SetBoundingSpheres(new[] { new BoundingSphere(view.transform.position + forward * 10f, 1f),
                                             new BoundingSphere(view.transform.position - forward * 10f, 1f) });
            view.Render();
            culling = "ahead " + cullingGroup.IsVisible(0) + " behind " + cullingGroup.IsVisible(1) + " events " + events;
            cullingGroup.Dispose();
        }
        Debug.Log("DemoMover: rendering culling group " + culling);
        if (view != null && !view.orthographic)
        {
            // Spheres of radius 1 off the axis, 10 ahead, against the side planes the camera's field
            // of view and aspect give: each centre is moved out from a plane by a share of the radius
            // along the plane's normal. Half a radius outside a plane the sphere still crosses it
            // (visible); a radius and a half outside it is wholly out (hidden); half a radius inside
            // the left plane it is visible.
            var sides = new CullingGroup();
            sides.targetCamera = view;
            Quaternion turn = view.transform.rotation;
            Vector3 eye = view.transform.position;
            float halfV = view.fieldOfView * 0.5f * Mathf.Deg2Rad;
            float halfH = (float)Math.Atan(Math.Tan(halfV) * view.aspect);
            const float depth = 10f;
            // Across (x right or y up) and out (radii beyond the plane) for a side plane of half angle a.
            Func<float, float, float> across = (a, outside) => depth * (float)Math.Tan(a) + outside / Mathf.Cos(a);
            var placed = new[] {
                new Vector3(across(halfH, 1.5f), 0f, depth),   // beyond the right plane
                new Vector3(across(halfH, 0.5f), 0f, depth),   // across the right plane
                new Vector3(-across(halfH, -0.5f), 0f, depth), // just inside the left plane
                new Vector3(0f, across(halfV, 1.5f), depth),   // above the top plane
                new Vector3(0f, across(halfV, 0.5f), depth),   // across the top plane
                new Vector3(0f, -across(halfV, 1.5f), depth),  // below the bottom plane
            };
            var sideSpheres = new BoundingSphere[placed.Length];
            for (int i = 0; i < placed.Length; ++i)
                sideSpheres[i] = new BoundingSphere(eye + turn * placed[i], 1f);
            sides.SetBoundingSpheres(sideSpheres);
            view.Render();
            string seen = "";
            for (int i = 0; i < placed.Length; ++i)
                seen += (i == 0 ? "" : " ") + sides.IsVisible(i);
            Debug.Log("DemoMover: rendering culling group sides right out, across, left in, top out, across, bottom out: " + seen);
            sides.Dispose();
        }
        if (view != null)
        {
            // A thousand spheres on the camera's axis, 2 + i / 20 from it, the odd ones behind it, banded
            // at 10 and 40 from the camera (beyond 40 they count as hidden): the render culls them in
            // jobs, and the events of the spheres now visible come first.
            var many = new CullingGroup();
            int manyEvents = 0, visibleEvents = 0;
            bool visibleFirst = true, hiddenSeen = false;
            many.onStateChanged = e =>
            {
                ++manyEvents;
                if (e.isVisible)
                {
                    ++visibleEvents;
                    visibleFirst = visibleFirst && !hiddenSeen;
                }
                else
                    hiddenSeen = true;
            };
            many.targetCamera = view;
            Vector3 axis = view.transform.rotation * Vector3.forward;
            var spheres = new BoundingSphere[1000];
            for (int i = 0; i < spheres.Length; ++i)
                spheres[i] = new BoundingSphere(view.transform.position + axis * ((i % 2 == 0 ? 1f : -1f) * (2f + i * 0.05f)), 0.5f);
            many.SetBoundingSpheres(spheres);
            many.SetBoundingDistances(new[] { 10f, 40f });
            many.SetDistanceReferencePoint(view.transform.position);
            view.Render();
            Debug.Log("DemoMover: rendering culling group of " + spheres.Length + " bands " + many.QueryIndices(0, null, 0) + " " +
                      many.QueryIndices(1, null, 0) + " " + many.QueryIndices(2, null, 0) + " visible " + many.QueryIndices(true, null, 0) +
                      " events " + manyEvents + " visible first " + visibleEvents + " " + visibleFirst);
            many.Dispose();
        }

        var target = new RenderTexture(32, 32, 24);
        RenderBuffer color = target.colorBuffer;
        bool surfaces = target.IsCreated() && !color.Equals(new RenderBuffer());
        var variants = new ShaderVariantCollection();
        Shader standard = Shader.Find("Standard");
        bool added = variants.Add(new ShaderVariantCollection.ShaderVariant(standard, QorvaEngine.Rendering.PassType.ForwardBase, "SHADOWS_OFF"));
        variants.WarmUp();
        Debug.Log("DemoMover: rendering buffers made surfaces " + surfaces + " variants " + added + " " + variants.variantCount + " warmed " +
                  variants.isWarmedUp);
        target.Release();
        DestroyImmediate(target);
        DestroyImmediate(variants);
    }

    // Drawing now on the device: a texture blitted into a render texture, then a mesh drawn with the
    // blit shader's pass over the left half of a cleared target; both read back with ReadPixels.
    // The scene's GUI textures as the main camera's GUI layer sees them once it has drawn (the layer
    // takes in newly enabled elements when it draws): the element under three screen points, the
    // front texture's rectangle and properties.
    IEnumerator CheckGUIElements()
    {
        yield return null;
        GameObject view = GameObject.Find("Main Camera");
        GUILayer layer = view != null ? view.GetComponent<GUILayer>() : null;
        if (layer == null)
        {
            Debug.Log("DemoMover: graphics gui no layer on the main camera");
            yield break;
        }
        string hits = "";
        foreach (Vector3 point in new[] { new Vector3(20f, 20f, 0f), new Vector3(60f, 60f, 0f), new Vector3(200f, 200f, 0f) })
        {
            GUIElement hit = layer.HitTest(point);
            hits += " " + (hit != null ? hit.name : "none");
        }
        GUITexture front = GameObject.Find("GUI Front").GetComponent<GUITexture>();
        Rect r = front.GetScreenRect(view.GetComponent<Camera>());
        RectOffset border = front.border;
        Debug.Log("DemoMover: graphics gui hits" + hits + " front rect " + r.x + " " + r.y + " " + r.width + " " + r.height +
                  " border " + border.left + " " + border.right + " " + border.top + " " + border.bottom + " texture " + front.texture.name +
                  " alpha " + front.color.a + " hit " + front.HitTest(new Vector3(40f, 24f, 0f)) + " " + front.HitTest(new Vector3(104f, 24f, 0f)));
    }

    static void CheckGraphicsBindings()
    {
        var blue = SolidTexture(new Color32(51, 102, 204, 255));
        var red = SolidTexture(new Color32(255, 0, 0, 255));
        RenderTexture target = RenderTexture.GetTemporary(8, 8, 0);
        RenderTexture previous = RenderTexture.active;
        Graphics.Blit(blue, target);
        Color32 blitted = ReadBack(target, 4, 4);

        // Outside a camera's rendering: the mesh is placed by the orthographic matrices alone.
        Camera.SetupCurrent(null);
        RenderTexture.active = target;
        GL.Clear(false, true, new Color(0f, 0f, 0f, 1f));
        var material = new Material(Shader.Find("Hidden/BlitCopy"));
        material.mainTexture = red;
        GL.PushMatrix();
        GL.LoadOrtho();
        bool passSet = material.SetPass(0);
        var half = new Mesh();
        half.vertices = new[] { new Vector3(0f, 0f, 0f), new Vector3(0.5f, 0f, 0f), new Vector3(0.5f, 1f, 0f), new Vector3(0f, 1f, 0f) };
        half.uv = new[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(1f, 1f), new Vector2(0f, 1f) };
        half.triangles = new[] { 0, 1, 2, 0, 2, 3 };
        Graphics.DrawMeshNow(half, Vector3.zero, Quaternion.identity);
        GL.PopMatrix();
        Color32 left = ReadBack(target, 1, 4), right = ReadBack(target, 6, 4);
        // A command buffer run at once clears the target green.
        var buffer = new QorvaEngine.Rendering.CommandBuffer();
        buffer.SetRenderTarget(target);
        buffer.ClearRenderTarget(false, true, new Color(0f, 1f, 0f, 1f));
        Graphics.ExecuteCommandBuffer(buffer);
        buffer.Release();
        Color32 cleared = ReadBack(target, 4, 4);

        // A camera renders the mesh queued for it: the left half of its view.
        var cameraObject = new GameObject("Queued draw camera");
        cameraObject.transform.position = new Vector3(0f, 0f, -5f);
        Camera camera = cameraObject.AddComponent<Camera>();
        camera.orthographic = true;
        camera.orthographicSize = 1f;
        camera.nearClipPlane = 1f;
        camera.farClipPlane = 10f;
        camera.clearFlags = CameraClearFlags.SolidColor;
        camera.backgroundColor = new Color(0f, 0f, 0f, 1f);
        camera.targetTexture = target;
        camera.enabled = false;
        var leftHalf = new Mesh();
        leftHalf.vertices = new[] { new Vector3(-1f, -1f, 0f), new Vector3(0f, -1f, 0f), new Vector3(0f, 1f, 0f), new Vector3(-1f, 1f, 0f) };
        leftHalf.uv = half.uv;
        leftHalf.triangles = half.triangles;
        Graphics.DrawMesh(leftHalf, Vector3.zero, Quaternion.identity, material, 0, camera);
        camera.Render();
        Color32 queuedLeft = ReadBack(target, 1, 4), queuedRight = ReadBack(target, 6, 4);
        camera.targetTexture = null;
        DestroyImmediate(cameraObject);

        // A command buffer draws a renderer placed at x 0.5: the right half of the orthographic view.
        RenderTexture.active = target;
        GL.Clear(false, true, new Color(0f, 0f, 0f, 1f));
        var drawn = new GameObject("Drawn by a buffer");
        drawn.transform.position = new Vector3(0.5f, 0f, 0f);
        drawn.AddComponent<MeshFilter>().sharedMesh = half;
        MeshRenderer drawnRenderer = drawn.AddComponent<MeshRenderer>();
        drawnRenderer.enabled = false;
        var rendererBuffer = new QorvaEngine.Rendering.CommandBuffer();
        rendererBuffer.DrawRenderer(drawnRenderer, material);
        GL.PushMatrix();
        GL.LoadOrtho();
        Graphics.ExecuteCommandBuffer(rendererBuffer);
        GL.PopMatrix();
        rendererBuffer.Release();
        Color32 rendererLeft = ReadBack(target, 1, 4), rendererRight = ReadBack(target, 6, 4);

        // A texture drawn at once into the left half, in pixels, with the default GUI material.
        RenderTexture.active = target;
        GL.Clear(false, true, new Color(0f, 0f, 0f, 1f));
        GL.PushMatrix();
        GL.LoadPixelMatrix(0f, 8f, 0f, 8f);
        Graphics.DrawTexture(new Rect(0f, 0f, 4f, 8f), red);
        GL.PopMatrix();
        Color32 textureLeft = ReadBack(target, 1, 4), textureRight = ReadBack(target, 6, 4);
        DestroyImmediate(drawn);
        DestroyImmediate(leftHalf);
        RenderTexture.active = previous;
        Debug.Log("DemoMover: graphics queued left " + queuedLeft.r + "," + queuedLeft.g + "," + queuedLeft.b + " right " + queuedRight.r + "," +
                  queuedRight.g + "," + queuedRight.b + " renderer left " + rendererLeft.r + "," + rendererLeft.g + "," + rendererLeft.b +
                  " right " + rendererRight.r + "," + rendererRight.g + "," + rendererRight.b + " texture left " + textureLeft.r + "," +
                  textureLeft.g + "," + textureLeft.b + " right " + textureRight.r + "," + textureRight.g + "," + textureRight.b);
        Debug.Log("DemoMover: graphics blit " + blitted.r + "," + blitted.g + "," + blitted.b + " pass " + passSet + " left " +
                  left.r + "," + left.g + "," + left.b + " right " + right.r + "," + right.g + "," + right.b +
                  " buffer " + cleared.r + "," + cleared.g + "," + cleared.b);
        RenderTexture.ReleaseTemporary(target);
        DestroyImmediate(half);
        DestroyImmediate(material);
        DestroyImmediate(blue);
        DestroyImmediate(red);
    }

    static Texture2D SolidTexture(Color32 colour)
    {
        var texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
        var pixels = new Color32[16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = colour;
        texture.SetPixels32(pixels);
        texture.Apply();
        return texture;
    }

    // One pixel of the render texture, read through a texture.
    static Color32 ReadBack(RenderTexture source, int x, int y)
    {
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = source;
        var read = new Texture2D(source.width, source.height, TextureFormat.ARGB32, false);
        read.ReadPixels(new Rect(0, 0, source.width, source.height), 0, 0);
        read.Apply();
        Color32 pixel = read.GetPixels32()[y * source.width + x];
        RenderTexture.active = previous;
        DestroyImmediate(read);
        return pixel;
    }

    static string ClampedStrength(Light light)
    {
        if (light == null)
            return "-";
        float strength = light.shadowStrength;
        light.shadowStrength = 2f;
        string clamped = F(light.shadowStrength);
        light.shadowStrength = strength;
        return clamped;
    }

    static GameObject s_Made;

    static string BuildPath(Transform root, Transform t)
    {
        return t == root ? "" : (t.parent == root ? t.name : BuildPath(root, t.parent) + "/" + t.name);
    }

    void Repeated() { Debug.Log("DemoMover: bindings invoked once, made object gone " + (s_Made == null)); }

    // What the input queries say to arguments they refuse, and to the ones at the edges.
    static void CheckInputArguments()
    {
        LogRefusal("key name", () => Input.GetKey("Space"));
        LogRefusal("key code", () => Input.GetKeyDown((KeyCode)570));
        LogRefusal("mouse button", () => Input.GetMouseButtonUp(7));
        LogRefusal("touch", () => Input.GetTouch(0));
        LogRefusal("acceleration event", () => Input.GetAccelerationEvent(0));
        Debug.Log("DemoMover: input edges " + Input.GetKey(KeyCode.None) + " " + Input.GetMouseButton(6) + " " +
                  Input.GetAxis("No such axis") + " " + Input.mousePresent + " " + Input.touchCount + " " +
                  Input.GetJoystickNames().Length + " " + Input.gyro.attitude.w + " " + Cursor.visible);
        // The cameras and speech recognition of the machine.
        Debug.Log("DemoMover: input webcams " + WebCamTexture.devices.Length + " speech " +
                  QorvaEngine.Windows.Speech.PhraseRecognitionSystem.isSupported);
        // The touch switch is the back end's tracker: on by default, and it can be turned off.
        bool multiTouch = Input.multiTouchEnabled;
        Input.multiTouchEnabled = false;
        Debug.Log("DemoMover: input touch supported " + Input.touchSupported + " multi-touch " + multiTouch + " " +
                  Input.multiTouchEnabled);
        Input.multiTouchEnabled = true;
    }

    static void LogRefusal(string what, Action query)
    {
        try
        {
            query();
            Debug.Log("DemoMover: input " + what + " accepted");
        }
        catch (Exception e)
        {
            Debug.Log("DemoMover: input " + what + " refused: " + e.GetType().Name + ": " + e.Message);
        }
    }

    void LogInput()
    {
        if (Input.GetKeyDown("space"))
            Debug.Log("DemoMover: input space down");
        if (Input.inputString.Length > 0)
            Debug.Log("DemoMover: input typed [" + Input.inputString + "]");
        if (Input.GetMouseButtonDown(0))
        {
            Vector3 p = Input.mousePosition;
            Debug.Log("DemoMover: input mouse 0 down at " + p.x.ToString(CultureInfo.InvariantCulture) + " " +
                      p.y.ToString(CultureInfo.InvariantCulture) + " " + p.z.ToString(CultureInfo.InvariantCulture));
        }
        // The mouse's movement and wheel of the frame, whenever there is any: the scroll delta and
        // the three default mouse axes.
        Vector2 scroll = Input.mouseScrollDelta;
        float mouseX = Input.GetAxis("Mouse X"), mouseY = Input.GetAxis("Mouse Y"), wheel = Input.GetAxis("Mouse ScrollWheel");
        if (scroll.x != 0f || scroll.y != 0f || mouseX != 0f || mouseY != 0f || wheel != 0f)
            Debug.Log("DemoMover: input mouse scroll " + F(scroll.x) + " " + F(scroll.y) + " Mouse X " + F(mouseX) + " Mouse Y " + F(mouseY) +
                      " Mouse ScrollWheel " + F(wheel));
        float horizontal = Input.GetAxis("Horizontal");
        if (horizontal > 0f && m_LastHorizontal == 0f)
            Debug.Log("DemoMover: input Horizontal rises to " + horizontal.ToString("0.###", CultureInfo.InvariantCulture));
        m_LastHorizontal = horizontal;
        // The joystick names as the script sees them, whenever they change (an empty slot is an
        // unplugged joystick).
        string joysticks = "[" + string.Join("|", Input.GetJoystickNames()) + "]";
        if (joysticks != m_LastJoysticks)
            Debug.Log("DemoMover: input joysticks " + joysticks);
        m_LastJoysticks = joysticks;
        if (Input.GetKeyDown(KeyCode.JoystickButton0))
            Debug.Log("DemoMover: input joystick button 0 down");
    }

    IEnumerator AddSceneAgain()
    {
        AsyncOperation load = SceneManager.LoadSceneAsync(0, LoadSceneMode.Additive);
        // The loading thread may already have read the scene (0.9); the load is done only once the
        // main thread has integrated it.
        Debug.Log("DemoMover: scene load requested, isDone " + load.isDone + ", progress below 1 " + (load.progress < 1f));
        yield return load;
        Debug.Log("DemoMover: scene load resumed, isDone " + load.isDone + ", progress " + Progress(load) + ", instances " + s_Instances);
    }

    // Its own method, so that the import is resolved only when it is called.
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    // A primitive's built-in mesh and its renderer's material shader, as "mesh/shader".
    static string PrimitiveParts(GameObject primitive)
    {
        MeshFilter filter = primitive.GetComponent<MeshFilter>();
        MeshRenderer renderer = primitive.GetComponent<MeshRenderer>();
        Mesh mesh = filter != null ? filter.sharedMesh : null;
        Material material = renderer != null ? renderer.sharedMaterial : null;
        return (mesh != null ? mesh.name : "no mesh") + "/" +
               (material != null && material.shader != null ? material.shader.name : "no material");
    }

    static void CallPlugin()
    {
        Debug.Log("DemoMover: plug-in answered " + qorva_demo_plugin_add(40, 2));
        // An event the plug-in queues is delivered to its handler by the player's next frame.
        s_PluginEventPosted = qorva_demo_plugin_post(7) == 1;
        Debug.Log("DemoMover: plug-in event posted " + s_PluginEventPosted + ", delivered now " + qorva_demo_plugin_delivered());
    }

    static string Progress(AsyncOperation operation)
    {
        return operation.progress.ToString("0.0", CultureInfo.InvariantCulture);
    }

    void HangForEver()
    {
        // A preference set and never saved: the player writes it as it ends, even stuck here.
        PlayerPrefs.SetInt("hang frame", m_Frame);
        Debug.Log("DemoMover: hanging in Update at frame " + m_Frame);
        long turns = 0;
        while (!s_StopHang)
            ++turns;
        Debug.Log("DemoMover: the hang ended after " + turns + " turns");
    }

    // Calls itself depth times, then sleeps: a deep stack of script frames.
    [MethodImpl(MethodImplOptions.NoInlining)]
    void SleepAfter(int depth)
    {
        if (depth > 1)
            SleepAfter(depth - 1);
        else
            SleepForAMinute();
    }

    // Not inlined, so that it keeps a frame of its own under Update.
    [MethodImpl(MethodImplOptions.NoInlining)]
    void SleepForAMinute()
    {
        Debug.Log("DemoMover: sleeping in Update at frame " + m_Frame);
        System.Threading.Thread.Sleep(60000);
        Debug.Log("DemoMover: the sleep ended");
    }

    void OnApplicationQuit()
    {
        if (m_QuitsToCancel > 0)
        {
            --m_QuitsToCancel;
            Debug.Log("DemoMover: OnApplicationQuit cancelled at frame " + m_Frame);
            Application.CancelQuit();
            return;
        }
        Debug.Log("DemoMover: OnApplicationQuit at frame " + m_Frame);
    }

    void OnApplicationPause(bool paused)
    {
        Debug.Log("DemoMover: OnApplicationPause " + paused);
        if (m_MarkPausedSky)
            MarkSky(paused);
    }

    // The gradient skybox's sky and horizon colours become plain green while paused and come back
    // when the pause ends.
    void MarkSky(bool paused)
    {
        foreach (Material material in Resources.FindObjectsOfTypeAll<Material>())
        {
            if (!material.HasProperty("_SkyColor") || !material.HasProperty("_HorizonColor"))
                continue;
            if (paused)
            {
                m_SkyColor = material.GetColor("_SkyColor");
                m_HorizonColor = material.GetColor("_HorizonColor");
            }
            Color green = new Color(0f, 1f, 0f, 1f);
            material.SetColor("_SkyColor", paused ? green : m_SkyColor);
            material.SetColor("_HorizonColor", paused ? green : m_HorizonColor);
        }
    }

    void OnApplicationFocus(bool focused)
    {
        Debug.Log("DemoMover: OnApplicationFocus " + focused);
    }

    static int NumberFromCommandLine(string option)
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
        {
            int number;
            if (args[i] == option && int.TryParse(args[i + 1], out number) && number > 0)
                return number;
        }
        return 0;
    }
}
