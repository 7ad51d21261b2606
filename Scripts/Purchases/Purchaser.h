#pragma once

#include "Scripts/MetaRewards.h"
#include "Scripts/SpinWheel.h"

#include "platform/purchases/Purchases.h"
#include "platform/scene/Scene.h"

#include <string_view>

namespace game {

/// Grants what a completed store purchase bought: coin packs, energy packs,
/// one more spin of the reward wheel, or an extra life at once. Every
/// completion grants again; identifiers are compared whole, letter case
/// included, and an unknown one grants nothing.
///
/// Stores deliver pending purchases at start-up, possibly before the currency
/// manager has first run: such credits wait until it has.
class Purchaser : public engine::Component, public engine::PurchaseListener {
public:
    /// What a product grants.
    enum class Grant : uint8_t { Coins, Energy, Spin, Life };
    struct ProductGrant {
        std::string_view id;
        Grant grant;
        int amount;
    };
    /// The ten products on sale.
    static const ProductGrant kProducts[10];
    /// The grant of a product identifier, or nullptr when it is not one of the ten.
    static const ProductGrant* Find(std::string_view id);

    /// The reward wheel, for the spin product.
    engine::Ref<SpinWheel> _spinwheel;

    void OnPurchaseCompleted(const engine::Product& product) override;
    /// The same for a bare identifier (automation, buttons).
    void OnPurchaseCompletedId(const std::string& productId);

    /// Coins and energy waiting for the currency manager.
    const HeldCredits& Held() const { return credits_; }

    static void Describe(engine::TypeBuilder<Purchaser>& t);

protected:
    void Tick(float deltaTime) override;

private:
    HeldCredits credits_;
};

} // namespace game
