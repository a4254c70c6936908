// The SDL2 parts of the host, built only with SDL (PC_WITH_SDL).
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

namespace pc {

// A window on the real clock; nullptr with the reason in err when none can be opened.
// Unless `video_driver_set`, SDL tries only the window systems whose display is named
// (DISPLAY: X11, WAYLAND_DISPLAY: Wayland), and its drivers that show nothing (offscreen,
// dummy) count as none. With `integer_scale` the frame is enlarged by the same whole number
// in both directions. The window's class is `window_class` and its icon `icon_rgb`.
std::unique_ptr<Host> open_sdl_window(const HostOptions& options, std::string* err);
// The system's audio device through SDL; nullptr with the reason in err.
std::unique_ptr<AudioSink> open_sdl_audio(AudioSource& source, std::string* err);

}  // namespace pc

// The module's entry points (modules/ormen-sdl.so, loaded by host.cpp): the two calls above,
// their results owned by the caller.
extern "C" pc::Host* ormen_sdl_open_window(const pc::HostOptions& options, std::string* err);
extern "C" pc::AudioSink* ormen_sdl_open_audio(pc::AudioSource& source, std::string* err);
