using System.Globalization;
using QorvaEngine;
using QorvaEngine.SceneManagement;

// The scene-load state game's script (DemoSceneLoadState.h). On "Scene Load Changer" it changes the
// physics settings and the quality level (through the managers, and what the level pushes to the
// textures behind the level's back), then loads the second scene. On "Scene Load Logger" it logs
// the settings as the managers answer them, what new bodies and colliders take from them, what the
// textures were given, and after a few fixed steps the velocity gravity gave a falling body and
// whether a ray hits a trigger; then it quits.
public class DemoSceneLoadState : MonoBehaviour
{
    const string kPrefix = "DemoSceneLoadState: ";
    const int kFixedSteps = 5;
    Rigidbody m_Body;
    int m_Steps;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string R(Vector3 v) { return R(v.x) + " " + R(v.y) + " " + R(v.z); }

    bool IsChanger { get { return name == "Scene Load Changer"; } }

    void Start()
    {
        if (IsChanger)
        {
            Change();
            Debug.Log(kPrefix + "loading the second scene");
            SceneManager.LoadScene(1);
            return;
        }
        LogSettings();
        GameObject falling = new GameObject("Scene Load Falling Body");
        falling.transform.position = new Vector3(0.0f, 100.0f, 0.0f);
        SphereCollider sphere = falling.AddComponent<SphereCollider>();
        m_Body = falling.AddComponent<Rigidbody>();
        Debug.Log(kPrefix + "new body sleep " + R(m_Body.sleepThreshold) + " iterations " + m_Body.solverIterations + " velocity iterations " +
                  m_Body.solverVelocityIterations + " contact offset " + R(sphere.contactOffset));
        GameObject trigger = new GameObject("Scene Load Trigger");
        trigger.transform.position = new Vector3(40.0f, 0.0f, 0.0f);
        trigger.AddComponent<BoxCollider>().isTrigger = true;
    }

    static void Change()
    {
        QualitySettings.SetQualityLevel(2, true);
        QualitySettings.pixelLightCount = 3;
        QualitySettings.shadowDistance = 33.5f;
        QualitySettings.shadowCascades = 4;
        QualitySettings.shadowResolution = ShadowResolution.High;
        QualitySettings.vSyncCount = 2;
        QualitySettings.antiAliasing = 4;
        QualitySettings.lodBias = 0.55f;
        QualitySettings.maximumLODLevel = 1;
        QualitySettings.masterTextureLimit = 1;
        QualitySettings.anisotropicFiltering = AnisotropicFiltering.ForceEnable;
        QualitySettings.particleRaycastBudget = 128;
        // A negative pixel light count is stored as given (the setters after it would make it 0).
        QualitySettings.pixelLightCount = -3;
        Debug.Log(kPrefix + "pixel lights set to -3 read " + QualitySettings.pixelLightCount + " " + Light.pixelLightCount);
        QualitySettings.pixelLightCount = 3;
        // What the level pushes out, changed without the level: the load's clean-up applies the
        // level again.
        Texture.masterTextureLimit = 3;
        Texture.anisotropicFiltering = AnisotropicFiltering.Disable;

        Physics.gravity = new Vector3(1.5f, -4.0f, 0.25f);
        Physics.bounceThreshold = 3.5f;
        Physics.sleepThreshold = 0.02f;
        Physics.defaultContactOffset = 0.03f;
        Physics.defaultSolverIterations = 9;
        Physics.defaultSolverVelocityIterations = 3;
        Physics.queriesHitTriggers = false;
        Physics.IgnoreLayerCollision(3, 5, true);
    }

    static void LogSettings()
    {
        Debug.Log(kPrefix + "physics gravity " + R(Physics.gravity) + " bounce " + R(Physics.bounceThreshold) + " sleep " + R(Physics.sleepThreshold) +
                  " contact offset " + R(Physics.defaultContactOffset) + " iterations " + Physics.defaultSolverIterations + " velocity iterations " +
                  Physics.defaultSolverVelocityIterations + " queries hit triggers " + Physics.queriesHitTriggers + " ignore 3 5 " +
                  Physics.GetIgnoreLayerCollision(5, 3));
        int level = QualitySettings.GetQualityLevel();
        Debug.Log(kPrefix + "quality level " + level + " " + QualitySettings.names[level] + " pixel lights " + QualitySettings.pixelLightCount +
                  " shadow distance " + R(QualitySettings.shadowDistance) + " cascades " + QualitySettings.shadowCascades + " resolution " +
                  (int)QualitySettings.shadowResolution + " vsync " + QualitySettings.vSyncCount + " anti-aliasing " + QualitySettings.antiAliasing +
                  " lod bias " + R(QualitySettings.lodBias) + " maximum lod " + QualitySettings.maximumLODLevel + " texture limit " +
                  QualitySettings.masterTextureLimit + " anisotropic " + (int)QualitySettings.anisotropicFiltering + " raycast budget " +
                  QualitySettings.particleRaycastBudget);
        Debug.Log(kPrefix + "textures limit " + Texture.masterTextureLimit + " anisotropic " + (int)Texture.anisotropicFiltering);
    }

    void FixedUpdate()
    {
        if (IsChanger || m_Body == null || ++m_Steps != kFixedSteps)
            return;
        bool hit = Physics.Raycast(new Vector3(40.0f, 10.0f, 0.0f), new Vector3(0.0f, -1.0f, 0.0f), 20.0f);
        Debug.Log(kPrefix + "after " + kFixedSteps + " fixed steps of " + R(Time.fixedDeltaTime) + " velocity " + R(m_Body.velocity) +
                  " ray hits the trigger " + hit);
        Application.Quit();
    }
}
