#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <glm/vec3.hpp>

#include <vector>

namespace game {

/// Numbers that rise from enemies where damage lands, while the player has
/// chosen them in the settings (off by default). Each number is a copy of
/// `label` (an inactive label on a canvas, anchored at the canvas's top-left
/// corner) that stands over its world point, rises `rise` canvas units and
/// fades out over `seconds` of scaled time. At most `maxShown` at once: a new one takes the
/// place of the oldest.
class DamageNumbers : public engine::Component {
public:
    static DamageNumbers* singletone;

    engine::Ref<engine::Text> label;
    float seconds = 0.7f;
    float rise = 90.0f;
    int maxShown = 24;
    /// The opacity of a backing Image on the label (a dark pill that keeps
    /// the number readable on any ground), faded with the number.
    float backingAlpha = 0.55f;

    ~DamageNumbers() override;

    /// Shows `amount` (rounded, at least 1) at `world`, if the player wants numbers.
    void Show(glm::vec3 world, float amount);
    /// How many numbers are up now.
    int ShownCount() const;

    static void Describe(engine::TypeBuilder<DamageNumbers>& t);

protected:
    void FirstRun() override;
    void Tick(float deltaTime) override;
    void Deactivated() override;

private:
    struct Number {
        engine::Ref<engine::Text> text;
        glm::vec3 at{0.0f};
        float age = 0.0f;
        bool live = false;
    };
    /// Places a live number on the canvas (or hides it when off screen).
    void Place(Number& n) const;
    Number* FreeNumber();

    std::vector<Number> numbers_;
};

/// Shows `amount` over the object of `hit` (an enemy or a boss).
void ShowDamageNumber(const engine::Component& hit, float amount);

} // namespace game
