#include "Platform/SpeechKit/SphinxLibrary.h"

#include "Platform/AudioKit/KitOpenedLibrary.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace SpeechKit
{
const char kSphinxLibraryName[] = "libpocketsphinx.so.3";

namespace
{
bool OpenSphinx(const char* name, SphinxFunctions& functions, std::string& error)
{
    using AudioKit::KitLibrary::Find;
    void* library = AudioKit::KitLibrary::Open(name);
    SphinxFunctions f = {};
    bool complete = library != nullptr;
    // sphinxbase's entries are found through the library that depends on it.
    complete = complete && Find(library, "ps_args", f.Args);
    complete = complete && Find(library, "cmd_ln_parse_r", f.ParseArguments);
    complete = complete && Find(library, "cmd_ln_free_r", f.FreeArguments);
    complete = complete && Find(library, "ps_init", f.Init);
    complete = complete && Find(library, "ps_free", f.Free);
    complete = complete && Find(library, "ps_start_utt", f.StartUtterance);
    complete = complete && Find(library, "ps_process_raw", f.ProcessRaw);
    complete = complete && Find(library, "ps_end_utt", f.EndUtterance);
    complete = complete && Find(library, "ps_get_hyp", f.GetHypothesis);
    complete = complete && Find(library, "ps_get_prob", f.GetProbability);
    complete = complete && Find(library, "ps_get_in_speech", f.GetInSpeech);
    complete = complete && Find(library, "ps_get_n_frames", f.GetFrameCount);
    complete = complete && Find(library, "ps_seg_iter", f.SegmentIterator);
    complete = complete && Find(library, "ps_seg_next", f.SegmentNext);
    complete = complete && Find(library, "ps_seg_word", f.SegmentWord);
    complete = complete && Find(library, "ps_seg_prob", f.SegmentProbability);
    complete = complete && Find(library, "ps_seg_frames", f.SegmentFrames);
    complete = complete && Find(library, "ps_seg_free", f.SegmentFree);
    complete = complete && Find(library, "ps_set_kws", f.SetKeywordFile);
    complete = complete && Find(library, "jsgf_parse_string", f.ParseGrammar);
    complete = complete && Find(library, "jsgf_get_public_rule", f.PublicRule);
    complete = complete && Find(library, "jsgf_build_fsg", f.BuildGrammar);
    complete = complete && Find(library, "jsgf_grammar_free", f.FreeGrammar);
    complete = complete && Find(library, "fsg_model_free", f.FreeFsg);
    complete = complete && Find(library, "ps_set_fsg", f.SetFsg);
    complete = complete && Find(library, "ps_get_logmath", f.GetLogMath);
    complete = complete && Find(library, "ps_get_config", f.GetConfig);
    complete = complete && Find(library, "cmd_ln_float_r", f.ConfigFloat);
    complete = complete && Find(library, "ps_set_search", f.SetSearch);
    complete = complete && Find(library, "ps_lookup_word", f.LookupWord);
    return AudioKit::KitLibrary::Finish(library, complete, f, functions, error);
}

AudioKit::KitLibrary::Lazy<SphinxFunctions>& Library()
{
    static AudioKit::KitLibrary::Lazy<SphinxFunctions>* library = new AudioKit::KitLibrary::Lazy<SphinxFunctions>;
    return *library;
}

bool IsFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
}  // namespace

const char* SpeechModelFolder()
{
    const char* folder = std::getenv("QORVA_SPEECH_MODEL");
    return folder != nullptr && *folder != '\0' ? folder : "/usr/share/pocketsphinx/model/en-us";
}

const SphinxFunctions* Sphinx() { return AudioKit::KitLibrary::OpenOnce(Library(), kSphinxLibraryName, OpenSphinx); }

bool SpeechModelAvailable()
{
    // Looked at once for each folder named.
    static std::mutex lock;
    static std::map<std::string, bool>* looked = new std::map<std::string, bool>;
    const std::string folder = SpeechModelFolder();
    std::lock_guard<std::mutex> guard(lock);
    const auto found = looked->find(folder);
    if (found != looked->end())
        return found->second;
    const bool available = IsFile(folder + "/en-us/mdef") && IsFile(folder + "/en-us/means") && IsFile(folder + "/cmudict-en-us.dict") &&
                           IsFile(folder + "/en-us.lm.bin") && IsFile(folder + "/en-us-phone.lm.bin") && Sphinx() != nullptr;
    (*looked)[folder] = available;
    return available;
}

bool SetGrammarSearch(ps_decoder_t* decoder, const char* name, const std::string& jsgf)
{
    const SphinxFunctions* ps = Sphinx();
    if (ps == nullptr || decoder == nullptr)
        return false;
    jsgf_t* grammar = ps->ParseGrammar(jsgf.c_str(), nullptr);
    if (grammar == nullptr)
        return false;
    bool set = false;
    if (jsgf_rule_t* rule = ps->PublicRule(grammar))
    {
        const float language = static_cast<float>(ps->ConfigFloat(ps->GetConfig(decoder), "-lw"));
        if (fsg_model_t* fsg = ps->BuildGrammar(grammar, rule, ps->GetLogMath(decoder), language))
        {
            // The search keeps its own reference on the finite-state grammar.
            set = ps->SetFsg(decoder, name, fsg) == 0;
            ps->FreeFsg(fsg);
        }
    }
    ps->FreeGrammar(grammar);
    return set;
}

ps_decoder_t* NewDecoder(const char* const* extraArguments)
{
    const SphinxFunctions* ps = Sphinx();
    if (ps == nullptr || !SpeechModelAvailable())
        return nullptr;
    const std::string folder = SpeechModelFolder();
    const std::string hmm = folder + "/en-us", dict = folder + "/cmudict-en-us.dict";
    std::vector<std::string> words = {"-hmm", hmm, "-dict", dict, "-logfn", "/dev/null"};
    for (const char* const* a = extraArguments; a != nullptr && a[0] != nullptr && a[1] != nullptr; a += 2)
    {
        words.push_back(a[0]);
        words.push_back(a[1]);
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    cmd_ln_t* config = ps->ParseArguments(nullptr, ps->Args(), static_cast<int32>(argv.size()), argv.data(), 1);
    if (config == nullptr)
        return nullptr;
    ps_decoder_t* decoder = ps->Init(config);
    // The decoder keeps its own reference on the configuration.
    ps->FreeArguments(config);
    return decoder;
}
}  // namespace SpeechKit
