#include "platform/command_word.h"

#include <algorithm>

#include "platform/printable_text.h"

namespace irtouch {

namespace {

bool IsPlain(const std::string& text, bool backslash) {
    return !text.empty() && text.front() != '-' &&
           std::all_of(text.begin(), text.end(), [backslash](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-' || c == '/' || c == ':' || c == '+' ||
                      c == ',' || (backslash && c == '\\');
           });
}

}  // namespace

std::string PosixShellWord(const std::string& text) {
    if (IsPlain(text, false)) return text;
    // A name that begins with '-' would be read as an option: "./" keeps it a file name.
    std::string word = !text.empty() && text.front() == '-' ? "'./" : "'";
    for (char c : PrintableText(text)) {
        if (c == '\'') {
            word += "'\\''";
        } else {
            word += c;
        }
    }
    return word + "'";
}

std::string WindowsCommandWord(const std::string& text) {
    if (IsPlain(text, true)) return text;
    std::string word = !text.empty() && text.front() == '-' ? "\".\\" : "\"";
    // The C runtime reads backslashes literally except before a double quote: those before a
    // quote, and before the closing one, are doubled, and a quote is escaped.
    std::size_t backslashes = 0;
    for (char c : PrintableText(text)) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        word.append(backslashes, '\\');
        backslashes = 0;
        word += c;
    }
    word.append(backslashes * 2, '\\');
    return word + "\"";
}

}  // namespace irtouch
