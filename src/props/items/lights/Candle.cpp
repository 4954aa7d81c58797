/*
 * A pickup starts a routine that changes the flame after 0.3 s and drops the candle at about 0.5
 * s. The handle in toggleRoutine ties the two together: a drop from outside stops the routine
 * through it, while the routine clears it before making its own drop.
 */
#include "props/items/lights/Candle.h"

#include "core/items/OccupyState.h"
#include "core/sound/SoundManager.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "props/RoutineHost.h"

namespace quom {

REGISTER_COMPONENT(Candle);

void Candle::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("lightContainer", lightContainer);
  v.Visit("candleOnSound", candleOnSound);
  v.Visit("candleOffSound", candleOffSound);
}

bool Candle::lit() const {
  const engine::GameObject* c = lightContainer.Get();
  return c && c->activeSelf();
}

void Candle::OnPostPickup() { Toggle(mainOccupyState()); }

// Let go before the routine is through: it stops where it is.
void Candle::OnPreDrop() { StopLightRoutine(); }

void Candle::StopLightRoutine() {
  toggleRoutine.Stop();
  toggleRoutine = {};
}

void Candle::Toggle(OccupyState* holder) {
  StopLightRoutine();
  // The target state is fixed here, at pickup, not when the flame changes. The routine gets Refs
  // because candle and holder may be gone after a wait.
  toggleRoutine = PropsRoutineHost(this)->StartRoutine(
      ToggleRoutine(engine::Ref<Candle>(this), engine::Ref<OccupyState>(holder), !lit()));
}

engine::Routine Candle::ToggleRoutine(engine::Ref<Candle> self, engine::Ref<OccupyState> holder, bool on) {
  co_await engine::Seconds(kSwitchDelay);
  Candle* candle = self.Get();
  if (!candle) co_return;
  if (engine::GameObject* flame = candle->lightContainer.Get()) flame->SetActive(on);
  engine::Log("[Candle] " + candle->sessionReferenceName() + (on ? " lit" : " out"));
  co_await engine::Seconds(kDropDelay);
  candle = self.Get();
  if (!candle) co_return;
  // The drop runs OnPreDrop, which would stop this routine: it lets go of its handle first.
  candle->toggleRoutine = {};
  if (OccupyState* h = holder.Get()) h->AttemptDrop();
  // Looked up again, since the drop runs other code that may destroy the candle. The sound comes
  // last, so a routine stopped early plays none.
  candle = self.Get();
  if (!candle) co_return;
  const std::string& clipName = on ? candle->candleOnSound : candle->candleOffSound;
  if (!clipName.empty())
    if (engine::AudioClipPtr clip = engine::AudioClip::Load(clipName))
      if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(candle->transform()->position())->PlayOneShot(clip);
}

}  // namespace quom
