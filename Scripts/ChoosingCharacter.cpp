/*
 * Switches character models so that at most one of the four shows in each list. EnableCharacter
 * applies the same number to the battle models and the menu models, which keeps the two in step as
 * long as both lists use the same order. Nothing is remembered beyond the models' active state.
 */
#include "Scripts/ChoosingCharacter.h"

#include "platform/content/Content.h"

#include <string>
#include <utility>

namespace game {

namespace {

void ShowOnly(const std::vector<engine::ObjectRef>& models, int number)
{
    // Entries past the four, or missing ones, are left alone.
    for (int index = 0; index < ChoosingCharacter::kCharacters && index < static_cast<int>(models.size()); ++index) {
        if (engine::SceneObject* model = models[static_cast<size_t>(index)].Get()) {
            // Number 2 activates entry 2 and deactivates 0, 1 and 3. A number such as -1 matches
            // no index, so all four go dark.
            model->SetActive(index == number);
        }
    }
}

void SceneContract(const ChoosingCharacter& choice, engine::ContentCheck& check)
{
    const std::pair<const std::vector<engine::ObjectRef>*, const char*> lists[] = {
        {&choice.charactersOnLevel, "charactersOnLevel"}, {&choice.charactersOnMainScreen, "charactersOnMainScreen"}};
    for (const auto& [models, field] : lists) {
        bool complete = models->size() >= ChoosingCharacter::kCharacters;
        // The size test comes first and stops the loop for a short list, so the indexing stays in
        // range.
        for (size_t i = 0; complete && i < ChoosingCharacter::kCharacters; ++i) {
            complete = (*models)[i].Get() != nullptr;
        }
        if (!complete) {
            check.Error(choice, std::string("ChoosingCharacter.") + field + ": list the four character models, entries 0 to 3");
        }
    }
}

} // namespace

void ChoosingCharacter::EnableCharacter(int number)
{
    ShowOnly(charactersOnLevel, number);
    ShowOnly(charactersOnMainScreen, number);
}

void ChoosingCharacter::Describe(engine::TypeBuilder<ChoosingCharacter>& t)
{
    t.Field("charactersOnLevel", &ChoosingCharacter::charactersOnLevel)
        .Field("charactersOnMainScreen", &ChoosingCharacter::charactersOnMainScreen)
        .Operation("EnableCharacter", &ChoosingCharacter::EnableCharacter);
    t.Check(SceneContract);
}

} // namespace game
