/*
 * Runs a prize wheel that is driven by counted frames, because opening it sets the time scale to
 * 0. StartSpin lets Tick turn and accelerate the wheel, but the timer stands still until
 * SetTimerSpeed gives it a rate. When the timer runs out, EndSpin turns the final angle into a
 * sector, shows its name and clones its prize. After that GetExtraSpin rearms the wheel, or
 * DisableSpinWheel closes the screen and restores time.
 */
#include "Scripts/SpinWheel.h"

#include "Scripts/Aiming.h"
#include "Scripts/Services.h"

#include "platform/content/Content.h"
#include "platform/math/Math.h"

namespace game {

namespace {

void SceneContract(const SpinWheel& wheel, engine::ContentCheck& check)
{
    // FirstRun appends to this list, so names already present would shift each sector's label away
    // from its prize.
    if (!wheel.names.empty()) {
        check.Error(wheel, "SpinWheel.names: leave it empty; the wheel fills in its seven sector names when it first runs");
    }
    if (wheel.items.size() != static_cast<size_t>(SpinWheel::kSectorCount)) {
        check.Error(wheel, "SpinWheel.items: one prize per sector, seven in the order of the sector names, got " +
                               std::to_string(wheel.items.size()));
    }
    for (size_t i = 0; i < wheel.items.size(); ++i) {
        if (wheel.items[i].Get() == nullptr) {
            // The modulo keeps the name lookup in range when there are more than seven prizes:
            // prize 7 is reported with the name of sector 0.
            check.Error(wheel, "SpinWheel.items: prize " + std::to_string(i) + " (" + SpinWheel::SectorNames()[i % SpinWheel::SectorNames().size()] +
                                   ") is not set");
        }
    }
    const engine::SceneObject* parent = wheel.Object().Parent();
    const engine::SceneObject* screen = parent != nullptr ? parent->Parent() : nullptr;
    if (screen == nullptr || wheel.spinWheelScreen.Get() != screen) {
        check.Error(wheel, "SpinWheel.spinWheelScreen: the wheel screen must be the wheel's parent's parent; an extra spin reopens that object");
    }
    if (wheel.spinBtn.Get() == nullptr || wheel.getBtn.Get() == nullptr || wheel.txt.Get() == nullptr || wheel.joystick.Get() == nullptr) {
        check.Error(wheel, "SpinWheel: set spinBtn, getBtn, txt and joystick");
    }
}

} // namespace

namespace {

void Show(const engine::ObjectRef& ref, bool shown)
{
    if (engine::SceneObject* object = ref.Get()) {
        object->SetActive(shown);
    }
}

} // namespace

const std::vector<std::string>& SpinWheel::SectorNames()
{
    static const std::vector<std::string> kNames = {"Gold \u04452", "Tower", "Turret", "Support", "Grenade Support",
                                                    "Energy", "Gold"};
    return kNames;
}

int SpinWheel::SectorOf(float degrees)
{
    // The cast drops the fraction: 120 / 51.4 is 2.33, so sector 2, "Turret". At 359.9 the
    // quotient is just over 7, which is out of range and becomes 0.
    const int sector = static_cast<int>(degrees / kSectorDegrees);
    return sector >= 0 && sector < kSectorCount ? sector : 0;
}

void SpinWheel::FirstRun()
{
    const std::vector<std::string>& sectors = SectorNames();
    names.insert(names.end(), sectors.begin(), sectors.end());
}

void SpinWheel::Activated()
{
    // The identity rotation, w first, so that each opening starts from angle 0.
    GetTransform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    timer = kSpinLength;
    GetScene().SetTimeScale(0.0f);
    speed = 0.0f;
    timerSpeed = 0.0f;
    Show(joystick, false);
    Show(spinBtn, true);
    Show(getBtn, false);
    Show(backToBattle, false);
}

void SpinWheel::Tick(float /*deltaTime*/)
{
    // Counts frames: the battle is paused while the wheel is open.
    if (!isSpin) {
        return;
    }
    // At 0.03 a frame the 6.0 lasts about 200 frames: some 67 above 4, where the wheel speeds up,
    // 67 at steady speed, and 67 below 2, where it brakes.
    timer -= timerSpeed;
    if (timer > 0.0f) {
        engine::Transform& transform = GetTransform();
        // A speed of 600 turns the wheel 6 degrees a frame.
        transform.SetLocalRotation(transform.LocalRotation() * engine::RollRotation(speed * 0.01f));
    } else {
        EndSpin();
    }
    if (timer < 2.0f && speed > 0.0f) {
        // Braking from 600 takes 30 frames, so the wheel is at rest well before the timer ends.
        speed -= 20.0f;
    }
    if (timer > 4.0f && speed < 600.0f) {
        // The random steps make the stopping angle vary. With steps of at least 10, reaching 600
        // from rest takes no more than 60 frames.
        speed += static_cast<float>(Rand(*this).Range(10, 15));
    }
}

void SpinWheel::EndSpin()
{
    const float angle = engine::EulerDegrees(GetTransform().Rotation()).z;
    const size_t sector = static_cast<size_t>(SectorOf(angle));
    if (sector < names.size()) {
        if (engine::Text* label = txt.Get()) {
            label->SetText(names[sector]);
        }
    }
    // An unset prize clones nothing, yet the buttons below still appear, so the wheel can be
    // closed.
    engine::SceneObject* prize = sector < items.size() ? items[sector].Get() : nullptr;
    if (prize != nullptr) {
        engine::SceneObject* level = aiming::LevelRoot();
        engine::SceneObject& clone = GetScene().Clone(*prize, itemPosition, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), level);
        clone.SetActive(true);
    }
    Show(getBtn, true);
    Show(additionalWindow, true);
    // Stops Tick from coming back here on the next frame and cloning the prize again.
    isSpin = false;
}

void SpinWheel::StartSpin() { isSpin = true; }

void SpinWheel::SetTimerSpeed() { timerSpeed = kRunDown; }

void SpinWheel::GetExtraSpin()
{
    Show(spinBtn, true);
    isSpin = false;
    timer = kSpinLength;
    // With the rate at 0 the next spin does not run down until SetTimerSpeed is called again.
    timerSpeed = 0.0f;
    Show(getBtn, false);
}

void SpinWheel::DisableSpinWheel()
{
    if (engine::Text* label = txt.Get()) {
        label->SetText("");
    }
    // Time is set to 1, not to the scale in force before the wheel opened.
    GetScene().SetTimeScale(1.0f);
    isSpin = false;
    Show(joystick, true);
    Show(spinWheelScreen, false);
}

void SpinWheel::Describe(engine::TypeBuilder<SpinWheel>& t)
{
    t.Field("timer", &SpinWheel::timer)
        .Field("speed", &SpinWheel::speed)
        .Field("names", &SpinWheel::names)
        .Field("isSpin", &SpinWheel::isSpin)
        .Field("spinBtn", &SpinWheel::spinBtn)
        .Field("getBtn", &SpinWheel::getBtn)
        .Field("txt", &SpinWheel::txt)
        .Field("joystick", &SpinWheel::joystick)
        .Field("spinWheelScreen", &SpinWheel::spinWheelScreen)
        .Field("itemPosition", &SpinWheel::itemPosition)
        .Field("timerSpeed", &SpinWheel::timerSpeed)
        .Field("items", &SpinWheel::items)
        .Field("additionalWindow", &SpinWheel::additionalWindow)
        .Field("backToBattle", &SpinWheel::backToBattle);
    t.Operation("StartSpin", &SpinWheel::StartSpin)
        .Operation("SetTimerSpeed", &SpinWheel::SetTimerSpeed)
        .Operation("GetExtraSpin", &SpinWheel::GetExtraSpin)
        .Operation("DisableSpinWheel", &SpinWheel::DisableSpinWheel);
    t.Check(SceneContract);
}

} // namespace game
