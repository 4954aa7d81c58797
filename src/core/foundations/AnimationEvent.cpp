/*
 * Compiles both instantiations once, here, matching the header's extern template declarations.
 */
#include "core/foundations/AnimationEvent.h"

namespace quom {

template class AnimationEvent<std::vector<float>>;
template class AnimationEvent<std::function<void()>>;

}  // namespace quom
