using System.Globalization;
using QorvaEngine;

// Rides on a walking agent of the navigation test game: it gives the game's clock a fixed frame
// rate, sets the agent's destination once that rate holds, logs the planned path's corners once
// the path is ready, the agent's position, path status and link flag every frame, one line
// when the agent has arrived, and ten more frames after it.
public class DemoNavigationWalker : MonoBehaviour
{
    public int walkerId;
    public float targetX;
    public float targetY;
    public float targetZ;
    // The frame of the fixed clock at which the walker enables its agent and sets off; 0: at once.
    public int startFrame;

    NavMeshAgent m_Agent;
    int m_Frame;
    int m_Wait;
    bool m_Started;
    bool m_CornersLogged;
    bool m_Arrived;
    int m_FramesAfterArrival;

    static string F(float v) { return v.ToString("F4", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

    string label { get { return "walker" + walkerId; } }

    void Awake()
    {
        Time.captureFramerate = 30;
        m_Agent = GetComponent<NavMeshAgent>();
        Debug.Log("DemoNavigationWalker " + label + ": agent " + (m_Agent != null ? "found" : "missing"));
    }

    void Update()
    {
        if (m_Agent == null || Time.captureFramerate != 30)
            return;
        if (!m_Started)
        {
            if (++m_Wait < startFrame)
                return;
            m_Started = true;
            if (!m_Agent.enabled)
                m_Agent.enabled = true;
            bool accepted = m_Agent.SetDestination(new Vector3(targetX, targetY, targetZ));
            Debug.Log("DemoNavigationWalker " + label + ": destination " + V(new Vector3(targetX, targetY, targetZ)) + " accepted " + accepted +
                      " on mesh " + m_Agent.isOnNavMesh);
            return;
        }
        // The log ends a few frames after the arrival.
        if (m_Arrived && ++m_FramesAfterArrival > 10)
            return;
        ++m_Frame;
        if (!m_CornersLogged && !m_Agent.pathPending)
        {
            m_CornersLogged = true;
            Vector3[] corners = m_Agent.path.corners;
            string text = "";
            for (int i = 0; i < corners.Length; ++i)
                text += (i > 0 ? " | " : "") + V(corners[i]);
            Debug.Log("DemoNavigationWalker " + label + ": corners " + corners.Length + " " + text);
        }
        Debug.Log("DemoNavigationWalker " + label + ": frame " + m_Frame + " position " + V(transform.position) + " status " +
                  (int)m_Agent.pathStatus + " link " + (m_Agent.isOnOffMeshLink ? 1 : 0));
        if (!m_Arrived && !m_Agent.pathPending && m_Agent.remainingDistance <= 0.01f)
        {
            m_Arrived = true;
            Debug.Log("DemoNavigationWalker " + label + ": arrived at " + V(transform.position) + " after " + m_Frame + " frames");
        }
    }
}
