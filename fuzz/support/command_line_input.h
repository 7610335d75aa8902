#pragma once
// Command-line arguments from a fuzz input: the bytes cut at every NUL, as the arguments of a
// process are. What both programs' parsers must hold to whatever they are given is checked here
// too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/printable_text.h"
#include "composition/backend.h"
#include "sim/sim_options.h"

namespace irtouch::fuzz {

inline std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    return SplitInput(data, size, '\0');
}

// A refusal is printed on a terminal as it stands, so it must be printable text already.
inline void CheckPrintable(const std::string& message) {
    FUZZ_CHECK(PrintableText(message) == message);
}

// The backend options of an accepted command line, as the program goes on to use them.
inline void CheckBackend(const BackendOptions& backend) {
    if (backend.simulate) {
        const sim::SimOptionsResult parsed = sim::ParseSimOptions(backend.simulateOptions);
        FUZZ_CHECK(parsed.options.has_value() != !parsed.error.empty());
    } else {
        FUZZ_CHECK(backend.simulateOptions.empty());
    }
}

}  // namespace irtouch::fuzz
