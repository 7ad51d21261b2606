/*
 * Picks an animation from words found in names and computes it as a pose. MotionFor maps a state
 * name and a boss flag to a Motion, which PoseFor turns into offset, angles and stretch for a
 * given state time; LimbFor sorts objects into legs, arms and body by the same word search.
 * Nothing is remembered between calls, so equal input gives an equal pose.
 */
#include "platform/render/Poses.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace engine::render {

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Whether `word` (lower case) appears in `text`, case not mattering. No
/// allocation: the renderer asks this for every figure it draws.
bool ContainsNoCase(std::string_view text, std::string_view word)
{
    if (word.size() > text.size()) {
        return false;
    }
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < word.size() && LowerAscii(text[at + i]) == word[i]) {
            ++i;
        }
        if (i == word.size()) {
            return true;
        }
    }
    return false;
}

template <size_t N>
bool ContainsAny(std::string_view text, const std::array<std::string_view, N>& words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return ContainsNoCase(text, w); });
}

float Fraction(float t)
{
    return t - std::floor(t);
}

/// 0..1, eased in and out.
float Smooth(float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // The slope is zero at both ends: 0.25 gives 0.156 and 0.5 gives 0.5.
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

Motion MotionFor(std::string_view stateName, bool boss)
{
    const std::string_view name = stateName;
    static constexpr std::array<std::string_view, 4> kFall{"death", "die", "dead", "fall"};
    static constexpr std::array<std::string_view, 7> kLunge{"attack", "strike", "hit", "punch", "shoot", "throw", "kick"};
    static constexpr std::array<std::string_view, 4> kRun{"run", "walk", "move", "chase"};
    static constexpr std::array<std::string_view, 2> kHover{"fly", "hover"};
    static constexpr std::array<std::string_view, 3> kIdle{"idle", "stand", "wait"};
    // The order of these tests settles names that hold several words: "RunAttack" is a Lunge
    // because attack words are tested before running ones, and a death word beats the rest.
    if (ContainsAny(name, kFall)) {
        return Motion::Fall;
    }
    if (ContainsAny(name, kLunge)) {
        return Motion::Lunge;
    }
    if (ContainsAny(name, kRun)) {
        return boss ? Motion::BossRun : Motion::Run;
    }
    if (ContainsAny(name, kHover)) {
        return Motion::Hover;
    }
    if (ContainsAny(name, kIdle)) {
        return Motion::Idle;
    }
    return Motion::None;
}

bool LooksLikeBoss(std::string_view objectName)
{
    return ContainsNoCase(objectName, "boss");
}

Limb LimbFor(std::string_view objectName)
{
    static constexpr std::array<std::string_view, 4> kLeg{"leg", "foot", "boot", "shoe"};
    static constexpr std::array<std::string_view, 2> kArm{"arm", "hand"};
    if (ContainsAny(objectName, kLeg)) {
        return Limb::Leg;
    }
    if (ContainsAny(objectName, kArm)) {
        return Limb::Arm;
    }
    return Limb::Body;
}

ModelPose PoseFor(Motion motion, float stateTime)
{
    constexpr float kTau = glm::two_pi<float>();
    ModelPose pose;
    // One unit of state time is one full cycle, so time 0.25 gives a phase of pi/2.
    const float phase = Fraction(stateTime) * kTau;
    switch (motion) {
    case Motion::None:
        break;
    case Motion::Idle:
        pose.stretch = 1.0f + 0.025f * std::sin(phase);
        break;
    case Motion::Run:
        // Two steps a cycle: the body bobs twice while the legs swing once.
        pose.offset.y = 0.06f * std::abs(std::sin(phase));
        pose.pitch = 0.08f;
        // At time 0.25 the swing is +0.6 and at 0.75 it is -0.6, with the bob at its 0.06 peak
        // both times.
        pose.swing = 0.6f * std::sin(phase);
        break;
    case Motion::BossRun:
        // Heavy stomps: a deeper, sharper bob with a sway from foot to foot.
        pose.offset.y = 0.18f * (1.0f - std::abs(std::cos(phase)));
        pose.roll = 0.12f * std::sin(phase);
        pose.pitch = 0.12f;
        pose.swing = 0.45f * std::sin(phase);
        break;
    case Motion::Lunge: {
        // Uses clamped time instead of the wrapping phase, so the jab plays once: full reach at
        // time 0.5, back at rest from time 1 on.
        const float t = std::clamp(stateTime, 0.0f, 1.0f);
        const float jab = std::sin(glm::pi<float>() * t);
        pose.offset.z = 0.45f * jab;
        pose.pitch = 0.3f * jab;
        break;
    }
    case Motion::Fall: {
        // The factor 1.4 ends the fall at time 1 / 1.4, about 0.71; Smooth clamps, so the figure
        // then stays down at a quarter turn.
        const float t = Smooth(stateTime * 1.4f);
        pose.pitch = glm::half_pi<float>() * t;
        pose.offset.y = -0.15f * t;
        break;
    }
    case Motion::Hover:
        pose.offset.y = 0.15f * std::sin(phase);
        // Half the phase runs from 0 to pi before it wraps, and sine is 0 at both ends, so the
        // roll does not jump.
        pose.roll = 0.05f * std::sin(phase * 0.5f);
        break;
    }
    return pose;
}

} // namespace engine::render
