using System;
using System.IO;
using System.Reflection;
using QorvaEngine;

// The mod reload game's script (DemoAssetGames.h). Loads the mod "Mods/DemoMod.dll" of the data
// folder twice, as a game that updates a mod while it runs does: Assembly.LoadFile, then
// Assembly.Load of the file's bytes. Adds 200 components of the second copy's DemoMods.DemoModPart
// to one object, 200 of the first copy's to another, then 200 of the second copy's again; after each
// round logs how many components are of the type asked for, how many woke (each copy counts its
// own), and by how much the script assets and all objects grew. Then adds DemoModGeneric<int> of
// each copy to an object of its own and logs whether it came back and the object's component count.
// Quits on the fourth frame (after the frame clock's "-frames 3").
public class DemoModReload : MonoBehaviour
{
    const int kCount = 200;
    int m_Frame;

    static int Count(Type type) { return Resources.FindObjectsOfTypeAll(type).Length; }
    static int Awakened(Type type) { return (int)type.GetField("awakened").GetValue(null); }

    void Round(string name, Type type, Type other)
    {
        var holder = new GameObject(name);
        int scripts = Count(typeof(MonoScript)), objects = Count(typeof(QorvaEngine.Object));
        int awakened = Awakened(type), otherAwakened = Awakened(other), right = 0;
        for (int i = 0; i < kCount; ++i)
        {
            Component part = holder.AddComponent(type);
            if (part != null && part.GetType() == type)
                ++right;
        }
        Debug.Log("DemoModReload: " + name + " added " + kCount + " of the type " + right + " found " + holder.GetComponents(type).Length +
                  " awakened " + (Awakened(type) - awakened) + " other copy awakened " + (Awakened(other) - otherAwakened) +
                  " script assets +" + (Count(typeof(MonoScript)) - scripts) + " objects +" + (Count(typeof(QorvaEngine.Object)) - objects));
    }

    void Start()
    {
        string path = Path.Combine(Path.Combine(Application.dataPath, "Mods"), "DemoMod.dll");
        Assembly first = Assembly.LoadFile(path);
        Assembly second = Assembly.Load(File.ReadAllBytes(path));
        Type a = first.GetType("DemoMods.DemoModPart"), b = second.GetType("DemoMods.DemoModPart");
        Debug.Log("DemoModReload: copies " + first.GetName().Name + " " + second.GetName().Name + " distinct " + (first != second) +
                  " types distinct " + (a != b));
        Round("second copy", b, a);
        Round("first copy", a, b);
        Round("second copy again", b, a);
        // A closed generic type of each copy is refused: null, with the generic-class warning.
        foreach (Assembly copy in new Assembly[] { second, first })
        {
            Type closed = copy.GetType("DemoMods.DemoModGeneric`1").MakeGenericType(typeof(int));
            var holder = new GameObject("generic");
            Component part = holder.AddComponent(closed);
            Debug.Log("DemoModReload: generic of the " + (copy == second ? "second" : "first") + " copy added " + (part != null) +
                      " components " + holder.GetComponents(typeof(Component)).Length);
        }
    }

    void Update()
    {
        if (++m_Frame == 4)
            Application.Quit();
    }
}
