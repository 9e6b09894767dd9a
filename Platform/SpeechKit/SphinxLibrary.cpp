/*
 * Opens the speech library once as a table of function pointers, locates the model on disk, and
 * builds decoders and grammar searches from the two. Calls into the library go through the table
 * from Sphinx(), and a null table makes each builder return early. The folder is read from the
 * environment again on each request, while the answer about its files is remembered.
 */
#include "Platform/SpeechKit/SphinxLibrary.h"

#include "Foundation/Utilities/OpenedLibrary.h"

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
    void* library = OpenedLibrary::Open(name, RTLD_LAZY);
    SphinxFunctions f = {};
    // Each lookup runs only while the earlier ones succeeded, so complete ends true only with
    // every field of f filled.
    bool complete = library != nullptr;
    // sphinxbase's entries are found through the library that depends on it.
#define SPEECHKIT_SPHINX_FIND(symbol, field) complete = complete && OpenedLibrary::Find(library, #symbol, f.field);
    SPEECHKIT_SPHINX_FUNCTIONS(SPEECHKIT_SPHINX_FIND)
#undef SPEECHKIT_SPHINX_FIND
    return OpenedLibrary::Finish(library, complete, f, functions, error);
}

OpenedLibrary::Lazy<SphinxFunctions>& Library()
{
    // Allocated and not deleted, so the function pointers stay usable while other static objects
    // are destroyed at exit.
    static OpenedLibrary::Lazy<SphinxFunctions>* library = new OpenedLibrary::Lazy<SphinxFunctions>;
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
    // An empty variable counts as unset.
    return folder != nullptr && *folder != '\0' ? folder : "/usr/share/pocketsphinx/model/en-us";
}

const SphinxFunctions* Sphinx() { return OpenedLibrary::OpenOnce(Library(), kSphinxLibraryName, OpenSphinx); }

bool SpeechModelAvailable()
{
    // Looked at once for each folder named.
    static std::mutex lock;
    static std::map<std::string, bool>* looked = new std::map<std::string, bool>;
    const std::string folder = SpeechModelFolder();
    // Held through the file checks and the library's opening, so two threads cannot both do the
    // first look.
    std::lock_guard<std::mutex> guard(lock);
    const auto found = looked->find(folder);
    if (found != looked->end())
        return found->second;
    // The library is tried last, so a missing model file settles the answer without opening it. A
    // negative answer is kept too: files installed later go unnoticed until the process restarts.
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
        // The language weight comes from the decoder's own configuration, so the grammar is built
        // with the scale that decoder uses.
        const float language = static_cast<float>(ps->ConfigFloat(ps->GetConfig(decoder), "-lw"));
        if (fsg_model_t* fsg = ps->BuildGrammar(grammar, rule, ps->GetLogMath(decoder), language))
        {
            // The search keeps its own reference on the finite-state grammar.
            set = ps->SetFsg(decoder, name, fsg) == 0;
            ps->FreeFsg(fsg);
        }
    }
    // Reached whether or not a rule was found or built, so the parse is released on each path.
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
    // Pointers are taken only after the last push_back: growing words would move its strings and
    // leave earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // The final 1 asks for strict parsing, so an unknown argument name gives a null configuration.
    cmd_ln_t* config = ps->ParseArguments(nullptr, ps->Args(), static_cast<int32>(argv.size()), argv.data(), 1);
    if (config == nullptr)
        return nullptr;
    ps_decoder_t* decoder = ps->Init(config);
    // The decoder keeps its own reference on the configuration.
    ps->FreeArguments(config);
    // Null if Init refused; otherwise the caller owns the decoder and releases it with Free.
    return decoder;
}
}  // namespace SpeechKit
