using System.Globalization;
using QorvaEngine;

// Walks its CharacterController along +X with SimpleMove, one metre a second, and logs its height
// and whether it stands on something every frame, and the first hit of each collider it touches.
// Used by the physics test game, where it walks up a step.
public class DemoCharacterWalker : MonoBehaviour
{
    CharacterController m_Controller;
    string m_Touched = "|";

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Start()
    {
        m_Controller = GetComponent<CharacterController>();
        Debug.Log("DemoCharacterWalker: radius " + R(m_Controller.radius) + " height " + R(m_Controller.height) + " step offset " +
                  R(m_Controller.stepOffset) + " skin " + R(m_Controller.skinWidth));
    }

    void Update()
    {
        bool grounded = m_Controller.SimpleMove(new Vector3(1, 0, 0));
        Vector3 p = transform.position;
        Debug.Log("DemoCharacterWalker: frame " + Time.frameCount + " x " + R(p.x) + " height " + R(p.y) + " grounded " + grounded +
                  " isGrounded " + m_Controller.isGrounded + " flags " + (int)m_Controller.collisionFlags);
    }

    void OnControllerColliderHit(ControllerColliderHit hit)
    {
        if (m_Touched.Contains("|" + hit.collider.name + "|"))
            return;
        m_Touched += hit.collider.name + "|";
        Debug.Log("DemoCharacterWalker: hit " + hit.collider.name + " normal " + R(hit.normal.x) + " " + R(hit.normal.y) + " " + R(hit.normal.z) +
                  " controller " + (hit.controller == m_Controller) + " at frame " + Time.frameCount);
    }
}
