using System.Globalization;
using System.Text;
using QorvaEngine;

// Checks of the cluster bindings; one answer a line. The test gives the manager the inputs "pad"
// (custom) and "stick" (axis) with values set, and the cluster renderer module or none.
public static partial class BindingChecks
{
    static string CF(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string ClusterValues(string name)
    {
        Vector3 p = ClusterInput.GetTrackerPosition(name);
        Quaternion r = ClusterInput.GetTrackerRotation(name);
        return name + " " + CF(ClusterInput.GetAxis(name)) + " " + ClusterInput.GetButton(name) + " " + CF(p.x) + "," + CF(p.y) + "," + CF(p.z) +
               " " + CF(r.x) + "," + CF(r.y) + "," + CF(r.z) + "," + CF(r.w);
    }

    public static string ClusterBindings()
    {
        var sb = new StringBuilder();
        sb.Append(ClusterValues("pad")).Append('\n');
        sb.Append(ClusterValues("stick")).Append('\n');
        sb.Append(ClusterValues("none")).Append('\n');
        foreach (string name in new[] { "pad", "stick" })
        {
            ClusterInput.SetAxis(name, 2.5f);
            ClusterInput.SetButton(name, true);
            ClusterInput.SetTrackerPosition(name, new Vector3(1, 2, 3));
            ClusterInput.SetTrackerRotation(name, new Quaternion(0, 0, 1, 0));
        }
        sb.Append("set ").Append(ClusterValues("pad")).Append('\n');
        sb.Append("set ").Append(ClusterValues("stick")).Append('\n');
        sb.Append("add ").Append(ClusterInput.AddInput("extra", "Dev", "", 1, ClusterInputType.Button)).Append(' ')
          .Append(ClusterInput.AddInput("pad", "Dev", "", 1, ClusterInputType.Button)).Append('\n');
        sb.Append("edit ").Append(ClusterInput.EditInput("extra", "Dev", "", 2, ClusterInputType.Axis)).Append(' ')
          .Append(ClusterInput.EditInput("ghost", "Dev", "", 2, ClusterInputType.Axis)).Append('\n');
        sb.Append("connected ").Append(ClusterInput.CheckConnectionToServer("pad")).Append(' ')
          .Append(ClusterInput.CheckConnectionToServer("none")).Append('\n');
        sb.Append("network ").Append(ClusterNetwork.isMasterOfCluster).Append(' ').Append(ClusterNetwork.isDisconnected).Append(' ')
          .Append(ClusterNetwork.nodeIndex).Append('\n');
        ClusterNetwork.nodeIndex = 7;
        sb.Append("index ").Append(ClusterNetwork.nodeIndex).Append('\n');
        return sb.ToString();
    }
}
