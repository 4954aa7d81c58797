// The bag, its categories and its icons.
// [SECTION] Content and saving
// [SECTION] Categories
// [SECTION] Storing
// [SECTION] Taking out
// [SECTION] Shapes
// [SECTION] Hands, menu and indicator
// [SECTION] Icons

#include "props/items/bag/Bag.h"

#include <algorithm>
#include <string>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "core/items/FingerAnimator.h"
#include "core/items/HandState.h"
#include "core/items/OccupyState.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "core/standins/SkyDirector.h"
#include "companion/body/ShoulderState.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Render.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/RoutineHost.h"
#include "props/items/bag/BagItemDetector.h"
#include "props/items/bag/BagUIMenu.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(Bag);

namespace {
constexpr float kShapeSeconds = 0.5f;  // each half of the opening, and the fullness change
std::string NameOf(const Item* item) { return item ? item->gameObject()->name() : "(none)"; }
// An item that is null or has no settings counts as NONE.
Item::Type KindOf(const Item* item) {
  return item && item->settings() ? item->settings()->itemType : Item::Type::NONE;
}
}  // namespace

// [SECTION] Content and saving

void Bag::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("smr", smr);
  v.Visit("maxItems", maxItems);
  v.Visit("storeItemSound", storeItemSound);
  v.Visit("bagUI", bagUI);
  v.Visit("bagItemDetector", bagItemDetector);
}

const std::vector<QuomProperty>& Bag::savedProperties() const {
  // Built on the first call and shared by all bags: the item's own properties, then the manifest.
  static const auto table =
      SavedPropertyTable(Item::savedProperties(), {SavedProperty("storedItemsManifest", &Bag::m_storedItemsManifest)});
  return table;
}

// Flattens the categories into the manifest before Item::Save runs, because the manifest is the
// member listed in savedProperties. Clearing it first keeps repeated saves from piling up entries.
void Bag::Save(GameDirector::QuomFile& file) {
  m_storedItemsManifest.clear();
  for (const BagItemCategory& category : storedItems())
    for (const engine::Ref<Item>& item : category.items) m_storedItemsManifest.emplace_back(item.Get());
  Item::Save(file);
}

void Bag::OnItemAwake() {
  // maxItems divides the kind count when the fullness is worked out, so it must be at least 1.
  if (maxItems < 1) maxItems = 3;
  if (BagUIMenu* menu = bagUI.Get()) {
    menu->bag = this;
    menu->Initialize();
  }
  // Every entry is tried: one that is gone does not lose the ones after it.
  std::vector<engine::Ref<QuomSessionAsset>> manifest;
  // The swap empties the member, so the loaded list is used once and the categories become the
  // only record.
  manifest.swap(m_storedItemsManifest);
  for (const engine::Ref<QuomSessionAsset>& entry : manifest) {
    Item* item = dynamic_cast<Item*>(entry.Get());
    if (!item) {
      engine::LogError("[BAG] Could not store item on load");
      continue;
    }
    // Loaded items take the same path as new ones, so the refusal rules apply again and the
    // categories are rebuilt in saved order.
    StoreItem(item);
  }
}

std::string Bag::SummaryState() {
  std::string out = "kinds " + std::to_string(CategoryCount()) + " items " + std::to_string(ItemCount());
  for (size_t i = 0; i < m_storedItems.size(); ++i)
    out += (i ? ", " : ": ") + std::string(engine::EnumName(m_storedItems[i].type)) + " " +
           std::to_string(m_storedItems[i].items.size());
  return out;
}

// [SECTION] Categories

void Bag::PruneGoneItems() {
  for (BagItemCategory& category : m_storedItems)
    std::erase_if(category.items, [](const engine::Ref<Item>& item) { return !item; });
  std::erase_if(m_storedItems, [](const BagItemCategory& category) { return category.items.empty(); });
}

const std::vector<Bag::BagItemCategory>& Bag::storedItems() {
  PruneGoneItems();
  return m_storedItems;
}

// The pointer leads into the vector, so use it at once: storing, taking out or pruning can
// invalidate it. An index out of range gives null.
Bag::BagItemCategory* Bag::CategoryAt(int32_t index) {
  PruneGoneItems();
  return index >= 0 && index < int32_t(m_storedItems.size()) ? &m_storedItems[size_t(index)] : nullptr;
}

int32_t Bag::ItemCount() {
  int32_t n = 0;
  for (const BagItemCategory& category : storedItems()) n += int32_t(category.items.size());
  return n;
}

// Searches the bags of the whole world, inactive ones included, since a bag may itself be switched
// off. It reads the lists without pruning, so the search changes no bag.
Bag* Bag::BagHolding(const Item* item) {
  engine::World* world = engine::World::Current();
  if (!item || !world) return nullptr;
  for (engine::GameObject* root : world->rootObjects())
    for (Bag* bag : root->GetComponentsInChildren<Bag>(/*includeInactive=*/true))
      for (const BagItemCategory& category : bag->m_storedItems)
        if (std::any_of(category.items.begin(), category.items.end(),
                        [item](const engine::Ref<Item>& stored) { return stored.Get() == item; }))
          return bag;
  return nullptr;
}

// [SECTION] Storing

bool Bag::CanStoreItem(const Item* item) {
  if (!item || !item->settings()) return false;
  using T = Item::Type;
  switch (item->settings()->itemType) {
    case T::TOWEL:
    case T::BAG:
    case T::PESTLE:
    case T::MORTAR:
    case T::LID:
    case T::MIXING_BOWL:
    case T::POT:
    case T::MIXING_SPOON:
    case T::KNIFE: return false;
    // Kinds not listed above are left to the item's own setting.
    default: return item->settings()->allowChangeOwner;
  }
}

void Bag::StoreItem(Item* item) {
  // Refused items, the bag itself and items on their way out are ignored without a message.
  if (!CanStoreItem(item) || item == this || item->isBeingDestroyed()) return;
  PruneGoneItems();
  // An item is in one bag at most (two records naming it leave it in the first).
  if (BagHolding(item)) return;
  if (OccupyState* holder = item->mainOccupyState()) {
    holder->AttemptDrop();
    // The drop can destroy the item or be refused. Leaving here, before anything is changed, keeps
    // a held item from being listed as stored.
    if (!engine::IsAlive(item) || item->mainOccupyState()) return;  // the holder kept it
  }
  const Item::Type kind = KindOf(item);
  auto category = std::find_if(m_storedItems.begin(), m_storedItems.end(),
                               [kind](const BagItemCategory& c) { return c.type == kind; });
  // A new kind goes to the end, so the indexes of the existing categories stay the same. The
  // iterator is replaced because inserting may move the vector.
  if (category == m_storedItems.end()) category = m_storedItems.insert(m_storedItems.end(), BagItemCategory(kind));
  if (!storeItemSound.empty())
    if (engine::AudioClipPtr clip = engine::AudioClip::Load(storeItemSound))
      if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
  category->items.emplace_back(item);
  // The item is switched off, not destroyed, so its reference stays live for saving and taking
  // out.
  item->gameObject()->SetActive(false);
  engine::Log("[BAG] stored " + NameOf(item) + " as " + std::string(engine::EnumName(kind)));
  // Fullness counts kinds, not items: with maxItems 3, five items of two kinds give 2 / 3, a
  // weight of about 67.
  StartFullnessRoutine(float(m_storedItems.size()) / float(maxItems));
}

// [SECTION] Taking out

bool Bag::CanOwnerTakeOutAnItem() const {
  if (!mainOwner()) return false;
  auto* hand = dynamic_cast<HandState*>(mainOccupyState());
  HandState* other = hand ? hand->otherHandState() : nullptr;
  return other && !other->occupied() && !other->heldItem;
}

// First half of taking out: it notes the wanted kind and, for a player outside VR, starts the
// animation on both hands. TakeOutNextItem does the actual handing over.
void Bag::TakeOutOfBag(int32_t index) {
  const std::vector<BagItemCategory>& categories = storedItems();
  if (index < 0 || index >= int32_t(categories.size())) return;
  if (!CanOwnerTakeOutAnItem() || categories[size_t(index)].items.empty()) return;
  // The kind is kept rather than the index, because categories can shift before the item is handed
  // over.
  nextItemTakeOutTarget = categories[size_t(index)].type;
  Character* owner = mainOwner();
  if (owner->characterType() != Character::Type::PLAYER) return;
  auto* player = static_cast<Player*>(owner);
  if (player->controls() == Player::ControlType::VR) {
    // In VR no animation is played, so the item is handed over at once.
    TakeOutNextItem();
    return;
  }
  auto* hand = dynamic_cast<PlayerHandState*>(mainOccupyState());
  const Player::Animation take = hand && hand->rightSide() ? Player::Animation::BAG_TAKE_OUT_RIGHT
                                                           : Player::Animation::BAG_TAKE_OUT_LEFT;
  for (PlayerHandState* h : {player->rightPlayerHandState(), player->leftPlayerHandState()})
    if (h && h->animSys()) h->animSys()->SetTargetAnimation(take);
  if (BagUIMenu* menu = bagUI.Get())
    if (GameDirector* d = GameDirector::instance.Get(); d && d->isUIMenuActive(menu)) menu->ClickExitMenu();
}

void Bag::TakeOutNextItem() {
  // Checked again because hands may have changed since the request was noted.
  if (!CanOwnerTakeOutAnItem() || !nextItemTakeOutTarget) return;
  PruneGoneItems();
  const Item::Type kind = *nextItemTakeOutTarget;
  // Cleared before the search, so one request yields at most one item, even if its kind has gone
  // meanwhile.
  nextItemTakeOutTarget.reset();
  auto category = std::find_if(m_storedItems.begin(), m_storedItems.end(),
                               [kind](const BagItemCategory& c) { return c.type == kind; });
  if (category == m_storedItems.end()) return;
  // Copied before the erase, which would destroy the stored reference. The oldest item of the kind
  // comes out first.
  engine::Ref<Item> item = category->items.front();
  category->items.erase(category->items.begin());
  if (category->items.empty()) {
    // The list is already empty here, so this only releases the icon and puts nothing back into
    // the world.
    category->OnDestroy(*this);
    m_storedItems.erase(category);
  }
  // CanOwnerTakeOutAnItem has already proved that the holder is a HandState with an opposite hand,
  // so neither pointer needs a test.
  auto*      hand  = static_cast<HandState*>(mainOccupyState());
  HandState* other = hand->otherHandState();
  // Woken and moved to the receiving hand before the grab, so it is not seized from where it lay
  // when stored.
  item->gameObject()->SetActive(true);
  if (FingerAnimator* fingers = other->fingerAnimator())
    item->transform()->SetPosition(fingers->hand()->position());
  engine::Log("[BAG] took out " + NameOf(item.Get()));
  other->GrabItemRigidBody(item.Get());
}

// Puts whatever the category still holds back into the world at the bag's position, so those items
// are not left inactive.
void Bag::BagItemCategory::OnDestroy(Bag& parentBag) {
  for (const engine::Ref<Item>& item : items) {
    if (!item) continue;
    item->transform()->SetPosition(parentBag.transform()->position());
    item->gameObject()->SetActive(true);
  }
  items.clear();
  m_icon.reset();
}

// [SECTION] Shapes

void Bag::StartFullnessRoutine(float fraction) {
  // Holds the goal at once, while the mesh eases towards it over the next half second.
  fullnessWeight = fraction * 100;
  engine::Ref<engine::SkinnedMeshRenderer> mesh = smr;
  if (!mesh) return;
  // The lambda captures nothing and takes the mesh by value: parameters are copied into the
  // coroutine, while captures would die with this temporary lambda at the first wait.
  PropsRoutineHost(this)->StartRoutine([](engine::Ref<engine::SkinnedMeshRenderer> mesh, float target) -> engine::Routine {
    const int index = mesh->sharedMesh() ? mesh->sharedMesh()->GetBlendShapeIndex("full") : -1;
    if (index < 0) co_return;
    const float start = mesh->GetBlendShapeWeight(index);
    for (float timer = 0;;) {
      timer = std::min(timer + engine::Time::deltaTime(), kShapeSeconds);
      if (timer >= kShapeSeconds) {
        // Sets the exact target, so no rounding is left from the steps.
        mesh->SetBlendShapeWeight(index, target);
        co_return;
      }
      // Doubling the timer turns 0 to 0.5 s into 0 to 1: going from 0 to 66, the weight is 33
      // after 0.25 s.
      mesh->SetBlendShapeWeight(index, start + timer * 2 * (target - start));
      co_await engine::NextFrame();
      if (!mesh) co_return;
    }
  }(mesh, fraction * 100));
}

void Bag::PlayOpenBagShapeKeyAnimation() {
  engine::Ref<engine::SkinnedMeshRenderer> mesh = smr;
  if (!mesh) return;
  PropsRoutineHost(this)->StartRoutine([](engine::Ref<engine::SkinnedMeshRenderer> mesh) -> engine::Routine {
    const int index = mesh->sharedMesh() ? mesh->sharedMesh()->GetBlendShapeIndex("open") : -1;
    if (index < 0) co_return;
    float timer = 0;
    while (timer < kShapeSeconds) {
      timer = std::min(timer + engine::Time::deltaTime(), kShapeSeconds);
      // 200 times the half second gives a weight of 100, fully open.
      mesh->SetBlendShapeWeight(index, timer * 200);
      co_await engine::NextFrame();
      if (!mesh) co_return;
    }
    // The same timer runs backwards, so the bag closes at the speed it opened. The break at zero
    // saves waiting one more frame.
    while (timer > 0) {
      timer = std::max(timer - engine::Time::deltaTime(), 0.0f);
      mesh->SetBlendShapeWeight(index, timer * 200);
      if (timer <= 0) break;
      co_await engine::NextFrame();
      if (!mesh) co_return;
    }
  }(mesh));
}

// [SECTION] Hands, menu and indicator

bool Bag::CanBePickedUp(OccupyState* occupyState) {
  if (!occupyState) return false;
  OccupyState* holder = mainOccupyState();
  // A bag nobody holds goes to whoever asks, without consulting the base class.
  if (!holder) return true;
  // The player cannot pass the bag from one hand to the other.
  Character* owner = holder->owner();
  if (owner && owner->characterType() == Character::Type::PLAYER && occupyState->owner() == owner) return false;
  return Item::CanBePickedUp(occupyState);
}

bool Bag::ShouldPickupWithRightHand(Character* source) {
  if (source && source->characterType() == Character::Type::COMPANION) {
    // A companion with an occupied shoulder takes the bag with the hand on that side; the right
    // wins if both are occupied.
    if (ShoulderState* right = source->rightShoulderState(); right && right->occupied()) return true;
    if (ShoulderState* left = source->leftShoulderState(); left && left->occupied()) return false;
  }
  return Item::ShouldPickupWithRightHand(source);
}

void Bag::OnPostPickup() { isOnShoulder = false; }

void Bag::OnPreDrop() {
  // A shoulder change still waiting for the IK pass must not be applied after the bag has been let
  // go.
  flagAttachAfterIK.reset();
  if (BagUIMenu* menu = bagUI.Get())
    if (GameDirector* d = GameDirector::instance.Get(); d && d->isUIMenuActive(menu) && d->IsAnyUIMenuActive())
      menu->ClickExitMenu();
  if (BagItemDetector* detector = bagItemDetector.Get()) detector->HideIndicator();
}

// Turns the holding hand's action into a bag action: a storable item in the other hand starts the
// put-away animation, anything else opens the menu. Only the player's own bag reacts, and not
// while a menu is open.
void Bag::OnItemLateUpdate() {
  Character* owner = mainOwner();
  if (!owner || owner != GameDirector::player.Get()) return;
  auto* player = static_cast<Player*>(owner);
  auto* hand   = dynamic_cast<PlayerHandState*>(mainOccupyState());
  if (!hand || !hand->actionState.isDown()) return;
  // A keyboard player lets go with the alternative key held: that click is a drop.
  if (player->keyboardAlt) return;
  GameDirector* director = GameDirector::instance.Get();
  if (!director || director->IsAnyUIMenuActive()) return;
  // Used up before the choice below, so one press leads to at most one bag action.
  hand->actionState.Consume();
  PlayerHandState* other = hand->otherPlayerHandState();
  if (!other) return;
  // Nothing is stored here, only the animation is set. An empty hand fails the test because null
  // is not storable, and so leads to the menu.
  if (CanStoreItem(other->heldItem.Get())) {
    const Player::Animation put = hand->rightSide() ? Player::Animation::BAG_PLACE_INSIDE_RIGHT
                                                    : Player::Animation::BAG_PLACE_INSIDE_LEFT;
    for (PlayerHandState* h : {hand, other})
      if (h->animSys()) h->animSys()->SetTargetAnimation(put);
    return;
  }
  // The other hand works the menu, as this one holds the bag.
  if (BagUIMenu* menu = bagUI.Get()) director->BeginUIInput(menu, player, other->rightSide());
}

void Bag::TurnMenuToOwner() {
  BagUIMenu*   menu   = bagUI.Get();
  OccupyState* holder = mainOccupyState();
  Character*   owner  = mainOwner();
  if (!menu || !holder || !owner || !owner->head()) return;
  engine::Transform* t = menu->transform();
  // Moved to the holding hand's side first, because the rotation below is worked out from the
  // resulting position.
  t->SetLocalPosition(Vector3(holder->rightSide() ? 0.125f : -0.125f, 0, 0));
  const bool vrPlayer = owner->characterType() == Character::Type::PLAYER &&
                        static_cast<Player*>(owner)->controls() == Player::ControlType::VR;
  // World up keeps the menu level when a VR player tilts the head; otherwise it follows the tilt
  // of the view.
  const Vector3 up = vrPlayer ? Vector3::up() : owner->head()->up();
  t->SetRotation(engine::Quaternion::LookRotation(t->position() - owner->head()->position(), up));
}

// Runs after the IK pass, so the menu and the detector work from the bag's final pose for the
// frame.
void Bag::OnItemLateUpdatePostIK() {
  Item::OnItemLateUpdatePostIK();
  if (flagAttachAfterIK) {
    // Recorded only: the bag stays where it is and no shoulder holder takes it.
    Character* owner = mainOwner();
    if (owner && owner->characterType() == Character::Type::COMPANION) isOnShoulder = *flagAttachAfterIK;
    // Cleared whoever the owner is, so a request is never carried over to a later owner.
    flagAttachAfterIK.reset();
  }
  TurnMenuToOwner();
  if (BagItemDetector* detector = bagItemDetector.Get()) detector->UpdateDetectItem();
}

// [SECTION] Icons

void Bag::BagItemCategory::RenderIcon(engine::RenderTexture& renderTexture) {
  // Dropped first, so a failed render leaves no icon rather than an outdated one.
  m_icon.reset();
  Item*         item     = items.empty() ? nullptr : items.front().Get();
  GameDirector* director = GameDirector::instance.Get();
  engine::Camera* camera = director ? director->utilityCamera.Get() : nullptr;
  if (!item || !camera) {
    engine::LogError("[BAG] No icon for " + std::string(engine::EnumName(type)) + ": " +
                     (item ? "the director has no utility camera" : "the category is empty"));
    return;
  }
  camera->gameObject()->SetActive(true);
  camera->m_cullingMask = uint32_t(Instance::itemsMask);
  camera->m_fieldOfView = 40;
  // The item poses far above the world and comes back where it lay inside the bag.
  const Vector3            homePos = item->transform()->position();
  const engine::Quaternion homeRot = item->transform()->rotation();
  item->gameObject()->SetActive(true);
  item->transform()->SetPosition(Vector3(0, 1000, 0));
  SkyDirector* sky = director->skyDirector.Get();
  // A fixed phase and light angle make icons look alike at any time of day.
  if (sky) sky->OverrideDayNightCycleLighting(sky->defaultDayNightPhase(), engine::Quaternion::Euler(45, 45, 0));
  const engine::Bounds bounds = Tools::CalculateCenterAndBoundingHeight(item->gameObject(), 0.05f);
  // The settings can be read without a test, since CanStoreItem refuses items that have none.
  item->transform()->SetRotation(engine::Quaternion::Euler(item->settings()->iconEulerAngles));
  // The distance grows with the item: extents of 0.1 on each axis have a magnitude of about 0.17,
  // so the camera stands about 0.35 back.
  camera->transform()->SetPosition(bounds.center - Vector3::forward() * 2 * bounds.extents.magnitude());
  camera->transform()->SetRotation(
      engine::Quaternion::LookRotation(item->transform()->position() - camera->transform()->position(), Vector3::up()));

  std::shared_ptr<engine::RenderTexture> previousTarget = camera->targetTexture;
  engine::RenderTexture* previousActive = engine::RenderTexture::active();
  // The camera draws into the caller's texture for this one render only.
  camera->targetTexture = std::shared_ptr<engine::RenderTexture>(&renderTexture, [](engine::RenderTexture*) {});
  engine::RenderTexture::SetActive(&renderTexture);
  camera->Render();
  auto picture = std::make_shared<engine::Texture2D>(renderTexture.width(), renderTexture.height(),
                                                     engine::TextureFormat::RGBA32, /*mipChain=*/false, /*linear=*/true);
  picture->name = "BagIcon " + std::string(engine::EnumName(type));
  // The read names no source, so it must come while renderTexture is still the active one. If it
  // fails, the icon stays empty.
  if (engine::ReadPixels(*picture, engine::PixelRect{0, 0, renderTexture.width(), renderTexture.height()})) {
    picture->Apply(false);
    m_icon = picture;
  }
  engine::RenderTexture::SetActive(previousActive);
  camera->targetTexture = previousTarget;

  if (sky) sky->RestoreDayNightCycleLighting();
  camera->gameObject()->SetActive(false);
  // The item goes back to its stored state, inactive and in its old pose.
  item->transform()->SetPositionAndRotation(homePos, homeRot);
  item->gameObject()->SetActive(false);
}

}  // namespace quom
