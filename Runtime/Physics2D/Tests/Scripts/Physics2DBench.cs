using QorvaEngine;

// The managed side of the 2D ray benchmark (benchmarks/physics2d_raycast.cpp): the rays come packed
// four floats each (origin x, y, direction x, y); each is cast with Physics2D.RaycastNonAlloc into a
// one-element array, the closest hit, as a script that only wants the nearest collider does.
public static class Physics2DBench
{
    static readonly RaycastHit2D[] s_Hits = new RaycastHit2D[1];

    public static int RaycastNonAllocLoop(float[] rays, float distance)
    {
        int hits = 0;
        for (int i = 0; i + 3 < rays.Length; i += 4)
            hits += Physics2D.RaycastNonAlloc(new Vector2(rays[i], rays[i + 1]), new Vector2(rays[i + 2], rays[i + 3]), s_Hits, distance);
        return hits;
    }
}
