using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum NavMeshPathStatus
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2
    }

    public enum ObstacleAvoidanceType
    {
        NoObstacleAvoidance = 0,
        LowQualityObstacleAvoidance = 1,
        MedQualityObstacleAvoidance = 2,
        GoodQualityObstacleAvoidance = 3,
        HighQualityObstacleAvoidance = 4
    }

    public enum NavMeshObstacleShape
    {
        Capsule = 0,
        Box = 1
    }

    public enum OffMeshLinkType
    {
        LinkTypeManual = 0,
        LinkTypeDropDown = 1,
        LinkTypeJumpAcross = 2
    }

    // A query's result, laid out as the engine's record (36 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct NavMeshHit
    {
        Vector3 m_Position;
        Vector3 m_Normal;
        float m_Distance;
        int m_Mask;
        int m_Hit;

        public Vector3 position { get { return m_Position; } set { m_Position = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public int mask { get { return m_Mask; } set { m_Mask = value; } }
        public bool hit { get { return m_Hit != 0; } set { m_Hit = value ? 1 : 0; } }
    }

    // An off-mesh link an agent crosses or will cross, laid out as the engine's record (40 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct OffMeshLinkData
    {
        int m_Valid;
        int m_Activated;
        int m_InstanceID;
        OffMeshLinkType m_LinkType;
        Vector3 m_StartPos;
        Vector3 m_EndPos;

        public bool valid { get { return m_Valid != 0; } }
        public bool activated { get { return m_Activated != 0; } }
        public OffMeshLinkType linkType { get { return m_LinkType; } }
        public Vector3 startPos { get { return m_StartPos; } }
        public Vector3 endPos { get { return m_EndPos; } }
        public OffMeshLink offMeshLink { get { return GetOffMeshLinkInternal(m_InstanceID); } }
    }

    // An obstacle the crowd steers around (or, carving, a hole in the mesh while it stands).
    public sealed partial class NavMeshObstacle : Behaviour
    {
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }

        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    // Joins two points of the mesh that the mesh does not join; its link lives while it is enabled.
    public sealed partial class OffMeshLink : Behaviour
    {
    }

    // The mesh as triangles: vertices, three indices per triangle and each triangle's area.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class NavMeshTriangulation
    {
        public Vector3[] vertices;
        public int[] indices;
        public int[] areas;
    }

    // A path over the mesh's polygons; the engine's record lives behind the first field.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class NavMeshPath
    {
        internal IntPtr m_Ptr;
        internal Vector3[] m_corners;

        ~NavMeshPath()
        {
            DestroyNavMeshPath();
            m_Ptr = IntPtr.Zero;
        }

        public Vector3[] corners
        {
            get
            {
                if (m_corners == null)
                    m_corners = CalculateCornersInternal();
                return m_corners;
            }
        }

        public void ClearCorners()
        {
            ClearCornersInternal();
            m_corners = null;
        }
    }

    public static partial class NavMesh
    {
        public const int AllAreas = -1;

        public static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_Raycast(ref sourcePosition, ref targetPosition, out hit, areaMask);
        }

        public static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath path)
        {
            if (path == null)
                throw new NullReferenceException();
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(ref sourcePosition, ref targetPosition, areaMask, path);
        }

        public static bool FindClosestEdge(Vector3 sourcePosition, out NavMeshHit hit, int areaMask)
        {
            return INTERNAL_CALL_FindClosestEdge(ref sourcePosition, out hit, areaMask);
        }

        public static bool SamplePosition(Vector3 sourcePosition, out NavMeshHit hit, float maxDistance, int areaMask)
        {
            return INTERNAL_CALL_SamplePosition(ref sourcePosition, out hit, maxDistance, areaMask);
        }

        public static NavMeshTriangulation CalculateTriangulation() { return (NavMeshTriangulation)TriangulateInternal(); }

        public static float avoidancePredictionTime
        {
            get { return GetAvoidancePredictionTime(); }
            set { SetAvoidancePredictionTime(value); }
        }

        public static int pathfindingIterationsPerFrame
        {
            get { return GetPathfindingIterationsPerFrame(); }
            set { SetPathfindingIterationsPerFrame(value); }
        }
    }

    // Walks its game object over the mesh; the engine moves it, scripts give it destinations.
    public sealed partial class NavMeshAgent : Behaviour
    {
        public bool SetDestination(Vector3 target) { return INTERNAL_CALL_SetDestination(this, ref target); }

        public Vector3 destination
        {
            get { Vector3 value; INTERNAL_get_destination(out value); return value; }
            set { INTERNAL_set_destination(ref value); }
        }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 nextPosition
        {
            get { Vector3 value; INTERNAL_get_nextPosition(out value); return value; }
            set { INTERNAL_set_nextPosition(ref value); }
        }

        public Vector3 steeringTarget { get { Vector3 value; INTERNAL_get_steeringTarget(out value); return value; } }
        public Vector3 desiredVelocity { get { Vector3 value; INTERNAL_get_desiredVelocity(out value); return value; } }
        public Vector3 pathEndPosition { get { Vector3 value; INTERNAL_get_pathEndPosition(out value); return value; } }

        public OffMeshLinkData currentOffMeshLinkData { get { return GetCurrentOffMeshLinkDataInternal(); } }
        public OffMeshLinkData nextOffMeshLinkData { get { return GetNextOffMeshLinkDataInternal(); } }

        public bool Warp(Vector3 newPosition) { return INTERNAL_CALL_Warp(this, ref newPosition); }
        public void Move(Vector3 offset) { INTERNAL_CALL_Move(this, ref offset); }
        public void Stop() { StopInternal(); }
        public void Stop(bool stopUpdates) { StopInternal(); }

        public bool Raycast(Vector3 targetPosition, out NavMeshHit hit) { return INTERNAL_CALL_Raycast(this, ref targetPosition, out hit); }

        public bool CalculatePath(Vector3 targetPosition, NavMeshPath path)
        {
            if (path == null)
                throw new NullReferenceException();
            path.ClearCorners();
            return INTERNAL_CALL_CalculatePathInternal(this, ref targetPosition, path);
        }

        public NavMeshPath path
        {
            get
            {
                NavMeshPath result = new NavMeshPath();
                CopyPathTo(result);
                return result;
            }
            set
            {
                if (value == null)
                    throw new NullReferenceException();
                SetPath(value);
            }
        }
    }
}
