using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 }

    // The skin of one vertex: up to four bones with their weights (weights first, as the mesh keeps them).
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;
        public float weight0 { get { return m_Weight0; } set { m_Weight0 = value; } }
        public float weight1 { get { return m_Weight1; } set { m_Weight1 = value; } }
        public float weight2 { get { return m_Weight2; } set { m_Weight2 = value; } }
        public float weight3 { get { return m_Weight3; } set { m_Weight3 = value; } }
        public int boneIndex0 { get { return m_BoneIndex0; } set { m_BoneIndex0 = value; } }
        public int boneIndex1 { get { return m_BoneIndex1; } set { m_BoneIndex1 = value; } }
        public int boneIndex2 { get { return m_BoneIndex2; } set { m_BoneIndex2 = value; } }
        public int boneIndex3 { get { return m_BoneIndex3; } set { m_BoneIndex3 = value; } }
    }

    // Geometry made or edited by scripts: vertex channels, sub-meshes of indices, blend shapes, skin.
    public sealed partial class Mesh : Object
    {
        internal enum InternalShaderChannel { Vertex = 0, Normal = 1, Color = 2, TexCoord0 = 3, TexCoord1 = 4, TexCoord2 = 5, TexCoord3 = 6, Tangent = 7 }
        internal enum InternalVertexChannelType { Float = 0, Color = 2 }

        public Mesh() { Internal_Create(this); }

        public void Clear() { Clear(true); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true); }
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }
        public Bounds bounds
        {
            get { Bounds b; INTERNAL_get_bounds(out b); return b; }
            set { INTERNAL_set_bounds(ref value); }
        }

        static int SafeLength(Array values) { return values != null ? values.Length : 0; }
        static int SafeLength<T>(List<T> values) { return values != null ? values.Count : 0; }

        T[] GetAllocArrayFromChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim)
        {
            if (canAccess)
            {
                if (HasChannel((int)channel))
                    return (T[])GetAllocArrayFromChannelImpl((int)channel, (int)format, dim);
            }
            else
                PrintErrorCantAccessMesh((int)channel);
            return new T[0];
        }
        T[] GetAllocArrayFromChannel<T>(InternalShaderChannel channel) { return GetAllocArrayFromChannel<T>(channel, InternalVertexChannelType.Float, DefaultDimensionForChannel(channel)); }

        void SetSizedArrayForChannel(InternalShaderChannel channel, InternalVertexChannelType format, int dim, Array values, int valuesCount)
        {
            if (canAccess)
                SetArrayForChannelImpl((int)channel, (int)format, dim, values, valuesCount);
            else
                PrintErrorCantAccessMesh((int)channel);
        }
        void SetArrayForChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim, T[] values)
        {
            SetSizedArrayForChannel(channel, format, dim, values, SafeLength(values));
        }
        void SetArrayForChannel<T>(InternalShaderChannel channel, T[] values)
        {
            SetSizedArrayForChannel(channel, InternalVertexChannelType.Float, DefaultDimensionForChannel(channel), values, SafeLength(values));
        }
        void SetListForChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim, List<T> values)
        {
            SetSizedArrayForChannel(channel, format, dim, ExtractArrayFromList(values), SafeLength(values));
        }
        void GetListForChannel<T>(List<T> buffer, int capacity, InternalShaderChannel channel, InternalVertexChannelType format, int dim)
        {
            if (buffer == null)
                throw new ArgumentException("The result list must not be null.");
            buffer.Clear();
            if (!canAccess)
            {
                PrintErrorCantAccessMesh((int)channel);
                return;
            }
            if (!HasChannel((int)channel))
                return;
            if (buffer.Capacity < capacity)
                buffer.Capacity = capacity;
            ResizeList(buffer, capacity);
            GetArrayFromChannelImpl((int)channel, (int)format, dim, ExtractArrayFromList(buffer));
        }
        static int DefaultDimensionForChannel(InternalShaderChannel channel)
        {
            if (channel == InternalShaderChannel.Vertex || channel == InternalShaderChannel.Normal)
                return 3;
            if (channel >= InternalShaderChannel.TexCoord0 && channel <= InternalShaderChannel.TexCoord3)
                return 2;
            return 4;
        }

        public Vector3[] vertices { get { return GetAllocArrayFromChannel<Vector3>(InternalShaderChannel.Vertex); } set { SetArrayForChannel(InternalShaderChannel.Vertex, value); } }
        public Vector3[] normals { get { return GetAllocArrayFromChannel<Vector3>(InternalShaderChannel.Normal); } set { SetArrayForChannel(InternalShaderChannel.Normal, value); } }
        public Vector4[] tangents { get { return GetAllocArrayFromChannel<Vector4>(InternalShaderChannel.Tangent); } set { SetArrayForChannel(InternalShaderChannel.Tangent, value); } }
        public Vector2[] uv { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord0); } set { SetArrayForChannel(InternalShaderChannel.TexCoord0, value); } }
        public Vector2[] uv2 { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord1); } set { SetArrayForChannel(InternalShaderChannel.TexCoord1, value); } }
        public Vector2[] uv3 { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord2); } set { SetArrayForChannel(InternalShaderChannel.TexCoord2, value); } }
        public Vector2[] uv4 { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord3); } set { SetArrayForChannel(InternalShaderChannel.TexCoord3, value); } }
        public Color[] colors
        {
            get { return GetAllocArrayFromChannel<Color>(InternalShaderChannel.Color, InternalVertexChannelType.Float, 4); }
            set { SetArrayForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Float, 4, value); }
        }
        public Color32[] colors32
        {
            get { return GetAllocArrayFromChannel<Color32>(InternalShaderChannel.Color, InternalVertexChannelType.Color, 4); }
            set { SetArrayForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Color, 4, value); }
        }

        public void GetVertices(List<Vector3> vertices) { GetListForChannel(vertices, vertexCount, InternalShaderChannel.Vertex, InternalVertexChannelType.Float, 3); }
        public void SetVertices(List<Vector3> inVertices) { SetListForChannel(InternalShaderChannel.Vertex, InternalVertexChannelType.Float, 3, inVertices); }
        public void GetNormals(List<Vector3> normals) { GetListForChannel(normals, vertexCount, InternalShaderChannel.Normal, InternalVertexChannelType.Float, 3); }
        public void SetNormals(List<Vector3> inNormals) { SetListForChannel(InternalShaderChannel.Normal, InternalVertexChannelType.Float, 3, inNormals); }
        public void GetTangents(List<Vector4> tangents) { GetListForChannel(tangents, vertexCount, InternalShaderChannel.Tangent, InternalVertexChannelType.Float, 4); }
        public void SetTangents(List<Vector4> inTangents) { SetListForChannel(InternalShaderChannel.Tangent, InternalVertexChannelType.Float, 4, inTangents); }
        public void GetColors(List<Color> colors) { GetListForChannel(colors, vertexCount, InternalShaderChannel.Color, InternalVertexChannelType.Float, 4); }
        public void SetColors(List<Color> inColors) { SetListForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Float, 4, inColors); }
        public void GetColors(List<Color32> colors) { GetListForChannel(colors, vertexCount, InternalShaderChannel.Color, InternalVertexChannelType.Color, 4); }
        public void SetColors(List<Color32> inColors) { SetListForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Color, 4, inColors); }
        public void SetUVs(int channel, List<Vector2> uvs) { SetUvsImpl(channel, 2, uvs); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetUvsImpl(channel, 3, uvs); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetUvsImpl(channel, 4, uvs); }
        public void GetUVs(int channel, List<Vector2> uvs) { GetUvsImpl(channel, uvs, 2); }
        public void GetUVs(int channel, List<Vector3> uvs) { GetUvsImpl(channel, uvs, 3); }
        public void GetUVs(int channel, List<Vector4> uvs) { GetUvsImpl(channel, uvs, 4); }

        void SetUvsImpl<T>(int uvIndex, int dim, List<T> uvs)
        {
            if (uvIndex < 0 || uvIndex > 3)
                throw new ArgumentException("The uv index is invalid (must be in [0..3]");
            SetListForChannel((InternalShaderChannel)((int)InternalShaderChannel.TexCoord0 + uvIndex), InternalVertexChannelType.Float, dim, uvs);
        }
        void GetUvsImpl<T>(int uvIndex, List<T> uvs, int dim)
        {
            if (uvs == null)
                throw new ArgumentException("The result uvs list cannot be null");
            if (uvIndex < 0 || uvIndex > 3)
                throw new ArgumentException("The uv index is invalid (must be in [0..3]");
            GetListForChannel(uvs, vertexCount, (InternalShaderChannel)((int)InternalShaderChannel.TexCoord0 + uvIndex), InternalVertexChannelType.Float, dim);
        }

        public int[] triangles
        {
            get
            {
                if (canAccess)
                    return GetTrianglesImpl(-1);
                PrintErrorCantAccessMeshForIndices();
                return new int[0];
            }
            set
            {
                if (canAccess)
                    SetTrianglesImpl(-1, value, SafeLength(value), true);
                else
                    PrintErrorCantAccessMeshForIndices();
            }
        }

        bool CheckCanAccessSubmesh(int submesh, bool errorAboutTriangles)
        {
            if (!canAccess)
            {
                PrintErrorCantAccessMeshForIndices();
                return false;
            }
            if (submesh < 0 || submesh >= subMeshCount)
            {
                if (errorAboutTriangles)
                    PrintErrorBadSubmeshIndexTriangles();
                else
                    PrintErrorBadSubmeshIndexIndices();
                return false;
            }
            return true;
        }

        public int[] GetTriangles(int submesh) { return CheckCanAccessSubmesh(submesh, true) ? GetTrianglesImpl(submesh) : new int[0]; }
        public void GetTriangles(List<int> triangles, int submesh)
        {
            if (triangles == null)
                throw new ArgumentNullException("The result triangles list cannot be null.");
            triangles.Clear();
            if (CheckCanAccessSubmesh(submesh, true))
                triangles.AddRange(GetTrianglesImpl(submesh));
        }
        public int[] GetIndices(int submesh) { return CheckCanAccessSubmesh(submesh, false) ? GetIndicesImpl(submesh) : new int[0]; }
        public void SetTriangles(int[] triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds)
        {
            if (CheckCanAccessSubmesh(submesh, true))
                SetTrianglesImpl(submesh, triangles, SafeLength(triangles), calculateBounds);
        }
        public void SetTriangles(List<int> triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(List<int> triangles, int submesh, bool calculateBounds)
        {
            if (CheckCanAccessSubmesh(submesh, true))
                SetTrianglesImpl(submesh, ExtractArrayFromList(triangles), SafeLength(triangles), calculateBounds);
        }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh) { SetIndices(indices, topology, submesh, true); }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds)
        {
            if (CheckCanAccessSubmesh(submesh, false))
                SetIndicesImpl(submesh, topology, indices, SafeLength(indices), calculateBounds);
        }
    }
}
