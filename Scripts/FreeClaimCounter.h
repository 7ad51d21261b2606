#pragma once

#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <string>

namespace game {

/// A free-claim button of the menu that says how many claims are left today
/// ("Free coins +20 (2 left)") and greys out (no longer takes clicks) when
/// none are. Reads the currency manager's count every frame, so a claim made
/// any way (the button, automation) shows at once.
class FreeClaimCounter : public engine::Component {
public:
    /// "coins" or "energy".
    std::string currency = "coins";
    /// What the button offers, before the count ("Free coins +20").
    std::string offer;
    engine::Ref<engine::Text> label;
    /// The button that claims; not interactable while no claim is left.
    engine::Ref<engine::Button> button;
    /// The claims left as last shown (-1 before the first look).
    int shownLeft = -1;

    /// Shows the count now.
    void Refresh();

    static void Describe(engine::TypeBuilder<FreeClaimCounter>& t);

protected:
    void Activated() override;
    void Tick(float deltaTime) override;
};

/// The label for `left` claims: "(2 left)", "(1 left)", "(none left)".
std::string ClaimsLeftText(const std::string& offer, int left);

} // namespace game
