using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the joints' bindings and the layouts of their records; one answer a line.
public static partial class BindingChecks
{
    public static string JointMembers()
    {
        var sb = new StringBuilder();
        sb.Append("sizes ").Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(JointMotor))).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(JointLimits))).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(SoftJointLimit))).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(SoftJointLimitSpring))).Append(' ')
          .Append(System.Runtime.InteropServices.Marshal.SizeOf(typeof(JointDrive))).Append('\n');

        var other = new GameObject("Other");
        Rigidbody otherBody = other.AddComponent<Rigidbody>();
        var go = new GameObject("Hinged");
        go.AddComponent<Rigidbody>();
        HingeJoint hinge = go.AddComponent<HingeJoint>();
        var motor = new JointMotor();
        motor.targetVelocity = 90;
        motor.force = 10;
        motor.freeSpin = true;
        hinge.motor = motor;
        var limits = new JointLimits();
        limits.min = -30;
        limits.max = 60;
        limits.bounciness = 0.25f;
        hinge.limits = limits;
        var spring = new JointSpring();
        spring.spring = 5;
        spring.damper = 1;
        spring.targetPosition = 45;
        hinge.spring = spring;
        hinge.useLimits = true;
        hinge.axis = new Vector3(0, 0, 1);
        hinge.connectedBody = otherBody;
        hinge.breakForce = 250;
        sb.Append("hinge ").Append(F2(hinge.motor.targetVelocity)).Append(' ').Append(F2(hinge.motor.force)).Append(' ').Append(hinge.motor.freeSpin)
          .Append(' ').Append(F2(hinge.limits.min)).Append(' ').Append(F2(hinge.limits.max)).Append(' ').Append(F2(hinge.limits.bounciness)).Append(' ')
          .Append(F2(hinge.spring.targetPosition)).Append(' ').Append(hinge.useLimits).Append(' ').Append(hinge.useMotor).Append(' ')
          .Append(V(hinge.axis)).Append(' ').Append(hinge.connectedBody == otherBody).Append(' ').Append(F2(hinge.breakForce)).Append(' ')
          .Append(F2(hinge.angle)).Append('\n');
        hinge.connectedBody = null;
        sb.Append("unconnected ").Append(hinge.connectedBody == null).Append('\n');

        var springObject = new GameObject("Sprung");
        springObject.AddComponent<Rigidbody>();
        SpringJoint sprung = springObject.AddComponent<SpringJoint>();
        sprung.spring = 20;
        sprung.damper = 2;
        sprung.maxDistance = 1.5f;
        sb.Append("spring ").Append(F2(sprung.spring)).Append(' ').Append(F2(sprung.damper)).Append(' ').Append(F2(sprung.maxDistance)).Append('\n');

        var characterObject = new GameObject("Limb");
        characterObject.AddComponent<Rigidbody>();
        CharacterJoint limb = characterObject.AddComponent<CharacterJoint>();
        var twist = new SoftJointLimit();
        twist.limit = 40;
        twist.bounciness = 0.5f;
        limb.highTwistLimit = twist;
        var softness = new SoftJointLimitSpring();
        softness.spring = 3;
        softness.damper = 0.5f;
        limb.swingLimitSpring = softness;
        limb.swingAxis = new Vector3(1, 0, 0);
        limb.enableProjection = true;
        sb.Append("character ").Append(F2(limb.highTwistLimit.limit)).Append(' ').Append(F2(limb.highTwistLimit.bounciness)).Append(' ')
          .Append(F2(limb.swingLimitSpring.spring)).Append(' ').Append(V(limb.swingAxis)).Append(' ').Append(limb.enableProjection).Append('\n');

        var configurableObject = new GameObject("Configured");
        configurableObject.AddComponent<Rigidbody>();
        ConfigurableJoint configured = configurableObject.AddComponent<ConfigurableJoint>();
        configured.xMotion = ConfigurableJointMotion.Limited;
        configured.angularZMotion = ConfigurableJointMotion.Free;
        var drive = new JointDrive();
        drive.positionSpring = 100;
        drive.positionDamper = 10;
        drive.maximumForce = 50;
        configured.slerpDrive = drive;
        configured.rotationDriveMode = RotationDriveMode.Slerp;
        configured.targetRotation = new Quaternion(0, 0, 0.6f, 0.8f);
        configured.projectionMode = JointProjectionMode.PositionOnly;
        configured.secondaryAxis = new Vector3(0, 0, 1);
        sb.Append("configurable ").Append(configured.xMotion).Append(' ').Append(configured.yMotion).Append(' ').Append(configured.angularZMotion)
          .Append(' ').Append(F2(configured.slerpDrive.positionSpring)).Append(' ').Append(F2(configured.slerpDrive.maximumForce)).Append(' ')
          .Append(F2(configured.xDrive.positionSpring)).Append(' ').Append(configured.rotationDriveMode).Append(' ')
          .Append(F2(configured.targetRotation.z)).Append(' ').Append(configured.projectionMode).Append(' ').Append(V(configured.secondaryAxis))
          .Append('\n');

        Object.DestroyImmediate(sprung);
        string raised = "none";
        try
        {
            raised = F2(sprung.spring);
        }
        catch (NullReferenceException)
        {
            raised = "NullReferenceException";
        }
        sb.Append("destroyed ").Append(raised).Append('\n');
        foreach (GameObject made in new[] { go, other, springObject, characterObject, configurableObject })
            Object.DestroyImmediate(made);
        return sb.ToString();
    }
}
