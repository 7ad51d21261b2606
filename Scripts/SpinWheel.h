#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>
#include <vector>

namespace game {

/// The reward wheel, on the wheel image inside the wheel screen. Opening the
/// screen pauses the battle; a spin turns the wheel frame by frame (it runs
/// while the time scale is 0), slows it down and stops it on one of seven
/// sectors, whose prize is cloned where the crate was.
class SpinWheel : public engine::Component {
public:
    /// What is left of the spin, run down by timerSpeed once per frame.
    float timer = 6.0f;
    /// The wheel turns by speed × 0.01 degrees per frame.
    float speed = 1.0f;
    /// Sector names, filled when the wheel first runs.
    std::vector<std::string> names;
    bool isSpin = false;
    engine::ObjectRef spinBtn;
    /// Takes the prize and closes the wheel.
    engine::ObjectRef getBtn;
    /// Shows the won sector's name.
    engine::Ref<engine::Text> txt;
    /// The on-screen joystick, hidden while the wheel is open.
    engine::ObjectRef joystick;
    engine::ObjectRef spinWheelScreen;
    /// World position where the prize is placed (set by the crate).
    glm::vec3 itemPosition{0.0f};
    float timerSpeed = 0.0f;
    /// Prize templates, one per sector, in the order of names.
    std::vector<engine::TemplateRef> items;
    /// Shown together with the result (the offer of an extra spin).
    engine::ObjectRef additionalWindow;
    /// Hidden at each opening of the wheel.
    engine::ObjectRef backToBattle;

    static constexpr int kSectorCount = 7;
    static constexpr float kSectorDegrees = 51.4f;
    static constexpr float kSpinLength = 6.0f;
    static constexpr float kRunDown = 0.03f;
    /// The sector names in sector order ("х" is the Cyrillic letter ha).
    static const std::vector<std::string>& SectorNames();

    void StartSpin();
    void SetTimerSpeed();
    /// Readies the open wheel for one more spin; its angle and speed stay.
    void GetExtraSpin();
    /// Closes the wheel and resumes the battle (always, even when it was not open).
    void DisableSpinWheel();

    /// The sector a wheel angle (degrees, 0 to 360) falls in. An angle past the
    /// last whole sector (from 359.8 up) is the wheel's start again: sector 0.
    static int SectorOf(float degrees);

    static void Describe(engine::TypeBuilder<SpinWheel>& t);

protected:
    void Activated() override;
    void FirstRun() override;
    void Tick(float deltaTime) override;

private:
    void EndSpin();
};

} // namespace game
