#pragma once

#include "platform/scene/Scene.h"

namespace game {

/// Shows the drop points' object while its own object is shown, and hides it with it.
class EnableAirdropPoints : public engine::Component {
public:
    engine::ObjectRef airdropPoints;

    static void Describe(engine::TypeBuilder<EnableAirdropPoints>& t);

protected:
    void Activated() override;
    void Deactivated() override;
};

} // namespace game
