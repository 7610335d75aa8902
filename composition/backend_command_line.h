#pragma once
// The backend options that both programs take: --simulate[=OPTIONS] puts simulated controllers in
// place of the real HID devices, --trace FILE writes a transcript of every report.

#include <string>

#include "composition/backend.h"
#include "composition/program_command_line.h"

namespace irtouch {

void AddBackendOptions(ProgramCommandLine& commandLine);

// After a successful Parse: the options given. False with a printable `error` when one is
// malformed. The simulation options themselves are checked when the backend is made.
bool ReadBackendOptions(const ProgramCommandLine& commandLine, BackendOptions& options,
                        std::string& error);

// The lines of both programs' usage texts that describe the backend options.
extern const char* const kBackendUsage;

}  // namespace irtouch
