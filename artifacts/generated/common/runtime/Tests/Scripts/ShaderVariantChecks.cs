using System;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of the shader variant collection bindings; one answer a line.
public static partial class BindingChecks
{
    public static string ShaderVariants()
    {
        var sb = new StringBuilder();
        Shader shader = null;
        foreach (Shader candidate in Object.FindObjectsOfType<Shader>())
            if (candidate.name == "Binding/Variants")
                shader = candidate;
        var svc = new ShaderVariantCollection();
        Func<ShaderVariantCollection.ShaderVariant, string> add = v => svc.Add(v).ToString();
        sb.Append("add ").Append(add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, " KEY_A ", "", "\tKEY_B")))
          .Append(' ').Append(add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "KEY_B", "KEY_A")))
          .Append(' ').Append(add(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardAdd)))
          .Append(' ').Append(add(new ShaderVariantCollection.ShaderVariant(null, PassType.ForwardBase)))
          .Append(' ').Append(add(new ShaderVariantCollection.ShaderVariant(shader, (PassType)13))).Append('\n');
        sb.Append("counts ").Append(svc.shaderCount).Append(' ').Append(svc.variantCount).Append('\n');
        sb.Append("contains ").Append(svc.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "KEY_A", "KEY_B")))
          .Append(' ').Append(svc.Contains(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardBase, "KEY_A"))).Append('\n');
        sb.Append("remove ").Append(svc.Remove(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardAdd))).Append(' ')
          .Append(svc.Remove(new ShaderVariantCollection.ShaderVariant(shader, PassType.ForwardAdd))).Append(' ').Append(svc.variantCount).Append('\n');
        sb.Append("warm ").Append(svc.isWarmedUp).Append(' ');
        svc.WarmUp();
        sb.Append(svc.isWarmedUp).Append('\n');
        svc.Clear();
        sb.Append("cleared ").Append(svc.shaderCount).Append(' ').Append(svc.variantCount).Append('\n');
        Object.DestroyImmediate(svc);
        sb.Append("destroyed ").Append(Outcome(() => { int n = svc.variantCount; })).Append('\n');
        return sb.ToString();
    }
}
