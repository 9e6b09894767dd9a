using QorvaEngine;

// The legacy-network test game's prefab, made on every machine by the server's Network.Instantiate.
// Its network view observes its transform: the server's copy steps along x ten times, a tenth of a
// second apart, and logs each position; the other machines' copies log each position they receive.
public class DemoLegacyNetworkMover : MonoBehaviour
{
    public static bool finished;
    // While set, the copy a Network.Instantiate makes on this machine destroys itself in its
    // OnNetworkInstantiate.
    public static bool vanishOnInstantiate;
    const int kSteps = 10;
    int m_Step;
    // Set on a copy of the server's own that its view observes: packing its state destroys it.
    public bool vanishWhenSerialized;
    float m_Next;
    float m_Last = -1.0f;

    // Called on a copy of the server's own: the object goes while the call runs.
    [RPC]
    void Vanish()
    {
        Debug.Log("DemoLegacyNetworkMover: vanishing");
        DestroyImmediate(gameObject);
    }

    void OnNetworkInstantiate(NetworkMessageInfo info)
    {
        if (vanishOnInstantiate)
        {
            Debug.Log("DemoLegacyNetworkMover: vanishing as it is instantiated");
            DestroyImmediate(gameObject);
            return;
        }
        Debug.Log("DemoLegacyNetworkMover: instantiated by player " + info.sender + " mine " + networkView.isMine + " view " + networkView.viewID);
    }

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        if (!vanishWhenSerialized)
            return;
        Debug.Log("DemoLegacyNetworkMover: vanishing while its state is packed");
        DestroyImmediate(gameObject);
    }

    void Update()
    {
        if (vanishWhenSerialized)
            return;
        float x = transform.position.x;
        if (networkView.isMine)
        {
            if (m_Step < kSteps && Time.realtimeSinceStartup >= m_Next)
            {
                ++m_Step;
                m_Next = Time.realtimeSinceStartup + 0.1f;
                transform.position = new Vector3(m_Step * 0.25f, 1.0f, 2.0f);
                Debug.Log("DemoLegacyNetworkMover: at " + transform.position.x.ToString("R") + " " + transform.position.y.ToString("R"));
            }
            return;
        }
        if (x != m_Last)
        {
            m_Last = x;
            Debug.Log("DemoLegacyNetworkMover: received " + x.ToString("R") + " " + transform.position.y.ToString("R"));
            if (x == kSteps * 0.25f)
                finished = true;
        }
    }
}
