#pragma once

#include "Scripts/Keys.h"

#include "platform/scene/Scene.h"

#include <string_view>

namespace game {

/// Creates the player level at level 1 when the store has none. Carried by an
/// object that runs at every launch, before the gun fires for the first time
/// (the gun reads the level at every shot).
class PlayerCharackteristick : public engine::Component {
public:
    static constexpr std::string_view PLAYER_LEVEL = keys::PLAYER_LEVEL;

protected:
    void FirstRun() override;
};

} // namespace game
