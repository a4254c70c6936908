// Full screen without help from the window manager, for X11 (see sdl_x11.h).
#include "host/sdl_x11.h"

#if PC_WITH_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Only one client may have the desktop's windows shown at its word: a window manager.
bool g_redirect_refused = false;
int note_redirect_refused(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) g_redirect_refused = true;
    return 0;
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

// Where the window's own top-left corner is on the screen.
bool position_of(Display* d, Window w, int* x, int* y) {
    Window child = 0;
    return XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child) != 0;
}

bool frame_property(Display* d, Window w, FrameExtents* out) {
    unsigned long v[4], n = 0;
    if (!property_items(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL, v, 4, &n) || n != 4) return false;
    *out = FrameExtents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                        static_cast<int>(v[3])};
    return true;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Waits up to `ms` milliseconds, in steps of 5, for `ready`.
template <typename F>
bool wait_for(Display* d, int ms, F ready) {
    for (int i = 0; i <= ms / 5; ++i) {
        XSync(d, False);
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void set_override_redirect(Display* d, Window w, bool on) {
    XSetWindowAttributes a{};
    a.override_redirect = on ? True : False;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
}

}  // namespace

bool x11_requested_frame(SDL_Window* window, FrameExtents* out) {
    X11Window x;
    if (!x11_of(window, &x)) return false;
    Display* d = x.display;
    ErrorsIgnored guard(d);
    Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", True);
    if (request == None) return false;
    static unsigned long supported[1024];
    unsigned long count = 0;
    Window root = DefaultRootWindow(d);
    if (!property_items(d, root, "_NET_SUPPORTED", XA_ATOM, supported, 1024, &count)) return false;
    bool asked = false;
    for (unsigned long i = 0; i < count; ++i) asked = asked || supported[i] == request;
    if (!asked) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = x.window;
    e.xclient.message_type = request;
    e.xclient.format = 32;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    return wait_for(d, 200, [&] { return frame_property(d, x.window, out); });
}

bool x11_frame(SDL_Window* window, FrameExtents* out) {
    X11Window x;
    if (!x11_of(window, &x)) return false;
    Display* d = x.display;
    ErrorsIgnored guard(d);
    wait_for(d, 500, [&] { return viewable(d, x.window); });
    if (frame_property(d, x.window, out)) return true;
    // The window manager's frame: the window's ancestor just below the root.
    Window root = DefaultRootWindow(d), top = x.window;
    for (Window p = parent_of(d, top); p != 0 && p != root; p = parent_of(d, top)) top = p;
    *out = FrameExtents{};
    if (top == x.window) return true;
    Window r = 0;
    int fx = 0, fy = 0, cx = 0, cy = 0;
    unsigned fw = 0, fh = 0, fb = 0, cw = 0, ch = 0, cb = 0, depth = 0;
    if (!XGetGeometry(d, top, &r, &fx, &fy, &fw, &fh, &fb, &depth) ||
        !XGetGeometry(d, x.window, &r, &cx, &cy, &cw, &ch, &cb, &depth) ||
        !position_of(d, x.window, &cx, &cy)) {
        return true;
    }
    out->left = cx - fx;
    out->top = cy - fy;
    out->right = fx + static_cast<int>(fw + 2 * fb) - (cx + static_cast<int>(cw));
    out->bottom = fy + static_cast<int>(fh + 2 * fb) - (cy + static_cast<int>(ch));
    return true;
}

bool x11_place(SDL_Window* window, int want_x, int want_y) {
    X11Window x;
    if (!x11_of(window, &x)) return false;
    FrameExtents f;
    x11_frame(window, &f);
    Display* d = x.display;
    ErrorsIgnored guard(d);
    // Window managers take a move for the frame's corner (as ICCCM's default gravity has it)
    // or, some, for the window's own: moved, looked at, and moved by what is left over.
    int ask_x = want_x - f.left, ask_y = want_y - f.top;
    for (int round = 0; round < 3; ++round) {
        int at_x = 0, at_y = 0;
        if (!position_of(d, x.window, &at_x, &at_y)) return false;
        if (at_x == want_x && at_y == want_y) return true;
        if (round > 0) {
            ask_x += want_x - at_x;
            ask_y += want_y - at_y;
        }
        XMoveWindow(d, x.window, ask_x, ask_y);
        wait_for(d, 300, [&] {
            int nx = 0, ny = 0;
            return position_of(d, x.window, &nx, &ny) && (nx != at_x || ny != at_y);
        });
    }
    int at_x = 0, at_y = 0;
    return position_of(d, x.window, &at_x, &at_y) && at_x == want_x && at_y == want_y;
}

bool x11_set_minimum_size(SDL_Window* window, int w, int h) {
    X11Window x;
    if (!x11_of(window, &x)) return false;
    Display* d = x.display;
    ErrorsIgnored guard(d);
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return false;
    long supplied = 0;
    XGetWMNormalHints(d, x.window, hints, &supplied);
    hints->flags |= PMinSize;
    hints->min_width = w;
    hints->min_height = h;
    XSetWMNormalHints(d, x.window, hints);
    XFree(hints);
    return true;
}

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

// Watches the display, on a connection of its own, for the top-level window of class `wm_class`
// and puts it inside `parent`, centred, with the keyboard focus; keeps it centred when it
// changes size. The window is taken as soon as it has its class, before it is shown: it never
// shows on the desktop, and a window manager never frames it. Ends when told (a byte on the
// stop pipe).
class X11Adopter::Watch {
  public:
    Watch(Window parent, std::string wm_class) : parent_(parent), class_(std::move(wm_class)) {}
    bool start() {
        d_ = XOpenDisplay(nullptr);
        if (!d_ || ::pipe2(stop_, O_CLOEXEC) != 0) return false;
        // Without a window manager the desktop's windows are shown at this one's word until ours
        // is taken (the other programs' as they ask), so ours is shown only inside. With one
        // (it has that word) ours is taken when it gets its class, before it is shown.
        g_redirect_refused = false;
        int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(note_redirect_refused);
        XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask | SubstructureRedirectMask);
        XSync(d_, False);
        XSetErrorHandler(old);
        redirect_ = !g_redirect_refused;
        if (!redirect_) XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
        // When the window manager gives the host's window the focus, it goes on inside.
        XSelectInput(d_, parent_, FocusChangeMask);
        XSync(d_, False);
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~Watch() {
        if (thread_.joinable()) {
            char b = 1;
            (void)::write(stop_[1], &b, 1);
            thread_.join();
        }
        for (int fd : stop_)
            if (fd >= 0) ::close(fd);
        if (d_) XCloseDisplay(d_);
    }

  private:
    bool is_ours(Window w) {
        XClassHint hint{};
        if (!XGetClassHint(d_, w, &hint)) return false;
        bool ours = hint.res_name && class_ == hint.res_name;
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return ours;
    }
    // The window itself, or inside a window manager's frame.
    Window find(Window w) {
        if (is_ours(w)) return w;
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d_, w, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; ++i)
                if (is_ours(children[i])) found = children[i];
            if (children) XFree(children);
        }
        return found;
    }
    void centre() {
        XWindowAttributes outer, inner;
        if (!XGetWindowAttributes(d_, parent_, &outer) || !XGetWindowAttributes(d_, taken_, &inner))
            return;
        int x = std::max(0, (outer.width - inner.width) / 2);
        int y = std::max(0, (outer.height - inner.height) / 2);
        if (x != inner.x || y != inner.y) XMoveWindow(d_, taken_, x, y);
    }
    // Puts the window inside the host's: before it is shown, it is shown there when its program
    // maps it; shown already (its class came late, or it was mapped before this took it), it is
    // taken from the desktop and shown there.
    void take(Window w) {
        XWindowAttributes a;
        const bool shown = XGetWindowAttributes(d_, w, &a) && a.map_state != IsUnmapped;
        taken_ = w;
        if (redirect_) {
            XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
            redirect_ = false;
        }
        // A window manager lets go of it first (else it would unmap it when it sees it leave its
        // frame).
        if (parent_of(d_, taken_) != DefaultRootWindow(d_)) withdraw(d_, taken_);
        XSelectInput(d_, taken_, StructureNotifyMask);
        XReparentWindow(d_, taken_, parent_, 0, 0);
        if (shown) XMapRaised(d_, taken_);
        centre();
        XSync(d_, False);
        if (shown) XSetInputFocus(d_, taken_, RevertToParent, CurrentTime);
    }
    void run() {
        int (*old)(Display*, XErrorEvent*) = XSetErrorHandler(ignore_errors);
        for (;;) {
            while (XPending(d_)) {
                XEvent ev;
                XNextEvent(d_, &ev);
                if (ev.type == MapRequest) {
                    const Window w = ev.xmaprequest.window;
                    if (!taken_ && is_ours(w)) {
                        take(w);
                        XMapRaised(d_, w);
                        XSetInputFocus(d_, w, RevertToParent, CurrentTime);
                    } else {
                        XMapWindow(d_, w);
                    }
                } else if (ev.type == ConfigureRequest) {
                    const XConfigureRequestEvent& r = ev.xconfigurerequest;
                    XWindowChanges c{r.x,     r.y,     r.width, r.height, r.border_width,
                                     r.above, r.detail};
                    XConfigureWindow(d_, r.window, static_cast<unsigned>(r.value_mask), &c);
                } else if (ev.type == CirculateRequest) {
                    if (ev.xcirculaterequest.place == PlaceOnTop) {
                        XRaiseWindow(d_, ev.xcirculaterequest.window);
                    } else {
                        XLowerWindow(d_, ev.xcirculaterequest.window);
                    }
                } else if (!taken_ && ev.type == CreateNotify &&
                           ev.xcreatewindow.parent == DefaultRootWindow(d_)) {
                    // A new top-level window: taken once it has the class (it may have it now).
                    const Window w = ev.xcreatewindow.window;
                    XSelectInput(d_, w, PropertyChangeMask);
                    XSync(d_, False);
                    if (is_ours(w)) take(w);
                } else if (!taken_ && ev.type == PropertyNotify &&
                           ev.xproperty.atom == XA_WM_CLASS && is_ours(ev.xproperty.window)) {
                    take(ev.xproperty.window);
                } else if (!taken_ && ev.type == MapNotify) {
                    if (Window w = find(ev.xmap.window)) take(w);
                } else if (taken_ && ev.type == ConfigureNotify && ev.xconfigure.window == taken_) {
                    centre();
                } else if (taken_ && ev.type == MapNotify && ev.xmap.window == taken_ &&
                           parent_of(d_, taken_) != parent_) {
                    take(taken_);  // shown before it was inside: a window manager framed it
                } else if (taken_ && ((ev.type == MapNotify && ev.xmap.window == taken_) ||
                                      (ev.type == FocusIn && ev.xfocus.window == parent_ &&
                                       ev.xfocus.detail != NotifyInferior &&
                                       ev.xfocus.detail != NotifyPointer))) {
                    XSetInputFocus(d_, taken_, RevertToParent, CurrentTime);
                }
                XFlush(d_);
            }
            pollfd p[2] = {{ConnectionNumber(d_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
            if (p[1].revents) break;
        }
        XSync(d_, False);
        XSetErrorHandler(old);
    }

    Display* d_ = nullptr;
    bool redirect_ = false;  // the desktop's windows are shown at this one's word
    Window parent_;
    std::string class_;
    Window taken_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

X11Adopter::X11Adopter(SDL_Window* window, const std::string& wm_class) {
    X11Window x;
    if (!x11_of(window, &x)) return;
    watch_ = std::make_unique<Watch>(x.window, wm_class);
    if (!watch_->start()) watch_.reset();
}

X11Adopter::~X11Adopter() = default;

#else

bool x11_requested_frame(SDL_Window*, FrameExtents*) {
    return false;
}
bool x11_frame(SDL_Window*, FrameExtents*) {
    return false;
}
bool x11_place(SDL_Window*, int, int) {
    return false;
}
bool x11_set_minimum_size(SDL_Window*, int, int) {
    return false;
}
bool x11_needs_own_fullscreen(SDL_Window*) {
    return false;
}
bool x11_enter_fullscreen(SDL_Window*, const SDL_Rect&) {
    return false;
}
void x11_keep_fullscreen(SDL_Window*, const SDL_Rect&) {}
void x11_leave_fullscreen(SDL_Window*, const SDL_Rect&) {}
class X11Adopter::Watch {};
X11Adopter::X11Adopter(SDL_Window*, const std::string&) {}
X11Adopter::~X11Adopter() = default;

#endif

}  // namespace pc
