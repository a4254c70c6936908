// Choosing the host, and what every host has unless it says otherwise.
#include "host/host.h"

#if PC_WITH_SDL
#include "host/sdl.h"
#endif

namespace pc {

// Picks the display backend from the options and supplies the default sound output. A display
// asked for by name either opens or fails with a reason in err; with no name given, make_host
// tries a window, then the terminal, and ends with the headless host. Builds without SDL keep the
// same functions, which then report that the feature is absent.
std::unique_ptr<AudioSink> Host::open_audio(AudioSource& source, std::string* err) {
#if PC_WITH_SDL
    return open_sdl_audio(source, err);
#else
    (void)source;
    *err = "this build has no audio output (built without SDL)";
    return nullptr;
#endif
}

#if defined(__EMSCRIPTEN__)

// In the browser the page is the display; a headless run still works (under node, say).
std::unique_ptr<Host> make_host(const HostOptions& o, std::string* err) {
    if (o.display == "headless") return make_headless_host();
    // An empty setting means the web page here; there is no probing as in the other build.
    if (o.display.empty() || o.display == "web") return make_web_host();
    *err = "PC_DISPLAY=" + o.display + ": expected web or headless in the browser";
    return nullptr;
}

#else

namespace {

// Returns nullptr with a reason in both builds, so make_host needs no SDL conditions of its own.
std::unique_ptr<Host> open_window(const HostOptions& o, std::string* err) {
#if PC_WITH_SDL
    return open_sdl_window(o.title, o.video_driver_set, o.integer_scale, err);
#else
    (void)o;
    *err = "this build has no window (built without SDL)";
    return nullptr;
#endif
}

}  // namespace

std::unique_ptr<Host> make_host(const HostOptions& o, std::string* err) {
    if (o.display == "headless") return make_headless_host();
    if (o.display == "window") {
        std::string why;
        auto host = open_window(o, &why);
        // The setting is put in front of the reason so the message shows which request failed; no
        // other host is tried.
        if (!host) *err = "PC_DISPLAY=window: " + why;
        return host;
    }
    if (o.display == "terminal") {
        std::string why;
        auto host = make_terminal_host(o.terminal, &why);
        if (!host) *err = "PC_DISPLAY=terminal: " + why;
        return host;
    }
    // An unknown name is an error and does not fall through to the automatic choice.
    if (!o.display.empty()) {
        *err = "PC_DISPLAY=" + o.display + ": expected headless, window or terminal";
        return nullptr;
    }
    if (o.display_present) {
        // A failure here only moves on to the next candidate, so the reason stays local and err is
        // left untouched.
        std::string why;
        if (auto host = open_window(o, &why)) return host;
    }
    if (terminal_usable(o.terminal)) {
        std::string why;
        if (auto host = make_terminal_host(o.terminal, &why)) return host;
    }
    return make_headless_host();
}

#endif

}  // namespace pc
