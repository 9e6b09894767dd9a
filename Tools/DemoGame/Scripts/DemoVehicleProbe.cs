using System.Globalization;
using QorvaEngine;

// Rides on the physics test game's car: every 25 fixed steps it logs how many of its wheels touch
// the ground, the sum of their ground-hit forces against the car's weight, its height, and each
// wheel's force, sprung mass and the collider under it.
public class DemoVehicleProbe : MonoBehaviour
{
    WheelCollider[] m_Wheels;
    Rigidbody m_Body;
    int m_Step;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Start()
    {
        m_Body = GetComponent<Rigidbody>();
        m_Wheels = gameObject.GetComponentsInChildren<WheelCollider>(false);
        Debug.Log("DemoVehicleProbe: wheels " + m_Wheels.Length + " mass " + R(m_Body.mass));
    }

    void FixedUpdate()
    {
        if (++m_Step % 25 != 0)
            return;
        float sum = 0;
        int grounded = 0;
        string each = "";
        foreach (WheelCollider wheel in m_Wheels)
        {
            WheelHit hit;
            if (wheel.GetGroundHit(out hit))
            {
                sum += hit.force;
                each += " " + R(hit.force) + "/" + R(wheel.sprungMass) + "/" + hit.collider.name;
            }
            if (wheel.isGrounded)
                ++grounded;
        }
        Debug.Log("DemoVehicleProbe: step " + m_Step + " grounded " + grounded + " force " + R(sum) + " weight " +
                  R(m_Body.mass * -Physics.gravity.y) + " height " + R(transform.position.y) + " wheels" + each);
    }
}
