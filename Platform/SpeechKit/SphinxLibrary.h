#pragma once
// PocketSphinx (with sphinxbase under it) is opened with dlopen when speech is first asked for, not
// linked into the player: a game that never listens does not map it. The kit calls it only through
// this table. The acoustic model, dictionary and language model are Debian's "pocketsphinx-en-us".
#include <pocketsphinx.h>
#include <jsgf.h>

#include <string>

namespace SpeechKit
{
extern const char kSphinxLibraryName[];
// The model's folder: "en-us/" (the acoustic model), "cmudict-en-us.dict", "en-us.lm.bin" and
// "en-us-phone.lm.bin". QORVA_SPEECH_MODEL names another folder of the same layout.
const char* SpeechModelFolder();

// The entries the kit calls, as X(symbol, field): the table and its lookups are made from this list.
#define SPEECHKIT_SPHINX_FUNCTIONS(X)   \
    X(ps_args, Args)                    \
    X(cmd_ln_parse_r, ParseArguments)   \
    X(cmd_ln_free_r, FreeArguments)     \
    X(ps_init, Init)                    \
    X(ps_free, Free)                    \
    X(ps_start_utt, StartUtterance)     \
    X(ps_process_raw, ProcessRaw)       \
    X(ps_end_utt, EndUtterance)         \
    X(ps_get_hyp, GetHypothesis)        \
    X(ps_get_prob, GetProbability)      \
    X(ps_get_in_speech, GetInSpeech)    \
    X(ps_get_n_frames, GetFrameCount)   \
    X(ps_seg_iter, SegmentIterator)     \
    X(ps_seg_next, SegmentNext)         \
    X(ps_seg_word, SegmentWord)         \
    X(ps_seg_prob, SegmentProbability)  \
    X(ps_seg_frames, SegmentFrames)     \
    X(ps_seg_free, SegmentFree)         \
    X(ps_set_kws, SetKeywordFile)       \
    X(jsgf_parse_string, ParseGrammar)  \
    X(jsgf_get_public_rule, PublicRule) \
    X(jsgf_build_fsg, BuildGrammar)     \
    X(jsgf_grammar_free, FreeGrammar)   \
    X(fsg_model_free, FreeFsg)          \
    X(ps_set_fsg, SetFsg)               \
    X(ps_get_logmath, GetLogMath)       \
    X(ps_get_config, GetConfig)         \
    X(cmd_ln_float_r, ConfigFloat)      \
    X(ps_set_search, SetSearch)         \
    X(ps_lookup_word, LookupWord)

struct SphinxFunctions
{
#define SPEECHKIT_SPHINX_FIELD(symbol, field) decltype(&::symbol) field;
    SPEECHKIT_SPHINX_FUNCTIONS(SPEECHKIT_SPHINX_FIELD)
#undef SPEECHKIT_SPHINX_FIELD
};

// The table, opening the library on the first call; null when it cannot be opened (said once on
// the standard error: "Unable to load <library>: <reason>"). Thread-safe.
const SphinxFunctions* Sphinx();

// True when the library opens and the model's files are all there (looked at once per folder).
bool SpeechModelAvailable();

// Gives the decoder the grammar search `name` of a JSGF text's public rule (parsed, built into the
// decoder's finite-state form and freed again: the library's own string call keeps the parse).
bool SetGrammarSearch(ps_decoder_t* decoder, const char* name, const std::string& jsgf);

// A decoder over the model with the given extra arguments (name, value pairs, null-terminated
// list), its log discarded; null when the library or the model is missing or the decoder refuses.
ps_decoder_t* NewDecoder(const char* const* extraArguments);
}  // namespace SpeechKit
