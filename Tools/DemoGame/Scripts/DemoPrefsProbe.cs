using System;
using QorvaEngine;

// Rides on the preferences test game's probe object. "-prefs-save-loop": every frame sets "saves" to
// the frame's number and "save slot" to "level <n>", calls PlayerPrefs.Save and then logs
// "DemoPrefsProbe: saved <n>". "-prefs-set-loop": every frame sets "counter" to the frame's number
// without saving and logs "DemoPrefsProbe: set <n>". In both loops OnApplicationQuit sets "quit at"
// to the frame's number without saving and logs "DemoPrefsProbe: OnApplicationQuit at frame <n>";
// with "-prefs-until-file <path>" the loop ends once that file exists: it logs
// "DemoPrefsProbe: last frame <n>" and quits. "-prefs-fill": sets "fill 0", "fill 1" ... to strings of
// a million characters until the store refuses one, logs "DemoPrefsProbe: filled <n>, refused:
// <message>", saves and quits. "-prefs-check": logs what the store holds and quits.
// The player writes each log line out before the call returns, so a kill loses none.
public class DemoPrefsProbe : MonoBehaviour
{
    string m_Mode;
    string m_UntilFile;
    int m_Frame;

    bool Looping() { return m_Mode == "-prefs-save-loop" || m_Mode == "-prefs-set-loop"; }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        foreach (string arg in args)
            if (arg == "-prefs-save-loop" || arg == "-prefs-set-loop" || arg == "-prefs-check" || arg == "-prefs-fill")
                m_Mode = arg;
        int at = Array.IndexOf(args, "-prefs-until-file");
        if (at >= 0 && at + 1 < args.Length)
            m_UntilFile = args[at + 1];
        if (m_Mode == "-prefs-check")
        {
            Debug.Log("DemoPrefsProbe: saves " + PlayerPrefs.GetInt("saves", -1) + ", save slot '" +
                      PlayerPrefs.GetString("save slot", "none") + "', counter " + PlayerPrefs.GetInt("counter", -1) +
                      ", crash test " + PlayerPrefs.GetInt("crash test", -1) + ", quit at " + PlayerPrefs.GetInt("quit at", -1));
            int whole = 0;
            while (PlayerPrefs.GetString("fill " + whole, "").Length == 1000000)
                ++whole;
            Debug.Log("DemoPrefsProbe: fill values " + whole);
            Application.Quit();
        }
        if (m_Mode == "-prefs-fill")
        {
            string megabyte = new string('f', 1000000);
            int filled = 0;
            string refused = "none";
            try
            {
                for (; filled < 100; ++filled)
                    PlayerPrefs.SetString("fill " + filled, megabyte);
            }
            catch (PlayerPrefsException e)
            {
                refused = e.Message;
            }
            PlayerPrefs.Save();
            Debug.Log("DemoPrefsProbe: filled " + filled + ", refused: " + refused);
            Application.Quit();
        }
    }

    void OnApplicationQuit()
    {
        if (!Looping())
            return;
        PlayerPrefs.SetInt("quit at", m_Frame);
        Debug.Log("DemoPrefsProbe: OnApplicationQuit at frame " + m_Frame);
    }

    void Update()
    {
        if (!Looping())
            return;
        if (m_UntilFile != null && System.IO.File.Exists(m_UntilFile))
        {
            Debug.Log("DemoPrefsProbe: last frame " + m_Frame);
            m_UntilFile = null;
            Application.Quit();
            return;
        }
        ++m_Frame;
        if (m_Mode == "-prefs-save-loop")
        {
            PlayerPrefs.SetInt("saves", m_Frame);
            PlayerPrefs.SetString("save slot", "level " + m_Frame);
            PlayerPrefs.Save();
            Debug.Log("DemoPrefsProbe: saved " + m_Frame);
        }
        else
        {
            PlayerPrefs.SetInt("counter", m_Frame);
            Debug.Log("DemoPrefsProbe: set " + m_Frame);
        }
    }
}
