// The speech test game run as a user runs it: the demo written again by the tool with
// "--speech-game", run headless by the real player, its microphone SDL2's capture device reading a
// file (the disk driver, in real time) that Debian's flite speaks here, with sox's silence and white
// noise around the sentences. The log must show the three keywords in the order said with their
// confidence, the grammar's sentence with its semantic values, and, run again with
// "-speech-dictation", one dictation result within a 25% word error rate of the sentence and the
// session's end at its silence time-out; the noise gives no phrase, and every event reaches the
// script on the main thread. Without a recording device the script hears the system's error.
#include "DemoSpeech.h"
#include "TestGameSupport.h"

#include "Platform/SpeechKit/Tests/WordErrorRate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
int Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

// The pieces ("say:<text>", "silence:<seconds>", "noise:<seconds>") joined into the 32-bit float
// samples at 16 kHz that the capture device is opened for.
bool MakeSound(const fs::path& folder, const std::vector<std::string>& pieces, const fs::path& out)
{
    fs::create_directories(folder);
    std::string join = "sox -R";
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const std::string kind = pieces[i].substr(0, pieces[i].find(':')), value = pieces[i].substr(pieces[i].find(':') + 1);
        const fs::path piece = folder / (std::to_string(i) + ".wav"), spoken = folder / (std::to_string(i) + "-spoken.wav");
        int status = 0;
        if (kind == "say")
            status = Run("flite -voice rms -t '" + value + "' -o '" + spoken.string() + "'") ||
                     Run("sox -R '" + spoken.string() + "' -r 16000 -c 1 -b 16 '" + piece.string() + "'");
        else if (kind == "silence")
            status = Run("sox -R -n -r 16000 -c 1 -b 16 '" + piece.string() + "' trim 0 " + value);
        else
            status = Run("sox -R -n -r 16000 -c 1 -b 16 '" + piece.string() + "' synth " + value + " whitenoise vol 0.25");
        if (status != 0)
            return false;
        join += " '" + piece.string() + "'";
    }
    return Run(join + " -r 16000 -c 1 -e floating-point -b 32 -t raw '" + out.string() + "'") == 0;
}

// Runs the game with its microphone hearing `sound` (through the recording drivers `record`);
// answers the player's log.
std::string Play(const Scratch& scratch, const fs::path& game, const fs::path& sound, const std::string& name, const std::string& arguments,
                 const char* record = "sdl")
{
    const fs::path log = scratch.root / (name + ".log");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() +
                                "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN='" + sound.string() + "' SDL_DISKAUDIOFILE='" +
                                (scratch.root / (name + "-out.raw")).string() +
                                "' QORVA_AUDIO_RECORD=" + std::string(record) + " QORVA_AUDIO_OUTPUT=none timeout 170 '" + (game / "Demo").string() +
                                "' -batchmode -logFile '" + log.string() + "' " + arguments + " > '" + (scratch.root / (name + ".out")).string() +
                                "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << ReadText(scratch.root / (name + ".out"));
    return ReadText(log);
}

// The log's lines that start with `prefix`, without it.
std::vector<std::string> Lines(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}

// The text between the first '[' and the next ']'.
std::string Bracketed(const std::string& line)
{
    const size_t open = line.find('['), close = line.find(']');
    return open == std::string::npos || close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
}


bool EveryLineOnTheMainThread(const std::vector<std::string>& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return l.size() >= 10 && l.compare(l.size() - 10, 10, " main True") == 0; });
}
}  // namespace

TEST(SpeechGame, KeywordsGrammarAndDictationHeardThroughTheMicrophoneReachTheScriptOnTheMainThread)
{
    Scratch scratch("qorva_speech_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--speech-game")) << ReadText(scratch.root / "tool.out");
    ASSERT_TRUE(fs::exists(game / "Demo_Data" / "DemoSpeech.grxml"));

    // Keywords and the grammar: noise first, then the three keywords and a sentence of the grammar.
    const fs::path phrases = scratch.root / "phrases.raw";
    ASSERT_TRUE(MakeSound(scratch.root / "phrases", {"silence:0.5", "noise:1.0", "silence:0.8", std::string("say:") + demospeech::kKeywords[0], "silence:0.8",
                                                    std::string("say:") + demospeech::kKeywords[1], "silence:0.8",
                                                    std::string("say:") + demospeech::kKeywords[2], "silence:0.8", "say:turn left quickly",
                                                    "silence:1.5"},
                          phrases));
    std::string log = Play(scratch, game, phrases, "phrases", "");
    EXPECT_NE(log.find("DemoSpeech: supported True"), std::string::npos) << log;
    EXPECT_NE(log.find("DemoSpeech: listening True True status Running"), std::string::npos) << log;
    const std::vector<std::string> keywords = Lines(log, "DemoSpeech: keyword ");
    ASSERT_EQ(3u, keywords.size()) << log;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(demospeech::kKeywords[i], Bracketed(keywords[i])) << keywords[i];
        // Spoken clearly: heard with high or medium confidence (the recognizers' default minimum).
        EXPECT_TRUE(keywords[i].find("] confidence High") != std::string::npos || keywords[i].find("] confidence Medium") != std::string::npos)
            << keywords[i];
    }
    const std::vector<std::string> grammar = Lines(log, "DemoSpeech: grammar ");
    ASSERT_EQ(1u, grammar.size()) << log;
    EXPECT_EQ("turn left quickly", Bracketed(grammar[0]));
    EXPECT_NE(grammar[0].find(" meanings action=turn direction=left speed=fast main"), std::string::npos) << grammar[0];
    EXPECT_TRUE(EveryLineOnTheMainThread(keywords)) << log;
    EXPECT_TRUE(EveryLineOnTheMainThread(grammar)) << log;
    EXPECT_EQ(std::string::npos, log.find("DemoSpeech: system error")) << log;
    EXPECT_NE(log.find("DemoSpeech: done"), std::string::npos) << log;

    // Dictation: noise, then the sentence, then silence longer than the script's 1.5 s time-out.
    const std::string said = "open the door and turn on the light please";
    const fs::path dictation = scratch.root / "dictation.raw";
    ASSERT_TRUE(MakeSound(scratch.root / "dictation", {"silence:0.5", "noise:1.0", "silence:0.8", "say:" + said, "silence:2.5"}, dictation));
    log = Play(scratch, game, dictation, "dictation", "-speech-dictation");
    const std::vector<std::string> results = Lines(log, "DemoSpeech: dictation [");
    ASSERT_EQ(1u, results.size()) << log;
    const std::string heard = results[0].substr(0, results[0].find(']'));
    EXPECT_LE(WordErrorRate(said, heard), 0.25) << heard;
    const std::vector<std::string> hypotheses = Lines(log, "DemoSpeech: hypothesis ");
    EXPECT_FALSE(hypotheses.empty()) << log;
    const std::vector<std::string> ends = Lines(log, "DemoSpeech: dictation complete ");
    ASSERT_EQ(1u, ends.size()) << log;
    EXPECT_EQ("TimeoutExceeded main True", ends[0]);
    EXPECT_TRUE(EveryLineOnTheMainThread(results)) << log;
    EXPECT_TRUE(EveryLineOnTheMainThread(hypotheses)) << log;
    EXPECT_EQ(std::string::npos, log.find("DemoSpeech: dictation error")) << log;

    // Without a microphone the session ends at once: the script hears the system's error.
    log = Play(scratch, game, phrases, "nomicrophone", "", "none");
    EXPECT_NE(log.find("Speech recognition: the microphone cannot be opened: there is no recording device"), std::string::npos) << log;
    EXPECT_NE(log.find("DemoSpeech: system error MicrophoneUnavailable main True"), std::string::npos) << log;
    EXPECT_EQ(std::string::npos, log.find("DemoSpeech: keyword")) << log;
}
