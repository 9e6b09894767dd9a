using System.Globalization;
using QorvaEngine;

// Moves a NavMeshObstacle of the navigation test game at a constant velocity on the game's fixed
// clock: frame k (counted once the 30 frames a second hold) puts it at start + velocity * k / 30
// and hands the agents its velocity; after moveFrames it stands still. It logs its position
// every frame until a while after it has stopped.
public class DemoNavigationObstacle : MonoBehaviour
{
    public float startX;
    public float startZ;
    public float velocityX;
    public float velocityZ;
    public int moveFrames;

    NavMeshObstacle m_Obstacle;
    int m_Frame = -1;

    static string F(float v) { return v.ToString("F4", CultureInfo.InvariantCulture); }

    void Awake()
    {
        Time.captureFramerate = 30;
        m_Obstacle = GetComponent<NavMeshObstacle>();
        Debug.Log("DemoNavigationObstacle: obstacle " + (m_Obstacle != null ? "found" : "missing"));
    }

    void Update()
    {
        if (m_Obstacle == null || Time.captureFramerate != 30 || m_Frame > moveFrames + 30)
            return;
        ++m_Frame;
        int k = m_Frame < moveFrames ? m_Frame : moveFrames;
        Vector3 position = new Vector3(startX + velocityX * k / 30.0f, 0.0f, startZ + velocityZ * k / 30.0f);
        transform.position = position;
        m_Obstacle.velocity = m_Frame < moveFrames ? new Vector3(velocityX, 0.0f, velocityZ) : Vector3.zero;
        Debug.Log("DemoNavigationObstacle: frame " + m_Frame + " position " + F(position.x) + " " + F(position.y) + " " + F(position.z));
    }
}
