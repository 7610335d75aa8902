#include "platform/printable_text.h"

#include <gtest/gtest.h>

namespace irtouch {
namespace {

TEST(PrintableText, KeepsWellFormedTextAndEscapesEverythingElse) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"--frames=12x", "--frames=12x"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5 \xF0\x9F\x98\x80",
         "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5 \xF0\x9F\x98\x80"},
        {"\xC2\xA0\xF4\x8F\xBF\xBF", "\xC2\xA0\xF4\x8F\xBF\xBF"},  // U+00A0 and U+10FFFF, the edges
        // Control characters: C0, DEL, and C1 even when well-formed UTF-8.
        {"\x1B[31mred", "\\x1B[31mred"},
        {"a\tb\nc\x7F" "d\0e"s, "a\\x09b\\x0Ac\\x7F" "d\\x00e"},
        {"\xC2\x9B" "1m", "\\xC2\\x9B" "1m"},
        // Not UTF-8: stray continuation bytes, bytes that never occur, overlong forms,
        // surrogates, code points above U+10FFFF.
        {"\x80x\xBF", "\\x80x\\xBF"},
        {"\xFF\xFE\xC0\xAF", "\\xFF\\xFE\\xC0\\xAF"},
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        // A sequence cut short takes only its own bytes with it, at the end or before more text.
        {"\xE6\x97", "\\xE6\\x97"},
        {"\xE6\x97z\xC3\xBC", "\\xE6\\x97z\xC3\xBC"},
        {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},
    };
    for (const auto& [bytes, expected] : cases) {
        const std::string printable = PrintableText(bytes);
        EXPECT_EQ(printable, expected);
        EXPECT_EQ(PrintableText(printable), printable) << "escaping twice changes " << expected;
    }
}

}  // namespace
}  // namespace irtouch
