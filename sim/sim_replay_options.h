#pragma once
// The disk side of `--simulate`: the recordings that controllers play as their signal
// (signal=replay:FILE) are opened and checked here, where the bus is about to be built, so that
// the parser stays a pure function of its text while a file that cannot be played still stops
// the program before anything starts.

#include <string>
#include <string_view>

#include "sim/sim_options.h"

namespace irtouch::sim {

// Opens and verifies every recording that `options` names, and gives each of those controllers
// the channel counts of its recording's first frame (a channels key must agree with them); the
// dead and weak channels are then checked against those counts. Returns why a recording cannot
// be played, for the user, or empty; stops at the first controller that fails.
std::string OpenReplaySignals(SimOptions& options);

// ParseSimOptions, then OpenReplaySignals: what a program calls on the text after `--simulate=`.
SimOptionsResult LoadSimOptions(std::string_view text);

}  // namespace irtouch::sim
