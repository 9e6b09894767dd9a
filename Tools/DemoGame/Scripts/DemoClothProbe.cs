using System.Globalization;
using QorvaEngine;

// Logs, every ten frames, how far the cloth's particles are from their skinned places: the largest
// distance among the fixed ones (maxDistance 0) and among the free ones, against the free ones'
// limit. The flag has no bones, so the skinned places are the mesh's own vertices. Used by the
// physics test game's cloth flag.
public class DemoClothProbe : MonoBehaviour
{
    Cloth m_Cloth;
    Vector3[] m_Rest;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    void Start()
    {
        m_Cloth = GetComponent<Cloth>();
        m_Rest = GetComponent<SkinnedMeshRenderer>().sharedMesh.vertices;
        ClothSkinningCoefficient[] coefficients = m_Cloth.coefficients;
        int fixedCount = 0;
        for (int i = 0; i < coefficients.Length; ++i)
            if (coefficients[i].maxDistance == 0f)
                ++fixedCount;
        Debug.Log("DemoClothProbe: coefficients " + coefficients.Length + " fixed " + fixedCount + " particles " + m_Cloth.vertices.Length);
    }

    void Update()
    {
        if (Time.frameCount % 10 != 0)
            return;
        Vector3[] particles = m_Cloth.vertices;
        ClothSkinningCoefficient[] coefficients = m_Cloth.coefficients;
        float fixedAway = 0f, freeAway = 0f, limit = 0f;
        for (int i = 0; i < particles.Length && i < m_Rest.Length; ++i)
        {
            float away = (particles[i] - m_Rest[i]).magnitude;
            if (coefficients[i].maxDistance == 0f)
                fixedAway = Mathf.Max(fixedAway, away);
            else
            {
                freeAway = Mathf.Max(freeAway, away);
                limit = coefficients[i].maxDistance;
            }
        }
        Debug.Log("DemoClothProbe: frame " + Time.frameCount + " particles " + particles.Length + " fixed " + R(fixedAway) + " free " + R(freeAway) +
                  " limit " + R(limit));
    }
}
