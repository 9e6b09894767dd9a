using System.Globalization;
using QorvaEngine;

// Logs its body's height at every fixed step, and whether the body sleeps; used by the physics
// test game, where it rides on the falling cube. There it also casts a ray down from (0, 10, 0) at
// its start and logs its first landing. Without a Rigidbody it says so once and logs what enters
// and leaves its (trigger) collider. On the pendulum it logs the ball's place at every fixed step;
// on the cube over the mesh-collider plate its height; on any body it logs the break of its joint.
public class DemoPhysicsProbe : MonoBehaviour
{
    Rigidbody m_Body;
    int m_Step;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Start()
    {
        m_Body = GetComponent<Rigidbody>();
        if (m_Body == null)
        {
            Debug.Log("DemoPhysicsProbe: no Rigidbody");
            return;
        }
        if (name != "Physics Cube")
            return;
        RaycastHit hit;
        if (Physics.Raycast(new Vector3(0, 10, 0), new Vector3(0, -1, 0), out hit))
            Debug.Log("DemoPhysicsProbe: raycast " + hit.collider.name + " distance " + R(hit.distance));
        else
            Debug.Log("DemoPhysicsProbe: raycast missed");
    }

    void FixedUpdate()
    {
        if (m_Body == null)
            return;
        ++m_Step;
        if (name == "Physics Pendulum")
        {
            Vector3 p = transform.position;
            Debug.Log("DemoPhysicsProbe: pendulum step " + m_Step + " position " + R(p.x) + " " + R(p.y) + " " + R(p.z));
            return;
        }
        if (name == "Physics Plate Cube")
        {
            Debug.Log("DemoPhysicsProbe: plate cube step " + m_Step + " height " + R(transform.position.y));
            return;
        }
        if (name != "Physics Cube")
            return;
        Debug.Log("DemoPhysicsProbe: step " + m_Step + " height " + transform.position.y.ToString("R", CultureInfo.InvariantCulture) +
                  (m_Body.IsSleeping() ? " asleep" : " awake"));
    }

    void OnCollisionEnter(Collision collision)
    {
        if (name != "Physics Cube")
            return;
        ContactPoint[] contacts = collision.contacts;
        string point = contacts.Length > 0 ? R(contacts[0].point.x) + " " + R(contacts[0].point.y) + " " + R(contacts[0].point.z) : "none";
        Debug.Log("DemoPhysicsProbe: OnCollisionEnter " + collision.collider.name + " contacts " + contacts.Length + " point " + point);
    }

    void OnJointBreak(float force) { Debug.Log("DemoPhysicsProbe: OnJointBreak " + name + " force " + R(force) + " at step " + m_Step); }

    void OnTriggerEnter(Collider other) { Debug.Log("DemoPhysicsProbe: OnTriggerEnter " + other.name + " at step " + Time.frameCount); }

    void OnTriggerExit(Collider other) { Debug.Log("DemoPhysicsProbe: OnTriggerExit " + other.name + " at step " + Time.frameCount); }
}
