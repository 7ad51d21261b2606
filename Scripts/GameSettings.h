#pragma once

#include "platform/scene/Scene.h"

#include <optional>
#include <string>

namespace engine::detail {

/// A text that may be absent: a string field for content, none when unset (a
/// dump shows null).
template <>
struct FieldTraits<std::optional<std::string>> {
    static FieldType Describe() { return {FieldKind::String, false, typeid(void)}; }
    static FieldValue Get(const std::optional<std::string>& v) { return v ? FieldValue(*v) : FieldValue(); }
    static bool Set(std::optional<std::string>& dst, const FieldValue& v)
    {
        if (const std::string* s = v.As<std::string>()) {
            dst = *s;
            return true;
        }
        if (std::holds_alternative<std::monostate>(v.value)) {
            dst.reset();
            return true;
        }
        return false;
    }
};

} // namespace engine::detail

namespace game {

/// The match settings: the chosen difficulty, the level root and the live
/// upgrade panel of the current battle. At the very first launch it starts the
/// free tutorial battle by itself.
class GameSettings : public engine::Component {
public:
    static GameSettings* singletone;

    /// The level root: the live clone of the chosen level. Spawned enemies,
    /// bullets, gems and prizes hang under it and go with it.
    engine::ObjectRef tempLevel;
    /// The hidden panel every battle's upgrade panel is cloned from.
    engine::ObjectRef upgradePanel;
    /// This battle's upgrade panel.
    engine::ObjectRef newUpgradePanel;
    /// "easy", "middle", "hard", or none when no difficulty is chosen (the
    /// level buttons then do nothing). Read it with DifficultyText().
    std::optional<std::string> tempHardLevel;
    /// The opening tutorial screen, shown at the first launch.
    engine::ObjectRef tutorScreen;
    /// The corpse cloned by CreateBody.
    engine::ObjectRef body;

    ~GameSettings() override;

    void SetEasyLevel();
    void SetMiddleLevel();
    void SetHardLevel();
    /// Takes the energy price of the chosen difficulty (30, 50, 70); any other
    /// text takes nothing. True when it was paid.
    bool MinusEnergy();
    /// Clones a fresh hidden upgrade panel for this battle into newUpgradePanel.
    void CreateNewUpgradePanel();
    /// Clones the corpse at `pos`'s world position, unrotated and unparented.
    void CreateBody(const engine::Transform& pos);

    /// Notes the scene's root objects as a battle starts (before its level root is made).
    void RememberMenuRoots();
    /// Destroys every root object that appeared since RememberMenuRoots:
    /// whatever a battle left outside its level root (shots, grenades,
    /// explosions, corpses) goes with the battle. Does nothing without a
    /// remembered start.
    void DestroyBattleLeftovers();

    /// The difficulty as text; empty when none is chosen.
    std::string DifficultyText() const { return tempHardLevel.value_or(std::string()); }

    static void Describe(engine::TypeBuilder<GameSettings>& t);

protected:
    void Created() override;
    void FirstRun() override;

private:
    /// Runs the first-launch steps once the launcher is registered; false when it is not yet.
    bool RunFirstLaunch();
    bool firstLaunchPending_ = false;
    /// The root objects before the running battle started; empty between battles.
    std::vector<engine::ObjectId> menuRoots_;
};

/// The difficulty chosen in the live match settings; empty when there are none
/// or no difficulty is chosen.
std::string CurrentDifficulty();

} // namespace game
