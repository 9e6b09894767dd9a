using System.Globalization;
using QorvaEngine;

// Rides on the agent of the navigation test game whose straight way a standing carving box blocks:
// on the fixed clock it sets the agent's destination once the box has been carved into the mesh,
// logs every frame the agent's position, the corners of a path from its start to its destination
// and a raycast across the box, disables the box at a given frame and logs a few frames more.
public class DemoNavigationCarving : MonoBehaviour
{
    public float targetX;
    public float targetZ;
    public int startFrame = 3;
    public int disableFrame = 90;
    public int lastFrame = 95;

    NavMeshAgent m_Agent;
    NavMeshObstacle m_Box;
    Vector3 m_Start;
    int m_Frame;

    static string F(float v) { return v.ToString("F4", CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

    void Awake()
    {
        Time.captureFramerate = 30;
        m_Agent = GetComponent<NavMeshAgent>();
        foreach (NavMeshObstacle o in FindObjectsOfType<NavMeshObstacle>())
            if (o.carving)
                m_Box = o;
        m_Start = transform.position;
        Debug.Log("DemoNavigationCarving: box " + (m_Box != null ? "found" : "missing"));
    }

    void Update()
    {
        if (m_Agent == null || m_Box == null || Time.captureFramerate != 30 || m_Frame > lastFrame)
            return;
        ++m_Frame;
        Vector3 target = new Vector3(targetX, 0, targetZ);
        if (m_Frame == startFrame)
            m_Agent.SetDestination(target);
        if (m_Frame == disableFrame)
        {
            m_Box.enabled = false;
            Debug.Log("DemoNavigationCarving: box disabled at frame " + m_Frame);
        }
        NavMeshPath path = new NavMeshPath();
        NavMesh.CalculatePath(m_Start, target, NavMesh.AllAreas, path);
        Vector3[] corners = path.corners;
        string text = "";
        for (int i = 0; i < corners.Length; ++i)
            text += (i > 0 ? " | " : "") + V(corners[i]);
        NavMeshHit hit;
        bool blocked = NavMesh.Raycast(m_Start, target, out hit, NavMesh.AllAreas);
        Debug.Log("DemoNavigationCarving: frame " + m_Frame + " position " + V(transform.position) + " ray " + (blocked ? 1 : 0) + " corners " +
                  corners.Length + " " + text);
    }
}
