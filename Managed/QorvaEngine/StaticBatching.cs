using System;
using System.Collections.Generic;

namespace QorvaEngine
{
    // The records the static batching hands to the engine: a mesh with its place, and a sub-mesh
    // of one renderer at its vertices' offset in the combined mesh.
    internal sealed class MeshSubsetCombineUtility
    {
        public struct MeshInstance
        {
            public int meshInstanceID;
            public int rendererInstanceID;
            public int additionalVertexStreamsMeshInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset;
            public Vector4 realtimeLightmapScaleOffset;
        }

        public struct SubMeshInstance
        {
            public int meshInstanceID;
            public int vertexOffset;
            public int gameObjectInstanceID;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }
    }

    // Combines the meshes of many static objects into a few large meshes that draw together; the
    // objects must not move afterwards (relative to the root, when one is given).
    public sealed partial class StaticBatchingUtility
    {
        const int kMaxVerticesInBatch = 64000;

        public static void Combine(GameObject staticBatchRoot)
        {
            var found = new List<GameObject>();
            foreach (Object o in Object.FindObjectsOfType(typeof(GameObject)))
            {
                var go = (GameObject)o;
                if (staticBatchRoot == null || go.transform.IsChildOf(staticBatchRoot.transform))
                    found.Add(go);
            }
            Combine(found.ToArray(), staticBatchRoot);
        }

        public static void Combine(GameObject[] gos, GameObject staticBatchRoot)
        {
            if (gos == null)
                throw new ArgumentNullException("gos");
            Matrix4x4 worldToRoot = staticBatchRoot != null ? staticBatchRoot.transform.worldToLocalMatrix : Matrix4x4.identity;
            var parts = new List<MeshFilter>();
            foreach (GameObject go in gos)
            {
                if (go == null)
                    continue;
                MeshFilter filter = go.GetComponent<MeshFilter>();
                if (filter == null)
                    continue;
                Mesh mesh = filter.sharedMesh;
                Renderer renderer = go.GetComponent<MeshRenderer>();
                if (mesh == null || mesh.vertexCount == 0 || renderer == null || !renderer.enabled || renderer.isPartOfStaticBatch ||
                    mesh.vertexCount > kMaxVerticesInBatch)
                    continue;
                parts.Add(filter);
            }
            // Renderers that share lightmaps and materials end up next to each other.
            parts.Sort((a, b) =>
            {
                Renderer ra = a.GetComponent<MeshRenderer>(), rb = b.GetComponent<MeshRenderer>();
                int byLightmap = ra.lightmapIndex.CompareTo(rb.lightmapIndex);
                return byLightmap != 0 ? byLightmap : FirstMaterialID(ra).CompareTo(FirstMaterialID(rb));
            });
            int batchIndex = 0;
            var batch = new List<MeshFilter>();
            int batchVertices = 0;
            foreach (MeshFilter filter in parts)
            {
                int vertices = filter.sharedMesh.vertexCount;
                if (batchVertices + vertices > kMaxVerticesInBatch)
                {
                    MakeBatch(batch, staticBatchRoot, worldToRoot, batchIndex++);
                    batch.Clear();
                    batchVertices = 0;
                }
                batch.Add(filter);
                batchVertices += vertices;
            }
            MakeBatch(batch, staticBatchRoot, worldToRoot, batchIndex);
        }

        static int FirstMaterialID(Renderer renderer)
        {
            Material material = renderer.sharedMaterial;
            return material != null ? material.GetInstanceID() : 0;
        }

        static void MakeBatch(List<MeshFilter> batch, GameObject staticBatchRoot, Matrix4x4 worldToRoot, int batchIndex)
        {
            if (batch.Count == 0)
                return;
            var meshes = new MeshSubsetCombineUtility.MeshInstance[batch.Count];
            var submeshes = new List<MeshSubsetCombineUtility.SubMeshInstance>();
            int vertexOffset = 0;
            for (int i = 0; i < batch.Count; ++i)
            {
                Mesh mesh = batch[i].sharedMesh;
                var renderer = batch[i].GetComponent<MeshRenderer>();
                Matrix4x4 transform = worldToRoot * batch[i].transform.localToWorldMatrix;
                Mesh streams = renderer.additionalVertexStreams;
                meshes[i].meshInstanceID = mesh.GetInstanceID();
                meshes[i].rendererInstanceID = renderer.GetInstanceID();
                meshes[i].additionalVertexStreamsMeshInstanceID = streams != null ? streams.GetInstanceID() : 0;
                meshes[i].transform = transform;
                meshes[i].lightmapScaleOffset = renderer.lightmapScaleOffset;
                meshes[i].realtimeLightmapScaleOffset = renderer.realtimeLightmapScaleOffset;
                for (int s = 0; s < mesh.subMeshCount; ++s)
                {
                    var sub = new MeshSubsetCombineUtility.SubMeshInstance();
                    sub.meshInstanceID = mesh.GetInstanceID();
                    sub.vertexOffset = vertexOffset;
                    sub.gameObjectInstanceID = batch[i].gameObject.GetInstanceID();
                    sub.subMeshIndex = s;
                    sub.transform = transform;
                    submeshes.Add(sub);
                }
                vertexOffset += mesh.vertexCount;
            }
            string name = "Combined Mesh (root: " + (staticBatchRoot != null ? staticBatchRoot.name : "scene") + ")" +
                          (batchIndex > 0 ? " " + (batchIndex + 1) : "");
            Mesh combined = InternalCombineVertices(meshes, name);
            InternalCombineIndices(submeshes.ToArray(), combined);
            // Each renderer draws its own sub-meshes of the combined mesh, placed by the root.
            int firstSubset = 0;
            foreach (MeshFilter filter in batch)
            {
                int subMeshCount = filter.sharedMesh.subMeshCount;
                var renderer = filter.GetComponent<MeshRenderer>();
                int materials = Math.Max(1, renderer.sharedMaterials.Length);
                filter.sharedMesh = combined;
                for (int m = 0; m < materials; ++m)
                    renderer.SetSubsetIndex(m, firstSubset + Math.Min(m, subMeshCount - 1));
                renderer.staticBatchRootTransform = staticBatchRoot != null ? staticBatchRoot.transform : null;
                firstSubset += subMeshCount;
            }
        }
    }
}
