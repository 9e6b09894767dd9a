using System.Globalization;
using QorvaEngine;

// On the Animator test game's "Twin" (an Animator playing an override controller): on wake it builds
// the generic avatar of its hierarchy with AvatarBuilder.BuildGenericAvatar and gives it to the
// Animator; after every frame's animation it logs the frame count, the local position of its child
// "Tip" and the clip the Animator reports playing.
public class DemoAnimatorTwin : MonoBehaviour
{
    Transform m_Tip;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Awake()
    {
        m_Tip = transform.Find("Tip");
        Animator animator = GetComponent<Animator>();
        Avatar avatar = AvatarBuilder.BuildGenericAvatar(gameObject, "");
        animator.avatar = avatar;
        Debug.Log("DemoAnimatorTwin: avatar valid " + avatar.isValid + " human " + avatar.isHuman + " controller " + animator.runtimeAnimatorController.name);
    }

    void LateUpdate()
    {
        Vector3 p = m_Tip.localPosition;
        AnimatorClipInfo[] clips = GetComponent<Animator>().GetCurrentAnimatorClipInfo(0);
        string clip = clips.Length > 0 && clips[0].clip != null ? clips[0].clip.name : "none";
        Debug.Log("DemoAnimatorTwin: count " + Time.frameCount + " tip " + R(p.x) + " " + R(p.y) + " " + R(p.z) + " clip " + clip);
    }
}
