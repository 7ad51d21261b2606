// The field and operation registry: what a type registers, how fields are
// set from values, how operations are called by name, and registering twice.

#include "tests/SceneTestKit.h"

namespace engine::scenetest {
namespace {

class Gauge : public Component {
public:
    // The starting values are also the defaults the registry reports, and the arithmetic in the
    // tests begins from them.
    int count = 4;
    float level = 0.5f;
    std::string caption = "gauge";
    Ref<Probe> _probe;
    std::vector<int> steps{1, 2};
    // Counts calls of the const Read(), hence mutable. It and lastArg are not registered, so the
    // type has five fields.
    mutable int reads = 0;
    std::string lastArg;

    // The names given here are the keys for lookup, and the operations cover an int, a float, a
    // string and no argument, with const and non-const methods.
    static void Describe(TypeBuilder<Gauge>& t)
    {
        t.Field("count", &Gauge::count).Field("level", &Gauge::level).Field("caption", &Gauge::caption);
        t.Field("_probe", &Gauge::_probe).Field("steps", &Gauge::steps);
        t.Operation("Add", &Gauge::Add).Operation("Scale", &Gauge::Scale).Operation("Say", &Gauge::Say);
        t.Operation("Read", &Gauge::Read).Operation("Reset", &Gauge::Reset);
    }

    void Add(int n) { count += n; }
    void Scale(float f) { level *= f; }
    void Say(const std::string& s) { lastArg = s; }
    int Read() const { return ++reads; }
    void Reset() { count = 0; }
};

class Loose : public Component {};

// Equal means the same kind and the same content: an int 1 and a float 1.0 differ. Lists are
// compared item by item through this function again.
bool Same(const FieldValue& a, const FieldValue& b)
{
    // Must come first, because std::get below throws when b holds another alternative than a.
    if (a.value.index() != b.value.index()) {
        return false;
    }
    return std::visit(
        [&b](const auto& x) {
            using X = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<X, FieldList>) {
                const FieldList& y = std::get<FieldList>(b.value);
                // Passing both ends makes lists of different length unequal instead of reading
                // past the shorter one.
                return std::equal(x.begin(), x.end(), y.begin(), y.end(), Same);
            } else {
                return x == std::get<X>(b.value);
            }
        },
        a.value);
}

class SceneRegistry : public SceneKit {
public:
    const TypeInfo& gaugeType = types.registry.Add<Gauge>("Gauge");
};

TEST_F(SceneRegistry, DescribesEachFieldWithItsKindAndDefault)
{
    struct Case {
        const char* field;
        FieldKind kind;
        bool list;
        FieldValue defaultValue;
    };
    const Case cases[] = {
        {"count", FieldKind::Int, false, FieldValue(4)},
        {"level", FieldKind::Float, false, FieldValue(0.5f)},
        {"caption", FieldKind::String, false, FieldValue(std::string("gauge"))},
        {"steps", FieldKind::Int, true, FieldValue(FieldList{FieldValue(1), FieldValue(2)})},
    };
    EXPECT_EQ(gaugeType.fields.size(), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const FieldInfo* f = gaugeType.Field(c.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type.kind, c.kind);
        EXPECT_EQ(f->type.list, c.list);
        EXPECT_TRUE(Same(f->defaultValue, c.defaultValue));
    }
    const FieldInfo* probe = gaugeType.Field("_probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->type.kind, FieldKind::Component);
    EXPECT_EQ(probe->type.componentType, std::type_index(typeid(Probe)));
    EXPECT_EQ(gaugeType.Field("missing"), nullptr);
    EXPECT_EQ(types.registry.Find<Gauge>(), &gaugeType);
}

TEST_F(SceneRegistry, SetsFieldsOnlyFromValuesOfTheirShape)
{
    SceneObject& o = scene.CreateObject("O");
    auto& g = static_cast<Gauge&>(o.AddComponent(std::make_unique<Gauge>(), gaugeType));
    Probe& probe = AddProbe(o, "p");
    struct Case {
        const char* field;
        FieldValue value;
        bool accepted;
    };
    // An int is accepted for a float field, but a float is refused for an int field. A list is
    // judged by its items, and a handle by the type of its target. Later rows build on earlier
    // ones: count is 9 when 2.5 is refused.
    const Case cases[] = {
        {"count", FieldValue(9), true},
        {"count", FieldValue(2.5f), false},
        {"level", FieldValue(3), true},
        {"caption", FieldValue(7), false},
        {"steps", FieldValue(FieldList{FieldValue(5)}), true},
        {"steps", FieldValue(FieldList{FieldValue(std::string("x"))}), false},
        {"_probe", FieldValue(ComponentRef(&probe)), true},
        // A component of the wrong type is refused.
        {"_probe", FieldValue(ComponentRef(&g)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const FieldInfo& f = *gaugeType.Field(c.field);
        // Read before the call, so a refused value can be shown to leave the field as it was.
        const FieldValue before = f.get(g);
        EXPECT_EQ(f.set(g, c.value), c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(Same(f.get(g), before));
        }
    }
    EXPECT_EQ(g.count, 9);
    EXPECT_EQ(g.level, 3.0f);
    EXPECT_EQ(g.steps, std::vector<int>{5});
    EXPECT_EQ(g._probe.Get(), &probe);
}

TEST_F(SceneRegistry, CallsOperationsByNameWithTheirArgument)
{
    auto& g = static_cast<Gauge&>(scene.CreateObject("O").AddComponent(std::make_unique<Gauge>(), gaugeType));
    struct Case {
        const char* operation;
        ArgKind arg;
        OperationArg value;
    };
    // From count 4 and level 0.5: Add gives 4 + 3 = 7, Scale turns the int 4 into a float and
    // gives 2.0, and the last Add gets 0 for its string, so count stays 7.
    const Case cases[] = {
        {"Add", ArgKind::Int, OperationArg(3)},
        {"Scale", ArgKind::Float, OperationArg(4)},
        {"Say", ArgKind::String, OperationArg(std::string("hi"))},
        {"Read", ArgKind::None, OperationArg()},
        {"Add", ArgKind::Int, OperationArg(std::string("not a number"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const OperationInfo* op = gaugeType.Operation(c.operation);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->arg, c.arg);
        op->call(g, c.value);
    }
    // An argument of the wrong kind reads as that kind's zero.
    EXPECT_EQ(g.count, 7);
    EXPECT_EQ(g.level, 2.0f);
    EXPECT_EQ(g.lastArg, "hi");
    EXPECT_EQ(g.reads, 1);
    EXPECT_EQ(gaugeType.Operation("Missing"), nullptr);
}

TEST_F(SceneRegistry, RegisteringTwiceKeepsTheFirstRegistration)
{
    int failures = 0;
    // The handler is a plain function pointer, so the lambda can't capture; a static pointer gives
    // it access to the local count.
    static int* counter = nullptr;
    counter = &failures;
    AssertHandler previous = SetAssertHandler([](const char*, const char*, const char*, int) { ++*counter; });
    const TypeInfo& again = types.registry.Add<Gauge>("Gauge");
    const TypeInfo& renamed = types.registry.Add<Gauge>("OtherGauge");
    // Must be put back before the test returns, since the handler writes to a local of this
    // function.
    SetAssertHandler(previous);
    EXPECT_EQ(failures, 3);
    EXPECT_EQ(&again, &gaugeType);
    EXPECT_EQ(&renamed, &gaugeType);
    EXPECT_EQ(types.registry.Find("OtherGauge"), nullptr);
    // Code-only types register themselves, once.
    const TypeInfo& loose = types.registry.FindOrAdd<Loose>();
    // A second call must find the entry the first one made. Loose has no Describe(), hence no
    // fields.
    EXPECT_EQ(&types.registry.FindOrAdd<Loose>(), &loose);
    EXPECT_TRUE(loose.fields.empty());
}

} // namespace
} // namespace engine::scenetest
