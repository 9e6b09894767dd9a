// The legacy animation test game run as a user runs it (filled in below).
#include <gtest/gtest.h>
