#pragma once
// The bag swallows other items: a stored item is dropped from its holder, hidden, and filed
// under a category of its kind; the bag's menu pages through the categories (icon and count)
// and hands the first item of one to the owner's free hand. Stored items stay scene objects of
// their own (inactive) and keep their own save records; the bag saves their names.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/items/Item.h"
#include "engine/core/Object.h"

namespace engine {
class RenderTexture;
class SkinnedMeshRenderer;
class Texture2D;
}  // namespace engine

namespace quom {

class BagItemDetector;
class BagUIMenu;

class Bag : public Item {
public:
  // The items of one kind, in storage order; the first goes out first.
  class BagItemCategory {
  public:
    explicit BagItemCategory(Item::Type kind) : type(kind) {}
    Item::Type                     type;
    std::vector<engine::Ref<Item>> items;

    // Rendered on demand from the first item by the menu; none until then.
    const std::shared_ptr<engine::Texture2D>& icon() const { return m_icon; }
    // Renders the first item with the director's utility camera into renderTexture and keeps
    // the read-back as the icon. Nothing (logged) without a camera or an item.
    void RenderIcon(engine::RenderTexture& renderTexture);
    // The category goes: items still in it come out at the bag, the icon is dropped.
    void OnDestroy(Bag& parentBag);

  private:
    std::shared_ptr<engine::Texture2D> m_icon;
  };

  // [Content]
  engine::Ref<engine::SkinnedMeshRenderer> smr;   // the bag's mesh: blend shapes "open" and "full"
  int32_t                                  maxItems = 3;  // categories that make the bag look full; no limit
  std::string                              storeItemSound;  // clip played as an item goes in; "" silent
  engine::Ref<BagUIMenu>                   bagUI;           // the bag's menu, a child of the bag
  engine::Ref<BagItemDetector>             bagItemDetector; // the store-target indicator at the opening

  // [Saved] the stored items, written just before a save, read and cleared at creation.
  std::vector<engine::Ref<QuomSessionAsset>> m_storedItemsManifest;

  // [Run time]
  std::optional<bool> flagAttachAfterIK;  // a companion's wear request (true: right shoulder)
  bool                isOnShoulder = false;
  // The kind whose first item the next take-out hands over (kept by kind: the category may go).
  std::optional<Item::Type> nextItemTakeOutTarget;
  // The "full" shape's latest target weight: categories / maxItems x 100, beyond 100 when the
  // bag holds more kinds than maxItems (the renderer draws at most 100).
  float fullnessWeight = 0;

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  // The categories in creation order (items destroyed meanwhile are left out first).
  const std::vector<BagItemCategory>& storedItems();
  int32_t CategoryCount() { return int32_t(storedItems().size()); }
  // The category at index (after the pruning), or none.
  BagItemCategory* CategoryAt(int32_t index);
  int32_t ItemCount();
  // The bag that holds the item, or none.
  static Bag* BagHolding(const Item* item);

  // Whether any bag takes the item: not none, not of the kinds a bag never holds, and of a kind
  // whose settings allow a change of owner. Reads nothing of the bag.
  static bool CanStoreItem(const Item* item);
  // Drops the item from its holder, hides it and files it under its kind. Refused, already in
  // a bag or this bag itself: nothing happens.
  void StoreItem(Item* item);
  // Chooses the category at index for the next take-out (the menu's entries call it).
  void TakeOutOfBag(int32_t index);
  // Hands the first item of the chosen category to the owner's free hand.
  void TakeOutNextItem();
  // The bag hangs in a hand and the owner's other hand is free.
  bool CanOwnerTakeOutAnItem() const;
  // About 0.5 s open, then 0.5 s closing.
  void PlayOpenBagShapeKeyAnimation();
  // A companion asks to wear the bag (true: right shoulder). Recorded, consumed after the next
  // post-IK update; the bag itself stays where it is.
  void FlagWearOnCompanionShoulder(bool rightShoulder) { flagAttachAfterIK = rightShoulder; }

  // "kinds <k> items <n>: <KIND> <count>, ..." in category order.
  std::string SummaryState();

  // [Item operations]
  void Save(GameDirector::QuomFile& file) override;
  void OnItemAwake() override;
  void OnItemLateUpdate() override;
  void OnItemLateUpdatePostIK() override;
  void OnPostPickup() override;
  void OnPreDrop() override;
  bool CanBePickedUp(OccupyState* occupyState) override;
  bool ShouldPickupWithRightHand(Character* source) override;

private:
  void PruneGoneItems();
  void StartFullnessRoutine(float fraction);
  void TurnMenuToOwner();

  std::vector<BagItemCategory> m_storedItems;
};

}  // namespace quom
