// The session's graphics binding: the game's GL context as the window system made it.
#include <EGL/egl.h>
#include <GL/glx.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_PLATFORM_EGL
#include "engine/xr/OpenXRGraphics.h"

namespace engine {

// Turns the engine's record of its GL context into an OpenXR session. The context's api picks one
// binding structure, which is filled from the record and hung on the create info; the result code
// goes back unchanged, so the caller words the failure.
XrResult CreateSessionForContext(XrInstance instance, XrSystemId system, const Graphics::NativeContext& context,
                                 XrSession* outSession) {
  XrSessionCreateInfo info = XrStruct<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
  info.systemId = system;
  XrGraphicsBindingOpenGLXlibKHR xlib = XrStruct<XrGraphicsBindingOpenGLXlibKHR>(XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR);
  XrGraphicsBindingEGLMNDX       egl = XrStruct<XrGraphicsBindingEGLMNDX>(XR_TYPE_GRAPHICS_BINDING_EGL_MNDX);
  switch (context.api) {
    case Graphics::NativeContext::Api::GLX:
      xlib.xDisplay    = static_cast<Display*>(context.display);
      xlib.visualid    = context.visualId;
      xlib.glxFBConfig = static_cast<GLXFBConfig>(context.config);
      xlib.glxDrawable = GLXDrawable(context.drawable);
      xlib.glxContext  = static_cast<GLXContext>(context.context);
      // The chain holds a bare pointer, so both bindings are locals of the whole function rather
      // than of their case: they must outlive the switch until xrCreateSession reads them.
      info.next        = &xlib;
      break;
    case Graphics::NativeContext::Api::EGL:
      egl.getProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(context.getProcAddress);
      egl.display        = static_cast<EGLDisplay>(context.display);
      egl.config         = static_cast<EGLConfig>(context.config);
      egl.context        = static_cast<EGLContext>(context.context);
      info.next          = &egl;
      break;
    // next stays null, so the runtime sees no graphics binding.
    case Graphics::NativeContext::Api::NONE: break;
  }
  return xrCreateSession(instance, &info, outSession);
}

}  // namespace engine
