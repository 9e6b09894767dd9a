namespace QorvaEngine
{
    // The permission dialog drawn with the GUI while a script's authorization request is pending (the
    // built-in script "UserAuthorizationDialog" on the request's hidden game object; while it shows,
    // no other OnGUI runs). A window in the middle of the screen names what is asked; Allow grants
    // it, Deny refuses.
    public sealed class UserAuthorizationDialog : MonoBehaviour
    {
        internal const int kWindowID = 0x5A17;
        internal const float kWidth = 360f, kHeight = 110f;
        internal const float kButtonWidth = 90f, kButtonHeight = 24f;

        Rect m_Window;

        // The window's place on the screen (centred the first time it is drawn).
        internal Rect windowRect { get { return m_Window; } }
        internal static Rect AllowButton { get { return new Rect(kWidth - 2f * kButtonWidth - 20f, kHeight - kButtonHeight - 10f, kButtonWidth, kButtonHeight); } }
        internal static Rect DenyButton { get { return new Rect(kWidth - kButtonWidth - 10f, kHeight - kButtonHeight - 10f, kButtonWidth, kButtonHeight); } }

        internal static string Message(UserAuthorization mode)
        {
            bool webCam = (mode & UserAuthorization.WebCam) != 0, microphone = (mode & UserAuthorization.Microphone) != 0;
            if (webCam && microphone)
                return "This game asks to use your web cam and your microphone.";
            if (webCam)
                return "This game asks to use your web cam.";
            if (microphone)
                return "This game asks to use your microphone.";
            return "This game asks for a permission.";
        }

        void OnGUI()
        {
            // Centred on the screen (outside any group the GUI's clip is unbounded, so it cannot
            // tell where the middle is).
            if (m_Window.width == 0f)
                m_Window = new Rect(Mathf.Floor((Screen.width - kWidth) * 0.5f), Mathf.Floor((Screen.height - kHeight) * 0.5f), kWidth, kHeight);
            m_Window = GUI.Window(kWindowID, m_Window, DrawWindow, "Permission request");
        }

        void DrawWindow(int id)
        {
            // Below the title, above the buttons.
            GUI.Label(new Rect(10f, 40f, kWidth - 20f, 30f), Message(Application.GetUserAuthorizationRequestMode()));
            if (GUI.Button(AllowButton, "Allow"))
                Application.ReplyToUserAuthorizationRequest(true, false);
            if (GUI.Button(DenyButton, "Deny"))
                Application.ReplyToUserAuthorizationRequest(false, false);
        }
    }
}
