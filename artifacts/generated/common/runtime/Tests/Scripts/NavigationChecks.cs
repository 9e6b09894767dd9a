using System;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using QorvaEngine;

// Checks of the navigation bindings; one answer a line. No navigation mesh is loaded: agents stay
// off the mesh, so their crowd operations answer with their neutral values.
public static partial class BindingChecks
{
    static string NF(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    public static string NavigationBindings()
    {
        var sb = new StringBuilder();
        sb.Append("hit ").Append(Marshal.SizeOf(typeof(NavMeshHit))).Append(' ')
          .Append(Marshal.OffsetOf(typeof(NavMeshHit), "m_Normal")).Append(' ')
          .Append(Marshal.OffsetOf(typeof(NavMeshHit), "m_Distance")).Append(' ')
          .Append(Marshal.OffsetOf(typeof(NavMeshHit), "m_Mask")).Append(' ')
          .Append(Marshal.OffsetOf(typeof(NavMeshHit), "m_Hit")).Append('\n');
        sb.Append("link ").Append(Marshal.SizeOf(typeof(OffMeshLinkData))).Append(' ')
          .Append(Marshal.OffsetOf(typeof(OffMeshLinkData), "m_StartPos")).Append(' ')
          .Append(Marshal.OffsetOf(typeof(OffMeshLinkData), "m_EndPos")).Append('\n');

        var go = new GameObject("Walker");
        var agent = go.AddComponent<NavMeshAgent>();
        agent.avoidancePriority = 150;
        agent.areaMask = 5;
        agent.speed = -1;
        sb.Append("agent ").Append(NF(agent.radius)).Append(' ').Append(agent.avoidancePriority).Append(' ').Append(agent.walkableMask).Append(' ')
          .Append(NF(agent.speed)).Append(' ').Append(agent.isOnNavMesh).Append(' ').Append(agent.pathStatus).Append(' ')
          .Append(float.IsPositiveInfinity(agent.destination.x)).Append('\n');
        QorvaEngine.Object.DestroyImmediate(agent);
        string destroyed = "none";
        try
        {
            float s = agent.speed;
            destroyed = "read " + NF(s);
        }
        catch (NullReferenceException)
        {
            destroyed = "NullReferenceException";
        }
        sb.Append("destroyed ").Append(destroyed).Append('\n');

        var path = new NavMeshPath();
        sb.Append("path ").Append(path.status).Append(' ').Append(path.corners.Length).Append(' ').Append(path.GetCornersNonAlloc(null)).Append(' ')
          .Append(path.GetCornersNonAlloc(new Vector3[1])).Append('\n');

        NavMesh.avoidancePredictionTime = -1;
        NavMesh.pathfindingIterationsPerFrame = -5;
        sb.Append("settings ").Append(NF(NavMesh.avoidancePredictionTime)).Append(' ').Append(NavMesh.pathfindingIterationsPerFrame).Append('\n');
        NavMesh.avoidancePredictionTime = 2;
        NavMesh.pathfindingIterationsPerFrame = 100;
        NavMeshHit hit;
        sb.Append("sample ").Append(NavMesh.SamplePosition(new Vector3(1, 0, 1), out hit, 1, NavMesh.AllAreas)).Append(' ')
          .Append(NF(hit.distance)).Append('\n');

        var obstacle = go.AddComponent<NavMeshObstacle>();
        obstacle.height = 3;
        obstacle.size = new Vector3(2, 4, 6);
        sb.Append("obstacle ").Append(NF(obstacle.size.x)).Append(' ').Append(NF(obstacle.size.y)).Append(' ').Append(NF(obstacle.size.z)).Append(' ');
        obstacle.size = new Vector3(1, 1, 1);
        obstacle.height = 3;
        sb.Append(NF(obstacle.height)).Append(' ').Append(obstacle.shape).Append('\n');

        var link = go.AddComponent<OffMeshLink>();
        link.area = 3;
        sb.Append("offmeshlink ").Append(link.area).Append(' ').Append(link.navMeshLayer).Append(' ').Append(link.activated).Append(' ')
          .Append(link.startTransform == null).Append(' ').Append(new OffMeshLinkData().offMeshLink == null).Append('\n');
        QorvaEngine.Object.DestroyImmediate(go);
        return sb.ToString();
    }
}
