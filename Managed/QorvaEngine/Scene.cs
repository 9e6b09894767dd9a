using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QorvaEngine.SceneManagement
{
    // A loaded scene, named by the engine's handle (0 for none).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Scene
    {
        int m_Handle;
        public int handle { get { return m_Handle; } }
        public bool IsValid() { return IsValidInternal(m_Handle); }
        public string path { get { return GetPathInternal(m_Handle); } }
        public string name
        {
            get { return GetNameInternal(m_Handle); }
            internal set { SetNameInternal(m_Handle, value); }
        }
        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }
        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }
        public bool isDirty { get { return GetIsDirtyInternal(m_Handle); } }
        public int rootCount { get { return GetRootCountInternal(m_Handle); } }

        public GameObject[] GetRootGameObjects()
        {
            var roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects == null)
                throw new System.ArgumentNullException("rootGameObjects");
            if (!IsValid())
                throw new System.ArgumentException("The scene is invalid.");
            if (rootGameObjects.Capacity < rootCount)
                rootGameObjects.Capacity = rootCount;
            rootGameObjects.Clear();
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }
        public static bool operator==(Scene a, Scene b) { return a.m_Handle == b.m_Handle; }
        public static bool operator!=(Scene a, Scene b) { return a.m_Handle != b.m_Handle; }
        public override bool Equals(object other) { return other is Scene && ((Scene)other).m_Handle == m_Handle; }
        public override int GetHashCode() { return m_Handle; }
    }
}
