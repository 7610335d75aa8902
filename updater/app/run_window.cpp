#include "updater/app/run_window.h"

#include <cstdio>

namespace irtouch {

int RunUpdaterWindow(int, char**, Backend&) {
    std::fputs("kestrune: the window is not built yet; use an action option (see --help)\n",
               stderr);
    return 2;
}

}  // namespace irtouch
