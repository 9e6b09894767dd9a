using System;

namespace QorvaEngine
{
    public enum DisableBatchingType { False = 0, True = 1, WhenLODFading = 2 }
    public enum TexGenMode { None = 0, SphereMap = 1, Object = 2, EyeLinear = 3, CubeReflect = 4, CubeNormal = 5 }
    [Flags]
    public enum MaterialGlobalIlluminationFlags { None = 0, RealtimeEmissive = 1, BakedEmissive = 2, EmissiveIsBlack = 4 }

    public sealed partial class Shader : Object
    {
        public static void SetGlobalColor(string propertyName, Color color) { SetGlobalColor(PropertyToID(propertyName), color); }
        public static void SetGlobalColor(int nameID, Color color) { INTERNAL_CALL_SetGlobalColor(nameID, ref color); }
        public static void SetGlobalVector(string propertyName, Vector4 vec) { SetGlobalColor(propertyName, new Color(vec.x, vec.y, vec.z, vec.w)); }
        public static void SetGlobalVector(int nameID, Vector4 vec) { SetGlobalColor(nameID, new Color(vec.x, vec.y, vec.z, vec.w)); }
        public static void SetGlobalFloat(string propertyName, float value) { SetGlobalFloat(PropertyToID(propertyName), value); }
        public static void SetGlobalInt(string propertyName, int value) { SetGlobalFloat(propertyName, (float)value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalFloat(nameID, (float)value); }
        public static void SetGlobalTexture(string propertyName, Texture tex) { SetGlobalTexture(PropertyToID(propertyName), tex); }
        public static void SetGlobalMatrix(string propertyName, Matrix4x4 mat) { SetGlobalMatrix(PropertyToID(propertyName), mat); }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 mat) { INTERNAL_CALL_SetGlobalMatrix(nameID, ref mat); }
        public static void SetGlobalFloatArray(string name, float[] values) { SetGlobalFloatArray(PropertyToID(name), values); }
        public static void SetGlobalFloatArray(int nameID, float[] values) { SetGlobalFloatArrayInternal(nameID, values); }
        public static void SetGlobalVectorArray(string name, Vector4[] values) { SetGlobalVectorArray(PropertyToID(name), values); }
        public static void SetGlobalVectorArray(int nameID, Vector4[] values) { SetGlobalVectorArrayInternal(nameID, values); }
        public static void SetGlobalMatrixArray(string name, Matrix4x4[] values) { SetGlobalMatrixArray(PropertyToID(name), values); }
        public static void SetGlobalMatrixArray(int nameID, Matrix4x4[] values) { SetGlobalMatrixArrayInternal(nameID, values); }
    }

    public partial class Material : Object
    {
        public Material(string contents) { Internal_CreateWithString(this, contents); }
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }

        public Color color { get { return GetColor("_Color"); } set { SetColor("_Color", value); } }
        public Texture mainTexture { get { return GetTexture("_MainTex"); } set { SetTexture("_MainTex", value); } }
        public Vector2 mainTextureOffset { get { return GetTextureOffset("_MainTex"); } set { SetTextureOffset("_MainTex", value); } }
        public Vector2 mainTextureScale { get { return GetTextureScale("_MainTex"); } set { SetTextureScale("_MainTex", value); } }

        public void SetColor(string propertyName, Color color) { SetColor(Shader.PropertyToID(propertyName), color); }
        public void SetColor(int nameID, Color color) { INTERNAL_CALL_SetColor(nameID, ref color); }
        public Color GetColor(string propertyName) { return GetColor(Shader.PropertyToID(propertyName)); }
        public Color GetColor(int nameID) { Color c; INTERNAL_CALL_GetColor(nameID, out c); return c; }
        public void SetVector(string propertyName, Vector4 vector) { SetColor(propertyName, new Color(vector.x, vector.y, vector.z, vector.w)); }
        public void SetVector(int nameID, Vector4 vector) { SetColor(nameID, new Color(vector.x, vector.y, vector.z, vector.w)); }
        public Vector4 GetVector(string propertyName) { Color c = GetColor(propertyName); return new Vector4(c.r, c.g, c.b, c.a); }
        public Vector4 GetVector(int nameID) { Color c = GetColor(nameID); return new Vector4(c.r, c.g, c.b, c.a); }
        public void SetTexture(string propertyName, Texture texture) { SetTexture(Shader.PropertyToID(propertyName), texture); }
        public Texture GetTexture(string propertyName) { return GetTexture(Shader.PropertyToID(propertyName)); }
        public void SetTextureOffset(string propertyName, Vector2 offset) { INTERNAL_CALL_SetTextureOffset(propertyName, ref offset); }
        public Vector2 GetTextureOffset(string propertyName) { Vector4 st; Internal_GetTextureScaleAndOffset(propertyName, out st); return new Vector2(st.z, st.w); }
        public void SetTextureScale(string propertyName, Vector2 scale) { INTERNAL_CALL_SetTextureScale(propertyName, ref scale); }
        public Vector2 GetTextureScale(string propertyName) { Vector4 st; Internal_GetTextureScaleAndOffset(propertyName, out st); return new Vector2(st.x, st.y); }
        public void SetMatrix(string propertyName, Matrix4x4 matrix) { SetMatrix(Shader.PropertyToID(propertyName), matrix); }
        public void SetMatrix(int nameID, Matrix4x4 matrix) { INTERNAL_CALL_SetMatrix(nameID, ref matrix); }
        public Matrix4x4 GetMatrix(string propertyName) { return GetMatrix(Shader.PropertyToID(propertyName)); }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 m; INTERNAL_CALL_GetMatrix(nameID, out m); return m; }
        public void SetFloat(string propertyName, float value) { SetFloat(Shader.PropertyToID(propertyName), value); }
        public float GetFloat(string propertyName) { return GetFloat(Shader.PropertyToID(propertyName)); }
        public void SetInt(string propertyName, int value) { SetFloat(propertyName, (float)value); }
        public void SetInt(int nameID, int value) { SetFloat(nameID, (float)value); }
        public int GetInt(string propertyName) { return (int)GetFloat(propertyName); }
        public int GetInt(int nameID) { return (int)GetFloat(nameID); }
        public void SetFloatArray(string name, float[] values) { SetFloatArray(Shader.PropertyToID(name), values); }
        public void SetVectorArray(string name, Vector4[] values) { SetVectorArray(Shader.PropertyToID(name), values); }
        public void SetColorArray(string name, Color[] values) { SetColorArray(Shader.PropertyToID(name), values); }
        public void SetMatrixArray(string name, Matrix4x4[] values) { SetMatrixArray(Shader.PropertyToID(name), values); }
        public bool HasProperty(string propertyName) { return HasProperty(Shader.PropertyToID(propertyName)); }
        public string GetTag(string tag, bool searchFallbacks) { return GetTag(tag, searchFallbacks, ""); }
    }
}

namespace QorvaEngine.Rendering
{
    public enum ShaderHardwareTier { Tier1 = 0, Tier2 = 1, Tier3 = 2 }
}
