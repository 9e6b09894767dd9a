using System;
using System.Globalization;
using System.Text;
using QorvaEngine;

// On the Animator scripting test game's "Stalk" (an Animator over its skinned child "StalkSkin" and
// the bones "Bone" / "Joint" the clip bends), active with "-animator-hierarchy <mode>": the game's
// clock takes fixed steps of a thirtieth of a second; on wake it builds the generic avatar of the
// stalk with AvatarBuilder.BuildGenericAvatar and gives it to the Animator; mode "optimized"
// optimises the transform hierarchy away (no names exposed), mode "deoptimized" optimises it and
// builds it again; "plain" leaves it. It logs the hierarchy after each step, quits after frame N of
// "-frames N" and, with
// "-animator-shots <prefix>", captures the screen at frame 20 into <prefix>20.png (and logs the joint bone's rotation then).
public class DemoAnimatorScriptOptimizer : MonoBehaviour
{
    string m_Mode;
    string m_ShotPrefix;
    int m_Frames;
    int m_Frame;

    static string ValueAfter(string[] args, string option)
    {
        int at = Array.IndexOf(args, option);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    static string Tree(Transform t)
    {
        var sb = new StringBuilder(t.name);
        if (t.childCount > 0)
        {
            sb.Append('(');
            for (int i = 0; i < t.childCount; ++i)
                sb.Append(i > 0 ? "," : "").Append(Tree(t.GetChild(i)));
            sb.Append(')');
        }
        return sb.ToString();
    }

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Log(string step)
    {
        Animator animator = GetComponent<Animator>();
        Transform joint = transform.Find("Bone/Joint");
        string pose = joint != null ? " joint " + R(joint.localPosition.x) + " " + R(joint.localPosition.y) + " " + R(joint.localPosition.z) : "";
        Debug.Log("DemoAnimatorScriptOptimizer: " + step + " " + Tree(transform) + " hierarchy " + animator.hasTransformHierarchy + pose);
    }

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        m_Mode = ValueAfter(args, "-animator-hierarchy");
        if (m_Mode == null)
            return;
        Time.captureFramerate = 30;
        m_ShotPrefix = ValueAfter(args, "-animator-shots");
        if (!int.TryParse(ValueAfter(args, "-frames") ?? "", NumberStyles.Integer, CultureInfo.InvariantCulture, out m_Frames))
            m_Frames = 0;
        Animator animator = GetComponent<Animator>();
        animator.avatar = AvatarBuilder.BuildGenericAvatar(gameObject, "");
        Log("avatar " + animator.avatar.isValid);
        if (m_Mode == "optimized" || m_Mode == "deoptimized")
        {
            AnimatorUtility.OptimizeTransformHierarchy(gameObject, null);
            Log("optimized");
        }
        if (m_Mode == "deoptimized")
        {
            AnimatorUtility.DeoptimizeTransformHierarchy(gameObject);
            Log("deoptimized");
        }
        // Bound now in every mode, as the avatar's setter binds it: a hierarchy change only drops
        // the bindings, and an Animator bound in its first frame starts a frame later.
        animator.Rebind();
    }

    void Update()
    {
        if (m_Mode == null)
            return;
        ++m_Frame;
        if (m_Frame != 20)
            return;
        if (m_ShotPrefix != null)
            Application.CaptureScreenshot(m_ShotPrefix + m_Frame + ".png");
    }

    void LateUpdate()
    {
        Transform joint = m_Mode != null && m_Frame == 20 ? transform.Find("Bone/Joint") : null;
        if (joint != null)
            Debug.Log("DemoAnimatorScriptOptimizer: frame 20 joint rotation z " + R(joint.localRotation.z));
        if (m_Mode != null && m_Frames > 0 && m_Frame >= m_Frames)
            Application.Quit();
    }
}
