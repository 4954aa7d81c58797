/*
 * Walks the current world's objects depth first and turns props with a known state into text
 * lines. A static initializer hands Log to the game's startup code as a run summary; Log prints
 * what Lines collects, and Lines can also be called alone. Nothing is cached, so the text shows
 * the props as they are at the call.
 */
#include "props/PropsSummary.h"

#include "core/director/GameStartup.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "props/fixtures/Bed.h"
#include "props/fixtures/Door.h"
#include "props/fixtures/Lamp.h"
#include "props/fixtures/Sink.h"
#include "props/fixtures/SlidingDoor.h"
#include "props/fixtures/Valve.h"
#include "props/items/bag/Bag.h"
#include "props/items/bath/Towel.h"
#include "props/items/cutting/SliceHalf.h"
#include "props/items/lights/Candle.h"
#include "props/items/lights/Lantern.h"
#include "props/kitchen/Egg.h"
#include "props/kitchen/Oven.h"
#include "props/kitchen/Pastry.h"
#include "props/kitchen/Spoon.h"
#include "props/substances/Container.h"
#include "props/substances/Liquid.h"

namespace quom {

namespace {

// The state of a prop kind that has one, else "".
std::string StateOf(engine::Component* c) {
  // The first cast that fits decides, so a class derived from one listed earlier reports as that
  // one. A new kind needs its own line here, or it gives "" and is left out of the summary.
  if (auto* container = dynamic_cast<Container*>(c)) return container->SummaryState();
  if (auto* cup = dynamic_cast<Liquid*>(c)) return cup->SummaryState();
  if (auto* valve = dynamic_cast<Valve*>(c)) return valve->SummaryState();
  if (auto* sink = dynamic_cast<Sink*>(c)) return sink->SummaryState();
  if (auto* bed = dynamic_cast<Bed*>(c)) return bed->SummaryState();
  if (auto* egg = dynamic_cast<Egg*>(c)) return egg->SummaryState();
  if (auto* pastry = dynamic_cast<Pastry*>(c)) return pastry->SummaryState();
  if (auto* oven = dynamic_cast<Oven*>(c)) return oven->SummaryState();
  if (auto* half = dynamic_cast<SliceHalf*>(c)) return half->SummaryState();
  if (auto* spoon = dynamic_cast<Spoon*>(c)) return spoon->SummaryState();
  if (auto* door = dynamic_cast<Door*>(c)) return door->SummaryState();
  // The sliding part reports the state of the door it belongs to; without a door it yields no
  // line.
  if (auto* slide = dynamic_cast<SlidingDoorSlide*>(c)) return slide->door() ? slide->door()->SummaryState() : "";
  if (auto* bag = dynamic_cast<Bag*>(c)) return bag->SummaryState();
  if (auto* candle = dynamic_cast<Candle*>(c)) return candle->SummaryState();
  if (auto* lantern = dynamic_cast<Lantern*>(c)) return lantern->SummaryState();
  if (auto* towel = dynamic_cast<Towel*>(c)) return towel->SummaryState();
  return "";
}

void Walk(engine::GameObject* go, std::vector<std::string>& out) {
  for (QuomSessionAsset* asset : go->GetComponents<QuomSessionAsset>()) {
    // Assets that opt out of persistence are passed over, but their children are still walked.
    if (asset->IgnorePersistance()) continue;
    const std::string state = StateOf(asset);
    if (!state.empty()) out.push_back("[Props] summary " + asset->sessionReferenceName() + ": " + state);
  }
  // Lamps are plain components of their fixtures: named by their object.
  for (Lamp* lamp : go->GetComponents<Lamp>()) out.push_back("[Props] summary " + go->name() + ": " + lamp->SummaryState());
  // Children come after their parent's own lines, which keeps the output in hierarchy order.
  for (engine::Transform* child : go->transform()->children()) Walk(child->gameObject(), out);
}

// The bool exists so that its initializer runs the registration at program start; no other code
// has to call it.
const bool kRegistered = GameStartup::AddRunSummary(&PropsSummary::Log);

}  // namespace

std::vector<std::string> PropsSummary::Lines() {
  (void)kRegistered;
  std::vector<std::string> out;
  engine::World* world = engine::World::Current();
  // Without a world the list is empty and Log prints nothing.
  if (!world) return out;
  for (engine::GameObject* root : world->rootObjects()) Walk(root, out);
  return out;
}

void PropsSummary::Log() {
  for (const std::string& line : Lines()) engine::Log(line);
}

}  // namespace quom
