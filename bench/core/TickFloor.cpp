/*
 * Adds the time step to a ticker's value and builds lists of separately allocated tickers.
 */
#include "TickFloor.h"

FloorTicker::~FloorTicker() = default;

void FloorTicker::Tick(float dt) { value += dt; }

std::vector<std::unique_ptr<FloorTicker>> MakeFloorTickers(int count) {
  std::vector<std::unique_ptr<FloorTicker>> list;
  for (int i = 0; i < count; ++i) list.push_back(std::make_unique<FloorTicker>());
  return list;
}
