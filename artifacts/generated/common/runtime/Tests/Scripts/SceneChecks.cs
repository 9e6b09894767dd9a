using System;
using System.Collections.Generic;
using System.Text;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// Checks of the scene, resource and text-asset bindings.
public static partial class BindingChecks
{
    static string Outcome(Action action)
    {
        try
        {
            action();
            return "returned";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message.Replace("\n", " | ");
        }
    }

    // Scene creation, lookups, merging order of errors, moving roots and unloading, one answer a line.
    public static string SceneAnswers()
    {
        var sb = new StringBuilder();
        int before = SceneManager.sceneCount;
        sb.Append("empty ").Append(Outcome(() => SceneManager.CreateScene(""))).Append('\n');
        sb.Append("null ").Append(Outcome(() => SceneManager.CreateScene(null)).StartsWith("ArgumentNullException")).Append('\n');
        Scene alpha = SceneManager.CreateScene("Alpha");
        Scene beta = SceneManager.CreateScene("Beta");
        sb.Append("twice ").Append(Outcome(() => SceneManager.CreateScene("Alpha"))).Append('\n');
        sb.Append("count ").Append(SceneManager.sceneCount - before).Append(" valid ").Append(alpha.IsValid()).Append(' ')
          .Append(default(Scene).IsValid()).Append('\n');
        sb.Append("alpha [").Append(alpha.name).Append("] [").Append(alpha.path).Append("] ").Append(alpha.buildIndex).Append(' ')
          .Append(alpha.isLoaded).Append(' ').Append(alpha.isDirty).Append(' ').Append(alpha.rootCount).Append('\n');
        sb.Append("invalid [").Append(default(Scene).name == null).Append("] ").Append(default(Scene).buildIndex).Append(' ')
          .Append(default(Scene).rootCount).Append('\n');
        sb.Append("by name ").Append(SceneManager.GetSceneByName("Beta") == beta).Append(' ')
          .Append(SceneManager.GetSceneByName("Gamma").IsValid()).Append('\n');
        sb.Append("at -1 ").Append(Outcome(() => SceneManager.GetSceneAt(-1))).Append('\n');
        int count = SceneManager.sceneCount;
        sb.Append("at count ").Append(Outcome(() => SceneManager.GetSceneAt(count)).Replace(count.ToString(), "N")).Append('\n');
        sb.Append("at last ").Append(SceneManager.GetSceneAt(count - 1) == beta).Append('\n');
        sb.Append("active invalid ").Append(Outcome(() => SceneManager.SetActiveScene(default(Scene)))).Append('\n');
        sb.Append("merge both invalid ").Append(Outcome(() => SceneManager.MergeScenes(default(Scene), default(Scene)))).Append('\n');
        sb.Append("merge source invalid ").Append(Outcome(() => SceneManager.MergeScenes(default(Scene), beta))).Append('\n');
        sb.Append("merge same ").Append(Outcome(() => SceneManager.MergeScenes(beta, beta))).Append('\n');

        var root = new GameObject("Root");
        var child = new GameObject("Child");
        child.transform.parent = root.transform;
        sb.Append("move child ").Append(Outcome(() => SceneManager.MoveGameObjectToScene(child, alpha))).Append('\n');
        sb.Append("move invalid ").Append(Outcome(() => SceneManager.MoveGameObjectToScene(root, default(Scene)))).Append('\n');
        SceneManager.MoveGameObjectToScene(root, alpha);
        var roots = new List<GameObject>();  // capacity 0: the binding's storage must hold the roots
        alpha.GetRootGameObjects(roots);
        sb.Append("roots ").Append(alpha.rootCount).Append(' ').Append(roots.Count).Append(' ').Append(roots[0].name).Append(' ')
          .Append(alpha.GetRootGameObjects().Length).Append('\n');
        SceneManager.MergeScenes(alpha, beta);
        sb.Append("merged ").Append(alpha.IsValid()).Append(' ').Append(beta.rootCount).Append(' ').Append(beta.GetRootGameObjects()[0].name).Append('\n');
        SceneManager.CreateScene("Gamma");  // the last loaded scene is never unloaded
        sb.Append("unload ").Append(SceneManager.UnloadScene("Beta")).Append(' ').Append(beta.IsValid()).Append(' ')
          .Append(SceneManager.UnloadScene("Beta")).Append('\n');
        sb.Append("unload invalid ").Append(Outcome(() => SceneManager.UnloadScene(alpha))).Append('\n');
        return sb.ToString();
    }

    public static string ResourceAnswers()
    {
        var sb = new StringBuilder();
        sb.Append("load all null path ").Append(Outcome(() => Resources.LoadAll(null, typeof(Texture)))).Append('\n');
        sb.Append("load all null type ").Append(Outcome(() => Resources.LoadAll("x", null))).Append('\n');
        sb.Append("load null type ").Append(Outcome(() => Resources.Load("x", null))).Append('\n');
        sb.Append("load missing ").Append(Resources.Load("nothing/here") == null).Append(' ').Append(Resources.LoadAll("").Length).Append('\n');
        sb.Append("all text assets ").Append(Resources.FindObjectsOfTypeAll(typeof(TextAsset)).Length > 0).Append('\n');
        return sb.ToString();
    }

    // The text and bytes of the text asset that the native test made (bytes a, b, 0, c, d).
    public static string TextAssetAnswers()
    {
        TextAsset asset = null;
        foreach (TextAsset candidate in Resources.FindObjectsOfTypeAll<TextAsset>())
            if (candidate.name == "binding text")
                asset = candidate;
        byte[] bytes = asset.bytes;
        return "[" + asset.text + "] " + bytes.Length + " " + string.Join(",", Array.ConvertAll(bytes, b => b.ToString()));
    }
}
