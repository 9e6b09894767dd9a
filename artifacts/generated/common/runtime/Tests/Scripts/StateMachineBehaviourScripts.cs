using QorvaEngine;
using QorvaEngine.Experimental.Director;

// State machine behaviours whose message methods the script cache keeps or refuses.
public class SmbThree : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
}

public class SmbFour : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex, AnimatorControllerPlayable controller) {}
    public void OnStateMachineEnter(Animator animator, int hash, AnimatorControllerPlayable controller) {}
}

public class SmbObjects : StateMachineBehaviour
{
    public void OnStateExit(object animator, object stateInfo, object layerIndex) {}
    public void OnStateMachineExit(object animator, object hash) {}
}

public class SmbWrongType : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, float layerIndex) {}
}

public class SmbNoParameters : StateMachineBehaviour
{
    public void OnStateEnter() {}
    public void OnStateMachineExit() {}
}

public class SmbUpdateFirstFits : StateMachineBehaviour
{
    public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
    public void OnStateUpdate(float weight) {}
}

public class SmbUpdateFirstWrong : StateMachineBehaviour
{
    public void OnStateUpdate(float weight) {}
    public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
}

public class SmbBase : StateMachineBehaviour
{
    public override void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) {}
}

public class SmbDerived : SmbBase
{
}

public class SmbNone : StateMachineBehaviour
{
}

public class NotABehaviour : ScriptableObject
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, float layerIndex) {}
}
