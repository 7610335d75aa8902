#include "platform/command_word.h"

#include <gtest/gtest.h>

namespace irtouch {
namespace {

// Each row: a file name, and the word each system's shells take it as. The Windows words are
// those the C runtime splits back into the same name (backslashes literal except before a quote).
TEST(CommandWord, FileNamesAreQuotedForEachSystemsShells) {
    const struct {
        const char* name;
        const char* posix;
        const char* windows;
    } cases[] = {
        {"fw.rom", "fw.rom", "fw.rom"},
        {"/srv/fw/v1.2.rom", "/srv/fw/v1.2.rom", "/srv/fw/v1.2.rom"},
        {"C:\\fw\\v1.rom", "'C:\\fw\\v1.rom'", "C:\\fw\\v1.rom"},
        {"new fw.rom", "'new fw.rom'", "\"new fw.rom\""},
        {"C:\\new fw\\", "'C:\\new fw\\'", "\"C:\\new fw\\\\\""},
        {"it's.rom", "'it'\\''s.rom'", "\"it's.rom\""},
        {"a\\\"b", "'a\\\"b'", "\"a\\\\\\\"b\""},
        {"-x.rom", "'./-x.rom'", "\".\\-x.rom\""},
        {"$(reboot).rom", "'$(reboot).rom'", "\"$(reboot).rom\""},
        {"a&b|c.rom", "'a&b|c.rom'", "\"a&b|c.rom\""},
        {"a\x1b[2Jb", "'a\\x1B[2Jb'", "\"a\\x1B[2Jb\""},
        {"", "''", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PosixShellWord(c.name), c.posix) << c.name;
        EXPECT_EQ(WindowsCommandWord(c.name), c.windows) << c.name;
    }
}

}  // namespace
}  // namespace irtouch
