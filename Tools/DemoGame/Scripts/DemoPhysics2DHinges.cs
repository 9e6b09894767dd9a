using System;
using System.Globalization;
using QorvaEngine;

// Rides on the 2D physics test game's motor hinges (the levers and the wheel): logs at every fixed
// step (before the step's simulation, so step k reads the solve of step k - 1) the hinge's reaction
// torque and its motor's torque over the settings' step and the body's angle, or that the hinge is gone; and its break.
public class DemoPhysics2DHinges : MonoBehaviour
{
    const float kStep = 0.02f;
    int m_Step;

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void FixedUpdate()
    {
        ++m_Step;
        HingeJoint2D hinge = GetComponent<HingeJoint2D>();
        if (hinge == null)
        {
            Debug.Log("DemoPhysics2DHinges: step " + m_Step + " " + name + " gone");
            return;
        }
        Quaternion q = transform.rotation;
        float s = q.w < 0 ? -1.0f : 1.0f;
        float angle = 2.0f * (float)Math.Atan2(s * q.z, s * q.w);
        Debug.Log("DemoPhysics2DHinges: step " + m_Step + " " + name + " torque " + F(hinge.GetReactionTorque(kStep)) + " motor " +
                  F(hinge.GetMotorTorque(kStep)) + " angle " + F(angle));
    }

    void OnJointBreak2D(Joint2D joint)
    {
        Debug.Log("DemoPhysics2DHinges: step " + m_Step + " " + name + " OnJointBreak2D " + (joint != null ? joint.GetType().Name : "none"));
    }
}
