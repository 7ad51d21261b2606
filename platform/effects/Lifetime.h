#pragma once

#include "platform/scene/Scene.h"

namespace engine {

/// Destroys its object `seconds` of scaled time after the object first becomes
/// active: for shots, blasts and other clones that must not pile up. Objects
/// that are never active (templates) are never destroyed by it.
class Lifetime : public Component {
public:
    float seconds = 3.0f;

    static void Describe(TypeBuilder<Lifetime>& t);

protected:
    void Activated() override;

private:
    bool scheduled_ = false;
};

/// Registers Lifetime under that name.
void RegisterLifetimeTypes(Registry& registry);

} // namespace engine
