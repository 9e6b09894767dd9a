using System.Text;
using QorvaEngine;

// Shader property names from script strings: the id of each name, one a line ("<label> <id>").
public static partial class BindingChecks
{
    public static string PropertyNamesFromStrings()
    {
        var sb = new StringBuilder();
        sb.Append("null ").Append(Shader.PropertyToID(null)).Append('\n');
        sb.Append("empty ").Append(Shader.PropertyToID("")).Append('\n');
        sb.Append("ascii ").Append(Shader.PropertyToID("_ObjColour")).Append('\n');
        sb.Append("ascii255 ").Append(Shader.PropertyToID(new string('p', 255))).Append('\n');
        sb.Append("ascii256 ").Append(Shader.PropertyToID(new string('p', 256))).Append('\n');
        sb.Append("latin ").Append(Shader.PropertyToID("_Farb\u00e9")).Append('\n');
        sb.Append("cjk ").Append(Shader.PropertyToID("_\u540d\u524d")).Append('\n');
        sb.Append("again ").Append(Shader.PropertyToID("_Farb\u00e9")).Append('\n');
        return sb.ToString();
    }
}
