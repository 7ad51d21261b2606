#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A prize: pays `goldCount` coins once, when it first runs. Every clone of an
/// object that carries one pays again.
class AddGold : public engine::Component {
public:
    int goldCount = 50;

    static void Describe(engine::TypeBuilder<AddGold>& t);

protected:
    void FirstRun() override;
};

} // namespace game
