#pragma once
// The floor for the hook dispatch benchmark: the same work through one indirect call per item.
// The bodies live in TickFloor.cpp, another translation unit, so the compiler cannot inline
// the calls away.

#include <memory>
#include <vector>

struct FloorTicker {
  virtual ~FloorTicker();
  virtual void Tick(float dt);
  float value = 0;
};

std::vector<std::unique_ptr<FloorTicker>> MakeFloorTickers(int count);
