using System;
using QorvaEngine;

// Rides on the preferences test game's probe object. "-prefs-save-loop": every frame sets "saves" to
// the frame's number and "save slot" to "level <n>", calls PlayerPrefs.Save and then logs
// "DemoPrefsProbe: saved <n>". "-prefs-set-loop": every frame sets "counter" to the frame's number
// without saving and logs "DemoPrefsProbe: set <n>". "-prefs-fill": sets "fill 0", "fill 1" ... to
// strings of a million characters until the store refuses one, logs "DemoPrefsProbe: filled <n>,
// refused: <message>", saves and quits. "-prefs-check": logs what the store holds and quits. The player writes each log line out before the call returns, so a kill loses none.
public class DemoPrefsProbe : MonoBehaviour
{
    string m_Mode;
    int m_Frame;

    void Start()
    {
        foreach (string arg in Environment.GetCommandLineArgs())
            if (arg == "-prefs-save-loop" || arg == "-prefs-set-loop" || arg == "-prefs-check" || arg == "-prefs-fill")
                m_Mode = arg;
        if (m_Mode == "-prefs-check")
        {
            Debug.Log("DemoPrefsProbe: saves " + PlayerPrefs.GetInt("saves", -1) + ", save slot '" +
                      PlayerPrefs.GetString("save slot", "none") + "', counter " + PlayerPrefs.GetInt("counter", -1) +
                      ", crash test " + PlayerPrefs.GetInt("crash test", -1));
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

    void Update()
    {
        if (m_Mode != "-prefs-save-loop" && m_Mode != "-prefs-set-loop")
            return;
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
