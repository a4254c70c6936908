// Full screen without help from the window manager, for X11 (see sdl_x11.h).
#include "host/sdl_x11.h"

#if PC_WITH_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#endif

namespace pc {

#if PC_WITH_X11
namespace {

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

bool x11_of(SDL_Window* w, X11Window* out) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    out->display = info.info.x11.display;
    out->window = info.info.x11.window;
    return out->display != nullptr;
}

// Requests about windows that may be gone (a window manager's check window) must not end the
// program through Xlib's default error handler.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

class ErrorsIgnored {
  public:
    explicit ErrorsIgnored(Display* d) : d_(d) {
        XSync(d_, False);
        old_ = XSetErrorHandler(ignore_errors);
    }
    ~ErrorsIgnored() {
        XSync(d_, False);
        XSetErrorHandler(old_);
    }
    ErrorsIgnored(const ErrorsIgnored&) = delete;
    ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

  private:
    Display* d_;
    int (*old_)(Display*, XErrorEvent*) = nullptr;
};

// The window property `name` as a list of 32-bit items (atoms or windows).
bool property_items(Display* d, Window w, const char* name, Atom type, unsigned long* items,
                    unsigned long max, unsigned long* count) {
    Atom prop = XInternAtom(d, name, True);
    if (prop == None) return false;
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &n, &after, &data) !=
            Success ||
        !data) {
        return false;
    }
    bool ok = actual == type && format == 32;
    *count = 0;
    if (ok) {
        const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < n && i < max; ++i) items[(*count)++] = v[i];
    }
    XFree(data);
    return ok;
}

Window parent_of(Display* d, Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    return parent;
}

// Unmaps the window and waits (up to half a second) until a window manager has given it back
// to the root window, as it does when a client withdraws its window.
void withdraw(Display* d, Window w) {
    Window root = DefaultRootWindow(d);
    XUnmapWindow(d, w);
    XSync(d, False);
    for (int i = 0; i < 100 && parent_of(d, w) != root; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        XSync(d, False);
    }
}

void set_override_redirect(Display* d, Window w, bool on) {
    XSetWindowAttributes a{};
    a.override_redirect = on ? True : False;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
}

}  // namespace

bool x11_needs_own_fullscreen(SDL_Window* window) {
    X11Window x;
    if (!x11_of(window, &x)) return false;
    Display* d = x.display;
    ErrorsIgnored guard(d);
    Window root = DefaultRootWindow(d);
    // An EWMH window manager names its check window on the root and on the window itself.
    unsigned long check[1], again[1], n = 0, m = 0;
    if (!property_items(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, check, 1, &n) || n != 1 ||
        !property_items(d, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, again, 1, &m) ||
        m != 1 || again[0] != check[0]) {
        return true;
    }
    Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", True);
    if (full == None) return true;
    static unsigned long supported[1024];
    unsigned long count = 0;
    if (!property_items(d, root, "_NET_SUPPORTED", XA_ATOM, supported, 1024, &count)) return true;
    for (unsigned long i = 0; i < count; ++i)
        if (supported[i] == full) return false;
    return true;
}

bool x11_enter_fullscreen(SDL_Window* window, const SDL_Rect& r) {
    X11Window x;
    if (!x11_of(window, &x)) return false;
    Display* d = x.display;
    ErrorsIgnored guard(d);
    withdraw(d, x.window);
    set_override_redirect(d, x.window, true);
    XMoveResizeWindow(d, x.window, r.x, r.y, static_cast<unsigned>(r.w),
                      static_cast<unsigned>(r.h));
    XMapRaised(d, x.window);
    XSync(d, False);
    // Once more now that it is mapped: SDL may have moved it back while it was withdrawn.
    XMoveResizeWindow(d, x.window, r.x, r.y, static_cast<unsigned>(r.w),
                      static_cast<unsigned>(r.h));
    XSync(d, False);
    // Nobody gives an unmanaged window the keyboard: take it.
    XSetInputFocus(d, x.window, RevertToPointerRoot, CurrentTime);
    return true;
}

void x11_keep_fullscreen(SDL_Window* window, const SDL_Rect& r) {
    X11Window x;
    if (!x11_of(window, &x)) return;
    ErrorsIgnored guard(x.display);
    XMoveResizeWindow(x.display, x.window, r.x, r.y, static_cast<unsigned>(r.w),
                      static_cast<unsigned>(r.h));
    XRaiseWindow(x.display, x.window);
}

void x11_leave_fullscreen(SDL_Window* window, const SDL_Rect& r) {
    X11Window x;
    if (!x11_of(window, &x)) return;
    Display* d = x.display;
    ErrorsIgnored guard(d);
    XUnmapWindow(d, x.window);
    XSync(d, False);
    set_override_redirect(d, x.window, false);
    XMoveResizeWindow(d, x.window, r.x, r.y, static_cast<unsigned>(r.w),
                      static_cast<unsigned>(r.h));
    XMapRaised(d, x.window);
    XSync(d, False);
    XSetInputFocus(d, x.window, RevertToPointerRoot, CurrentTime);
}

unsigned long x11_open_child_window(SDL_Window* window) {
    X11Window x;
    if (!x11_of(window, &x)) return 0;
    XWindowAttributes a;
    if (!XGetWindowAttributes(x.display, x.window, &a)) return 0;
    int screen = DefaultScreen(x.display);
    Window child =
        XCreateSimpleWindow(x.display, x.window, 0, 0, a.width, a.height, 0,
                            BlackPixel(x.display, screen), BlackPixel(x.display, screen));
    XMapRaised(x.display, child);
    XSync(x.display, False);
    {
        // The parent may not have the focus (another window has it): then the keys go where
        // the user sends them.
        ErrorsIgnored quiet(x.display);
        Window focus;
        int revert;
        XGetInputFocus(x.display, &focus, &revert);
        if (focus == x.window) XSetInputFocus(x.display, child, RevertToParent, CurrentTime);
    }
    return child;
}

void x11_close_child_window(SDL_Window* window, unsigned long child) {
    X11Window x;
    if (child == 0 || !x11_of(window, &x)) return;
    ErrorsIgnored quiet(x.display);
    Window focus;
    int revert;
    XGetInputFocus(x.display, &focus, &revert);
    XDestroyWindow(x.display, child);
    if (focus == child) XSetInputFocus(x.display, x.window, RevertToParent, CurrentTime);
}

#else

bool x11_needs_own_fullscreen(SDL_Window*) {
    return false;
}
bool x11_enter_fullscreen(SDL_Window*, const SDL_Rect&) {
    return false;
}
void x11_keep_fullscreen(SDL_Window*, const SDL_Rect&) {}
void x11_leave_fullscreen(SDL_Window*, const SDL_Rect&) {}
unsigned long x11_open_child_window(SDL_Window*) {
    return 0;
}
void x11_close_child_window(SDL_Window*, unsigned long) {}

#endif

}  // namespace pc
