// Loads arbitrary bytes as a scene file and as a stored template, then dumps
// and re-reads what loaded. Any crash, leak or undefined behaviour is a bug:
// content errors must come back as messages.

#include "platform/content/Content.h"
#include "platform/content/Inspect.h"
#include "platform/scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace engine;

namespace {

class Health : public Component {
public:
    // The two number kinds that Mover has no plain field for, an int and a float.
    int hp = 10;
    float armour = 0.0f;
    static void Describe(TypeBuilder<Health>& t) { t.Field("hp", &Health::hp).Field("armour", &Health::armour); }
};

// Adds no fields of its own. It gives the Ref<Health> fields of Mover a derived type that they can
// point at, and template "a" carries one on a child object.
class Shield : public Health {};

// One field of every kind the registry knows.
class Mover : public Component {
public:
    bool armed = false;
    std::string label;
    glm::vec3 offset{0.0f};
    glm::vec4 tint{1.0f};
    std::vector<int> counts;
    std::vector<std::string> names;
    ObjectRef target;
    TransformRef muzzle;
    TemplateRef bullet;
    Ref<Health> health;
    std::vector<Ref<Health>> healths;
    std::vector<TemplateRef> bullets;
    static void Describe(TypeBuilder<Mover>& t)
    {
        t.Field("armed", &Mover::armed).Field("label", &Mover::label).Field("offset", &Mover::offset);
        t.Field("tint", &Mover::tint).Field("counts", &Mover::counts).Field("names", &Mover::names);
        t.Field("target", &Mover::target).Field("muzzle", &Mover::muzzle).Field("bullet", &Mover::bullet);
        t.Field("health", &Mover::health).Field("healths", &Mover::healths).Field("bullets", &Mover::bullets);
    }

protected:
    // Events run on what loaded: touch the references as game code would.
    void Created() override
    {
        if (Health* h = health.Get()) {
            h->hp += 1;
        }
        // The offset comes from the loaded text, so the transform is given whatever numbers the
        // input held.
        if (SceneObject* o = target.Get()) {
            o->GetTransform().SetLocalPosition(offset);
        }
    }
};

// One registry serves every input of the process. The flag keeps the three types from being added
// again when the next input asks for it.
Registry& TestRegistry()
{
    static Registry registry;
    static bool filled = false;
    if (!filled) {
        registry.Add<Health>("Health");
        registry.Add<Shield>("Shield");
        registry.Add<Mover>("Mover");
        filled = true;
    }
    return registry;
}

// Takes each root that still exists through a dump, a parse of the raw input as every kind of
// Mover field, and a clone. Results are dropped, since only reaching the end without a fault
// matters here.
void Exercise(Scene& scene, ContentLoader& loader, const LoadResult& result, std::string_view text)
{
    for (const ObjectRef& root : result.roots) {
        if (SceneObject* o = root.Get()) {
            (void)DumpObject(*o, &loader);
            // Used without a null test because TestRegistry adds "Mover" before any scene exists.
            const TypeInfo* mover = scene.GetRegistry().Find("Mover");
            for (const FieldInfo& field : mover->fields) {
                // The input is parsed again for each of the 12 fields of each root, so only its
                // first 256 bytes are used to bound the work; a shorter input is used whole.
                ParsedField parsed = ParseFieldValue(text.substr(0, 256), field.type, scene, o, &loader);
                (void)parsed;
            }
            // Copies go into the scene and not into result.roots, so this loop does not visit
            // them.
            scene.Clone(*o);
        }
    }
    for (const ContentError& e : result.errors) {
        (void)e.ToString();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Scene scene(TestRegistry());
    ContentLoader loader(scene, "fuzz-assets");
    loader.ProvideTemplate("a", R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Shield"}]}]})");
    // Refers back to the input's own template, so an input that names "template:b" closes a ring
    // of references.
    loader.ProvideTemplate("b", R"({"name": "B", "components": [{"type": "Mover", "bullet": "template:fuzz"}]})");
    loader.ProvideTemplate("fuzz", std::string(text));

    LoadResult asScene = loader.LoadSceneText(text, "fuzz.json");
    Exercise(scene, loader, asScene, text);
    LoadResult asTemplate = loader.LoadTemplate("fuzz");
    Exercise(scene, loader, asTemplate, text);
    // Runs after both loads, so one frame passes over the objects of the scene, the template and
    // their clones together.
    scene.Frame(1.0f / 60.0f);
    return 0;
}
