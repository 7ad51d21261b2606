#pragma once

// Solver settings of the physics world, in a header of their own so that the
// crowd benchmark gives raw Bullet exactly the same ones. Only the physics
// service and that benchmark include it.

#include <btBulletDynamicsCommon.h>

namespace engine::physics {

/// The world is a crowd of upright characters (rotation locked) on flat
/// ground, bullets and triggers: no stacks, no joints. Four sequential
/// impulse iterations settle that; Bullet's default of ten mostly polishes
/// crowds that the game pushes anew every step.
inline constexpr int kSolverIterations = 4;

/// How far past its shape's bounds a moving body's broad-phase box reaches
/// (Bullet's default is 0.05 m). Characters turn and step a little every
/// frame; a looser box is re-inserted into the tree, and tested against its
/// crowded neighbourhood, only every few steps.
inline constexpr float kBroadphaseMargin = 0.2f;

inline void TuneSolver(btContactSolverInfo& info)
{
    info.m_numIterations = kSolverIterations;
}

} // namespace engine::physics
