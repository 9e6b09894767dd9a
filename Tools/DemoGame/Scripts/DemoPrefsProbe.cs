using System;
using System.IO;
using QorvaEngine;

// Rides on the preferences test game's probe object. "-prefs-save-loop <file>": every frame sets
// "saves" to the frame's number and "save slot" to "level <n>", calls PlayerPrefs.Save and then
// appends "saved <n>" to the file. "-prefs-set-loop <file>": every frame sets "counter" to the frame's
// number without saving and appends "set <n>". "-prefs-check": logs what the store holds and quits.
// The file is written with one append a line, so a kill loses no line already written.
public class DemoPrefsProbe : MonoBehaviour
{
    string m_Mode;
    string m_Markers;
    int m_Frame;

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i < args.Length; i++)
        {
            if ((args[i] == "-prefs-save-loop" || args[i] == "-prefs-set-loop") && i + 1 < args.Length)
            {
                m_Mode = args[i];
                m_Markers = args[i + 1];
            }
            else if (args[i] == "-prefs-check")
                m_Mode = args[i];
        }
        if (m_Mode == "-prefs-check")
        {
            Debug.Log("DemoPrefsProbe: saves " + PlayerPrefs.GetInt("saves", -1) + ", save slot '" +
                      PlayerPrefs.GetString("save slot", "none") + "', counter " + PlayerPrefs.GetInt("counter", -1) +
                      ", crash test " + PlayerPrefs.GetInt("crash test", -1));
            Application.Quit();
        }
    }

    void Update()
    {
        if (m_Markers == null)
            return;
        ++m_Frame;
        if (m_Mode == "-prefs-save-loop")
        {
            PlayerPrefs.SetInt("saves", m_Frame);
            PlayerPrefs.SetString("save slot", "level " + m_Frame);
            PlayerPrefs.Save();
            File.AppendAllText(m_Markers, "saved " + m_Frame + "\n");
        }
        else
        {
            PlayerPrefs.SetInt("counter", m_Frame);
            File.AppendAllText(m_Markers, "set " + m_Frame + "\n");
        }
    }
}
