#include "Scripts/ChoosingCharacter.h"

namespace game {

namespace {

void ShowOnly(const std::vector<engine::ObjectRef>& models, int number)
{
    // Entries past the four, or missing ones, are left alone.
    for (int index = 0; index < ChoosingCharacter::kCharacters && index < static_cast<int>(models.size()); ++index) {
        if (engine::SceneObject* model = models[static_cast<size_t>(index)].Get()) {
            model->SetActive(index == number);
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
}

} // namespace game
