using System.Globalization;
using QorvaEngine;

// Rides on the legacy animation test game's animated root: logs, after every frame's animation,
// the times and weights of its two states ("Bob" plays automatically, "Sway" takes over by a
// half-second cross-fade at frame 62) and the pose of the child "Bobber", and logs each OnBob
// event the clip "Bob" sends with its argument, the state's time and the frame.
public class DemoBobber : MonoBehaviour
{
    const int kCrossFadeFrame = 62;
    Animation m_Animation;
    Transform m_Bobber;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string Describe(AnimationState state)
    {
        return R(state.time) + " " + R(state.weight) + " " + (state.enabled ? "on" : "off");
    }

    void Start()
    {
        m_Animation = GetComponent<Animation>();
        m_Bobber = transform.Find("Bobber");
        Debug.Log("DemoBobber: clips " + m_Animation.GetClipCount() + " playing " + m_Animation.isPlaying + " Bob " +
                  m_Animation.IsPlaying("Bob") + " length " + R(m_Animation["Bob"].length) + " wrap " + m_Animation["Bob"].wrapMode);
    }

    void Update()
    {
        if (Time.frameCount != kCrossFadeFrame)
            return;
        m_Animation.CrossFade("Sway", 0.5f);
        Debug.Log("DemoBobber: cross-fade to Sway at frame " + Time.frameCount);
    }

    void LateUpdate()
    {
        Vector3 p = m_Bobber.localPosition;
        Quaternion q = m_Bobber.localRotation;
        Debug.Log("DemoBobber: frame " + Time.frameCount + " Bob " + Describe(m_Animation["Bob"]) + " Sway " +
                  Describe(m_Animation["Sway"]) + " position " + R(p.x) + " " + R(p.y) + " " + R(p.z) + " rotation " + R(q.x) +
                  " " + R(q.y) + " " + R(q.z) + " " + R(q.w));
    }

    void OnBob(float value)
    {
        Debug.Log("DemoBobber: OnBob " + R(value) + " time " + R(m_Animation["Bob"].time) + " frame " + Time.frameCount);
    }
}
