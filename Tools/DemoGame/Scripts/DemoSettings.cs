using System;
using System.Collections.Generic;
using System.Text;
using QorvaEngine;

public enum DemoMode { Calm = 0, Busy = 1, Frantic = 2 }

[Serializable]
public class DemoCredits
{
    public string author;
    public int year;
}

// Settings that the scene file gives the demo: serialized fields of every common kind, logged at
// start so that a run shows what was loaded.
public class DemoSettings : MonoBehaviour
{
    public string greeting = "unset";
    public int lives;
    public float speed;
    public bool showHud;
    public Vector3 spawnPoint;
    public DemoMode mode;
    public int[] levels;
    public List<string> tags;
    public DemoCredits credits;
    [SerializeField] double precision;

    void Start()
    {
        StringBuilder sb = new StringBuilder();
        sb.Append("DemoSettings: greeting='").Append(greeting).Append("'");
        sb.Append(" lives=").Append(lives);
        sb.Append(" speed=").Append(speed.ToString(System.Globalization.CultureInfo.InvariantCulture));
        sb.Append(" showHud=").Append(showHud);
        sb.Append(" spawnPoint=").Append(spawnPoint);
        sb.Append(" mode=").Append(mode);
        sb.Append(" levels=").Append(levels == null ? "null" : string.Join(",", Array.ConvertAll(levels, l => l.ToString())));
        sb.Append(" tags=").Append(tags == null ? "null" : string.Join(",", tags.ToArray()));
        sb.Append(" credits=").Append(credits == null ? "null" : credits.author + "/" + credits.year);
        sb.Append(" precision=").Append(precision.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
        Debug.Log(sb.ToString());
        // The same fields as JSON, through the engine's serializer.
        Debug.Log("DemoSettings JSON: " + ZadiZuzerez.ToJson(this));
        Debug.Log("DemoSettings: supportsAudio=" + SystemInfo.supportsAudio);
    }
}
