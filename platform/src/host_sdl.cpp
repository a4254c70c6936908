// The window host (SDL2): shows each frame at 4:3 with sharp scaling and turns SDL key events
// into PC scan codes (set 1). Alt+Enter toggles full screen; closing the window asks the machine
// to end the program.
//
// Sharp scaling: the frame is first enlarged by whole factors with nearest-neighbour sampling
// into a target texture at least as large as the output rectangle, then scaled linearly into
// the 4:3 rectangle. Every source pixel keeps an even width; only the edges between pixels are
// blended, by at most one output pixel.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host.h"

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

// The largest 4:3 rectangle centred in an output of w x h pixels.
SDL_Rect aspect_rect(int w, int h) {
    SDL_Rect r{0, 0, w, h};
    if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
        r.w = h * 4 / 3;
    } else {
        r.h = w * 3 / 4;
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

class SdlHost final : public Host {
  public:
    ~SdlHost() override {
        if (target_) SDL_DestroyTexture(target_);
        if (source_) SDL_DestroyTexture(source_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Expects the video subsystem to be initialised; takes over its shutdown.
    bool open(const char* title, std::string* err) {
        window_ =
            SDL_CreateWindow(title ? title : "PC", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             960, 720, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) {
            *err = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 320, 240);
        // No vsync: the machine paces the frames itself and must not block in present().
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) {
            *err = std::string("cannot create a renderer: ") + SDL_GetError();
            return false;
        }
        have_targets_ = SDL_RenderTargetSupported(renderer_);
        // The machine waits for text input through the keyboard, not SDL's text events.
        SDL_StopTextInput();
        clear();
        return true;
    }

    bool realtime() const override { return true; }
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

    void present(const Frame& frame) override {
        if (frame.width <= 0 || frame.height <= 0 ||
            frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) {
            return;
        }
        // A static screen is shown once; redraws for window changes come from poll().
        if (!redraw_ && frame.width == last_.width && frame.height == last_.height &&
            std::memcmp(frame.pixels.data(), last_.pixels.data(), frame.pixels.size() * 4) == 0) {
            return;
        }
        last_ = frame;
        if (!source_ || src_w_ != frame.width || src_h_ != frame.height) {
            if (source_) SDL_DestroyTexture(source_);
            source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
            if (!source_) return;
            SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
            src_w_ = frame.width;
            src_h_ = frame.height;
        }
        SDL_UpdateTexture(source_, nullptr, frame.pixels.data(), frame.width * 4);
        redraw();
    }

  private:
    void clear() {
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }

    // Draws the current source texture into the window.
    void redraw() {
        redraw_ = false;
        if (!source_) {
            clear();
            return;
        }
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        SDL_Rect dst = aspect_rect(out_w, out_h);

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
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, shown, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    void toggle_fullscreen() {
        bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redraw_ = true;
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
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                if (target_) SDL_DestroyTexture(target_);
                target_ = nullptr;
                if (ev.type == SDL_RENDER_DEVICE_RESET && source_) {
                    SDL_DestroyTexture(source_);
                    source_ = nullptr;
                    Frame f = std::move(last_);
                    last_ = Frame{};
                    present(f);
                }
                redraw_ = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                bool down = ev.type == SDL_KEYDOWN;
                SDL_Scancode sc = ev.key.keysym.scancode;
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
                if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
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
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* source_ = nullptr;
    SDL_Texture* target_ = nullptr;
    int src_w_ = 0, src_h_ = 0;
    int tgt_w_ = 0, tgt_h_ = 0;
    bool have_targets_ = false;
    bool redraw_ = false;
    bool swallowed_[SDL_NUM_SCANCODES] = {};
    Frame last_;
};

// Opens the SDL video subsystem and a window; nullptr with a message in err when it cannot.
std::unique_ptr<Host> open_window(const char* title, std::string* err) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *err = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    auto host = std::make_unique<SdlHost>();
    if (!host->open(title, err)) return nullptr;  // the destructor shuts the subsystem down
    return host;
}

}  // namespace

std::unique_ptr<Host> make_host(const char* display_setting, const char* title) {
    std::string setting = display_setting ? display_setting : "";
    if (setting == "headless") return make_headless_host();
    std::string err;
    if (setting == "window") {
        auto host = open_window(title, &err);
        if (!host) std::fprintf(stderr, "PC_DISPLAY=window: %s\n", err.c_str());
        return host;
    }
    if (!setting.empty()) {
        std::fprintf(stderr, "PC_DISPLAY=%s: expected headless or window\n", setting.c_str());
        return nullptr;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) {
        if (auto host = open_window(title, &err)) return host;
    }
    return make_headless_host();
}

}  // namespace pc
