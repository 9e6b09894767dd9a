using QorvaEngine;

// The StateMachineBehaviour on the state "Hold" of the Animator test game's "Twin" controller (the
// base of the override controller the Twin plays): logs each entry with the frame count.
public class DemoAnimatorTwinState : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo info, int layerIndex)
    {
        bool hold = info.shortNameHash == Animator.StringToHash("Hold");
        Debug.Log("DemoAnimatorTwinState: enter " + (hold ? "Hold" : info.shortNameHash.ToString()) + " layer " + layerIndex + " count " + Time.frameCount);
    }
}
