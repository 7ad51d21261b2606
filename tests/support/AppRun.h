#pragma once

// A scratch folder for one test, and the brackenvale executable run in it as
// a user would: exit code, standard output and standard error.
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

/// A fresh folder under the temporary directory, removed with everything in
/// it when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
