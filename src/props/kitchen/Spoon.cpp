// The mixing spoon: stirring, scoops of filling, pastries and painted nails.

#include "props/kitchen/Spoon.h"

#include <algorithm>

#include "companion/Companion.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "core/menus/TutorialManager.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "core/standins/Outfit.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/PropsText.h"
#include "props/RoutineHost.h"
#include "props/kitchen/Harvest.h"
#include "props/kitchen/MixingBowl.h"
#include "props/kitchen/Pastry.h"
#include "props/kitchen/Pot.h"

namespace quom {

using engine::Color;
using engine::Vector3;

REGISTER_COMPONENT(Spoon);

void Spoon::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("bottomOffset", bottomOffset);
  v.Visit("grindSound", grindSound);
  v.Visit("jellyScoopSound", jellyScoopSound);
  v.Visit("jellyApplySound", jellyApplySound);
  v.Visit("grindMinimum", grindMinimum);
  v.Visit("fillingMeshRenderer", fillingMeshRenderer);
  v.Visit("m_hasFillingScoop", m_hasFillingScoop);
  v.Visit("m_fillingColor", m_fillingColor);
}

const std::vector<QuomProperty>& Spoon::savedProperties() const {
  // One table serves all spoons, so the setter casts and writes to the object it receives.
  static const auto table = [this] {
    QuomProperty colour = SavedProperty("fillingColor", &Spoon::m_fillingColor);
    colour.set = [](QuomSessionAsset& a, std::string_view t) {
      const std::optional<Color> c = Pastry::ReadSavedFillingColor(t);
      if (!c) {
        engine::Log("[Spoon] fillingColor \"" + engine::ClipForLog(t, 64) + "\" is no colour; the spoon keeps its own");
        return true;
      }
      // The colour is clamped right here, unlike the pastry's, which waits for its awake step.
      // Clamping is enough because ReadSavedFillingColor has already turned away NaN and infinity,
      // and alpha becomes 1 whatever was saved.
      Color& mine = static_cast<Spoon&>(a).m_fillingColor;
      mine = Color(std::clamp(c->r, 0.0f, 1.0f), std::clamp(c->g, 0.0f, 1.0f), std::clamp(c->b, 0.0f, 1.0f), 1);
      return true;
    };
    return SavedPropertyTable(this->Item::savedProperties(),
                              {SavedProperty("hasFillingScoop", &Spoon::m_hasFillingScoop), colour});
  }();
  return table;
}

void Spoon::OnItemAwake() {
  Item::OnItemAwake();
  // Loaded once up front; StirBowl starts its sound only if this clip exists.
  if (!grindSound.empty() && !m_grindClip) m_grindClip = engine::AudioClip::Load(grindSound);
  // The saved scoop comes back with its look; without one the scoop mesh hides.
  SetFillingScoop(m_hasFillingScoop ? std::optional<Color>(m_fillingColor) : std::nullopt);
}

void Spoon::SetFillingScoop(std::optional<Color> c) {
  engine::MeshRenderer* mr = fillingMeshRenderer.Get();
  // Clearing hides the mesh but leaves m_fillingColor as it was, so m_hasFillingScoop decides
  // whether that colour means anything.
  if (!c) {
    m_hasFillingScoop = false;
    if (mr) mr->SetEnabled(false);
    return;
  }
  m_hasFillingScoop = true;
  m_fillingColor    = *c;
  if (mr) {
    mr->SetEnabled(true);
    if (std::shared_ptr<engine::Material> m = mr->material()) m->SetColor(*c);
  }
}

// The tip lies bottomOffset along the up axis, and the same point serves for probing, scooping and
// stirring.
Vector3 Spoon::WorkingPoint() const { return transform()->position() + transform()->up() * bottomOffset; }

void Spoon::PlayHere(const std::string& clipName) {
  if (clipName.empty()) return;
  if (SoundManager* pool = SoundManager::main.Get())
    pool->RequestHandle(transform()->position())->PlayOneShot(engine::AudioClip::Load(clipName));
}

// [SECTION] The step

void Spoon::OnItemFixedUpdate() {
  Item::OnItemFixedUpdate();
  const Vector3 p = WorkingPoint();
  for (engine::Collider* c : engine::Physics::OverlapSphere(p, kProbeRadius, Instance::itemsMask,
                                                             engine::QueryTriggerInteraction::Collide)) {
    if (!c) continue;
    // Nails come before items. Despite its name the call paints and spends the scoop, so a success
    // ends the search for this step.
    if (CheckIfCanPaintNails(c)) break;
    // The item may sit on a parent of the collider, hence the search up the hierarchy. The spoon's
    // own colliders can meet the probe as well and are skipped on the next line.
    Item* item = Tools::SearchTransformAncestors<Item>(c->transform());
    if (!item || item == this || !item->settings()) continue;
    switch (item->settings()->itemType) {
      case Type::PASTRY:
        // The loop carries on after a pastry, so emptying the scoop keeps a second collider of it
        // from being filled again. Raw and baked pastries are both accepted.
        if (m_hasFillingScoop)
          if (auto* pastry = dynamic_cast<Pastry*>(item)) {
            pastry->SetFilling(m_fillingColor);
            SetFillingScoop(std::nullopt);
            PlayHere(jellyApplySound);
            ShowKitchenHint(pastry, "hint_lastBakeStep");
          }
        break;
      case Type::POT:
        // Needs an empty spoon and at least one whole unit in the pot. Plain water gives no scoop,
        // since AttemptScoopFilling returns none without fruit. Once the spoon is loaded, further
        // colliders of the pot take nothing more.
        if (!m_hasFillingScoop)
          if (auto* pot = dynamic_cast<Pot*>(item); pot && pot->substanceAmount() >= 1)
            if (std::optional<Color> scoop = pot->AttemptScoopFilling()) {
              SetFillingScoop(scoop);
              PlayHere(jellyScoopSound);
            }
        break;
      case Type::MIXING_BOWL:
        if (auto* bowl = dynamic_cast<MixingBowl*>(item)) StirBowl(*bowl, p);
        break;
      default: break;
    }
  }
}

// Mixes by the speed of the tip within the bowl. If the same bowl comes up twice in one step
// through two colliders, the second call measures no distance, so its speed is 0.
void Spoon::StirBowl(MixingBowl& bowl, const Vector3& p) {
  // The tip must be in the bowl's half sphere and the spoon's up axis must point far enough
  // against the bowl's. Otherwise neither the batter nor the stored point is touched.
  if (!bowl.IsPointInsideMixingHalfSphere(p) || Vector3::Dot(transform()->up(), bowl.transform()->up()) > kAlignLimit)
    return;
  bowl.SetBatterPullPosition(p);
  // In the bowl's space, moving bowl and spoon together gives no speed; only the tip's motion
  // relative to the bowl mixes.
  const Vector3 q  = bowl.transform()->InverseTransformPoint(p);
  const float   dt = engine::Time::deltaTime();
  // The first stir has no earlier point to compare with, and a zero time step would divide by
  // zero. Both cases just store the point.
  if (lastGrindBottom && dt > 0) {
    const float speed = (*lastGrindBottom - q).magnitude() / dt;
    if (speed > grindMinimum) {
      bowl.Mix(speed * kMixRate);
      if (m_grindClip) {
        // Stamped before the routine starts, because its first check compares against this time
        // and a stale one could end the sound at once.
        lastGrindSoundTime = engine::Time::time();
        if (!grindSoundRoutine.Running())
          grindSoundRoutine = PropsRoutineHost(this)->StartRoutine(GrindSoundRoutine(engine::Ref<Spoon>(this)));
      }
    }
  }
  lastGrindBottom = q;
}

engine::Routine Spoon::GrindSoundRoutine(engine::Ref<Spoon> self) {
  Spoon* spoon = self.Get();
  if (!spoon) co_return;
  SoundManager::HandlePtr handle;
  if (SoundManager* pool = SoundManager::main.Get()) {
    handle = pool->RequestHandle(spoon->transform()->position());
    handle->Play(spoon->m_grindClip);
  }
  for (;;) {
    // Each round looks the spoon up again, since it can vanish during the wait. The sound runs on
    // while stirring keeps refreshing the time stamp.
    if (!(spoon = self.Get())) break;
    if (engine::Time::time() - spoon->lastGrindSoundTime > kGrindSoundHold) break;
    co_await engine::Seconds(kGrindSoundHold);
  }
  // The handle is stopped even if the spoon is gone. Clearing the routine afterwards needs the
  // spoon itself.
  if (handle) handle->Stop();
  if ((spoon = self.Get())) spoon->grindSoundRoutine = {};
}

// [SECTION] Nails

bool Spoon::CheckIfCanPaintNails(engine::Collider* collider) {
  if (!m_hasFillingScoop || !collider) return false;
  auto* part = collider->gameObject()->GetComponent<CharacterCollisionCallback>();
  Character* owner = part ? part->owner() : nullptr;
  if (!owner || owner->characterType() != Character::Type::COMPANION) return false;
  auto* her = dynamic_cast<Companion*>(owner);
  if (!her || !her->m_outfit) return false;
  using P = CharacterCollisionCallback::Type;
  const P which = part->collisionPart();
  // A palm stands for the finger nails and a foot for the toe nails; other body parts leave the
  // scoop alone.
  const bool fingers = which == P::RIGHT_PALM || which == P::LEFT_PALM;
  const bool toes    = which == P::RIGHT_FOOT || which == P::LEFT_FOOT;
  if (!fingers && !toes) return false;
  // A reference into the outfit, so the assignment below changes the stored colour that is then
  // applied.
  Color& nails = fingers ? her->m_outfit->fingerNailColor : her->m_outfit->toeNailColor;
  const Color& c = m_fillingColor;
  // Squared distance over all four channels. From (1,0,0,1) to (0.5,0,0.5,1) it is 0.25 + 0.25 =
  // 0.5.
  const float d = (nails.r - c.r) * (nails.r - c.r) + (nails.g - c.g) * (nails.g - c.g) +
                  (nails.b - c.b) * (nails.b - c.b) + (nails.a - c.a) * (nails.a - c.a);
  // Nails that already have nearly this colour don't use up the scoop, so resting the spoon on a
  // painted hand costs nothing.
  if (d < kSameColourSqr) return false;
  nails = c;
  // This empties the scoop but doesn't alter the colour, which has been copied into the outfit by
  // now.
  SetFillingScoop(std::nullopt);
  if (fingers) her->ApplyFingerNailColor(nails);
  else her->ApplyToeNailColor(nails);
  PlayHere(jellyApplySound);
  engine::Log("[Spoon] " + gameObject()->name() + " paints the " + (fingers ? "finger" : "toe") + " nails of " +
              her->gameObject()->name());
  return true;
}

// [SECTION] Player and summary

void Spoon::OnItemLateUpdate() {
  Character* owner = mainOwner();
  // From here on only a spoon held in a player's hand matters; one held by another character gets
  // no scooping animation.
  if (!owner || owner->characterType() != Character::Type::PLAYER) return;
  auto* hand = dynamic_cast<PlayerHandState*>(mainOccupyState());
  if (!hand) return;
  PlayerHandState* other = hand->otherPlayerHandState();
  Item* otherItem = other ? other->heldItem.Get() : nullptr;
  // With the bowl in the other hand, the bowl's keyboard mixing takes over.
  if (otherItem && otherItem->settings() && otherItem->settings()->itemType == Type::MIXING_BOWL) return;
  // Requested on each late update while the action is held down, and not at all once it is
  // released.
  if (hand->actionState.isDown() && hand->animSys()) hand->animSys()->SetTargetAnimation(Player::Animation::MIXING_SPOON_SCOOP);
}

std::string Spoon::SummaryState() const {
  // An empty spoon gives an empty summary even though an old colour may still be stored.
  if (!m_hasFillingScoop) return "";
  return "scoop " + props_text::Fixed2(m_fillingColor.r) + "," + props_text::Fixed2(m_fillingColor.g) + "," +
         props_text::Fixed2(m_fillingColor.b);
}

}  // namespace quom
