// Starting and following a path.
#include <cmath>

#include "world/instances/Instance_Class.h"
#include "world/motion/Path_Class.h"
#include "world/motion/Path_Main.h"

namespace {

// The path's offset (rx, ry) rotated by the orientation and scaled, as placed in the room.
void Transform(float theta, float scale, float rx, float ry, float* outX, float* outY) {
  float c = std::cos(theta), s = std::sin(theta);
  *outX = (c * rx + s * ry) * scale;
  *outY = (c * ry - s * rx) * scale;
}

float Radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

}  // namespace

void CRunInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                             int32_t endAction) {
  path_index = path;
  if (path < 0) return;
  CMotionPath* p = Path_Get(path);
  // A scale of 0 would divide the step by zero, so it is refused like a negative one.
  if (!p || p->Computed().empty() || !(p->GetLength() > 0) || !(scale > 0)) {
    path_index = -1;
    return;
  }
  path_speed = pathSpeed;
  path_position = path_positionprevious = pathSpeed >= 0 ? 0.0f : 1.0f;
  path_scale = scale;
  path_orientation = orientation;
  path_endaction = endAction;
  PathPoint at = p->GetPosition(path_position);
  if (!relative) SetPosition(at.x, at.y);
  // The start point is where the path's first point lies, so that a path begun at its end
  // (negative speed) keeps following it from the instance's place instead of jumping.
  const PathComputedPoint& first = p->Computed().front();
  float dx, dy;
  Transform(Radians(orientation), scale, at.x - first.x, at.y - first.y, &dx, &dy);
  path_xstart = x - dx;
  path_ystart = y - dy;
}

bool CRunInstance::StepPath() {
  if (path_index < 0) return false;
  CMotionPath* p = Path_Get(path_index);
  if (!p || p->Computed().empty() || !(p->GetLength() > 0) || path_scale == 0) return false;
  float theta = Radians(path_orientation);
  float length = p->GetLength();
  float factor = p->GetPosition(path_position).speed;
  path_position += path_speed * factor / (path_scale * 100) / length;

  bool ended = false;
  if (path_position >= 1 || path_position <= 0) {
    ended = path_speed != 0;
    bool below = path_position < 1;
    switch (path_endaction) {
      case kPathRestart:
        path_position += below ? 1.0f : -1.0f;
        break;
      case kPathContinue: {
        const PathComputedPoint& first = p->Computed().front();
        const PathComputedPoint& last = p->Computed().back();
        float dx, dy;
        Transform(theta, path_scale, last.x - first.x, last.y - first.y, &dx, &dy);
        if (below) {
          path_xstart -= dx;
          path_ystart -= dy;
          path_position += 1;
        } else {
          path_xstart += dx;
          path_ystart += dy;
          path_position -= 1;
        }
        break;
      }
      case kPathReverse:
        path_speed = below ? std::fabs(path_speed) : -std::fabs(path_speed);
        path_position = below ? -path_position : 2 - path_position;
        break;
      default:
        if (path_speed != 0) {
          path_position = 1;
          path_index = -1;
        }
        break;
    }
  }

  PathPoint at = p->GetPosition(path_position);
  const PathComputedPoint& first = p->Computed().front();
  float dx, dy;
  Transform(theta, path_scale, at.x - first.x, at.y - first.y, &dx, &dy);
  float targetX = path_xstart + dx, targetY = path_ystart + dy;
  SetHSpeed(targetX - x);
  SetVSpeed(targetY - y);
  if (speed != 0) SetSpeed(0);
  SetPosition(targetX, targetY);
  return ended;
}
