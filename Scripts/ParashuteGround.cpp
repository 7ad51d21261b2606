/*
 * Runs a supply crate from its drop to its pickup or expiry. Activated saves the parachute's
 * scale, starts the countdown and shows the alert; Tick writes the label and hides the crate when
 * time is up. TriggerContact leads to Land on the ground and to PickUp at the player, and PickUp
 * counts the crate, opens the wheel and destroys the crate. Deactivated restores the parachute, so
 * that a crate switched on again starts unfolded.
 */
#include "Scripts/ParashuteGround.h"

#include "Scripts/Keys.h"
#include "Scripts/Services.h"
#include "Scripts/SpinWheel.h"

#include "platform/content/Content.h"
#include "platform/physics/Physics.h"
#include "platform/tween/Tween.h"

namespace game {

namespace {

void SceneContract(const ParashuteGround& crate, engine::ContentCheck& check)
{
    const engine::SceneObject& object = crate.Object();
    if (object.GetComponent<engine::RigidBody>() == nullptr) {
        check.Error(crate, "ParashuteGround: the crate needs a RigidBody; it falls under gravity and stops on the ground");
    }
    const auto* trigger = object.GetComponent<engine::Collider>();
    if (trigger == nullptr || !trigger->IsTrigger()) {
        check.Error(crate, "ParashuteGround: the crate needs a trigger collider on its own object; the ground and the player are met by trigger contacts");
    }
    if (object.ChildCount() == 0) {
        check.Error(crate, "ParashuteGround: the parachute must be the crate's first child; it folds on landing");
    }
    if (crate.spinWheel.Get() == nullptr) {
        check.Error(crate, "ParashuteGround.spinWheel: set it to the wheel screen, shown when the player reaches the crate");
    }
    if (crate.airDropAlert.Get() == nullptr || crate.time.Get() == nullptr) {
        check.Error(crate, "ParashuteGround: set airDropAlert and time to the battle screen's alert and its countdown label");
    }
}

} // namespace

engine::SceneObject* ParashuteGround::Parachute() const { return Object().Child(0); }

// The cast drops the fraction, so 0.4 seconds left shows "00:0".
std::string ParashuteGround::CountdownText(float seconds) { return "00:" + std::to_string(static_cast<int>(seconds)); }

void ParashuteGround::Activated()
{
    if (const engine::SceneObject* parachute = Parachute()) {
        parashuteScale = parachute->GetTransform().LocalScale();
    }
    // Each activation starts a full countdown, whatever value content or an earlier run left in
    // the field.
    timer = kLifetime;
    if (engine::SceneObject* alert = airDropAlert.Get()) {
        alert->SetActive(true);
    }
}

// Landing shrinks the parachute to a height of 0. Without this step the next activation would save
// that flattened scale as the normal one.
void ParashuteGround::Deactivated()
{
    if (engine::SceneObject* parachute = Parachute()) {
        parachute->GetTransform().SetLocalScale(parashuteScale);
    }
}

void ParashuteGround::Tick(float deltaTime)
{
    // The label is written before the time is taken off, so the first tick after activation shows
    // "00:59" and a negative value is never shown.
    if (engine::Text* label = time.Get()) {
        label->SetText(CountdownText(timer));
    }
    timer -= deltaTime;
    if (timer <= 0.0f) {
        timer = kLifetime;
        HideAlert();
        // Hidden, not destroyed: it stays under the level root until the level goes.
        Object().SetActive(false);
    }
}

void ParashuteGround::TriggerContact(const engine::Contact& contact)
{
    const engine::SceneObject* other = contact.other;
    if (other == nullptr) {
        return;
    }
    // The two tests are independent: the player can take a crate that is still falling, without
    // Land having run.
    if (other->CompareTag("Ground")) {
        Land();
    }
    // A second collider of the player in the same step finds the crate already taken.
    if (other->CompareTag("Player") && !Object().IsDestroyPending()) {
        PickUp();
    }
}

void ParashuteGround::Land()
{
    if (auto* body = GetComponent<engine::RigidBody>()) {
        // A kinematic body no longer answers to gravity, so the crate stays where it touched down.
        body->SetKinematic(true);
    }
    engine::SceneObject* parachute = Parachute();
    auto* tweens = GetScene().Service<engine::TweenRunner>();
    if (parachute != nullptr && tweens != nullptr) {
        glm::vec3 folded = parachute->GetTransform().LocalScale();
        // Only the height goes to zero: a scale of (1, 1, 1) is tweened to (1, 0, 1). Without a
        // tween service the parachute simply stays open.
        folded.y = 0.0f;
        tweens->Scale(*parachute, folded, kFoldTime);
    }
}

void ParashuteGround::PickUp()
{
    engine::KeyValueStore& store = Store(*this);
    if (store.GetInt(keys::UNREAL1_COMPLETE) == 0) {
        store.SetInt(keys::UNREAL1, 0);
    }
    // The counter is raised only if it already exists: a stored 2 becomes 3, while a missing key
    // is not created here.
    if (store.HasKey(COLLECT_AIRDROP)) {
        store.SetInt(COLLECT_AIRDROP, store.GetInt(COLLECT_AIRDROP) + 1);
    }
    HideAlert();
    if (engine::SceneObject* screen = spinWheel.Get()) {
        screen->SetActive(true);
    }
    PlacePrizeHere();
    // A crate that was reached is destroyed, unlike one whose time ran out, which is only switched
    // off.
    GetScene().Destroy(Object());
}

// Opens the wheel as PickUp does, but leaves the counters, the alert and the crate itself alone.
void ParashuteGround::RestartSpin()
{
    if (engine::SceneObject* screen = spinWheel.Get()) {
        screen->SetActive(true);
    }
    PlacePrizeHere();
}

void ParashuteGround::PlacePrizeHere()
{
    // Looks the wheel up by type in the whole scene, not through spinWheel, so this relies on the
    // first SpinWheel found being the one on that screen.
    if (SpinWheel* wheel = GetScene().FindFirst<SpinWheel>()) {
        wheel->itemPosition = GetTransform().Position();
    }
}

void ParashuteGround::HideAlert()
{
    if (engine::SceneObject* alert = airDropAlert.Get()) {
        alert->SetActive(false);
    }
}

void ParashuteGround::Describe(engine::TypeBuilder<ParashuteGround>& t)
{
    t.Field("spinWheel", &ParashuteGround::spinWheel)
        .Field("timer", &ParashuteGround::timer)
        .Field("COLLECT_AIRDROP", &ParashuteGround::COLLECT_AIRDROP)
        .Field("airDropAlert", &ParashuteGround::airDropAlert)
        .Field("time", &ParashuteGround::time)
        .Field("parashuteScale", &ParashuteGround::parashuteScale);
    t.Operation("RestartSpin", &ParashuteGround::RestartSpin);
    t.Check(SceneContract);
}

} // namespace game
