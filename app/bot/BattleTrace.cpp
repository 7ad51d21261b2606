/*
 * Gathers a battle's timeline, boss fates and hits while it runs, and ToJson turns them into one
 * report. In each frame SeeBoss has to mark every living boss before EndBossFrame runs. That call
 * takes an unmarked boss for dead, then clears the marks for the next frame.
 */
#include "app/bot/BattleTrace.h"

#include <cmath>

namespace app::bot {

namespace {
double Round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}
} // namespace

void BattleTrace::Sample(double seconds, int kills, int level, float health, int alive)
{
    if (seconds + 1e-9 < nextSample_) {
        return;
    }
    // Stepping from the due time, not from `seconds`, keeps delays from adding up: a sample taken
    // at 10.02 still leaves the next due at 20.
    nextSample_ += kSampleSeconds;
    timeline_.push_back({{"t", Round2(seconds)}, {"kills", kills}, {"level", level}, {"health", Round2(health)}, {"alive", alive}});
}

void BattleTrace::SeeBoss(int number, double seconds, float healthLeft)
{
    auto [it, added] = bosses_.try_emplace(number);
    Boss& boss = it->second;
    if (added) {
        boss.placedAt = seconds;
    }
    boss.healthLeft = healthLeft;
    boss.seen = true;
}

void BattleTrace::EndBossFrame(double seconds)
{
    for (auto& [number, boss] : bosses_) {
        // The first absence fixes the time of death; later frames leave it alone.
        if (!boss.seen && boss.diedAt < 0.0) {
            boss.diedAt = seconds;
            boss.healthLeft = 0.0f;
        }
        boss.seen = false;
    }
}

void BattleTrace::Hurt(double seconds, const std::string& cause)
{
    ++hits_[cause];
    lastHarm_ = cause;
    lastHarmAt_ = seconds;
}

nlohmann::json BattleTrace::ToJson() const
{
    nlohmann::json bosses = nlohmann::json::array();
    for (const auto& [number, boss] : bosses_) {
        nlohmann::json b{{"boss", number}, {"placedAt", Round2(boss.placedAt)}, {"healthLeft", Round2(boss.healthLeft)}};
        if (boss.diedAt >= 0.0) {
            b["diedAt"] = Round2(boss.diedAt);
        }
        bosses.push_back(std::move(b));
    }
    return {{"timeline", timeline_}, {"bosses", bosses}, {"hits", hits_}, {"lastHarm", lastHarm_},
            {"lastHarmAt", Round2(lastHarmAt_)}};
}

} // namespace app::bot
