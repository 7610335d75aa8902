#pragma once
// Text from outside the program (command-line arguments, file names, values in them) shown on a
// terminal. Raw bytes could move the cursor, change colours or leave the terminal in an odd state,
// so anything that is not plain printable text is shown as an escape instead.

#include <string>
#include <string_view>

namespace irtouch {

// `bytes` with every control character (C0, DEL and the C1 range) and every byte that is not
// part of a well-formed UTF-8 sequence written as \xNN (upper-case hex); well-formed UTF-8 is kept
// as it is. A backslash is kept too, so applying it twice gives the same text as once.
std::string PrintableText(std::string_view bytes);

}  // namespace irtouch
