using System;
using System.Globalization;
using QorvaEngine;

// Rides on the 2D physics test game's jointed bodies: logs the body's angle at every fixed step
// (before the step's simulation, so step k shows the angle after k - 1 steps) and the break of its
// joint.
public class DemoPhysics2DJoints : MonoBehaviour
{
    int m_Step;

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void FixedUpdate()
    {
        ++m_Step;
        Quaternion q = transform.rotation;
        float s = q.w < 0 ? -1.0f : 1.0f;
        float angle = 2.0f * (float)Math.Atan2(s * q.z, s * q.w);
        Debug.Log("DemoPhysics2DJoints: step " + m_Step + " " + name + " angle " + F(angle));
    }

    void OnJointBreak2D(Joint2D joint)
    {
        Debug.Log("DemoPhysics2DJoints: step " + m_Step + " " + name + " OnJointBreak2D " + (joint != null ? joint.GetType().Name : "none"));
    }
}
