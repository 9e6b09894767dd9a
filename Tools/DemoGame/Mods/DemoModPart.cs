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

    // A generic component type: no closed form of it can be added.
    public class DemoModGeneric<T> : MonoBehaviour
    {
        public T value;
    }
}
