#pragma once
// What a companion is doing, in one line for the end of a run.

#include <string>

namespace quom {

class Companion;

// "[Behaviours] summary <session name>: behaviour <NAME>, queue <n> "<front root>", in progress
// "<name>"|none, at <x> <y> <z>, nearby items <n> characters <m>, path corners <n>, searches <s>
// (no path <f>), on mesh yes|no" (an empty queue names no root; the path is her latest one).
std::string BehavioursSummary(Companion& companion);

}  // namespace quom
