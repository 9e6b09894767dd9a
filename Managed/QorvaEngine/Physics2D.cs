namespace QorvaEngine
{
    // The 2D physics components; their members come with the module's scripting table.
    public sealed class Rigidbody2D : Component
    {
    }

    public class Collider2D : Behaviour
    {
    }

    public sealed class BoxCollider2D : Collider2D
    {
    }

    public sealed class CircleCollider2D : Collider2D
    {
    }

    public sealed class EdgeCollider2D : Collider2D
    {
    }

    public sealed class PolygonCollider2D : Collider2D
    {
    }

    public sealed class PhysicsMaterial2D : Object
    {
    }

    // The 2D joints.
    public class Joint2D : Behaviour
    {
    }

    public class AnchoredJoint2D : Joint2D
    {
    }

    public sealed class DistanceJoint2D : AnchoredJoint2D
    {
    }

    public sealed class SpringJoint2D : AnchoredJoint2D
    {
    }

    public sealed class HingeJoint2D : AnchoredJoint2D
    {
    }

    public sealed class SliderJoint2D : AnchoredJoint2D
    {
    }

    public sealed class WheelJoint2D : AnchoredJoint2D
    {
    }

    public sealed class FixedJoint2D : AnchoredJoint2D
    {
    }

    public sealed class FrictionJoint2D : AnchoredJoint2D
    {
    }

    public sealed class TargetJoint2D : Joint2D
    {
    }

    public sealed class RelativeJoint2D : Joint2D
    {
    }

    // The effectors and the constant force.
    public class Effector2D : Behaviour
    {
    }

    public sealed class AreaEffector2D : Effector2D
    {
    }

    public sealed class BuoyancyEffector2D : Effector2D
    {
    }

    public sealed class PointEffector2D : Effector2D
    {
    }

    public sealed class PlatformEffector2D : Effector2D
    {
    }

    public sealed class SurfaceEffector2D : Effector2D
    {
    }

    public class PhysicsUpdateBehaviour2D : Behaviour
    {
    }

    public sealed class ConstantForce2D : PhysicsUpdateBehaviour2D
    {
    }

    // One point of a 2D contact, as the receiving collider sees it.
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_Collider;
        internal Collider2D m_OtherCollider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D collider { get { return m_Collider; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
    }

    // What a 2D collision message tells its receiver about the other side; the engine fills the
    // fields (from the receiver's side: the normal points away from the other collider's body).
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal Collider2D m_OtherCollider;
        internal Vector2[] m_ContactPoints;
        internal Vector2 m_Normal;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        public bool enabled { get { return m_Enabled; } }
        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public ContactPoint2D[] contacts
        {
            get
            {
                int count = m_ContactPoints != null ? m_ContactPoints.Length : 0;
                ContactPoint2D[] result = new ContactPoint2D[count];
                for (int i = 0; i < count; ++i)
                {
                    result[i].m_Point = m_ContactPoints[i];
                    result[i].m_Normal = m_Normal;
                    result[i].m_Collider = m_Collider;
                    result[i].m_OtherCollider = m_OtherCollider;
                }
                return result;
            }
        }
    }
}
