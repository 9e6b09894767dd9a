using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the culling group bindings; one answer a line. The native test culls between the calls.
public static partial class BindingChecks
{
    static CullingGroup s_Group;
    static GameObject s_CullingCamera;
    static StringBuilder s_GroupEvents = new StringBuilder();

    // Five spheres along x, bands at 10 and 20 from the origin, the target a new camera; its id.
    public static string CullingGroupSetup()
    {
        var go = new GameObject("Culling camera");
        s_CullingCamera = go;
        Camera camera = go.AddComponent<Camera>();
        s_Group = new CullingGroup();
        s_Group.targetCamera = camera;
        s_Group.SetBoundingSpheres(new[] { new BoundingSphere(new Vector3(15f, 0f, 0f), 0f), new BoundingSphere(new Vector3(10f, 0f, 0f), 0f),
                                           new BoundingSphere(new Vector3(25f, 0f, 0f), 0f), new BoundingSphere(new Vector3(-50f, 0f, 0f), 0f),
                                           new BoundingSphere(new Vector4(5f, 0f, 0f, 1f)) });
        s_Group.SetBoundingDistances(new[] { 10f, 20f });
        s_Group.SetDistanceReferencePoint(Vector3.zero);
        s_Group.onStateChanged = e => s_GroupEvents.Append(s_GroupEvents.Length == 0 ? "" : " ").Append(e.index).Append(':')
                                          .Append(e.isVisible ? "v" : "-").Append(e.currentDistance).Append(e.hasBecomeVisible ? "+" : "")
                                          .Append(e.hasBecomeInvisible ? "x" : "");
        if (s_Group.targetCamera != camera)
            return "camera " + (camera != null) + " target " + (s_Group.targetCamera != null);
        return camera.GetInstanceID().ToString(CultureInfo.InvariantCulture);
    }

    static int QueryAll(int[] result, int firstIndex)
    {
        MethodInfo query = typeof(CullingGroup).GetMethod("QueryIndices", BindingFlags.Instance | BindingFlags.NonPublic);
        object options = Enum.ToObject(query.GetParameters()[2].ParameterType, 3);
        return (int)query.Invoke(s_Group, new object[] { false, 0, options, result, firstIndex });
    }

    // The events of the cullings so far, then the states as the queries see them.
    public static string CullingGroupStates()
    {
        var sb = new StringBuilder();
        sb.Append("events ").Append(s_GroupEvents.ToString()).Append('\n');
        s_GroupEvents.Length = 0;
        sb.Append("states");
        for (int i = 0; i < 5; ++i)
            sb.Append(' ').Append(s_Group.IsVisible(i) ? "v" : "-").Append(s_Group.GetDistance(i));
        sb.Append('\n');
        var result = new int[8];
        int visible = s_Group.QueryIndices(true, result, 0);
        sb.Append("visible ").Append(visible).Append(' ').Append(string.Join(",", Array.ConvertAll(result, x => x.ToString()), 0, visible)).Append('\n');
        int band = s_Group.QueryIndices(2, result, 0);
        sb.Append("band 2 ").Append(band).Append(' ').Append(string.Join(",", Array.ConvertAll(result, x => x.ToString()), 0, band)).Append('\n');
        sb.Append("all from 3 ").Append(QueryAll(null, 3)).Append(" bounded by 1 ").Append(QueryAll(new int[1], 1)).Append('\n');
        return sb.ToString();
    }

    public static string CullingGroupInfiniteLast()
    {
        s_Group.SetBoundingDistances(new[] { 10f, float.PositiveInfinity });
        return "infinite";
    }

    // Refusals and the checks before the group is looked at.
    public static string CullingGroupRefusals()
    {
        var sb = new StringBuilder();
        var g = new CullingGroup();
        g.SetBoundingSpheres(new BoundingSphere[3]);
        g.SetBoundingSphereCount(4);
        sb.Append("count ").Append(Outcome(() => g.IsVisible(2))).Append(' ').Append(Outcome(() => g.IsVisible(3))).Append('\n');
        var many = new float[128];
        for (int i = 0; i < many.Length; ++i)
            many[i] = i;
        g.SetBoundingDistances(many);
        g.SetBoundingDistances(new[] { 5f, 3f });
        g.SetBoundingDistances(new[] { 5f, 5f });
        g.EraseSwapBack(3);
        g.EraseSwapBack(0);
        sb.Append("erased ").Append(Outcome(() => g.IsVisible(2))).Append('\n');
        sb.Append("first index ").Append(Outcome(() => g.QueryIndices(true, null, -1))).Append('\n');
        sb.Append("enabled ").Append(g.enabled);
        g.enabled = false;
        sb.Append(' ').Append(g.enabled);
        g.enabled = true;
        sb.Append(' ').Append(g.enabled).Append('\n');
        g.Dispose();
        g.Dispose();
        sb.Append("disposed ").Append(Outcome(() => g.IsVisible(-1))).Append(" | ").Append(Outcome(() => g.IsVisible(0))).Append(" | ")
          .Append(Outcome(() => g.QueryIndices(true, null, -1))).Append(" | ").Append(Outcome(() => { bool e = g.enabled; })).Append('\n');
        return sb.ToString();
    }

    public static string CullingGroupDispose()
    {
        s_Group.Dispose();
        s_Group = null;
        Object.DestroyImmediate(s_CullingCamera);
        return "disposed";
    }
}
