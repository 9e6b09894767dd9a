using System;
using System.Globalization;
using QorvaEngine;

// The humanoid controller test game's script (DemoHumanoid.h), on the rig's root beside its
// Animator, on a clock of 30 frames a second. Each step sets something in one frame's Update and
// logs what the Animator made of it in a later frame's LateUpdate (after that frame's evaluation):
// the clip weights of the one-dimensional tree at three speeds and of the two-dimensional tree at
// two directions; the left hand without IK, with its IK goal at weight 1 and at 0.5 (the goal set
// in OnAnimatorIK of the base layer); the arms' and spine's local rotations with the masked layer at
// weight 0 and 1; then a target match of the root, logged every frame until it has ended. Quits
// after the last step.
public class DemoHumanoid : MonoBehaviour
{
    Animator m_Animator;
    Transform m_LeftHand, m_LeftUpperArm;
    int m_Frame;
    float m_IKWeight = -1f;
    Vector3 m_IKTarget;
    bool m_Matching;
    float m_MatchEnd;
    int m_MatchFrames;

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
    static string Q(Quaternion q) { return F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w); }

    void Awake()
    {
        if (Time.captureFramerate == 0)
            Time.captureFramerate = 30;
        m_Animator = GetComponent<Animator>();
        m_LeftHand = m_Animator.GetBoneTransform(HumanBodyBones.LeftHand);
        m_LeftUpperArm = m_Animator.GetBoneTransform(HumanBodyBones.LeftUpperArm);
        Debug.Log("DemoHumanoid: human " + m_Animator.isHuman + " layers " + m_Animator.layerCount + " hand " + (m_LeftHand != null ? m_LeftHand.name : "none"));
    }

    void Update()
    {
        ++m_Frame;
        switch (m_Frame)
        {
            case 1: m_Animator.SetFloat("Speed", 0.25f); break;
            case 3: m_Animator.SetFloat("Speed", 0.8f); break;
            case 5: m_Animator.SetFloat("Speed", 1.3f); break;
            case 7:
                m_Animator.Play("Blend2D", 0);
                m_Animator.SetFloat("DirX", 0.6f);
                m_Animator.SetFloat("DirY", 0.3f);
                break;
            case 10:
                m_Animator.SetFloat("DirX", -0.2f);
                m_Animator.SetFloat("DirY", -0.7f);
                break;
            case 13: m_IKWeight = 0f; break;
            case 15: m_IKWeight = 1f; break;
            case 17: m_IKWeight = 0.5f; break;
            case 19: m_IKWeight = -1f; break;
            case 21: m_Animator.SetLayerWeight(1, 1f); break;
            case 23: m_Animator.SetLayerWeight(1, 0f); break;
        }
        if (m_Frame >= 25 && !m_Matching && m_MatchFrames == 0)
        {
            // A match within the current cycle of the looping state, from a little after now.
            float now = m_Animator.GetCurrentAnimatorStateInfo(0).normalizedTime % 1f;
            if (now < 0.4f)
            {
                float start = now + 0.1f;
                m_MatchEnd = now + 0.45f;
                Vector3 target = transform.position + new Vector3(0.3f, 0f, 0.2f);
                m_Animator.MatchTarget(target, transform.rotation, AvatarTarget.Root, new MatchTargetWeightMask(Vector3.one, 0f), start, m_MatchEnd);
                m_Matching = true;
                Debug.Log("DemoHumanoid: match from " + V(transform.position) + " to " + V(target) + " times " + F(start) + " " + F(m_MatchEnd) +
                          " now " + F(now) + " matching " + m_Animator.isMatchingTarget);
            }
        }
    }

    void OnAnimatorIK(int layer)
    {
        if (layer != 0 || m_IKWeight < 0f)
            return;
        m_Animator.SetIKPosition(AvatarIKGoal.LeftHand, m_IKTarget);
        m_Animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, m_IKWeight);
    }

    void LogClips(string what)
    {
        string text = "DemoHumanoid: clips " + what;
        foreach (AnimatorClipInfo info in m_Animator.GetCurrentAnimatorClipInfo(0))
            text += " " + (info.clip != null ? info.clip.name : "none") + " " + F(info.weight);
        Debug.Log(text);
    }

    void LogRotations(string what)
    {
        string text = "DemoHumanoid: rotations " + what;
        foreach (HumanBodyBones bone in new[] { HumanBodyBones.LeftUpperArm, HumanBodyBones.LeftLowerArm, HumanBodyBones.RightUpperArm,
                                                HumanBodyBones.Spine, HumanBodyBones.Chest })
            text += " " + bone + " " + Q(m_Animator.GetBoneTransform(bone).localRotation);
        Debug.Log(text);
    }

    void LateUpdate()
    {
        switch (m_Frame)
        {
            case 2: LogClips("1d 0.25"); break;
            case 4: LogClips("1d 0.8"); break;
            case 6: LogClips("1d 1.3"); break;
            case 9: LogClips("2d 0.6 0.3"); break;
            case 12: LogClips("2d -0.2 -0.7"); break;
            case 14:
                // The target: a point the arm can reach, ahead of and below the hand where the
                // upper arm starts.
                m_IKTarget = m_LeftUpperArm.position + new Vector3(-0.25f, -0.2f, 0.2f);
                Debug.Log("DemoHumanoid: ik weight 0 hand " + V(m_LeftHand.position) + " target " + V(m_IKTarget));
                break;
            case 16: Debug.Log("DemoHumanoid: ik weight 1 hand " + V(m_LeftHand.position) + " target " + V(m_IKTarget)); break;
            case 18: Debug.Log("DemoHumanoid: ik weight 0.5 hand " + V(m_LeftHand.position) + " target " + V(m_IKTarget)); break;
            case 20: LogRotations("layer 0"); break;
            case 22: LogRotations("layer 1"); break;
        }
        if (m_Matching)
        {
            float time = m_Animator.GetCurrentAnimatorStateInfo(0).normalizedTime % 1f;
            Debug.Log("DemoHumanoid: matching frame " + m_Frame + " time " + F(time) + " position " + V(transform.position) + " active " +
                      m_Animator.isMatchingTarget);
            ++m_MatchFrames;
            if (!m_Animator.isMatchingTarget || m_MatchFrames > 40)
            {
                m_Matching = false;
                Debug.Log("DemoHumanoid: done");
                Application.Quit();
            }
        }
        if (m_Frame > 120)
            Application.Quit();
    }
}
