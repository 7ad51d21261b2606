// Parses arbitrary bytes as an automation script. A script that parses and
// asks for little waiting is also run against a small scene with the
// engine's services. Any crash, leak or undefined behaviour is a bug: bad
// lines must come back as problems, failing ones as failures.

#include "platform/Engine.h"
#include "platform/automation/Script.h"
#include "platform/random/Random.h"
#include "platform/scene/Scene.h"
#include "platform/store/Store.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

using namespace engine;

namespace {

// Frames the script would run, counted as its runner counts them.
long long WaitFrames(const Script& script)
{
    long long total = 0;
    for (const ScriptCommand& command : script.Commands()) {
        if (command.args.empty()) {
            continue;
        }
        const std::string& text = command.args[0];
        if (command.verb == "frames") {
            int n = 0;
            std::from_chars(text.data(), text.data() + text.size(), n);
            total += n;
        } else if (command.verb == "seconds") {
            float s = 0.0f;
            std::from_chars(text.data(), text.data() + text.size(), s);
            total += std::lround(s * 60.0f);
        }
    }
    return total;
}

Registry& EngineRegistry()
{
    static Registry* registry = [] {
        auto* r = new Registry;
        RegisterEngineTypes(*r);
        return r;
    }();
    return *registry;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptProblem> problems;
    const std::optional<Script> script = Script::Parse(text, problems);
    for (const ScriptProblem& problem : problems) {
        (void)problem.ToString();
    }
    if (script && !problems.empty()) {
        __builtin_trap(); // a script comes with problems or not at all
    }
    if (!script || WaitFrames(*script) > 120) {
        return 0;
    }
    Scene scene(EngineRegistry());
    MemoryStore store;
    Random random;
    scene.ProvideService<KeyValueStore>(&store);
    scene.ProvideService<Random>(&random);
    AddEngineServices(scene);
    SceneObject& root = scene.CreateObject("A");
    scene.CreateObject("B", &root);
    ScriptRunner runner(scene, nullptr, [&] { scene.Frame(1.0f / 60.0f); });
    std::ostringstream out;
    runner.Run(*script, out);
    return 0;
}
