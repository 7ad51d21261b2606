/*
 * Drives a white image's opacity up and down and swings its border factor. Activated restarts the
 * fade and FirstRun finds the image; Tick then moves alpha, hands the image to Show and lets
 * PulseBorder run. Once isWhite is false, alpha can only fall, and the object hides itself.
 */
#include "Scripts/WhiteScreenAppear.h"

#include "platform/content/Content.h"
#include "platform/preferences/Preferences.h"

#include <algorithm>

namespace game {

namespace {

void SceneContract(const WhiteScreenAppear& flash, engine::ContentCheck& check)
{
    const auto* image = flash.GetComponent<engine::Image>();
    if (image == nullptr) {
        check.Error(flash, "WhiteScreenAppear: the flash fades the Image on its own object; add one");
    } else if (image->raycastTarget) {
        check.Error(flash, "WhiteScreenAppear: set the Image's raycastTarget to false; a full-screen flash would take every touch meant for the stick and the buttons");
    }
}

} // namespace

void WhiteScreenAppear::Describe(engine::TypeBuilder<WhiteScreenAppear>& t)
{
    t.Field("isWhite", &WhiteScreenAppear::isWhite)
        .Field("alpha", &WhiteScreenAppear::alpha)
        .Field("isMore", &WhiteScreenAppear::isMore)
        .Field("whiteScreen", &WhiteScreenAppear::whiteScreen);
    t.Check(SceneContract);
}

void WhiteScreenAppear::Activated()
{
    alpha = 0.0f;
    isWhite = true;
}

void WhiteScreenAppear::FirstRun()
{
    whiteScreen = GetComponent<engine::Image>();
}

void WhiteScreenAppear::Show(engine::Image& image) const
{
    const auto* preferences = GetScene().Service<engine::Preferences>();
    const bool reduced = preferences != nullptr && preferences->ReducedFlashing();
    // Only the shown opacity is capped. With reduced flashing the image reaches 0.35 after 0.875 s
    // and stays there until alpha falls below that again.
    image.SetColour(glm::vec4(1.0f, 1.0f, 1.0f, reduced ? std::min(alpha, kReducedOpacity) : alpha));
}

void WhiteScreenAppear::Tick(float deltaTime)
{
    engine::Image* image = whiteScreen.Get();
    // Once alpha reaches 1 the next branch lowers it, which lets this one in again: at 60 frames a
    // second 1.003 becomes 0.988, then 0.995.
    if (isWhite && alpha < 1.0f) {
        alpha += deltaTime * kFadeIn;
        if (image != nullptr) {
            Show(*image);
        }
    } else if (alpha > 0.0f) {
        alpha -= deltaTime * kFadeOut;
        if (image != nullptr) {
            Show(*image);
        }
    } else {
        Object().SetActive(false);
    }
    // The border keeps pulsing in the frame the flash hides itself, so the
    // next showing starts from where it stood.
    if (image != nullptr) {
        PulseBorder(*image, deltaTime);
    }
}

void WhiteScreenAppear::PulseBorder(engine::Image& image, float deltaTime)
{
    // The second test reads isMore as the first left it, so their order matters: at the top one
    // frame both turns and shrinks, while at the bottom the turn takes a frame without change. A
    // sweep of 20 units lasts 4 s.
    if (image.pixelsPerUnitMultiplier < kBorderMax && isMore) {
        image.pixelsPerUnitMultiplier += deltaTime * kBorderSpeed;
    } else {
        isMore = false;
    }
    if (image.pixelsPerUnitMultiplier > kBorderMin && !isMore) {
        image.pixelsPerUnitMultiplier -= deltaTime * kBorderSpeed;
    } else {
        isMore = true;
    }
}

} // namespace game
