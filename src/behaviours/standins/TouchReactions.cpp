/*
 * Answers touches on her head, face, feet and tummy: each attempt raises its own counter, goes
 * through one logging helper and returns whether the touch is taken, with no animation or task
 * started here.
 */
#include "behaviours/standins/TouchReactions.h"

#include <string>

#include "companion/Companion.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace quom {

namespace {
// The first touch a stand-in is asked about: one line.
void SayOnce(bool& logged, const char* reaction, Companion& her, Item* source) {
  // The flag belongs to the calling behaviour, so the three poke kinds share one line: once a face
  // poke is logged, a foot poke only counts.
  if (logged) return;
  logged = true;
  engine::Log(std::string("[Behaviour stand-in] no ") + reaction + " reaction yet; the touch of " +
              her.gameObject()->name() + " by " + (source ? source->gameObject()->name() : std::string("nothing")) +
              " starts nothing");
}
}  // namespace

bool HeadpatBehavior::AttemptBeginHeadpat(Item* source) {
  ++attempts;
  SayOnce(m_logged, "headpat", self, source);
  return false;
}

bool PokeBehavior::AttemptFacePoke(Item* source) {
  ++facePokeAttempts;
  SayOnce(m_logged, "poke", self, source);
  return false;
}

bool PokeBehavior::AttemptFootPoke(Item* source) {
  ++footPokeAttempts;
  SayOnce(m_logged, "poke", self, source);
  return false;
}

bool PokeBehavior::AttemptTummyPoke(Item* source) {
  ++tummyPokeAttempts;
  SayOnce(m_logged, "poke", self, source);
  return accept;
}

}  // namespace quom
