using System;
using System.Globalization;
using QorvaEngine;

// Rides on the 2D test game's scripted body (a 2 x 1 box with a rigid body, alone far from the rest):
// in Start drives the body's mass, settings, constraints, sleep, motion and forces through
// Rigidbody2D and a PhysicsMaterial2D through its members, logging what each answers; then logs the
// body's motion before each of the first steps. One "DemoQueries2DBody:" line per answer.
public class DemoQueries2DBody : MonoBehaviour
{
    const int kSteps = 4;
    int m_Step;
    Rigidbody2D m_Shot;

    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string V(Vector2 v) { return F(v.x) + " " + F(v.y); }
    static string B(bool b) { return b ? "true" : "false"; }
    static void Log(string what) { Debug.Log("DemoQueries2DBody: " + what); }

    void Start()
    {
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        Log("start mass " + F(body.mass) + " auto " + B(body.useAutoMass) + " inertia " + F(body.inertia) + " com " + V(body.centerOfMass));
        body.useAutoMass = true;
        float automatic = body.mass;
        body.mass = 3;  // refused with a warning while the mass is automatic
        Log("automass " + F(automatic) + " " + F(body.mass) + " inertia " + F(body.inertia));
        body.useAutoMass = false;

        // Setters clamp: each value set, then read back.
        body.mass = 0; float low = body.mass;
        body.mass = 2e6f; float high = body.mass;
        body.drag = -1; float drag = body.drag;
        body.angularDrag = -5; float angularDrag = body.angularDrag;
        body.gravityScale = -2e6f; float gravity = body.gravityScale;
        body.inertia = -1; float inertia = body.inertia;
        Log("clamps " + F(low) + " " + F(high) + " " + F(drag) + " " + F(angularDrag) + " " + F(gravity) + " " + F(inertia));

        body.mass = 3;
        body.drag = 0.5f;
        body.angularDrag = 0.25f;
        body.gravityScale = 0;
        body.centerOfMass = new Vector2(0.25f, -0.1f);
        body.inertia = 0.8f;
        Log("mass " + F(body.mass) + " inertia " + F(body.inertia) + " com " + V(body.centerOfMass) + " drag " + F(body.drag) + " " +
            F(body.angularDrag) + " gravity " + F(body.gravityScale));

        body.freezeRotation = true;
        string frozen = (int)body.constraints + " " + B(body.fixedAngle);
        body.fixedAngle = false;
        string free = (int)body.constraints + " " + B(body.freezeRotation);
        body.constraints = RigidbodyConstraints2D.FreezePositionX;
        Log("constraints " + frozen + " " + free + " " + (int)body.constraints + " " + B(body.freezeRotation));
        body.constraints = RigidbodyConstraints2D.None;

        body.interpolation = (RigidbodyInterpolation2D)7;  // stored as given until the next load checks it
        int interpolation = (int)body.interpolation;
        body.interpolation = RigidbodyInterpolation2D.None;
        body.collisionDetectionMode = CollisionDetectionMode2D.Continuous;
        body.sleepMode = RigidbodySleepMode2D.NeverSleep;
        Log("modes " + interpolation + " " + (int)body.collisionDetectionMode + " " + (int)body.sleepMode + " simulated " + B(body.simulated));
        body.collisionDetectionMode = CollisionDetectionMode2D.Discrete;
        body.sleepMode = RigidbodySleepMode2D.StartAwake;

        body.Sleep();
        string asleep = B(body.IsSleeping()) + " " + B(body.IsAwake());
        body.WakeUp();
        Log("sleep " + asleep + " " + B(body.IsSleeping()) + " " + B(body.IsAwake()));

        body.rotation = 30;
        body.velocity = new Vector2(1, 0.5f);
        body.angularVelocity = 90;
        Log("pose " + V(body.position) + " " + F(body.rotation) + " world com " + V(body.worldCenterOfMass));
        Log("points " + V(body.GetPoint(new Vector2(-19, 31))) + " " + V(body.GetRelativePoint(new Vector2(1, 0))) + " " +
            V(body.GetVector(new Vector2(1, 0))) + " " + V(body.GetRelativeVector(new Vector2(0, 1))));
        Log("pointvelocity " + V(body.GetPointVelocity(new Vector2(-19, 31))) + " " + V(body.GetRelativePointVelocity(new Vector2(1, 0))));
        RaycastHit2D[] hits = new RaycastHit2D[4];
        int count = body.Cast(new Vector2(23, -10), hits, 40);
        string cast = count.ToString(CultureInfo.InvariantCulture);
        for (int i = 0; i < count; ++i)
            cast += " " + hits[i].collider.name.Replace(' ', '_') + " " + V(hits[i].centroid) + " " + V(hits[i].normal) + " " + F(hits[i].distance) + " " +
                    F(hits[i].fraction);
        Log("bodycast " + cast + " empty " + body.Cast(new Vector2(1, 0), new RaycastHit2D[0], 40));
        Log("touching " + B(body.OverlapPoint(new Vector2(body.position.x + 0.9f, body.position.y))) + " " + B(body.OverlapPoint(new Vector2(0, 0))) + " " +
            B(body.IsTouchingLayers()) + " " + B(body.IsTouching(null)));

        body.AddForce(new Vector2(6, 0));
        body.AddRelativeForce(new Vector2(0, 3), ForceMode2D.Impulse);
        body.AddForceAtPosition(new Vector2(0, 2), new Vector2(-19, 30));
        body.AddTorque(0.5f, ForceMode2D.Impulse);
        body.AddTorque(1);

        PhysicsMaterial2D material = new PhysicsMaterial2D("Bouncy");
        material.friction = -1;
        material.bounciness = 0.7f;
        string read = material.name + " " + F(material.friction) + " " + F(material.bounciness);
        QorvaEngine.Object.DestroyImmediate(material);
        string after = "kept";
        try
        {
            material.friction = 0.5f;
        }
        catch (NullReferenceException)
        {
            after = "raised";
        }
        Log("material " + read + " destroyed " + after);

        // A shot at 6,000 units a second, far from everything and on the layer rays ignore: the solver
        // holds it to 100 units a step (the project's maximum translation speed).
        GameObject shot = new GameObject("Shot");
        shot.layer = 2;
        shot.transform.position = new Vector3(-50000, 50000, 0);
        shot.AddComponent<BoxCollider2D>();
        m_Shot = shot.AddComponent<Rigidbody2D>();
        m_Shot.gravityScale = 0;
        m_Shot.velocity = new Vector2(6000, 0);
        DemoQueries2DParts.Run();
    }

    void FixedUpdate()
    {
        if (m_Step >= kSteps)
            return;
        ++m_Step;
        Rigidbody2D body = GetComponent<Rigidbody2D>();
        Log("step " + m_Step + " " + V(body.position) + " " + F(body.rotation) + " " + V(body.velocity) + " " + F(body.angularVelocity));
        if (m_Step == 2)
        {
            Log("shot " + V(m_Shot.position) + " " + V(m_Shot.velocity));
            Destroy(m_Shot.gameObject);
        }
    }
}
