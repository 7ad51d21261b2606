#include "app/Bot.h"

#include "app/bot/BattleTrace.h"
#include "app/bot/BotSenses.h"
#include "Scripts/BossMove.h"
#include "Scripts/HealthController.h"

#include "Scripts/GameEndManager.h"
#include "Scripts/GameSettings.h"
#include "Scripts/GemCollect.h"
#include "Scripts/Keys.h"
#include "Scripts/LevelEnable.h"
#include "Scripts/LevelTimer.h"
#include "Scripts/DisableTimerTutor.h"
#include "Scripts/TutorBehav.h"
#include "Scripts/ParashuteGround.h"
#include "Scripts/SpinWheel.h"
#include "Scripts/UpgradeScreen/UpgradeItem.h"
#include "platform/ads/Ads.h"
#include "platform/input/Input.h"
#include "platform/purchases/Purchases.h"
#include "platform/replay/Replay.h"
#include "platform/ui/Ui.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <set>
#include <unordered_set>
#include <utility>

namespace app {

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
/// How long the bot waits at a paused screen it does not know before it
/// presses the topmost button on it.
constexpr int kStuckFrames = 30;
/// Where the bot touches a screen that only a touch closes: the top edge,
/// clear of the buttons that tutorial windows carry lower down.
constexpr glm::vec2 kTouchPoint{540.0f, 40.0f};

struct Battle {
    std::string result = "unfinished";
    std::string difficulty;
    int level = 0;
    /// What the bot asked for; the two above are what was played.
    std::string requestedDifficulty;
    int requestedLevel = 0;
    /// Set when the launch played another difficulty than the one asked for.
    std::string fallback;
    double survived = 0.0;
    int kills = 0;
    /// Ultimate strikes the bot dropped.
    int ultimates = 0;
    int levelReached = 1;
    int prizes = 0;
    int coinsBefore = 0;
    int coinsAfter = 0;
    int energyBefore = 0;
    int energyAfter = 0;
    /// The upgrade items picked, by name, in order.
    std::vector<std::string> upgrades;
    /// Scene objects once the game is back at the menu after this battle (-1: not yet there).
    long long objectsAtMenu = -1;
    /// Resident memory of the process at that moment, kB (-1: unknown).
    long long residentKb = -1;
    /// How the battle went over time, and what most likely ended it.
    bot::BattleTrace trace;
    std::string cause;
    /// The bot's skill level in this battle (its form round the chosen skill).
    float form = 0.0f;
};

// The resident set of this process in kB, from /proc; -1 where there is none.
long long ResidentKb()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    if (!(statm >> pages >> resident)) {
        return -1;
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

class Bot {
public:
    Bot(GameInstance& game, BotOptions options) : game_(game), scene_(game.GetScene()), options_(std::move(options)) {}

    int Run(std::ostream& out);

private:
    bool InBattle() const
    {
        auto* settings = game::GameSettings::singletone;
        return settings != nullptr && settings->tempLevel.Get() != nullptr;
    }
    static bool Shown(const engine::ObjectRef& ref)
    {
        engine::SceneObject* o = ref.Get();
        return o != nullptr && o->ActiveInScene();
    }
    bool Declined(const engine::SceneObject& object) const;
    void DeclineOffers();
    void Launch();
    void Play();
    void Steer();
    /// The reward wheel, when it is open: spin, stop, take the prize. False when it is not open.
    bool PlayWheel();
    bool Click(engine::SceneObject* object);
    /// Calls a registered operation of `component` the way a button would
    /// (and a record of play notes it): every action of the bot is an input.
    void Call(engine::Component& component, std::string_view operation)
    {
        engine::replay::CallOperation(scene_, component.Object(), operation);
    }
    bool ClickTopmostButton();
    bool CloseTouchScreens();
    void UseStrikes();
    /// The health bar, 0..1 (1 when there is none).
    float HealthNow() const;
    void CountKills();
    bool PickUpgrade();
    void Finish(const char* result);
    void NoteMenu();

    GameInstance& game_;
    engine::Scene& scene_;
    BotOptions options_;
    std::vector<Battle> battles_;
    Battle* current_ = nullptr;
    std::unordered_set<uint64_t> dead_;
    int pausedFrames_ = 0;
    /// Where the next level-up starts looking on the panel. The bot goes
    /// round the items instead of always taking the first, starting at a
    /// different item on each difficulty, so that short battles on all three
    /// try every item between them.
    size_t nextItem_ = 0;
    /// Every item the panel offered in this run, and those picked at least once.
    std::set<std::string> offered_;
    std::set<std::string> picked_;
    /// The bot's finger is down (lifted in the next frame).
    bool touching_ = false;
    int wheelFrames_ = 0;

    // ---- the fair player's side (see bot::ChooseHeading and bot::ChooseUpgrade)
    bool PickByStrategy(const std::vector<game::UpgradeItem*>& items);
    /// Health, bosses and samples of the battle under way, once per battle frame.
    void Observe();
    void WriteBattleLine(const Battle& battle) const;
    uint32_t Draw();
    /// A new battle record, and the player's form for it.
    void StartBattle();
    nlohmann::json Summary(bool& stuck) const;

    /// How well the bot plays in the battle under way (see StartBattle).
    bot::Skill form_;
    glm::vec2 stick_{0.0f};
    int framesToLook_ = 0;
    int crowdNear_ = 0;
    float lastHealth_ = -1.0f;
    /// The grenades on the ground in the frame before (a blast removes its grenade).
    std::vector<glm::vec2> grenades_;
    uint64_t drawState_ = 0;
};

/// The first object with a Button under `root`, depth first, that `accept` takes.
template <class Accept>
engine::SceneObject* FirstButtonIn(engine::SceneObject& root, const Accept& accept)
{
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        engine::SceneObject* child = root.Child(i);
        if (child == nullptr || !child->ActiveInScene()) {
            continue;
        }
        if (child->GetComponent<engine::Button>() != nullptr && accept(*child)) {
            return child;
        }
        if (engine::SceneObject* found = FirstButtonIn(*child, accept)) {
            return found;
        }
    }
    return nullptr;
}

bool Bot::Click(engine::SceneObject* object)
{
    auto* ui = scene_.Service<engine::UiService>();
    return object != nullptr && ui != nullptr && ui->ClickObject(*object);
}

bool Bot::PickUpgrade()
{
    std::vector<game::UpgradeItem*> items = scene_.FindAll<game::UpgradeItem>();
    for (const game::UpgradeItem* item : items) {
        offered_.insert(item->Object().Name());
    }
    if (!options_.roundUpgrades) {
        return PickByStrategy(items);
    }
    for (size_t k = 0; k < items.size(); ++k) {
        const size_t i = (nextItem_ + k) % items.size();
        engine::SceneObject& item = items[i]->Object();
        auto* button = item.GetComponent<engine::Button>();
        if (button != nullptr && button->interactable && Click(&item)) {
            nextItem_ = i + 1;
            picked_.insert(item.Name());
            if (current_ != nullptr) {
                current_->upgrades.push_back(item.Name());
            }
            return true;
        }
    }
    return false;
}

bool Bot::PickByStrategy(const std::vector<game::UpgradeItem*>& items)
{
    std::vector<bot::UpgradeOffer> offers;
    for (const game::UpgradeItem* item : items) {
        const auto* button = item->Object().GetComponent<engine::Button>();
        offers.push_back({item->Object().Name(), button != nullptr && button->interactable});
    }
    bot::UpgradeContext context;
    for (const game::UpgradeItem* item : items) {
        context.picks[item->Object().Name()] = item->counter;
    }
    if (auto* health = game::HealthController::singletone; health != nullptr && health->health.Get() != nullptr) {
        context.health = health->health->FillAmount();
    }
    context.draw = Draw();
    const int chosen = bot::ChooseUpgrade(offers, context, form_);
    if (chosen < 0) {
        return false;
    }
    engine::SceneObject& item = items[static_cast<size_t>(chosen)]->Object();
    if (!Click(&item)) {
        return false;
    }
    picked_.insert(item.Name());
    if (current_ != nullptr) {
        current_->upgrades.push_back(item.Name());
    }
    return true;
}

// The bot's own draws: a small generator seeded from the game's seed, so
// that a battle replays the same for a given seed.
uint32_t Bot::Draw()
{
    drawState_ = drawState_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(drawState_ >> 33);
}

// A player is not the same in every battle: its level for this one lies
// round the chosen skill (no spread for a skill given as a number), at a
// quantile that battles of consecutive seeds spread evenly.
void Bot::StartBattle()
{
    battles_.emplace_back();
    current_ = &battles_.back();
    dead_.clear();
    lastHealth_ = -1.0f;
    form_ = bot::FormForBattle(options_.skill, bot::FormQuantile(options_.seed, battles_.size() - 1));
    current_->form = form_.level;
}

// ---- adverts and purchases ------------------------------------------------------

/// A button that would start an advert or a purchase, while the bot declines them.
bool Bot::Declined(const engine::SceneObject& object) const
{
    if (options_.watchAdverts) {
        return false;
    }
    if (object.GetComponent<engine::PurchaseButton>() != nullptr) {
        return true;
    }
    if (const auto* button = object.GetComponent<engine::Button>()) {
        for (const std::string& operation : button->operations) {
            if (operation.ends_with("LoadRewardedAd") || operation.ends_with("ShowRewardedAd") || operation.ends_with("Buy")) {
                return true;
            }
        }
    }
    return false;
}

/// Closes an advert or a store confirmation that came up while declining.
void Bot::DeclineOffers()
{
    if (options_.watchAdverts) {
        return;
    }
    // Through the replay's functions, so that a record of the bot's battles replays.
    engine::replay::CloseAdvert(scene_);
    engine::replay::CancelPurchase(scene_);
}

bool Bot::ClickTopmostButton()
{
    auto* ui = scene_.Service<engine::UiService>();
    if (ui == nullptr) {
        return false;
    }
    std::vector<engine::UiElement> elements = ui->Elements();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        auto* button = it->object->GetComponent<engine::Button>();
        if (button != nullptr && button->interactable && button->IsActiveAndEnabled() && !Declined(*it->object)) {
            return ui->ClickObject(*it->object);
        }
    }
    return false;
}

// A touch closes the screens that have no button: a first-time screen while
// "Tutor" is missing (it reacts to a held touch) and the timer tutorial (it
// reacts to a touch that goes down while it is up). The finger goes down in
// one frame and up in the next, as a tap does.
bool Bot::CloseTouchScreens()
{
    auto* input = scene_.Service<engine::InputService>();
    if (input == nullptr) {
        return false;
    }
    if (touching_) {
        input->PointerUp(kTouchPoint);
        touching_ = false;
        return true;
    }
    bool touchScreen = !scene_.FindAll<game::DisableTimerTutor>().empty();
    if (!touchScreen && !game_.Store().HasKey(game::keys::TUTOR)) {
        touchScreen = !scene_.FindAll<game::TutorBehav>().empty();
    }
    if (!touchScreen) {
        return false;
    }
    input->PointerDown(kTouchPoint);
    touching_ = true;
    return true;
}

// The ultimate clears the field but needs the whole charge of two super
// strikes, and any super strike used locks it for the battle: in every other
// battle, starting with the first, the bot saves the charge for the ultimate;
// in the others it fires the super strikes as soon as they are ready.
void Bot::UseStrikes()
{
    auto* clock = game::LevelTimer::singletone;
    if (clock == nullptr) {
        return;
    }
    const auto ready = [](engine::Image* meter) {
        auto* button = meter != nullptr ? meter->Object().GetComponent<engine::Button>() : nullptr;
        return button != nullptr && button->interactable;
    };
    if (ready(clock->ultimateStrike.Get()) && bot::DropUltimateNow(form_, HealthNow(), crowdNear_)) {
        if (Click(&clock->ultimateStrike->Object()) && current_ != nullptr) {
            ++current_->ultimates;
        }
        return;
    }
    const bool savingForUltimate = battles_.size() % 2 == 1;
    // A super strike is worth most on a crowd round the player.
    if (ready(clock->superStrike.Get()) && !savingForUltimate && crowdNear_ >= bot::SuperStrikeCrowd(form_)) {
        Click(&clock->superStrike->Object());
    }
}

float Bot::HealthNow() const
{
    auto* health = game::HealthController::singletone;
    return health != nullptr && health->health.Get() != nullptr ? health->health->FillAmount() : 1.0f;
}

void Bot::Launch()
{
    engine::KeyValueStore& store = game_.Store();
    StartBattle();
    current_->difficulty = current_->requestedDifficulty = options_.difficulty;
    current_->level = current_->requestedLevel = options_.level;
    current_->coinsBefore = store.GetInt(game::keys::COINS);
    current_->energyBefore = store.GetInt(game::keys::ENERGY);

    auto* settings = game::GameSettings::singletone;
    auto* launcher = game::LevelEnable::singletone;
    if (settings == nullptr || launcher == nullptr) {
        return;
    }
    Call(*settings, options_.difficulty == "middle" ? "GameSettings.SetMiddleLevel"
                    : options_.difficulty == "hard"   ? "GameSettings.SetHardLevel"
                                                      : "GameSettings.SetEasyLevel");
    Call(*launcher, options_.level == 2   ? "LevelEnable.EnableSecondLevel"
                    : options_.level == 3 ? "LevelEnable.EnableThirdLevel"
                                          : "LevelEnable.EnableFirstLevel");
    // The launch may have fallen back to "easy" for want of energy.
    current_->difficulty = game::CurrentDifficulty();
    if (current_->difficulty != current_->requestedDifficulty) {
        current_->fallback = fmt::format("{0} instead of {1}: not enough energy ({2})", current_->difficulty,
                                         current_->requestedDifficulty, current_->energyBefore);
    }
    int played = 0;
    const std::string& number = launcher->levelNumber;
    if (std::from_chars(number.data(), number.data() + number.size(), played).ec == std::errc()) {
        current_->level = played;
    }
}

void Bot::CountKills()
{
    for (engine::SceneObject* o : scene_.FindAllWithTag("DeadEnemy")) {
        uint64_t key = (uint64_t(o->Id().generation) << 32) | o->Id().index;
        if (dead_.insert(key).second && current_ != nullptr) {
            ++current_->kills;
        }
    }
}

void Bot::Steer()
{
    auto* input = scene_.Service<engine::InputService>();
    engine::SceneObject* player = scene_.FindWithTag("Player");
    if (input == nullptr || player == nullptr) {
        return;
    }
    // A slower player looks at the field less often and holds the stick in between.
    if (--framesToLook_ > 0) {
        input->SetJoystick(stick_);
        return;
    }
    framesToLook_ = form_.ReactionFrames();
    if (static_cast<float>(Draw() % 100000) / 100000.0f < form_.LapseChance()) {
        framesToLook_ = form_.LapseFrames();
    }
    const bot::Situation situation = bot::Look(scene_, *player, stick_);
    crowdNear_ = bot::EnemiesNear(situation, 6.0f);
    stick_ = bot::ChooseHeading(situation, form_);
    input->SetJoystick(stick_);
}

bool Bot::PlayWheel()
{
    game::SpinWheel* wheel = scene_.FindFirst<game::SpinWheel>();
    if (wheel == nullptr) {
        return false;
    }
    ++wheelFrames_;
    if (Shown(wheel->getBtn)) {
        if (current_ != nullptr) {
            ++current_->prizes;
        }
        Click(wheel->getBtn.Get());
        return true;
    }
    if (!wheel->isSpin) {
        if (Shown(wheel->spinBtn)) {
            Click(wheel->spinBtn.Get());
        } else {
            Call(*wheel, "SpinWheel.StartSpin");
        }
        wheelFrames_ = 0;
        return true;
    }
    // Let it turn a little while, then stop it with the control that runs it down.
    if (wheel->timerSpeed == 0.0f && wheelFrames_ > 20 + (current_ != nullptr ? current_->prizes * 7 % 30 : 0)) {
        bool stopped = false;
        for (engine::Button* button : scene_.FindAll<engine::Button>()) {
            for (const std::string& op : button->operations) {
                if (!stopped && op == "SpinWheel.SetTimerSpeed") {
                    stopped = Click(&button->Object());
                }
            }
        }
        if (!stopped) {
            Call(*wheel, "SpinWheel.SetTimerSpeed");
        }
    }
    return true;
}

void Bot::Finish(const char* result)
{
    if (current_ != nullptr) {
        current_->result = result;
        if (current_->result == "game_over") {
            current_->cause = current_->trace.LastHarm();
        }
        if (auto* gems = scene_.FindFirst<game::GemCollect>()) {
            current_->levelReached = gems->levelNumber;
        }
    }
    // Leave through the end screen's own button, as a player does (it also
    // closes the screen); straight to the menu when there is none.
    auto* end = game::GameEndManager::singletone;
    bool left = false;
    if (end != nullptr) {
        for (const engine::ObjectRef& popup : {end->winPopup, end->gameOverPopup}) {
            if (Shown(popup)) {
                engine::SceneObject* way = FirstButtonIn(*popup.Get(), [this](const engine::SceneObject& o) { return !Declined(o); });
                left = way != nullptr && Click(way);
            }
        }
        if (!left) {
            Call(*end, "GameEndManager.ReturnToMainMenu");
        }
    }
    if (current_ != nullptr) {
        current_->coinsAfter = game_.Store().GetInt(game::keys::COINS);
        current_->energyAfter = game_.Store().GetInt(game::keys::ENERGY);
        WriteBattleLine(*current_);
    }
    if (auto* input = scene_.Service<engine::InputService>()) {
        input->SetJoystick(glm::vec2(0.0f));
    }
    current_ = nullptr;
}

void Bot::Observe()
{
    engine::SceneObject* player = scene_.FindWithTag("Player");
    auto* health = game::HealthController::singletone;
    if (current_ == nullptr || player == nullptr || health == nullptr || health->health.Get() == nullptr) {
        return;
    }
    const float now = health->health->FillAmount();
    const glm::vec3 p = player->GetTransform().Position();
    if (lastHealth_ >= 0.0f && now < lastHealth_ - 1e-4f) {
        current_->trace.Hurt(current_->survived, bot::LikelyHarm(scene_, glm::vec2(p.x, p.z), grenades_));
    }
    lastHealth_ = now;
    grenades_ = bot::LandedGrenades(scene_);
    int level = 1;
    if (auto* gems = scene_.FindFirst<game::GemCollect>()) {
        level = gems->levelNumber;
    }
    const auto alive = static_cast<int>(scene_.FindAllWithTag("Enemy").size());
    current_->trace.Sample(current_->survived, current_->kills, level, now, alive);
    for (game::BossMove* boss : scene_.FindAll<game::BossMove>()) {
        if (!boss->isDeath) {
            const float left = boss->maxEnemyHealth > 0.0f ? boss->enemyHealth / boss->maxEnemyHealth : 0.0f;
            current_->trace.SeeBoss(boss->bossNumber, current_->survived, left);
        }
    }
    current_->trace.EndBossFrame(current_->survived);
}

nlohmann::json BattleJson(const Battle& b)
{
    nlohmann::json battle = {{"result", b.result},
                             {"difficulty", b.difficulty},
                             {"level", b.level},
                             {"requested", {{"difficulty", b.requestedDifficulty}, {"level", b.requestedLevel}}},
                             {"survived", std::round(b.survived * 100.0) / 100.0},
                             {"kills", b.kills},
                             {"ultimates", b.ultimates},
                             {"levelReached", b.levelReached},
                             {"prizes", b.prizes},
                             {"coins", {{"before", b.coinsBefore}, {"after", b.coinsAfter}}},
                             {"energy", {{"before", b.energyBefore}, {"after", b.energyAfter}}},
                             {"upgrades", b.upgrades},
                             {"objectsAtMenu", b.objectsAtMenu},
                             {"residentKb", b.residentKb}};
    if (!b.fallback.empty()) {
        battle["fallback"] = b.fallback;
    }
    if (!b.cause.empty()) {
        battle["cause"] = b.cause;
    }
    return battle;
}

// One line per battle, appended as the battle ends: the summary's fields and its trace.
void Bot::WriteBattleLine(const Battle& battle) const
{
    if (options_.battleLog.empty()) {
        return;
    }
    std::ofstream log(options_.battleLog, std::ios::app);
    nlohmann::json line = BattleJson(battle);
    line["seed"] = options_.seed;
    line["skill"] = std::round(options_.skill.level * 100.0f) / 100.0f;
    line["form"] = std::round(battle.form * 100.0f) / 100.0f;
    line["trace"] = battle.trace.ToJson();
    log << line.dump() << "\n";
}

// Back at the menu: what the last battle left behind in the scene.
void Bot::NoteMenu()
{
    if (!battles_.empty() && battles_.back().objectsAtMenu < 0) {
        battles_.back().objectsAtMenu = static_cast<long long>(scene_.ObjectCount());
        battles_.back().residentKb = ResidentKb();
    }
}

void Bot::Play()
{
    auto* end = game::GameEndManager::singletone;
    if (end != nullptr && Shown(end->winPopup)) {
        Finish("win");
        return;
    }
    if (end != nullptr && Shown(end->gameOverPopup)) {
        Finish("game_over");
        return;
    }
    if (current_ == nullptr) {
        // A battle that started by itself (the first launch's tutorial battle).
        StartBattle();
        current_->difficulty = current_->requestedDifficulty = game::CurrentDifficulty();
        current_->level = current_->requestedLevel = 1;
        current_->coinsBefore = game_.Store().GetInt(game::keys::COINS);
        current_->energyBefore = game_.Store().GetInt(game::keys::ENERGY);
    }
    if (options_.battleSeconds > 0.0f && current_->survived >= options_.battleSeconds) {
        Finish("timeout");
        return;
    }
    CountKills();
    Observe();

    if (CloseTouchScreens()) {
        pausedFrames_ = 0;
        return;
    }
    if (PlayWheel()) {
        pausedFrames_ = 0;
        return;
    }
    wheelFrames_ = 0;
    if (scene_.TimeScale() == 0.0f) {
        // A level-up: take the next item round the panel that can still be picked.
        if (PickUpgrade()) {
            pausedFrames_ = 0;
            return;
        }
        auto* clock = game::LevelTimer::singletone;
        if (clock != nullptr && Shown(clock->superstrikeTutor)) {
            Call(*clock, "LevelTimer.DisableSuperStrikeTutor");
            pausedFrames_ = 0;
            return;
        }
        if (++pausedFrames_ > kStuckFrames) {
            ClickTopmostButton();
            pausedFrames_ = 0;
        }
        return;
    }
    pausedFrames_ = 0;
    current_->survived += scene_.GetTime().deltaTime;

    UseStrikes();
    Steer();
}

nlohmann::json Bot::Summary(bool& stuck) const
{
    nlohmann::json summary = nlohmann::json::array();
    for (const Battle& b : battles_) {
        summary.push_back(BattleJson(b));
        stuck = stuck || b.result == "unfinished" || b.result == "not_started";
    }
    nlohmann::json result{{"battles", summary}};
    // What the bot started besides battles: none while it declines adverts and purchases.
    if (auto* ads = dynamic_cast<engine::TestAdService*>(scene_.Service<engine::AdService>())) {
        result["advertsLoaded"] = ads->LoadCount();
    }
    if (auto* store = dynamic_cast<engine::TestStore*>(scene_.Service<engine::PurchaseService>())) {
        result["purchasesCompleted"] = store->CompletedCount();
    }
    // Items the panel offered that no level-up of the run took.
    std::vector<std::string> unpicked;
    for (const std::string& name : offered_) {
        if (picked_.count(name) == 0) {
            unpicked.push_back(name);
        }
    }
    result["unpicked"] = unpicked;
    result["unpickedItems"] = unpicked.size();
    return result;
}

int Bot::Run(std::ostream& out)
{
    drawState_ = options_.seed ^ 0x9e3779b97f4a7c15ull;
    nextItem_ = options_.difficulty == "middle" ? 5 : options_.difficulty == "hard" ? 6 : 0;
    // Generous: a whole battle is 600 s of game time, plus pauses.
    const int framesPerBattle = 60 * 60 * 15;
    int launched = 0;
    int idle = 0;
    bool stuck = false;
    while (true) {
        if (InBattle()) {
            idle = 0;
            Play();
        } else if (current_ != nullptr) {
            // The level went away without an end screen.
            Finish("left");
        } else if (NoteMenu(); launched < options_.battles && static_cast<int>(battles_.size()) < options_.battles) {
            Launch();
            ++launched;
        } else {
            break;
        }
        game_.Frame(kFrameTime);
        DeclineOffers();
        if (!InBattle() && current_ != nullptr && current_->survived == 0.0 && ++idle > 120) {
            stuck = true;
            current_->result = "not_started";
            current_ = nullptr;
        }
        if (current_ != nullptr && scene_.GetTime().frameCount > static_cast<uint64_t>(framesPerBattle) * (battles_.size() + 1)) {
            stuck = true;
            Finish("unfinished");
        }
    }

    nlohmann::json result = Summary(stuck);
    out << result.dump(2) << "\n";
    return stuck ? 1 : 0;
}

} // namespace

int RunBot(GameInstance& game, const BotOptions& options, std::ostream& out)
{
    Bot bot(game, options);
    return bot.Run(out);
}

} // namespace app
