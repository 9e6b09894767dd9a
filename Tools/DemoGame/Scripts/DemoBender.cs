using QorvaEngine;

// On the bent strip's joint bone: turns it about its own z axis by degreesPerSecond × Time.deltaTime
// every frame, so the strip's skinned mesh renderer bends further each frame (the player skins it
// again every frame). It keeps to the spinner's clock: with a fixed frame rate frame N shows a
// known bend, and when the spinner stops turning after a frame ("-spin-frames N") so does the bone.
public class DemoBender : MonoBehaviour
{
    public float degreesPerSecond;

    int m_Frame;

    void Update()
    {
        if (DemoSpinner.LastTurningFrame > 0 && m_Frame >= DemoSpinner.LastTurningFrame)
            return;
        transform.Rotate(0f, 0f, degreesPerSecond * Time.deltaTime);
        ++m_Frame;
    }
}
