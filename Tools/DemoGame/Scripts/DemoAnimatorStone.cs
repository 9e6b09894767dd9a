using System.Globalization;
using QorvaEngine;
using QorvaEngine.Experimental.Director;

// On the Animator test game's "Stone" (an Animator without controller): at Start it plays the clip
// of its field through a script graph of one AnimationClipPlayable; the clip holds only constant
// curves (a local position of the child "Pebble"). After every frame's animation it logs the frame
// and the pebble's local position.
public class DemoAnimatorStone : MonoBehaviour
{
    public AnimationClip clip;
    AnimationClipPlayable m_Playable;
    Transform m_Pebble;
    int m_Frame;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Start()
    {
        m_Pebble = transform.Find("Pebble");
        m_Playable = AnimationClipPlayable.Create(clip);
        GetComponent<Animator>().Play(m_Playable);
    }

    // A playable a script creates lives until the script destroys it.
    void OnDestroy()
    {
        if (m_Playable != null && m_Playable.IsValid())
            m_Playable.Destroy();
    }

    void LateUpdate()
    {
        ++m_Frame;
        Vector3 p = m_Pebble.localPosition;
        Debug.Log("DemoAnimatorStone: frame " + m_Frame + " pebble " + R(p.x) + " " + R(p.y) + " " + R(p.z));
    }
}
