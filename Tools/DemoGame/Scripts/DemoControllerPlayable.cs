using System;
using System.Globalization;
using QorvaEngine;
using QorvaEngine.Experimental.Director;

// With "-controller-playable": in the first Update creates an AnimatorControllerPlayable on the
// serialized controller and logs its layers, its parameters (name, type, default), whether it has
// the state "Idle", "Speed" set and read back, the missing "Nope" (the player logs that it does not
// exist), then an AnimationClipPlayable on the serialized clip with its duration before and after a
// refused change; both playables are destroyed. It also makes each frame a tenth of a second, so
// the Animator playing the same controller passes its states at fixed frames, and logs after each
// frame's animation the local pose of the "Cube" that Animator moves. Without the option it does
// nothing.
public class DemoControllerPlayable : MonoBehaviour
{
    public RuntimeAnimatorController controller;
    public AnimationClip clip;
    public Transform cube;
    bool m_Done;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static void Log(string text) { Debug.Log("DemoControllerPlayable: " + text); }

    static bool Enabled() { return Array.IndexOf(Environment.GetCommandLineArgs(), "-controller-playable") >= 0; }

    void Awake()
    {
        if (Enabled())
            Time.captureFramerate = 10;
    }

    void Update()
    {
        if (m_Done || !Enabled())
            return;
        m_Done = true;
        AnimatorControllerPlayable playable = AnimatorControllerPlayable.Create(controller);
        Log("layers " + playable.layerCount + " '" + playable.GetLayerName(0) + "'");
        AnimatorControllerParameter[] parameters = playable.parameters;
        Log("parameters " + parameters.Length);
        foreach (AnimatorControllerParameter p in parameters)
            Log("parameter " + p.name + " " + p.type + " " + p.defaultFloat.ToString("R") + " " + p.defaultInt + " " + p.defaultBool);
        Log("HasState Idle " + playable.HasState(0, AnimatorControllerPlayable.StringToHash("Idle")));
        playable.SetFloat("Speed", 2.5f);
        Log("Speed " + playable.GetFloat("Speed").ToString("R"));
        Log("Nope " + playable.GetFloat("Nope").ToString("R"));
        AnimationClipPlayable clipPlayable = AnimationClipPlayable.Create(clip);
        Log("clip " + clipPlayable.clip.name + " duration " + clipPlayable.duration.ToString("R"));
        clipPlayable.duration = 5.0;
        Log("duration after set " + clipPlayable.duration.ToString("R"));
        clipPlayable.Destroy();
        playable.Destroy();
    }

    void LateUpdate()
    {
        if (!Enabled() || cube == null)
            return;
        Vector3 p = cube.localPosition, s = cube.localScale;
        Quaternion q = cube.localRotation;
        Debug.Log("DemoControllerPose: frame " + Time.frameCount + " position " + R(p.x) + " " + R(p.y) + " " + R(p.z) + " rotation " + R(q.x) +
                  " " + R(q.y) + " " + R(q.z) + " " + R(q.w) + " scale " + R(s.x) + " " + R(s.y) + " " + R(s.z));
    }
}
