using QorvaEngine;

// A bullet of the trigger walls game: notes each trigger it enters and leaves.
public class DemoTriggerWallsBullet : MonoBehaviour
{
    void OnTriggerEnter(Collider other) { DemoTriggerWalls.Events.Append(" enter ").Append(name).Append(':').Append(other.name); }
    void OnTriggerExit(Collider other) { DemoTriggerWalls.Events.Append(" exit ").Append(name).Append(':').Append(other.name); }
}
