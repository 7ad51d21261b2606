// The scene core: one frame of many ticking components, cloning a template,
// finding the first component of a type and the first object with a tag.
//
// Every heap allocation of the program is counted (operator new is replaced
// below), so a benchmark can report what it allocates per iteration.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/scene/Scene.h"

namespace {

// Times scenes of up to 10,000 objects and counts what they allocate. Each benchmark registers the
// component types, builds its own scene from them, brings it into the state to be measured and
// then runs the timed loop. The replaced operators new all add to the counter below; the frame and
// clone benchmarks read it before and after the measured work and divide the difference by the
// iterations. The counter is atomic because the operators serve every thread, and relaxed order is
// enough as no other data depends on it.
std::atomic<uint64_t> gAllocations{0};

// Counts the request even when it then fails. Zero bytes become one, because malloc(0) may return
// null, which would be taken here for a lack of memory.
void* Allocate(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = nullptr;
    // posix_memalign accepts only multiples of the pointer size, so a smaller alignment is raised:
    // 4 becomes 8 where pointers have 8 bytes.
    const std::size_t alignment = std::max(static_cast<std::size_t>(align), sizeof(void*));
    if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Does its own counting and malloc instead of calling Allocate, whose bad_alloc would end the
// program on leaving a noexcept function. Failure is returned as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
// Memory from malloc and from posix_memalign is both released with free, so every form of delete
// below can ignore its size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace engine;

constexpr float kFrame = 1.0f / 60.0f;

/// A component with the smallest useful tick.
class Ticker : public Component {
public:
    float elapsed = 0.0f;
    int ticks = 0;

protected:
    void Tick(float deltaTime) override
    {
        elapsed += deltaTime;
        ++ticks;
    }
};

/// A component with a few fields of the usual kinds, for cloning.
class Enemy : public Component {
public:
    int health = 3;
    float speed = 2.5f;
    std::string kind = "runner";
    glm::vec3 offset{0.0f, 1.0f, 0.0f};
    ObjectRef target;
    Ref<Ticker> _ticker;

    // Gives the registry each field's name and member pointer. A field added to the class has to
    // be added here too to be described.
    static void Describe(TypeBuilder<Enemy>& t)
    {
        t.Field("health", &Enemy::health).Field("speed", &Enemy::speed).Field("kind", &Enemy::kind);
        t.Field("offset", &Enemy::offset).Field("target", &Enemy::target).Field("_ticker", &Enemy::_ticker);
    }
};

class Target : public Component {};
class Filler : public Component {};

// The registry the scenes are built from. Each benchmark declares it before its Scene, so that it
// is destroyed after the scene.
struct Types {
    Registry registry;
    Types()
    {
        registry.Add<Ticker>("Ticker");
        registry.Add<Enemy>("Enemy");
        registry.Add<Target>("Target");
        registry.Add<Filler>("Filler");
    }
};

void FrameWithTenThousandTicks(benchmark::State& state)
{
    Types types;
    Scene scene(types.registry);
    for (int i = 0; i < 10000; ++i) {
        scene.CreateObject("Ticking").AddComponent<Ticker>();
    }
    // Past the first runs and the first growth of every list.
    for (int i = 0; i < 10; ++i) {
        scene.Frame(kFrame);
    }
    // Read after the setup and the ten frames above, so their allocations stay out of the result.
    const uint64_t before = gAllocations.load();
    for (auto _ : state) {
        scene.Frame(kFrame);
    }
    const uint64_t allocations = gAllocations.load() - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["components"] = 10000;
}
BENCHMARK(FrameWithTenThousandTicks)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

/// A 10-object template with 20 components: a root, three parts with two
/// children each (the last part has none), two components per object.
SceneObject& MakeTemplate(Scene& scene, SceneObject& outside)
{
    SceneObject& root = scene.CreateDetached("Enemy");
    root.SetTag("Enemy");
    std::vector<SceneObject*> objects{&root};
    for (int part = 0; part < 3; ++part) {
        SceneObject& p = scene.CreateDetached("Part" + std::to_string(part), &root);
        objects.push_back(&p);
        // The list grows from 1 to 4, 7 and 10 objects: each part adds itself and two leaves. The
        // size check keeps the total at 10 if the counts of parts or leaves are raised.
        for (int leaf = 0; leaf < 2 && objects.size() < 10; ++leaf) {
            objects.push_back(&scene.CreateDetached("Leaf", &p));
        }
    }
    while (objects.size() < 10) {
        objects.push_back(&scene.CreateDetached("Extra", &root));
    }
    // One reference leads out of the template and one stays within the same object, so a clone
    // meets both kinds. The kind is 47 characters long, so that copying the string needs a heap
    // allocation.
    for (SceneObject* o : objects) {
        Ticker& ticker = o->AddComponent<Ticker>();
        Enemy& enemy = o->AddComponent<Enemy>();
        enemy.target = outside.Ref();
        enemy._ticker = &ticker;
        enemy.kind = "a kind name longer than the small-string buffer";
    }
    return root;
}

void CloneTemplate(benchmark::State& state)
{
    Types types;
    Scene scene(types.registry);
    SceneObject& outside = scene.CreateObject("Player");
    SceneObject& tmpl = MakeTemplate(scene, outside);
    std::vector<ObjectRef> clones;
    // Room for a whole batch, so push_back never reallocates within the timed loop; clear() keeps
    // this capacity.
    clones.reserve(512);
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The counter is read right around Clone, which leaves out whatever the bookkeeping and
        // the clean-up below allocate.
        const uint64_t before = gAllocations.load(std::memory_order_relaxed);
        SceneObject& copy = scene.Clone(tmpl, glm::vec3(1.0f, 0.0f, 2.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(&copy);
        clones.push_back(copy.Ref());
        // Without this the scene would gain a copy of the template with every iteration. The
        // clean-up is untimed: in 1,100 iterations it runs after clones 512 and 1,024, and the
        // last 76 go with the scene.
        if (clones.size() == 512) {
            state.PauseTiming();
            for (const ObjectRef& c : clones) {
                scene.Destroy(c);
            }
            scene.Frame(kFrame);
            clones.clear();
            state.ResumeTiming();
        }
    }
    state.counters["allocs_per_clone"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(CloneTemplate)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

/// 10,000 objects, each with a Filler and a Target; all but the last are
/// switched off after they were on, so the index holds them until searches
/// pass them.
void FindFirstComponent(benchmark::State& state)
{
    Types types;
    Scene scene(types.registry);
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 10000; ++i) {
        SceneObject& o = scene.CreateObject("O");
        o.AddComponent<Filler>();
        o.AddComponent<Target>();
        objects.push_back(&o);
    }
    // Leaves only objects[9999] on, so the single match is the object created last.
    for (int i = 0; i < 9999; ++i) {
        objects[i]->SetActive(false);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.FindFirst<Target>());
    }
    state.counters["objects"] = 10000;
}
BENCHMARK(FindFirstComponent)->Unit(benchmark::kNanosecond)->Repetitions(10)->ReportAggregatesOnly(true);

/// The same search when, every time, the first match was switched off and
/// another one, earlier in creation order, switched on.
void FindFirstComponentWhileTheyChange(benchmark::State& state)
{
    Types types;
    Scene scene(types.registry);
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 10000; ++i) {
        SceneObject& o = scene.CreateObject("O");
        o.AddComponent<Filler>();
        o.AddComponent<Target>();
        objects.push_back(&o);
    }
    // Starts with the 5,000 even objects on and the odd ones off.
    for (int i = 0; i < 10000; ++i) {
        objects[i]->SetActive(i % 2 == 0);
    }
    size_t flip = 0;
    for (auto _ : state) {
        objects[flip]->SetActive(!objects[flip]->ActiveSelf());
        // 7919 shares no factor with 10,000, so the steps 0, 7919, 5838, 3757 and so on visit
        // every object once before they repeat. They also alternate between even and odd, so one
        // flip switches an object off and the next switches one on: the number of active objects
        // stays between 4,999 and 5,001, and a search always has a match. The flip is timed
        // together with the search.
        flip = (flip + 7919) % objects.size();
        benchmark::DoNotOptimize(scene.FindFirst<Target>());
    }
}
BENCHMARK(FindFirstComponentWhileTheyChange)->Unit(benchmark::kNanosecond)->Repetitions(10)->ReportAggregatesOnly(true);

void FindWithTag(benchmark::State& state)
{
    Types types;
    Scene scene(types.registry);
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 10000; ++i) {
        SceneObject& o = scene.CreateObject("O");
        o.SetTag(i % 2 == 0 ? "Enemy" : "Gem");
        objects.push_back(&o);
    }
    objects.back()->SetTag("Player");
    // Leaves two objects on, both at the end: 9998, which is even and so tagged Enemy, and 9999,
    // retagged Player above.
    for (int i = 0; i < 9998; ++i) {
        objects[i]->SetActive(false);
    }
    // One iteration makes both searches, so the reported time is that of the pair.
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.FindWithTag("Enemy"));
        benchmark::DoNotOptimize(scene.FindWithTag("Player"));
    }
}
BENCHMARK(FindWithTag)->Unit(benchmark::kNanosecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
