/* The LZMA SDK decoder, compiled from the source that Debian's lzma-dev ships. */
#include <lzma/LzmaDec.c>
