// The window host (SDL2): shows each frame at 4:3 with sharp scaling and turns SDL key events
// into PC scan codes (set 1). Alt+Enter toggles full screen; closing the window asks the machine
// to end the program.
//
// The window opens at the largest whole-number horizontal factor of the text mode that fits the
// desktop (window_fit.h) and keeps its size through mode changes (a program started from
// ORMVIEW shows in the same window); the window manager is told the text mode at 4:3 as the
// smallest size. Full screen is the window manager's where it offers it, else (twm, no window
// manager) the window covers the display on its own.
//
// The border (the overscan colour) is drawn around the picture at the picture's scale, in the
// room the window leaves around it; it never moves or shrinks the picture.
//
// Sharp scaling: the frame is enlarged by whole factors with nearest-neighbour sampling to at
// least the size of the output rectangle, then scaled linearly into the 4:3 rectangle. Every
// source pixel keeps an even width; only the edges between pixels are blended, by at most one
// output pixel. With an accelerated renderer the GPU does both steps (a target texture between
// them). Without one (software rasterisers such as Mesa's llvmpipe, e.g. under Xvfb) the same
// sampling runs on the CPU into the window surface, and only the rows that changed since the
// last frame are drawn and sent to the window system: a blinking cursor costs a few rows.
#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/sdl.h"
#include "host/sdl_x11.h"
#include "host/sharp_scale.h"
#include "host/window_fit.h"

namespace pc {

namespace {

struct PcKey {
    uint8_t code = 0;  // 0: no PC key
    bool extended = false;
};

// SDL scancodes (USB HID usage numbers) to the 101-key PC keyboard.
struct KeyTable {
    PcKey keys[SDL_NUM_SCANCODES];
    void set(SDL_Scancode sc, uint8_t code, bool ext = false) { keys[sc] = {code, ext}; }
    KeyTable() {
        const uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        for (int i = 0; i < 26; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), letters[i]);
        // SDL orders the digit row 1..9, 0 like the PC does (02h..0Bh).
        for (int i = 0; i < 10; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), 0x02 + i);
        for (int i = 0; i < 10; ++i) set(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), 0x3B + i);
        set(SDL_SCANCODE_F11, 0x57);
        set(SDL_SCANCODE_F12, 0x58);

        set(SDL_SCANCODE_ESCAPE, 0x01);
        set(SDL_SCANCODE_MINUS, 0x0C);
        set(SDL_SCANCODE_EQUALS, 0x0D);
        set(SDL_SCANCODE_BACKSPACE, 0x0E);
        set(SDL_SCANCODE_TAB, 0x0F);
        set(SDL_SCANCODE_LEFTBRACKET, 0x1A);
        set(SDL_SCANCODE_RIGHTBRACKET, 0x1B);
        set(SDL_SCANCODE_RETURN, 0x1C);
        set(SDL_SCANCODE_LCTRL, 0x1D);
        set(SDL_SCANCODE_SEMICOLON, 0x27);
        set(SDL_SCANCODE_APOSTROPHE, 0x28);
        set(SDL_SCANCODE_GRAVE, 0x29);
        set(SDL_SCANCODE_LSHIFT, 0x2A);
        set(SDL_SCANCODE_BACKSLASH, 0x2B);
        set(SDL_SCANCODE_NONUSHASH, 0x2B);  // the same key position on ISO boards
        set(SDL_SCANCODE_COMMA, 0x33);
        set(SDL_SCANCODE_PERIOD, 0x34);
        set(SDL_SCANCODE_SLASH, 0x35);
        set(SDL_SCANCODE_RSHIFT, 0x36);
        set(SDL_SCANCODE_KP_MULTIPLY, 0x37);
        set(SDL_SCANCODE_LALT, 0x38);
        set(SDL_SCANCODE_SPACE, 0x39);
        set(SDL_SCANCODE_CAPSLOCK, 0x3A);
        set(SDL_SCANCODE_NUMLOCKCLEAR, 0x45);
        set(SDL_SCANCODE_SCROLLLOCK, 0x46);
        set(SDL_SCANCODE_KP_7, 0x47);
        set(SDL_SCANCODE_KP_8, 0x48);
        set(SDL_SCANCODE_KP_9, 0x49);
        set(SDL_SCANCODE_KP_MINUS, 0x4A);
        set(SDL_SCANCODE_KP_4, 0x4B);
        set(SDL_SCANCODE_KP_5, 0x4C);
        set(SDL_SCANCODE_KP_6, 0x4D);
        set(SDL_SCANCODE_KP_PLUS, 0x4E);
        set(SDL_SCANCODE_KP_1, 0x4F);
        set(SDL_SCANCODE_KP_2, 0x50);
        set(SDL_SCANCODE_KP_3, 0x51);
        set(SDL_SCANCODE_KP_0, 0x52);
        set(SDL_SCANCODE_KP_PERIOD, 0x53);
        set(SDL_SCANCODE_NONUSBACKSLASH, 0x56);

        // The grey keys, sent with the E0h prefix.
        set(SDL_SCANCODE_KP_ENTER, 0x1C, true);
        set(SDL_SCANCODE_RCTRL, 0x1D, true);
        set(SDL_SCANCODE_KP_DIVIDE, 0x35, true);
        set(SDL_SCANCODE_RALT, 0x38, true);
        set(SDL_SCANCODE_HOME, 0x47, true);
        set(SDL_SCANCODE_UP, 0x48, true);
        set(SDL_SCANCODE_PAGEUP, 0x49, true);
        set(SDL_SCANCODE_LEFT, 0x4B, true);
        set(SDL_SCANCODE_RIGHT, 0x4D, true);
        set(SDL_SCANCODE_END, 0x4F, true);
        set(SDL_SCANCODE_DOWN, 0x50, true);
        set(SDL_SCANCODE_PAGEDOWN, 0x51, true);
        set(SDL_SCANCODE_INSERT, 0x52, true);
        set(SDL_SCANCODE_DELETE, 0x53, true);
        set(SDL_SCANCODE_PAUSE, 0x46, true);  // as Ctrl+Break sends it
    }
};

const KeyTable& key_table() {
    static const KeyTable table;
    return table;
}

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// True when the renderer draws with a software rasteriser behind an OpenGL interface.
bool software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get) return false;
    const unsigned char* name = get(0x1F01);  // GL_RENDERER
    if (!name) return false;
    std::string r(reinterpret_cast<const char*>(name));
    return r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
           r.find("Software") != std::string::npos || r.find("swrast") != std::string::npos;
}

// True when the machine has a device a hardware OpenGL driver could draw with (a DRM node, or
// NVIDIA's own). Without one OpenGL can only be a software rasteriser, which draws no faster
// than the software path and takes a tenth of a second or more to set up before the first frame.
bool gpu_device_present() {
#ifdef __linux__
    if (::access("/dev/nvidiactl", F_OK) == 0) return true;
    DIR* dir = ::opendir("/dev/dri");
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "card", 4) == 0 || std::strncmp(e->d_name, "renderD", 7) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
#else
    return true;
#endif
}

class SdlHost final : public Host {
  public:
    explicit SdlHost(bool integer_scale) : integer_(integer_scale) {}
    ~SdlHost() override {
        if (target_) SDL_DestroyTexture(target_);
        if (source_) SDL_DestroyTexture(source_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (shadow_) SDL_FreeSurface(shadow_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The window's sound is the system's audio device (the module's own, not the default's
    // way to it through the program).
    std::unique_ptr<AudioSink> open_audio(AudioSource& source, std::string* err) override {
        return open_sdl_audio(source, err);
    }

    // Expects the video subsystem to be initialised; takes over its shutdown.
    bool open(const char* title, std::string* err) {
        // The machine boots in text mode: the window opens for 720x400.
        WinSize size = fitted_size(0);
        title_ = title ? title : "PC";
        window_ = SDL_CreateWindow(
            title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!window_) {
            *err = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        requested_ = size;
        // The work area less the window manager's frame: an EWMH window manager tells the frame
        // before the window is shown; others (twm) show it, and the window is fitted then.
        frame_known_ = x11_requested_frame(window_, &frame_);
        if (frame_known_) fit_to_work_area(false);
        SDL_ShowWindow(window_);
        FrameExtents shown;
        if (x11_frame(window_, &shown)) {
            frame_ = shown;
            frame_known_ = true;
            fit_to_work_area(true);
        }
        set_minimum_size();
        // No vsync: the machine paces the frames itself and must not block in present().
        if (gpu_device_present())
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer_ && software_gl(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (renderer_) {
            have_targets_ = SDL_RenderTargetSupported(renderer_);
        } else {
            // The window surface itself, sent with XShm and the like; SDL would otherwise put
            // it into a texture of the same software rasteriser.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        if (!renderer_ && !SDL_GetWindowSurface(window_)) {
            *err = std::string("cannot draw into the window: ") + SDL_GetError();
            return false;
        }
        // The machine reads the keyboard itself, not SDL's text events.
        SDL_StopTextInput();
        redraw_ = true;
        redraw();
        return true;
    }

    void set_icon(const unsigned char* rgb, int size) {
        if (!rgb || size <= 0) return;
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(rgb), size, size, 24, size * 3, SDL_PIXELFORMAT_RGB24);
        if (!icon) return;
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }

    bool realtime() const override { return true; }
    bool is_window() const override { return true; }
    int64_t now_ns() override { return steady_ns(); }

    void poll(std::vector<HostEvent>& out) override {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) handle(ev, out);
        if (redraw_) redraw();
    }

    void wait(int64_t timeout_ns, std::vector<HostEvent>& out) override {
        if (timeout_ns >= 1000000) {
            // Sleeps in the window system until an event arrives or the time is up. SDL has
            // read the window system's queue on the way; what it holds is taken without
            // asking the window system again (each round trip costs a wake-up).
            SDL_Event ev;
            int ms = static_cast<int>(std::min<int64_t>(timeout_ns / 1000000, 1000000));
            if (SDL_WaitEventTimeout(&ev, ms)) {
                handle(ev, out);
                while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
                    handle(ev, out);
            }
            if (redraw_) redraw();
            return;
        }
        if (timeout_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(timeout_ns));
        poll(out);
    }

    void wake() override {
        // An event of no meaning to handle(): it only ends SDL_WaitEventTimeout.
        SDL_Event ev{};
        ev.type = SDL_USEREVENT;
        SDL_PushEvent(&ev);
    }

    // A DOS emulator shows inside this window where the window system lets a window be taken
    // inside another (X11), else in a window of its own over this one.
    ChildDisplay child_display() override {
        ChildDisplay d;
        d.kind = ChildDisplay::Kind::Window;
        d.placed = true;
        SDL_GetWindowPosition(window_, &d.x, &d.y);
        std::string wm_class =
            "ormen-dos-" + std::to_string(::getpid()) + "-" + std::to_string(++children_);
        adopter_ = std::make_unique<X11Adopter>(window_, wm_class);
        if (adopter_->active()) {
            d.wm_class = wm_class;
            // Around its picture the window is black.
            clear();
        } else {
            adopter_.reset();
        }
        return d;
    }

    // Keys pressed while another program had the keyboard were that program's; their
    // releases stay, so that no key is left held.
    void drop_keys_pressed_meanwhile() {
        SDL_PumpEvents();
        std::vector<SDL_Event> kept;
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            if (ev.type != SDL_KEYDOWN && ev.type != SDL_TEXTINPUT) kept.push_back(ev);
        for (SDL_Event& e : kept) SDL_PushEvent(&e);
    }

    void child_running(bool running) override {
        if (adopter_) {
            // This window stays, unpresented, until it ends.
            if (!running) {
                adopter_.reset();
                drop_keys_pressed_meanwhile();
                redraw_ = true;
            }
        } else if (running) {
            SDL_HideWindow(window_);
        } else {
            SDL_ShowWindow(window_);
            SDL_RaiseWindow(window_);
            drop_keys_pressed_meanwhile();
            redraw_ = true;
        }
        SDL_PumpEvents();
    }

    bool takes_8bit_frames() const override { return true; }

    void present(const Frame& frame) override {
        const size_t n = static_cast<size_t>(frame.width) * frame.height;
        if (frame.width <= 0 || frame.height <= 0 ||
            (frame.indexed() ? frame.indices.size() : frame.pixels.size()) != n) {
            return;
        }
        bool same_size = frame.width == last_.width && frame.height == last_.height &&
                         frame.indexed() == last_.indexed();
        // The source rows that differ from the frame on screen; those alone are copied, and
        // on the accelerated path uploaded (the span from the first to the last of them). An
        // 8-bit frame scanned out into the record of the one on screen says which rows may
        // have changed: the others are not compared.
        changed_.assign(frame.height, 1);
        int first = 0, last = frame.height - 1;
        if (same_size) {
            first = frame.height;
            last = -1;
            const bool indexed = frame.indexed();
            const bool marked = indexed && frame.serial != 0 && frame.previous == shown_serial_ &&
                                frame.changed.size() == static_cast<size_t>(frame.height);
            bool all = false;
            if (indexed && frame.colours != last_.colours) {
                last_.colours = frame.colours;
                all = true;
            }
            const size_t row_bytes = static_cast<size_t>(frame.width) * (indexed ? 1 : 4);
            uint8_t* shown =
                indexed ? last_.indices.data() : reinterpret_cast<uint8_t*>(last_.pixels.data());
            const uint8_t* next = indexed ? frame.indices.data()
                                          : reinterpret_cast<const uint8_t*>(frame.pixels.data());
            for (int y = 0; y < frame.height; ++y) {
                const size_t o = static_cast<size_t>(y) * row_bytes;
                bool differs = (!marked || frame.changed[y]) &&
                               std::memcmp(next + o, shown + o, row_bytes) != 0;
                if (differs) std::memcpy(shown + o, next + o, row_bytes);
                differs |= all;
                changed_[y] = differs;
                if (!differs) continue;
                first = std::min(first, y);
                last = y;
            }
            // A new border colour or size: the whole window is drawn again.
            if (frame.border != last_.border) {
                last_.border = frame.border;
                redraw_ = true;
            }
        } else {
            last_.width = frame.width;
            last_.height = frame.height;
            last_.pixels = frame.pixels;
            last_.indices = frame.indices;
            last_.colours = frame.colours;
            last_.border = frame.border;
            redraw_ = true;
        }
        shown_serial_ = frame.serial;
        bool any = last >= first;
        if (!any && !redraw_) return;  // a static screen is shown once
        if (!minimum_told_ && !full_) {
            // Once more with the first frame: the hint given at creation can be lost on the
            // way to the window manager.
            set_minimum_size();
            minimum_told_ = true;
        }
        if (renderer_) {
            if (any) upload(first, last);
            redraw();
        } else if (redraw_) {
            redraw();
        } else {
            draw_surface(changed_.data());
        }
    }

  private:
    // ---- accelerated path -----------------------------------------------------------------

    // Sends source rows first..last to the texture (all of them into a new one).
    void upload(int first, int last) {
        if (!source_ || src_w_ != last_.width || src_h_ != last_.height) {
            if (source_) SDL_DestroyTexture(source_);
            source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, last_.width, last_.height);
            src_w_ = last_.width;
            src_h_ = last_.height;
            if (!source_) return;
            first = 0;
            last = last_.height - 1;
        }
        SDL_Rect rows{0, first, last_.width, last - first + 1};
        const size_t from = static_cast<size_t>(first) * last_.width;
        if (!last_.indexed()) {
            SDL_UpdateTexture(source_, &rows, last_.pixels.data() + from, last_.width * 4);
            return;
        }
        // An 8-bit frame through its colours.
        const size_t count = static_cast<size_t>(rows.h) * last_.width;
        upload_.resize(count);
        const uint8_t* in = last_.indices.data() + from;
        for (size_t i = 0; i < count; ++i) upload_[i] = last_.colours[in[i]];
        SDL_UpdateTexture(source_, &rows, upload_.data(), last_.width * 4);
    }

    void draw_renderer() {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (!source_) {
            SDL_RenderPresent(renderer_);
            return;
        }
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        SDL_Rect dst = output_rect(out_w, out_h);
        const SDL_Rect edge = border_around(dst, out_w, out_h);
        if (edge.w > 0) {
            const uint32_t c = last_.border.rgb;
            SDL_SetRenderDrawColor(renderer_, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 255);
            SDL_RenderFillRect(renderer_, &edge);
        }

        // Whole enlargement factors that reach the output size on each axis.
        int kx = std::max(1, (dst.w + src_w_ - 1) / src_w_);
        int ky = std::max(1, (dst.h + src_h_ - 1) / src_h_);
        SDL_Texture* shown = source_;
        if (have_targets_ && (kx > 1 || ky > 1)) {
            int tw = src_w_ * kx, th = src_h_ * ky;
            if (!target_ || tgt_w_ != tw || tgt_h_ != th) {
                if (target_) SDL_DestroyTexture(target_);
                target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                            SDL_TEXTUREACCESS_TARGET, tw, th);
                if (target_) SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
                tgt_w_ = tw;
                tgt_h_ = th;
            }
            SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
            if (target_ && SDL_SetRenderTarget(renderer_, target_) == 0) {
                SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
                shown = target_;
            }
        } else {
            // Same size: nearest. Reduced (a large VESA frame in a small window): linear, so
            // thin lines stay visible.
            bool same = dst.w == src_w_ && dst.h == src_h_;
            bool reduce = kx == 1 && ky == 1 && !same;
            SDL_SetTextureScaleMode(source_, reduce ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        }
        SDL_RenderCopy(renderer_, shown, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    // ---- software path --------------------------------------------------------------------

    // Draws the output rows that depend on changed source rows (all rows without a list) and
    // sends them to the window system.
    void draw_surface(const uint8_t* changed) {
        SDL_Surface* win = SDL_GetWindowSurface(window_);
        if (!win) return;
        bool direct = win->format->format == SDL_PIXELFORMAT_RGB888 ||
                      win->format->format == SDL_PIXELFORMAT_ARGB8888;
        SDL_Surface* canvas = win;
        if (!direct) {
            if (!shadow_ || shadow_->w != win->w || shadow_->h != win->h) {
                if (shadow_) SDL_FreeSurface(shadow_);
                shadow_ =
                    SDL_CreateRGBSurfaceWithFormat(0, win->w, win->h, 32, SDL_PIXELFORMAT_RGB888);
                if (!shadow_) return;
            }
            canvas = shadow_;
        }
        // A new mode in the same window: with whole-number scaling its rectangle differs.
        const bool new_mode =
            last_.width != 0 && (last_.width != rect_mode_w_ || last_.height != rect_mode_h_);
        if (win->w != out_w_ || win->h != out_h_ || !changed || new_mode) {
            // New layout: clear the borders and draw everything.
            out_w_ = win->w;
            out_h_ = win->h;
            if (last_.width != 0) {
                rect_mode_w_ = last_.width;
                rect_mode_h_ = last_.height;
            }
            dst_ = output_rect(out_w_, out_h_);
            taps_valid_ = false;
            changed = nullptr;
            clear_canvas(canvas);
        }
        if (last_.width == 0) {
            finish_surface(win, canvas, nullptr, 0);
            return;
        }
        if (!taps_valid_ || tap_src_w_ != last_.width || tap_src_h_ != last_.height) {
            xscale_.setup(last_.width, dst_.w);
            ytaps_ = sharp_taps(last_.height, dst_.h);
            // The output row that is a copy of each source row, if any: the source row is scaled
            // straight into it, and the rows mixed from it read it there.
            home_.assign(static_cast<size_t>(last_.height), -1);
            for (int oy = dst_.h - 1; oy >= 0; --oy)
                if (ytaps_[oy].w == 0) home_[ytaps_[oy].a] = oy;
            tap_src_w_ = last_.width;
            tap_src_h_ = last_.height;
            taps_valid_ = true;
            changed = nullptr;
        }

        if (SDL_MUSTLOCK(canvas) && SDL_LockSurface(canvas) != 0) return;
        std::vector<SDL_Rect>& rects = rects_;
        rects.clear();
        row_cache_[0].index = row_cache_[1].index = -1;
        if (last_.indexed()) xscale_.set_colours(last_.colours.data());
        const int sw = last_.width;
        for (int oy = 0; oy < dst_.h; ++oy) {
            const Tap& ty = ytaps_[oy];
            if (changed && !changed[ty.a] && !changed[ty.b]) continue;
            uint32_t* out =
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(canvas->pixels) +
                                            static_cast<size_t>(dst_.y + oy) * canvas->pitch) +
                dst_.x;
            const uint32_t* ha = scaled_row(canvas, sw, ty.a);
            if (ty.w == 0) {
                if (ha != out) std::memcpy(out, ha, static_cast<size_t>(dst_.w) * 4);
            } else {
                const uint32_t* hb = scaled_row(canvas, sw, ty.b);
                blend_rows(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(ha),
                           reinterpret_cast<const uint8_t*>(hb), static_cast<size_t>(dst_.w) * 4,
                           ty.w);
            }
            if (!rects.empty() && rects.back().y + rects.back().h == dst_.y + oy) {
                rects.back().h++;
            } else {
                rects.push_back(SDL_Rect{dst_.x, dst_.y + oy, dst_.w, 1});
            }
        }
        if (SDL_MUSTLOCK(canvas)) SDL_UnlockSurface(canvas);
        if (changed && rects.empty()) return;
        finish_surface(win, canvas, changed ? rects.data() : nullptr,
                       static_cast<int>(rects.size()));
    }

    // Black, with the border around the picture's place.
    void clear_canvas(SDL_Surface* canvas) {
        SDL_FillRect(canvas, nullptr, 0);
        SDL_Rect edge = border_around(dst_, out_w_, out_h_);
        if (edge.w <= 0) return;
        const uint32_t c = last_.border.rgb;
        SDL_FillRect(canvas, &edge,
                     SDL_MapRGB(canvas->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    }

    // Source row sy scaled to the output width, into its home row of the canvas where it has
    // one (which holds the same pixels when sy did not change). Output rows run downwards, so
    // two cached rows serve every source row at most once.
    const uint32_t* scaled_row(SDL_Surface* canvas, int sw, int sy) {
        for (RowCache& c : row_cache_)
            if (c.index == sy) return c.at;
        RowCache& c = row_cache_[next_slot_];
        next_slot_ ^= 1;
        c.index = sy;
        const int home = home_[static_cast<size_t>(sy)];
        if (home >= 0) {
            c.at = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(canvas->pixels) +
                                               static_cast<size_t>(dst_.y + home) * canvas->pitch) +
                   dst_.x;
        } else {
            c.pixels.resize(static_cast<size_t>(dst_.w));
            c.at = c.pixels.data();
        }
        if (last_.indexed())
            xscale_.scale(last_.indices.data() + static_cast<size_t>(sy) * sw, c.at);
        else
            xscale_.scale(last_.pixels.data() + static_cast<size_t>(sy) * sw, c.at);
        return c.at;
    }

    // Sends the drawn rows (everything without a list) to the window.
    void finish_surface(SDL_Surface* win, SDL_Surface* canvas, const SDL_Rect* rects, int n) {
        if (canvas != win) {
            if (rects) {
                for (int i = 0; i < n; ++i) {
                    SDL_Rect r = rects[i];
                    SDL_BlitSurface(canvas, &r, win, &r);
                }
            } else {
                SDL_BlitSurface(canvas, nullptr, win, nullptr);
            }
        }
        if (rects)
            SDL_UpdateWindowSurfaceRects(window_, rects, n);
        else
            SDL_UpdateWindowSurface(window_);
    }

    // ---- both ------------------------------------------------------------------------------

    void clear() {
        if (renderer_) {
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderPresent(renderer_);
        } else if (SDL_Surface* s = SDL_GetWindowSurface(window_)) {
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window_);
        }
    }

    void redraw() {
        redraw_ = false;
        if (renderer_)
            draw_renderer();
        else
            draw_surface(nullptr);
    }

    // ---- window geometry --------------------------------------------------------------------

    // Where the frame goes in an output of w x h pixels.
    SDL_Rect output_rect(int w, int h) const {
        int mw = last_.width > 0 ? last_.width : mode_w_;
        int mh = last_.height > 0 ? last_.height : mode_h_;
        WinRect r = frame_rect(mw, mh, w, h, integer_, !user_sized_);
        return SDL_Rect{r.x, r.y, r.w, r.h};
    }

    // The border of the frame on screen around its picture at dst (empty: none).
    SDL_Rect border_around(const SDL_Rect& dst, int out_w, int out_h) const {
        const Border& b = last_.border;
        WinRect r = border_rect(WinRect{dst.x, dst.y, dst.w, dst.h}, last_.width, b.lines, b.left,
                                b.right, b.top, b.bottom, out_w, out_h);
        return SDL_Rect{r.x, r.y, r.w, r.h};
    }

    // The work area of the display: what panels leave of it (_NET_WORKAREA on X11).
    static SDL_Rect work_area(int display) {
        SDL_Rect r{0, 0, 1024, 768};
        if (SDL_GetDisplayUsableBounds(display, &r) != 0) SDL_GetDisplayBounds(display, &r);
        return r;
    }

    // The window manager's frame around the window, as far as it is known.
    FrameExtents frame() const {
        if (frame_known_) return frame_;
        FrameExtents f;
        if (window_) SDL_GetWindowBordersSize(window_, &f.top, &f.left, &f.bottom, &f.right);
        return f;
    }

    // The desktop area a window may take on its display, without the window manager's frame.
    SDL_Rect desktop(int display) const {
        SDL_Rect r = work_area(display);
        const FrameExtents f = frame();
        r.x += f.left;
        r.y += f.top;
        r.w -= f.left + f.right;
        r.h -= f.top + f.bottom;
        return r;
    }

    // The window at its size for the work area less the frame, centred in it; `shown`: the
    // window is on screen and is moved there exactly (a window manager places it by its frame
    // or by its own corner, and twm by whatever it likes).
    void fit_to_work_area(bool shown) {
        const SDL_Rect d = desktop(display_index());
        const WinSize size = window_size_for(mode_w_, mode_h_, d.w, d.h, integer_);
        if (size.w <= 0 || size.h <= 0) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w != size.w || h != size.h) SDL_SetWindowSize(window_, size.w, size.h);
        requested_ = size;
        const int x = d.x + std::max(0, (d.w - size.w) / 2);
        const int y = d.y + std::max(0, (d.h - size.h) / 2);
        if (!shown || !x11_place(window_, x, y)) SDL_SetWindowPosition(window_, x, y);
    }

    int display_index() const {
        int i = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        return i < 0 ? 0 : i;
    }

    WinSize fitted_size(int display) const {
        SDL_Rect d = desktop(display);
        return window_size_for(mode_w_, mode_h_, d.w, d.h, integer_);
    }

    void set_minimum_size() {
        SDL_Rect d = desktop(display_index());
        WinSize m = minimum_window_size(mode_w_, mode_h_, d.w, d.h, integer_);
        if (!x11_set_minimum_size(window_, m.w, m.h)) SDL_SetWindowMinimumSize(window_, m.w, m.h);
    }

    void toggle_fullscreen() {
        redraw_ = true;
        if (!full_) {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            SDL_Rect screen{};
            SDL_GetDisplayBounds(display_index(), &screen);
            own_full_ = x11_needs_own_fullscreen(window_) && x11_enter_fullscreen(window_, screen);
            screen_ = screen;
            if (!own_full_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
            full_ = true;
            return;
        }
        if (own_full_) {
            x11_leave_fullscreen(window_, windowed_);
            // Managed again: where it was, not moved down by the frame it is given back.
            x11_place(window_, windowed_.x, windowed_.y);
        } else {
            SDL_SetWindowFullscreen(window_, 0);
        }
        full_ = own_full_ = false;
        requested_ = {windowed_.w, windowed_.h};
    }

    void handle(const SDL_Event& ev, std::vector<HostEvent>& out) {
        switch (ev.type) {
            case SDL_QUIT:
                out.push_back(HostEvent{HostEvent::Kind::Quit, 0, false, false});
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    redraw_ = true;
                }
                // A size that is not the one asked for is the user's (or their window
                // manager's): from then on the window keeps it.
                if (ev.window.event == SDL_WINDOWEVENT_MAXIMIZED && !full_) user_sized_ = true;
                if (own_full_ && (ev.window.event == SDL_WINDOWEVENT_MOVED ||
                                  ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
                    int x = 0, y = 0, w = 0, h = 0;
                    SDL_GetWindowPosition(window_, &x, &y);
                    SDL_GetWindowSize(window_, &w, &h);
                    if (x != screen_.x || y != screen_.y || w != screen_.w || h != screen_.h)
                        x11_keep_fullscreen(window_, screen_);
                }
                if (ev.window.event == SDL_WINDOWEVENT_RESIZED && !full_ &&
                    (ev.window.data1 != requested_.w || ev.window.data2 != requested_.h)) {
                    user_sized_ = true;
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                if (target_) SDL_DestroyTexture(target_);
                target_ = nullptr;
                if (ev.type == SDL_RENDER_DEVICE_RESET && source_) {
                    SDL_DestroyTexture(source_);
                    source_ = nullptr;
                    if (renderer_) upload(0, last_.height - 1);
                }
                redraw_ = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = ev.type == SDL_KEYDOWN;
                SDL_Scancode sc = ev.key.keysym.scancode;
                if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
                bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
                if (down && enter && (ev.key.keysym.mod & KMOD_ALT)) {
                    // Alt+Enter belongs to the window, not to the program.
                    if (!ev.key.repeat) toggle_fullscreen();
                    swallowed_[sc] = true;
                    break;
                }
                if (!down && swallowed_[sc]) {
                    swallowed_[sc] = false;
                    break;
                }
                // The machine's keyboard makes its own typematic repeats.
                if (ev.key.repeat) break;
                const PcKey& k = key_table().keys[sc];
                if (k.code == 0) break;
                out.push_back(HostEvent{HostEvent::Kind::Key, k.code, k.extended, down});
                break;
            }
            default:
                break;
        }
    }

    SDL_Window* window_ = nullptr;
    std::string title_;
    // While a DOS emulator runs: what takes its window inside this one.
    std::unique_ptr<X11Adopter> adopter_;
    int children_ = 0;
    // Accelerated path.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* target_ = nullptr;
    int src_w_ = 0, src_h_ = 0;
    int tgt_w_ = 0, tgt_h_ = 0;
    bool have_targets_ = false;
    // Software path.
    SDL_Surface* shadow_ = nullptr;  // only when the window's pixel format is not XRGB
    int out_w_ = 0, out_h_ = 0;
    SDL_Rect dst_{};
    RowScaler xscale_;
    std::vector<Tap> ytaps_;
    int tap_src_w_ = 0, tap_src_h_ = 0;
    bool taps_valid_ = false;
    std::vector<int> home_;  // per source row: the output row that copies it, or -1
    struct RowCache {
        int index = -1;
        uint32_t* at = nullptr;  // its pixels, or its home row's
        std::vector<uint32_t> pixels;
    };
    RowCache row_cache_[2];
    int next_slot_ = 0;

    // Geometry.
    bool integer_ = false;                   // PC_SCALE=integer
    int mode_w_ = 720, mode_h_ = 400;        // the text mode the machine boots in
    int rect_mode_w_ = 0, rect_mode_h_ = 0;  // the mode dst_ was laid out for
    bool minimum_told_ = false;
    WinSize requested_;         // the size the window was last given by us
    bool user_sized_ = false;   // the user chose a size: the window keeps it
    bool full_ = false;         // full screen
    bool own_full_ = false;     // ... made by us, not by the window manager
    SDL_Rect windowed_{};       // where the window was before full screen
    FrameExtents frame_;        // the window manager's frame around the window ...
    bool frame_known_ = false;  // ... once it has told it or shown it
    SDL_Rect screen_{};         // the display it covers in full screen

    bool redraw_ = false;
    bool swallowed_[SDL_NUM_SCANCODES] = {};
    Frame last_;  // the frame on screen
    // Kept between frames so that a present allocates nothing.
    std::vector<uint8_t> changed_;  // per source row of the last present: 1 if it changed
    std::vector<uint32_t> upload_;  // 8-bit rows through their colours, for the texture
    uint64_t shown_serial_ = 0;     // the serial of the frame on screen (Frame::serial)
    std::vector<SDL_Rect> rects_;
};

}  // namespace

std::unique_ptr<Host> open_sdl_window(const HostOptions& o, std::string* err) {
    if (!o.video_driver_set) {
        // Only the window systems that are named: a driver tried without its display prints
        // its own complaints (Wayland's about XDG_RUNTIME_DIR) before SDL gives up.
        std::string drivers;
        if (!o.x11_display.empty()) drivers = "x11";
        if (!o.wayland_display.empty()) drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty()) {
            *err = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // The class the desktop knows the program's window by (its entry's StartupWMClass), not
    // the executable's file name; SDL reads it when the video system starts.
    if (!o.window_class.empty()) ::setenv("SDL_VIDEO_X11_WMCLASS", o.window_class.c_str(), 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string why = SDL_GetError();
        if (!o.video_driver_set) {
            why = "the display does not answer (";
            if (!o.x11_display.empty()) why += "DISPLAY=" + o.x11_display;
            if (!o.x11_display.empty() && !o.wayland_display.empty()) why += ", ";
            if (!o.wayland_display.empty()) why += "WAYLAND_DISPLAY=" + o.wayland_display;
            why += ")";
        }
        *err = "cannot open a window: " + why;
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing to anybody.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !o.video_driver_set) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        *err = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    auto host = std::make_unique<SdlHost>(o.integer_scale);
    if (!host->open(o.title.empty() ? "PC" : o.title.c_str(), err))
        return nullptr;  // the destructor shuts the subsystem down
    host->set_icon(o.icon_rgb, o.icon_size);
    return host;
}

}  // namespace pc
