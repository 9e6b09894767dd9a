// Internal calls of QorvaEngine.WWW: a handle class over the legacy download object (the native
// handle holds one reference). Data asked for before the download ended is never an exception: it
// is logged and the member answers with its empty result.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/Downloads/WWW.h"
#include "GameManagers/Downloads/WWWCached.h"
#include "Mono/ScriptingAPI.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Mono/ScriptingManager.h"
#include "Textures/ImageDecoding.h"
#include "Textures/Texture2D.h"

#include <cstring>

namespace
{
const size_t kWWWHandleOffset = 16;
const char* const kCachedDataError = "WWWCached data can only be accessed using the assetBundle property!";

WWW* DownloadOf(MonoObject* self)
{
    WWW* download = nullptr;
    if (self != nullptr)
        std::memcpy(&download, reinterpret_cast<char*>(self) + kWWWHandleOffset, sizeof(download));
    return download;
}

void SetDownload(MonoObject* self, WWW* download) { std::memcpy(reinterpret_cast<char*>(self) + kWWWHandleOffset, &download, sizeof(download)); }

WWW& DownloadRefOf(MonoObject* self)
{
    WWW* download = DownloadOf(self);
    if (download == nullptr)
        Scripting::RaiseNullException("WWW class has already been disposed.");
    return *download;
}

// Ready when the download may be read (a "file://" download is then waited for by the data
// accessors); the reasons it is not are logged.
bool IsReadyForData(WWW& download) { return download.HasDownloadedOrMayBlock(); }

MonoArray* NewByteArray(const uint8_t* data, size_t size)
{
    MonoArray* bytes = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, size);
    if (size > 0)
        std::memcpy(scripting_array_element_address(bytes, 0, 1), data, size);
    return bytes;
}

// Decodes the finished download's bytes (PNG or JPEG; anything else becomes the question-mark
// picture) into the texture and uploads it. Compressed textures keep their block format family.
void DecodeDownloadIntoTexture(WWW& download, Texture2D& texture, bool markNonReadable)
{
    const TextureFormat format = texture.GetTextureFormat();
    const bool dxt = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    const int compression = dxt ? kLoadImageDXTCompress : kLoadImageUncompressed;
    LoadMemoryImageIntoTexture(texture, download.GetData(), download.GetSize(), compression, markNonReadable);
}
}  // namespace

extern "C" {
// The headers come in pairs (name, value); an odd last element is ignored. A null array posts nothing.
void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headers)
{
    WWW::HeaderMap map;
    const int64_t count = scripting_array_length_or_zero(headers);
    for (int64_t i = 0; i + 1 < count; i += 2)
    {
        auto* name = *static_cast<MonoString**>(scripting_array_element_address(headers, size_t(i), sizeof(void*)));
        auto* value = *static_cast<MonoString**>(scripting_array_element_address(headers, size_t(i + 1), sizeof(void*)));
        map[Utf8Of(name)] = Utf8Of(value);
    }
    const void* body = nullptr;
    int length = -1;
    static const uint8_t kNoBytes = 0;
    if (postData != nullptr)
    {
        length = static_cast<int>(scripting_array_length(postData));
        body = length > 0 ? scripting_array_element_address(postData, 0, 1) : &kNoBytes;
    }
    SetDownload(self, WWW::Create(Utf8Of(url).c_str(), body, length, map, false, false, Hash128(), 0));
}

void WWW_INTERNAL_CALL_WWW(MonoObject* self, MonoString* url, Hash128* version, uint32_t crc)
{
    SetDownload(self, QORVA_NEW(WWWCached, kMemWebRequest)(Utf8Of(url), *version, crc));
}

// The field is cleared before the reference is dropped; a second call finds nothing.
void WWW_DestroyWWW(MonoObject* self, uint8_t cancel)
{
    WWW* download = DownloadOf(self);
    if (download == nullptr)
        return;
    SetDownload(self, nullptr);
    WWW::Dispose(download, cancel != 0);
}

MonoString* WWW_get_responseHeadersString(MonoObject* self)
{
    const QorvaStr headers = DownloadRefOf(self).GetResponseHeaders();
    return scripting_string_new_len(headers.c_str(), static_cast<uint32_t>(headers.size()));
}

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW& download = DownloadRefOf(self);
    if (download.GetType() == WWW::kCachedDownload)
    {
        ErrorString(kCachedDataError);
        return nullptr;
    }
    if (!IsReadyForData(download))
        return NewByteArray(nullptr, 0);
    return NewByteArray(download.GetData(), download.GetSize());
}

int32_t WWW_get_size(MonoObject* self)
{
    WWW& download = DownloadRefOf(self);
    return IsReadyForData(download) ? static_cast<int32_t>(download.GetSize()) : 0;
}

MonoString* WWW_get_error(MonoObject* self)
{
    const QorvaStr error = DownloadRefOf(self).GetError();
    return error.empty() ? nullptr : scripting_string_new_len(error.c_str(), static_cast<uint32_t>(error.size()));
}

// A new texture, filled when the download has its data (the reasons it has not are logged).
MonoObject* WWW_GetTexture(MonoObject* self, uint8_t markNonReadable)
{
    WWW& download = DownloadRefOf(self);
    if (download.GetType() == WWW::kCachedDownload)
    {
        ErrorString(kCachedDataError);
        return nullptr;
    }
    auto* texture = static_cast<Texture2D*>(Object::Produce(kClassIDTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (IsReadyForData(download))
        DecodeDownloadIntoTexture(download, *texture, markNonReadable != 0);
    return WrapperOf(texture);
}

void WWW_LoadImageIntoTexture(MonoObject* self, MonoObject* textureObject)
{
    WWW& download = DownloadRefOf(self);
    Texture2D* texture = NativeArgumentOf<Texture2D>(textureObject);
    if (texture == nullptr)
        Scripting::RaiseNullExceptionObject(textureObject);
    if (download.GetType() == WWW::kCachedDownload)
    {
        ErrorString(kCachedDataError);
        return;
    }
    if (IsReadyForData(download))
        DecodeDownloadIntoTexture(download, *texture, false);
}

// Clips and movies come from the audio module (none without it); a cached download has no data.
// The 3D flag is not used.
MonoObject* WWW_GetAudioClipInternal(MonoObject* self, uint8_t, uint8_t stream, uint8_t compressed, int32_t audioType)
{
    WWW& download = DownloadRefOf(self);
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    if (download.GetType() == WWW::kCachedDownload)
    {
        ErrorString(kCachedDataError);
        return nullptr;
    }
    return WrapperOf(audio->CreateAudioClipFromWWW(download, stream != 0, compressed != 0, audioType));
}
MonoObject* WWW_get_movie(MonoObject* self)
{
    WWW& download = DownloadRefOf(self);
    if (download.GetType() == WWW::kCachedDownload)
    {
        ErrorString(kCachedDataError);
        return nullptr;
    }
    IAudio* audio = GetIAudio();
    return audio != nullptr ? WrapperOf(audio->CreateMovieTextureFromWWW(download)) : nullptr;
}

uint8_t WWW_get_isDone(MonoObject* self) { return DownloadRefOf(self).IsDone() ? 1 : 0; }
float WWW_get_progress(MonoObject* self) { return DownloadRefOf(self).GetProgress(); }
float WWW_get_uploadProgress(MonoObject* self) { return DownloadRefOf(self).GetUploadProgress(); }
int32_t WWW_get_bytesDownloaded(MonoObject* self) { return static_cast<int32_t>(DownloadRefOf(self).GetSize()); }

MonoString* WWW_get_url(MonoObject* self)
{
    const QorvaStr url = DownloadRefOf(self).GetUrl();
    return scripting_string_new_len(url.c_str(), static_cast<uint32_t>(url.size()));
}

MonoObject* WWW_get_assetBundle(MonoObject* self) { return WrapperOf(DownloadRefOf(self).GetAssetBundle()); }
int32_t WWW_get_threadPriority(MonoObject* self) { return DownloadRefOf(self).GetThreadPriority(); }
void WWW_set_threadPriority(MonoObject* self, int32_t priority) { DownloadRefOf(self).SetThreadPriority(priority); }

// A synchronous fetch: the data as text when it arrived, else the empty string.
MonoString* WWW_GetURL(MonoString* url)
{
    WWW* download = WWW::Create(Utf8Of(url).c_str(), nullptr, -1, WWW::HeaderMap(), false, false, Hash128(), 0);
    if (download == nullptr)
        return scripting_string_new("");
    download->BlockUntilDone();
    MonoString* text = nullptr;
    if (download->GetError().empty() && download->IsDone())
        text = scripting_string_new_len(reinterpret_cast<const char*>(download->GetData()), static_cast<uint32_t>(download->GetSize()));
    download->Release();
    return text != nullptr ? text : scripting_string_new("");
}
}
