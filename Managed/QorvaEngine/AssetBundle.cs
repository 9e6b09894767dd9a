using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // A loaded bundle of assets or scenes. Loading, the container queries and unloading are native.
    public sealed partial class AssetBundle : Object
    {
        private AssetBundle() { }

        public static AssetBundle LoadFromFile(string path) { return LoadFromFile(path, 0, 0); }
        public static AssetBundle LoadFromFile(string path, uint crc) { return LoadFromFile(path, crc, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path) { return LoadFromFileAsync(path, 0, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc) { return LoadFromFileAsync(path, crc, 0); }
        public static AssetBundle LoadFromMemory(byte[] binary) { return LoadFromMemory(binary, 0); }
        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary) { return LoadFromMemoryAsync(binary, 0); }

        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }
        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }
        public Object LoadAsset(string name, Type type)
        {
            CheckName(name);
            return LoadAsset_Internal(name, type);
        }

        public AssetBundleRequest LoadAssetAsync(string name) { return LoadAssetAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetAsync<T>(string name) { return LoadAssetAsync(name, typeof(T)); }
        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            CheckName(name);
            return LoadAssetAsync_Internal(name, type);
        }

        public Object[] LoadAssetWithSubAssets(string name) { return LoadAssetWithSubAssets(name, typeof(Object)); }
        public T[] LoadAssetWithSubAssets<T>(string name) where T : Object { return ConvertObjects<T>(LoadAssetWithSubAssets(name, typeof(T))); }
        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            CheckName(name);
            return LoadAssetWithSubAssets_Internal(name, type);
        }

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name) { return LoadAssetWithSubAssetsAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync<T>(string name) { return LoadAssetWithSubAssetsAsync(name, typeof(T)); }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            CheckName(name);
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }

        // Every asset of the bundle: the sub-asset load of the empty name.
        public Object[] LoadAllAssets() { return LoadAllAssets(typeof(Object)); }
        public T[] LoadAllAssets<T>() where T : Object { return ConvertObjects<T>(LoadAllAssets(typeof(T))); }
        public Object[] LoadAllAssets(Type type) { return LoadAssetWithSubAssets_Internal("", type); }
        public AssetBundleRequest LoadAllAssetsAsync() { return LoadAllAssetsAsync(typeof(Object)); }
        public AssetBundleRequest LoadAllAssetsAsync<T>() { return LoadAllAssetsAsync(typeof(T)); }
        public AssetBundleRequest LoadAllAssetsAsync(Type type) { return LoadAssetWithSubAssetsAsync_Internal("", type); }

        static void CheckName(string name)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0)
                throw new ArgumentException("The input asset name cannot be empty.");
        }

        static T[] ConvertObjects<T>(Object[] objects) where T : Object
        {
            if (objects == null)
                return null;
            T[] typed = new T[objects.Length];
            for (int i = 0; i < objects.Length; i++)
                typed[i] = (T)objects[i];
            return typed;
        }
    }

    // The load of a bundle: assetBundle once done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleCreateRequest : AsyncOperation
    {
    }

    // An asset load from a bundle: asset (the first match) and allAssets once done; read before,
    // they load on the spot.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AssetBundleRequest : AsyncOperation
    {
    }

    // The names, hashes and dependencies of a set of bundles.
    public sealed partial class AssetBundleManifest : Object
    {
        private AssetBundleManifest() { }

        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 value;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out value);
            return value;
        }
    }
}
