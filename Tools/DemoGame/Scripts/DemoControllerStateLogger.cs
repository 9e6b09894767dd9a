using System.Globalization;
using QorvaEngine;
using QorvaEngine.Experimental.Director;

// The StateMachineBehaviour on the demo controller's states "Idle" and "Move" (the
// "-controller-playable" test game): logs each state it enters and leaves, with the layer, and
// whether it was given its Animator, each frame the normalised time of every state it enters or
// updates, and at each update the clips (by AnimatorClipInfo.clip) and weights of the current and
// next state that the Animator's controller playable reports.
public class DemoControllerStateLogger : StateMachineBehaviour
{
    static string Name(AnimatorStateInfo info)
    {
        if (info.shortNameHash == AnimatorControllerPlayable.StringToHash("Idle"))
            return "Idle";
        if (info.shortNameHash == AnimatorControllerPlayable.StringToHash("Move"))
            return "Move";
        return info.shortNameHash.ToString();
    }

    static void Log(string what, Animator animator, AnimatorStateInfo info, int layerIndex)
    {
        Debug.Log("DemoControllerStateLogger: " + what + " " + Name(info) + " layer " + layerIndex + " animator " + (animator != null));
    }

    public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layerIndex)
    {
        Log("enter", animator, info, layerIndex);
        LogTime(info);
    }
    public override void OnStateExit(Animator animator, AnimatorStateInfo info, int layerIndex) { Log("exit", animator, info, layerIndex); }
    // The long form: it is given the controller playable the Animator runs, whose clip queries it logs.
    public void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layerIndex, AnimatorControllerPlayable controller)
    {
        LogTime(info);
        if (controller == null)
            return;
        string text = "DemoControllerClips: " + Name(info) + " frame " + Time.frameCount;
        foreach (AnimatorClipInfo clip in controller.GetCurrentAnimatorClipInfo(layerIndex))
            text += " current " + (clip.clip != null ? clip.clip.name : "null") + " " + clip.weight.ToString("R", CultureInfo.InvariantCulture);
        foreach (AnimatorClipInfo clip in controller.GetNextAnimatorClipInfo(layerIndex))
            text += " next " + (clip.clip != null ? clip.clip.name : "null") + " " + clip.weight.ToString("R", CultureInfo.InvariantCulture);
        Debug.Log(text);
    }

    static void LogTime(AnimatorStateInfo info)
    {
        Debug.Log("DemoControllerStateTime: " + Name(info) + " frame " + Time.frameCount + " time " +
                  info.normalizedTime.ToString("R", CultureInfo.InvariantCulture));
    }
}
