// The kit's tables of the decoders' entry points, opened at run time: every entry against the
// function of the same name the static linker bound in this program (which links the decoders
// itself), the tables the kit hands out, and a library that cannot be opened.
#include "Platform/AudioKit/KitCodecLibraries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace AudioKit;

namespace
{
#define KIT_EXPECT_LINKED(function) EXPECT_EQ(table.function, &::function) << #function;
void ExpectLinkedFunctions(const KitMpg123Functions& table) { KIT_MPG123_FUNCTIONS(KIT_EXPECT_LINKED) }
void ExpectLinkedFunctions(const KitVorbisFileFunctions& table) { KIT_VORBISFILE_FUNCTIONS(KIT_EXPECT_LINKED) }
void ExpectLinkedFunctions(const KitOpenMptFunctions& table) { KIT_OPENMPT_FUNCTIONS(KIT_EXPECT_LINKED) }
void ExpectLinkedFunctions(const KitVorbisFunctions& table) { KIT_VORBIS_FUNCTIONS(KIT_EXPECT_LINKED) }
void ExpectLinkedFunctions(const KitOggFunctions& table) { KIT_OGG_FUNCTIONS(KIT_EXPECT_LINKED) }
void ExpectLinkedFunctions(const KitTheoraFunctions& table) { KIT_THEORA_FUNCTIONS(KIT_EXPECT_LINKED) }
#undef KIT_EXPECT_LINKED

// Opens the library by name and through the kit's own table; then a missing library and one
// without the decoder's entry points leave a filled table as it was.
template <typename Table>
void CheckLibrary(const char* name, const Table* kitTable)
{
    SCOPED_TRACE(name);
    Table table = {};
    std::string error;
    ASSERT_TRUE(OpenKitCodecLibrary(name, table, error)) << error;
    ExpectLinkedFunctions(table);
    ASSERT_NE(kitTable, nullptr);
    ExpectLinkedFunctions(*kitTable);
    for (const char* other : {"libQorvaNoSuchDecoder.so.3", "libz.so.1"})
    {
        Table untouched = table;
        std::string reason;
        EXPECT_FALSE(OpenKitCodecLibrary(other, untouched, reason)) << other;
        EXPECT_FALSE(reason.empty()) << other;
        EXPECT_EQ(0, std::memcmp(&untouched, &table, sizeof(table))) << other;
    }
}
}  // namespace

TEST(KitCodecLibraries, EachDecoderTableHoldsTheLibrarysOwnFunctionsAndAFailedOpenLeavesItAlone)
{
    CheckLibrary(kKitMpg123LibraryName, KitMpg123());
    CheckLibrary(kKitVorbisFileLibraryName, KitVorbisFile());
    CheckLibrary(kKitOpenMptLibraryName, KitOpenMpt());
    CheckLibrary(kKitVorbisLibraryName, KitVorbis());
    CheckLibrary(kKitOggLibraryName, KitOgg());
    CheckLibrary(kKitTheoraLibraryName, KitTheora());
    // A header's renamed function is looked up by its real name.
    EXPECT_EQ(KitMpg123()->mpg123_param, &::mpg123_param2);
}
