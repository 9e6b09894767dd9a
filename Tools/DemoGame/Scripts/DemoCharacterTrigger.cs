using System.Globalization;
using QorvaEngine;

// A CharacterController among triggers: "Trigger Walker" walks along +X with SimpleMove at two
// metres a second through a trigger box, "Trigger Sitter" stands still inside one. Each logs its
// place every frame, the triggers it enters and leaves and the first hit of each collider it touches.
// Used by the physics test game.
public class DemoCharacterTrigger : MonoBehaviour
{
    CharacterController m_Controller;
    string m_Touched = "|";
    bool m_Walks;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    string Place()
    {
        Vector3 p = transform.position;
        return "x " + R(p.x) + " y " + R(p.y) + " z " + R(p.z);
    }

    void Start()
    {
        m_Controller = GetComponent<CharacterController>();
        m_Walks = name == "Trigger Walker";
    }

    void Update()
    {
        bool grounded = m_Controller.SimpleMove(m_Walks ? new Vector3(2, 0, 0) : Vector3.zero);
        Debug.Log("DemoCharacterTrigger: " + name + " frame " + Time.frameCount + " " + Place() + " grounded " + grounded);
    }

    void OnTriggerEnter(Collider other)
    {
        Debug.Log("DemoCharacterTrigger: " + name + " enters " + other.name + " at frame " + Time.frameCount + " " + Place());
    }

    void OnTriggerExit(Collider other)
    {
        Debug.Log("DemoCharacterTrigger: " + name + " leaves " + other.name + " at frame " + Time.frameCount + " " + Place());
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (m_Touched.Contains("|" + hit.collider.name + "|"))
            return;
        m_Touched += hit.collider.name + "|";
        Debug.Log("DemoCharacterTrigger: " + name + " hits " + hit.collider.name + " at frame " + Time.frameCount);
    }
}
