#include "platform/math/Math.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

float Yaw(glm::vec3 direction)
{
    float degrees = glm::degrees(std::atan2(direction.x, direction.z));
    if (degrees < 0.0f) {
        degrees += 360.0f;
    }
    // A tiny negative angle plus 360 rounds to 360, which is outside the range.
    if (degrees >= 360.0f) {
        degrees = 0.0f;
    }
    return degrees;
}

float YawOf(glm::quat rotation)
{
    return Yaw(Forward(rotation));
}

glm::quat YawRotation(float degrees)
{
    return glm::angleAxis(glm::radians(degrees), kUp);
}

glm::quat RollRotation(float degrees)
{
    return glm::angleAxis(glm::radians(degrees), kForward);
}

glm::vec3 EulerDegrees(glm::quat rotation)
{
    // Decomposes M = Ry * Rx * Rz; glm matrices are indexed [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    const float m21 = std::clamp(m[2][1], -1.0f, 1.0f);
    const float x = std::asin(-m21);
    float y = 0.0f;
    float z = 0.0f;
    if (std::fabs(m21) < 0.9999999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        y = std::atan2(-m[0][2], m[0][0]);
    }
    glm::vec3 degrees = glm::degrees(glm::vec3(x, y, z));
    for (int i = 0; i < 3; ++i) {
        degrees[i] = std::fmod(degrees[i], 360.0f);
        if (degrees[i] < 0.0f) {
            degrees[i] += 360.0f;
        }
        if (degrees[i] >= 360.0f) {
            degrees[i] = 0.0f; // a tiny negative angle rounds up to 360
        }
    }
    return degrees;
}

glm::vec3 Forward(glm::quat rotation)
{
    return rotation * kForward;
}

glm::quat LookRotation(glm::vec3 direction, glm::vec3 up)
{
    const float length = glm::length(direction);
    if (!(length > kDirectionEpsilon)) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    const glm::vec3 forward = direction / length;
    glm::vec3 right = glm::cross(up, forward);
    if (glm::length(right) <= kDirectionEpsilon) {
        // Looking along up: take the frame that pitching from +z would give,
        // whose up then leans away from the direction of the pitch.
        const glm::vec3 substitute = glm::dot(forward, up) > 0.0f ? -kForward : kForward;
        right = glm::cross(substitute, forward);
        if (glm::length(right) <= kDirectionEpsilon) {
            right = glm::cross(kUp, forward);
        }
    }
    right = glm::normalize(right);
    const glm::vec3 trueUp = glm::cross(forward, right);
    return glm::normalize(glm::quat_cast(glm::mat3(right, trueUp, forward)));
}

glm::quat Slerp(glm::quat a, glm::quat b, float t)
{
    if (t <= 0.0f) {
        return a;
    }
    if (t >= 1.0f) {
        return b;
    }
    // glm::slerp flips b when the two are more than half a turn apart, so the
    // path is always the shorter one.
    return glm::slerp(a, b, t);
}

glm::vec3 SlerpPosition(glm::vec3 a, glm::vec3 b, float t)
{
    if (!(t > 0.0f)) {
        return a;
    }
    if (t >= 1.0f) {
        return b;
    }
    const float lengthA = glm::length(a);
    const float lengthB = glm::length(b);
    if (lengthA <= kDirectionEpsilon || lengthB <= kDirectionEpsilon) {
        return glm::mix(a, b, t);
    }
    const glm::vec3 fromDir = a / lengthA;
    const glm::vec3 toDir = b / lengthB;
    const float cosAngle = std::clamp(glm::dot(fromDir, toDir), -1.0f, 1.0f);
    const float angle = std::acos(cosAngle);
    const float length = lengthA + (lengthB - lengthA) * t;

    glm::vec3 direction;
    if (angle < 1e-4f) {
        direction = glm::normalize(glm::mix(fromDir, toDir, t));
    } else if (angle > glm::pi<float>() - 1e-3f) {
        // Nearly opposite: every plane through both is as good as any other,
        // and sin(angle) is too small to divide by, so turn about a chosen axis.
        glm::vec3 axis = kUp - glm::dot(kUp, fromDir) * fromDir;
        if (glm::length(axis) <= 1e-3f) {
            axis = kRight;
        }
        direction = glm::angleAxis(angle * t, glm::normalize(axis)) * fromDir;
    } else {
        const float sinAngle = std::sin(angle);
        direction = (std::sin((1.0f - t) * angle) / sinAngle) * fromDir + (std::sin(t * angle) / sinAngle) * toDir;
    }
    return direction * length;
}

glm::vec3 MoveTowards(glm::vec3 current, glm::vec3 target, float maxDelta)
{
    const glm::vec3 offset = target - current;
    const float distance = glm::length(offset);
    if (distance <= std::max(maxDelta, 0.0f) || distance == 0.0f) {
        return target;
    }
    return current + offset * (std::max(maxDelta, 0.0f) / distance);
}

} // namespace engine
