using System;
using QorvaEngine;
using QorvaEngine.Experimental.Director;

// The demo's script playable: it says when the director lets go of it.
public class DemoPlayableNode : ScriptPlayable
{
    public void OnDestroy()
    {
        Debug.Log("DemoPlayables: OnDestroy of the script playable, frame " + Time.frameCount);
    }
}

// With "-playables": in the first Update builds a script playable under a GenericMixerPlayable,
// logs the mixer's inputs and weights and whether the node can be destroyed, and destroys it (the
// director calls its OnDestroy when its next stage frees it); in the next Update it destroys the
// mixer and says so. Without the option it does nothing.
public class DemoPlayables : MonoBehaviour
{
    bool m_Enabled;
    int m_Updates;
    GenericMixerPlayable m_Mixer;

    void Awake()
    {
        m_Enabled = Array.IndexOf(Environment.GetCommandLineArgs(), "-playables") >= 0;
    }

    void Update()
    {
        if (!m_Enabled || m_Updates > 1)
            return;
        ++m_Updates;
        Debug.Log("DemoPlayables: Update " + m_Updates + ", frame " + Time.frameCount);
        if (m_Updates == 1)
        {
            m_Mixer = GenericMixerPlayable.Create();
            DemoPlayableNode node = Playable.Create<DemoPlayableNode>();
            bool connected = Playable.Connect(node, m_Mixer);
            m_Mixer.SetInputWeight(0, 0.75f);
            Debug.Log("DemoPlayables: connected " + connected + ", mixer inputs " + m_Mixer.inputCount + ", weight " +
                      m_Mixer.GetInputWeight(0).ToString("R", System.Globalization.CultureInfo.InvariantCulture) +
                      ", input is the node " + node.IsSameNode(m_Mixer.GetInput(0)) + ", node canDestroy " + node.canDestroy);
            node.Destroy();
            Debug.Log("DemoPlayables: destroyed the script playable, valid " + node.IsValid() + ", mixer input " +
                      (m_Mixer.GetInput(0) == null ? "empty" : "still set") + ", weight " +
                      m_Mixer.GetInputWeight(0).ToString("R", System.Globalization.CultureInfo.InvariantCulture));
        }
        else
        {
            m_Mixer.Destroy();
            Debug.Log("DemoPlayables: destroyed the mixer, valid " + m_Mixer.IsValid());
        }
    }
}
