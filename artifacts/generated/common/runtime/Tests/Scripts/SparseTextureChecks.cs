using System;
using QorvaEngine;

// What a script sees of sparse textures: SystemInfo's answer, then a new SparseTexture (created, or
// the exception it raises).
public static partial class BindingChecks
{
    public static string SparseTextureAnswers()
    {
        string text = "supported " + SystemInfo.supportsSparseTextures;
        try
        {
            var texture = new SparseTexture(256, 128, TextureFormat.RGBA32, 1);
            text += " created " + texture.isCreated + " " + texture.width + "x" + texture.height;
            QorvaEngine.Object.DestroyImmediate(texture);
        }
        catch (Exception e)
        {
            text += " refused " + e.GetType().Name + ": " + e.Message;
        }
        return text;
    }
}
