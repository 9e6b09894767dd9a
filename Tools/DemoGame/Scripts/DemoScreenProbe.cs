using System;
using QorvaEngine;

// What the screen and the cursor do for a game: DemoMover adds it with "-screen-probe". F5 locks the
// cursor, F6 confines it, F7 frees it; a lock asked for is taken again when the focus returns, as a
// mouse-look game does. F8 asks for full screen at 1280 x 720; F9 sets the camera's aspect to 2.5
// itself; F10 logs the mouse position ("mousePosition 0 479"). It logs each lock state it sets ("lockState Locked"), the focus, the mouse axes in
// every frame that has motion ("mouse 15.0000 0.0000") and, whenever the screen or the camera
// changes, the screen size, full-screen state and the camera's aspect ("screen 900x500 fullScreen
// False aspect 1.8000"), and counts the first five frames in full screen ("full-screen frame 1").
public class DemoScreenProbe : MonoBehaviour
{
    CursorLockMode m_Wanted = CursorLockMode.None;
    string m_LastScreen = "";
    int m_FullScreenFrames;
    Camera m_Camera;

    void Start()
    {
        m_Camera = FindObjectOfType<Camera>();
        Debug.Log("DemoScreenProbe: ready");
    }

    void Lock(CursorLockMode mode)
    {
        m_Wanted = mode;
        Cursor.lockState = mode;
        Debug.Log("DemoScreenProbe: lockState " + Cursor.lockState);
    }

    void OnApplicationFocus(bool focused)
    {
        Debug.Log("DemoScreenProbe: focus " + focused);
        if (focused && m_Wanted != CursorLockMode.None)
            Lock(m_Wanted);
    }

    void Update()
    {
        // The frame's motion first: a key's line follows the motion that came before the key.
        float x = Input.GetAxis("Mouse X"), y = Input.GetAxis("Mouse Y");
        if (x != 0 || y != 0)
            Debug.Log("DemoScreenProbe: mouse " + F(x) + " " + F(y));
        if (Input.GetKeyDown(KeyCode.F5))
            Lock(CursorLockMode.Locked);
        if (Input.GetKeyDown(KeyCode.F6))
            Lock(CursorLockMode.Confined);
        if (Input.GetKeyDown(KeyCode.F7))
            Lock(CursorLockMode.None);
        if (Input.GetKeyDown(KeyCode.F8))
        {
            Screen.SetResolution(1280, 720, true, 0);
            Debug.Log("DemoScreenProbe: full screen asked");
        }
        if (Input.GetKeyDown(KeyCode.F9) && m_Camera != null)
            m_Camera.aspect = 2.5f;
        if (Input.GetKeyDown(KeyCode.F10))
            Debug.Log("DemoScreenProbe: mousePosition " + Input.mousePosition.x.ToString("0") + " " +
                      Input.mousePosition.y.ToString("0"));

        string screen = "screen " + Screen.width + "x" + Screen.height + " fullScreen " + Screen.fullScreen + " aspect " +
                        (m_Camera != null ? F(m_Camera.aspect) : "none");
        if (Screen.fullScreen && m_FullScreenFrames < 5)
            Debug.Log("DemoScreenProbe: full-screen frame " + (++m_FullScreenFrames));
        if (screen != m_LastScreen)
        {
            m_LastScreen = screen;
            Debug.Log("DemoScreenProbe: " + screen);
        }
    }

    static string F(float value) { return value.ToString("0.0000", System.Globalization.CultureInfo.InvariantCulture); }
}
