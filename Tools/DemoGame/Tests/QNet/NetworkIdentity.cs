using QorvaEngine;
using QorvaEngine.Networking;

// The transport test game's small high-level layer: the transport calls its static update once a
// frame while it is initialised. It logs the first call, and any call that comes while the
// transport is shut down.
namespace QorvaEngine.Networking
{
    public class NetworkIdentity
    {
        static int s_Calls;

        static void QNetStaticUpdate()
        {
            ++s_Calls;
            if (s_Calls == 1)
                Debug.Log("NetworkIdentity: first QNetStaticUpdate, transport started " + NetworkTransport.IsStarted);
            if (!NetworkTransport.IsStarted)
                Debug.Log("NetworkIdentity: QNetStaticUpdate while the transport is shut down");
        }
    }
}
