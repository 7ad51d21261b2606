#pragma once

#include "platform/scene/Scene.h"

#include <vector>

namespace game {

/// Picks which of the four character models is shown, in battle and in the
/// menu alike. The choice is not stored: the scene's own choice comes back at
/// every launch.
class ChoosingCharacter : public engine::Component {
public:
    /// How many characters there are to choose from.
    static constexpr int kCharacters = 4;

    /// The models used in battle, entries 0 to 3.
    std::vector<engine::ObjectRef> charactersOnLevel;
    /// The same characters as the menu shows them, entries 0 to 3.
    std::vector<engine::ObjectRef> charactersOnMainScreen;

    /// Shows character `number` (0 to 3) and hides the other three, in both
    /// lists; any other number hides all of them.
    void EnableCharacter(int number);

    static void Describe(engine::TypeBuilder<ChoosingCharacter>& t);
};

} // namespace game
