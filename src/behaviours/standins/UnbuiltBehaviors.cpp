/*
 * Fills behaviour slots with tasks that log and hand control back to idle. A task made current
 * logs its type, then asks her table of active behaviours to switch to the IDLE task. While it
 * exists it still answers permission requests, from a bit mask built once in the constructor.
 * Animation events take a separate path through a static dispatcher, whose table of flags is
 * shared by the whole process. The session records list the asset references to be saved.
 */
#include "behaviours/standins/UnbuiltBehaviors.h"

#include <array>
#include <string>

#include "companion/Companion.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
// Indexed by event value and not by companion: an event logged for one of them stays silent for
// the others until Reset.
std::array<bool, 64> s_eventLogged{};
}  // namespace

void UnbuiltEventTargets::Reset() { s_eventLogged.fill(false); }

void UnbuiltEventTargets::Dispatch(Companion& her, CompanionAnimations::AnimationEventName id) {
  using E = CompanionAnimations::AnimationEventName;
  // A negative id wraps to a huge index, so the one bound check below turns away -1 as well as 64.
  const size_t i = size_t(int32_t(id));
  if (i >= s_eventLogged.size() || s_eventLogged[i]) return;
  s_eventLogged[i] = true;
  const char* target = "no";
  switch (id) {
    case E::ATTEMPT_CATTAIL_HIT: target = "the CATTAIL"; break;
    case E::REDISTRIBUTE_CHOPSTICKS_FINGERS: target = "the CHOPSTICKS"; break;
    case E::BEGIN_MOUNT: target = "the HORSEBACK"; break;
    case E::EXECUTE_PICK_CARD_RIGHT:
    case E::EXECUTE_PICK_CARD_LEFT: target = "the POKER"; break;
    default: break;
  }
  engine::Log("[Behaviour stand-in] " + std::string(engine::EnumName(id)) + " of " + her.gameObject()->name() + " reaches " +
              target + " stand-in; nothing happens");
}

bool HorsebackBehavior::AttemptRideHorsePassenger(Mechanism*) {
  engine::Log("[Behaviour stand-in] HORSEBACK: no horse to ride along on yet; she follows on foot");
  return false;
}

UnbuiltBehavior::UnbuiltBehavior(Companion& self, Behavior type, std::unique_ptr<SerializedTaskData> session,
                                 std::initializer_list<Permission> denied)
    : ActiveTask(self, type, std::move(session)) {
  // Each value becomes one bit, so denying values 1 and 3 gives 0b1010. Values must stay below 32,
  // the width of the mask.
  for (Permission p : denied) m_denied |= 1u << uint32_t(p);
}

bool UnbuiltBehavior::RequestPermission(Permission permission) { return (m_denied & (1u << uint32_t(permission))) == 0; }

void UnbuiltBehavior::OnActivate() {
  engine::Log("[Behaviour stand-in] " + std::string(engine::EnumName(type())) + " is not built yet; IDLE");
  // Without a table the log line is all that happens.
  ActiveBehaviors* table = self.active();
  if (table) table->SetTask(table->GetTask(ActiveBehaviors::Behavior::IDLE));
}

const std::vector<SerializedTaskData::Property>& HorsebackBehavior::HorseSession::savedProperties() const {
  // Built on the first call and shared by every session of this type: the entry holds a pointer to
  // the member, not to one object's value.
  static const std::vector<Property> table = {AssetProperty("horseAsset", &HorseSession::horseAsset)};
  return table;
}

const std::vector<SerializedTaskData::Property>& MerchantBehavior::MerchantSession::savedProperties() const {
  static const std::vector<Property> table = {AssetProperty("merchantSpotAsset", &MerchantSession::merchantSpotAsset)};
  return table;
}

const std::vector<SerializedTaskData::Property>& OnsenClerkBehavior::OnsenClerkSession::savedProperties() const {
  static const std::vector<Property> table = {
      AssetProperty("onsenReceptionAsset", &OnsenClerkSession::onsenReceptionAsset)};
  return table;
}

const std::vector<SerializedTaskData::Property>& OnsenSwimming::OnsenSwimmingSession::savedProperties() const {
  static const std::vector<Property> table = {AssetProperty("activePoolAsset", &OnsenSwimmingSession::activePoolAsset),
                                              AssetProperty("activeTowelAsset", &OnsenSwimmingSession::activeTowelAsset),
                                              AssetProperty("activeBasketAsset", &OnsenSwimmingSession::activeBasketAsset)};
  return table;
}

}  // namespace quom
