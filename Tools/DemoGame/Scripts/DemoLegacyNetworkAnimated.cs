using QorvaEngine;

// Rides on the legacy-network test game's animated object, whose network view (scene id 2) observes
// its Animation. The server holds the state "Sway" at a pose of its choosing (enabled, weight 0.75,
// time 1.25, speed 0 so that its time stays); each client holds its own copy still too and logs every
// state that arrives for it.
public class DemoLegacyNetworkAnimated : MonoBehaviour
{
    public static bool received;
    Animation m_Animation;
    bool m_Set;
    string m_Last = "";

    void Start()
    {
        m_Animation = GetComponent<Animation>();
        m_Animation["Sway"].speed = 0.0f;
    }

    void Update()
    {
        AnimationState state = m_Animation["Sway"];
        if (Network.isServer)
        {
            if (!m_Set)
            {
                m_Set = true;
                state.enabled = true;
                state.weight = 0.75f;
                state.time = 1.25f;
                Debug.Log("DemoLegacyNetworkAnimated: set " + Describe(state));
            }
            return;
        }
        if (!Network.isClient)
            return;
        string now = Describe(state);
        if (now != m_Last)
        {
            m_Last = now;
            Debug.Log("DemoLegacyNetworkAnimated: received " + now);
            received = received || (state.enabled && state.weight == 0.75f && state.time == 1.25f);
        }
    }

    static string Describe(AnimationState state)
    {
        return "enabled " + state.enabled + " weight " + state.weight.ToString("R") + " time " + state.time.ToString("R");
    }
}
