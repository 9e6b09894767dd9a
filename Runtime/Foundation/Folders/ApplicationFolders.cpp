#include "Foundation/Folders/ApplicationFolders.h"

#include <atomic>
#include <cstring>

#include "Foundation/Folders/LocalDisk.h"
#include "Foundation/Folders/SystemFolders.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Utilities/GUID.h"

namespace
{
std::atomic<CompanyProductNameProvider> gCompanyProductNameProvider{nullptr};
std::atomic<DataFolderPathProvider> gDataFolderPathProvider{nullptr};

bool IsPlainCharacter(unsigned char c)
{
    if (c == 0 || c >= 0x80)
        return false;
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const bool whiteSpace = c == ' ' || (c >= '\t' && c <= '\r');
    return letterOrDigit || whiteSpace;
}

QorvaStr AlphanumericReplacement(const QorvaStr& name)
{
    QorvaStr result(name);
    for (char& c : result)
        if (!IsPlainCharacter(static_cast<unsigned char>(c)))
            c = '_';
    return result;
}

// The byte after each failing byte is replaced; the failing byte itself stays. The test always
// looks at the original bytes.
QorvaStr ShiftedReplacement(const QorvaStr& name)
{
    QorvaStr result(name);
    for (size_t i = 0; i + 1 < name.size(); ++i)
        if (!IsPlainCharacter(static_cast<unsigned char>(name[i])))
            result[i + 1] = '_';
    return result;
}

QorvaStr FileNameReplacement(const QorvaStr& name)
{
    static const char kReplaced[] = "/\\?*%:|\"<>.";
    QorvaStr result(name);
    for (char& c : result)
        if (c == 0 || strchr(kReplaced, c) != nullptr)
            c = '_';
    return result;
}

void SchemeNames(int scheme, QorvaStr& company, QorvaStr& product)
{
    QorvaStr companyName, productName;
    if (CompanyProductNameProvider provider = gCompanyProductNameProvider.load())
        provider(companyName, productName);
    switch (scheme)
    {
        case kSchemeShiftedReplacement:
            company = ShiftedReplacement(companyName);
            product = ShiftedReplacement(productName);
            break;
        case kSchemeAlphanumericReplacement:
            company = AlphanumericReplacement(companyName);
            product = AlphanumericReplacement(productName);
            break;
        case kSchemeCompanyFileNameReplacement:
            company = FileNameReplacement(companyName);
            product = productName;
            break;
        default:
            company = FileNameReplacement(companyName);
            product = FileNameReplacement(productName);
            break;
    }
}

QorvaStr FolderUnder(const QorvaStr& base)
{
    if (base.empty())
        return QorvaStr();
    QorvaStr path;
    if (AppendCompanyAndProductFolder(base, path))
        return path;
    return CreateDirectoryRecursive(path) ? path : QorvaStr();
}
} // namespace

void SetCompanyProductNameProvider(CompanyProductNameProvider provider)
{
    gCompanyProductNameProvider.store(provider);
}

void SetDataFolderPathProvider(DataFolderPathProvider provider)
{
    gDataFolderPathProvider.store(provider);
}

bool AreApplicationFolderProvidersInstalled() { return gCompanyProductNameProvider.load() != nullptr && gDataFolderPathProvider.load() != nullptr; }

QorvaStr GetDataPath()
{
    if (DataFolderPathProvider provider = gDataFolderPathProvider.load())
        return provider();
    return QorvaStr("Data");
}

QorvaStr GetStreamingAssetsPath()
{
    return AppendPathName(GetDataPath(), "StreamingAssets");
}

QorvaStr GetPersistentDataPath()
{
    return FolderUnder(GetLocalAppDataLowPath());
}

QorvaStr GetTemporaryCachePath()
{
    return FolderUnder(GetTempPathUTF8());
}

QorvaStr GetCompanyProductFolder(int scheme)
{
    QorvaStr company, product;
    SchemeNames(scheme, company, product);
    return AppendPathName(company, product);
}

QorvaStr GetCompanyProductName(int scheme)
{
    QorvaStr company, product;
    SchemeNames(scheme, company, product);
    return company + "_" + product;
}

bool AppendCompanyAndProductFolder(const QorvaStr& base, QorvaStr& out)
{
    for (int scheme = kSchemeShiftedReplacement; scheme <= kSchemeCompanyFileNameReplacement; ++scheme)
    {
        QorvaStr path = AppendPathName(base, GetCompanyProductFolder(scheme));
        if (LocalDisk::IsDirectory(path.c_str()))
        {
            out = path;
            return true;
        }
    }
    out = AppendPathName(base, GetCompanyProductFolder(kSchemeFileNameReplacement));
    return false;
}

QorvaStr GetCacheFolderName()
{
    for (int scheme = kSchemeShiftedReplacement; scheme <= kSchemeAlphanumericReplacement; ++scheme)
    {
        QorvaStr name = GetCompanyProductName(scheme);
        if (LocalDisk::IsDirectory(name.c_str()))
            return name;
    }
    return GetCompanyProductName(kSchemeFileNameReplacement);
}

QorvaStr CreateUniqueTemporaryDirectory(const QorvaStr& base, int attempts)
{
    for (int i = 0; i < attempts; ++i)
    {
        QorvaGUID guid;
        CreateGUID(guid);
        // No separator: callers either end base with '/' or want the id as a suffix of a name.
        QorvaStr path = base + GUIDToString(guid);
        if (LocalDisk::Exists(path.c_str()))
        {
            DebugStringToFile(Format("Temporary cache directory '%s' exists", path.c_str()).c_str(), 0, "", 306,
                              kLogModeWarning);
            continue;
        }
        if (LocalDisk::CreateDirectory(path.c_str()))
            return path;
        DebugStringToFile(Format("Failed to create temporary cache directory '%s'", path.c_str()).c_str(), 0, "", 313,
                          kLogModeWarning);
    }
    return QorvaStr();
}

bool CreateDirectoryRecursive(const QorvaStr& path)
{
    if (path.empty() || LocalDisk::IsDirectory(path.c_str()))
        return true;
    const QorvaStr parent = DeleteLastPathNameComponent(path);
    // A path without a parent component is created relative to the working folder rather than
    // being reported as made without making it.
    if (parent.empty() || LocalDisk::IsDirectory(parent.c_str()))
    {
        if (LocalDisk::IsFile(path.c_str()))
            return false;
        return LocalDisk::CreateDirectory(path.c_str());
    }
    if (!CreateDirectoryRecursive(parent))
        return false;
    return CreateDirectoryRecursive(path);
}

bool EnsureFileExists(const QorvaStr& path)
{
    if (LocalDisk::Exists(path.c_str()))
        return !LocalDisk::IsDirectory(path.c_str());
    return LocalDisk::CreateFile(path.c_str());
}

bool EnsureDirectoryExists(const QorvaStr& path, bool recursive)
{
    if (LocalDisk::Exists(path.c_str()))
        return LocalDisk::IsDirectory(path.c_str());
    if (recursive)
        return CreateDirectoryRecursive(path);
    return LocalDisk::CreateDirectory(path.c_str());
}

bool DeleteIfExists(const QorvaStr& path, bool recursive)
{
    if (!LocalDisk::Exists(path.c_str()))
        return false;
    return LocalDisk::Delete(path.c_str(), recursive);
}
