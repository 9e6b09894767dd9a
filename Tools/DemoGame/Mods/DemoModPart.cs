using QorvaEngine;

namespace DemoMods
{
    // The mod reload game's mod (DemoAssetGames.h): one component type that counts the instances of
    // it that woke, per loaded copy of the assembly (each copy has its own statics).
    public class DemoModPart : MonoBehaviour
    {
        public static int awakened;

        void Awake() { ++awakened; }
    }
}
