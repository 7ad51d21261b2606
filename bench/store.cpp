// Store read from the in-memory copy, and a write committed to disk.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "platform/store/Store.h"

namespace {

namespace fs = std::filesystem;

// A scratch save file with the game's ~50 keys, removed afterwards.
class ScratchStore {
public:
    ScratchStore()
    {
        // mkdtemp writes the unique name over the X's in place, so the pattern has to be a
        // modifiable string. Each instance thus gets a directory of its own.
        std::string pattern = (fs::temp_directory_path() / "bv-bench-store-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        engine::SqliteOpenResult opened = engine::OpenSqliteStore(dir_ / engine::kSaveFileName);
        if (!opened.store) {
            std::abort();
        }
        store = std::move(opened.store);
        // Stores key_0 to key_49, each with its own index as the value, so key_25 in the read
        // benchmark holds 25.
        for (int i = 0; i < 50; ++i) {
            store->SetInt(fmt::format("key_{0}", i), i);
        }
        store->SetString("TempDay", "01/01/2001 00:00:00");
    }
    ~ScratchStore()
    {
        // The store is released before its directory is deleted, so that it no longer uses the
        // file. The error_code overload keeps a failed removal from throwing out of the
        // destructor, which would end the program.
        store.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The destructor deletes the directory, so two objects must never share one.
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;

    std::unique_ptr<engine::SqliteStore> store;

private:
    fs::path dir_;
};

void BM_StoreReadInt(benchmark::State& state)
{
    ScratchStore scratch;
    const engine::KeyValueStore& store = *scratch.store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetInt("key_25"));
    }
}
BENCHMARK(BM_StoreReadInt);

// The constructor never sets this key, so every lookup is a miss.
void BM_StoreHasKeyMissing(benchmark::State& state)
{
    ScratchStore scratch;
    const engine::KeyValueStore& store = *scratch.store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.HasKey("collect_airdrop"));
    }
}
BENCHMARK(BM_StoreHasKeyMissing);

void BM_StoreReadString(benchmark::State& state)
{
    ScratchStore scratch;
    const engine::KeyValueStore& store = *scratch.store;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.GetString("TempDay"));
    }
}
BENCHMARK(BM_StoreReadString);

// Each write is its own committed, synced transaction; the median of the
// single-write times is reported as median_us.
void BM_StoreCommittedWrite(benchmark::State& state)
{
    ScratchStore scratch;
    engine::KeyValueStore& store = *scratch.store;
    std::vector<double> micros;
    int value = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The value rises with each write, 1, 2, 3 and so on, so no write repeats the stored
        // value.
        store.SetInt("battle_count", ++value);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Only the middle element has to be in its sorted place, so a full sort isn't needed. With an
    // even count this is the upper of the two middle times: index 2 of 4.
    std::nth_element(micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK(BM_StoreCommittedWrite)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
