using QorvaEngine;

// The behaviour of the bundle test game's prefab "Hero": its title comes from the bundle's data.
public class DemoBundleHero : MonoBehaviour
{
    public string title;
}
