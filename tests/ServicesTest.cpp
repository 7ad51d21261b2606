#include "Scripts/Services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The handler is a free function without access to the fixture, so it reaches the current test's
// list through this pointer. It is null outside a test.
std::vector<std::string>* gAsserts = nullptr;

void Record(const char*, const char* message, const char*, int)
{
    if (gAsserts != nullptr) {
        gAsserts->push_back(message);
    }
}

class Reader : public engine::Component {};

/// A scene that was given none of the services: the assert handler records
/// and returns instead of aborting.
struct ServicesWithoutSetUp : ::testing::Test {
    engine::Registry registry;
    engine::Scene scene{registry};
    Reader& reader = scene.CreateObject("Reader").AddComponent<Reader>();
    std::vector<std::string> asserts;
    engine::AssertHandler previous = nullptr;

    ServicesWithoutSetUp()
    {
        // The list is in place before the handler can be called; the destructor takes them down in
        // the opposite order.
        gAsserts = &asserts;
        previous = engine::SetAssertHandler(Record);
    }
    ~ServicesWithoutSetUp() override
    {
        engine::SetAssertHandler(previous);
        gAsserts = nullptr;
    }
};

TEST_F(ServicesWithoutSetUp, AMissingStoreAssertsOnceAndAStandInKeepsWhatIsWritten)
{
    game::Store(reader).SetInt("Coins", 7);
    EXPECT_EQ(game::Store(reader).GetInt("Coins"), 7);
    EXPECT_EQ(scene.Service<engine::KeyValueStore>(), &game::Store(reader));
    EXPECT_EQ(asserts, std::vector<std::string>{"the scene has no key-value store"});
}

TEST_F(ServicesWithoutSetUp, AMissingStreamAndCalendarAssertOnceEachAndStillAnswer)
{
    engine::Random& random = game::Rand(reader);
    EXPECT_EQ(random.Next(), engine::Random(0).Next());
    EXPECT_EQ(&game::Rand(reader), &random);
    EXPECT_TRUE(game::Days(reader).IsToday(game::Days(reader).TodayText()));
    EXPECT_EQ(asserts, (std::vector<std::string>{"the scene has no random stream", "the scene has no calendar"}));
}

TEST_F(ServicesWithoutSetUp, AProvidedServiceIsUsedWithoutAsserting)
{
    engine::MemoryStore store;
    store.SetString("Name", "kept");
    scene.ProvideService<engine::KeyValueStore>(&store);
    EXPECT_EQ(&game::Store(reader), &store);
    EXPECT_TRUE(asserts.empty());
}

} // namespace
