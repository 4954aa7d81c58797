#pragma once
// Her own body parts against her own view box, hair spheres and palm triggers.

namespace quom {

class Companion;
class Marionel;

// Takes the pairs of her body colliders with her view trigger and her hair trigger spheres out
// of the physics (per-pair ignores). Her trigger handlers drop her own parts anyway (the view
// drops her own body-part and hair items, parts without an item reach nobody, the hair and the
// parts only listen for water), so the pairs cost narrow-phase work every step for nothing.
// Her palms take only the items she reaches for, so their pairs with her parts and her hair go
// too. Her proximity trigger keeps meeting her parts: the nearby bookkeeping counts them.
void IgnoreOwnTriggerPairs(Companion& her, Marionel& body);

}  // namespace quom
