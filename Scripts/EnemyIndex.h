#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// A number some enemy templates carry; nothing in the game reads it yet.
class EnemyIndex : public engine::Component {
public:
    int index = 0;

    static void Describe(engine::TypeBuilder<EnemyIndex>& t) { t.Field("index", &EnemyIndex::index); }
};

} // namespace game
