// The long power-cut run: many random cuts under the save file, each checked
// as the store tests check one. Not a timing benchmark; a program of its own.
//   bench_store_power_cuts [CUTS [FIRST_SEED]]      (defaults: 1000, random)
// Prints one line of JSON; exits 1 when a cut lost a committed write or left
// a file that does not open clean. The writes refused after each cut log
// errors on standard error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <fmt/format.h>
#include <unistd.h>

#include "tests/support/PowerCutTrial.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const int cuts = argc > 1 ? std::atoi(argv[1]) : 1000;
    const uint32_t first = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : std::random_device{}();
    int failures = 0;
    uint64_t operations = 0;
    long long committed = 0;
    std::string firstProblem;
    for (int i = 0; i < cuts; ++i) {
        std::string pattern = (fs::temp_directory_path() / "bv-power-cut-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            return 2;
        }
        const uint32_t seed = first + static_cast<uint32_t>(i);
        const engine::testing_support::PowerCutOutcome outcome =
            engine::testing_support::RunPowerCutTrial(pattern, seed);
        operations += outcome.operations;
        committed += outcome.committed;
        if (!outcome.problem.empty()) {
            ++failures;
            if (firstProblem.empty()) {
                firstProblem = fmt::format("seed {0}: {1}", seed, outcome.problem);
            }
        }
        std::error_code ec;
        fs::remove_all(pattern, ec);
    }
    fmt::print("{{\"cuts\": {0}, \"firstSeed\": {1}, \"failures\": {2}, \"meanOperations\": {3:.1f}, "
               "\"meanCommittedWrites\": {4:.1f}, \"firstProblem\": \"{5}\"}}\n",
               cuts, first, failures, cuts > 0 ? double(operations) / cuts : 0.0,
               cuts > 0 ? double(committed) / cuts : 0.0, firstProblem);
    return failures == 0 ? 0 : 1;
}
