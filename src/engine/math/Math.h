#pragma once
// The engine's math types: vectors, quaternions, matrices, colours, bounds, rays, planes, Mathf.
// Left-handed, y up, z forward, x right; angles in degrees.

#include "engine/math/Color.h"
#include "engine/math/Geometry.h"
#include "engine/math/Mathf.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
