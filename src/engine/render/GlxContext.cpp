// The GLX handles of the window's context, apart from the rest of the module: the X headers'
// macros (None, Bool, Status ...) stay in this file.
#include <epoxy/glx.h>

#include "engine/render/GLPrivate.h"

namespace engine::gl {

bool CurrentGlxContext(Graphics::NativeContext& n) {
  GLXContext ctx = glXGetCurrentContext();
  Display*   dpy = glXGetCurrentDisplay();
  if (!ctx || !dpy) return false;
  int id = 0, screen = 0;
  glXQueryContext(dpy, ctx, GLX_FBCONFIG_ID, &id);
  glXQueryContext(dpy, ctx, GLX_SCREEN, &screen);
  const int attribs[] = {GLX_FBCONFIG_ID, id, None};
  int count = 0;
  if (GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, attribs, &count)) {
    if (count > 0) {
      n.config = configs[0];
      int visual = 0;
      glXGetFBConfigAttrib(dpy, configs[0], GLX_VISUAL_ID, &visual);
      n.visualId = uint32_t(visual);
    }
    XFree(configs);
  }
  n.api      = Graphics::NativeContext::Api::GLX;
  n.display  = dpy;
  n.context  = ctx;
  n.drawable = uintptr_t(glXGetCurrentDrawable());
  return true;
}

}  // namespace engine::gl
