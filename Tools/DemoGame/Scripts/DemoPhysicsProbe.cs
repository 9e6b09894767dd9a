using System.Globalization;
using QorvaEngine;

// Logs its body's height at every fixed step, and whether the body sleeps; used by the physics
// test game, where it rides on the falling cube. Without a Rigidbody it says so once.
public class DemoPhysicsProbe : MonoBehaviour
{
    Rigidbody m_Body;
    int m_Step;

    void Start()
    {
        m_Body = GetComponent<Rigidbody>();
        if (m_Body == null)
            Debug.Log("DemoPhysicsProbe: no Rigidbody");
    }

    void FixedUpdate()
    {
        if (m_Body == null)
            return;
        ++m_Step;
        Debug.Log("DemoPhysicsProbe: step " + m_Step + " height " + transform.position.y.ToString("R", CultureInfo.InvariantCulture) +
                  (m_Body.IsSleeping() ? " asleep" : " awake"));
    }
}
