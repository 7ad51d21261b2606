#include "app/Modes.h"

#include <iostream>

namespace app {

int RunWindow(const AppOptions& options)
{
    (void)options;
    std::cerr << "brackenvale: this build has no window yet; use --headless\n";
    return 2;
}

} // namespace app
