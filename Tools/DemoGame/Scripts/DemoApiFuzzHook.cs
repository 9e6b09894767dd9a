using System;
using System.Reflection;
using QorvaEngine;

// "-api-fuzz <assembly>" on the command line loads the script-API walk (Tools/ApiFuzz) and starts
// it once the first scene is loaded; DemoMover's load method calls this in every game the demo
// tool writes. Without the switch it does nothing.
public static class DemoApiFuzzHook
{
    public static void StartIfAsked()
    {
        string[] args = Environment.GetCommandLineArgs();
        int at = Array.IndexOf(args, "-api-fuzz");
        if (at < 0 || at + 1 >= args.Length)
            return;
        Assembly walk = Assembly.LoadFrom(args[at + 1]);
        walk.GetType("QorvaApiFuzz.Walker", true).GetMethod("Start").Invoke(null, new object[] { args });
    }
}
