// Loading a generated scene file of 2,000 objects (goal: at most 100 ms).

#include "platform/content/Content.h"
#include "platform/scene/Scene.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace engine;

namespace {

// Times ContentLoader::LoadScene on a scene file that GenerateScene builds as JSON and
// LoadSceneFile writes to a temporary directory. The two components give the loader numbers, a
// string, vectors, a colour, lists and references to fill in. Their registered names and Describe
// field names are the contract with the generated text, so both sides must change together. Each
// iteration loads the same file into a new Scene, with only the load itself on the clock.
class Health : public Component {
public:
    int hp = 10;
    float armour = 0.0f;
    static void Describe(TypeBuilder<Health>& t) { t.Field("hp", &Health::hp).Field("armour", &Health::armour); }
};

class Mover : public Component {
public:
    float speed = 1.0f;
    std::string label;
    glm::vec3 offset{0.0f};
    glm::vec4 tint{1.0f};
    std::vector<float> steps;
    ObjectRef target;
    TransformRef muzzle;
    Ref<Health> health;
    std::vector<ObjectRef> waypoints;
    static void Describe(TypeBuilder<Mover>& t)
    {
        t.Field("speed", &Mover::speed).Field("label", &Mover::label).Field("offset", &Mover::offset);
        t.Field("tint", &Mover::tint).Field("steps", &Mover::steps).Field("target", &Mover::target);
        t.Field("muzzle", &Mover::muzzle).Field("health", &Mover::health).Field("waypoints", &Mover::waypoints);
    }
};

// 200 groups of a root and 9 children: 2,000 objects, 3,000 components, every
// Mover with three references, half of them pointing forward.
std::string GenerateScene(int groups)
{
    nlohmann::json objects = nlohmann::json::array();
    for (int g = 0; g < groups; ++g) {
        std::string name = "Group" + std::to_string(g);
        // The modulo closes the ring, so every path names an existing group: Group0 points on to
        // Group1, and with 200 groups Group199 points back to Group0.
        std::string next = "/Group" + std::to_string((g + 1) % groups);
        nlohmann::json children = nlohmann::json::array();
        for (int c = 0; c < 9; ++c) {
            // For c = 8 in Group3, hp is 18, the target is /Group4/Unit8 and the muzzle wraps
            // round to its sibling ../Unit0.
            nlohmann::json child = {
                {"name", "Unit" + std::to_string(c)},
                {"tag", c % 2 == 0 ? "Enemy" : "Untagged"},
                {"transform", {{"position", {c, 0, g}}, {"rotation", {0, c * 40, 0}}, {"scale", {1, 1, 1}}}},
                {"components",
                 {{{"type", "Health"}, {"hp", 10 + c}, {"armour", 0.5}},
                  {{"type", "Mover"},
                   {"speed", 1.5 + c},
                   {"label", "unit"},
                   {"offset", {0.1, 0.2, 0.3}},
                   {"tint", "#336699"},
                   {"steps", {0.5, 1.0, 2.0}},
                   {"target", next + "/Unit" + std::to_string(c)},
                   {"muzzle", "../Unit" + std::to_string((c + 1) % 9)},
                   {"health", "."},
                   {"waypoints", {"..", next}}}}},
            };
            children.push_back(std::move(child));
        }
        // The outermost braces of the components value make it an array holding one object; a
        // group comes to 10 objects.
        objects.push_back({{"name", name}, {"components", {{{"type", "Health"}}}}, {"children", std::move(children)}});
    }
    return nlohmann::json{{"objects", std::move(objects)}}.dump(1);
}

void LoadSceneFile(benchmark::State& state)
{
    Registry registry;
    registry.Add<Health>("Health");
    registry.Add<Mover>("Mover");
    // The process id keeps simultaneous runs from overwriting or deleting each other's files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_content_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "scenes");
    std::string text = GenerateScene(200);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // first load.
    std::ofstream(dir / "scenes" / "big.json", std::ios::binary) << text;

    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(registry);
        auto loader = std::make_unique<ContentLoader>(*scene, dir);
        state.ResumeTiming();
        LoadResult result = loader->LoadScene("big");
        state.PauseTiming();
        // 2000 is 200 groups of 10, so it must follow the argument of GenerateScene.
        if (!result.Ok() || scene->ObjectCount() != 2000) {
            state.SkipWithError("the generated scene did not load");
        }
        // The loader was built on a reference to the scene, so it goes first; both are torn down
        // off the clock.
        loader.reset();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = 2000;
    state.counters["bytes"] = static_cast<double>(text.size());
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(LoadSceneFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
