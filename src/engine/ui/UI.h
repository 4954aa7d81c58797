#pragma once
// The UI toolkit's public face: canvases, rect transforms, images and texts (CJK through a
// glyph atlas), buttons, toggles, sliders, input fields, scroll views, automatic layout,
// pointer events with the canvas ray caster, and the immediate-mode GUI for tool panels.

#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIMesh.h"
