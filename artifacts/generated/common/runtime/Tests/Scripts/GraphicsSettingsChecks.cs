using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of the graphics settings bindings; one answer a line.
public static partial class BindingChecks
{
    static readonly BuiltinShaderType[] s_BuiltinShaderTypes = {
        BuiltinShaderType.DeferredShading, BuiltinShaderType.DeferredReflections, BuiltinShaderType.LegacyDeferredLighting,
        BuiltinShaderType.ScreenSpaceShadows, BuiltinShaderType.DepthNormals, BuiltinShaderType.LightHalo,
        BuiltinShaderType.LensFlare, BuiltinShaderType.MotionVectors };

    static string ShaderModes()
    {
        var sb = new StringBuilder();
        foreach (BuiltinShaderType type in s_BuiltinShaderTypes)
            sb.Append((int)GraphicsSettings.GetShaderMode(type));
        return sb.ToString();
    }

    // The test makes the shaders "Custom/Flare" and "Custom/Halo". Each step's mode set on its own (the others keep theirs); a type that is no step (7) reaches
    // the deferred shading entry; custom shaders set, read back, cleared by null and by a destroyed
    // shader; the halo shader is left as the deferred reflections' custom shader.
    public static string GraphicsSettingsAnswers()
    {
        var sb = new StringBuilder();
        sb.Append("start ").Append(ShaderModes()).Append('\n');
        GraphicsSettings.SetShaderMode(BuiltinShaderType.ScreenSpaceShadows, BuiltinShaderMode.Disabled);
        GraphicsSettings.SetShaderMode(BuiltinShaderType.MotionVectors, BuiltinShaderMode.UseCustom);
        sb.Append("modes ").Append(ShaderModes()).Append('\n');
        GraphicsSettings.SetShaderMode((BuiltinShaderType)7, BuiltinShaderMode.Disabled);
        sb.Append("not a step ").Append(ShaderModes()).Append(' ').Append((int)GraphicsSettings.GetShaderMode((BuiltinShaderType)(-3))).Append('\n');
        Shader flare = null, halo = null;
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(Shader)))
        {
            if (o.name == "Custom/Flare")
                flare = (Shader)o;
            if (o.name == "Custom/Halo")
                halo = (Shader)o;
        }
        sb.Append("found ").Append(flare != null && halo != null).Append('\n');
        GraphicsSettings.SetCustomShader(BuiltinShaderType.LensFlare, flare);
        GraphicsSettings.SetCustomShader(BuiltinShaderType.LightHalo, halo);
        sb.Append("custom ").Append(GraphicsSettings.GetCustomShader(BuiltinShaderType.LensFlare) == flare).Append(' ')
          .Append(GraphicsSettings.GetCustomShader(BuiltinShaderType.LightHalo) == halo).Append(' ')
          .Append(GraphicsSettings.GetCustomShader(BuiltinShaderType.DepthNormals) == null).Append('\n');
        GraphicsSettings.SetCustomShader(BuiltinShaderType.LightHalo, null);
        Object.DestroyImmediate(flare);
        sb.Append("cleared ").Append(GraphicsSettings.GetCustomShader(BuiltinShaderType.LightHalo) == null).Append(' ')
          .Append(GraphicsSettings.GetCustomShader(BuiltinShaderType.LensFlare) == null).Append('\n');
        GraphicsSettings.SetCustomShader(BuiltinShaderType.LensFlare, flare);
        sb.Append("destroyed argument ").Append(GraphicsSettings.GetCustomShader(BuiltinShaderType.LensFlare) == null).Append('\n');
        // Left for the test to find on the native side.
        GraphicsSettings.SetCustomShader(BuiltinShaderType.DeferredReflections, halo);
        return sb.ToString();
    }

    // What a script meets without the graphics settings manager.
    public static string NoGraphicsSettingsAnswers()
    {
        GraphicsSettings.SetShaderMode(BuiltinShaderType.DepthNormals, BuiltinShaderMode.Disabled);
        GraphicsSettings.SetCustomShader(BuiltinShaderType.DepthNormals, null);
        return "none " + (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.DepthNormals) + " " +
               (GraphicsSettings.GetCustomShader(BuiltinShaderType.DepthNormals) == null);
    }
}
