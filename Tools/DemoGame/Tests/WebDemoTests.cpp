// The web test game run as a user runs it: the demo written again by the tool with "--web-game",
// run headless by the real player with "-webTestUrl" naming the recording server (Python's
// http.server on a loopback port the kernel chose). The probe's coroutine sends a GET and a form
// POST; the player's log must show their status, bodies and header, and the server must have
// recorded both requests as sent.

#include "TestGameSupport.h"

#include "Web/Tests/WebTestServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// One line of the probe's log for request n: "DemoWebProbe: request <n> <rest>" up to its end.
std::string RequestLine(const std::string& log, int n)
{
    const std::string start = "DemoWebProbe: request " + std::to_string(n) + " ";
    const size_t at = log.find(start);
    if (at == std::string::npos)
        return std::string();
    return log.substr(at + start.size(), log.find('\n', at) - at - start.size());
}

// The value the case server recorded under key for the request with this method and path.
std::string Recorded(const std::string& records, const std::string& method, const std::string& path, const std::string& key)
{
    const std::string start = "{\"method\": \"" + method + "\", \"path\": \"" + path + "\"";
    const size_t at = records.find(start);
    if (at == std::string::npos)
        return std::string();
    const size_t line = records.find('\n', at);
    const std::string field = "\"" + key + "\": ";
    size_t value = records.find(field, at);
    if (value == std::string::npos || value > line)
        return std::string();
    value += field.size();
    const size_t end = records.find_first_of(",}", value);
    std::string text = records.substr(value, end - value);
    if (!text.empty() && text.front() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// The web test game written into a scratch folder, and a server script of the web tests started
// with its record file there.
struct WebGameSetUp
{
    Scratch scratch;
    fs::path game;
    fs::path records;
    TestServerProcess server;
    std::string base;
    WebGameSetUp(const char* name, const char* serverScript)
        : scratch(name), game(scratch.root / "game"), records(scratch.root / "records.jsonl"),
          server(QORVA_PYTHON3, serverScript, records.string()), base("http://127.0.0.1:" + std::to_string(server.Port()))
    {
    }
    bool Made() const { return server.Port() > 0 && testgame::MakeTestGame(scratch, game, "--web-game") == 0; }
};

// Runs the test game headless with the arguments, its log in the scratch folder; the shell's
// status (the time-out only ends a hung run).
int RunGame(const Scratch& scratch, const fs::path& game, const std::string& arguments, const fs::path& log)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -batchmode " + arguments + " -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    return std::system(command.c_str());
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}
}  // namespace

TEST(WebGame, TheProbesGetAndFormPostReachTheServerAndTheirAnswersTheLog)
{
    WebGameSetUp setUp("qorva_web_game", QORVA_WEB_TEST_SERVER);
    ASSERT_TRUE(setUp.Made()) << ReadText(setUp.scratch.root / "tool.out");
    const Scratch& scratch = setUp.scratch;
    const std::string& base = setUp.base;
    const fs::path log = scratch.root / "web.log";
    // The probe quits once both answers are logged.
    ASSERT_EQ(0, RunGame(scratch, setUp.game, "-webTestUrl '" + base + "'", log)) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("DemoWebProbe: GET done True error none status 200 header X-Test-Header=present body 'hello from the test server'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("DemoWebProbe: POST done True error none status 200 body 'echo:player=qorva&score=42'"), std::string::npos)
        << text;
    // The legacy downloads, each yielded by the coroutine: the text, the server's 3x2 PNG and the 404.
    EXPECT_NE(text.find("DemoWebProbe: WWW text done True error none bytes 26 text 'hello from the test server'"), std::string::npos)
        << text;
    EXPECT_NE(text.find("DemoWebProbe: WWW image done True error none texture 3x2"), std::string::npos) << text;
    EXPECT_NE(text.find("DemoWebProbe: WWW missing done True error '404 Not Found'"), std::string::npos) << text;

    // The server's record: the GET, then the POST with its form body and content type.
    const std::string recorded = ReadText(setUp.records);
    EXPECT_NE(recorded.find("\"requestline\": \"GET /text HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"requestline\": \"POST /form HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("[\"Content-Type\", \"application/x-www-form-urlencoded\"]"), std::string::npos) << recorded;
    EXPECT_LT(recorded.find("GET /text"), recorded.find("POST /form"));
    EXPECT_NE(recorded.find("\"requestline\": \"GET /image/png HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"requestline\": \"GET /missing HTTP/1.1\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("[\"X-Qorva-Version\", \""), std::string::npos) << recorded;
}

// The web test game pointed at a server of the test's own by its command line: every method and
// body kind, one player run with the requests one after another. Each line shows what the script
// saw; sizes and CRC-32s are checked against what the server (zlib) sent and received. No case
// crashes or hangs the player (it quits by itself, exit 0), and no request outlives it (the
// player names any request still alive when the web system shuts down).
TEST(WebGame, CommandLineRequestsOfEveryMethodAndBodyKind)
{
    WebGameSetUp setUp("qorva_web_cases", QORVA_WEB_CASES_SERVER);
    ASSERT_TRUE(setUp.Made()) << ReadText(setUp.scratch.root / "tool.out");
    const Scratch& scratch = setUp.scratch;
    const std::string& base = setUp.base;

    const fs::path hello = scratch.root / "hello.txt", empty = scratch.root / "empty.bin", big = scratch.root / "big.bin";
    WriteFile(hello, "hello, server");
    WriteFile(empty, "");
    std::string bigBytes(10 * 1024 * 1024, '\0');
    for (size_t i = 0; i < bigBytes.size(); ++i)
        bigBytes[i] = char((i * 7 + 3) & 0xff);
    WriteFile(big, bigBytes);
    const std::string tenMiB = std::to_string(bigBytes.size());

    struct Case
    {
        std::string method, path, options;
    };
    const std::vector<Case> cases = {
        {"GET", "/bytes/1000", ""},
        {"HEAD", "/bytes/1000", ""},
        {"POST", "/echo", "-webBody '" + hello.string() + "' -webHeader 'X-Probe: from the command line'"},
        {"PUT", "/echo?empty", "-webBody '" + empty.string() + "'"},
        {"DELETE", "/echo", ""},
        {"PATCH", "/echo", "-webBody '" + hello.string() + "'"},
        {"GET", "/empty", ""},
        {"GET", "/chunked/" + tenMiB, ""},
        {"PUT", "/echo?big", "-webBody '" + big.string() + "'"},
        {"GET", "/slow", "-webTimeout 3"},
        {"GET", "/cut/100000", ""},
        {"GET", "/loop", ""},
        {"GET", "/to-ftp", ""},
        {"GET", "/bytes/10", "-webHeader 'Bad Name: x'"},
        {"GET", "/bytes/10", "-webBody '" + (scratch.root / "missing.bin").string() + "'"},
    };
    std::string arguments;
    for (const Case& c : cases)
        arguments += " -webRequest " + c.method + " '" + base + c.path + "' " + c.options;
    const fs::path log = scratch.root / "cases.log";
    ASSERT_EQ(0, RunGame(scratch, setUp.game, arguments, log)) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    const std::string recorded = ReadText(setUp.records);
    EXPECT_NE(text.find("DemoWebProbe: requests done 15"), std::string::npos) << text;
    EXPECT_EQ(text.find("Web requests still alive at shutdown"), std::string::npos) << text;

    // The CRC-32 of what the server sent and received (zlib's), and of the files given (Python's
    // zlib again, not the probe's code).
    auto sent = [&](const std::string& method, const std::string& path) { return Recorded(recorded, method, path, "sent_crc32"); };
    auto received = [&](const std::string& method, const std::string& path) { return Recorded(recorded, method, path, "received_crc32"); };
    auto fileCrc = [&](const fs::path& file) {
        const std::string script = std::string(QORVA_PYTHON3) + " -c \"import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()))\" '" +
                                   file.string() + "'";
        std::string out;
        if (FILE* pipe = popen(script.c_str(), "r"))
        {
            char buffer[64];
            while (fgets(buffer, sizeof(buffer), pipe))
                out += buffer;
            pclose(pipe);
        }
        return out.substr(0, out.find('\n'));
    };
    const std::string helloCrc = fileCrc(hello), bigCrc = fileCrc(big);
    ASSERT_EQ(helloCrc.size(), 8u);
    EXPECT_EQ(received("POST", "/echo"), helloCrc);
    EXPECT_EQ(received("PUT", "/echo?big"), bigCrc);
    EXPECT_EQ(Recorded(recorded, "PUT", "/echo?big", "received_length"), tenMiB);
    EXPECT_EQ(Recorded(recorded, "PUT", "/echo?empty", "received_length"), "0");
    EXPECT_EQ(Recorded(recorded, "GET", "/chunked/" + tenMiB, "sent_length"), tenMiB);

    const std::string srv = "Server: web-cases";
    auto echo = [&](const char* method, const std::string& length, const std::string& crc, const char* probe) {
        return "status 200 error none uploaded " + length + " headers 7 [Content-Length: " + length + "; " + srv + "; X-Echo-Crc32: " + crc +
               "; X-Echo-Length: " + length + "; X-Echo-Method: " + method + "; X-Echo-Probe: " + probe + "] body " + length + " crc32 " + crc;
    };
    const std::string none = "crc32 00000000 text 0";
    const std::string expected[] = {
        "GET " + base + "/bytes/1000 status 200 error none uploaded 0 headers 3 [Content-Length: 1000; " + srv + "] body 1000 crc32 " +
            sent("GET", "/bytes/1000") + " text 0",
        // HEAD: the length announced, no body.
        "HEAD " + base + "/bytes/1000 status 200 error none uploaded 0 headers 3 [Content-Length: 1000; " + srv + "] body 0 " + none,
        "POST " + base + "/echo " + echo("POST", "13", helloCrc, "from the command line") + " text 13",
        // An empty body file: 0 bytes uploaded, an empty answer; its text is "".
        "PUT " + base + "/echo?empty " + echo("PUT", "0", "00000000", "none") + " text 0",
        "DELETE " + base + "/echo " + echo("DELETE", "0", "00000000", "none") + " text 0",
        "PATCH " + base + "/echo " + echo("PATCH", "13", helloCrc, "none") + " text 13",
        "GET " + base + "/empty status 204 error none uploaded 0 headers 2 [" + srv + "] body 0 " + none,
        // 10 MiB in chunks of 64 KiB, whole; binary bytes read as text give "".
        "GET " + base + "/chunked/" + tenMiB + " status 200 error none uploaded 0 headers 3 [" + srv + "; Transfer-Encoding: chunked] body " +
            tenMiB + " crc32 " + sent("GET", "/chunked/" + tenMiB) + " text 0",
        "PUT " + base + "/echo?big " + echo("PUT", tenMiB, bigCrc, "none") + " text 0",
        // No status line ever comes: the script's deadline aborts it.
        "GET " + base + "/slow status 0 error Request aborted uploaded 0 headers 0 [] body 0 " + none,
        // Half the announced body, then the connection closes: what came is kept, the hop failed
        // (libcurl's partial-file result has no code of its own), so no status.
        "GET " + base + "/cut/100000 status 0 error Unknown Error uploaded 0 headers 3 [Content-Length: 100000; " + srv + "] body 50000 crc32 " +
            sent("GET", "/cut/100000") + " text 0",
        // 32 redirects followed, the 33rd refused.
        "GET " + base + "/loop status 302 error Redirect limit exceeded uploaded 0 headers 4 [Content-Length: 0; Location: " + base + "/loop; " +
            srv + "] body 0 " + none,
        "GET " + base + "/to-ftp status 302 error Encountered invalid redirect (refused scheme \"ftp\"; only http and https are followed) "
            "uploaded 0 headers 4 [Content-Length: 0; Location: ftp://127.0.0.1:9/file; " + srv + "] body 0 " + none,
        "GET " + base + "/bytes/10 refused: InvalidOperationException: Header name contains invalid characters",
        "GET " + base + "/bytes/10 cannot read the body file " + (scratch.root / "missing.bin").string() + ": Could not find file \"" +
            (scratch.root / "missing.bin").string() + "\"",
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(RequestLine(text, int(i + 1)), expected[i]) << "request " << i + 1;
    // The loop's hops reached the server: the first request and 32 redirects.
    size_t loops = 0;
    for (size_t at = recorded.find("\"path\": \"/loop\""); at != std::string::npos; at = recorded.find("\"path\": \"/loop\"", at + 1))
        ++loops;
    EXPECT_EQ(loops, 33u);
    EXPECT_EQ(recorded.find("/bytes/10\""), std::string::npos) << "the refused requests were never sent";
}

// The real player's script downloads a body larger than any fixed reservation would cover, and
// follows a redirect whose Location is relative to the request: the log shows each body's size and
// CRC-32 as the script read them, against the case server's record of what it sent (zlib's CRC).
TEST(WebGame, ALargeDownloadAndARelativeRedirectReachTheScriptWhole)
{
    WebGameSetUp setUp("qorva_web_large", QORVA_WEB_CASES_SERVER);
    ASSERT_TRUE(setUp.Made()) << ReadText(setUp.scratch.root / "tool.out");
    const Scratch& scratch = setUp.scratch;
    const std::string& base = setUp.base;
    const std::string large = std::to_string(96u << 20);
    const fs::path log = scratch.root / "large.log";
    ASSERT_EQ(0, RunGame(scratch, setUp.game,
                         " -webRequest GET '" + base + "/bytes/" + large + "' -webRequest GET '" + base + "/to-rel/5000'", log))
        << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    const std::string recorded = ReadText(setUp.records);
    EXPECT_NE(text.find("DemoWebProbe: requests done 2"), std::string::npos) << text;
    EXPECT_EQ(text.find("Web requests still alive at shutdown"), std::string::npos) << text;
    const std::string srv = "Server: web-cases";
    const std::string largeCrc = Recorded(recorded, "GET", "/bytes/" + large, "sent_crc32");
    ASSERT_EQ(largeCrc.size(), 8u) << recorded;
    EXPECT_EQ(Recorded(recorded, "GET", "/bytes/" + large, "sent_length"), large);
    EXPECT_EQ(RequestLine(text, 1), "GET " + base + "/bytes/" + large + " status 200 error none uploaded 0 headers 3 [Content-Length: " + large +
                                        "; " + srv + "] body " + large + " crc32 " + largeCrc + " text 0");
    // "../bytes/5000" from /to-rel/5000 is /bytes/5000.
    const std::string smallCrc = Recorded(recorded, "GET", "/bytes/5000", "sent_crc32");
    ASSERT_EQ(smallCrc.size(), 8u) << recorded;
    EXPECT_EQ(RequestLine(text, 2), "GET " + base + "/to-rel/5000 status 200 error none uploaded 0 headers 3 [Content-Length: 5000; " + srv +
                                        "] body 5000 crc32 " + smallCrc + " text 0");
}

namespace
{
// The CRC-32 of a file as Python's zlib computes it.
std::string FileCrc32(const fs::path& file)
{
    const std::string script = std::string(QORVA_PYTHON3) + " -c \"import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb').read()))\" '" +
                               file.string() + "'";
    std::string out;
    if (FILE* pipe = popen(script.c_str(), "r"))
    {
        char buffer[64];
        while (fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        pclose(pipe);
    }
    return out.substr(0, out.find('\n'));
}

// The case server's "<bytes received> <how it ended>" for its /stall answer with this key, once
// released; empty when it never ended (bounded).
std::string StallOutcome(const fs::path& records, const std::string& key)
{
    WriteFile(records.string() + "." + key, "");
    const fs::path outcome = records.string() + ".stall-" + key;
    for (int i = 0; i < 60000; ++i)
    {
        const std::string text = ReadText(outcome);
        if (!text.empty() && text.back() == '\n')
            return text.substr(0, text.size() - 1);
        usleep(1000);
    }
    return std::string();
}

bool HasCrashFolder(const fs::path& game)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(game))
        if (entry.is_directory() && entry.path().filename().string().rfind("Crash_", 0) == 0)
            return true;
    return false;
}
}  // namespace

// A script's uploads that the server redirects, as a web request and as a legacy download (WWW):
// after a 307 or 308 the POST goes again with its body to the new address, which receives it whole
// (its CRC-32 as the case server's zlib computed it against Python's of the file) and echoes it
// back to the script; after a 302 or 303 the request goes on as a GET without a body (HTTP's rule).
TEST(WebGame, UploadsRedirectedBy307And308ArriveWholeAndA302Or303GoesOnAsAGet)
{
    WebGameSetUp setUp("qorva_web_redirected_uploads", QORVA_WEB_CASES_SERVER);
    ASSERT_TRUE(setUp.Made()) << ReadText(setUp.scratch.root / "tool.out");
    const Scratch& scratch = setUp.scratch;
    const std::string& base = setUp.base;
    const fs::path body = scratch.root / "body.bin";
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13 + 5) & 0xff);
    WriteFile(body, bytes);
    const std::string size = std::to_string(bytes.size()), crc = FileCrc32(body);
    ASSERT_EQ(crc.size(), 8u);

    struct Case
    {
        int status;
        bool legacy;
        std::string target() const { return std::string("/echo?") + (legacy ? "www" : "request") + std::to_string(status); }
        std::string path() const
        {
            std::string escaped;
            for (char c : target())
                escaped += c == '/' ? std::string("%2F") : c == '?' ? std::string("%3F") : std::string(1, c);
            return "/redirect/" + std::to_string(status) + "?to=" + escaped;
        }
    };
    std::vector<Case> cases;
    for (bool legacy : {false, true})
        for (int status : {307, 308, 302, 303})
            cases.push_back({status, legacy});
    std::string arguments;
    for (const Case& c : cases)
        arguments += " -webRequest POST '" + base + c.path() + "' -webBody '" + body.string() + "'" + (c.legacy ? " -webLegacy" : "");
    const fs::path log = scratch.root / "redirected.log";
    ASSERT_EQ(0, RunGame(scratch, setUp.game, arguments, log)) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    const std::string recorded = ReadText(setUp.records);
    EXPECT_NE(text.find("DemoWebProbe: requests done 8"), std::string::npos) << text;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(c.status) + (c.legacy ? " WWW" : " request"));
        const bool kept = c.status == 307 || c.status == 308;
        // The first hop carried the whole body, whatever the status.
        EXPECT_EQ(Recorded(recorded, "POST", c.path(), "received_crc32"), crc);
        EXPECT_EQ(Recorded(recorded, kept ? "POST" : "GET", c.target(), "received_length"), kept ? size : "0") << recorded;
        EXPECT_EQ(Recorded(recorded, kept ? "GET" : "POST", c.target(), "received_length"), "") << "one method only";
        if (kept)
        {
            EXPECT_EQ(Recorded(recorded, "POST", c.target(), "received_crc32"), crc);
        }
        const std::string line = RequestLine(text, int(i + 1));
        const std::string echoed = " body " + (kept ? size + " crc32 " + crc : std::string("0 crc32 00000000"));
        if (c.legacy)
        {
            EXPECT_EQ(line, "WWW POST " + base + c.path() + " error none" + echoed);
        }
        else
        {
            EXPECT_EQ(line.rfind("POST " + base + c.path() + " status 200 error none uploaded ", 0), 0u) << line;
            EXPECT_NE(line.find("X-Echo-Method: " + std::string(kept ? "POST" : "GET") + ";"), std::string::npos) << line;
            EXPECT_NE(line.find(echoed + " text "), std::string::npos) << line;
        }
    }
}

// A script quits while its upload is in flight to a server that stopped reading after 64 KiB: the
// quit aborts the request (one log line names it) instead of letting it run on, the player exits
// by itself with 0 and no crash folder, and the server, released only after the player has ended,
// finds the connection closed before the whole body came.
TEST(WebGame, AQuitWithAScriptsUploadInFlightAbortsIt)
{
    WebGameSetUp setUp("qorva_web_quit_upload", QORVA_WEB_CASES_SERVER);
    ASSERT_TRUE(setUp.Made()) << ReadText(setUp.scratch.root / "tool.out");
    const Scratch& scratch = setUp.scratch;
    const std::string& base = setUp.base;
    const fs::path body = scratch.root / "body.bin";
    const size_t size = 32u << 20;
    WriteFile(body, std::string(size, 'q'));
    const fs::path log = scratch.root / "quit.log";
    ASSERT_EQ(0, RunGame(scratch, setUp.game,
                         " -webRequest POST '" + base + "/stall/quit?first=65536' -webBody '" + body.string() + "' -webQuitWhileSending", log))
        << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("DemoWebProbe: request 1 POST " + base + "/stall/quit?first=65536 quitting with it in flight, uploaded "), std::string::npos)
        << text;
    EXPECT_NE(text.find("Web request aborted at shutdown: POST " + base + "/stall/quit (" ), std::string::npos) << text;
    EXPECT_EQ(text.find("aborted at shutdown", text.find("aborted at shutdown") + 1), std::string::npos) << "named once\n" << text;
    EXPECT_FALSE(HasCrashFolder(setUp.game));
    std::istringstream outcome(StallOutcome(setUp.records, "quit"));
    size_t received = 0;
    std::string end;
    ASSERT_TRUE(outcome >> received >> end) << outcome.str();
    EXPECT_GE(received, 65536u);
    EXPECT_LT(received, size);
    EXPECT_NE(end, "complete");
}
