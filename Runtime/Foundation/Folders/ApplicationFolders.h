#pragma once

#include "Foundation/Strings/QorvaString.h"

// The engine's well-known folders and a few file operations on the local disk.
//
// The company and product names come from the player settings and the data folder from the
// player's start-up; both live in later subsystems, which install these providers. Without
// them the names are empty and the data folder is "Data".
typedef void (*CompanyProductNameProvider)(QorvaStr& companyName, QorvaStr& productName);
typedef QorvaStr (*DataFolderPathProvider)();
void SetCompanyProductNameProvider(CompanyProductNameProvider provider);
void SetDataFolderPathProvider(DataFolderPathProvider provider);
// Whether a layer above has installed them (the player connects them at start-up).
bool AreApplicationFolderProvidersInstalled();

// Naming schemes of the company/product folder, tried in this order when looking for an
// existing folder; only scheme 3 is ever created.
enum CompanyProductScheme
{
    kSchemeShiftedReplacement = 0,
    kSchemeAlphanumericReplacement = 1,
    kSchemeCompanyFileNameReplacement = 2,
    kSchemeFileNameReplacement = 3,
};

QorvaStr GetDataPath();
QorvaStr GetStreamingAssetsPath();
// "<base>/<company>/<product>" under the user's data folder, created when none exists; empty
// when there is none and it cannot be created.
QorvaStr GetPersistentDataPath();
// The same under the temporary folder.
QorvaStr GetTemporaryCachePath();

QorvaStr GetCompanyProductFolder(int scheme); // company'/product'
QorvaStr GetCompanyProductName(int scheme);   // company'_product'
// Finds an existing folder of schemes 0-2 under base; otherwise out is the scheme-3 path and the
// result false. Creates nothing.
bool AppendCompanyAndProductFolder(const QorvaStr& base, QorvaStr& out);
// The asset-bundle cache's folder name.
QorvaStr GetCacheFolderName();
// base followed directly by 32 hex digits of a new GUID, created as a directory; empty after
// the given number of failed attempts.
QorvaStr CreateUniqueTemporaryDirectory(const QorvaStr& base, int attempts);

bool CreateDirectoryRecursive(const QorvaStr& path);
bool EnsureFileExists(const QorvaStr& path);
bool EnsureDirectoryExists(const QorvaStr& path, bool recursive);
bool DeleteIfExists(const QorvaStr& path, bool recursive);
