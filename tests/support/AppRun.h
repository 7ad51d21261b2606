#pragma once

// The brackenvale executable run in a scratch folder as a user would: exit
// code, standard output and standard error.
#include "tests/support/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct AppRun {
    int code = -1;
    std::string out;
    std::string err;
};

/// Runs the executable with `arguments` (already quoted for the shell) under
/// `environment` (assignments for env(1), e.g. "-u DISPLAY"); its output goes
/// through files in `dir`.
inline AppRun RunApp(const std::filesystem::path& dir, const std::string& arguments,
                     const std::string& environment = "")
{
    const std::filesystem::path out = dir / "out.txt";
    const std::filesystem::path err = dir / "err.txt";
    const std::string command = "env " + environment + " ASAN_OPTIONS=detect_leaks=0 '" + std::string(BV_APP_PATH) +
                                "' " + arguments + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    AppRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(err);
    return run;
}

} // namespace testsupport
