using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Experimental.Director;

// Script playables of the director checks: which of the five callbacks each class defines decides
// what the director calls.
public class DirectorOnlyProcess : Playable
{
    public static int processed;
    public void ProcessFrame(FrameData frame, object data) { ++processed; }
}

public class DirectorNoCallbacks : Playable
{
}

public class DirectorRecorder : ScriptPlayable
{
    public static StringBuilder log = new StringBuilder();
    public string label = "?";
    public void OnSetTime(float time) { log.Append(label).Append(" time ").Append(time.ToString("R", CultureInfo.InvariantCulture)).Append(';'); }
    public void OnSetPlayState(PlayState state) { log.Append(label).Append(" state ").Append((int)state).Append(';'); }
}

public class DirectorCallbackBase : ScriptPlayable
{
    public static int prepared;
    public void PrepareFrame(FrameData frame) { ++prepared; }
}

public class DirectorGenericNode<T> : DirectorCallbackBase
{
}

public class DirectorThrowingNode : ScriptPlayable
{
    public void PrepareFrame(FrameData frame) { throw new InvalidOperationException("prepare failed on purpose"); }
}

public class DirectorCountingNode : ScriptPlayable
{
    public static int prepared;
    public static int lastUpdateId = -1;
    public static float lastTime = -1;
    public void PrepareFrame(FrameData frame)
    {
        ++prepared;
        lastUpdateId = frame.updateId;
        lastTime = frame.time;
    }
}

public class DirectorDestroyNode : ScriptPlayable
{
    public static int destroyed;
    public void OnDestroy() { ++destroyed; }
}

// Checks of the director and playable bindings; one answer a line.
public static partial class BindingChecks
{
    static string F(double v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    // SetTime and SetPlayState: a class with callbacks but no OnSetTime stops at its node, one
    // without callbacks (and a mixer without script) forwards to every input.
    public static string DirectorTimeForwarding()
    {
        var sb = new StringBuilder();
        DirectorRecorder.log.Length = 0;
        var a = Playable.Create<DirectorRecorder>();
        a.label = "a";
        var only = Playable.Create<DirectorOnlyProcess>();
        Playable.Connect(a, only);
        only.time = 3;
        only.state = PlayState.Paused;
        sb.Append("only-process [").Append(DirectorRecorder.log).Append("] state ").Append((int)a.state).Append('\n');
        DirectorRecorder.log.Length = 0;
        var b = Playable.Create<DirectorRecorder>();
        b.label = "b";
        var none = Playable.Create<DirectorNoCallbacks>();
        Playable.Connect(b, none);
        none.time = 4.5;
        none.state = PlayState.Paused;
        sb.Append("no-callbacks [").Append(DirectorRecorder.log).Append("]\n");
        DirectorRecorder.log.Length = 0;
        var c = Playable.Create<DirectorRecorder>();
        c.label = "c";
        var mixer = GenericMixerPlayable.Create();
        Playable.Connect(c, mixer);
        mixer.time = 2;
        sb.Append("mixer [").Append(DirectorRecorder.log).Append("] mixer time ").Append(F(mixer.time)).Append('\n');
        only.Destroy();
        none.Destroy();
        mixer.Destroy();
        sb.Append("destroyed ").Append(a.IsValid()).Append(' ').Append(b.IsValid()).Append(' ').Append(c.IsValid()).Append('\n');
        return sb.ToString();
    }

    public static object DirectorGenericIntNode() { return Playable.Create<DirectorGenericNode<int>>(); }
    public static object DirectorGenericStringNode() { return Playable.Create<DirectorGenericNode<string>>(); }
    public static string DirectorCallbackCounts()
    {
        return "base " + DirectorCallbackBase.prepared + " counting " + DirectorCountingNode.prepared + " update " +
               DirectorCountingNode.lastUpdateId + " time " + F(DirectorCountingNode.lastTime) + " destroyed " + DirectorDestroyNode.destroyed;
    }

    // A mixer over a node whose PrepareFrame throws and a node that counts its calls.
    public static object DirectorThrowingGraph()
    {
        var mixer = GenericMixerPlayable.Create();
        Playable.Connect(Playable.Create<DirectorThrowingNode>(), mixer);
        Playable.Connect(Playable.Create<DirectorCountingNode>(), mixer);
        return mixer;
    }

    public static object DirectorDestroyGraph()
    {
        var mixer = GenericMixerPlayable.Create();
        Playable.Connect(Playable.Create<DirectorDestroyNode>(), mixer);
        return mixer;
    }

    public static void DirectorDestroy(object playable) { ((Playable)playable).Destroy(); }

    // What the bindings answer and raise, from script.
    public static string DirectorBindingAnswers()
    {
        var sb = new StringBuilder();
        var mixer = GenericMixerPlayable.Create();
        sb.Append("new valid ").Append(mixer.IsValid()).Append(" canChangeInputs ").Append(mixer.canChangeInputs)
          .Append(" canSetWeights ").Append(mixer.canSetWeights).Append(" canDestroy ").Append(mixer.canDestroy)
          .Append(" inputs ").Append(mixer.inputCount).Append(" outputs ").Append(mixer.outputCount).Append(" state ").Append(mixer.state)
          .Append(" duration ").Append(F(mixer.duration)).Append(" time ").Append(F(mixer.time)).Append('\n');
        mixer.duration = 2.5;
        sb.Append("duration ").Append(F(mixer.duration)).Append('\n');
        var neverMade = new DirectorNoCallbacks();
        sb.Append("never created valid ").Append(neverMade.IsValid()).Append(' ')
          .Append(Outcome(() => { int n = neverMade.inputCount; })).Append('\n');
        sb.Append("null source ").Append(Playable.Connect(null, mixer)).Append(" inputs ").Append(mixer.inputCount)
          .Append(" weight ").Append(F(mixer.GetInputWeight(0))).Append(" input null ").Append(mixer.GetInput(0) == null).Append('\n');
        sb.Append("weight -1 ").Append(F(mixer.GetInputWeight(-1))).Append(" weight 5 ").Append(F(mixer.GetInputWeight(5))).Append('\n');
        mixer.SetInputWeight(0, 0.25f);
        mixer.SetInputWeight(0, -0.5f);
        sb.Append("negative refused ").Append(F(mixer.GetInputWeight(0))).Append('\n');
        var node = Playable.Create<DirectorNoCallbacks>();
        sb.Append("connect ").Append(Playable.Connect(node, mixer)).Append(" inputs ").Append(mixer.inputCount)
          .Append(" output is the mixer ").Append(mixer.IsSameNode(node.GetOutput(0))).Append('\n');
        mixer.SetInputWeight(node, 0.5f);
        sb.Append("weight by input ").Append(F(mixer.GetInputWeight(1))).Append('\n');
        DirectorNoCallbacks cast = Playables.CastTo<DirectorNoCallbacks>(node);
        sb.Append("cast same node ").Append(cast.IsSameNode(node)).Append(" new object ").Append(!ReferenceEquals(cast, node))
          .Append(" type ").Append(Playables.GetTypeOf(node).Name).Append(" mixer type ").Append(Playables.GetTypeOf(mixer).Name).Append('\n');
        sb.Append("cast to base ").Append(Outcome(() => Playables.CastTo<Playable>(node))).Append('\n');
        sb.Append("cast to other ").Append(Outcome(() => Playables.CastTo<DirectorOnlyProcess>(node))).Append('\n');
        sb.Append("input by index ").Append(node.IsSameNode(mixer.GetInput(1))).Append('\n');
        Playable.Disconnect(mixer, 1);
        sb.Append("disconnected inputs ").Append(mixer.inputCount).Append(" input null ").Append(mixer.GetInput(1) == null)
          .Append(" weight ").Append(F(mixer.GetInputWeight(1))).Append(" node output null ").Append(node.GetOutput(0) == null).Append('\n');
        var player = (DirectorPlayer)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(DirectorPlayer));
        node.Destroy();
        sb.Append("destroyed valid ").Append(node.IsValid()).Append(' ').Append(Outcome(() => { int n = node.inputCount; })).Append('\n');
        sb.Append("destroyed as argument ").Append(Outcome(() => mixer.SetInputWeight(node, 1f))).Append('\n');
        sb.Append("never created as argument ").Append(Outcome(() => mixer.SetInputWeight(new DirectorNoCallbacks(), 1f))).Append('\n');
        MethodInfo castTo = typeof(Playables).GetMethod("CastToInternal", BindingFlags.NonPublic | BindingFlags.Static);
        sb.Append("cast of no node ").Append(Outcome(() => {
            try { castTo.Invoke(null, new object[] {typeof(Playable), IntPtr.Zero, 11}); }
            catch (TargetInvocationException e) { throw e.InnerException; }
        })).Append('\n');
        sb.Append("destroyed cast null ").Append(Playables.CastTo<DirectorNoCallbacks>(node) == null).Append('\n');
        sb.Append("play destroyed ").Append(Outcome(() => player.Play(node))).Append('\n');
        sb.Append("play on a destroyed player ").Append(Outcome(() => player.Play(mixer))).Append('\n');
        sb.Append("player stop ").Append(Outcome(() => player.Stop())).Append('\n');
        var branch = Playable.Create<DirectorNoCallbacks>();
        var leaf = Playable.Create<DirectorNoCallbacks>();
        Playable.Connect(leaf, branch);
        Playable.Connect(branch, mixer);
        Playables.SetDeleteOnDisconnect(branch, true);
        Playable.Disconnect(mixer, 2);
        sb.Append("delete on disconnect ").Append(branch.IsValid()).Append(' ').Append(leaf.IsValid()).Append(' ')
          .Append(Outcome(() => { int n = leaf.inputCount; })).Append('\n');
        MethodInfo create = typeof(Playable).GetMethod("InternalCreate", BindingFlags.NonPublic | BindingFlags.Static);
        sb.Append("create null type ").Append(Outcome(() => {
            try { create.Invoke(null, new object[] {null}); }
            catch (TargetInvocationException e) { throw e.InnerException; }
        })).Append('\n');
        mixer.Destroy();
        sb.Append("mixer destroyed ").Append(mixer.IsValid()).Append('\n');
        return sb.ToString();
    }

    // A node whose restriction bits the test sets natively.
    public static object DirectorRestrictable()
    {
        var mixer = GenericMixerPlayable.Create();
        Playable.Connect(Playable.Create<DirectorNoCallbacks>(), mixer);
        return mixer;
    }

    public static string DirectorRestrictedAnswers(object target)
    {
        var mixer = (Playable)target;
        var sb = new StringBuilder();
        sb.Append("can ").Append(mixer.canChangeInputs).Append(' ').Append(mixer.canSetWeights).Append(' ').Append(mixer.canDestroy).Append('\n');
        mixer.SetInputWeight(0, 0.5f);
        sb.Append("weight ").Append(F(mixer.GetInputWeight(0))).Append('\n');
        Playable input = mixer.GetInput(0);
        mixer.SetInputWeight(input, 0.25f);  // by input: the restriction is not consulted
        sb.Append("weight by input ").Append(F(mixer.GetInputWeight(0))).Append('\n');
        var other = Playable.Create<DirectorNoCallbacks>();
        sb.Append("connect ").Append(Playable.Connect(other, mixer)).Append(" inputs ").Append(mixer.inputCount).Append('\n');
        Playable.Disconnect(mixer, 0);
        sb.Append("disconnect kept ").Append(mixer.GetInput(0) != null).Append('\n');
        mixer.Destroy();
        sb.Append("destroy kept ").Append(mixer.IsValid()).Append('\n');
        other.Destroy();
        return sb.ToString();
    }

    public static string DirectorMotionAnswers(object motionObject)
    {
        var motion = (Motion)motionObject;
        var sb = new StringBuilder();
        Vector3 speed = motion.averageSpeed;
        sb.Append("duration ").Append(F(motion.averageDuration)).Append(" angular ").Append(F(motion.averageAngularSpeed))
          .Append(" speed ").Append(F(speed.x)).Append(' ').Append(F(speed.y)).Append(' ').Append(F(speed.z))
          .Append(" apparent ").Append(F(motion.apparentSpeed)).Append(" human ").Append(motion.isHumanMotion)
          .Append(" looping ").Append(motion.isLooping).Append(" legacy ").Append(motion.legacy)
          .Append(" retargetable ").Append(motion.ValidateIfRetargetable(true)).Append(" animator ").Append(motion.isAnimatorMotion);
        return sb.ToString();
    }
}
