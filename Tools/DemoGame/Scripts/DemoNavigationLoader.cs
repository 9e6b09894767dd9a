using QorvaEngine;
using QorvaEngine.SceneManagement;

// Rides on each scene of the navigation test game: after a few frames it loads the next scene
// (additively or alone), so that every scene's navigation data reaches the navigation manager in
// turn; the last scene's loader quits the game instead.
public class DemoNavigationLoader : MonoBehaviour
{
    public int nextLevel = -1;
    public int additive = 0;
    public int waitFrames = 3;

    int m_Frame;
    bool m_Done;

    void Start() { Debug.Log("DemoNavigationLoader: next " + nextLevel + (additive != 0 ? " additive" : " single")); }

    void Update()
    {
        if (m_Done || ++m_Frame < waitFrames)
            return;
        m_Done = true;
        if (nextLevel < 0)
            Application.Quit();
        else
            SceneManager.LoadScene(nextLevel, additive != 0 ? LoadSceneMode.Additive : LoadSceneMode.Single);
    }
}
