#pragma once
// Whether what a program wrote to a stream reached it. A program whose result is read from its
// standard output (a verdict, a summary) must not end with success when that output was lost: a
// full disk, a closed pipe.

#include <cstdio>
#include <string>

namespace irtouch {

// Flushes `stream`; empty when everything written to it so far was written, otherwise the
// system's reason ("No space left on device"), or a plain one when the reason is gone.
std::string FlushAndCheck(std::FILE* stream);

}  // namespace irtouch
