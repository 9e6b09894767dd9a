using QorvaEngine;

// The legacy-network probe object's second script: it declares the probe's Echo call too, so that
// one call reaches both scripts.
public class DemoLegacyNetworkEcho : MonoBehaviour
{
    [RPC]
    void Echo(int value) { Debug.Log("DemoLegacyNetworkEcho: Echo " + value); }
}
