using System.Globalization;
using QorvaEngine;

// The terrain navigation game's walker: sends its agent across the mesh's quad and logs, every
// frame, where the agent stands (its game object's position, which the agent writes).
public class DemoTerrainNavigation : MonoBehaviour
{
    int m_Frame;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Start()
    {
        NavMeshAgent agent = GetComponent<NavMeshAgent>();
        bool sent = agent.SetDestination(new Vector3(29.0f, 8.2f, 28.5f));
        Debug.Log("DemoTerrainNavigation: destination " + sent);
    }

    void Update()
    {
        ++m_Frame;
        Vector3 p = transform.position;
        Debug.Log("DemoTerrainNavigation: frame " + m_Frame + " position " + R(p.x) + " " + R(p.y) + " " + R(p.z));
    }
}
