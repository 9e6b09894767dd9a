using System.Globalization;
using System.Text;
using QorvaEngine;

// The crowd corner game's script (DemoCrowdCorner.h). On the fixed clock of 30 frames a second it
// spawns two blocks of 9 x 14 agents (radius 0.5, speed 3.5), one at the end of the walkway's arm
// along +x, the other at the end of the arm along +z, each agent bound for the mirror of its start
// across the line x = z, so the blocks swap places through the corner. Logs the agents' radius and
// count once, then every frame each agent's x and z; quits after 450 frames (15 s).
public class DemoCrowdCorner : MonoBehaviour
{
    const int kRows = 9, kColumns = 14, kFrames = 450;
    const float kSpacing = 1.25f, kRadius = 0.5f;
    NavMeshAgent[] m_Agents;
    int m_Frame;

    static string F(float v) { return v.ToString("F3", CultureInfo.InvariantCulture); }

    void Awake() { Time.captureFramerate = 30; }

    void Start()
    {
        m_Agents = new NavMeshAgent[2 * kRows * kColumns];
        int n = 0;
        for (int group = 0; group < 2; ++group)
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column)
                {
                    // Along the arm: 24 .. 40.25; across it: 1 .. 11.
                    float along = 24.0f + kSpacing * column, across = 1.0f + kSpacing * row;
                    Vector3 start = group == 0 ? new Vector3(along, 0, across) : new Vector3(across, 0, along);
                    var unit = new GameObject("Unit" + n);
                    unit.transform.position = start;
                    NavMeshAgent agent = unit.AddComponent<NavMeshAgent>();
                    agent.radius = kRadius;
                    agent.height = 2.0f;
                    agent.speed = 3.5f;
                    agent.acceleration = 8.0f;
                    bool accepted = agent.SetDestination(new Vector3(start.z, 0, start.x));
                    if (!accepted)
                        Debug.Log("DemoCrowd: unit " + n + " refused its destination");
                    m_Agents[n++] = agent;
                }
        Debug.Log("DemoCrowd: units " + n + " radius " + F(kRadius));
    }

    void LateUpdate()
    {
        if (m_Agents == null)
            return;
        ++m_Frame;
        var line = new StringBuilder("DemoCrowd: frame ");
        line.Append(m_Frame);
        foreach (NavMeshAgent agent in m_Agents)
        {
            Vector3 p = agent.transform.position;
            line.Append(' ').Append(F(p.x)).Append(' ').Append(F(p.z));
        }
        Debug.Log(line.ToString());
        if (m_Frame == kFrames)
        {
            Debug.Log("DemoCrowd: done");
            Application.Quit();
        }
    }
}
