/*
 * Locates the game's data by looking for marker files in a few folders beside the executable, and
 * builds the managed runtime folder from the result. The path is searched for on the first request
 * and then served from a heap string until it is replaced or released. Independently of that, a
 * static object fills an array of processor flags before main runs, and later feature questions
 * only read that array.
 */
#include "GameManagers/DataFolder.h"

#include "Files/FileSystem/File.h"
#include "Foundation/Folders/SystemFolders.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Startup/StartupTable.h"
#include "Serialization/PersistentManager.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace
{
QorvaStr* gDataFolder = NULL;
uint8_t gProcessorFeatures[kProcessorFeatureCount] = {};

void ReleaseDataFolderEntry(void*)
{
    ReleaseDataFolderPath();
}
StartupTableRegistration gDataFolderRegistration(NULL, &ReleaseDataFolderEntry);

// Its constructor runs the probe during static initialisation. Initialisers in other source files
// may run earlier and would then read every flag as 0, kProcessorProbeDone included.
struct ProcessorProbe
{
    ProcessorProbe() { DetectProcessorFeatures(); }
} gProcessorProbe;

bool Bit(uint32_t value, int bit)
{
    return ((value >> bit) & 1u) != 0;
}
}  // namespace

bool IsPlayerDataFolder(const QorvaStr& folder)
{
    if (IsFileCreated(AppendPathName(folder, "globalgamemanagers").c_str()))
        return true;
    return IsFileCreated(AppendPathName(folder, "data.qorva3d").c_str());
}

QorvaStr FindDataFolderForApplication(const QorvaStr& applicationPath)
{
    // For "/games/Foo.exe" this is "/games/Foo_Data".
    const QorvaStr beside = DeletePathNameExtension(applicationPath) + "_Data";
    if (IsPlayerDataFolder(beside))
        return beside;
    const QorvaStr folder = DeleteLastPathNameComponent(applicationPath);
    const char* const kOthers[] = {"DataSource", "Data"};
    for (const char* name : kOthers)
    {
        QorvaStr candidate = AppendPathName(folder, name);
        if (IsPlayerDataFolder(candidate))
            return candidate;
    }
    return QorvaStr();
}

QorvaStr FindDataFolder()
{
    return FindDataFolderForApplication(GetApplicationPath());
}

QorvaStr GetDataFolderPath()
{
    // The pointer is tested, not the text, so a failed search is cached as an empty path and not
    // repeated until the cache is released.
    if (gDataFolder == NULL)
        gDataFolder = QORVA_NEW(QorvaStr, kMemUtility)(FindDataFolder());
    return *gDataFolder;
}

void SetDataFolderPath(const QorvaStr& folder)
{
    // Allocates an empty string instead of calling GetDataFolderPath, so setting the path never
    // triggers a search.
    if (gDataFolder == NULL)
        gDataFolder = QORVA_NEW(QorvaStr, kMemUtility)();
    *gDataFolder = folder;
}

void ReleaseDataFolderPath()
{
    QORVA_DELETE(gDataFolder, kMemUtility);
    gDataFolder = NULL;
}

void RegisterBuiltinResourcePaths(const char* dataFolder)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == NULL)
        return;
    manager->SetPathRedirect("library/qorva default resources",
                             AppendPathName(dataFolder, "Resources/qorva default resources"));
    QorvaStr extra = "Resources/qorva_builtin_extra";
    QorvaStr lower = extra;
    // The key is the lower-case form of the path and the target keeps its capitals: 'R' (82)
    // becomes 82 - 65 + 97 = 114, 'r'. Only A to Z change.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    manager->SetPathRedirect(lower, extra);
}

QorvaStr GetMonoRuntimeFolder()
{
    const QorvaStr mono = AppendPathName(GetDataFolderPath(), "Mono");
    const char* const kArchitectures[] = {"x86_64", "x86"};
    // The 64-bit folder wins when both exist.
    for (const char* architecture : kArchitectures)
    {
        QorvaStr candidate = AppendPathName(mono, architecture);
        if (IsDirectoryCreated(candidate.c_str()))
            return candidate;
    }
    return mono;
}

void DecodeProcessorFeatures(uint32_t maxLeaf, uint32_t ecx1, uint32_t edx1, uint64_t xcr0, uint32_t ebx7,
                             uint8_t out[kProcessorFeatureCount])
{
    // Without leaf 1 its registers mean nothing; zeroing them turns every feature flag off.
    if (maxLeaf < 1)
        ecx1 = edx1 = 0;
    out[kProcessorSSE3] = Bit(ecx1, 0);
    out[kProcessorSSE2] = Bit(edx1, 26);
    out[kProcessorSSSE3] = Bit(ecx1, 9);
    out[kProcessorSSE41] = Bit(ecx1, 19);
    out[kProcessorSSE42] = Bit(ecx1, 20);
    // AVX needs the processor (bit 28), OSXSAVE (bit 27) and the system saving SSE and AVX state.
    const bool avx = Bit(ecx1, 28) && Bit(ecx1, 27) && (xcr0 & 6) == 6;
    // An xcr0 of 7 passes, while 3 lacks bit 2 (the AVX state) and fails.
    out[kProcessorAVX] = avx;
    // The leaf 7 register counts only when the processor reports that leaf.
    out[kProcessorAVX2] = avx && maxLeaf >= 7 && Bit(ebx7, 5);
    out[kProcessorAVX512F] = avx && maxLeaf >= 7 && Bit(ebx7, 16);
    out[kProcessorF16C] = Bit(ecx1, 29);
    out[kProcessorFMA] = Bit(ecx1, 12);
    // Lets a reader tell "not supported" from "not probed yet", since both leave a feature at 0.
    out[kProcessorProbeDone] = 1;
}

void DetectProcessorFeatures()
{
    uint32_t maxLeaf = 0, ecx1 = 0, edx1 = 0, ebx7 = 0;
    uint64_t xcr0 = 0;
#if defined(__x86_64__) || defined(__i386__)
    uint32_t a, b, c, d;
    maxLeaf = __get_cpuid_max(0, NULL);
    if (maxLeaf >= 1)
    {
        __cpuid(1, a, b, c, d);
        ecx1 = c;
        edx1 = d;
    }
    // XGETBV faults as an illegal instruction unless the system has enabled OSXSAVE, so the bit
    // must be tested first.
    if (Bit(ecx1, 27))
    {
        uint32_t lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        xcr0 = ((uint64_t)hi << 32) | lo;
    }
    if (maxLeaf >= 7)
    {
        // Leaf 7 also takes a sub-leaf in ECX, which the plain __cpuid macro does not set.
        __cpuid_count(7, 0, a, b, c, d);
        ebx7 = b;
    }
#endif
    // On other processor families the values are still zero here, so only the probe-done flag gets
    // set.
    DecodeProcessorFeatures(maxLeaf, ecx1, edx1, xcr0, ebx7, gProcessorFeatures);
}

bool HasProcessorFeature(ProcessorFeature feature)
{
    return gProcessorFeatures[feature] != 0;
}
