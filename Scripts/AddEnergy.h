#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A prize: pays `energyCount` energy once, when it first runs. Every clone of
/// an object that carries one pays again.
class AddEnergy : public engine::Component {
public:
    int energyCount = 50;

    static void Describe(engine::TypeBuilder<AddEnergy>& t);

protected:
    void FirstRun() override;
};

} // namespace game
