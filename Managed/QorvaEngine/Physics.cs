using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // The base of the 3D colliders; their members come from the physics module's table.
    public partial class Collider : Component
    {
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }

        public Vector3 ClosestPointOnBounds(Vector3 position) { Vector3 value; INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out value); return value; }

        // The ray against this collider alone.
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance) { return INTERNAL_CALL_Internal_Raycast(this, ref ray, out hitInfo, maxDistance); }
    }

    public partial class MeshCollider : Collider
    {
    }

    public partial class BoxCollider : Collider
    {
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

    public partial class SphereCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
    }

    public partial class CapsuleCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
    }

    // The joints; their members come from the physics module's table.
    public partial class Joint : Component
    {
        public Vector3 axis
        {
            get { Vector3 value; INTERNAL_get_axis(out value); return value; }
            set { INTERNAL_set_axis(ref value); }
        }
        public Vector3 anchor
        {
            get { Vector3 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }
        public Vector3 connectedAnchor
        {
            get { Vector3 value; INTERNAL_get_connectedAnchor(out value); return value; }
            set { INTERNAL_set_connectedAnchor(ref value); }
        }
    }

    public partial class FixedJoint : Joint
    {
    }

    public partial class HingeJoint : Joint
    {
        public JointMotor motor
        {
            get { JointMotor value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }
        public JointLimits limits
        {
            get { JointLimits value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }
        public JointSpring spring
        {
            get { JointSpring value; INTERNAL_get_spring(out value); return value; }
            set { INTERNAL_set_spring(ref value); }
        }
    }

    public partial class SpringJoint : Joint
    {

    }

    public partial class CharacterJoint : Joint
    {
        public Vector3 swingAxis
        {
            get { Vector3 value; INTERNAL_get_swingAxis(out value); return value; }
            set { INTERNAL_set_swingAxis(ref value); }
        }
        public SoftJointLimitSpring twistLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_twistLimitSpring(out value); return value; }
            set { INTERNAL_set_twistLimitSpring(ref value); }
        }
        public SoftJointLimitSpring swingLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_swingLimitSpring(out value); return value; }
            set { INTERNAL_set_swingLimitSpring(ref value); }
        }
        public SoftJointLimit lowTwistLimit
        {
            get { SoftJointLimit value; INTERNAL_get_lowTwistLimit(out value); return value; }
            set { INTERNAL_set_lowTwistLimit(ref value); }
        }
        public SoftJointLimit highTwistLimit
        {
            get { SoftJointLimit value; INTERNAL_get_highTwistLimit(out value); return value; }
            set { INTERNAL_set_highTwistLimit(ref value); }
        }
        public SoftJointLimit swing1Limit
        {
            get { SoftJointLimit value; INTERNAL_get_swing1Limit(out value); return value; }
            set { INTERNAL_set_swing1Limit(ref value); }
        }
        public SoftJointLimit swing2Limit
        {
            get { SoftJointLimit value; INTERNAL_get_swing2Limit(out value); return value; }
            set { INTERNAL_set_swing2Limit(ref value); }
        }
    }

    public partial class ConfigurableJoint : Joint
    {
        public Vector3 secondaryAxis
        {
            get { Vector3 value; INTERNAL_get_secondaryAxis(out value); return value; }
            set { INTERNAL_set_secondaryAxis(ref value); }
        }
        public SoftJointLimitSpring linearLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_linearLimitSpring(out value); return value; }
            set { INTERNAL_set_linearLimitSpring(ref value); }
        }
        public SoftJointLimitSpring angularXLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_angularXLimitSpring(out value); return value; }
            set { INTERNAL_set_angularXLimitSpring(ref value); }
        }
        public SoftJointLimitSpring angularYZLimitSpring
        {
            get { SoftJointLimitSpring value; INTERNAL_get_angularYZLimitSpring(out value); return value; }
            set { INTERNAL_set_angularYZLimitSpring(ref value); }
        }
        public SoftJointLimit linearLimit
        {
            get { SoftJointLimit value; INTERNAL_get_linearLimit(out value); return value; }
            set { INTERNAL_set_linearLimit(ref value); }
        }
        public SoftJointLimit lowAngularXLimit
        {
            get { SoftJointLimit value; INTERNAL_get_lowAngularXLimit(out value); return value; }
            set { INTERNAL_set_lowAngularXLimit(ref value); }
        }
        public SoftJointLimit highAngularXLimit
        {
            get { SoftJointLimit value; INTERNAL_get_highAngularXLimit(out value); return value; }
            set { INTERNAL_set_highAngularXLimit(ref value); }
        }
        public SoftJointLimit angularYLimit
        {
            get { SoftJointLimit value; INTERNAL_get_angularYLimit(out value); return value; }
            set { INTERNAL_set_angularYLimit(ref value); }
        }
        public SoftJointLimit angularZLimit
        {
            get { SoftJointLimit value; INTERNAL_get_angularZLimit(out value); return value; }
            set { INTERNAL_set_angularZLimit(ref value); }
        }
        public Vector3 targetPosition
        {
            get { Vector3 value; INTERNAL_get_targetPosition(out value); return value; }
            set { INTERNAL_set_targetPosition(ref value); }
        }
        public Vector3 targetVelocity
        {
            get { Vector3 value; INTERNAL_get_targetVelocity(out value); return value; }
            set { INTERNAL_set_targetVelocity(ref value); }
        }
        public JointDrive xDrive
        {
            get { JointDrive value; INTERNAL_get_xDrive(out value); return value; }
            set { INTERNAL_set_xDrive(ref value); }
        }
        public JointDrive yDrive
        {
            get { JointDrive value; INTERNAL_get_yDrive(out value); return value; }
            set { INTERNAL_set_yDrive(ref value); }
        }
        public JointDrive zDrive
        {
            get { JointDrive value; INTERNAL_get_zDrive(out value); return value; }
            set { INTERNAL_set_zDrive(ref value); }
        }
        public Quaternion targetRotation
        {
            get { Quaternion value; INTERNAL_get_targetRotation(out value); return value; }
            set { INTERNAL_set_targetRotation(ref value); }
        }
        public Vector3 targetAngularVelocity
        {
            get { Vector3 value; INTERNAL_get_targetAngularVelocity(out value); return value; }
            set { INTERNAL_set_targetAngularVelocity(ref value); }
        }
        public JointDrive angularXDrive
        {
            get { JointDrive value; INTERNAL_get_angularXDrive(out value); return value; }
            set { INTERNAL_set_angularXDrive(ref value); }
        }
        public JointDrive angularYZDrive
        {
            get { JointDrive value; INTERNAL_get_angularYZDrive(out value); return value; }
            set { INTERNAL_set_angularYZDrive(ref value); }
        }
        public JointDrive slerpDrive
        {
            get { JointDrive value; INTERNAL_get_slerpDrive(out value); return value; }
            set { INTERNAL_set_slerpDrive(ref value); }
        }
    }

    // The sides of a character controller that its last move touched something with.
    [Flags]
    public enum CollisionFlags
    {
        None = 0,
        Sides = 1,
        Above = 2,
        Below = 4,
        CollidedSides = 1,
        CollidedAbove = 2,
        CollidedBelow = 4
    }

    // An upright capsule moved by script that slides along walls, climbs steps and respects a slope
    // limit; its members come from the physics module's table.
    public sealed partial class CharacterController : Collider
    {
        public bool SimpleMove(Vector3 speed) { return INTERNAL_CALL_SimpleMove(this, ref speed); }
        public CollisionFlags Move(Vector3 motion) { return INTERNAL_CALL_Move(this, ref motion); }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
        }

        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
    }

    // One surface a character controller's move touched, as OnControllerColliderHit receives it. The
    // engine fills the fields in this order.
    public class ControllerColliderHit
    {
        internal CharacterController m_Controller;
        internal Collider m_Collider;
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Vector3 m_MoveDirection;
        internal float m_MoveLength;
        internal int m_Push;

        public CharacterController controller { get { return m_Controller; } }
        public Collider collider { get { return m_Collider; } }
        public Rigidbody rigidbody
        {
            get
            {
                if (m_Collider == null)
                    return null;
                Rigidbody[] bodies = m_Collider.gameObject.GetComponentsInParent<Rigidbody>(false);
                return bodies.Length > 0 ? bodies[0] : null;
            }
        }
        public GameObject gameObject { get { return m_Collider != null ? m_Collider.gameObject : null; } }
        public Transform transform { get { return m_Collider != null ? m_Collider.transform : null; } }
        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 moveDirection { get { return m_MoveDirection; } }
        public float moveLength { get { return m_MoveLength; } }
        internal bool push { get { return m_Push != 0; } set { m_Push = value ? 1 : 0; } }
    }

    // A joint's motor: the speed it drives at, the force it may use, whether it spins freely.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor
    {
        float m_TargetVelocity;
        float m_Force;
        int m_FreeSpin;

        public float targetVelocity { get { return m_TargetVelocity; } set { m_TargetVelocity = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public bool freeSpin { get { return m_FreeSpin != 0; } set { m_FreeSpin = value ? 1 : 0; } }
    }

    // A hinge's angle range in degrees, with its bounce.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointLimits
    {
        float m_Min;
        float m_Max;
        float m_Bounciness;
        float m_BounceMinVelocity;
        float m_ContactDistance;

        public float min { get { return m_Min; } set { m_Min = value; } }
        public float max { get { return m_Max; } set { m_Max = value; } }
        public float bounciness { get { return m_Bounciness; } set { m_Bounciness = value; } }
        public float bounceMinVelocity { get { return m_BounceMinVelocity; } set { m_BounceMinVelocity = value; } }
        public float contactDistance { get { return m_ContactDistance; } set { m_ContactDistance = value; } }
    }

    // One limit of a character or configurable joint.
    [StructLayout(LayoutKind.Sequential)]
    public struct SoftJointLimit
    {
        float m_Limit;
        float m_Bounciness;
        float m_ContactDistance;

        public float limit { get { return m_Limit; } set { m_Limit = value; } }
        public float bounciness { get { return m_Bounciness; } set { m_Bounciness = value; } }
        public float contactDistance { get { return m_ContactDistance; } set { m_ContactDistance = value; } }
    }

    // The spring that softens a limit.
    [StructLayout(LayoutKind.Sequential)]
    public struct SoftJointLimitSpring
    {
        float m_Spring;
        float m_Damper;

        public float spring { get { return m_Spring; } set { m_Spring = value; } }
        public float damper { get { return m_Damper; } set { m_Damper = value; } }
    }

    // A configurable joint's drive along or about one axis.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointDrive
    {
        float m_PositionSpring;
        float m_PositionDamper;
        float m_MaximumForce;

        public float positionSpring { get { return m_PositionSpring; } set { m_PositionSpring = value; } }
        public float positionDamper { get { return m_PositionDamper; } set { m_PositionDamper = value; } }
        public float maximumForce { get { return m_MaximumForce; } set { m_MaximumForce = value; } }
    }

    public enum ConfigurableJointMotion
    {
        Locked = 0,
        Limited = 1,
        Free = 2
    }

    public enum RotationDriveMode
    {
        XYAndZ = 0,
        Slerp = 1
    }

    public enum JointProjectionMode
    {
        None = 0,
        PositionAndRotation = 1,
        PositionOnly = 2
    }

    // A spring: its strength, its damper and the position it pulls towards.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }

    // A wheel's tyre friction against slip: rising to the extremum, easing to the asymptote.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelFrictionCurve
    {
        float m_ExtremumSlip;
        float m_ExtremumValue;
        float m_AsymptoteSlip;
        float m_AsymptoteValue;
        float m_Stiffness;

        public float extremumSlip { get { return m_ExtremumSlip; } set { m_ExtremumSlip = value; } }
        public float extremumValue { get { return m_ExtremumValue; } set { m_ExtremumValue = value; } }
        public float asymptoteSlip { get { return m_AsymptoteSlip; } set { m_AsymptoteSlip = value; } }
        public float asymptoteValue { get { return m_AsymptoteValue; } set { m_AsymptoteValue = value; } }
        public float stiffness { get { return m_Stiffness; } set { m_Stiffness = value; } }
    }

    // Where a wheel touches the ground, laid out as the engine writes it (72 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_ForwardDir;
        Vector3 m_SidewaysDir;
        float m_Force;
        float m_ForwardSlip;
        float m_SidewaysSlip;
        int m_Padding;
        Collider m_Collider;

        public Collider collider { get { return m_Collider; } set { m_Collider = value; } }
        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public Vector3 forwardDir { get { return m_ForwardDir; } set { m_ForwardDir = value; } }
        public Vector3 sidewaysDir { get { return m_SidewaysDir; } set { m_SidewaysDir = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public float forwardSlip { get { return m_ForwardSlip; } set { m_ForwardSlip = value; } }
        public float sidewaysSlip { get { return m_SidewaysSlip; } set { m_SidewaysSlip = value; } }
    }

    // One wheel of the vehicle its Rigidbody becomes: a suspension ray, a spring and tyres; scripts
    // drive it with torques and a steer angle. Its members come from the physics module's table.
    public sealed partial class WheelCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }

        public JointSpring suspensionSpring
        {
            get { JointSpring value; INTERNAL_get_suspensionSpring(out value); return value; }
            set { INTERNAL_set_suspensionSpring(ref value); }
        }

        public WheelFrictionCurve forwardFriction
        {
            get { WheelFrictionCurve value; INTERNAL_get_forwardFriction(out value); return value; }
            set { INTERNAL_set_forwardFriction(ref value); }
        }

        public WheelFrictionCurve sidewaysFriction
        {
            get { WheelFrictionCurve value; INTERNAL_get_sidewaysFriction(out value); return value; }
            set { INTERNAL_set_sidewaysFriction(ref value); }
        }
    }

    // How two touching materials' frictions or bouncinesses combine.
    public enum PhysicMaterialCombine
    {
        Average = 0,
        Minimum = 2,
        Multiply = 1,
        Maximum = 3
    }

    // Friction and bounciness of the colliders that use it; made from script with a name.
    public sealed partial class PhysicMaterial : Object
    {
        public PhysicMaterial() { Internal_CreateDynamicsMaterial(this, null); }
        public PhysicMaterial(string name) { Internal_CreateDynamicsMaterial(this, name); }
    }

    // Pushes its game object's Rigidbody every fixed step with the forces and torques it stores.
    public partial class ConstantForce : Behaviour
    {
        public Vector3 force
        {
            get { Vector3 value; INTERNAL_get_force(out value); return value; }
            set { INTERNAL_set_force(ref value); }
        }
        public Vector3 relativeForce
        {
            get { Vector3 value; INTERNAL_get_relativeForce(out value); return value; }
            set { INTERNAL_set_relativeForce(ref value); }
        }
        public Vector3 torque
        {
            get { Vector3 value; INTERNAL_get_torque(out value); return value; }
            set { INTERNAL_set_torque(ref value); }
        }
        public Vector3 relativeTorque
        {
            get { Vector3 value; INTERNAL_get_relativeTorque(out value); return value; }
            set { INTERNAL_set_relativeTorque(ref value); }
        }
    }

    // One hit of a ray or cast, laid out as the engine's record (48 bytes).
    public partial struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        int m_FaceID;
        float m_Distance;
        Vector2 m_UV;
        Collider m_Collider;

        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public int triangleIndex { get { return m_FaceID; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
        public Vector2 barycentricCoordinate { get { return m_UV; } set { m_UV = value; } }
        public Collider collider { get { return m_Collider; } }
        public Rigidbody rigidbody
        {
            get
            {
                if (m_Collider == null)
                    return null;
                Rigidbody[] bodies = m_Collider.gameObject.GetComponentsInParent<Rigidbody>(false);
                return bodies.Length > 0 ? bodies[0] : null;
            }
        }

        public Vector2 textureCoord { get { return CalculateRaycastTexCoord(m_Collider, m_UV, m_Point, m_FaceID, 0); } }
        public Vector2 textureCoord2 { get { return CalculateRaycastTexCoord(m_Collider, m_UV, m_Point, m_FaceID, 1); } }

        static Vector2 CalculateRaycastTexCoord(Collider col, Vector2 uv, Vector3 point, int face, int textcoord)
        {
            Vector2 result;
            INTERNAL_CALL_CalculateRaycastTexCoord(out result, col, ref uv, ref point, face, textcoord);
            return result;
        }
    }

    // One point of a contact, laid out as the engine writes it (36 bytes).
    public partial struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal int m_ThisColliderInstanceID;
        internal int m_OtherColliderInstanceID;
        internal float m_Separation;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public Collider thisCollider { get { return ColliderFromInstanceId(m_ThisColliderInstanceID); } }
        public Collider otherCollider { get { return ColliderFromInstanceId(m_OtherColliderInstanceID); } }
        public float separation { get { return m_Separation; } }
    }

    // What a script's OnCollision handlers receive: the other side's body and collider, the
    // relative velocity seen from this side, the summed impulse and the contact points.
    public class Collision
    {
        internal Vector3 m_Impulse;
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }
        public Vector3 impulse { get { return m_Impulse; } }
        public Rigidbody rigidbody { get { return m_Rigidbody; } }
        public Collider collider { get { return m_Collider; } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : (m_Collider != null ? m_Collider.gameObject : null); } }
        public ContactPoint[] contacts { get { return m_Contacts; } }
    }

    public static partial class Physics
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;

        public static Vector3 gravity
        {
            get { Vector3 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }

        // --- rays ---
        public static bool Raycast(Vector3 origin, Vector3 direction)
        {
            return Raycast(origin, direction, Mathf.Infinity, DefaultRaycastLayers, QueryTriggerInteraction.UseGlobal);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance)
        {
            return Raycast(origin, direction, maxDistance, DefaultRaycastLayers, QueryTriggerInteraction.UseGlobal);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_RaycastTest(ref origin, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo)
        {
            return Raycast(origin, direction, out hitInfo, Mathf.Infinity, DefaultRaycastLayers, QueryTriggerInteraction.UseGlobal);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance)
        {
            return Raycast(origin, direction, out hitInfo, maxDistance, DefaultRaycastLayers, QueryTriggerInteraction.UseGlobal);
        }

        public static bool Raycast(Vector3 origin, Vector3 direction, out RaycastHit hitInfo, float maxDistance, int layerMask,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return Raycast(ray.origin, ray.direction, out hitInfo, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool Linecast(Vector3 start, Vector3 end, out RaycastHit hitInfo, int layerMask = DefaultRaycastLayers,
                                    QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            Vector3 direction = end - start;
            return Raycast(start, direction, out hitInfo, Length(direction), layerMask, queryTriggerInteraction);
        }

        public static RaycastHit[] RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf.Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static int RaycastNonAlloc(Vector3 origin, Vector3 direction, RaycastHit[] results, float maxDistance = Mathf.Infinity,
                                          int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, results, maxDistance, layerMask, queryTriggerInteraction);
        }

        // --- casts ---
        public static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, out RaycastHit hitInfo,
                                       float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref point1, ref point2, radius, ref direction, out hitInfo, maxDistance, layerMask,
                                                      queryTriggerInteraction);
        }

        public static bool SphereCast(Vector3 origin, float radius, Vector3 direction, out RaycastHit hitInfo, float maxDistance = Mathf.Infinity,
                                      int layerMask = DefaultRaycastLayers,
                                      QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref origin, radius, ref direction, out hitInfo, maxDistance, layerMask,
                                                      queryTriggerInteraction);
        }

        public static RaycastHit[] CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction, float maxDistance = Mathf.Infinity,
                                                  int layerMask = DefaultRaycastLayers,
                                                  QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CapsuleCastAll(ref point1, ref point2, radius, ref direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static int CapsuleCastNonAlloc(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit[] results,
                                              float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CapsuleCastNonAlloc(ref point1, ref point2, radius, ref direction, results, maxDistance, layerMask,
                                                     queryTriggerInteraction);
        }

        public static RaycastHit[] SphereCastAll(Vector3 origin, float radius, Vector3 direction, float maxDistance = Mathf.Infinity,
                                                 int layerMask = DefaultRaycastLayers,
                                                 QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return CapsuleCastAll(origin, origin, radius, direction, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, out RaycastHit hitInfo, Quaternion orientation,
                                   float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                   QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_Internal_BoxCast(ref center, ref halfExtents, ref orientation, ref direction, out hitInfo, maxDistance, layerMask,
                                                  queryTriggerInteraction);
        }

        public static RaycastHit[] BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction, Quaternion orientation,
                                              float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_BoxCastAll(ref center, ref halfExtents, ref direction, ref orientation, maxDistance, layerMask, queryTriggerInteraction);
        }

        public static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit[] results, Quaternion orientation,
                                          float maxDistance = Mathf.Infinity, int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_BoxCastNonAlloc(ref center, ref halfExtents, ref direction, results, ref orientation, maxDistance, layerMask,
                                                 queryTriggerInteraction);
        }

        // --- overlaps and checks ---
        public static Collider[] OverlapSphere(Vector3 position, float radius, int layerMask = AllLayers,
                                               QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapSphere(ref position, radius, layerMask, queryTriggerInteraction);
        }

        public static int OverlapSphereNonAlloc(Vector3 position, float radius, Collider[] results, int layerMask = AllLayers,
                                                QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapSphereNonAlloc(ref position, radius, results, layerMask, queryTriggerInteraction);
        }

        public static Collider[] OverlapCapsule(Vector3 point0, Vector3 point1, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapCapsule(ref point0, ref point1, radius, layerMask, queryTriggerInteraction);
        }

        public static int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, Collider[] results, int layerMask = AllLayers,
                                                 QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapCapsuleNonAlloc(ref point0, ref point1, radius, results, layerMask, queryTriggerInteraction);
        }

        public static Collider[] OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask = AllLayers,
                                            QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerInteraction);
        }

        public static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, Collider[] results, Quaternion orientation,
                                             int layerMask = AllLayers,
                                             QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_OverlapBoxNonAlloc(ref center, ref halfExtents, results, ref orientation, layerMask, queryTriggerInteraction);
        }

        public static bool CheckSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers,
                                       QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CheckSphere(ref position, radius, layerMask, queryTriggerInteraction);
        }

        public static bool CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask = DefaultRaycastLayers,
                                        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CheckCapsule(ref start, ref end, radius, layerMask, queryTriggerInteraction);
        }

        public static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask = DefaultRaycastLayers,
                                    QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_CheckBox(ref center, ref halfExtents, ref orientation, layerMask, queryTriggerInteraction);
        }

        public static void IgnoreCollision(Collider collider1, Collider collider2)
        {
            IgnoreCollision(collider1, collider2, true);
        }

        public static void IgnoreLayerCollision(int layer1, int layer2)
        {
            IgnoreLayerCollision(layer1, layer2, true);
        }

        static float Length(Vector3 v) { return Mathf.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
    }
}
