// The crash folder, "error.log" and "crash.dmp" of one crash, written from a synthesized fault in
// this process (the real faults run in the player's end-to-end tests).
#include "WindowsPlayer/CrashLogFormat.h"
#include "WindowsPlayer/CrashReporter.h"

#include "Platform/Windows/MiniDump.h"
#include "Platform/Windows/ProcessMemoryMap.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Binary mode keeps the "\r\n" line ends that the tests compare. A file that is missing or can't
// be opened gives an empty string, so the caller's text search fails instead of throwing.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The output includes the tool's error text ("2>&1"), so a failed check can print the reason.
// status is pclose's wait status, 0 only when the command ended with exit code 0, or -1 when the
// pipe could not be opened.
std::string RunObj2Yaml(const fs::path& path, int& status)
{
    std::string output;
    FILE* pipe = popen(("obj2yaml '" + path.string() + "' 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    status = pipe != nullptr ? pclose(pipe) : -1;
    return output;
}

// Only the low 32 bits of the value are kept, and the format must hold exactly one conversion for
// an unsigned int. 0x33 with "%08x" gives "00000033".
std::string Format32(const char* format, uint64_t value)
{
    char text[64];
    snprintf(text, sizeof(text), format, static_cast<unsigned>(value));
    return text;
}

// An address or register as the crash log prints it: all 16 hexadecimal digits.
std::string Hex64(uint64_t value)
{
    char text[32];
    snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Keeps what a handler tells its reporter, in call order, as "key=value" and "description|path",
// so that a test can compare whole lists. sendResult is the answer the next Send gives.
struct RecordingReporter : qorva::CrashReporter
{
    std::vector<std::string> infos;
    std::vector<std::string> files;
    bool sendResult = true;
    int sends = 0;
    void AddInfo(const char* key, const char* value) override { infos.push_back(std::string(key) + "=" + value); }
    void AddFile(const char* description, const char* path) override
    {
        files.push_back(std::string(description) + "|" + path);
    }
    bool Send(const char*) override
    {
        // Counted before the answer, so a refused report counts as well.
        ++sends;
        return sendResult;
    }
};

// The real file calls, except that "error.log" can't be created.
struct NoErrorLogTool : qorva::detail::WindowsFileToolImpl
{
    std::vector<std::string> removedFolders;
    // The match is on part of the path, so other files, such as "crash.dmp", still go to the real
    // call. The failure is reported by the invalid handle, as a failed open on Windows is.
    HANDLE OpenFile(const char* path, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                    HANDLE templateFile) override
    {
        if (strstr(path, "error.log") != nullptr)
            return InvalidFileHandle();
        return WindowsFileToolImpl::OpenFile(path, access, share, security, creation, flags, templateFile);
    }
    bool RemoveFolder(const char* path) override
    {
        // Noted first and then really removed: the test can check both the request and the empty
        // disk.
        removedFolders.push_back(path);
        return WindowsFileToolImpl::RemoveFolder(path);
    }
};

// The callback is a plain function that gets the folder alone, so its result has to go through a
// global. The fixture clears it before each test; the string is a copy, so the argument need not
// outlive the call.
std::string gCallbackFolder;
void RecordCallback(const char* folder)
{
    gCallbackFolder = folder;
}

// Not called by these tests: its address serves as the fault's instruction pointer, and its first
// 16 bytes are compared with the code bytes in the log.
__attribute__((noinline)) int FaultingFunction(int x)
{
    return x * 3 + 1;
}

// A fault record as the signal dispatch makes it: a read of address 0 in FaultingFunction, with a
// stack of three words ("ABCDEFGHIJKL") below the end of a mapping.
struct SyntheticCrash
{
    // The zeroed record matters: ExceptionInformation[0] = 0 means a read and [1] = 0 is the
    // address, which gives "Read from location 0000000000000000" unless a test sets others.
    EXCEPTION_RECORD record = {};
    CONTEXT context;
    EXCEPTION_POINTERS pointers;
    char* pages = nullptr;
    long pageSize = sysconf(_SC_PAGESIZE);

    explicit SyntheticCrash(DWORD code = EXCEPTION_ACCESS_VIOLATION)
    {
        // Two pages, of which only the first stays readable. The stack therefore has a known end
        // at pages + pageSize, and a stack dump has to stop there.
        pages = static_cast<char*>(mmap(nullptr, pageSize * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(pages + pageSize, pageSize, PROT_NONE);
        // The 12 bytes fill the readable page to its last byte. Read as little-endian words,
        // "ABCD" (41 42 43 44) appears in the log as 44434241, followed by 48474645 and 4c4b4a49.
        memcpy(pages + pageSize - 12, "ABCDEFGHIJKL", 12);
        // Fills every register with a live value first; the two assignments below must come after
        // it, or the capture would overwrite them. With pages of 4096 bytes, Rsp becomes pages +
        // 4084, three words below the end.
        RtlCaptureContext(&context);
        context.Rip = reinterpret_cast<uintptr_t>(&FaultingFunction);
        context.Rsp = reinterpret_cast<uintptr_t>(pages + pageSize - 12);
        record.ExceptionCode = code;
        record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
        // Declares the two information words as present: the kind of access and the address.
        record.NumberParameters = 2;
        // These point into this same object, so a SyntheticCrash must not be copied or moved: the
        // copy would still refer to the first one's record and context.
        pointers = {&record, &context};
    }
    ~SyntheticCrash() { munmap(pages, pageSize * 2); }
};

// Gives each test an empty folder of its own process and a reporter that records. The handlers
// keep a pointer to that reporter, so a test destroys its handlers before it ends.
class CrashReporterTest : public testing::Test
{
protected:
    fs::path base;
    RecordingReporter reporter;

    void SetUp() override
    {
        base = fs::path(testing::TempDir()) / ("qorva_crash_" + std::to_string(getpid()));
        // An earlier process with the same id may have left the folder behind, and several tests
        // check that nothing but their own files is in it.
        fs::remove_all(base);
        fs::create_directories(base);
        gCallbackFolder.clear();
    }
    void TearDown() override { fs::remove_all(base); }

    // Without a sender the crash folder lies in base and is named with the time; with one it lies
    // in the temporary folder under a random-looking name. The caller destroys the handler.
    CrashHandler* MakeHandler(const char* sender = nullptr)
    {
        CrashHandler* handler = CreateCrashHandler(sender, "Qorva Test", "1.2.3", base.c_str());
        SetCrashCallback(handler, RecordCallback, true);
        handler->m_Reporter = &reporter;
        return handler;
    }
};
} // namespace

TEST(CrashLogText, ExceptionNamesAndExcludedModules)
{
    // The article belongs to the returned text, because the log prints it straight after "caused".
    // A code without an entry gets the general text, as 0xC0000409 does below.
    EXPECT_STREQ(GetExceptionName(0xC0000005), "an Access Violation");
    EXPECT_STREQ(GetExceptionName(0xC00000FD), "a Stack Overflow");
    EXPECT_STREQ(GetExceptionName(0xC000008C), "a Array Bounds Exceeded");
    EXPECT_STREQ(GetExceptionName(0xE06D7363), "a Microsoft C++ Exception");
    EXPECT_STREQ(GetExceptionName(0xC0000409), "an Unknown exception type");
    // Names are compared whole and without regard to case: "NTDLL.DLL" matches, while
    // "ntdll.dll.so" does not, although it begins with an excluded name.
    EXPECT_TRUE(IsExcludedCrashModule("ntdll.dll"));
    EXPECT_TRUE(IsExcludedCrashModule("NTDLL.DLL"));
    EXPECT_TRUE(IsExcludedCrashModule("shockwave 3D asset.x32"));
    EXPECT_FALSE(IsExcludedCrashModule("ntdll.dll.so"));
    EXPECT_FALSE(IsExcludedCrashModule("libQorvaPlayer.so"));
}

TEST(CrashLogText, FormatterFollowsTheWindowsFormats)
{
    struct Case
    {
        std::string expected;
        std::string got;
    };
    char text[64];
    std::vector<Case> cases;
    // The CrashLogFormat call is an argument, so it has already filled text when the body copies
    // it. The returned length is taken only to force that order and is not checked here.
    auto add = [&](const char* expected, size_t) { cases.push_back({expected, text}); };
    add("0000abcd", CrashLogFormat(text, sizeof(text), "%08x", 0xabcdu));
    add("0033", CrashLogFormat(text, sizeof(text), "%04x", 0x33u));
    add("0x0F", CrashLogFormat(text, sizeof(text), "0x%02X", 15u));
    add("12345     |", CrashLogFormat(text, sizeof(text), "%-10d|", 12345));
    add("-42 7 100%", CrashLogFormat(text, sizeof(text), "%d %u %d%%", -42, 7u, 100));
    add("[  ab]", CrashLogFormat(text, sizeof(text), "[%4s]", "ab"));
    // The 64-bit length: whole values, signed and unsigned.
    add("00007f12345678ab", CrashLogFormat(text, sizeof(text), "%016llx", 0x7f12345678abull));
    add("FFFFFFFF00000001", CrashLogFormat(text, sizeof(text), "%llX", 0xFFFFFFFF00000001ull));
    add("-9000000000 18446744073709551615", CrashLogFormat(text, sizeof(text), "%lld %llu", -9000000000ll, ~0ull));
    add("5678ab 7", CrashLogFormat(text, sizeof(text), "%x %d", 0x5678abu, 7));
    // Volatile hides the null from the compiler, which could otherwise warn about it or work on it
    // in advance. The formatter has to print "(null)" for it.
    const char* volatile none = nullptr;
    add("x(null)", CrashLogFormat(text, sizeof(text), "%c%s", 'x', none));
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    // Cut to the room, always terminated.
    char small[5];
    // The result is the number of characters kept, 4 in a room of 5 with the terminator, and not
    // the 8 that the whole text would need, as snprintf would return.
    EXPECT_EQ(CrashLogFormat(small, sizeof(small), "%s", "abcdefgh"), 4u);
    EXPECT_STREQ(small, "abcd");
}

// The second argument is the offset from UTC in seconds, added before the time is split up. Odd
// seconds are rounded down: 14:03:07 gives 140306. Only years 1980 to 2107 can be written, the
// range of a DOS date, whose year is seven bits counted from 1980; other times give an empty text.
TEST(CrashLogText, TimeStampsHaveTwoSecondSteps)
{
    // 2016-03-05 14:03:07 UTC is 1457186587.
    char text[64];
    FormatCrashTimeStamp(1457186587, 0, text, sizeof(text));
    EXPECT_STREQ(text, "2016-03-05_140306");
    // The same moment one hour ahead of UTC, and crossing midnight backwards.
    FormatCrashTimeStamp(1457186587 - 3600, 3600, text, sizeof(text));
    EXPECT_STREQ(text, "2016-03-05_140306");
    // Midnight less one second is 23:59:59 of the day before, which then rounds down to 23:59:58.
    FormatCrashTimeStamp(1457136000, -1, text, sizeof(text)); // 2016-03-05 00:00:00 UTC
    EXPECT_STREQ(text, "2016-03-04_235958");
    FormatCrashTimeStamp(4354819199, 0, text, sizeof(text)); // 2107-12-31 23:59:59
    EXPECT_STREQ(text, "2107-12-31_235958");
    FormatCrashTimeStamp(4354819200, 0, text, sizeof(text)); // 2108: outside the format
    EXPECT_STREQ(text, "");
    FormatCrashTimeStamp(315532799, 0, text, sizeof(text)); // 1979-12-31 23:59:59
    EXPECT_STREQ(text, "");
}

TEST_F(CrashReporterTest, FolderIsNamedWithTheCreationTime)
{
    CrashHandler* handler = MakeHandler();
    const std::regex name("Crash_(\\d{4})-(\\d\\d)-(\\d\\d)_(\\d\\d)(\\d\\d)(\\d\\d)");
    std::smatch match;
    // A named string is needed here: the match keeps iterators into it, and they are used after
    // the call.
    const std::string folderName = handler->m_FolderName.c_str();
    ASSERT_TRUE(std::regex_match(folderName, match, name)) << folderName;
    // The stamp has two-second steps, so its seconds are even.
    EXPECT_EQ(std::stoi(match[6].str()) % 2, 0);
    // The folder path ends with a slash, which is why the file names below can be appended
    // directly.
    EXPECT_EQ(handler->m_FolderPath, (base.string() + "/" + folderName + "/").c_str());
    EXPECT_EQ(handler->m_ErrorLogPath, handler->m_FolderPath + "error.log");
    EXPECT_EQ(handler->m_DumpPath, handler->m_FolderPath + "crash.dmp");
    EXPECT_FALSE(fs::exists(base / folderName)); // made only at crash time
    DestroyCrashHandler(handler);
}

TEST_F(CrashReporterTest, OneInstalledHandlerAtATime)
{
    CrashHandler* first = MakeHandler();
    CrashHandler* second = MakeHandler();
    ASSERT_TRUE(InstallCrashHandler(first));
    // Installing the handler that is already installed succeeds and changes nothing, while another
    // handler is refused until the place is free.
    EXPECT_TRUE(InstallCrashHandler(first));
    EXPECT_FALSE(InstallCrashHandler(second));
    EXPECT_TRUE(IsCrashHandlerInstalled(first));
    EXPECT_FALSE(IsCrashHandlerInstalled(second));
    // A breakpoint is never handled: no folder.
    SyntheticCrash breakpoint(EXCEPTION_BREAKPOINT);
    // The filter passes the exception on, and the empty folder shows that it did not start a
    // report first.
    EXPECT_EQ(CrashHandlerFilter(&breakpoint.pointers), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_TRUE(fs::is_empty(base));
    UninstallCrashHandler(second); // not the installed one: nothing changes
    EXPECT_TRUE(IsCrashHandlerInstalled(first));
    // Destroying the installed handler also uninstalls it; only then can the second one be
    // installed.
    DestroyCrashHandler(first);
    EXPECT_FALSE(IsCrashHandlerInstalled(first));
    EXPECT_TRUE(InstallCrashHandler(second));
    DestroyCrashHandler(second);
}

TEST_F(CrashReporterTest, CrashWritesErrorLogAndMinidump)
{
    CrashHandler* handler = MakeHandler();
    AddCrashFile(handler, "/var/log/game.txt", "Output log file");
    SyntheticCrash crash;
    ASSERT_TRUE(HandleCrash(handler, &crash.pointers));
    // One crash per handler.
    EXPECT_FALSE(HandleCrash(handler, &crash.pointers));

    const fs::path folder = base / handler->m_FolderName.c_str();
    EXPECT_EQ(gCallbackFolder, folder.string() + "/");
    const std::string log = ReadFile(folder / "error.log");
    char self[1024];
    // readlink writes no terminator, so one byte is kept free for the zero set below.
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(selfLength, 0);
    self[selfLength] = 0;
    const std::string exeName = fs::path(self).filename().string();

    // rfind with position 0 can match only at the start, so this checks how the log begins.
    EXPECT_EQ(log.rfind("Qorva Test [version: 1.2.3]\r\n\r\n", 0), 0u) << log.substr(0, 200);
    const std::string faultLine = exeName + " caused an Access Violation (0xc0000005)\r\n  in module " + exeName +
                                  " at 0033:" + Hex64(crash.context.Rip) + ".\r\n\r\nError occurred at ";
    EXPECT_NE(log.find(faultLine), std::string::npos) << log.substr(0, 400);
    EXPECT_NE(log.find(std::string(self) + ", run by "), std::string::npos);
    // The access-violation line comes right after the memory lines.
    EXPECT_TRUE(std::regex_search(log, std::regex("MB user address space \\[\\d+ MB free\\]\\.\r\n"
                                                  "Read from location 0000000000000000 caused an access violation\\.\r\n"
                                                  "\r\nContext:\r\n")))
        << log.substr(0, 1000);
    // Every 64-bit register whole, in the lines of the context block.
    const CONTEXT& c = crash.context;
    // Compared byte for byte, with the uneven spacing after the labels: a change to the log's
    // layout has to be made here too.
    const std::string context = "\r\nContext:\r\n"
                                "RDI:    0x" + Hex64(c.Rdi) + "  RSI: 0x" + Hex64(c.Rsi) + "  RAX:   0x" + Hex64(c.Rax) + "\r\n"
                                "RBX:    0x" + Hex64(c.Rbx) + "  RCX: 0x" + Hex64(c.Rcx) + "  RDX:   0x" + Hex64(c.Rdx) + "\r\n"
                                "RIP:    0x" + Hex64(c.Rip) + "  RBP: 0x" + Hex64(c.Rbp) + "  SegCs: 0x00000033\r\n"
                                "EFlags: 0x" + Format32("%08x", c.EFlags) + "  RSP: 0x" + Hex64(c.Rsp) + "  SegSs: 0x" +
                                Format32("%08x", c.SegSs) + "\r\n"
                                "R8:    0x" + Hex64(c.R8) + "  R9: 0x" + Hex64(c.R9) + "  R10:   0x" + Hex64(c.R10) + "\r\n"
                                "R11:    0x" + Hex64(c.R11) + "  R12: 0x" + Hex64(c.R12) + "  R13:   0x" + Hex64(c.R13) + "\r\n"
                                "R14:    0x" + Hex64(c.R14) + "  R15: 0x" + Hex64(c.R15) + "\r\n";
    EXPECT_NE(log.find(context), std::string::npos) << log.substr(0, 1500);
    // The stack and the instruction pointer lie above 4 GiB: cut to 32 bits they would lose digits.
    EXPECT_GT(c.Rsp, 0xFFFFFFFFull);
    // The code bytes at the instruction pointer.
    std::string bytes;
    // Each byte is followed by a space, the last one too, so the expected line ends with a space
    // before its "\r\n".
    for (int i = 0; i < 16; ++i)
        bytes += Format32("%02x ", reinterpret_cast<const unsigned char*>(&FaultingFunction)[i]);
    EXPECT_NE(log.find("\r\nBytes at CS:EIP:\r\n" + bytes + "\r\n\r\nStack:\r\n"), std::string::npos);
    // Three words up to the end of the stack's mapping: the words, nine spaces, 12 characters.
    EXPECT_NE(log.find("\r\n\r\nStack:\r\n0x" + Hex64(crash.context.Rsp) +
                       ": 44434241 48474645 4c4b4a49          ABCDEFGHIJKL\r\n\r\nModule 1\r\n" + self + "\r\n"),
              std::string::npos)
        << log.substr(log.find("Stack:"), 300);
    // The closing line is 28 characters long with its line ends. Finding it last shows that the
    // log was written to its end.
    EXPECT_EQ(log.substr(log.size() - 28), "\r\n== [end of error.log] ==\r\n");

    // The modules are the loaded ones, wherever they are mapped (libc lies far above 4 GiB).
    LoadedModule modules[512];
    char paths[128 * 1024];
    // Taken after the log was written, so it matches the log's list only because no library is
    // loaded or unloaded in between.
    const int count = SnapshotLoadedModules(modules, 512, paths, sizeof(paths));
    int listed = 0;
    bool highModule = false;
    for (int i = 0; i < count; ++i)
    {
        // A module without a path is not in the log and uses up no number, so the log's numbering
        // follows listed and not i.
        if (modules[i].path[0] == 0)
            continue;
        ++listed;
        EXPECT_NE(log.find("Module " + std::to_string(listed) + "\r\n" + modules[i].path + "\r\nImage Base: 0x" +
                           Hex64(modules[i].base) + "  Image Size: 0x" + Format32("%08x", modules[i].size)),
                  std::string::npos)
            << modules[i].path;
        highModule = highModule || modules[i].base > 0xFFFFFFFFull;
    }
    // Without a module above 4 GiB the checks of the image bases could not tell a whole address
    // from one cut to 32 bits.
    EXPECT_TRUE(highModule);
    // The log lists no module beyond those in the snapshot.
    EXPECT_EQ(log.find("Module " + std::to_string(listed + 1) + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("File Size:  " + std::to_string(fs::file_size(self))), std::string::npos);

    // What the crash reporter was told, in order.
    ASSERT_GE(reporter.infos.size(), 4u);
    EXPECT_EQ(reporter.infos[0], "AppName=Qorva Test");
    EXPECT_EQ(reporter.infos[1], "Info=1.2.3");
    EXPECT_EQ(reporter.infos[2], "FilesPath=" + folder.string() + "/");
    EXPECT_EQ(reporter.infos[3].rfind("Time=", 0), 0u);
    // The handler's own two files come first, then those added with AddCrashFile.
    const std::vector<std::string> files = {"Error log|" + folder.string() + "/error.log",
                                            "Error dump|" + folder.string() + "/crash.dmp",
                                            "Output log file|/var/log/game.txt"};
    EXPECT_EQ(reporter.files, files);
    // The handler was made without a sender, so nothing is sent.
    EXPECT_EQ(reporter.sends, 0);

    // The LLVM tool is optional: where it is not installed, the dump's content is not checked.
    // Where it is, exit status 0 means that it could parse the dump.
    if (system("command -v obj2yaml > /dev/null 2>&1") == 0)
    {
        int status = 0;
        const std::string yaml = RunObj2Yaml(folder / "crash.dmp", status);
        EXPECT_EQ(status, 0) << yaml.substr(0, 500);
        EXPECT_NE(yaml.find("Exception Code:  0xC0000005"), std::string::npos);
        EXPECT_NE(yaml.find("Type:            ModuleList"), std::string::npos);
    }
    DestroyCrashHandler(handler);
}

// The access-violation line names the access the record gives (its first parameter: 0 a read, 1 a
// write, 8 an instruction fetch) and the whole address.
TEST_F(CrashReporterTest, AccessViolationLineNamesTheAccessAndTheWholeAddress)
{
    struct Case
    {
        uintptr_t kind;
        const char* text;
    };
    const Case cases[] = {{0, "Read from"}, {1, "Write to"}, {8, "Execute at"}};
    // Needs more than 32 bits: cut short it would read 345678ab and the comparison would fail.
    const uintptr_t address = 0x00007f12345678abull;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CrashHandler* handler = MakeHandler();
        SyntheticCrash crash;
        crash.record.ExceptionInformation[0] = c.kind;
        crash.record.ExceptionInformation[1] = address;
        ASSERT_TRUE(HandleCrash(handler, &crash.pointers));
        const std::string log = ReadFile(base / handler->m_FolderName.c_str() / "error.log");
        EXPECT_NE(log.find("MB free].\r\n" + std::string(c.text) + " location " + Hex64(address) +
                           " caused an access violation.\r\n\r\nContext:\r\n"),
                  std::string::npos)
            << log.substr(0, 1000);
        DestroyCrashHandler(handler);
        // Folder names change only every two seconds, so the next handler will often get the same
        // name. Emptying base makes sure that the log read next belongs to its own case.
        fs::remove_all(base);
        fs::create_directories(base);
    }
}

TEST_F(CrashReporterTest, ErrorLogThatCannotBeCreatedLeavesNoFolder)
{
    NoErrorLogTool tool;
    CrashHandler* handler = MakeHandler();
    handler->m_FileTool = &tool;
    SyntheticCrash crash;
    // The crash folder has to exist before the log can be opened in it, so this failure must also
    // undo the folder. The one recorded removal and the empty base confirm that.
    EXPECT_FALSE(HandleCrash(handler, &crash.pointers));
    ASSERT_EQ(tool.removedFolders.size(), 1u);
    EXPECT_EQ(tool.removedFolders[0], handler->m_FolderPath.c_str());
    EXPECT_TRUE(fs::is_empty(base));
    DestroyCrashHandler(handler);

    // The process-wide guard was released: the next handler reports.
    CrashHandler* next = MakeHandler();
    EXPECT_TRUE(HandleCrash(next, &crash.pointers));
    EXPECT_TRUE(fs::exists(base / next->m_FolderName.c_str() / "error.log"));
    DestroyCrashHandler(next);
}

TEST_F(CrashReporterTest, SenderDecidesAndARefusedReportIsDeleted)
{
    const char* savedTemp = getenv("TMPDIR");
    // Copied now, since setenv may invalidate the pointer that getenv returned. Afterwards that
    // pointer only tells whether the variable was set.
    const std::string saved = savedTemp != nullptr ? savedTemp : "";
    // Must be set before MakeHandler, because the handler already has its folder path when it is
    // created.
    setenv("TMPDIR", base.c_str(), 1);
    SyntheticCrash crash;
    for (bool accept : {true, false})
    {
        reporter.sendResult = accept;
        CrashHandler* handler = MakeHandler("uploader");
        EXPECT_TRUE(handler->m_FolderName.empty());
        const std::string folder = handler->m_FolderPath.c_str();
        EXPECT_TRUE(std::regex_match(folder, std::regex(base.string() + "/crash_[0-9a-f]{32}/"))) << folder;
        // With a sender, the result is the reporter's answer. When it refuses, the log and the
        // folder are removed again and HandleCrash returns false.
        EXPECT_EQ(HandleCrash(handler, &crash.pointers), accept);
        EXPECT_EQ(fs::exists(folder + "error.log"), accept);
        EXPECT_EQ(fs::exists(folder), accept);
        DestroyCrashHandler(handler);
    }
    EXPECT_EQ(reporter.sends, 2);
    // A variable that was not set is removed again, not left as an empty one.
    if (savedTemp != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(CrashReporterTest, FaultInAnExcludedModuleIsNotReportedNorAnyLaterOne)
{
    // A library whose file is named like an excluded one; the fault lies in its code.
    const fs::path library = base / "NTDLL.DLL";
    // The copy keeps valid code that can be loaded, while its file name, which the exclusion goes
    // by, is one from the list in other case.
    fs::copy_file("/lib/x86_64-linux-gnu/libz.so.1", library);
    // Runs in a child process, because the guards that the excluded fault leaves set would silence
    // every later crash test in this one. The child's exit code carries the three checks back: 0
    // only when all of them hold.
    EXPECT_EXIT(
        {
            void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
            void* code = handle != nullptr ? dlsym(handle, "zlibVersion") : nullptr;
            SyntheticCrash crash;
            crash.record.ExceptionAddress = code;
            crash.context.Rip = reinterpret_cast<uintptr_t>(code);
            CrashHandler* handler = MakeHandler();
            const bool excluded = code != nullptr && !HandleCrash(handler, &crash.pointers);
            bool nothingWritten = !fs::exists(base / handler->m_FolderName.c_str());
            // Both guards stay set: a later crash, even outside the module, is not reported.
            CrashHandler* later = MakeHandler();
            SyntheticCrash other;
            const bool laterIgnored = !HandleCrash(later, &other.pointers);
            _exit(excluded && nothingWritten && laterIgnored ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
