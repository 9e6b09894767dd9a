using System.Globalization;
using System.Text;
using QorvaEngine;

public enum LegacyEventKind { First, Second, Third }

// Receives clip events of every parameter kind the engine passes, and two it refuses; each call
// is appended to the log, which the hosted tests read and clear.
public class LegacyEventReceiver : MonoBehaviour
{
    public static StringBuilder log = new StringBuilder();

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    public static string Take()
    {
        string text = log.ToString();
        log.Length = 0;
        return text;
    }

    void OnNothing() { log.Append("nothing;"); }
    void OnFloat(float value) { log.Append("float ").Append(R(value)).Append(';'); }
    void OnInt(int value) { log.Append("int ").Append(value).Append(';'); }
    void OnText(string value) { log.Append("string ").Append(value).Append(';'); }
    void OnKind(LegacyEventKind kind) { log.Append("enum ").Append(kind).Append(';'); }
    void OnTransform(Transform target) { log.Append("object ").Append(target == null ? "null" : target.name).Append(';'); }
    void OnCamera(Camera camera) { log.Append("camera;"); }
    void OnTwo(int a, int b) { log.Append("two;"); }
    void OnEvent(AnimationEvent e)
    {
        log.Append("event ").Append(R(e.time)).Append(' ').Append(e.functionName).Append(' ').Append(e.stringParameter).Append(' ')
            .Append(R(e.floatParameter)).Append(' ').Append(e.intParameter).Append(' ').Append(e.isFiredByLegacy)
            .Append(' ').Append(e.animationState == null ? "no state" : e.animationState.name).Append(';');
    }
}
