#pragma once

#include <glm/vec3.hpp>

#include <string_view>

/// Animation states shown as simple procedural motion. The renderer has no
/// skeletons: it moves the whole model of an Animator (the Animator's object
/// and the shapes below it) by the current state's motion, and swings the
/// shapes named like legs or arms.
///
/// Which motion a state gets, from its name (case does not matter), first match:
///   "death", "die", "dead", "fall"                 Fall: tips over forwards and sinks
///   "attack", "strike", "hit", "punch", "shoot",
///   "throw", "kick"                                Lunge: a jab forwards and back
///   "run", "walk", "move", "chase"                 Run (BossRun on a boss)
///   "fly", "hover"                                 Hover: floats up and down
///   "idle", "stand", "wait"                        Idle: breathes
///   anything else                                  None
/// A model is a boss when the Animator's object or one of its parents has
/// "boss" in its name.
///
/// Timing uses the Animator's normalised StateTime: cyclic motions run one
/// cycle per state length; Fall and Lunge play once over it and hold.

namespace engine::render {

enum class Motion : unsigned char { None, Idle, Run, BossRun, Lunge, Fall, Hover };

/// The motion of a state name (see the header comment).
Motion MotionFor(std::string_view stateName, bool boss);

/// Whether a model with that object name, or a parent's, counts as a boss.
bool LooksLikeBoss(std::string_view objectName);

/// What a limb is, from its object's name: "leg", "foot", "boot", "shoe" ->
/// Leg; "arm", "hand" -> Arm; otherwise Body. Legs swing about the model's
/// hips (the highest top of its legs), arms about their own top.
enum class Limb : unsigned char { Body, Leg, Arm };
Limb LimbFor(std::string_view objectName);

/// The pose of a whole model at one moment, in the model's own frame (y up,
/// z forward). Applied about the model's origin (its feet): first the roll
/// about z and the pitch about x, then the offset.
struct ModelPose {
    glm::vec3 offset{0.0f};
    /// Radians; positive pitch tips the model's top forwards (+z).
    float pitch = 0.0f;
    float roll = 0.0f;
    /// Vertical stretch (breathing), 1 for none.
    float stretch = 1.0f;
    /// Swing of the limbs, radians: legs on the model's left swing by +swing,
    /// legs on the right by -swing, arms the other way round.
    float swing = 0.0f;
};

ModelPose PoseFor(Motion motion, float stateTime);

} // namespace engine::render
