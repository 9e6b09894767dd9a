using System;
using System.Globalization;
using QorvaEngine;

// Rides on the 2D physics test game's boxes that effectors act on, and logs at every fixed step
// (before the step's simulation): the belt box's speed (from the last step's move), the jumper's
// height, and how deep the floating box's bottom is below the pool's surface (y = 0).
public class DemoPhysics2DEffectors : MonoBehaviour
{
    const float kStep = 0.02f;
    int m_Step;
    float m_LastX;

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void FixedUpdate()
    {
        ++m_Step;
        Vector3 p = transform.position;
        if (name == "Belt Box")
        {
            if (m_Step > 1)
                Debug.Log("DemoPhysics2DEffectors: step " + m_Step + " " + name + " speed " + F((p.x - m_LastX) / kStep));
            m_LastX = p.x;
        }
        else if (name == "Jumper Box")
            Debug.Log("DemoPhysics2DEffectors: step " + m_Step + " " + name + " height " + F(p.y));
        else
            Debug.Log("DemoPhysics2DEffectors: step " + m_Step + " " + name + " depth " + F(0.5f - p.y));
    }
}
