using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using QorvaEngine;

// Curves held by a class of the game's own (DemoCurves.h).
[Serializable]
public class DemoCurveSet
{
    public AnimationCurve curve;
    public AnimationCurve[] array;
    public List<AnimationCurve> list;
}

// The curve fields test game's script: logs every curve it was loaded with evaluated at the five
// stored times, then the curves of its JSON text read through ZadiZuzerez, then its nested class
// written to JSON and read back.
public class DemoCurves : MonoBehaviour
{
    public AnimationCurve easing;
    public AnimationCurve[] falloffs;
    public List<AnimationCurve> rates;
    public DemoCurveSet nested;
    public string json;
    public float[] times;
    public string label;

    void Log(string source, string field, AnimationCurve curve)
    {
        StringBuilder line = new StringBuilder("DemoCurves: " + source + " " + field);
        if (curve == null)
            line.Append(" null");
        else
            foreach (float t in times)
                line.Append(" ").Append(curve.Evaluate(t).ToString("R", CultureInfo.InvariantCulture));
        Debug.Log(line.ToString());
    }

    void LogAll(string source, string field, IList<AnimationCurve> curves)
    {
        if (curves == null)
        {
            Debug.Log("DemoCurves: " + source + " " + field + " null");
            return;
        }
        for (int i = 0; i < curves.Count; ++i)
            Log(source, field + "[" + i + "]", curves[i]);
    }

    void LogSet(string source, DemoCurveSet set)
    {
        Log(source, "curve", set.curve);
        LogAll(source, "array", set.array);
        LogAll(source, "list", set.list);
    }

    void Start()
    {
        Log(label, "easing", easing);
        LogAll(label, "falloffs", falloffs);
        LogAll(label, "rates", rates);
        LogSet(label + "-nested", nested);
        LogSet(label + "-json", ZadiZuzerez.FromJson<DemoCurveSet>(json));
        LogSet(label + "-rejson", ZadiZuzerez.FromJson<DemoCurveSet>(ZadiZuzerez.ToJson(nested)));
    }
}
