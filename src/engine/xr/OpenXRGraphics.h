#pragma once
// Inside engine/xr: the session's graphics binding, made in a file of its own so the window
// system's headers (and their macros) stay there.

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "engine/render/Graphics.h"

namespace engine {

// A structure of the API with its type set and the rest zero (the API's way to start one).
template <class T>
T XrStruct(XrStructureType type) {
  T v{};
  v.type = type;
  return v;
}


// Creates the session with the binding of the given context: GLX through XR_KHR_opengl_enable,
// EGL through XR_MNDX_egl_enable; Api::NONE makes a session without graphics (XR_MND_headless).
XrResult CreateSessionForContext(XrInstance instance, XrSystemId system, const Graphics::NativeContext& context,
                                 XrSession* outSession);

}  // namespace engine
