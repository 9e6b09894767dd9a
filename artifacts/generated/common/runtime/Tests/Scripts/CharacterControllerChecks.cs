using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Logs every OnControllerColliderHit it receives; deactivates its game object at the first one when
// asked to.
public class ControllerHitProbe : MonoBehaviour
{
    public static StringBuilder log = new StringBuilder();
    public static bool deactivateOnHit;

    static string F(float v) { return v.ToString("0.00", CultureInfo.InvariantCulture); }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        log.Append("hit ").Append(hit.collider.name).Append(' ').Append(hit.gameObject.name).Append(' ').Append(hit.transform.name).Append(' ')
           .Append(hit.controller == GetComponent<CharacterController>()).Append(' ').Append(hit.rigidbody == null).Append(' ')
           .Append(F(hit.normal.x)).Append(' ').Append(F(hit.normal.y)).Append(' ').Append(F(hit.point.x)).Append(' ').Append(hit.normal.y > 0.5f ? F(hit.point.y) : "side")
           .Append(' ').Append(hit.moveDirection.x > 0 || hit.moveDirection.y < 0).Append(' ').Append(hit.moveLength > 0).Append('\n');
        if (deactivateOnHit)
            gameObject.SetActive(false);
    }
}

// Checks of the character controller's bindings; one answer a line. The hosted test puts a physics
// manager in place first.
public static partial class BindingChecks
{
    static string F2(float v) { return v.ToString("0.00", CultureInfo.InvariantCulture); }

    static GameObject ControllerBox(string name, Vector3 position, Vector3 scale)
    {
        var go = new GameObject(name);
        go.AddComponent<BoxCollider>();
        go.transform.position = position;
        go.transform.localScale = scale;
        return go;
    }

    public static string CharacterControllerMembers()
    {
        var sb = new StringBuilder();
        GameObject ground = ControllerBox("Ground", new Vector3(0, -0.5f, 0), new Vector3(20, 1, 20));
        GameObject wall = ControllerBox("Wall", new Vector3(2, 1, 0), new Vector3(1, 4, 20));
        var mover = new GameObject("Mover");
        mover.transform.position = new Vector3(0, 1.2f, 0);
        CharacterController controller = mover.AddComponent<CharacterController>();
        mover.AddComponent<ControllerHitProbe>();
        ControllerHitProbe.log.Length = 0;
        ControllerHitProbe.deactivateOnHit = false;

        sb.Append("defaults ").Append(F2(controller.radius)).Append(' ').Append(F2(controller.height)).Append(' ').Append(F2(controller.slopeLimit))
          .Append(' ').Append(F2(controller.stepOffset)).Append(' ').Append(F2(controller.skinWidth)).Append(' ').Append(controller.center.x == 0 && controller.center.y == 0 && controller.center.z == 0)
          .Append(' ').Append(controller.detectCollisions).Append(' ').Append(controller.enableOverlapRecovery).Append(' ')
          .Append(controller.isGrounded).Append(' ').Append((int)controller.collisionFlags).Append('\n');

        // Down onto the ground and along into the wall: the sides and below touched, one hit each.
        Vector3 before = mover.transform.position;
        CollisionFlags flags = controller.Move(new Vector3(3, -0.5f, 0));
        Vector3 after = mover.transform.position;
        Vector3 moved = after - before;
        Vector3 velocity = controller.velocity;
        sb.Append("move ").Append((int)flags).Append(' ').Append((int)controller.collisionFlags).Append(' ').Append(controller.isGrounded).Append(' ')
          .Append(F2(after.x)).Append(' ').Append(F2(after.y)).Append(' ')
          .Append(F2(moved.x)).Append(' ').Append(F2(velocity.x)).Append('\n');
        sb.Append(ControllerHitProbe.log.ToString());
        ControllerHitProbe.log.Length = 0;

        // SimpleMove on the ground: grounded, and the side towards the wall keeps it where it is.
        bool grounded = controller.SimpleMove(new Vector3(1, 0, 0));
        sb.Append("simple ").Append(grounded).Append(' ').Append(F2(mover.transform.position.x)).Append('\n');
        ControllerHitProbe.log.Length = 0;

        // The setters' corrections: a step offset above the height becomes the height.
        controller.radius = 0.5f;
        controller.height = 3;
        controller.slopeLimit = 30;
        controller.stepOffset = 5;
        controller.skinWidth = -1;
        controller.center = new Vector3(0, 0.5f, 0);
        controller.detectCollisions = false;
        controller.enableOverlapRecovery = false;
        sb.Append("set ").Append(F2(controller.radius)).Append(' ').Append(F2(controller.height)).Append(' ').Append(F2(controller.slopeLimit))
          .Append(' ').Append(F2(controller.stepOffset)).Append(' ').Append(F2(controller.skinWidth)).Append(' ').Append(F2(controller.center.y))
          .Append(' ').Append(controller.detectCollisions).Append(' ').Append(controller.enableOverlapRecovery).Append('\n');
        controller.skinWidth = 0.08f;
        controller.radius = 0.3f;
        controller.height = 2;
        controller.stepOffset = 0.3f;
        controller.center = Vector3.zero;
        controller.detectCollisions = true;
        controller.enableOverlapRecovery = true;
        // The zero skin width left it without a kit controller: made again on activation.
        sb.Append("remade ").Append((int)controller.Move(new Vector3(0, -0.1f, 0))).Append(' ');
        mover.SetActive(false);
        mover.SetActive(true);
        sb.Append((int)controller.Move(new Vector3(0, -0.1f, 0))).Append('\n');
        ControllerHitProbe.log.Length = 0;

        // A handler that deactivates the controller's game object ends the move's messages; the
        // transform stays where it was.
        ControllerHitProbe.deactivateOnHit = true;
        mover.transform.position = new Vector3(0, 1.2f, 0);
        controller.Move(new Vector3(3, -0.5f, 0));
        int messages = ControllerHitProbe.log.ToString().Split('\n').Length - 1;
        sb.Append("ended ").Append(messages).Append(' ').Append(mover.activeSelf).Append(' ').Append(F2(mover.transform.position.x)).Append(' ')
          .Append((int)controller.Move(new Vector3(1, 0, 0))).Append('\n');
        ControllerHitProbe.deactivateOnHit = false;
        ControllerHitProbe.log.Length = 0;

        // A destroyed controller raises on every member.
        Object.DestroyImmediate(controller);
        string raised = "none";
        try
        {
            bool unused = controller.isGrounded;
            raised = unused ? "true" : "false";
        }
        catch (NullReferenceException)
        {
            raised = "NullReferenceException";
        }
        sb.Append("destroyed ").Append(raised).Append('\n');
        Object.DestroyImmediate(mover);
        Object.DestroyImmediate(wall);
        Object.DestroyImmediate(ground);
        return sb.ToString();
    }
}

// Checks of the wheel collider's bindings and the layouts of its records.
public static partial class BindingChecks
{
    public static string WheelColliderMembers()
    {
        var sb = new StringBuilder();
        sb.Append("sizes ").Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(JointSpring))).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(WheelFrictionCurve))).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(WheelHit))).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.OffsetOf(typeof(WheelHit), "m_Force")).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.OffsetOf(typeof(WheelHit), "m_Collider")).Append('\n');

        var car = new GameObject("Car");
        car.transform.position = new Vector3(0, 50, 0);
        car.AddComponent<Rigidbody>();
        var holder = new GameObject("Wheel");
        holder.transform.parent = car.transform;
        holder.transform.localPosition = Vector3.zero;
        WheelCollider wheel = holder.AddComponent<WheelCollider>();
        JointSpring spring = wheel.suspensionSpring;
        WheelFrictionCurve forward = wheel.forwardFriction, sideways = wheel.sidewaysFriction;
        sb.Append("defaults ").Append(F2(wheel.radius)).Append(' ').Append(F2(wheel.suspensionDistance)).Append(' ').Append(F2(wheel.mass))
          .Append(' ').Append(F2(wheel.wheelDampingRate)).Append(' ').Append(F2(spring.spring)).Append(' ').Append(F2(spring.damper)).Append(' ')
          .Append(F2(spring.targetPosition)).Append(' ').Append(F2(forward.extremumSlip)).Append(' ').Append(F2(forward.asymptoteValue)).Append(' ')
          .Append(F2(sideways.extremumSlip)).Append(' ').Append(F2(sideways.asymptoteValue)).Append(' ').Append(F2(wheel.sprungMass)).Append('\n');

        wheel.mass = 0;
        wheel.wheelDampingRate = 0;
        wheel.steerAngle = 400;
        wheel.motorTorque = 25;
        spring.spring = 20000;
        wheel.suspensionSpring = spring;
        forward.stiffness = 2;
        wheel.forwardFriction = forward;
        wheel.center = new Vector3(0, 0.25f, 0);
        sb.Append("set ").Append(wheel.mass.ToString("R", CultureInfo.InvariantCulture)).Append(' ').Append(F2(wheel.wheelDampingRate))
          .Append(' ').Append(F2(wheel.steerAngle)).Append(' ').Append(F2(wheel.motorTorque)).Append(' ').Append(F2(wheel.brakeTorque)).Append(' ')
          .Append(F2(wheel.suspensionSpring.spring)).Append(' ').Append(F2(wheel.forwardFriction.stiffness)).Append(' ').Append(F2(wheel.center.y))
          .Append('\n');

        // High in the air: no ground hit, the caller's record untouched; the pose is the wheel's.
        WheelHit hit = new WheelHit();
        hit.force = -7;
        bool touched = wheel.GetGroundHit(out hit);
        Vector3 position;
        Quaternion rotation;
        wheel.GetWorldPose(out position, out rotation);
        sb.Append("air ").Append(touched).Append(' ').Append(F2(hit.force)).Append(' ').Append(hit.collider == null).Append(' ')
          .Append(wheel.isGrounded).Append(' ').Append(F2(wheel.rpm)).Append(' ').Append(F2(position.y)).Append('\n');

        Object.DestroyImmediate(wheel);
        string raised = "none";
        try
        {
            raised = wheel.radius.ToString();
        }
        catch (NullReferenceException)
        {
            raised = "NullReferenceException";
        }
        sb.Append("destroyed ").Append(raised).Append('\n');
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(car);
        return sb.ToString();
    }
}
