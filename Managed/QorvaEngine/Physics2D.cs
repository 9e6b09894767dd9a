using System;
using System.Runtime.InteropServices;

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
        public Vector2 offset
        {
            get { Vector2 value; INTERNAL_get_offset(out value); return value; }
            set { INTERNAL_set_offset(ref value); }
        }

        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }

        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }

        // A ray from the collider's offset point through the other colliders; at most the array's length of hits.
        public int Raycast(Vector2 direction, RaycastHit2D[] results, float distance = Mathf.Infinity, int layerMask = Physics2D.AllLayers,
                           float minDepth = -Mathf.Infinity, float maxDepth = Mathf.Infinity)
        {
            return INTERNAL_CALL_Raycast(this, ref direction, results, distance, layerMask, minDepth, maxDepth);
        }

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

    public sealed partial class BoxCollider2D : Collider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    public sealed partial class CircleCollider2D : Collider2D
    {
    }

    public sealed partial class EdgeCollider2D : Collider2D
    {
    }

    public sealed partial class PolygonCollider2D : Collider2D
    {
        // A regular polygon of `sides` corners on the ellipse of the scale's half axes around the offset.
        public void CreatePrimitive(int sides) { CreatePrimitive(sides, new Vector2(1f, 1f), new Vector2(0f, 0f)); }
        public void CreatePrimitive(int sides, Vector2 scale) { CreatePrimitive(sides, scale, new Vector2(0f, 0f)); }
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset) { INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset); }
    }

    // The friction and bounciness colliders give their contacts.
    public sealed partial class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D() { Internal_Create(this, null); }
        public PhysicsMaterial2D(string name) { Internal_Create(this, name); }
    }

    // The motor of the hinge, slider and wheel joints: speed, then the largest torque (or force).
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorForce;
        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorForce; } set { m_MaximumMotorForce = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;
        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;
        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;
        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }

    public enum JointLimitState2D
    {
        Inactive = 0,
        LowerLimit = 1,
        UpperLimit = 2,
        EqualLimits = 3
    }

    // The 2D joints.
    public partial class Joint2D : Behaviour
    {
        public Vector2 GetReactionForce(float timeStep) { Vector2 value; Joint2D_CUSTOM_INTERNAL_GetReactionForce(this, timeStep, out value); return value; }
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(this, timeStep); }
    }

    public partial class AnchoredJoint2D : Joint2D
    {
        public Vector2 anchor
        {
            get { Vector2 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }

        public Vector2 connectedAnchor
        {
            get { Vector2 value; INTERNAL_get_connectedAnchor(out value); return value; }
            set { INTERNAL_set_connectedAnchor(ref value); }
        }
    }

    public sealed partial class DistanceJoint2D : AnchoredJoint2D
    {
    }

    public sealed partial class SpringJoint2D : AnchoredJoint2D
    {
    }

    public sealed partial class HingeJoint2D : AnchoredJoint2D
    {
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }

        public JointAngleLimits2D limits
        {
            get { JointAngleLimits2D value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }

        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(this, timeStep); }
    }

    public sealed partial class SliderJoint2D : AnchoredJoint2D
    {
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }

        public JointTranslationLimits2D limits
        {
            get { JointTranslationLimits2D value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }

        public float GetMotorForce(float timeStep) { return INTERNAL_CALL_GetMotorForce(this, timeStep); }
    }

    public sealed partial class WheelJoint2D : AnchoredJoint2D
    {
        public JointSuspension2D suspension
        {
            get { JointSuspension2D value; INTERNAL_get_suspension(out value); return value; }
            set { INTERNAL_set_suspension(ref value); }
        }

        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }

        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(this, timeStep); }
    }

    public sealed partial class FixedJoint2D : AnchoredJoint2D
    {
    }

    public sealed partial class FrictionJoint2D : AnchoredJoint2D
    {
    }

    public sealed partial class TargetJoint2D : Joint2D
    {
        public Vector2 anchor
        {
            get { Vector2 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }

        public Vector2 target
        {
            get { Vector2 value; INTERNAL_get_target(out value); return value; }
            set { INTERNAL_set_target(ref value); }
        }
    }

    public sealed partial class RelativeJoint2D : Joint2D
    {
        public Vector2 linearOffset
        {
            get { Vector2 value; INTERNAL_get_linearOffset(out value); return value; }
            set { INTERNAL_set_linearOffset(ref value); }
        }

        public Vector2 target
        {
            get { Vector2 value; INTERNAL_get_target(out value); return value; }
        }
    }

    // What an area or point effector measures from and pushes: the body's centre of mass or the collider's.
    public enum EffectorSelection2D
    {
        Rigidbody = 0,
        Collider = 1
    }

    public enum EffectorForceMode2D
    {
        Constant = 0,
        InverseLinear = 1,
        InverseSquared = 2
    }

    // The effectors and the constant force.
    public partial class Effector2D : Behaviour
    {
    }

    public sealed partial class AreaEffector2D : Effector2D
    {
    }

    public sealed partial class BuoyancyEffector2D : Effector2D
    {
    }

    public sealed partial class PointEffector2D : Effector2D
    {
    }

    public sealed partial class PlatformEffector2D : Effector2D
    {
    }

    public sealed partial class SurfaceEffector2D : Effector2D
    {
    }

    public class PhysicsUpdateBehaviour2D : Behaviour
    {
    }

    public sealed partial class ConstantForce2D : PhysicsUpdateBehaviour2D
    {
        public Vector2 force
        {
            get { Vector2 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }

        public Vector2 relativeForce
        {
            get { Vector2 value; INTERNAL_get_relativeForce(out value); return value; }
            set { INTERNAL_set_relativeForce(ref value); }
        }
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
