using System;

namespace QorvaEngine
{
    // How AddForce and its twins push a 2D body: over the step, or at once.
    public enum ForceMode2D
    {
        Force = 0,
        Impulse = 1
    }

    // The axes a 2D body may not move along, and its rotation.
    [Flags]
    public enum RigidbodyConstraints2D
    {
        None = 0,
        FreezePositionX = 1,
        FreezePositionY = 2,
        FreezeRotation = 4,
        FreezePosition = 3,
        FreezeAll = 7
    }

    public enum RigidbodyInterpolation2D
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2
    }

    public enum RigidbodySleepMode2D
    {
        NeverSleep = 0,
        StartAwake = 1,
        StartAsleep = 2
    }

    public enum CollisionDetectionMode2D
    {
        None = 0,
        Discrete = 0,
        Continuous = 1
    }

    // A body the 2D physics world moves; its members come with the module's scripting table.
    public sealed partial class Rigidbody2D : Component
    {
        public Vector2 position
        {
            get { Vector2 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Vector2 velocity
        {
            get { Vector2 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector2 centerOfMass
        {
            get { Vector2 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }

        public Vector2 worldCenterOfMass
        {
            get { Vector2 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }

        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(this, angle); }
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        // Casts every attached collider along the direction; at most the array's length of hits, by fraction.
        public int Cast(Vector2 direction, RaycastHit2D[] results) { return INTERNAL_CALL_Cast(this, ref direction, results, float.PositiveInfinity); }
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance) { return INTERNAL_CALL_Cast(this, ref direction, results, distance); }

        public void AddForce(Vector2 force) { INTERNAL_CALL_AddForce(this, ref force, ForceMode2D.Force); }
        public void AddForce(Vector2 force, ForceMode2D mode) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        public void AddRelativeForce(Vector2 relativeForce) { INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, ForceMode2D.Force); }
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode) { INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, mode); }
        public void AddForceAtPosition(Vector2 force, Vector2 position) { INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, ForceMode2D.Force); }
        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode) { INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode); }
        public void AddTorque(float torque) { AddTorque(torque, ForceMode2D.Force); }

        public Vector2 GetPoint(Vector2 point) { Vector2 value; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(this, ref point, out value); return value; }
        public Vector2 GetRelativePoint(Vector2 relativePoint)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(this, ref relativePoint, out value);
            return value;
        }
        public Vector2 GetVector(Vector2 vector) { Vector2 value; INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(this, ref vector, out value); return value; }
        public Vector2 GetRelativeVector(Vector2 relativeVector)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(this, ref relativeVector, out value);
            return value;
        }
        public Vector2 GetPointVelocity(Vector2 point)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(this, ref point, out value);
            return value;
        }
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint)
        {
            Vector2 value;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(this, ref relativePoint, out value);
            return value;
        }
    }

    public partial class Collider2D : Behaviour
    {
        // Casts the collider's shape along the direction; at most the array's length of hits, by fraction.
        public int Cast(Vector2 direction, RaycastHit2D[] results)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, float.PositiveInfinity, true);
        }
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, distance, true);
        }
        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance, bool ignoreSiblingColliders)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, distance, ignoreSiblingColliders);
        }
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

    // The friction and bounciness colliders give their contacts.
    public sealed partial class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D() { Internal_Create(this, null); }
        public PhysicsMaterial2D(string name) { Internal_Create(this, name); }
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
