using System;
using System.Globalization;
using QorvaEngine;

// Rides on the 2D physics test game's balls at the edges' tips: logs the ball's pose and velocity at
// every fixed step (before the step's simulation, so step k shows them after k - 1 steps). The
// gliding ball has no gravity; it is set moving at its first step, before any simulation, at the
// scene's glider velocity (-3, 0), which the reference program sets as well.
public class DemoPhysics2DTips : MonoBehaviour
{
    int m_Step;
    Rigidbody2D m_Body;

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void FixedUpdate()
    {
        ++m_Step;
        if (m_Body == null)
            m_Body = GetComponent<Rigidbody2D>();
        if (m_Body == null)
            return;
        if (m_Step == 1 && name == "Gliding Ball")
            m_Body.velocity = new Vector2(-3.0f, 0.0f);
        Vector3 p = transform.position;
        Quaternion q = transform.rotation;
        float s = q.w < 0 ? -1.0f : 1.0f;
        float angle = 2.0f * (float)Math.Atan2(s * q.z, s * q.w);
        Vector2 v = m_Body.velocity;
        Debug.Log("DemoPhysics2DTips: step " + m_Step + " " + name + " pose " + F(p.x) + " " + F(p.y) + " " + F(angle) + " velocity " + F(v.x) +
                  " " + F(v.y));
    }
}
