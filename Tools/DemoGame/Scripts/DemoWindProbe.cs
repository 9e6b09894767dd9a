using QorvaEngine;

// The terrain game's wind check: logs every wind zone's six fields, sets the main strength of each
// to 2 and logs them again.
public class DemoWindProbe : MonoBehaviour
{
    static string Describe(WindZone zone)
    {
        return "DemoWindProbe: " + zone.gameObject.name + " mode " + (int)zone.mode + " radius " + zone.radius.ToString("R") + " main " +
               zone.windMain.ToString("R") + " turbulence " + zone.windTurbulence.ToString("R") + " pulse magnitude " +
               zone.windPulseMagnitude.ToString("R") + " pulse frequency " + zone.windPulseFrequency.ToString("R");
    }

    void Start()
    {
        WindZone[] zones = (WindZone[])FindObjectsOfType(typeof(WindZone));
        System.Array.Sort(zones, (a, b) => string.CompareOrdinal(a.gameObject.name, b.gameObject.name));
        foreach (WindZone zone in zones)
            Debug.Log(Describe(zone));
        foreach (WindZone zone in zones)
        {
            zone.windMain = 2.0f;
            Debug.Log(Describe(zone));
        }
    }
}
