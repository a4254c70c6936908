// Choosing the host, and what every host has unless it says otherwise.
#include "host/host.h"

#include <cstdio>

#if PC_WITH_SDL
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>
#endif

namespace pc {

#if PC_WITH_SDL
namespace {

// The window and the sound device live in a module of their own (modules/ormen-sdl.so beside
// the programs), loaded the first time a run needs one, so that no other run maps SDL or X11.
struct SdlModule {
    // Either both entry points are set or both are null with the reason in `error`, so a caller
    // needs to test just the one it uses.
    Host* (*open_window)(const HostOptions&, std::string*) = nullptr;
    AudioSink* (*open_audio)(AudioSource&, std::string*) = nullptr;
    std::string error;
};

// The folder comes from the running executable's own link, not the working directory:
// "/opt/x/bin/prog" gives "/opt/x/bin", "/prog" gives "/", and an unreadable link gives ".".
std::string program_folder() {
    char exe[PATH_MAX];
    // readlink() adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    std::string p(exe, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
}

const SdlModule& sdl_module() {
    static SdlModule m;
    static std::once_flag once;
    // The search runs once per process, and a failed one counts too: later calls get the same
    // error back without looking again. Threads arriving meanwhile wait for it to end.
    std::call_once(once, [] {
        const std::string here = program_folder();
        std::vector<std::string> places = {here + "/modules", here + "/../modules"};
#ifdef PC_BUILD_MODULES
        // Searched last, so a module beside the program wins over this one.
        places.push_back(PC_BUILD_MODULES);
#endif
        std::string why;
        for (const std::string& dir : places) {
            const std::string path = dir + "/ormen-sdl.so";
            // An absent file leaves `why` alone, so the "not installed" message appears only when
            // no candidate gave a more telling reason.
            if (::access(path.c_str(), F_OK) != 0) continue;
            // RTLD_NOW makes unresolved symbols fail here, where the next folder can still be
            // tried, and not at a later call. The handle stays open because the function pointers
            // lead into the module.
            void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                // dlerror() clears its message when read, so it is called once and the result
                // kept.
                const char* e = ::dlerror();
                why = e ? e : path + " cannot be loaded";
                continue;
            }
            m.open_window =
                reinterpret_cast<decltype(m.open_window)>(::dlsym(h, "ormen_sdl_open_window"));
            m.open_audio =
                reinterpret_cast<decltype(m.open_audio)>(::dlsym(h, "ormen_sdl_open_audio"));
            // Returning here leaves `error` empty and ends the search at the first complete
            // module.
            if (m.open_window && m.open_audio) return;
            m.open_window = nullptr;
            m.open_audio = nullptr;
            why = path + " is not the window module of this build";
        }
        m.error = why.empty() ? "the window and sound module (modules/ormen-sdl.so) is not "
                                "installed beside the program"
                              : why;
    });
    return m;
}

}  // namespace

// A failure is not reported here; it stays in the stored record and comes out when a window or
// sound output is asked for.
void load_window_module() {
    sdl_module();
}
#else
void load_window_module() {}
#endif

std::unique_ptr<AudioSink> Host::open_audio(AudioSource& source, std::string* err) {
#if PC_WITH_SDL
    const SdlModule& sdl = sdl_module();
    if (!sdl.open_audio) {
        *err = sdl.error;
        return nullptr;
    }
    // The module hands over a raw pointer that the caller now owns; a null one passes through as
    // an empty result, with the reason left to the module.
    return std::unique_ptr<AudioSink>(sdl.open_audio(source, err));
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
    if (o.display.empty() || o.display == "web") return make_web_host();
    *err = "PC_DISPLAY=" + o.display + ": expected web or headless in the browser";
    return nullptr;
}

#else

namespace {

std::unique_ptr<Host> open_window(const HostOptions& o, std::string* err) {
#if PC_WITH_SDL
    const SdlModule& sdl = sdl_module();
    if (!sdl.open_window) {
        *err = sdl.error;
        return nullptr;
    }
    return std::unique_ptr<Host>(sdl.open_window(o, err));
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
        // The reason is gathered apart from `err`, so that it can be prefixed with the setting
        // that asked for this host.
        std::string why;
        auto host = open_window(o, &why);
        if (!host) *err = "PC_DISPLAY=window: " + why;
        return host;
    }
    if (o.display == "terminal") {
        std::string why;
        auto host = make_terminal_host(o.terminal, &why);
        if (!host) *err = "PC_DISPLAY=terminal: " + why;
        return host;
    }
    if (!o.display.empty()) {
        *err = "PC_DISPLAY=" + o.display + ": expected headless, window or terminal";
        return nullptr;
    }
    // A display that does not answer is said once; the program goes on in the terminal, or
    // headless when a script drives it, else it ends with that line.
    std::string no_window;
    // `no_window` stays empty when no display is present, and the steps below rely on that to tell
    // "not tried" from "tried and failed".
    if (o.display_present) {
        if (auto host = open_window(o, &no_window)) return host;
    }
    if (terminal_usable(o.terminal)) {
        std::string why;
        // In automatic mode a terminal that fails to open is no error: `why` is dropped and the
        // choice goes on below.
        if (auto host = make_terminal_host(o.terminal, &why)) {
            if (!no_window.empty())
                std::fprintf(stderr, "%s: %s; running in this terminal\n", o.title.c_str(),
                             no_window.c_str());
            return host;
        }
    }
    if (!no_window.empty()) {
        // With a display that failed and no terminal in use, only a scripted run may go on unseen;
        // any other ends with the window's reason.
        if (!o.terminal.scripted) {
            *err = o.title + ": " + no_window;
            return nullptr;
        }
        std::fprintf(stderr, "%s: %s; running headless\n", o.title.c_str(), no_window.c_str());
    }
    return make_headless_host();
}

#endif

// Each index byte is looked up in `colours`: indices {0, 2} become pixels {colours[0],
// colours[2]}. A byte cannot exceed 255 and the table has 256 entries, so the lookup needs no
// range check.
void expand_colours(Frame* frame) {
    if (frame->indices.empty()) return;
    frame->pixels.resize(frame->indices.size());
    const uint8_t* in = frame->indices.data();
    uint32_t* out = frame->pixels.data();
    for (size_t i = 0, n = frame->indices.size(); i < n; ++i) out[i] = frame->colours[in[i]];
    // Emptying `indices` is what turns the frame over: indexed() and rgb() decide by it, so it
    // must come after the loop that reads it.
    frame->indices.clear();
    frame->source.clear();
}

}  // namespace pc
