#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace app::bot {

/// How one battle went over time, for the balance report: a sample every
/// few seconds, how far each boss got, and what ended the battle.
class BattleTrace {
public:
    /// Seconds of battle time between two samples.
    static constexpr double kSampleSeconds = 10.0;

    /// Called every battle frame with the battle time and what stands now
    /// (`alive`: ordinary enemies in the field).
    void Sample(double seconds, int kills, int level, float health, int alive);
    /// A boss seen this frame: its number and the fraction of health it has left.
    void SeeBoss(int number, double seconds, float healthLeft);
    /// The bosses not seen in this frame of the battle died in it.
    void EndBossFrame(double seconds);
    /// The player took a hit, most likely from `cause`.
    void Hurt(double seconds, const std::string& cause);

    const std::string& LastHarm() const { return lastHarm_; }
    nlohmann::json ToJson() const;

private:
    struct Boss {
        double placedAt = 0.0;
        double diedAt = -1.0;
        float healthLeft = 1.0f;
        bool seen = false;
    };
    double nextSample_ = 0.0;
    nlohmann::json timeline_ = nlohmann::json::array();
    std::map<int, Boss> bosses_;
    std::map<std::string, int> hits_;
    std::string lastHarm_;
    double lastHarmAt_ = -1.0;
};

} // namespace app::bot
