using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the GUI element bindings (GUI textures, their rectangles and hit tests, the camera's GUI
// layer); one answer a line.
public static partial class BindingChecks
{
    static string GuiNumber(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }
    static string GuiRect(Rect r) { return GuiNumber(r.x) + " " + GuiNumber(r.y) + " " + GuiNumber(r.width) + " " + GuiNumber(r.height); }
    static string GuiColor(Color c) { return GuiNumber(c.r) + " " + GuiNumber(c.g) + " " + GuiNumber(c.b) + " " + GuiNumber(c.a); }
    static string GuiBorder(RectOffset o) { return o.left + " " + o.right + " " + o.top + " " + o.bottom; }

    // A GUI texture's properties: the defaults, each set and read back; the border as a new offset
    // each time, not linked to the texture; the refusals (the offset's handle before the receiver).
    public static string GUITextureAnswers()
    {
        var sb = new StringBuilder();
        var go = new GameObject("GUITextureProperties");
        GUITexture gui = go.AddComponent<GUITexture>();
        sb.Append("defaults ").Append(GuiColor(gui.color)).Append(" | ").Append(GuiRect(gui.pixelInset)).Append(" | ").Append(GuiBorder(gui.border)).Append(" | ")
          .Append(gui.texture == null).Append('\n');
        var texture = new Texture2D(4, 4);
        gui.texture = texture;
        gui.color = new Color(1f, 0.5f, 0.25f, 0.75f);
        gui.pixelInset = new Rect(10f, 20f, -20f, -40f);
        sb.Append("set ").Append(gui.texture == texture).Append(' ').Append(GuiColor(gui.color)).Append(" | ").Append(GuiRect(gui.pixelInset)).Append('\n');
        RectOffset border = gui.border;
        border.left = 7;
        sb.Append("copy ").Append(GuiBorder(gui.border)).Append(' ').Append(!ReferenceEquals(gui.border, gui.border)).Append('\n');
        gui.border = new RectOffset(1, 2, 3, 4);
        sb.Append("border ").Append(GuiBorder(gui.border)).Append('\n');
        sb.Append("null border ").Append(Outcome(() => gui.border = null)).Append(" kept ").Append(GuiBorder(gui.border)).Append('\n');
        gui.texture = null;
        sb.Append("texture cleared ").Append(gui.texture == null).Append('\n');
        Object.DestroyImmediate(gui);
        sb.Append("destroyed ").Append(Outcome(() => gui.color = new Color(1f, 0f, 0f, 1f)).Split(':')[0]).Append(' ')
          .Append(Outcome(() => gui.border = null)).Append(' ').Append(Outcome(() => gui.border = new RectOffset()).Split(':')[0]).Append('\n');
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(texture);
        return sb.ToString();
    }

    static string Hit(GUIElement element, float x, float y, Camera camera)
    {
        return element.HitTest(new Vector3(x, y, 0f), camera) ? "in" : "out";
    }

    // Rectangles against a camera drawing into a 1000 x 800 texture: the transform's position and
    // scale in the camera's viewport plus the pixel inset; the hit test's half-open edges; without a
    // camera the whole screen counts.
    public static string GUIElementRectAnswers()
    {
        var sb = new StringBuilder();
        var cameraObject = new GameObject("GUIRectCamera");
        Camera camera = cameraObject.AddComponent<Camera>();
        camera.enabled = false;
        var target = new RenderTexture(1000, 800, 0);
        camera.targetTexture = target;
        var go = new GameObject("GUIRectElement");
        go.transform.position = new Vector3(0.5f, 0.5f, 0f);
        GUITexture gui = go.AddComponent<GUITexture>();
        sb.Append("full ").Append(GuiRect(gui.GetScreenRect(camera))).Append('\n');
        gui.pixelInset = new Rect(10f, 20f, -20f, -40f);
        sb.Append("inset ").Append(GuiRect(gui.GetScreenRect(camera))).Append('\n');
        sb.Append("edges ").Append(Hit(gui, 10f, 20f, camera)).Append(' ').Append(Hit(gui, 990f, 20f, camera)).Append(' ')
          .Append(Hit(gui, 989.9f, 779.9f, camera)).Append(' ').Append(Hit(gui, 10f, 780f, camera)).Append(' ')
          .Append(Hit(gui, 9.9f, 400f, camera)).Append(' ').Append(Hit(gui, float.NaN, 400f, camera)).Append('\n');
        go.transform.position = new Vector3(0.25f, 0.75f, 0f);
        go.transform.localScale = new Vector3(0.5f, 0.25f, 1f);
        gui.pixelInset = new Rect(0f, 0f, 0f, 0f);
        sb.Append("placed ").Append(GuiRect(gui.GetScreenRect(camera))).Append('\n');
        go.transform.position = new Vector3(0.5f, 0.5f, 0f);
        go.transform.localScale = Vector3.one;
        sb.Append("screen ").Append(GuiRect(gui.GetScreenRect()) == "0 0 " + Screen.width + " " + Screen.height).Append(' ')
          .Append(Hit(gui, Screen.width - 1, Screen.height - 1, null)).Append(' ').Append(Hit(gui, Screen.width, 0f, null)).Append('\n');
        camera.targetTexture = null;
        Object.DestroyImmediate(cameraObject);
        Object.DestroyImmediate(target);
        Object.DestroyImmediate(go);
        return sb.ToString();
    }

    static GameObject s_GUICameraObject;
    static Camera s_GUICamera;
    static GUILayer s_GUILayer;
    static Texture2D s_GUITexture;
    static GUITexture[] s_GUIElements = new GUITexture[5];

    // One element covering the middle quarter of the screen, at local z, on a layer.
    static GUITexture GUIElementAt(string name, float z, int layer)
    {
        var go = new GameObject(name);
        go.layer = layer;
        go.transform.position = new Vector3(0.5f, 0.5f, z);
        go.transform.localScale = new Vector3(0.5f, 0.5f, 1f);
        GUITexture gui = go.AddComponent<GUITexture>();
        gui.texture = s_GUITexture;
        return gui;
    }

    // The hit element's name; of the two elements at the same z ("High", "HighToo"), the one of
    // the lower instance id is named "tie".
    static string HitName(Vector3 point)
    {
        GUIElement hit = s_GUILayer.HitTest(point);
        if (hit == null)
            return "none";
        if (hit == s_GUIElements[1] || hit == s_GUIElements[3])
        {
            GUITexture lower = s_GUIElements[1].GetInstanceID() < s_GUIElements[3].GetInstanceID() ? s_GUIElements[1] : s_GUIElements[3];
            return hit == lower ? "tie" : "tie lost to " + hit.name;
        }
        return hit.name;
    }

    static Vector3 ScreenMiddle() { return new Vector3(Screen.width * 0.5f, Screen.height * 0.5f, 0f); }

    // The camera's GUI layer, one step per call so that the test can watch the device between
    // steps. The registry changes only when a layer draws: hit tests before the render see the old
    // set.
    public static string GUILayerStep(string step)
    {
        switch (step)
        {
        case "setup":
            s_GUICameraObject = new GameObject("GUILayerCamera");
            s_GUICamera = s_GUICameraObject.AddComponent<Camera>();
            s_GUICamera.enabled = false;
            s_GUILayer = s_GUICameraObject.AddComponent<GUILayer>();
            s_GUITexture = new Texture2D(4, 4);
            return "ready";
        case "render":
            s_GUICamera.Render();
            return "rendered";
        case "without layer":
            s_GUILayer.enabled = false;
            s_GUICamera.Render();
            s_GUILayer.enabled = true;
            return "rendered";
        case "elements":
            s_GUIElements[0] = GUIElementAt("Low", 1f, 0);
            s_GUIElements[1] = GUIElementAt("High", 2f, 0);
            s_GUIElements[2] = GUIElementAt("Hidden", 5f, 2);
            s_GUIElements[3] = GUIElementAt("HighToo", 2f, 0);
            return "before render " + HitName(ScreenMiddle());
        case "hits":
        {
            var sb = new StringBuilder();
            sb.Append("middle ").Append(HitName(ScreenMiddle()));
            sb.Append(" corner ").Append(HitName(new Vector3(1f, 1f, 0f)));
            sb.Append(" right edge ").Append(HitName(new Vector3(Screen.width, Screen.height * 0.5f, 0f)));
            s_GUICamera.cullingMask = ~1;
            sb.Append(" mask ").Append(HitName(ScreenMiddle()));
            s_GUICamera.cullingMask = ~0;
            return sb.ToString();
        }
        case "top":
            s_GUIElements[4] = GUIElementAt("Top", 10f, 0);
            return "before render " + HitName(ScreenMiddle());
        case "disable top":
            s_GUIElements[4].enabled = false;
            return "before render " + HitName(ScreenMiddle());
        case "teardown":
            foreach (GUITexture gui in s_GUIElements)
                if (gui != null)
                    Object.DestroyImmediate(gui.gameObject);
            Object.DestroyImmediate(s_GUICameraObject);
            Object.DestroyImmediate(s_GUITexture);
            return "done";
        default:
            return "unknown step " + step;
        }
    }

    public static string GUILayerHitAfterRender()
    {
        return HitName(ScreenMiddle());
    }
}
