using System;
using System.Reflection;

namespace QorvaEngine
{
    // The OnMouse* messages: once a frame the player asks which object is under the mouse (the first
    // camera from the top whose screen rectangle holds the mouse and whose ray meets a 3D or 2D
    // collider on its event layers) and sends the messages for what changed since the last frame.
    static class SendMouseEvents
    {
        static readonly string[] kMessages =
        {
            "OnMouseEnter", "OnMouseOver", "OnMouseExit", "OnMouseDown", "OnMouseUp", "OnMouseUpAsButton", "OnMouseDrag"
        };

        static GameObject s_Over;
        static GameObject s_Down;
        static bool s_MouseUsed;
        // Whether any loaded behaviour class has one of the messages (searched again after an
        // assembly is loaded): without receivers no ray is cast.
        static bool s_Searched;
        static bool s_Watching;
        static bool s_HaveReceivers;

        // The immediate-mode GUI used the mouse in this frame's events: no object is pressed by it.
        static void SetMouseMoved()
        {
            s_MouseUsed = true;
        }

        static void DoSendMouseEvents(int skipRTCameras)
        {
            bool mouseUsed = s_MouseUsed;
            s_MouseUsed = false;
            if (!HaveReceivers())
                return;

            Vector3 mouse = Input.mousePosition;
            GameObject hit = FindObjectUnderMouse(mouse, skipRTCameras != 0);

            // Leaving and entering first, so that an object pressed in the frame the mouse reached it
            // has been entered.
            if (hit != s_Over)
            {
                GameObject left = s_Over;
                s_Over = hit;
                Send(left, "OnMouseExit");
                Send(hit, "OnMouseEnter");
            }
            Send(hit, "OnMouseOver");

            if (Input.GetMouseButtonDown(0) && !mouseUsed)
            {
                s_Down = hit;
                Send(s_Down, "OnMouseDown");
            }
            else if (Input.GetMouseButton(0))
            {
                Send(s_Down, "OnMouseDrag");
            }
            if (Input.GetMouseButtonUp(0) && s_Down != null)
            {
                GameObject released = s_Down;
                s_Down = null;
                Send(released, "OnMouseUp");
                if (released == hit)
                    Send(released, "OnMouseUpAsButton");
            }
            else if (!Input.GetMouseButton(0))
            {
                s_Down = null;
            }
        }

        static void Send(GameObject target, string message)
        {
            if (target != null)
                target.SendMessage(message, null, SendMessageOptions.DontRequireReceiver);
        }

        // The cameras of this frame's search, kept from frame to frame: a new array each frame was
        // garbage the managed heap's nursery filled with.
        static Camera[] s_Cameras = new Camera[4];

        static GameObject FindObjectUnderMouse(Vector3 mouse, bool skipRenderTextureCameras)
        {
            int count = Camera.allCamerasCount;
            if (count <= 0)
                return null;
            if (s_Cameras.Length < count)
                s_Cameras = new Camera[Math.Max(count, s_Cameras.Length * 2)];
            count = Camera.GetAllCameras(s_Cameras);
            // The camera drawn last (greatest depth) is on top; equal depths keep the list's order
            // (an insertion sort, which is stable and allocates nothing).
            for (int i = 1; i < count; ++i)
            {
                Camera moving = s_Cameras[i];
                float depth = DepthOf(moving);
                int j = i - 1;
                for (; j >= 0 && DepthOf(s_Cameras[j]) < depth; --j)
                    s_Cameras[j + 1] = s_Cameras[j];
                s_Cameras[j + 1] = moving;
            }
            try
            {
                return FindObjectUnderMouse(mouse, skipRenderTextureCameras, count);
            }
            finally
            {
                // The wrappers are not held past the search.
                Array.Clear(s_Cameras, 0, count);
            }
        }

        static float DepthOf(Camera camera) { return camera != null ? camera.depth : float.NegativeInfinity; }

        static GameObject FindObjectUnderMouse(Vector3 mouse, bool skipRenderTextureCameras, int count)
        {
            for (int c = 0; c < count; ++c)
            {
                Camera camera = s_Cameras[c];
                if (camera == null || (skipRenderTextureCameras && camera.targetTexture != null))
                    continue;
                Rect area = camera.pixelRect;
                if (mouse.x < area.x || mouse.x >= area.x + area.width || mouse.y < area.y || mouse.y >= area.y + area.height)
                    continue;
                int mask = camera.cullingMask & camera.eventMask;
                if (mask == 0)
                    continue;
                Ray ray = camera.ScreenPointToRay(mouse);
                float reach = camera.farClipPlane - camera.nearClipPlane;
                if (!(reach > 0f))
                    continue;

                GameObject found = null;
                float nearest = Mathf.Infinity;
                RaycastHit hit3D;
                if (Physics.Raycast(ray, out hit3D, reach, mask, QueryTriggerInteraction.UseGlobal) && hit3D.collider != null)
                {
                    found = hit3D.collider.gameObject;
                    nearest = hit3D.distance;
                }
                RaycastHit2D hit2D = Physics2D.GetRayIntersection(ray, reach, mask);
                if (hit2D.collider != null && hit2D.distance < nearest)
                    found = hit2D.collider.gameObject;
                if (found != null)
                    return found;
            }
            return null;
        }

        static bool HaveReceivers()
        {
            if (!s_Watching)
            {
                s_Watching = true;
                AppDomain.CurrentDomain.AssemblyLoad += (sender, args) => { s_Searched = false; };
            }
            if (s_Searched)
                return s_HaveReceivers;
            s_Searched = true;
            s_HaveReceivers = false;
            const BindingFlags kAll = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;
            foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies())
            {
                // The runtime's own libraries hold no behaviours.
                string name = assembly.GetName().Name;
                if (name == "mscorlib" || name.StartsWith("System") || name.StartsWith("Mono."))
                    continue;
                Type[] types;
                try
                {
                    types = assembly.GetTypes();
                }
                catch (ReflectionTypeLoadException partial)
                {
                    types = partial.Types;
                }
                foreach (Type type in types)
                {
                    if (type == null || !type.IsSubclassOf(typeof(MonoBehaviour)))
                        continue;
                    foreach (string message in kMessages)
                    {
                        if (type.GetMethod(message, kAll, null, Type.EmptyTypes, null) != null)
                        {
                            s_HaveReceivers = true;
                            return true;
                        }
                    }
                }
            }
            return false;
        }
    }
}
