using System.Globalization;
using System.Text;
using QorvaEngine;

// Rides on the 2D test game's query row (static colliders at y = 20, depths 0, 2, -1 and a trigger):
// once, before the first step, casts rays, lines and 3D rays and tests overlaps through Physics2D,
// and logs what each answers, one "DemoQueries2D:" line per query.
public class DemoQueries2D : MonoBehaviour
{
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string Hit(RaycastHit2D hit)
    {
        if (!hit)
            return "none";
        return hit.collider.name.Replace(' ', '_') + " " + F(hit.point.x) + " " + F(hit.point.y) + " " + F(hit.normal.x) + " " + F(hit.normal.y) +
               " " + F(hit.distance) + " " + F(hit.fraction);
    }

    // A shape cast's hit: where the shape stands when it first touches, instead of the contact point.
    static string CastHit(RaycastHit2D hit)
    {
        if (!hit)
            return "none";
        return hit.collider.name.Replace(' ', '_') + " " + F(hit.centroid.x) + " " + F(hit.centroid.y) + " " + F(hit.normal.x) + " " +
               F(hit.normal.y) + " " + F(hit.distance) + " " + F(hit.fraction);
    }

    static string CastHits(RaycastHit2D[] hits, int count)
    {
        StringBuilder line = new StringBuilder(count.ToString(CultureInfo.InvariantCulture));
        for (int i = 0; i < count; ++i)
            line.Append(" ").Append(CastHit(hits[i]));
        return line.ToString();
    }

    static string Hits(RaycastHit2D[] hits, int count)
    {
        StringBuilder line = new StringBuilder(count.ToString(CultureInfo.InvariantCulture));
        for (int i = 0; i < count; ++i)
            line.Append(" ").Append(Hit(hits[i]));
        return line.ToString();
    }

    static string Names(Collider2D[] colliders, int count)
    {
        StringBuilder line = new StringBuilder(count.ToString(CultureInfo.InvariantCulture));
        for (int i = 0; i < count; ++i)
            line.Append(" ").Append(colliders[i] != null ? colliders[i].name.Replace(' ', '_') : "null");
        return line.ToString();
    }

    static void Log(string what) { Debug.Log("DemoQueries2D: " + what); }

    void Start()
    {
        // The circle's own collider cast along the row: itself never hit; with its siblings ignored
        // (every static collider shares the ground body) nothing is.
        Collider2D own = GetComponent<Collider2D>();
        RaycastHit2D[] ownHits = new RaycastHit2D[4];
        Log("collidercast " + CastHits(ownHits, own.Cast(new Vector2(1, 0), ownHits, 20, false)) + " siblings " + own.Cast(new Vector2(1, 0), ownHits, 20));
        Log("raycast " + Hit(Physics2D.Raycast(new Vector2(-4, 20), new Vector2(1, 0), 20)));
        RaycastHit2D[] all = Physics2D.RaycastAll(new Vector2(-4, 20.1f), new Vector2(2, 0), 20);
        Log("raycastall " + Hits(all, all.Length));
        RaycastHit2D[] two = new RaycastHit2D[2];
        Log("raycastnonalloc " + Hits(two, Physics2D.RaycastNonAlloc(new Vector2(-4, 20), new Vector2(1, 0), two, 20)));
        RaycastHit2D[] none = Physics2D.RaycastAll(new Vector2(-4, 25), new Vector2(1, 0), 20);
        Log("raycastmiss " + (none != null ? none.Length.ToString(CultureInfo.InvariantCulture) : "null") + " " +
            Hit(Physics2D.Raycast(new Vector2(-4, 25), new Vector2(1, 0))));
        Log("linecast " + Hit(Physics2D.Linecast(new Vector2(11, 19.9f), new Vector2(-2, 19.9f))));
        Physics2D.queriesHitTriggers = false;
        Log("linecastnotriggers " + Hit(Physics2D.Linecast(new Vector2(11, 19.9f), new Vector2(-2, 19.9f))));
        RaycastHit2D[] lines = Physics2D.LinecastAll(new Vector2(11, 19.9f), new Vector2(-2, 19.9f));
        Log("linecastall " + Hits(lines, lines.Length));
        Physics2D.queriesHitTriggers = true;

        Log("overlapcircle " + Names(Physics2D.OverlapCircleAll(new Vector2(1.6f, 20), 1.2f), Physics2D.OverlapCircleAll(new Vector2(1.6f, 20), 1.2f).Length));
        Collider2D[] wide = Physics2D.OverlapCircleAll(new Vector2(4, 20), 4);
        Log("overlapcirclewide " + Names(wide, wide.Length));
        Collider2D[] one = new Collider2D[1];
        Log("overlapcirclenonalloc " + Names(one, Physics2D.OverlapCircleNonAlloc(new Vector2(4, 20), 4, one)));
        Collider2D at = Physics2D.OverlapPoint(new Vector2(3.2f, 20.3f));
        Collider2D nothing = Physics2D.OverlapPoint(new Vector2(-2, 20));
        Log("overlappoint " + (at != null ? at.name.Replace(' ', '_') : "null") + " " + (nothing != null ? nothing.name.Replace(' ', '_') : "null"));
        Collider2D[] boxed = Physics2D.OverlapBoxAll(new Vector2(4.5f, 20), new Vector2(2, 0.5f), 45);
        Log("overlapbox " + Names(boxed, boxed.Length));
        Collider2D[] area = Physics2D.OverlapAreaAll(new Vector2(7, 21), new Vector2(-1, 19.5f));
        Log("overlaparea " + Names(area, area.Length));

        Log("rayintersection " + Hit(Physics2D.GetRayIntersection(new Ray(new Vector3(3, 20, -10), new Vector3(0, 0, 1)))));
        RaycastHit2D[] through = Physics2D.GetRayIntersectionAll(new Ray(new Vector3(6, 20.2f, -10), new Vector3(0, 0, 1)));
        Log("rayintersectionall " + Hits(through, through.Length));

        Log("circlecast " + CastHit(Physics2D.CircleCast(new Vector2(-4, 20), 0.3f, new Vector2(1, 0), 20)));
        RaycastHit2D[] boxes = Physics2D.BoxCastAll(new Vector2(-4, 20.05f), new Vector2(0.5f, 0.5f), 0, new Vector2(1, 0), 20);
        Log("boxcastall " + CastHits(boxes, boxes.Length));
        RaycastHit2D[] swept = new RaycastHit2D[2];
        Log("circlecastnonalloc " + CastHits(swept, Physics2D.CircleCastNonAlloc(new Vector2(4, 23), 0.4f, new Vector2(0.5f, -1), swept, 10)));
        Log("circlecasttiny " + CastHit(Physics2D.CircleCast(new Vector2(-4, 20), 0.00005f, new Vector2(1, 0), 20)));

        int iterations = Physics2D.velocityIterations;
        Physics2D.velocityIterations = 0;
        int raised = Physics2D.velocityIterations;
        Physics2D.velocityIterations = iterations;
        Vector2 g = Physics2D.gravity;
        Log("settings " + iterations + " " + raised + " " + Physics2D.velocityIterations + " " + F(g.x) + " " + F(g.y));
    }
}
