using System;
using System.Globalization;
using QorvaEngine;

// Rides on the 2D physics test game's falling box: logs the box's pose at every fixed step (before
// the step's simulation, so step k shows the pose after k - 1 steps), and the trigger and the
// collision it enters (the other's name; for the collision the normal and the relative velocity).
// With "-frames N" it quits after frame N.
public class DemoPhysics2DProbe : MonoBehaviour
{
    int m_Step;
    int m_Frame;
    int m_FrameLimit;

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-frames");
        if (at < 0 || at + 1 >= args.Length || !int.TryParse(args[at + 1], NumberStyles.Integer, CultureInfo.InvariantCulture, out m_FrameLimit))
            m_FrameLimit = 0;
    }

    void Update()
    {
        ++m_Frame;
        if (m_FrameLimit > 0 && m_Frame >= m_FrameLimit)
            Application.Quit();
    }

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void FixedUpdate()
    {
        ++m_Step;
        Vector3 p = transform.position;
        Quaternion q = transform.rotation;
        float s = q.w < 0 ? -1.0f : 1.0f;
        float angle = 2.0f * (float)Math.Atan2(s * q.z, s * q.w);
        Debug.Log("DemoPhysics2DProbe: step " + m_Step + " pose " + F(p.x) + " " + F(p.y) + " " + F(angle));
    }

    void OnTriggerEnter2D(Collider2D other)
    {
        Debug.Log("DemoPhysics2DProbe: step " + m_Step + " trigger " + other.name);
    }

    void OnCollisionEnter2D(Collision2D collision)
    {
        ContactPoint2D[] contacts = collision.contacts;
        Vector2 normal = contacts.Length > 0 ? contacts[0].normal : new Vector2(0, 0);
        Vector2 v = collision.relativeVelocity;
        Debug.Log("DemoPhysics2DProbe: step " + m_Step + " collision " + collision.collider.name + " normal " + F(normal.x) + " " + F(normal.y) +
                  " velocity " + F(v.x) + " " + F(v.y));
    }
}
