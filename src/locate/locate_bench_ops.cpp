/*
 * Drives the locate thread and the motor by hand: LocateOnce queues one request and blocks until
 * it finishes, while ReadMotorState reads four motor parameters directly.
 */
#include "locate/locate_bench_ops.h"

#include "bus/motor.h"
#include "bus/motor_table.h"

int32_t LocateOnce(int32_t type, double location, double boundMs, TLocateResult& result) {
  if (Motor() == nullptr) return -2;
  TLocateRequest request;
  request.Type = type;
  request.Location = location;
  const uint64_t id = RequestLocate(request);
  if (id == 0) return -4;
  return WaitForLocate(id, boundMs, result) ? 0 : -3;
}

int32_t ReadMotorState(double& position, int32_t& moving, int32_t& mode, double& current) {
  TMotor* m = Motor();
  if (m == nullptr) return -2;
  int32_t first = 0;
  // All four reads run before the loop, in order; only the first nonzero status is kept, so a
  // later success never hides an earlier failure.
  for (const int32_t st :
       {m->ReadSDO(motor_param::kActualPosition, position), m->ReadSDO(motor_param::kMoving, moving),
        m->ReadSDO(motor_param::kMode, mode), m->ReadSDO(motor_param::kCurrent, current)})
    if (first == 0) first = st;
  return first;
}
