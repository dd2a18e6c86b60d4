#pragma once
// One frame of a board object's fall: pieces and bombs drop straight down under GRAVITY with the
// kinematic mover and are tagged "fall" while they move and "puzzle" once at rest.
#include "platform/object.h"
#include "platform/physics.h"
#include "puzzle/puzzle_vanishing.h"

/// Moves `o` one frame with `body`, updating its fall speed and the points that tell whether it
/// moved; an object tagged "change" keeps its tag.
void FallOneFrame(platform::GameObject* o, platform::Rigidbody2D* body, Vec3& moveDirection, Vec3& oldPoint,
                  Vec3& nowPoint);
