/*
 * Turns a completed purchase into its reward by looking the identifier up in a fixed table. Coins
 * and energy are added to credits_, which Tick tries to pay out, while a spin or an extra life is
 * granted straight from the purchase callback.
 */
#include "Scripts/Purchases/Purchaser.h"

#include "platform/log/Log.h"

namespace game {

// Find returns the first match, so an identifier must appear once. The amounts of the Spin and
// Life rows are not read when granting; raising one would not grant more.
const Purchaser::ProductGrant Purchaser::kProducts[10] = {
    {"com.tallowmere.brackenvale.100g", Grant::Coins, 100},
    {"com.tallowmere.brackenvale.750g", Grant::Coins, 750},
    {"com.tallowmere.brackenvale.4000g", Grant::Coins, 4000},
    {"com.tallowmere.brackenvale.9000g", Grant::Coins, 9000},
    {"com.tallowmere.brackenvale.50e", Grant::Energy, 50},
    {"com.tallowmere.brackenvale.230e", Grant::Energy, 230},
    {"com.tallowmere.brackenvale.1400e", Grant::Energy, 1400},
    {"com.tallowmere.brackenvale.3000e", Grant::Energy, 3000},
    {"com.tallowmere.brackenvale.spin", Grant::Spin, 1},
    {"com.tallowmere.brackenvale.health", Grant::Life, 1},
};

const Purchaser::ProductGrant* Purchaser::Find(std::string_view id)
{
    for (const ProductGrant& product : kProducts) {
        if (product.id == id) {
            return &product;
        }
    }
    return nullptr;
}

void Purchaser::OnPurchaseCompleted(const engine::Product& product)
{
    const ProductGrant* bought = Find(product.id);
    if (bought == nullptr) {
        // Nothing to grant; the catalogue and the buttons disagree.
        engine::log::Warn("Purchaser: unknown product \"{0}\" grants nothing", product.id);
        return;
    }
    switch (bought->grant) {
    case Grant::Coins: credits_.Coins(bought->amount); break;
    case Grant::Energy: credits_.Energy(bought->amount); break;
    case Grant::Spin: GrantExtraSpin(_spinwheel, "Purchaser"); break;
    case Grant::Life: GrantExtraLife("Purchaser"); break;
    }
}

void Purchaser::OnPurchaseCompletedId(const std::string& productId)
{
    // Only the identifier is filled in, which is enough because the handler reads no other field.
    engine::Product product;
    product.id = productId;
    OnPurchaseCompleted(product);
}

// Retried every tick, since a purchase may complete before the currency manager is ready.
void Purchaser::Tick(float) { credits_.Pay(); }

void Purchaser::Describe(engine::TypeBuilder<Purchaser>& t)
{
    t.Field("_spinwheel", &Purchaser::_spinwheel);
    t.Operation("OnPurchaseCompleted", &Purchaser::OnPurchaseCompletedId);
}

} // namespace game
