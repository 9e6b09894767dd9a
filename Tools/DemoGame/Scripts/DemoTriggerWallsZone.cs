using QorvaEngine;

// A zone of the trigger walls game: notes each stay message in the order it comes.
public class DemoTriggerWallsZone : MonoBehaviour
{
    void OnTriggerStay(Collider other) { DemoTriggerWalls.Events.Append(" stay ").Append(name).Append(':').Append(other.name); }
}
