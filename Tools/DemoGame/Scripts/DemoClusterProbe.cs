using System;
using QorvaEngine;

// Rides on the cluster test game's probe object. At start it logs the node's role and checks the
// bindings; every frame it logs the frame count, the bits of Time.time and of a Random.value, and
// the inputs, and then (on the master only) sets the custom input and the added one, which reach
// the slaves with the next frame's state. Given "-cluster-probe-hold <frame>", the master stops in
// that frame's Update (for at most a minute), so no later frame's state goes out: a test can end the
// master there while its slave waits for the next frame, however late the test looks.
public class DemoClusterProbe : MonoBehaviour
{
    bool m_ReportedConnection;
    int m_HoldFrame = -1;

    static string Bits(float value)
    {
        return BitConverter.ToInt32(BitConverter.GetBytes(value), 0).ToString("x8");
    }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == "-cluster-probe-hold")
                int.TryParse(args[i + 1], out m_HoldFrame);
        Debug.Log("DemoClusterProbe: node master " + ClusterNetwork.isMasterOfCluster + " disconnected " + ClusterNetwork.isDisconnected +
                  " index " + ClusterNetwork.nodeIndex);
        bool added = ClusterInput.AddInput("added", "", "", 0, ClusterInputType.CustomProvidedInput);
        bool again = ClusterInput.AddInput("added", "", "", 0, ClusterInputType.CustomProvidedInput);
        bool editSaved = ClusterInput.EditInput("custom", "", "", 0, ClusterInputType.Axis);
        bool editAdded = ClusterInput.EditInput("added", "", "", 0, ClusterInputType.CustomProvidedInput);
        // An axis input is not set by scripts.
        float before = ClusterInput.GetAxis("wand");
        ClusterInput.SetAxis("wand", 42.0f);
        Debug.Log("DemoClusterProbe: bindings added " + added + " again " + again + " edit saved " + editSaved + " edit added " + editAdded +
                  " axis set " + (ClusterInput.GetAxis("wand") == before) + " missing " + ClusterInput.GetAxis("none") + " " +
                  ClusterInput.GetButton("none") + " " + ClusterInput.GetTrackerRotation("none").w);
    }

    void Update()
    {
        float random = QorvaEngine.Random.value;
        Debug.Log("DemoClusterProbe: frame " + Time.frameCount + " time " + Bits(Time.time) + " random " + Bits(random) + " custom " +
                  Bits(ClusterInput.GetAxis("custom")) + " wand " + Bits(ClusterInput.GetAxis("wand")) + " added " +
                  Bits(ClusterInput.GetTrackerPosition("added").x));
        // Only the master reads the device.
        if (!m_ReportedConnection && ClusterInput.CheckConnectionToServer("wand"))
        {
            m_ReportedConnection = true;
            Debug.Log("DemoClusterProbe: wand connected at frame " + Time.frameCount);
        }
        if (ClusterNetwork.isMasterOfCluster)
        {
            ClusterInput.SetAxis("custom", Time.frameCount * 0.25f);
            ClusterInput.SetTrackerPosition("added", new Vector3(Time.frameCount, 0, 0));
            if (Time.frameCount == m_HoldFrame)
            {
                Debug.Log("DemoClusterProbe: holding at frame " + Time.frameCount);
                System.Threading.Thread.Sleep(60000);
            }
        }
    }
}
