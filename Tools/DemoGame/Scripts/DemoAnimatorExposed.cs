using System.Globalization;
using QorvaEngine;

// On the Animator test game's "Joint" right below "Reed": a transform the optimised hierarchy keeps
// for its skeleton node "Bone/Joint", which only the Animator moves. After every frame's animation
// it logs the frame count and its local pose.
public class DemoAnimatorExposed : MonoBehaviour
{
    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void LateUpdate()
    {
        Vector3 p = transform.localPosition;
        Quaternion q = transform.localRotation;
        Debug.Log("DemoAnimatorExposed: count " + Time.frameCount + " position " + R(p.x) + " " + R(p.y) + " " + R(p.z) +
                  " rotation " + R(q.x) + " " + R(q.y) + " " + R(q.z) + " " + R(q.w));
    }
}
