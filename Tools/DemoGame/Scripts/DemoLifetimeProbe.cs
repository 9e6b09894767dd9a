using QorvaEngine;

// Added to the demo's mover with "-lifetime-probe": scripts that destroy, disable, enable and add
// GUI behaviours inside OnGUI, canvases inside the canvases' layout and the camera's callbacks,
// visible renderers inside OnWillRenderObject, and the mesh a mesh-mode particle renderer draws; each step logs a line, and the probe quits once
// every step ran.
public class DemoLifetimeProbe : MonoBehaviour
{
    public static int s_Steps;
    int m_Frame;
    GameObject m_GUIHolder;
    Canvas m_Laid;
    Mesh m_ParticleMesh;
    ParticleSystemRenderer m_ParticleRenderer;

    public static Canvas MakeCanvas(string name, RenderMode mode, bool enabled)
    {
        var holder = new GameObject(name, typeof(RectTransform));
        Canvas canvas = holder.AddComponent<Canvas>();
        canvas.renderMode = mode;
        canvas.enabled = enabled;
        return canvas;
    }

    static Mesh Triangle(float size)
    {
        var mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0f, 0f, 0f), new Vector3(size, 0f, 0f), new Vector3(0f, size, 0f) };
        mesh.triangles = new int[] { 0, 1, 2 };
        mesh.RecalculateBounds();
        return mesh;
    }

    void Start()
    {
        // GUI: the killer is the oldest, so it runs first in the layout pass; its depth puts it first
        // in the repaint pass too.
        m_GUIHolder = new GameObject("Lifetime GUI");
        var killer = m_GUIHolder.AddComponent<DemoLifetimeGUIKiller>();
        killer.layoutVictim = m_GUIHolder.AddComponent<DemoLifetimeGUIVictim>();
        killer.repaintVictim = m_GUIHolder.AddComponent<DemoLifetimeGUIVictim>();
        killer.toDisable = m_GUIHolder.AddComponent<DemoLifetimeGUIVictim>();
        var sleeper = m_GUIHolder.AddComponent<DemoLifetimeGUIVictim>();
        sleeper.enabled = false;
        killer.toEnable = sleeper;
        m_GUIHolder.AddComponent<DemoLifetimeGUISelfDestroyer>();

        // Canvases: the laid-out one's layout callback changes the list the layout walks.
        m_Laid = MakeCanvas("Lifetime Laid", RenderMode.ScreenSpaceOverlay, true);
        var hook = m_Laid.gameObject.AddComponent<DemoLifetimeCanvasHook>();
        hook.toDestroy = MakeCanvas("Lifetime Doomed", RenderMode.ScreenSpaceOverlay, true);
        hook.toDisable = MakeCanvas("Lifetime Dimmed", RenderMode.ScreenSpaceOverlay, true);
        hook.toEnable = MakeCanvas("Lifetime Sleeping", RenderMode.ScreenSpaceOverlay, false);

        // The camera's callbacks change world, camera and overlay canvases while it renders.
        var view = new GameObject("Lifetime Camera");
        Camera camera = view.AddComponent<Camera>();
        var cameraHook = view.AddComponent<DemoLifetimeCameraHook>();
        cameraHook.world = MakeCanvas("Lifetime World", RenderMode.WorldSpace, true);
        Canvas following = MakeCanvas("Lifetime Following", RenderMode.ScreenSpaceCamera, true);
        following.worldCamera = camera;
        cameraHook.following = following;
        cameraHook.sleeping = MakeCanvas("Lifetime World Sleeping", RenderMode.WorldSpace, false);

        // A mesh-mode particle renderer with two meshes.
        var particles = new GameObject("Lifetime Particles");
        ParticleSystem system = particles.AddComponent<ParticleSystem>();
        m_ParticleRenderer = particles.GetComponent<ParticleSystemRenderer>();
        m_ParticleRenderer.renderMode = ParticleSystemRenderMode.Mesh;
        m_ParticleMesh = Triangle(1f);
        m_ParticleRenderer.SetMeshes(new Mesh[] { m_ParticleMesh, Triangle(2f) }, 2);
        system.Emit(20);

        // Visible renderers before the camera: the first one's OnWillRenderObject destroys a mesh
        // renderer and a particle renderer that the same camera sees (at the frame's end).
        var killerMesh = new GameObject("Lifetime Will Render");
        killerMesh.transform.position = new Vector3(0f, 0f, 5f);
        killerMesh.AddComponent<MeshFilter>().sharedMesh = Triangle(1f);
        killerMesh.AddComponent<MeshRenderer>().sharedMaterial = FindObjectOfType<MeshRenderer>().sharedMaterial;
        var victimMesh = new GameObject("Lifetime Will Render Victim");
        victimMesh.transform.position = new Vector3(0.5f, 0f, 5f);
        victimMesh.AddComponent<MeshFilter>().sharedMesh = Triangle(1f);
        victimMesh.AddComponent<MeshRenderer>().sharedMaterial = killerMesh.GetComponent<MeshRenderer>().sharedMaterial;
        var victimParticles = new GameObject("Lifetime Will Render Particles");
        victimParticles.transform.position = new Vector3(0f, 0f, 5f);
        victimParticles.AddComponent<ParticleSystem>().Emit(10);
        killerMesh.AddComponent<DemoLifetimeWillRender>().victims = new GameObject[] { victimMesh, victimParticles };
        Debug.Log("DemoLifetimeProbe: set up");
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 2)
        {
            // Shrunk (its own callback runs now, unarmed): the next layout pass sets the screen's size
            // back, and the callback then runs inside the pass.
            m_Laid.GetComponent<RectTransform>().sizeDelta = new Vector2(10f, 10f);
            m_Laid.GetComponent<DemoLifetimeCanvasHook>().armed = true;
            // An edit of the particle mesh, then its destruction before this frame renders.
            m_ParticleMesh.vertices = new Vector3[] { new Vector3(0f, 0f, 0f), new Vector3(4f, 0f, 0f), new Vector3(0f, 4f, 0f) };
            m_ParticleMesh.RecalculateBounds();
            DestroyImmediate(m_ParticleMesh);
            Debug.Log("DemoLifetimeProbe: particle mesh destroyed, meshes left " + m_ParticleRenderer.GetMeshes(new Mesh[4]));
            ++s_Steps;
        }
        if (m_Frame == 4)
            Destroy(m_GUIHolder);

        if (m_Frame >= 8 && s_Steps >= 7)
        {
            Debug.Log("DemoLifetimeProbe: done, steps " + s_Steps);
            Application.Quit();
            enabled = false;
        }
    }
}

public class DemoLifetimeGUIVictim : MonoBehaviour
{
    void OnGUI() { GUI.Label(new Rect(10f, 10f, 100f, 20f), "victim"); }
}

public class DemoLifetimeGUIKiller : MonoBehaviour
{
    public DemoLifetimeGUIVictim layoutVictim, repaintVictim, toDisable, toEnable;

    void OnGUI()
    {
        GUI.depth = 10;
        if (Event.current.type == EventType.Layout && layoutVictim != null)
        {
            DestroyImmediate(layoutVictim);
            layoutVictim = null;
            toDisable.enabled = false;
            toEnable.enabled = true;
            gameObject.AddComponent<DemoLifetimeGUIVictim>();
            Debug.Log("DemoLifetimeProbe: OnGUI destroyed, disabled, enabled and added GUI behaviours in the layout pass");
            ++DemoLifetimeProbe.s_Steps;
        }
        else if (Event.current.type == EventType.Repaint && repaintVictim != null)
        {
            DestroyImmediate(repaintVictim);
            repaintVictim = null;
            Debug.Log("DemoLifetimeProbe: OnGUI destroyed a GUI behaviour in the repaint pass");
            ++DemoLifetimeProbe.s_Steps;
        }
        GUI.Label(new Rect(10f, 40f, 100f, 20f), "killer");
    }
}

public class DemoLifetimeGUISelfDestroyer : MonoBehaviour
{
    bool m_Done;

    void OnGUI()
    {
        if (m_Done || Event.current.type != EventType.Repaint)
            return;
        m_Done = true;
        DestroyImmediate(this);
        // The rest of the call still asks for control ids.
        GUI.Button(new Rect(10f, 70f, 100f, 20f), "after");
        Debug.Log("DemoLifetimeProbe: OnGUI destroyed its own behaviour and drew on");
        ++DemoLifetimeProbe.s_Steps;
    }
}

public class DemoLifetimeCanvasHook : MonoBehaviour
{
    public Canvas toDestroy, toDisable, toEnable;
    public bool armed;

    void OnRectTransformDimensionsChange()
    {
        if (!armed || toDestroy == null)
            return;
        DestroyImmediate(toDestroy.gameObject);
        toDestroy = null;
        toDisable.enabled = false;
        toEnable.enabled = true;
        // Enough new canvases that the list grows into a new block.
        for (int i = 0; i < 24; ++i)
            DemoLifetimeProbe.MakeCanvas("Lifetime Added " + i, RenderMode.ScreenSpaceOverlay, true);
        Debug.Log("DemoLifetimeProbe: a layout callback destroyed, disabled, enabled and added canvases");
        ++DemoLifetimeProbe.s_Steps;
    }
}

public class DemoLifetimeCameraHook : MonoBehaviour
{
    public Canvas world, following, sleeping;
    int m_Renders;

    void OnPreCull()
    {
        if (++m_Renders != 3)
            return;
        DestroyImmediate(world.gameObject);
        sleeping.enabled = true;
        DemoLifetimeProbe.MakeCanvas("Lifetime Camera Added", RenderMode.WorldSpace, true);
    }

    void OnPreRender()
    {
        if (m_Renders != 3)
            return;
        following.enabled = false;
        DemoLifetimeProbe.MakeCanvas("Lifetime Overlay Added", RenderMode.ScreenSpaceOverlay, true);
    }

    void OnPostRender()
    {
        if (m_Renders != 3)
            return;
        DestroyImmediate(sleeping.gameObject);
        Debug.Log("DemoLifetimeProbe: camera callbacks destroyed, disabled, enabled and added canvases");
        ++DemoLifetimeProbe.s_Steps;
    }
}

public class DemoLifetimeWillRender : MonoBehaviour
{
    public GameObject[] victims;

    void OnWillRenderObject()
    {
        if (victims == null)
            return;
        // Refused while the camera holds its visible renderers: they go at the frame's end instead.
        foreach (GameObject victim in victims)
            DestroyImmediate(victim);
        foreach (GameObject victim in victims)
            Destroy(victim);
        victims = null;
        Debug.Log("DemoLifetimeProbe: OnWillRenderObject destroyed visible renderers");
        ++DemoLifetimeProbe.s_Steps;
    }
}
