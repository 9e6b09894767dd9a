using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;

// The C# side of the 2D physics module's hosted binding tests (Runtime/Physics2D/HostedTests): each
// check takes its cases as lines of text and answers one line per case.
public static class Physics2DChecks
{
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static Type EngineType(string name) { return typeof(Rigidbody2D).Assembly.GetType("QorvaEngine." + name); }

    // A new game object holding the component, with what it needs beside it (a body for joints and
    // constant forces, a trigger box for effectors).
    static Component Make(string className)
    {
        Type type = EngineType(className);
        GameObject go = new GameObject("Hosted " + className);
        if (typeof(Joint2D).IsAssignableFrom(type) || type == typeof(ConstantForce2D))
            go.AddComponent<Rigidbody2D>().gravityScale = 0;
        if (typeof(Effector2D).IsAssignableFrom(type))
        {
            BoxCollider2D box = go.AddComponent<BoxCollider2D>();
            box.isTrigger = true;
            box.usedByEffector = true;
        }
        Component component = go.AddComponent(type);
        // A slider that configures its angle itself measures it anew whenever it is recreated (as
        // setting the angle does): the cases set it by hand.
        SliderJoint2D slider = component as SliderJoint2D;
        if (slider != null)
            slider.autoConfigureAngle = false;
        return component;
    }

    // Lines "Class property value": the property set through its setter, then read back.
    public static string SetAndRead(string cases)
    {
        StringBuilder answers = new StringBuilder();
        foreach (string line in cases.Split('\n'))
        {
            string[] words = line.Split(' ');
            if (words.Length != 3)
                continue;
            Component component = Make(words[0]);
            PropertyInfo property = component.GetType().GetProperty(words[1]);
            float value = float.Parse(words[2], CultureInfo.InvariantCulture);
            property.SetValue(component, value, null);
            answers.Append(words[0]).Append(' ').Append(words[1]).Append(' ').Append(F((float)property.GetValue(component, null))).Append('\n');
            QorvaEngine.Object.DestroyImmediate(component.gameObject);
        }
        return answers.ToString();
    }

    // Lines "Class property": the component destroyed, then the property read and written.
    public static string OnDestroyed(string cases)
    {
        StringBuilder answers = new StringBuilder();
        foreach (string line in cases.Split('\n'))
        {
            string[] words = line.Split(' ');
            if (words.Length != 2)
                continue;
            Component component = Make(words[0]);
            GameObject holder = component.gameObject;
            PropertyInfo property = component.GetType().GetProperty(words[1]);
            object before = property.GetValue(component, null);
            QorvaEngine.Object.DestroyImmediate(component);
            answers.Append(words[0]).Append(' ').Append(words[1]).Append(' ').Append(Outcome(delegate { property.GetValue(component, null); }))
                .Append(' ').Append(Outcome(delegate { property.SetValue(component, before, null); })).Append('\n');
            QorvaEngine.Object.DestroyImmediate(holder);
        }
        return answers.ToString();
    }

    static string Outcome(Action action)
    {
        try
        {
            action();
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException == null ? "TargetInvocationException" : e.InnerException.GetType().Name;
        }
        return "nothing";
    }

    // The hit arrays: NonAlloc fills at most the array (later elements keep what they held), All is
    // never null, on a row of boxes built here far from anything else.
    public static string HitArrays(string unused)
    {
        GameObject[] boxes = new GameObject[3];
        for (int i = 0; i < 3; ++i)
        {
            boxes[i] = new GameObject("Hosted Row " + i);
            boxes[i].transform.position = new Vector3(500 + 3 * i, 500, 0);
            boxes[i].AddComponent<BoxCollider2D>();
        }
        Vector2 origin = new Vector2(495, 500), right = new Vector2(1, 0);
        RaycastHit2D[] two = new RaycastHit2D[2];
        RaycastHit2D[] four = new RaycastHit2D[4];
        int inTwo = Physics2D.RaycastNonAlloc(origin, right, two, 20);
        int inFour = Physics2D.RaycastNonAlloc(origin, right, four, 20);
        RaycastHit2D[] all = Physics2D.RaycastAll(origin, right, 20);
        RaycastHit2D[] none = Physics2D.RaycastAll(new Vector2(495, 600), right, 20);
        Collider2D[] one = new Collider2D[1];
        int overlaps = Physics2D.OverlapCircleNonAlloc(new Vector2(503, 500), 4, one);
        Collider2D[] noColliders = Physics2D.OverlapPointAll(new Vector2(495, 600));
        string answer = inTwo + " " + two[1].collider.name.Replace(' ', '_') + " " + inFour + " " + (four[3].collider == null ? "untouched" : "written") + " " +
                        all.Length + " " + (none == null ? "null" : none.Length.ToString(CultureInfo.InvariantCulture)) + " " + overlaps + " " +
                        (noColliders == null ? "null" : noColliders.Length.ToString(CultureInfo.InvariantCulture)) + " " +
                        Physics2D.RaycastNonAlloc(origin, right, null, 20);
        foreach (GameObject box in boxes)
            QorvaEngine.Object.DestroyImmediate(box);
        return answer;
    }

    // Sizes past what the machine holds are refused before anything is allocated: the path count set
    // to int.MaxValue raises and keeps the paths; a primitive of int.MaxValue sides is refused and
    // keeps the points; a primitive of 7 sides is made.
    public static string Sizes(string unused)
    {
        GameObject go = new GameObject("Hosted Sizes");
        PolygonCollider2D polygon = go.AddComponent<PolygonCollider2D>();
        string raised = Outcome(delegate { typeof(PolygonCollider2D).GetProperty("pathCount").SetValue(polygon, int.MaxValue, null); });
        int paths = polygon.pathCount;
        int before = polygon.GetTotalPointCount();
        polygon.CreatePrimitive(int.MaxValue, new Vector2(1, 1), new Vector2(0, 0));
        int after = polygon.GetTotalPointCount();
        polygon.CreatePrimitive(7, new Vector2(1, 1), new Vector2(0, 0));
        string answer = raised + " " + paths + " " + before + " " + after + " " + polygon.GetTotalPointCount();
        QorvaEngine.Object.DestroyImmediate(go);
        return answer;
    }
}
