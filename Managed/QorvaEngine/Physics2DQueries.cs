using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // One hit of a 2D cast, laid out as the engine writes it.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit2D
    {
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_Fraction;
        Collider2D m_Collider;

        public Vector2 centroid { get { return m_Centroid; } set { m_Centroid = value; } }
        public Vector2 point { get { return m_Point; } set { m_Point = value; } }
        public Vector2 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public float fraction { get { return m_Fraction; } set { m_Fraction = value; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return m_Collider != null ? m_Collider.transform : null; } }

        public static implicit operator bool(RaycastHit2D hit) { return hit.m_Collider != null; }

        public int CompareTo(RaycastHit2D other)
        {
            if (m_Collider == null)
                return 1;
            if (other.m_Collider == null)
                return -1;
            return m_Fraction.CompareTo(other.m_Fraction);
        }
    }

    // The 2D world's settings and queries.
    public static partial class Physics2D
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;

        public static Vector2 gravity
        {
            get { Vector2 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }
        public static Color colliderAwakeColor
        {
            get { Color value; INTERNAL_get_colliderAwakeColor(out value); return value; }
            set { INTERNAL_set_colliderAwakeColor(ref value); }
        }
        public static Color colliderAsleepColor
        {
            get { Color value; INTERNAL_get_colliderAsleepColor(out value); return value; }
            set { INTERNAL_set_colliderAsleepColor(ref value); }
        }
        public static Color colliderContactColor
        {
            get { Color value; INTERNAL_get_colliderContactColor(out value); return value; }
            set { INTERNAL_set_colliderContactColor(ref value); }
        }

        public static void IgnoreLayerCollision(int layer1, int layer2) { IgnoreLayerCollision(layer1, layer2, true); }
        public static void IgnoreCollision(Collider2D collider1, Collider2D collider2) { IgnoreCollision(collider1, collider2, true); }
        public static bool IsTouchingLayers(Collider2D collider) { return IsTouchingLayers(collider, AllLayers); }

        // --- line and ray casts ---
        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
                                            float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results, int layerMask = DefaultRaycastLayers,
                                           float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_LinecastNonAlloc(ref start, ref end, results, layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
                                                 float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_LinecastAll(ref start, ref end, layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                           float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity,
                                          int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                                float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, distance, layerMask, minDepth, maxDepth);
        }

        // --- circle and box casts ---
        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = Mathf.Infinity,
                                              int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CircleCast(ref origin, radius, ref direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity,
                                             int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_CircleCastNonAlloc(ref origin, radius, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance = Mathf.Infinity,
                                                   int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_CircleCastAll(ref origin, radius, ref direction, distance, layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = Mathf.Infinity,
                                           int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, angle, ref direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static int BoxCastNonAlloc(Vector2 origin, Vector2 size, float angle, Vector2 direction, RaycastHit2D[] results,
                                          float distance = Mathf.Infinity, int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity,
                                          float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_BoxCastNonAlloc(ref origin, ref size, angle, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = Mathf.Infinity,
                                                int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_BoxCastAll(ref origin, ref size, angle, ref direction, distance, layerMask, minDepth, maxDepth);
        }

        // --- 3D rays through the colliders' planes ---
        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = Mathf.Infinity, int layerMask = DefaultRaycastLayers)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, distance, layerMask, out hit);
            return hit;
        }
        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, distance, layerMask);
        }
        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance = Mathf.Infinity, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, distance, layerMask);
        }

        // --- overlaps ---
        public static Collider2D OverlapPoint(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity,
                                              float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapPoint(ref point, layerMask, minDepth, maxDepth);
        }
        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = DefaultRaycastLayers,
                                               float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapPointNonAlloc(ref point, results, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity,
                                                   float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapPointAll(ref point, layerMask, minDepth, maxDepth);
        }
        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = DefaultRaycastLayers, float minDepth = -Mathf.Infinity,
                                               float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapCircle(ref point, radius, layerMask, minDepth, maxDepth);
        }
        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results, int layerMask = DefaultRaycastLayers,
                                                float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapCircleNonAlloc(ref point, radius, results, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius, int layerMask = DefaultRaycastLayers,
                                                    float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapCircleAll(ref point, radius, layerMask, minDepth, maxDepth);
        }
        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers,
                                            float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapBox(ref point, ref size, angle, layerMask, minDepth, maxDepth);
        }
        public static int OverlapBoxNonAlloc(Vector2 point, Vector2 size, float angle, Collider2D[] results, int layerMask = DefaultRaycastLayers,
                                             float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapBoxNonAlloc(ref point, ref size, angle, results, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers,
                                                 float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapBoxAll(ref point, ref size, angle, layerMask, minDepth, maxDepth);
        }
        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers,
                                             float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapArea(ref pointA, ref pointB, layerMask, minDepth, maxDepth);
        }
        public static int OverlapAreaNonAlloc(Vector2 pointA, Vector2 pointB, Collider2D[] results, int layerMask = DefaultRaycastLayers,
                                              float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapAreaNonAlloc(ref pointA, ref pointB, results, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers,
                                                  float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_OverlapAreaAll(ref pointA, ref pointB, layerMask, minDepth, maxDepth);
        }
    }
}
