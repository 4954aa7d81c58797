#pragma once
// Timed events inside an animation, fired once per pass of that animation.
//
// An event array is often shared: the companion animation table is one static table for every
// companion. Each Context therefore keeps its own record of what fired in the current pass;
// the event's accumID is only written for inspection and never decides anything, so two
// companions playing the same animation never suppress or repeat each other's events.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace quom {

template <class T>
class AnimationEvent {
public:
  class Context;

  AnimationEvent(float fireTime, int32_t name, T param)
      : fireTimeNormalized(fireTime), nameID(name), parameter(std::move(param)) {}

  float   fireTimeNormalized = 0;  // 0 start .. 1 end of one pass
  int32_t nameID             = 0;  // what the event means (an enum value of the user)
  // Pass number of the last firing by whichever context fired it last (inspection only).
  mutable int32_t accumID = 0;
  T               parameter{};
};

template <class T>
class AnimationEvent<T>::Context {
public:
  using Event                 = AnimationEvent<T>;
  using Events                = std::vector<Event>;
  using AnimationEventHandler = std::function<void(const Event&)>;

  explicit Context(AnimationEventHandler handler = {}) : animEventHandler(std::move(handler)) {}

  int32_t               currentAnimAccumID = 1;  // current pass number
  int32_t               loopCounter        = 0;  // whole loops seen of the current looping animation
  AnimationEventHandler animEventHandler;

  // The owner's current animation changed: every event may fire again.
  void ResetCounters() {
    AdvancePass(loopCounter + 1);
    loopCounter = 0;
  }

  // Once per animation step with the current animation's events (nullptr: none), whether it
  // loops, and its normalized time (past 1 for a looping one: 2.3 is 30% into the third pass).
  void UpdateAnimationEvents(const Events* animationEvents, bool animationLoops, float normalizedTime) {
    if (!animationEvents) return;
    if (!std::isfinite(normalizedTime)) return;  // nothing sensible to fire at
    if (animationLoops) {
      // Clamp before the cast: a wild time must not overflow the integer.
      const float   clamped = std::fmax(std::fmin(normalizedTime, 2.0e9f), -2.0e9f);
      const int32_t loops   = static_cast<int32_t>(clamped);  // toward zero
      if (loops != loopCounter) {
        loopCounter = loops;
        FireAnimationEventsFor(animationEvents, 1.0f);  // catch-up for the pass that just ended
        AdvancePass(1);
      }
      normalizedTime = std::fmod(normalizedTime, 1.0f);  // keeps the sign of a negative time
    }
    FireAnimationEventsFor(animationEvents, normalizedTime);
  }

  // Fires, in array order, the events of this pass due at normalizedTime that have not fired
  // in it yet. The array may grow from inside the handler; its length is read each time.
  void FireAnimationEventsFor(const Events* animationEvents, float normalizedTime) {
    if (!animationEvents) return;
    for (size_t i = 0; i < animationEvents->size(); ++i) {
      const Event& e = (*animationEvents)[i];
      if (e.fireTimeNormalized > normalizedTime) continue;
      if (FiredThisPass(animationEvents, i)) continue;
      m_fired.push_back({animationEvents, i});
      e.accumID = currentAnimAccumID;
      if (animEventHandler) animEventHandler((*animationEvents)[i]);
    }
  }

  // Whether the event at index of that array already fired in the current pass.
  bool FiredThisPass(const Events* animationEvents, size_t index) const {
    for (const Mark& m : m_fired)
      if (m.events == animationEvents && m.index == index) return true;
    return false;
  }

private:
  // A mark only ever holds the current pass number, so a new pass simply forgets them all.
  struct Mark {
    const Events* events;
    size_t        index;
  };

  void AdvancePass(int32_t by) {
    currentAnimAccumID += by;
    m_fired.clear();  // keeps its capacity: no allocation per pass
  }

  std::vector<Mark> m_fired;
};

// The two parameter kinds the game uses: a float list (animation tables) and a callback
// (one-off animation tasks).
using FloatAnimationEvent    = AnimationEvent<std::vector<float>>;
using CallbackAnimationEvent = AnimationEvent<std::function<void()>>;

extern template class AnimationEvent<std::vector<float>>;
extern template class AnimationEvent<std::function<void()>>;

}  // namespace quom
