/*
 * Balances and daily claim counts live in the key-value store, and the labels are only copies
 * rewritten after a change. Credits and debits are computed in 64 bits and clamped before they are
 * stored. Credits are also passed to the run summary when there is one; debits are not. Free
 * claims first use up a daily count, which the first run resets on a new day, and then go through
 * the ordinary credit methods.
 */
#include "Scripts/SoftValueManager.h"

#include "Scripts/ContentChecks.h"
#include "Scripts/Keys.h"
#include "Scripts/RunSummary.h"
#include "Scripts/Services.h"

#include <cstdint>
#include <limits>
#include <string>

namespace game {

SoftValueManager* SoftValueManager::singletone = nullptr;

namespace {

// Balances live in signed 32-bit keys; a sum past either end would wrap
// (undefined in C++) and wreck the save, so it stops at the end instead.
int Clamp32(int64_t value)
{
    // A balance of 2147483640 plus 20 gives 2147483660 in 64 bits, which is stored as 2147483647.
    if (value > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// An unset label is skipped, so balances can still change without one.
void Show(const engine::Ref<engine::Text>& label, int value)
{
    if (engine::Text* text = label.Get()) {
        text->SetText(std::to_string(value));
    }
}

} // namespace

// Both operands are widened before the addition; adding them as ints would overflow before the
// clamp could act.
int SaturatingAdd(int balance, int amount) { return Clamp32(int64_t{balance} + int64_t{amount}); }

SoftValueManager::~SoftValueManager() { ForgetSingletone(singletone, this); }

void SoftValueManager::FirstRun()
{
    singletone = this;
    engine::KeyValueStore& store = Store(*this);
    // This key doubles as the first-launch marker. Removing it from a save would set the balances
    // back to 50 energy and 100 coins at the next first run.
    if (!store.HasKey(keys::TEMP_DAY_CLAIMS)) {
        store.SetString(keys::TEMP_DAY_CLAIMS, keys::START_DAY_CLAIMS);
        store.SetInt(keys::ENERGY, 50);
        store.SetInt(keys::COINS, 100);
    }
    const engine::Calendar& days = Days(*this);
    // The date is stored together with the cleared counts, so another run on the same day keeps
    // the claims already used.
    if (!days.IsToday(store.GetString(keys::TEMP_DAY_CLAIMS))) {
        store.SetString(keys::TEMP_DAY_CLAIMS, days.TodayText());
        store.SetInt(keys::COINS_COUNT, 0);
        store.SetInt(keys::ENERGY_COUNT, 0);
    }
    Show(energyText, store.GetInt(keys::ENERGY));
    Show(coinsText, store.GetInt(keys::COINS));
}

void SoftValueManager::AddCoins(int value)
{
    engine::KeyValueStore& store = Store(*this);
    if (!store.HasKey(keys::COINS)) {
        store.SetInt(keys::COINS, 0);
    }
    store.SetInt(keys::COINS, SaturatingAdd(store.GetInt(keys::COINS), value));
    Show(coinsText, store.GetInt(keys::COINS));
    // The summary receives the amount passed in, not the change in the balance; the two differ
    // when the balance was clamped.
    if (RunSummary* summary = RunSummary::singletone) {
        summary->AddCoins(value);
    }
}

void SoftValueManager::AddEnergy(int value)
{
    engine::KeyValueStore& store = Store(*this);
    if (!store.HasKey(keys::ENERGY)) {
        store.SetInt(keys::ENERGY, 0);
    }
    store.SetInt(keys::ENERGY, SaturatingAdd(store.GetInt(keys::ENERGY), value));
    Show(energyText, store.GetInt(keys::ENERGY));
    if (RunSummary* summary = RunSummary::singletone) {
        summary->AddEnergy(value);
    }
}

bool SoftValueManager::MinusEnergy(int value)
{
    engine::KeyValueStore& store = Store(*this);
    if (!store.HasKey(keys::ENERGY)) {
        store.SetInt(keys::ENERGY, 0);
    }
    const int balance = store.GetInt(keys::ENERGY);
    // A refusal happens before the balance or label is changed. An exact match is accepted: 5
    // energy covers a debit of 5 and leaves 0.
    if (balance < value) {
        return false;
    }
    // A negative value passes the test above and raises the balance, which is where the wide
    // subtraction and the clamp matter.
    store.SetInt(keys::ENERGY, Clamp32(int64_t{balance} - int64_t{value}));
    Show(energyText, store.GetInt(keys::ENERGY));
    return true;
}

void SoftValueManager::GetFreeCoins()
{
    engine::KeyValueStore& store = Store(*this);
    const int used = store.GetInt(keys::COINS_COUNT);
    // The count goes from 0 to 1 to 2, and a third call finds 2 and changes nothing.
    if (used < 2) {
        store.SetInt(keys::COINS_COUNT, used + 1);
        AddCoins(20);
    }
}

void SoftValueManager::GetFreeEnergy()
{
    engine::KeyValueStore& store = Store(*this);
    // Energy has its own count, so claiming coins does not use up energy claims.
    const int used = store.GetInt(keys::ENERGY_COUNT);
    if (used < 2) {
        store.SetInt(keys::ENERGY_COUNT, used + 1);
        AddEnergy(5);
    }
}

namespace {

void SceneContract(const SoftValueManager& currency, engine::ContentCheck& check)
{
    if (currency.coinsText.Get() == nullptr || currency.energyText.Get() == nullptr) {
        check.Error(currency, "SoftValueManager: set coinsText and energyText to the menu's two labels");
    }
}

} // namespace

void SoftValueManager::Describe(engine::TypeBuilder<SoftValueManager>& t)
{
    t.Field("coinsText", &SoftValueManager::coinsText).Field("energyText", &SoftValueManager::energyText);
    t.Operation("AddCoins", &SoftValueManager::AddCoins)
        .Operation("AddEnergy", &SoftValueManager::AddEnergy)
        .Operation("MinusEnergy", &SoftValueManager::MinusEnergy)
        .Operation("GetFreeCoins", &SoftValueManager::GetFreeCoins)
        .Operation("GetFreeEnergy", &SoftValueManager::GetFreeEnergy);
    t.Check(SceneContract);
}

} // namespace game
