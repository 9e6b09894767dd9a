using System;
using System.Text;
using QorvaEngine;
using QorvaEngine.Experimental.Director;

// Behaviours that write each message they receive into one log the hosted dispatch tests read.
public static class SmbDispatchLog
{
    static StringBuilder s_Log = new StringBuilder();

    public static void Add(string text) { s_Log.Append(text).Append(';'); }

    public static string Take()
    {
        string text = s_Log.ToString();
        s_Log.Length = 0;
        return text;
    }

    // What a controller playable answers about layer 0's clips and transition.
    public static string Clips(AnimatorControllerPlayable playable)
    {
        StringBuilder text = new StringBuilder();
        foreach (AnimatorClipInfo clip in playable.GetCurrentAnimatorClipInfo(0))
            text.Append("current ").Append(clip.clipInstanceId).Append(' ').Append(clip.weight.ToString("0.####")).Append(';');
        foreach (AnimatorClipInfo clip in playable.GetNextAnimatorClipInfo(0))
            text.Append("next ").Append(clip.clipInstanceId).Append(' ').Append(clip.weight.ToString("0.####")).Append(';');
        AnimatorTransitionInfo transition = playable.GetAnimatorTransitionInfo(0);
        text.Append("transition ").Append(playable.IsInTransition(0)).Append(' ').Append((uint)transition.fullPathHash).Append(' ')
            .Append(transition.normalizedTime.ToString("R")).Append(' ').Append(transition.anyState);
        return text.ToString();
    }

    public static string State(string what, AnimatorStateInfo info, int layer)
    {
        return what + " " + (uint)info.fullPathHash + " " + layer + " t" + info.normalizedTime.ToString("R");
    }
}

// The three- and two-parameter forms.
public class SmbLogShort : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { SmbDispatchLog.Add(SmbDispatchLog.State("short enter", info, layer)); }
    public override void OnStateExit(Animator animator, AnimatorStateInfo info, int layer) { SmbDispatchLog.Add(SmbDispatchLog.State("short exit", info, layer)); }
    public override void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer) { SmbDispatchLog.Add(SmbDispatchLog.State("short update", info, layer)); }
    public override void OnStateMove(Animator animator, AnimatorStateInfo info, int layer) { SmbDispatchLog.Add(SmbDispatchLog.State("short move", info, layer)); }
    public override void OnStateIK(Animator animator, AnimatorStateInfo info, int layer) { SmbDispatchLog.Add(SmbDispatchLog.State("short ik", info, layer)); }
    public override void OnStateMachineEnter(Animator animator, int hash) { SmbDispatchLog.Add("short machine enter " + (uint)hash); }
    public override void OnStateMachineExit(Animator animator, int hash) { SmbDispatchLog.Add("short machine exit " + (uint)hash); }
}

// The forms with the controller playable last: they say how many layers it has.
public class SmbLogLong : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer, AnimatorControllerPlayable controller)
    {
        SmbDispatchLog.Add(SmbDispatchLog.State("long enter", info, layer) + " layers " + (controller != null ? controller.layerCount : -1));
    }
    public void OnStateMachineEnter(Animator animator, int hash, AnimatorControllerPlayable controller)
    {
        SmbDispatchLog.Add("long machine enter " + (uint)hash + " layers " + (controller != null ? controller.layerCount : -1));
    }
}

// Kept without parameters: called with none.
public class SmbLogBare : StateMachineBehaviour
{
    public void OnStateEnter() { SmbDispatchLog.Add("bare enter"); }
}

// Destroys the controller playable from inside its message.
public class SmbDestroyController : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer, AnimatorControllerPlayable controller)
    {
        SmbDispatchLog.Add("destroying");
        controller.Destroy();
    }
}

public class SmbThrow : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer)
    {
        SmbDispatchLog.Add("throwing");
        throw new InvalidOperationException("behaviour failed");
    }
}

[SharedBetweenAnimators]
public class SmbShared : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { SmbDispatchLog.Add("shared enter"); }
}
