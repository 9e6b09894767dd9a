using System;
using System.Collections.Generic;
using System.Text;
using QorvaEngine.Analytics;

// The analytics bindings from C#: the null checks before the handler's native-object check, with
// their messages, a handler made without an analytics manager, and the parameter conversions.
public static class AnalyticsChecks
{
    static string Outcome(Func<object> call)
    {
        try
        {
            return call().ToString();
        }
        catch (NullReferenceException e)
        {
            return "NullReferenceException: " + e.Message;
        }
    }

    // One line per call, in this order.
    public static string HandlerWithoutManager()
    {
        var sb = new StringBuilder();
        var handler = new QorvaAnalyticsHandler();
        var destroyed = new CustomEventData("gone");
        destroyed.Dispose();
        var live = new CustomEventData("live");
        Func<object>[] calls = {
            () => handler.SetUserId("player"),
            () => handler.SetUserId(null),
            () => handler.SetUserGender(Gender.Female),
            () => handler.SetUserBirthYear(1990),
            () => handler.Transaction("gem", 1.5, "EUR"),
            () => handler.Transaction(null, 1.5, null),
            () => handler.Transaction("gem", 1.5, null),
            () => handler.Transaction("gem", 1.5, "EUR", null, null),
            () => handler.Transaction(null, 1.5, "EUR", "data", "sig"),
            () => handler.SendCustomEventName(null),
            () => handler.SendCustomEventName("named"),
            () => handler.SendCustomEvent(null),
            () => handler.SendCustomEvent(destroyed),
            () => handler.SendCustomEvent(live),
            () => destroyed.Add("key", 1),
            () => destroyed.Add("key", "text"),
        };
        foreach (Func<object> call in calls)
            sb.Append(Outcome(call)).Append('\n');
        handler.Dispose();
        sb.Append(Outcome(() => handler.SetUserGender(Gender.Male))).Append('\n');
        live.Dispose();
        return sb.ToString();
    }

    // An event with one parameter of each kind (and a repeated name); the test reads its native
    // event. The answers of the adds as one line.
    public static CustomEventData MadeEvent()
    {
        var e = new CustomEventData("kinds");
        var answers = new List<bool> {
            e.Add("byte", (byte)200), e.Add("sbyte", (sbyte)-56), e.Add("char", 'A'), e.Add("short", (short)-300),
            e.Add("ushort", (ushort)65000), e.Add("int", -7), e.Add("uint", 4000000000u), e.Add("long", -5L),
            e.Add("ulong", 18446744073709551611UL), e.Add("double", 0.25), e.Add("bool", true), e.Add("text", "hi"),
            e.Add("byte", (byte)1),
            e.Add(new Dictionary<string, object> { { "boxed", 3 }, { "other", 2.5f } }),
        };
        lastAnswers = string.Join(" ", answers.ConvertAll(a => a ? "1" : "0").ToArray());
        return e;
    }

    static string lastAnswers = "";
    public static string LastAnswers() { return lastAnswers; }
}
