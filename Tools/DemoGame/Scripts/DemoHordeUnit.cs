using System.Collections;
using System.Collections.Generic;
using QorvaEngine;

// A unit of the horde: a body with a sphere collider and a child trigger sphere, its sense range.
// A coroutine turns it now and then, an Invoke keeps it inside the arena. It keeps the units whose
// bodies its range holds (from its trigger messages) and those whose ranges hold it; leaving (being
// deactivated or destroyed) its pairs go without exit messages, and it takes them off the tally.
public class DemoHordeUnit : MonoBehaviour
{
    readonly Dictionary<DemoHordeUnit, bool> m_Sensed = new Dictionary<DemoHordeUnit, bool>();
    readonly Dictionary<DemoHordeUnit, bool> m_SensedBy = new Dictionary<DemoHordeUnit, bool>();
    Rigidbody m_Body;

    void OnEnable()
    {
        m_Body = GetComponent<Rigidbody>();
        Turn();
        StartCoroutine(Wander());
        Invoke("Steer", 0.25f + 0.5f * (float)DemoHorde.Random.NextDouble());
    }

    void OnDisable()
    {
        CancelInvoke();
        foreach (DemoHordeUnit unit in m_Sensed.Keys)
            unit.m_SensedBy.Remove(this);
        foreach (DemoHordeUnit unit in m_SensedBy.Keys)
            unit.m_Sensed.Remove(this);
        DemoHorde.Dropped(m_Sensed.Count + m_SensedBy.Count);
        m_Sensed.Clear();
        m_SensedBy.Clear();
    }

    void OnDestroy() { DemoHorde.GoneOnQuit(); }

    void Turn()
    {
        float angle = (float)(DemoHorde.Random.NextDouble() * 2.0 * System.Math.PI);
        m_Body.velocity = new Vector3(Mathf.Cos(angle), 0f, Mathf.Sin(angle)) * 2f;
    }

    IEnumerator Wander()
    {
        while (true)
        {
            yield return new WaitForSeconds(0.5f + (float)DemoHorde.Random.NextDouble());
            Turn();
        }
    }

    // Back towards the middle when near an edge of the arena.
    void Steer()
    {
        Vector3 at = transform.position;
        float middle = 0.5f * DemoHorde.kArena;
        if (at.x < 5f || at.z < 5f || at.x > DemoHorde.kArena - 5f || at.z > DemoHorde.kArena - 5f)
            m_Body.velocity = new Vector3(middle - at.x, 0f, middle - at.z).normalized * 2f;
        Invoke("Steer", 0.5f);
    }

    // The unit's own object hears both its range meeting another's body (the other collider is no
    // trigger) and its body entering another's range (the other is that range): the first counts.
    void OnTriggerEnter(Collider other)
    {
        if (other.isTrigger)
            return;
        DemoHordeUnit unit = other.GetComponent<DemoHordeUnit>();
        if (unit == null || unit == this || m_Sensed.ContainsKey(unit))
            return;
        m_Sensed[unit] = true;
        unit.m_SensedBy[this] = true;
        DemoHorde.Made();
    }

    void OnTriggerExit(Collider other)
    {
        if (other.isTrigger)
            return;
        DemoHordeUnit unit = other.GetComponent<DemoHordeUnit>();
        if (unit == null || !m_Sensed.Remove(unit))
            return;
        unit.m_SensedBy.Remove(this);
        DemoHorde.Broken();
    }
}
