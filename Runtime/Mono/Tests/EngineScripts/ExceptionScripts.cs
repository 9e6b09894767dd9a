using System;
using QorvaEngine;

// Scripts whose methods throw, for the exception log tests.
public class ThrowingBehaviour : MonoBehaviour
{
    public static void ThrowPlain()
    {
        throw new InvalidOperationException("plain failure");
    }

    public static void ThrowWrapped()
    {
        try
        {
            ThrowPlain();
        }
        catch (Exception e)
        {
            throw new QorvaException("wrapped failure", e);
        }
    }
}

public struct Vector2Like { public float x, y; }
public struct OtherStruct { public int a; }

// Methods with one parameter of each kind, recording what they were given.
public class ArgumentTarget : MonoBehaviour
{
    public static string last = "";

    void TakeInt(int v) { last = "int " + v; }
    void TakeFloat(float v) { last = "float " + v.ToString(); }
    void TakeDouble(double v) { last = "double " + v.ToString(); }
    void TakeBool(bool v) { last = "bool " + v; }
    void TakeString(string v) { last = "string " + v; }
    void TakeObject(object v) { last = "object " + v; }
    void TakeStruct(Vector2Like v) { last = "struct " + v.x + "," + v.y; }
    void TakeBehaviour(MonoBehaviour v) { last = "behaviour " + (v == null ? "null" : v.GetType().Name); }
    void TakeNothing() { last = "nothing"; }
    void TakeTwo(int a, int b) { last = "two " + a + "," + b; }
}
