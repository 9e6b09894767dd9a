using System;
using System.Collections.Generic;
using System.Globalization;
using QorvaEngine;

// The horde game. Waves of up to 5,000 units (DemoHordeUnit) on a 160 m arena without gravity,
// their bodies on a layer that ignores itself, their sense ranges on another: each wave is raised
// 250 a frame (by Instantiate, or from the pool of a deactivated wave), churned for 40 frames (200
// destroyed and 200 made each frame), then deactivated into the pool as a whole, or destroyed as a
// whole. After the waves ("-horde-waves N", 4 by default) a last wave is raised and the game quits
// with it alive. With "-physics-pair-log N" it logs, every N fixed steps (just before the player's
// own line of that step), the trigger pairs the units' messages left open, what the last step's
// messages made and broke, what left without a message since, and the pairs overlapping where the
// last step began (counted here from the positions).
public class DemoHorde : MonoBehaviour
{
    public const float kArena = 160f, kBody = 0.5f, kSense = 1.5f;
    const int kBodyLayer = 8, kSenseLayer = 9;
    const int kWaveSize = 5000, kRaisePerFrame = 250, kChurnFrames = 40, kChurnPerFrame = 200, kRestFrames = 5, kFinalFrames = 10;

    public static readonly System.Random Random = new System.Random(7);
    static int s_Live, s_Made, s_Broken, s_Dropped;
    public static void Made() { ++s_Live; ++s_Made; }
    public static void Broken() { --s_Live; ++s_Broken; }
    public static void Dropped(int pairs) { s_Live -= pairs; s_Dropped += pairs; }
    // Set when the game quits: the units then alive, each counted as it is destroyed on the way out.
    public static DateTime QuitStart;
    public static int QuitAlive = -1, QuitGone;
    public static void GoneOnQuit()
    {
        if (QuitAlive < 0 || ++QuitGone != QuitAlive)
            return;
        Debug.Log("DemoHorde: all " + QuitAlive + " units gone " + R((DateTime.UtcNow - QuitStart).TotalMilliseconds) +
                  " ms after Application.Quit");
    }

    enum Phase { Raising, Churning, Resting, Ending }

    GameObject m_Template;
    readonly List<GameObject> m_Alive = new List<GameObject>();
    readonly List<GameObject> m_Pool = new List<GameObject>();
    Phase m_Phase = Phase.Raising;
    int m_Waves = 4, m_Wave, m_PhaseFrames, m_Step, m_Overlapping = -1;
    int m_LogEvery;
    // A destroyed wave until the next frame: its units, when its Destroy calls began and their time.
    List<GameObject> m_Destroyed;
    DateTime m_DestroyStart;
    double m_DestroyCalls;
    int m_DestroyedWave;
    // The arena's 2 m cells (the reach of a range to a body): for each its first unit in m_Order.
    int[] m_CellStart, m_Order, m_CellOf;
    const float kCell = kSense + kBody;
    readonly int m_Cells = (int)(kArena / (kSense + kBody)) + 1;

    static string R(double v) { return v.ToString("0.0", CultureInfo.InvariantCulture); }

    static double ResidentMegabytes()
    {
        foreach (string line in System.IO.File.ReadAllLines("/proc/self/status"))
            if (line.StartsWith("VmRSS:"))
                return double.Parse(line.Substring(6).Trim().Split(' ')[0], CultureInfo.InvariantCulture) / 1024.0;
        return 0;
    }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
        {
            if (args[i] == "-horde-waves")
                m_Waves = Math.Max(1, int.Parse(args[i + 1], CultureInfo.InvariantCulture));
            if (args[i] == "-physics-pair-log")
                int.TryParse(args[i + 1], NumberStyles.Integer, CultureInfo.InvariantCulture, out m_LogEvery);
        }
        Time.fixedDeltaTime = 0.02f;
        Time.captureFramerate = 50;
        Physics.gravity = Vector3.zero;
        Physics.IgnoreLayerCollision(kBodyLayer, kBodyLayer, true);
        Physics.IgnoreLayerCollision(kSenseLayer, kSenseLayer, true);
        m_Template = MakeTemplate();
        m_CellStart = new int[m_Cells * m_Cells + 1];
        Debug.Log("DemoHorde: " + m_Waves + " waves of " + kWaveSize + " units, resident " + R(ResidentMegabytes()) + " MB");
    }

    static GameObject MakeTemplate()
    {
        GameObject unit = new GameObject("Unit");
        unit.SetActive(false);
        unit.layer = kBodyLayer;
        unit.AddComponent<SphereCollider>().radius = kBody;
        unit.AddComponent<Rigidbody>().useGravity = false;
        GameObject sense = new GameObject("Sense");
        sense.layer = kSenseLayer;
        sense.transform.parent = unit.transform;
        SphereCollider range = sense.AddComponent<SphereCollider>();
        range.radius = kSense;
        range.isTrigger = true;
        unit.AddComponent<DemoHordeUnit>();
        return unit;
    }

    void Raise(bool fromPool)
    {
        GameObject unit;
        if (fromPool && m_Pool.Count > 0)
        {
            unit = m_Pool[m_Pool.Count - 1];
            m_Pool.RemoveAt(m_Pool.Count - 1);
        }
        else
            unit = (GameObject)Instantiate(m_Template);
        unit.transform.position = new Vector3((float)Random.NextDouble() * kArena, 0f, (float)Random.NextDouble() * kArena);
        unit.SetActive(true);
        m_Alive.Add(unit);
    }

    void Update()
    {
        if (m_Destroyed != null)
            LogDestruction();
        switch (m_Phase)
        {
            case Phase.Raising:
            case Phase.Ending:
                for (int k = 0; k < kRaisePerFrame && m_Alive.Count < kWaveSize; ++k)
                    Raise(m_Wave % 2 == 1);
                if (m_Alive.Count < kWaveSize)
                    break;
                if (m_Phase == Phase.Ending)
                {
                    if (++m_PhaseFrames == kFinalFrames)
                    {
                        Debug.Log("DemoHorde: quitting with " + m_Alive.Count + " alive, resident " + R(ResidentMegabytes()) + " MB");
                        QuitStart = DateTime.UtcNow;
                        QuitAlive = m_Alive.Count;
                        Application.Quit();
                    }
                    break;
                }
                Debug.Log("DemoHorde: wave " + (m_Wave + 1) + " raised " + m_Alive.Count + (m_Wave % 2 == 1 ? " from the pool" : " by Instantiate"));
                m_Phase = Phase.Churning;
                m_PhaseFrames = 0;
                break;
            case Phase.Churning:
                for (int k = 0; k < kChurnPerFrame; ++k)
                {
                    int at = Random.Next(m_Alive.Count);
                    Destroy(m_Alive[at]);
                    m_Alive[at] = m_Alive[m_Alive.Count - 1];
                    m_Alive.RemoveAt(m_Alive.Count - 1);
                }
                for (int k = 0; k < kChurnPerFrame; ++k)
                    Raise(false);
                if (++m_PhaseFrames < kChurnFrames)
                    break;
                EndWave();
                break;
            case Phase.Resting:
                if (++m_PhaseFrames < kRestFrames)
                    break;
                m_PhaseFrames = 0;
                m_Phase = m_Wave == m_Waves ? Phase.Ending : Phase.Raising;
                break;
        }
    }

    // An even wave is deactivated into the pool in one frame, an odd one destroyed. Deactivation
    // happens in the calls; Destroy only marks a unit, the destruction itself runs at the end of the
    // frame, so a destroyed wave is timed twice: its Destroy calls, and from their start to the next
    // frame's Update (the rest of that frame with the destruction), when every unit must be gone.
    void EndWave()
    {
        bool deactivate = m_Wave % 2 == 0;
        DateTime start = DateTime.UtcNow;
        foreach (GameObject unit in m_Alive)
        {
            if (deactivate)
            {
                unit.SetActive(false);
                m_Pool.Add(unit);
            }
            else
                Destroy(unit);
        }
        double ms = (DateTime.UtcNow - start).TotalMilliseconds;
        if (deactivate)
            Debug.Log("DemoHorde: wave " + (m_Wave + 1) + " deactivated " + m_Alive.Count + " units in " + R(ms) + " ms, resident " +
                      R(ResidentMegabytes()) + " MB");
        else
        {
            Debug.Log("DemoHorde: wave " + (m_Wave + 1) + " destroyed " + m_Alive.Count + " units: the Destroy calls took " + R(ms) +
                      " ms, resident " + R(ResidentMegabytes()) + " MB");
            m_Destroyed = new List<GameObject>(m_Alive);
            m_DestroyStart = start;
            m_DestroyCalls = ms;
            m_DestroyedWave = m_Wave + 1;
        }
        m_Alive.Clear();
        ++m_Wave;
        m_Phase = Phase.Resting;
        m_PhaseFrames = 0;
    }

    // The next frame of a destroyed wave: how many of its units are gone, and how long after the
    // Destroy calls began.
    void LogDestruction()
    {
        double ms = (DateTime.UtcNow - m_DestroyStart).TotalMilliseconds;
        int gone = 0;
        foreach (GameObject unit in m_Destroyed)
            if (unit == null)
                ++gone;
        Debug.Log("DemoHorde: wave " + m_DestroyedWave + " destruction: " + gone + " of " + m_Destroyed.Count +
                  " units gone at the next frame's Update, " + R(ms) + " ms after the Destroy calls began (" + R(m_DestroyCalls) +
                  " ms of calls, " + R(ms - m_DestroyCalls) + " ms the rest of that frame with the destruction)");
        m_Destroyed = null;
    }

    int Cell(float v) { return Math.Min(m_Cells - 1, Math.Max(0, (int)(v / kCell))); }

    // The (range, body) pairs of the units alive whose centres are closer than a range's reach to a body.
    int CountOverlapping()
    {
        int n = m_Alive.Count;
        if (m_Order == null || m_Order.Length < n)
        {
            m_Order = new int[Math.Max(n, 1)];
            m_CellOf = new int[Math.Max(n, 1)];
        }
        var at = new Vector3[n];
        Array.Clear(m_CellStart, 0, m_CellStart.Length);
        for (int i = 0; i < n; ++i)
        {
            at[i] = m_Alive[i].transform.position;
            m_CellOf[i] = Cell(at[i].x) * m_Cells + Cell(at[i].z);
            ++m_CellStart[m_CellOf[i] + 1];
        }
        for (int c = 0; c < m_Cells * m_Cells; ++c)
            m_CellStart[c + 1] += m_CellStart[c];
        var fill = (int[])m_CellStart.Clone();
        for (int i = 0; i < n; ++i)
            m_Order[fill[m_CellOf[i]]++] = i;
        int pairs = 0;
        float reach = kSense + kBody;
        for (int i = 0; i < n; ++i)
        {
            int cx = m_CellOf[i] / m_Cells, cz = m_CellOf[i] % m_Cells;
            for (int x = Math.Max(0, cx - 1); x <= Math.Min(m_Cells - 1, cx + 1); ++x)
                for (int z = Math.Max(0, cz - 1); z <= Math.Min(m_Cells - 1, cz + 1); ++z)
                {
                    int c = x * m_Cells + z;
                    for (int k = m_CellStart[c]; k < m_CellStart[c + 1]; ++k)
                    {
                        int j = m_Order[k];
                        if (j != i && (at[i] - at[j]).sqrMagnitude < reach * reach)
                            ++pairs;
                    }
                }
        }
        return pairs;
    }

    void FixedUpdate()
    {
        if (m_LogEvery <= 0)
            return;
        int overlapping = CountOverlapping();
        if (++m_Step % m_LogEvery == 0)
            Debug.Log("DemoHorde: step " + m_Step + " alive " + m_Alive.Count + " live " + s_Live + " made " + s_Made + " broken " + s_Broken +
                      " dropped " + s_Dropped + " overlapping " + m_Overlapping);
        s_Made = s_Broken = s_Dropped = 0;
        m_Overlapping = overlapping;
    }
}
