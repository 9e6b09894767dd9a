using System;
using System.Globalization;
using System.Text;
using QorvaEngine;

// On the Animator scripting test game's "ScriptedMover", active with "-animator-script": the game's
// clock takes fixed steps of a thirtieth of a second. At frame 40, while the Animator plays "Move", it
// sets the trigger "Go"; after every frame's animation from then on it logs whether layer 0 is in
// transition and the current state's name hash, until the state is "Idle". At frame 40 it also logs
// the current clips with their weights, the parameters, GetFloat("Speed"), and samples the legacy
// clip of "SampledCube" (held by its Animation) onto that cube at 0.5 s with
// AnimationClip.SampleAnimation and logs the cube's position. At frame 46 it cross-fades to "Move" over
// 0.2 s and logs the transition, at frame 50 it plays "Idle" from half its length and logs the state.
// It quits after frame N of "-frames N".
public class DemoAnimatorScript : MonoBehaviour
{
    const int kTriggerFrame = 40;
    const int kCrossFadeFrame = 46;
    const int kPlayFrame = 50;
    Animator m_Animator;
    bool m_On;
    int m_Frames;
    int m_Frame;
    bool m_Watching;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string ValueAfter(string[] args, string option)
    {
        int at = Array.IndexOf(args, option);
        return at >= 0 && at + 1 < args.Length ? args[at + 1] : null;
    }

    void Awake()
    {
        string[] args = Environment.GetCommandLineArgs();
        m_On = Array.IndexOf(args, "-animator-script") >= 0;
        if (!int.TryParse(ValueAfter(args, "-frames") ?? "", NumberStyles.Integer, CultureInfo.InvariantCulture, out m_Frames))
            m_Frames = 0;
        if (!m_On)
            return;
        Time.captureFramerate = 30;
        m_Animator = GetComponent<Animator>();
        Debug.Log("DemoAnimatorScript: awake idle " + Animator.StringToHash("Idle") + " move " + Animator.StringToHash("Move"));
    }

    void Update()
    {
        if (!m_On)
            return;
        ++m_Frame;
        if (m_Frame == kCrossFadeFrame)
            m_Animator.CrossFade("Move", 0.2f);
        if (m_Frame == kPlayFrame)
            m_Animator.Play("Idle", 0, 0.5f);
        if (m_Frame != kTriggerFrame)
            return;
        AnimatorStateInfo state = m_Animator.GetCurrentAnimatorStateInfo(0);
        Debug.Log("DemoAnimatorScript: frame " + m_Frame + " before trigger current " + state.shortNameHash + " isMove " + state.IsName("Move"));
        m_Animator.SetTrigger("Go");
        m_Watching = true;
    }

    void LateUpdate()
    {
        if (!m_On)
            return;
        if (m_Frame == kTriggerFrame)
            LogOnce();
        if (m_Frame == kCrossFadeFrame)
            Debug.Log("DemoAnimatorScript: frame " + m_Frame + " cross-fade inTransition " + m_Animator.IsInTransition(0) + " next " +
                      m_Animator.GetNextAnimatorStateInfo(0).shortNameHash + " has " + m_Animator.HasState(0, Animator.StringToHash("Move")));
        if (m_Frame == kPlayFrame)
        {
            AnimatorStateInfo played = m_Animator.GetCurrentAnimatorStateInfo(0);
            Debug.Log("DemoAnimatorScript: frame " + m_Frame + " play current " + played.shortNameHash + " normalizedTime " + R(played.normalizedTime) +
                      " inTransition " + m_Animator.IsInTransition(0));
        }
        if (m_Watching)
        {
            AnimatorStateInfo state = m_Animator.GetCurrentAnimatorStateInfo(0);
            Debug.Log("DemoAnimatorScript: frame " + m_Frame + " inTransition " + m_Animator.IsInTransition(0) + " current " + state.shortNameHash);
            if (state.shortNameHash == Animator.StringToHash("Idle") && !m_Animator.IsInTransition(0))
                m_Watching = false;
        }
        if (m_Frames > 0 && m_Frame >= m_Frames)
            Application.Quit();
    }

    void LogOnce()
    {
        StringBuilder clips = new StringBuilder();
        foreach (AnimatorClipInfo info in m_Animator.GetCurrentAnimatorClipInfo(0))
            clips.Append(" " + (info.clip != null ? info.clip.name : "null") + " " + R(info.weight));
        Debug.Log("DemoAnimatorScript: clips" + clips);
        StringBuilder parameters = new StringBuilder();
        foreach (AnimatorControllerParameter p in m_Animator.parameters)
            parameters.Append(" " + p.name + " " + p.type + " " + R(p.defaultFloat));
        Debug.Log("DemoAnimatorScript: parameters " + m_Animator.parameterCount + parameters);
        Debug.Log("DemoAnimatorScript: speed " + R(m_Animator.GetFloat("Speed")) + " by id " + R(m_Animator.GetFloat(Animator.StringToHash("Speed"))));

        // Round trips through the parameters (set and read back in this frame, then restored): a
        // float by name read by id, a write of the wrong type or to a missing name changing nothing.
        m_Animator.SetFloat("Speed", 1.5f);
        float set = m_Animator.GetFloat(Animator.StringToHash("Speed"));
        m_Animator.SetBool("Speed", true);
        m_Animator.SetInteger("Missing", 3);
        Debug.Log("DemoAnimatorScript: round trip " + R(set) + " after wrong type " + R(m_Animator.GetFloat("Speed")) + " as bool " +
                  m_Animator.GetBool("Speed") + " missing " + m_Animator.GetInteger("Missing") + " curve " + m_Animator.IsParameterControlledByCurve("Speed"));
        m_Animator.SetFloat(Animator.StringToHash("Speed"), 1.0f);
        Debug.Log("DemoAnimatorScript: layers " + m_Animator.layerCount + " " + m_Animator.GetLayerName(0) + " index " + m_Animator.GetLayerIndex("Base Layer") +
                  " weight " + R(m_Animator.GetLayerWeight(0)) + " initialized " + m_Animator.isInitialized + " controller " + m_Animator.runtimeAnimatorController.name +
                  " clips " + m_Animator.runtimeAnimatorController.animationClips.Length);

        GameObject sampled = GameObject.Find("SampledCube");
        AnimationClip clip = sampled.GetComponent<Animation>().clip;
        clip.SampleAnimation(sampled, 0.5f);
        Vector3 p0 = sampled.transform.localPosition;
        Debug.Log("DemoAnimatorScript: sampled " + clip.name + " legacy " + clip.legacy + " at 0.5 position " + R(p0.x) + " " + R(p0.y) + " " + R(p0.z));
    }
}
