/*
 * Carries a purchase from a button's click to the listeners that grant the product.
 * PurchaseButton::Buy hands the service a callback; TestStore decides the outcome from its script
 * or from the confirmation overlay, and on success posts the callback to the queue. FrameStart
 * runs that queue, so listeners hear of a purchase there and not inside Buy or Confirm. A store
 * has room for one waiting purchase, held in overlay_ and waiting_.
 */
#include "platform/purchases/Purchases.h"

#include "platform/log/Log.h"

namespace engine {

// The pointer leads into the catalogue's vector, so adding a product can invalidate it; copy the
// product to keep it longer.
const Product* PurchaseService::FindProduct(std::string_view id) const
{
    for (const Product& p : Catalogue()) {
        if (p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

void PurchaseService::FrameStart(Scene& scene)
{
    // Update goes first, so TestStore already knows its scene when a callback run below starts
    // another purchase.
    Update(scene, scene.GetTime().frameTime);
    queue_.Run();
}

// The match is exact and case-sensitive: "Bought" gives nullopt.
std::optional<PurchaseOutcome> ParsePurchaseOutcome(std::string_view text)
{
    if (text == "ask") {
        return PurchaseOutcome::Ask;
    }
    if (text == "bought") {
        return PurchaseOutcome::Bought;
    }
    if (text == "cancelled") {
        return PurchaseOutcome::Cancelled;
    }
    if (text == "failed") {
        return PurchaseOutcome::Failed;
    }
    return std::nullopt;
}

// ---- TestStore ------------------------------------------------------------------------------

void TestStore::AddProduct(Product product)
{
    // The first entry wins, so a product given with a real title and price is not replaced by a
    // button's placeholder, and repeated scans add no duplicates.
    if (FindProduct(product.id) == nullptr) {
        catalogue_.push_back(std::move(product));
    }
}

namespace {
// Walks the object and its children depth first. Buttons without a product are skipped, and the
// identifier doubles as the title.
void AddButtonsOf(TestStore& store, const SceneObject& object)
{
    for (PurchaseButton* button : object.GetComponents<PurchaseButton>()) {
        if (!button->productId.empty()) {
            store.AddProduct(Product{button->productId, button->productId, "free (test store)"});
        }
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (const SceneObject* child = object.Child(i)) {
            AddButtonsOf(store, *child);
        }
    }
}
} // namespace

void TestStore::AddProductsOf(const Scene& scene)
{
    // Inactive screens carry purchase buttons too: walk the whole tree.
    for (ObjectId id : scene.Roots()) {
        if (const SceneObject* root = scene.Get(id)) {
            AddButtonsOf(*this, *root);
        }
    }
}

void TestStore::ScriptNext(PurchaseOutcome outcome)
{
    // Outcomes are used in the order they were added: after Failed and Bought, the first purchase
    // fails, the second completes and a third asks.
    script_.push_back(outcome);
}

void TestStore::Purchase(const std::string& productId, std::function<void(const Product&)> completed)
{
    const Product* product = FindProduct(productId);
    if (product == nullptr && scene_ != nullptr) {
        // A button made or cloned since the last look sells it, perhaps.
        AddProductsOf(*scene_);
        // The scan may have added the product, so the search is repeated before giving up.
        product = FindProduct(productId);
    }
    if (product == nullptr) {
        log::Warn("purchases: \"{0}\" is not in the catalogue; the purchase failed", productId);
        return;
    }
    // Tested before the script is read, so a refused purchase uses up no scripted outcome.
    if (overlay_.visible) {
        log::Warn("purchases: {0}: another purchase is waiting for confirmation; this one failed", productId);
        return;
    }
    PurchaseOutcome outcome = PurchaseOutcome::Ask;
    if (!script_.empty()) {
        outcome = script_.front();
        script_.erase(script_.begin());
    }
    switch (outcome) {
    case PurchaseOutcome::Ask:
        // The product is copied here and in the posted callback, as the catalogue may grow before
        // either is used.
        overlay_ = PurchaseOverlay{true, *product};
        waiting_ = std::move(completed);
        break;
    case PurchaseOutcome::Bought:
        // Counts the purchase even when the caller passed no callback.
        ++completed_;
        if (completed) {
            Post([call = std::move(completed), p = *product] { call(p); });
        }
        break;
    case PurchaseOutcome::Cancelled: log::Info("purchases: {0}: cancelled", productId); break;
    case PurchaseOutcome::Failed: log::Info("purchases: {0}: failed (test store)", productId); break;
    }
}

bool TestStore::Confirm()
{
    if (!overlay_.visible) {
        return false;
    }
    overlay_.visible = false;
    ++completed_;
    // Emptying waiting_ while taking the callback keeps it from being run by a later Confirm.
    if (auto call = std::exchange(waiting_, nullptr)) {
        Post([call = std::move(call), p = overlay_.product] { call(p); });
    }
    return true;
}

bool TestStore::Cancel()
{
    if (!overlay_.visible) {
        return false;
    }
    overlay_.visible = false;
    waiting_ = nullptr;
    // Hiding the overlay leaves its product in place, so the identifier can still be logged.
    log::Info("purchases: {0}: cancelled", overlay_.product.id);
    return true;
}

TestStore& TestStore::Install(Scene& scene, std::vector<Product> catalogue)
{
    auto owned = std::make_unique<TestStore>(std::move(catalogue), &scene);
    TestStore& ref = *owned;
    // Converted to the base type so that the service is registered as PurchaseService, the type
    // Buy looks up. Moving the pointer does not move the store, so ref stays valid while the scene
    // owns it.
    std::unique_ptr<PurchaseService> store = std::move(owned);
    scene.AddService<PurchaseService>(std::move(store));
    return ref;
}

// ---- PurchaseButton ------------------------------------------------------------------------------

void PurchaseButton::Buy()
{
    if (!IsActiveAndEnabled()) {
        return;
    }
    PurchaseService* store = GetScene().Service<PurchaseService>();
    if (store == nullptr) {
        log::Warn("purchases: {0}: the scene has no purchase service", Object().Path());
        return;
    }
    const ObjectRef to = receiver.IsEmpty() ? Object().Ref() : receiver;
    // Captures the receiver's reference rather than the button, so the button may be gone by the
    // time the purchase completes.
    store->Purchase(productId, [to](const Product& product) {
        SceneObject* object = to.Get();
        if (object == nullptr) {
            return;
        }
        // Listeners are collected as references first, because one of them may add or remove
        // components while it handles the purchase; those gone by their turn are skipped.
        std::vector<ComponentRef> listeners;
        for (const auto& c : object->Components()) {
            if (dynamic_cast<PurchaseListener*>(c.get()) != nullptr) {
                listeners.emplace_back(c.get());
            }
        }
        for (const ComponentRef& ref : listeners) {
            if (Component* c = ref.Get()) {
                dynamic_cast<PurchaseListener*>(c)->OnPurchaseCompleted(product);
            }
        }
    });
}

void PurchaseButton::Describe(TypeBuilder<PurchaseButton>& t)
{
    t.Field("productId", &PurchaseButton::productId).Field("receiver", &PurchaseButton::receiver);
    t.Operation("Buy", &PurchaseButton::Buy);
}

void RegisterPurchaseTypes(Registry& registry)
{
    registry.Add<PurchaseButton>("PurchaseButton");
}

} // namespace engine
