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

struct SphinxFunctions
{
    decltype(&::ps_args) Args;
    decltype(&::cmd_ln_parse_r) ParseArguments;
    decltype(&::cmd_ln_free_r) FreeArguments;
    decltype(&::ps_init) Init;
    decltype(&::ps_free) Free;
    decltype(&::ps_start_utt) StartUtterance;
    decltype(&::ps_process_raw) ProcessRaw;
    decltype(&::ps_end_utt) EndUtterance;
    decltype(&::ps_get_hyp) GetHypothesis;
    decltype(&::ps_get_prob) GetProbability;
    decltype(&::ps_get_in_speech) GetInSpeech;
    decltype(&::ps_get_n_frames) GetFrameCount;
    decltype(&::ps_seg_iter) SegmentIterator;
    decltype(&::ps_seg_next) SegmentNext;
    decltype(&::ps_seg_word) SegmentWord;
    decltype(&::ps_seg_prob) SegmentProbability;
    decltype(&::ps_seg_frames) SegmentFrames;
    decltype(&::ps_seg_free) SegmentFree;
    decltype(&::ps_set_kws) SetKeywordFile;
    decltype(&::jsgf_parse_string) ParseGrammar;
    decltype(&::jsgf_get_public_rule) PublicRule;
    decltype(&::jsgf_build_fsg) BuildGrammar;
    decltype(&::jsgf_grammar_free) FreeGrammar;
    decltype(&::fsg_model_free) FreeFsg;
    decltype(&::ps_set_fsg) SetFsg;
    decltype(&::ps_get_logmath) GetLogMath;
    decltype(&::ps_get_config) GetConfig;
    decltype(&::cmd_ln_float_r) ConfigFloat;
    decltype(&::ps_set_search) SetSearch;
    decltype(&::ps_lookup_word) LookupWord;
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
