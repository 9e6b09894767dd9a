using System;

namespace QorvaEngine
{
    public enum ParticleSystemRenderMode { Billboard = 0, Stretch = 1, HorizontalBillboard = 2, VerticalBillboard = 3, Mesh = 4 }
    public enum ParticleSystemSortMode { None = 0, Distance = 1, OldestInFront = 2, YoungestInFront = 3 }
    public enum ParticleSystemRenderSpace { View = 0, World = 1 }

    // Draws the particles of the particle system on its game object: billboards, stretched
    // billboards or meshes (up to four).
    public sealed partial class ParticleSystemRenderer : Renderer
    {
        public Vector3 pivot
        {
            get { Vector3 v; INTERNAL_get_pivot(out v); return v; }
            set { INTERNAL_set_pivot(ref value); }
        }

        // How many of the mesh slots lead to meshes.
        public int meshCount { get { return Internal_GetMeshCount(); } }
        public void SetMeshes(Mesh[] meshes) { SetMeshes(meshes, meshes == null ? 0 : meshes.Length); }
    }
}
