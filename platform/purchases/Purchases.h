#pragma once

#include "platform/scene/Scene.h"
#include "platform/shared/CallbackQueue.h"
#include "platform/shared/PointerClickHandler.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Store purchases. The game starts a purchase through PurchaseService (found
/// as Scene::Service<PurchaseService>()), usually from a PurchaseButton; the
/// completion runs later on the game thread, in step 1 of a frame, once per
/// completed purchase. Cancelled and failed purchases call nothing.

namespace engine {

class Registry;

/// A product of the store's catalogue.
struct Product {
    /// The store-independent identifier ("com.example.coins100").
    std::string id;
    /// The name the store shows.
    std::string title;
    /// The price as the store shows it.
    std::string price;
};

/// Implemented by the game component that grants what was bought. A
/// PurchaseButton calls it on the components of its receiver object.
class PurchaseListener {
public:
    virtual ~PurchaseListener() = default;
    /// Runs on the game thread, once for each completed purchase.
    virtual void OnPurchaseCompleted(const Product& product) = 0;
};

/// The purchase service.
class PurchaseService : public SceneService {
public:
    /// The products on sale.
    virtual const std::vector<Product>& Catalogue() const = 0;
    /// The catalogue entry with exactly that identifier, or nullptr.
    const Product* FindProduct(std::string_view id) const;
    /// Starts buying `productId`. `completed` runs once, with the product, if
    /// the purchase completes; never when it is cancelled or fails.
    virtual void Purchase(const std::string& productId, std::function<void(const Product&)> completed) = 0;

    /// Runs Update, then the callbacks that are due.
    void FrameStart(Scene& scene) final;

protected:
    virtual void Update(Scene& scene, float frameTime) {}
    /// Queues a callback for the game thread. Safe from any thread.
    void Post(std::function<void()> call) { queue_.Post(std::move(call)); }

private:
    CallbackQueue queue_;
};

/// What a scripted test purchase does (TestStore::ScriptNext).
enum class PurchaseOutcome : uint8_t {
    /// Asks for confirmation and waits for Confirm or Cancel.
    Ask,
    /// Completes at once.
    Bought,
    /// The buyer cancels: nothing is called.
    Cancelled,
    /// The store fails: nothing is called.
    Failed,
};

/// Parses "ask", "bought", "cancelled", "failed".
std::optional<PurchaseOutcome> ParsePurchaseOutcome(std::string_view text);

/// The confirmation the test store asks for, for the renderer to draw.
struct PurchaseOverlay {
    /// Whether a confirmation is up, and for what.
    bool visible = false;
    Product product;
};

/// The local test store: takes no payment. Each purchase takes the next
/// scripted outcome, or Ask: it then shows a confirmation until Confirm or
/// Cancel. Its catalogue is what it was given plus the product of every
/// PurchaseButton of its scene (looked up again when an identifier is not
/// found). A product that is in neither, or a purchase started while a
/// confirmation is up, fails (with a warning line "purchases: ...").
class TestStore : public PurchaseService {
public:
    /// A store selling `catalogue` and the products of `scene`'s purchase buttons.
    explicit TestStore(std::vector<Product> catalogue = {}, Scene* scene = nullptr)
        : catalogue_(std::move(catalogue)), scene_(scene)
    {
    }

    const std::vector<Product>& Catalogue() const override { return catalogue_; }
    void Purchase(const std::string& productId, std::function<void(const Product&)> completed) override;

    /// Adds a product unless one with that identifier is already there.
    void AddProduct(Product product);
    /// Adds the product of every PurchaseButton in the scene.
    void AddProductsOf(const Scene& scene);
    /// The outcome of the next purchase not yet scripted.
    void ScriptNext(PurchaseOutcome outcome);

    const PurchaseOverlay& Overlay() const { return overlay_; }
    /// Completes the purchase waiting for confirmation; false when none waits.
    bool Confirm();
    /// Cancels it; false when none waits.
    bool Cancel();
    /// Purchases completed so far.
    int CompletedCount() const { return completed_; }

    /// Adds a test store to the scene as its PurchaseService and returns it.
    static TestStore& Install(Scene& scene, std::vector<Product> catalogue = {});

protected:
    void Update(Scene& scene, float frameTime) override { scene_ = &scene; }

private:
    std::vector<Product> catalogue_;
    /// Where the purchase buttons are; known from Install or the first frame.
    Scene* scene_;
    std::vector<PurchaseOutcome> script_;
    PurchaseOverlay overlay_;
    std::function<void(const Product&)> waiting_;
    int completed_ = 0;
};

/// A purchase button: a click on its element (or the Buy operation) starts
/// buying `productId`; when it completes, every PurchaseListener component of
/// `receiver` (the button's own object when unset) hears of it. Do not also
/// bind Buy on a Button of the same object: that would buy twice.
class PurchaseButton : public Component, public PointerClickHandler {
public:
    /// The product to buy, exactly as the catalogue names it.
    std::string productId;
    /// The object whose PurchaseListener components hear of the completion.
    ObjectRef receiver;

    /// Starts the purchase. Does nothing when the button is not active or the
    /// scene has no PurchaseService.
    void Buy();
    void PointerClick() override { Buy(); }

    static void Describe(TypeBuilder<PurchaseButton>& t);
};

/// Registers PurchaseButton under that name.
void RegisterPurchaseTypes(Registry& registry);

} // namespace engine
