using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;

// Checks of the GL, screen and frustum-plane bindings.
public static partial class BindingChecks
{
    static string InnerOutcome(Action action)
    {
        try
        {
            action();
            return "returned";
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }

    static string Invariant(float f) { return f.ToString(CultureInfo.InvariantCulture); }

    static string MatrixElements(Matrix4x4 m)
    {
        float[] e = { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31, m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
        var parts = new string[16];
        for (int i = 0; i < 16; ++i)
            parts[i] = Invariant(e[i]);
        return string.Join(" ", parts);
    }

    static Matrix4x4 Translation(float x, float y, float z)
    {
        Matrix4x4 m = new Matrix4x4();
        m.m00 = m.m11 = m.m22 = m.m33 = 1f;
        m.m03 = x; m.m13 = y; m.m23 = z;
        return m;
    }

    static Matrix4x4 Scaling(float x, float y, float z)
    {
        Matrix4x4 m = new Matrix4x4();
        m.m00 = x; m.m11 = y; m.m22 = z; m.m33 = 1f;
        return m;
    }

    // Each mode of the space-separated list: begin, one vertex, end; or the exception of Begin.
    public static string GLBeginModes(string modes)
    {
        var sb = new StringBuilder();
        foreach (string text in modes.Split(' '))
        {
            int mode = int.Parse(text, CultureInfo.InvariantCulture);
            sb.Append(mode).Append(' ').Append(InnerOutcome(() => { GL.Begin(mode); GL.Vertex3(0f, 0f, 0f); GL.End(); })).Append('\n');
        }
        return sb.ToString();
    }

    public static string GLImmediateAttributes()
    {
        GL.Begin(GL.TRIANGLES);
        GL.Color(new Color(1f, 0.5f, 0.25f, 0.75f));
        GL.TexCoord2(0.5f, 0.25f);
        GL.TexCoord(new Vector3(7f, 8f, 9f));
        GL.MultiTexCoord2(1, 1f, 2f);
        GL.MultiTexCoord3(2, 1f, 2f, 3f);
        GL.MultiTexCoord(3, new Vector3(4f, 5f, 6f));
        GL.Vertex3(1f, 2f, 3f);
        GL.Vertex(new Vector3(4f, 5f, 6f));
        GL.End();
        return "";
    }

    // The model-view after two MultMatrix calls on the view (1, 2, 3).
    public static string GLMultMatrixTwice()
    {
        GL.modelview = Translation(1f, 2f, 3f);
        GL.MultMatrix(Translation(9f, 9f, 9f));
        GL.MultMatrix(Scaling(2f, 3f, 4f));
        return MatrixElements(GL.modelview);
    }

    public static string GLPushChangePop()
    {
        GL.PushMatrix();
        GL.modelview = Translation(-1f, -1f, -1f);
        GL.MultMatrix(Scaling(5f, 5f, 5f));
        GL.LoadProjectionMatrix(Scaling(3f, 3f, 3f));
        GL.LoadIdentity();
        GL.LoadOrtho();
        GL.LoadPixelMatrix(0f, 10f, 0f, 20f);
        GL.PopMatrix();
        return "";
    }

    public static string GLPushTimes(string count)
    {
        for (int i = int.Parse(count, CultureInfo.InvariantCulture); i > 0; --i)
            GL.PushMatrix();
        return "";
    }

    public static string GLPopTimes(string count)
    {
        for (int i = int.Parse(count, CultureInfo.InvariantCulture); i > 0; --i)
            GL.PopMatrix();
        return "";
    }

    // Rectangles "x y w h;x y w h;...".
    public static string GLViewports(string rects)
    {
        foreach (string rect in rects.Split(new[] { ';' }, StringSplitOptions.RemoveEmptyEntries))
        {
            string[] v = rect.Split(' ');
            GL.Viewport(new Rect(float.Parse(v[0], CultureInfo.InvariantCulture), float.Parse(v[1], CultureInfo.InvariantCulture),
                                 float.Parse(v[2], CultureInfo.InvariantCulture), float.Parse(v[3], CultureInfo.InvariantCulture)));
        }
        return "";
    }

    public static string GLClearsAndState()
    {
        GL.Clear(true, false, new Color(0f, 0f, 0f, 0f));
        GL.Clear(false, true, new Color(0f, 0f, 0f, 0f));
        GL.Clear(true, true, new Color(0.25f, 0.5f, 0.75f, 1f), 0.5f);
        GL.Clear(false, false, new Color(0f, 0f, 0f, 0f));
        GL.wireframe = true;
        GL.sRGBWrite = true;
        GL.invertCulling = true;
        GL.SetRevertBackfacing(false);
        GL.IssuePluginEvent(42);
        GL.Flush();
        GL.RenderTargetBarrier();
        GL.InvalidateState();
        return "";
    }

    static string PlaneText(Plane p)
    {
        return Invariant(p.normal.x) + "," + Invariant(p.normal.y) + "," + Invariant(p.normal.z) + "," + Invariant(p.distance);
    }

    public static string FrustumPlaneAnswers()
    {
        var sb = new StringBuilder();
        Plane[] planes = GeometryUtility.CalculateFrustumPlanes(Translation(0f, 0f, 0f));
        sb.Append("planes");
        foreach (Plane p in planes)
            sb.Append(' ').Append(PlaneText(p));
        sb.Append('\n');
        sb.Append("inside ").Append(GeometryUtility.TestPlanesAABB(planes, new Bounds(new Vector3(0f, 0f, 0f), new Vector3(1f, 1f, 1f))));
        sb.Append(" outside ").Append(GeometryUtility.TestPlanesAABB(planes, new Bounds(new Vector3(5f, 0f, 0f), new Vector3(1f, 1f, 1f))));
        sb.Append(" touching ").Append(GeometryUtility.TestPlanesAABB(planes, new Bounds(new Vector3(1.5f, 0f, 0f), new Vector3(1f, 1f, 1f)))).Append('\n');
        MethodInfo extract = typeof(GeometryUtility).GetMethod("INTERNAL_CALL_Internal_ExtractPlanes", BindingFlags.NonPublic | BindingFlags.Static);
        Matrix4x4 identity = Translation(0f, 0f, 0f);
        sb.Append("short ").Append(InnerOutcome(() => extract.Invoke(null, new object[] { new Plane[5], identity })));
        sb.Append(" | null ").Append(InnerOutcome(() => extract.Invoke(null, new object[] { null, identity }))).Append('\n');
        var many = new Plane[40];
        for (int i = 0; i < 39; ++i)
            many[i] = new Plane(new Vector3(0f, 1f, 0f), 100f);
        many[39] = new Plane(new Vector3(1f, 0f, 0f), -100f);
        Bounds unit = new Bounds(new Vector3(0f, 0f, 0f), new Vector3(1f, 1f, 1f));
        sb.Append("none ").Append(GeometryUtility.TestPlanesAABB(new Plane[0], unit));
        sb.Append(" forty planes, the last refusing ").Append(GeometryUtility.TestPlanesAABB(many, unit)).Append('\n');
        return sb.ToString();
    }

    // Requests full screen on ("1") or off ("0"); the state read right after (the request waits for the shell).
    public static string ScreenFullScreenRequest(string on)
    {
        Screen.fullScreen = on == "1";
        return Screen.fullScreen.ToString();
    }

    // The current resolution read as a script reads it and through reflection (as tools and
    // serializers read properties); both must answer the screen's mode.
    public static string ScreenCurrentResolution()
    {
        Resolution direct = Screen.currentResolution;
        MethodInfo getter = typeof(Screen).GetProperty("currentResolution").GetGetMethod();
        string reflected;
        try
        {
            reflected = getter.Invoke(null, new object[0]).ToString();
        }
        catch (TargetInvocationException e)
        {
            reflected = e.InnerException.GetType().Name;
        }
        return "direct " + direct + " reflected " + reflected;
    }

    public static string ScreenAnswers()
    {
        var sb = new StringBuilder();
        Screen.autorotateToPortrait = true;
        Screen.autorotateToPortraitUpsideDown = false;
        Screen.autorotateToLandscapeLeft = true;
        Screen.autorotateToLandscapeRight = true;
        Screen.autorotateToLandscapeRight = false;
        sb.Append("autorotate ").Append(Screen.autorotateToPortrait).Append(' ').Append(Screen.autorotateToPortraitUpsideDown).Append(' ')
          .Append(Screen.autorotateToLandscapeLeft).Append(' ').Append(Screen.autorotateToLandscapeRight).Append('\n');
        sb.Append("sleep ").Append(Screen.sleepTimeout);
        Screen.sleepTimeout = 30;
        sb.Append(' ').Append(Screen.sleepTimeout);
        Screen.sleepTimeout = -1;
        sb.Append(' ').Append(Screen.sleepTimeout).Append('\n');
        Screen.SetResolution(640, 480, false);
        Screen.orientation = ScreenOrientation.LandscapeLeft;
        return sb.ToString();
    }
}
