// Eggs and their yolks.
// [SECTION] Content, saving and the chicken
// [SECTION] Pickup and the crack
// [SECTION] Landing: the splat and the cup
// [SECTION] The yolk

#include "props/kitchen/Egg.h"

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/items/Character.h"
#include "core/items/OccupyState.h"
#include "core/menus/TutorialManager.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/kitchen/EggHolder.h"
#include "props/standins/ChickenStandin.h"
#include "props/substances/Container.h"

namespace quom {

using engine::Vector3;

// Two events break an egg: a crack, which spawns the yolk, and a hard landing on an upward face,
// which shows the decal. Both latch splat, hide the shell, take it out of the holder's hand,
// freeze its body and destroy the object after a delay. A weaker landing can put the egg in a
// holder's cup instead, and the next pickup frees that cup. The yolk then runs without the egg,
// releasing its bodies one by one from the place where it was spawned.
REGISTER_COMPONENT(Egg);
REGISTER_COMPONENT(EggYolk);

// [SECTION] Content, saving and the chicken

void Egg::Fields(engine::FieldVisitor& v) {
  Harvest::Fields(v);
  v.Visit("eggSplatSound", eggSplatSound);
  v.Visit("eggCrackSound", eggCrackSound);
  v.Visit("eggMR", eggMR);
  v.Visit("eggSplat", eggSplat);
  v.Visit("breakStrength", breakStrength);
  v.Visit("eggYolk", eggYolk);
  v.Visit("m_sourceChickenItem", m_sourceChickenItem);
}

const std::vector<QuomProperty>& Egg::savedProperties() const {
  // Built once, on the first call, and shared by every egg, so the setter works on the asset it is
  // handed and not on the egg that built the table.
  static const auto table = [this] {
    QuomProperty source = SavedProperty("sourceChickenItem", &Egg::m_sourceChickenItem);
    // The setter is SetSourceChicken, so a loaded chicken counts the egg.
    source.set = [](QuomSessionAsset& a, std::string_view t) {
      // Empty text leaves the source as it is and still counts as handled.
      if (!t.empty()) static_cast<Egg&>(a).SetSourceChicken(property_text::ToAssetReference(t));
      return true;
    };
    source.clear = {};
    return SavedPropertyTable(this->Harvest::savedProperties(), {source});
  }();
  return table;
}

void Egg::OnItemAwake() {
  Harvest::OnItemAwake();
  SetSourceChicken(m_sourceChickenItem.Get());
}

void Egg::SetSourceChicken(QuomSessionAsset* newSourceChicken) {
  auto* chicken = dynamic_cast<ChickenItem*>(newSourceChicken);
  if (!chicken) return;
  // Naming the same chicken twice counts the egg once. A change from chicken A to B first takes
  // the egg off A's count, then adds it to B's.
  if (m_countedBy.Get() != chicken) {
    if (ChickenItem* old = m_countedBy.Get()) old->OnEggDestroyed(transform()->position());
    chicken->OnEggSourceSet();
    m_countedBy = chicken;
  }
  m_sourceChickenItem = chicken;
}

void Egg::OnItemDestroy() {
  Harvest::OnItemDestroy();
  if (auto* chicken = dynamic_cast<ChickenItem*>(m_sourceChickenItem.Get())) {
    // Only the chicken that was told of the egg hears of its end. Clearing m_countedBy keeps a
    // second call from reporting it again.
    if (chicken == m_countedBy.Get()) chicken->OnEggDestroyed(transform()->position());
    m_countedBy = nullptr;
  }
}

void Egg::PlayHere(const std::string& clipName) {
  if (clipName.empty()) return;
  if (engine::AudioClipPtr clip = engine::AudioClip::Load(clipName))
    if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
}

// [SECTION] Pickup and the crack

void Egg::OnPostPickup() {
  Harvest::OnPostPickup();
  // The cup is released while its index is still known. Clearing the holder afterwards also lets
  // CaptureInCup accept the egg again.
  if (EggHolder* holder = currentEggHolder.Get()) {
    if (currentEggHolderSlot >= 0) holder->RemoveFromSlot(currentEggHolderSlot);
  }
  currentEggHolder     = nullptr;
  currentEggHolderSlot = -1;
  TutorialManager* tutorial = TutorialManager::main.Get();
  if (!tutorial) return;
  // The routine holds a reference and looks the egg up again each frame, because the egg can be
  // destroyed while the hint waits.
  tutorial->DisplayObjectHint(this, "hint_crackEggs", [](engine::Ref<Item> source) -> engine::Routine {
    if (!dynamic_cast<Egg*>(source.Get())) co_return;
    for (;;) {
      auto* egg = dynamic_cast<Egg*>(source.Get());
      if (!egg || egg->splat) break;
      co_await engine::NextFrame();
    }
    if (TutorialManager* t = TutorialManager::main.Get()) t->StopHint();
  });
}

void Egg::OnItemLateUpdate() {
  Harvest::OnItemLateUpdate();
  Character* owner = mainOwner();
  if (!owner || owner->characterType() != Character::Type::PLAYER) return;
  auto* hand = dynamic_cast<PlayerHandState*>(mainOccupyState());
  if (!hand || !hand->actionState.isDown()) return;
  // A keyboard player lets go with the alternative key held: that click is a drop, not a crack.
  if (static_cast<Player*>(owner)->keyboardAlt) return;
  // The press cracks the egg and is nothing else for this hand this frame.
  hand->gripState.Consume();
  hand->actionState.Consume();
  Crack();
  if (hand->animSys()) hand->animSys()->SetTargetAnimation(Player::Animation::EGG_CRACK);
}

void Egg::Crack() {
  // The latch keeps a second crack, or a crack after a splat, from spawning another yolk.
  if (splat) return;
  engine::Log("[Egg] " + gameObject()->name() + " cracks");
  // Spawned before the drop below, under the egg's present parent: EggYolk::Awake records that
  // parent and keeps the unreleased bodies with it.
  if (!eggYolk.empty())
    engine::Instantiate(engine::Template::Load(eggYolk), transform()->position(), transform()->rotation(),
                        transform()->parent());
  splat = true;
  // The shell's renderer (content keeps it on a child, scaled to the egg).
  if (engine::MeshRenderer* mr = eggMR.Get()) mr->SetEnabled(false);
  SetItemLayer(Instance::noneLayer);
  if (OccupyState* holder = mainOccupyState()) holder->AttemptDrop();
  // The empty shell meets nothing: held still, it does not fall through the floor in its 2 s.
  if (engine::Rigidbody* body = rigidBody()) body->SetIsKinematic(true);
  SetAttribute(int32_t(Attributes::DISABLE_PICKUP));
  PlayHere(eggCrackSound);
  engine::Destroy(gameObject(), kCrackLife);
}

// [SECTION] Landing: the splat and the cup

void Egg::OnCollisionEnter(const engine::Collision& collision) {
  // Squares are compared, which needs no root. With breakStrength 3, an impulse of 2.9 gives 8.41
  // against 9 and tries the cup; exactly 3 goes on to the splat.
  if (collision.impulse.sqrMagnitude() < breakStrength * breakStrength) {
    CaptureInCup(collision);
    return;
  }
  if (splat) return;
  // Only a surface that faces up breaks it: a wall or a ceiling leaves it whole.
  const engine::ContactPoint* best = nullptr;
  // The contact facing up the most places the decal: of normals with y 0, 0.2 and 0.9, the last
  // wins and the first is never considered.
  for (const engine::ContactPoint& c : collision.contacts)
    if (c.normal.y > 0 && (!best || c.normal.y > best->normal.y)) best = &c;
  if (!best) return;
  const Vector3 point = best->point, normal = best->normal;
  engine::Log("[Egg] " + gameObject()->name() + " splats");
  if (OccupyState* holder = mainOccupyState()) holder->AttemptDrop();
  splat = true;
  if (engine::MeshRenderer* mr = eggMR.Get()) mr->SetEnabled(false);
  SetItemLayer(Instance::noneLayer);
  if (engine::Rigidbody* body = rigidBody()) body->SetIsKinematic(true);
  SetAttribute(int32_t(Attributes::DISABLE_PICKUP));
  PlayHere(eggSplatSound);
  if (engine::GameObject* decal = eggSplat.Get()) {
    decal->SetActive(true);
    decal->transform()->SetPosition(point + normal * kSplatLift);
    // The random up vector spins the decal about the normal, so splats differ. The quarter turn
    // then lays its y axis along the normal.
    decal->transform()->SetRotation(engine::Quaternion::LookRotation(normal, engine::Random::Effects().onUnitSphere()) *
                                    engine::Quaternion::Euler(90, 0, 0));
  }
  engine::Destroy(gameObject(), kSplatLife);
}

void Egg::CaptureInCup(const engine::Collision& collision) {
  EggHolder* holder = collision.gameObject ? collision.gameObject->GetComponent<EggHolder>() : nullptr;
  // A held egg is not captured, nor is one that already has a cup, so further contacts with the
  // holder do not claim a second slot.
  if (!holder || mainOccupyState() || currentEggHolder) return;
  currentEggHolderSlot = -1;
  int index = -1;
  const Vector3 cup = holder->FindNearestFreeSlotLocalPos(holder->transform()->InverseTransformPoint(transform()->position()), index);
  // The index stays negative when the holder has no free cup, and the egg is left where it landed.
  if (index < 0) return;
  currentEggHolder     = holder;
  currentEggHolderSlot = index;
  holder->AddToSlot(cup, index, this);
}

// [SECTION] The yolk

void EggYolk::Fields(engine::FieldVisitor& v) {
  SubstanceSpill::Fields(v);
  v.Visit("rigidBodies", rigidBodies);
}

void EggYolk::Awake() {
  engine::Transform* t = transform();
  spawnParent = t->parent();
  // Read before the yolk is detached: afterwards the local position would no longer be relative to
  // the parent that Step follows.
  spawnPos    = t->localPosition();
  t->SetParent(nullptr, true);
  BeginInstantSpill(1, false);
}

void EggYolk::LateUpdate() { Step(engine::Time::deltaTime()); }

// Each frame first releases, then gathers the released bodies, then holds the rest, so a body let
// go in this frame is no longer pinned.
void EggYolk::Step(float dt) {
  const int count = int(rigidBodies.size());
  if (yolkBoneDrop < count) {
    yolkBoneDropTimer += dt;
    if (yolkBoneDropTimer > kReleasePace) {
      // At most one body goes per frame. A frame of 0.25 s releases one and keeps 0.05 s, so a
      // slow frame does not drop several together.
      yolkBoneDropTimer = std::fmod(yolkBoneDropTimer, kReleasePace);
      if (engine::Rigidbody* body = rigidBodies[size_t(yolkBoneDrop)].Get()) body->SetIsKinematic(false);
      // Advances even when the reference is empty, so a missing body does not stall the ones after
      // it.
      ++yolkBoneDrop;
      if (yolkBoneDrop == count) engine::Destroy(gameObject(), kLifeAfterLast);
    }
  }
  if (engine::Transform* target = consumeTarget.Get()) {
    // The centre lies one radius up the container's own y axis, so at unit scale the gathering
    // sphere touches the container's origin.
    const Vector3 centre = target->TransformPoint(Vector3(0, kGatherRadius, 0));
    for (int i = 0; i < std::min(yolkBoneDrop, count); ++i) {
      engine::Rigidbody* body = rigidBodies[size_t(i)].Get();
      if (!body) continue;
      const Vector3 away = body->position() - centre;
      // Only bodies outside the sphere are moved, straight back to its surface: one 0.5 m away
      // ends at 0.3 m, while those inside move freely.
      if (away.magnitude() > kGatherRadius) body->SetPosition(centre + away.normalized() * kGatherRadius);
    }
  }
  if (engine::Transform* parent = spawnParent.Get()) {
    // Recomputed every frame, so the waiting bodies follow a moving parent although the yolk
    // itself is detached. Without a parent they are not repositioned.
    const Vector3 held = parent->TransformPoint(spawnPos);
    for (int i = std::max(yolkBoneDrop, 0); i < count; ++i)
      if (engine::Rigidbody* body = rigidBodies[size_t(i)].Get()) body->SetPosition(held);
  }
}

void EggYolk::OnConsumeSpill(Container* container) {
  // A null container ends the gathering.
  consumeTarget = container ? container->transform() : nullptr;
}

}  // namespace quom
