// The internal calls of QorvaEngine.Networking: QorvaWebRequest, UploadHandler(Raw) and the
// download handlers. Each managed object keeps its native object's address in its first field; a
// cleared address means destroyed. Codes of the native setters raise InvalidOperationException
// with the code's name.

#include "Web/Scripting/WebRequestBindings.h"

#include "Mono/AsyncOperationWrapper.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Foundation/Log/Log.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "RenderingBindingSupport.h"
#include "Foundation/Hashes/Hash128.h"
#include "AssetBundles/AssetBundle.h"
#include "Web/DownloadHandler.h"
#include "Web/DownloadHandlerAssetBundle.h"
#include "Web/DownloadHandlerAudioClip.h"
#include "Audio/AudioClip.h"
#include "Web/DownloadHandlerScript.h"
#include "Web/DownloadHandlerTexture.h"
#include "Textures/Texture2D.h"
#include "Web/QorvaWebRequest.h"
#include "Web/UploadHandler.h"
#include "QorvaWebRequestDownloadModuleBindings.gen.h"
#include "QorvaWebRequestModuleBindings.gen.h"
#include "QorvaWebRequestUploadModuleBindings.gen.h"

#include <cstring>

namespace
{
// The native address sits right after the managed object's header.
const size_t kNativeFieldOffset = 16;

// Copies the pointer's bytes out of the managed object; a null object reads the same as a
// destroyed one. Nothing checks T: the caller must ask for the type that was stored or a base of
// it. No pointer adjustment happens either, so a base read back this way has to sit at the start
// of the stored object.
template<class T>
T* NativeOf(MonoObject* self)
{
    T* native = nullptr;
    if (self != nullptr)
        std::memcpy(&native, reinterpret_cast<char*>(self) + kNativeFieldOffset, sizeof(native));
    return native;
}

// Unlike NativeOf this has no null test, so self must be a live managed object. Storing null is
// what marks the object as destroyed.
void SetNative(MonoObject* self, void* native) { std::memcpy(reinterpret_cast<char*>(self) + kNativeFieldOffset, &native, sizeof(native)); }

// Entry point for the request calls that need a live native object. The dereference at the end
// relies on the raise not returning.
QorvaWebRequest& RequestOf(MonoObject* self)
{
    QorvaWebRequest* request = NativeOf<QorvaWebRequest>(self);
    if (request == nullptr)
        Scripting::RaiseNullException("QorvaWebRequest has already been destroyed");
    return *request;
}

// The handlers' counterpart of RequestOf, with the caller naming the type in the message. The text
// is passed as an argument to "%s", so a percent sign in it would not be taken as a format.
template<class T>
T& HandlerOf(MonoObject* self, const char* destroyedText)
{
    T* handler = NativeOf<T>(self);
    if (handler == nullptr)
        Scripting::RaiseNullException("%s", destroyedText);
    return *handler;
}

// The request is sent: its setters raise the given message.
void RefuseWhenSent(QorvaWebRequest& request, const char* message)
{
    // Every state but modifiable counts as sent, so a request that is done or has failed is
    // refused too, not only one in progress.
    if (request.GetState() != kWebRequestModifiable)
        Scripting::RaiseInvalidOperationException("%s", message);
}

// Does nothing for kWebErrorOK, so setters can pass their result straight through. A code without
// a name still raises, with "Unknown Error".
void RaiseOnCode(WebError code)
{
    if (code != kWebErrorOK)
        Scripting::RaiseInvalidOperationException("%s", WebErrorName(code) != nullptr ? WebErrorName(code) : "Unknown Error");
}

// The result is never null because of the input: size 0 gives an empty array, and null data with a
// nonzero size gives an array of that size with nothing copied in. The size test also keeps the
// address of element 0 from being asked of an empty array.
MonoArray* NewByteArray(const uint8_t* data, size_t size)
{
    MonoArray* bytes = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, size);
    if (size > 0 && data != nullptr)
        std::memcpy(scripting_array_element_address(bytes, 0, 1), data, size);
    return bytes;
}

// Once the handler is done nothing appends any more: its bytes go straight into the managed array,
// without a copy of the whole body between. While it runs, a copy taken under the handler's lock.
MonoArray* CopyOfHandlerData(const DownloadHandler& handler)
{
    if (handler.IsDone())
    {
        const uint8_t* data = handler.GetData();
        // Null data is paired with length 0, so a finished handler that has no bytes gives an
        // empty array.
        return NewByteArray(data, data != nullptr ? handler.GetDataLength() : 0);
    }
    // The managed array is allocated only after CopyData has returned, from a private copy whose
    // size can't change while the transfer goes on appending.
    WebByteArray bytes(kMemTempAlloc);
    handler.CopyData(bytes);
    return NewByteArray(bytes.data(), bytes.size());
}

// An empty text becomes an empty managed string. Callers that want null for "nothing" have to test
// for it first, as QorvaWebRequest_get_error does.
MonoString* StringOf(const QorvaStr& text) { return scripting_string_new_len(text.c_str(), (uint32_t)text.size()); }

// Links both directions: the managed object gets the native address, then the handler gets its
// managed object. DownloadHandler_InternalDestroy undoes both and releases the handler once; no
// Retain is called here to match that.
template<class T>
void BindNewDownloadHandler(MonoObject* self, T* handler)
{
    SetNative(self, handler);
    handler->BindScriptingObject(self);
}

// A handler's managed object: null without a handler; raises when that object is gone.
template<class T>
MonoObject* ManagedHandlerOf(T* handler, const char* destroyedText)
{
    if (handler == nullptr)
        return nullptr;
    // Handle 0 means that no managed object is bound, so the handle lookup is skipped.
    MonoObject* managed = handler->GetManagedHandle() != 0 ? scripting_gchandle_get_target(handler->GetManagedHandle()) : nullptr;
    // Two cases end here: the handle no longer leads to an object, or the object is still there
    // but its native field was cleared by the destroy call.
    if (managed == nullptr || NativeOf<T>(managed) == nullptr)
        Scripting::RaiseNullException("%s", destroyedText);
    return managed;
}
}  // namespace

// ---- upload handlers ----------------------------------------------------------------------------

void UploadHandler_InternalCreateRaw(MonoObject* self, MonoArray* data)
{
    // Three cases: a null array makes a handler without a body, an empty array raises, and an
    // array of 3 bytes passes the address of its first element with length 3. The length is tested
    // before anything is created, so the raise leaves no native handler behind.
    UploadHandlerRaw* handler;
    if (data != nullptr)
    {
        const int64_t length = scripting_array_length(data);
        if (length <= 0)
            Scripting::RaiseArgumentException("Cannot create a data handler without payload data");
        handler = NewWebObject<UploadHandlerRaw>(scripting_array_element_address(data, 0, 1), (size_t)length);
    }
    else
        handler = NewWebObject<UploadHandlerRaw>(nullptr, 0);
    SetNative(self, handler);
    handler->BindScriptingObject(self);
}

// Can be called repeatedly: the second call finds the cleared field and returns. Release comes
// last because it may delete the handler, and by then neither side may point at the other.
void UploadHandler_InternalDestroy(MonoObject* self)
{
    UploadHandler* handler = NativeOf<UploadHandler>(self);
    if (handler == nullptr)
        return;
    handler->UnbindScriptingObject();
    SetNative(self, nullptr);
    handler->Release();
}

MonoString* UploadHandlerRaw_InternalGetContentType(MonoObject* self)
{
    const WebString& type = HandlerOf<UploadHandlerRaw>(self, "UploadHandlerRaw has already been destroyed").GetContentType();
    return scripting_string_new_len(type.c_str(), (uint32_t)type.size());
}

void UploadHandlerRaw_InternalSetContentType(MonoObject* self, MonoString* newContentType)
{
    UploadHandlerRaw& handler = HandlerOf<UploadHandlerRaw>(self, "UploadHandlerRaw has already been destroyed");
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer is valid only during the SetContentType call.
    handler.SetContentType(scripting_cpp_string_for(newContentType).c_str());
}

MonoArray* UploadHandlerRaw_InternalGetData(MonoObject* self)
{
    UploadHandlerRaw& handler = HandlerOf<UploadHandlerRaw>(self, "UploadHandlerRaw has already been destroyed");
    // The array is as long as what GetRemaining reports. With nothing remaining, GetData isn't
    // called and the script gets an empty array.
    const uint64_t remaining = handler.GetRemaining();
    return NewByteArray(remaining == 0 ? nullptr : handler.GetData(), (size_t)remaining);
}

float UploadHandlerRaw_InternalGetProgress(MonoObject* self)
{
    return HandlerOf<UploadHandlerRaw>(self, "UploadHandlerRaw has already been destroyed").GetProgress();
}

// ---- download handlers --------------------------------------------------------------------------

void DownloadHandler_InternalCreateBuffer(MonoObject* self) { BindNewDownloadHandler(self, NewWebObject<DownloadHandlerBuffer>()); }

void DownloadHandler_InternalCreateScript(MonoObject* self) { BindNewDownloadHandler(self, NewWebObject<DownloadHandlerScript>()); }

void DownloadHandler_InternalCreateTexture(MonoObject* self, uint8_t readable)
{
    BindNewDownloadHandler(self, NewWebObject<DownloadHandlerTexture>(readable != 0));
}

void DownloadHandler_InternalCreateAssetBundle(MonoObject* self, MonoString* url, uint32_t crc)
{
    // This form has no version hash; the one below passes a hash between the URL and the crc and
    // so picks another constructor.
    BindNewDownloadHandler(self, NewWebObject<DownloadHandlerAssetBundle>(scripting_cpp_string_for(url).c_str(), crc));
}

void DownloadHandler_INTERNAL_CALL_InternalCreateAssetBundle(MonoObject* self, MonoString* url, Hash128* hash, uint32_t crc)
{
    // The hash arrives by address. It is copied into a local, and a null address becomes a
    // default-constructed Hash128.
    const Hash128 version = hash != nullptr ? *hash : Hash128();
    BindNewDownloadHandler(self, NewWebObject<DownloadHandlerAssetBundle>(scripting_cpp_string_for(url).c_str(), version, crc));
}

void DownloadHandler_InternalCreateAudioClip(MonoObject* self, MonoString* url, int32_t audioType)
{
    BindNewDownloadHandler(self, NewWebObject<DownloadHandlerAudioClip>(scripting_cpp_string_for(url).c_str(), audioType));
}

// Same order as for upload handlers: unbind, clear the field, then release. A repeated call
// returns at the null test.
void DownloadHandler_InternalDestroy(MonoObject* self)
{
    DownloadHandler* handler = NativeOf<DownloadHandler>(self);
    if (handler == nullptr)
        return;
    handler->UnbindScriptingObject();
    SetNative(self, nullptr);
    handler->Release();
}

uint8_t DownloadHandler_get_isDone(MonoObject* self)
{
    return HandlerOf<DownloadHandler>(self, "DownloadHandler has already been destroyed").IsDone() ? 1 : 0;
}

MonoArray* DownloadHandlerBuffer_InternalGetData(MonoObject* self)
{
    return CopyOfHandlerData(HandlerOf<DownloadHandlerBuffer>(self, "DownloadHandlerBuffer has already been destroyed"));
}

MonoString* DownloadHandlerBuffer_InternalGetText(MonoObject* self)
{
    DownloadHandlerBuffer& handler = HandlerOf<DownloadHandlerBuffer>(self, "DownloadHandlerBuffer has already been destroyed");
    // The same split as in CopyOfHandlerData: a finished handler's bytes are read in place, while
    // a running one is read through a copy, so the text then holds what had arrived when the copy
    // was taken.
    if (handler.IsDone())
        return scripting_string_new_len(reinterpret_cast<const char*>(handler.GetData()), (uint32_t)handler.GetDataLength());
    WebByteArray bytes(kMemTempAlloc);
    handler.CopyData(bytes);
    return scripting_string_new_len(reinterpret_cast<const char*>(bytes.data()), (uint32_t)bytes.size());
}

void DownloadHandlerScript_InternalSetPreallocatedBuffer(MonoObject* self, MonoArray* buffer)
{
    HandlerOf<DownloadHandlerScript>(self, "DownloadHandlerScript has already been destroyed").SetPreallocatedBuffer(buffer);
}

MonoObject* DownloadHandlerTexture_InternalGetTexture(MonoObject* self)
{
    DownloadHandlerTexture& handler = HandlerOf<DownloadHandlerTexture>(self, "DownloadHandlerTexture has already been destroyed");
    // Asking too early is an error here, not a null result, so scripts have to wait for isDone
    // before they read the texture.
    if (!handler.IsDone())
        Scripting::RaiseInvalidOperationException("Texture has not yet finished downloading");
    return Scripting::ScriptingWrapperFor(handler.GetTexture());
}

MonoArray* DownloadHandlerTexture_InternalGetData(MonoObject* self)
{
    return CopyOfHandlerData(HandlerOf<DownloadHandlerTexture>(self, "DownloadHandlerTexture has already been destroyed"));
}

MonoObject* DownloadHandlerAssetBundle_get_assetBundle(MonoObject* self)
{
    // Unlike the texture getter, this has no isDone test: the handler is asked for its bundle in
    // whatever state it is.
    DownloadHandlerAssetBundle& handler =
        HandlerOf<DownloadHandlerAssetBundle>(self, "DownloadHandlerAssetBundle has already been destroyed");
    return Scripting::ScriptingWrapperFor(handler.GetAssetBundle());
}

MonoArray* DownloadHandlerAudioClip_InternalGetData(MonoObject* self)
{
    return CopyOfHandlerData(HandlerOf<DownloadHandlerAudioClip>(self, "DownloadHandlerAudioClip has already been destroyed"));
}

MonoObject* DownloadHandlerAudioClip_get_audioClip(MonoObject* self)
{
    DownloadHandlerAudioClip& handler = HandlerOf<DownloadHandlerAudioClip>(self, "DownloadHandlerAudioClip has already been destroyed");
    // Asked in any state as well, so a script can reach for the clip before the download has
    // ended; what it gets then is up to GetAudioClip.
    return Scripting::ScriptingWrapperFor(handler.GetAudioClip());
}

// ---- requests -----------------------------------------------------------------------------------

void QorvaWebRequest_InternalCreate(MonoObject* self)
{
    QorvaWebRequest* request = QorvaWebRequest::Create();
    if (request == nullptr)
        ErrorString("Unable to initialize QorvaWebRequest");
    // Stored even when null. Creation itself then only logs, and the first later call that goes
    // through RequestOf raises as for a destroyed request.
    SetNative(self, request);
}

void QorvaWebRequest_InternalDestroy(MonoObject* self)
{
    QorvaWebRequest* request = NativeOf<QorvaWebRequest>(self);
    if (request == nullptr)
        return;
    // Abort comes before the release because other references, such as the async operation's, can
    // keep the request alive. Without it a transfer in progress would run on after the script had
    // disposed of the request.
    request->Abort();
    SetNative(self, nullptr);
    request->Release();
}

// Sends the request and returns the object a coroutine waits on. The state is checked before the
// operation is created, so a second send raises without allocating anything or disturbing the
// operation of the first.
MonoObject* QorvaWebRequest_InternalBegin(MonoObject* self)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent; cannot begin sending the request again");
    WebRequestAsyncOperation* operation = QORVA_NEW(WebRequestAsyncOperation, kMemLoadingOperation)(&request);
    // Has to happen before Begin: from then on the job runs on another thread and may complete at
    // any time, and it needs the operation in place to complete it.
    request.SetAsyncOperation(operation);
    const WebError code = request.Begin();
    if (code != kWebErrorOK)
    {
        // On a refused send the request lets go of the operation first, then the reference from
        // its creation is dropped. The raise has to be last, since nothing after it would run and
        // the operation would leak.
        request.SetAsyncOperation(nullptr);
        operation->Release();
        RaiseOnCode(code);
    }
    return NewManagedAsyncOperation(operation);
}

// Has no sent check, unlike the setters: aborting is allowed in any state, but a destroyed request
// still raises.
void QorvaWebRequest_InternalAbort(MonoObject* self) { RequestOf(self).Abort(); }

void QorvaWebRequest_InternalSetMethod(MonoObject* self, int32_t methodType)
{
    QorvaWebRequest& request = RequestOf(self);
    // Checked here to give scripts a message about the method; SetMethod by itself would only
    // answer with a code.
    RefuseWhenSent(request, "QorvaWebRequest has already been sent and its request method can no longer be altered");
    request.SetMethod(methodType);
}

void QorvaWebRequest_InternalSetCustomMethod(MonoObject* self, MonoString* customMethodName)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent and its request method can no longer be altered");
    request.SetCustomMethod(scripting_cpp_string_for(customMethodName).c_str());
}

int32_t QorvaWebRequest_InternalGetMethod(MonoObject* self) { return RequestOf(self).GetMethod(); }

MonoString* QorvaWebRequest_InternalGetCustomMethod(MonoObject* self) { return StringOf(RequestOf(self).GetCustomMethod()); }

int32_t QorvaWebRequest_InternalGetError(MonoObject* self)
{
    QorvaWebRequest& request = RequestOf(self);
    // A result is passed on only in the error state; a request that is modifiable, in progress or
    // done reads as 0.
    return request.GetState() == kWebRequestError ? request.GetResult() : 0;
}

MonoString* QorvaWebRequest_get_error(MonoObject* self)
{
    QorvaWebRequest& request = RequestOf(self);
    if (request.GetState() != kWebRequestError)
        return nullptr;
    const QorvaStr text = request.GetErrorText();
    // Scripts take null as "no error", so an empty text is turned into null instead of an empty
    // string.
    return !text.empty() ? StringOf(text) : nullptr;
}

uint8_t QorvaWebRequest_get_useHttpContinue(MonoObject* self) { return RequestOf(self).GetUseHttpContinue() ? 1 : 0; }

void QorvaWebRequest_set_useHttpContinue(MonoObject* self, uint8_t value)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent and its 100-Continue setting cannot be altered");
    request.SetUseHttpContinue(value != 0);
}

MonoString* QorvaWebRequest_InternalGetUrl(MonoObject* self) { return StringOf(RequestOf(self).GetUrl()); }

void QorvaWebRequest_InternalSetUrl(MonoObject* self, MonoString* url)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent and its URL cannot be altered");
    request.SetUrl(scripting_cpp_string_for(url).c_str());
}

// Reads -1 until the request has finished. After that it is the status of the last response, so a
// 302 that was followed to a 200 reads 200, and a request that failed before a response was
// recorded reads 0.
int64_t QorvaWebRequest_get_responseCode(MonoObject* self)
{
    QorvaWebRequest& request = RequestOf(self);
    if (!request.IsDoneOrError())
        return -1;
    return request.GetLastResponseCode();
}

namespace
{
// Shared by upload and download, which differ only in the handler type. A request not yet sent
// gives -1, one in progress gives its handler's progress or 0 without a handler. Done and error
// both give 1, so a progress of 1 doesn't mean success; isError tells the two apart.
template<class Handler>
float ProgressOf(QorvaWebRequest& request, Handler* handler)
{
    switch (request.GetState())
    {
        case kWebRequestModifiable:
            return -1.0f;
        case kWebRequestInProgress:
            return handler != nullptr ? handler->GetProgress() : 0.0f;
        default:
            return 1.0f;
    }
}
}  // namespace

float QorvaWebRequest_get_uploadProgress(MonoObject* self)
{
    QorvaWebRequest& request = RequestOf(self);
    return ProgressOf(request, request.GetUploadHandler());
}

uint8_t QorvaWebRequest_get_isModifiable(MonoObject* self) { return RequestOf(self).GetState() == kWebRequestModifiable ? 1 : 0; }

// True after a failure too, so a script waiting on isDone doesn't hang on a request that ended in
// an error.
uint8_t QorvaWebRequest_get_isDone(MonoObject* self) { return RequestOf(self).IsDoneOrError() ? 1 : 0; }

uint8_t QorvaWebRequest_get_isError(MonoObject* self) { return RequestOf(self).GetState() == kWebRequestError ? 1 : 0; }

float QorvaWebRequest_get_downloadProgress(MonoObject* self)
{
    QorvaWebRequest& request = RequestOf(self);
    return ProgressOf(request, request.GetDownloadHandler());
}

uint64_t QorvaWebRequest_get_uploadedBytes(MonoObject* self)
{
    // Depends on the handler alone and not on the request's state; without an upload handler the
    // count is 0.
    UploadHandler* handler = RequestOf(self).GetUploadHandler();
    return handler != nullptr ? handler->GetBytesSent() : 0;
}

uint64_t QorvaWebRequest_get_downloadedBytes(MonoObject* self)
{
    DownloadHandler* handler = RequestOf(self).GetDownloadHandler();
    return handler != nullptr ? handler->GetBytesReceived() : 0;
}

int32_t QorvaWebRequest_get_redirectLimit(MonoObject* self) { return RequestOf(self).GetRedirectLimit(); }

void QorvaWebRequest_set_redirectLimit(MonoObject* self, int32_t value)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent and its redirect limit cannot be altered");
    // The upper bound gets its own argument exception: 128 passes, 129 raises. Lower values aren't
    // tested here; if SetRedirectLimit refuses one, its code is raised below.
    if (value > kMaxRedirectLimit)
        Scripting::RaiseArgumentException("Cannot set a redirect limit higher than 128 redirects");
    RaiseOnCode(request.SetRedirectLimit(value));
}

uint8_t QorvaWebRequest_get_chunkedTransfer(MonoObject* self) { return RequestOf(self).GetChunkedTransfer() ? 1 : 0; }

void QorvaWebRequest_set_chunkedTransfer(MonoObject* self, uint8_t value)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent and its chunked transfer encoding setting cannot be altered");
    request.SetChunkedTransfer(value != 0);
}

MonoString* QorvaWebRequest_GetRequestHeader(MonoObject* self, MonoString* name)
{
    QorvaStr value;
    // An absent header gives null, while a header that is present with an empty value gives an
    // empty string.
    if (!RequestOf(self).FindRequestHeader(scripting_cpp_string_for(name).c_str(), value))
        return nullptr;
    return StringOf(value);
}

void QorvaWebRequest_InternalSetRequestHeader(MonoObject* self, MonoString* name, MonoString* value)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent and its request headers cannot be altered");
    // Both converted strings live until the end of the statement, so the two pointers hold during
    // the call. A name or value that SetRequestHeader refuses raises with the code's name.
    RaiseOnCode(request.SetRequestHeader(scripting_cpp_string_for(name).c_str(), scripting_cpp_string_for(value).c_str()));
}

MonoString* QorvaWebRequest_GetResponseHeader(MonoObject* self, MonoString* name)
{
    QorvaWebRequest& request = RequestOf(self);
    QorvaStr value;
    // The state test comes first, so the headers are looked up only once the request has finished.
    // Until then a script gets null, the same answer as for a header that isn't there.
    if (!request.IsDoneOrError() || !request.FindLastResponseHeader(scripting_cpp_string_for(name).c_str(), value))
        return nullptr;
    return StringOf(value);
}

MonoArray* QorvaWebRequest_InternalGetResponseHeaderKeys(MonoObject* self)
{
    QorvaWebRequest& request = RequestOf(self);
    if (!request.IsDoneOrError())
        return nullptr;
    const std::vector<QorvaStr> names = request.GetLastResponseHeaderNames();
    // A finished request without response headers gives null, not an empty array, so scripts have
    // one test for "no headers", before and after completion.
    if (names.empty())
        return nullptr;
    return ScriptingStringArrayFromVector(names);
}

// Returns the script's own handler object, found through the native handler's handle. Null means
// that no handler was set; a handler whose managed object was destroyed raises.
MonoObject* QorvaWebRequest_get_uploadHandler(MonoObject* self)
{
    return ManagedHandlerOf(RequestOf(self).GetUploadHandler(), "UploadHandler has already been destroyed");
}

void QorvaWebRequest_set_uploadHandler(MonoObject* self, MonoObject* value)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent; cannot modify the upload handler");
    // NativeOf doesn't raise, so assigning null and assigning a handler that was already destroyed
    // do the same: both pass a null handler on to SetUploadHandler.
    RaiseOnCode(request.SetUploadHandler(NativeOf<UploadHandler>(value)));
}

MonoObject* QorvaWebRequest_get_downloadHandler(MonoObject* self)
{
    return ManagedHandlerOf(RequestOf(self).GetDownloadHandler(), "DownloadHandler has already been destroyed");
}

void QorvaWebRequest_set_downloadHandler(MonoObject* self, MonoObject* value)
{
    QorvaWebRequest& request = RequestOf(self);
    RefuseWhenSent(request, "QorvaWebRequest has already been sent; cannot modify the download handler");
    // As for uploads, a null or destroyed managed handler arrives as a null native one, and a code
    // other than kWebErrorOK raises.
    RaiseOnCode(request.SetDownloadHandler(NativeOf<DownloadHandler>(value)));
}

size_t RegisterWebRequestBindings()
{
    // Every group hands over a name table with its function table, and the counts reported by the
    // three calls are added up for the caller.
    size_t count = RegisterBindingGroup(kQorvaWebRequestUploadBindingNames, kQorvaWebRequestUploadBindingFunctions);
    count += RegisterBindingGroup(kQorvaWebRequestDownloadBindingNames, kQorvaWebRequestDownloadBindingFunctions);
    count += RegisterBindingGroup(kQorvaWebRequestBindingNames, kQorvaWebRequestBindingFunctions);
    return count;
}
