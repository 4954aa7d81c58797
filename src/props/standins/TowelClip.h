#pragma once
// Stand-in for the world's towel clip until the world is built: a wall clip with a trigger on the
// region layer that a towel let go next to it hangs on, and that saves which towel hangs on it.
// What it fakes: nothing beyond racking; the world's clips also hand out new towels, which this
// one does not (said in the log when it racks one).

#include <string>
#include <vector>

#include "core/director/QuomSessionAsset.h"

namespace quom {

class Towel;

class TowelClip : public QuomSessionAsset {
public:
  engine::Ref<Towel>            activeTowel;       // hanging on the clip, or none
  engine::Ref<QuomSessionAsset> activeTowelAsset;  // saved: the towel object on it

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;
  // A load gives back the saved towel: it hangs on the clip again; the scene's own towel hangs
  // at the first frame, once every object of the scene is made and awake.
  void OnAwake() override;
  void Start() override;

  // Drops a held towel from its holder, puts it at the clip's pose, records it and tells the
  // towel. None does nothing.
  void RackTowel(Towel* towel);
  bool occupied() const;

  // "holds <towel>" or "free".
  std::string SummaryState() const;

private:
  void RackSavedTowel();
  bool m_started = false;
};

}  // namespace quom
