// The host: everything outside the virtual PC. The machine sees the outside world only through
// this interface: a clock, input events, a place to show frames and a place to play sound. A new
// backend (a terminal, a remote window) is one more Host; see README.md in this folder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pc {

namespace link {
struct Handoff;
}

// A text mode as its cells, for hosts that show text as text.
struct TextView {
    int cols = 0, rows = 0;
    std::vector<uint8_t> chars, attrs;  // rows x cols, as in video memory
    uint32_t palette[16] = {};          // attribute colours through the palette and the DAC
    bool blink = false;                 // attribute bit 7 blinks (else: bright backgrounds)
    bool blink_on = true;               // blinking characters are in their shown phase
    bool underline = false;             // foreground 1 on background 0 is underlined
    int cursor_row = 0, cursor_col = 0;
    bool cursor_visible = false;           // on the screen and not switched off
    int cursor_start = 0, cursor_end = 0;  // scan lines of the cell it covers
    int char_height = 16;
};

// The border around the picture: the overscan colour, shown where the beam is past the
// picture but not yet blanked, as wide and high as the mode's timing leaves it. Across in the
// frame's own pixels, down in scan lines: the frame's rows take `lines` of them.
struct Border {
    uint32_t rgb = 0;         // 0x00RRGGBB
    int left = 0, right = 0;  // frame pixels
    int top = 0, bottom = 0;  // scan lines
    int lines = 0;            // scan lines the frame's height is shown on; 0: no border
    bool operator==(const Border&) const = default;
};

// Text a program declared over the pixels of a graphics mode (the video adapter's text layer):
// characters of code page 437 that cover the frame's pixel rectangle x, y, w x h, drawn in
// colour fg on bg (0x00RRGGBB). A host that cannot show such small text legibly as pixels (a
// terminal's cells) may show it as characters.
struct TextRun {
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t fg = 0, bg = 0;
    std::string text;
    bool operator==(const TextRun&) const = default;
};

// One displayed frame at the mode's own resolution with the border around it; in a text mode
// also its cells. Its pixels are either 0x00RRGGBB values (`pixels`) or, in an 8-bit frame (text
// and the 16- and 256-colour modes as the scan-out makes them for a window), one byte a pixel
// (`indices`) into `colours`, the DAC through the pel mask.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // empty in an 8-bit frame
    std::vector<uint8_t> indices;  // empty in a frame of 0x00RRGGBB pixels
    std::array<uint32_t, 256> colours{};
    // Per row, 1 where the picture may differ from what this record held before the scan-out
    // last drew into it (every row after a new size, new colours or a frame of full colour).
    std::vector<uint8_t> changed;
    // Every scan-out into a record gives it a new serial (unique in the process) and keeps the
    // one it had: `changed` holds against the frame of serial `previous`. 0: no scan-out.
    uint64_t serial = 0, previous = 0;
    std::vector<uint8_t> source;  // what the scan-out drew it from, to find what changed
    Border border;
    bool is_text = false;
    TextView text;  // when is_text
    // A graphics mode's text layer, in the order drawn, for a host that wants it
    // (Host::wants_text_runs); its pixels are in the frame all the same.
    std::vector<TextRun> text_runs;

    bool indexed() const { return !indices.empty(); }
    uint32_t rgb(size_t i) const { return indices.empty() ? pixels[i] : colours[indices[i]]; }
};

// Makes an 8-bit frame one of 0x00RRGGBB pixels (nothing for one that is already).
void expand_colours(Frame* frame);

struct HostEvent {
    enum class Kind { Key, Quit };
    Kind kind = Kind::Key;
    uint8_t scancode = 0;   // PC scan code set 1 make code (without 80h)
    bool extended = false;  // sent with the E0h prefix
    bool down = false;
    // From a terminal that reports no releases. A press: the key is still held and repeats at
    // the terminal's rate (the make code again, the machine's own repeat waits). A release: the
    // key comes up once the program has seen it down, at least one frame and one wait later.
    bool repeat = false;
    bool after_seen = false;
};

// ---- sound ----------------------------------------------------------------------------------

// The machine's sound: signed 16-bit stereo frames (left, right) at 44100 frames a second.
constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;

// The sound frame that plays at machine time ns on an output on the machine clock, and the
// first machine time at which frame f has played.
constexpr int64_t audio_frame_at(int64_t ns) {
    return ns / 1000 * kAudioRate / 1'000'000;
}
constexpr int64_t audio_time_of_frame(int64_t f) {
    return (f * 1'000'000 + kAudioRate - 1) / kAudioRate * 1000;
}

// What a sink plays: the sound kit's mixer. A real-time sink calls mix() on its own audio
// thread, never while the sink is locked.
class AudioSource {
  public:
    // Fills `frames` stereo frames.
    virtual void mix(int16_t* out, size_t frames) = 0;
    // Something plays (a module); when not, mix() gives silence.
    virtual bool sounding() const { return true; }

  protected:
    ~AudioSource() = default;
};

// One open sound output. Destroying it closes the output at once.
class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // The output's name as the sound kit reports it to the program.
    virtual const std::string& name() const = 0;
    // An output on the machine clock (a file) takes the sound up to machine time now_ns from
    // the source; a real-time one plays on its own and ignores this. False when writing failed.
    virtual bool advance(int64_t now_ns) {
        (void)now_ns;
        return true;
    }
    // Keeps mix() from running meanwhile, while the source changes what it plays.
    virtual void lock() {}
    virtual void unlock() {}
    // The output's last sound up to now_ns, then the output is closed; false when that failed.
    virtual bool finish(int64_t now_ns) = 0;
    // The output follows the machine clock (advance() matters).
    virtual bool on_machine_clock() const { return false; }
};

// A WAV file on the machine clock: sample n is the sound at machine time n / 44100 s. The header
// is kept complete after every advance(), so the file is whole however the process ends. Any
// host can write one (PC_AUDIO=wav:PATH). nullptr when the file cannot be created or written,
// with the failed step ("create" or "write") in `failed`.
std::unique_ptr<AudioSink> open_wav_file(const std::string& path, AudioSource& source,
                                         std::string* failed);

// ---- the host -------------------------------------------------------------------------------

// Where a program that is no machine of ours (a DOS emulator) shows its picture while it runs.
struct ChildDisplay {
    enum class Kind {
        None,    // nowhere: the host has no window and there may be no display
        Dummy,   // nobody watches: the program runs without a display or sound device
        Window,  // on the desktop
    };
    Kind kind = Kind::Dummy;
    // Window: the class its window is to have (SDL_VIDEO_X11_WMCLASS), by which the host
    // takes that window inside its own; "" for a window of its own.
    std::string wm_class;
    // Window: where it opens (over the host's window), when `placed`.
    bool placed = false;
    int x = 0, y = 0;
};

class Host {
  public:
    virtual ~Host() = default;
    // True for a host on the real clock (a window); false for runs on the virtual clock, which
    // moves only while the program waits, so that a run repeats exactly.
    virtual bool realtime() const = 0;
    // True for a window on the desktop (where a missing sound device is worth a line).
    virtual bool is_window() const { return false; }
    // Monotonic host time in nanoseconds.
    virtual int64_t now_ns() = 0;
    // Collects pending events without waiting.
    virtual void poll(std::vector<HostEvent>& out) = 0;
    // Sleeps until an event arrives or timeout_ns has passed, then collects events. A host on
    // the virtual clock returns at once: the machine moves its clock itself.
    virtual void wait(int64_t timeout_ns, std::vector<HostEvent>& out) = 0;
    // Shows a frame. A host on the real clock is given one after each retrace in which the
    // picture changed; a host without a screen ignores it.
    virtual void present(const Frame& frame) = 0;
    // Whether present() shows anything: frames are made for it also on the virtual clock.
    virtual bool shows_frames() const { return realtime(); }
    // Whether present() wants the text layer of graphics frames (Frame::text_runs).
    virtual bool wants_text_runs() const { return false; }
    // Whether present() takes 8-bit frames (Frame::indices); else every frame it is given has
    // 0x00RRGGBB pixels.
    virtual bool takes_8bit_frames() const { return false; }
    // The program has ended and its last frame is presented: a terminal is given back before
    // the final screen is printed.
    virtual void end() {}
    // A program that is no machine of ours (a DOS emulator) runs in a window of its own
    // meanwhile: the host steps aside until it ends.
    virtual void child_running(bool running) { (void)running; }
    // Where such a program can show itself (see ChildDisplay). By default: with nobody
    // watching (the virtual clock) nowhere that needs a display, else nowhere of this host's.
    virtual ChildDisplay child_display() {
        ChildDisplay d;
        d.kind = realtime() ? ChildDisplay::Kind::None : ChildDisplay::Kind::Dummy;
        return d;
    }
    // Makes a wait() in progress return; may be called from any thread.
    virtual void wake() {}
    // A child machine's host (the link to its parent): the start the parent handed over, and
    // the end handed back. nullptr and nothing for other hosts.
    virtual const link::Handoff* handoff() const { return nullptr; }
    virtual void hand_back(const link::Handoff& end) { (void)end; }
    // The host's own sound output, playing `source` on the real clock (the system's audio
    // device, whatever shows the picture); nullptr with the reason in `err` when there is none.
    virtual std::unique_ptr<AudioSink> open_audio(AudioSource& source, std::string* err);
};

// The terminal host's settings (from the machine's configuration).
struct TerminalSettings {
    bool scripted = false;    // PC_SCRIPT drives the run: the virtual clock, no keys read
    std::string graphics;     // PC_TERM_GRAPHICS: "kitty", "sixel", "octants", "sextants", "blocks"
                              // or "" (detected)
    std::string term;         // TERM
    std::string colorterm;    // COLORTERM
    std::string vte_version;  // VTE_VERSION
};

// What chooses and opens the host.
struct HostOptions {
    HostOptions() = default;
    HostOptions(std::string display_, std::string title_, bool display_present_,
                bool video_driver_set_, TerminalSettings terminal_ = {})
        : display(std::move(display_)),
          title(std::move(title_)),
          display_present(display_present_),
          video_driver_set(video_driver_set_),
          terminal(std::move(terminal_)) {}
    std::string display;            // PC_DISPLAY: "headless", "window", "terminal" or ""
    std::string title;              // the window's title: the program's name
    bool display_present = false;   // DISPLAY or WAYLAND_DISPLAY names a display
    bool video_driver_set = false;  // SDL_VIDEODRIVER chooses SDL's video driver
    bool integer_scale = false;     // PC_SCALE=integer: whole-number factors, square pixels
    TerminalSettings terminal;
    std::string x11_display, wayland_display;  // DISPLAY and WAYLAND_DISPLAY ("" unset)
    std::string window_class;                  // the window's class: the command ("ormview")
    const unsigned char* icon_rgb = nullptr;   // the window's icon, icon_size^2 RGB bytes
    int icon_size = 0;
};

// The host PC_DISPLAY asks for: "headless", "window" (nullptr, with the reason in err, when no
// window can be opened), "terminal", or automatic: a window when a display is present and one
// opens, else the terminal when standard input and output are one, else headless.
std::unique_ptr<Host> make_host(const HostOptions& options, std::string* err);
// Loads the window and sound module now (a run that will open the sound device later, once
// confined, loads it while it still may).
void load_window_module();
std::unique_ptr<Host> make_headless_host();
// The web page (the WebAssembly build only).
std::unique_ptr<Host> make_web_host();
// The host of a child machine: its parent's display, keys, clock and sound over the link socket
// `fd` (see link.h). nullptr, with the reason in err, when the parent does not answer.
std::unique_ptr<Host> open_parent_link(int fd, const std::string& title, std::string* err);

// Whether standard input and output are a terminal the terminal host can use.
bool terminal_usable(const TerminalSettings& settings);
// The terminal on standard input and output; nullptr with a message in err when it is none.
std::unique_ptr<Host> make_terminal_host(const TerminalSettings& settings, std::string* err);

// Writes an RGB PNG; false (with a message in err) on failure.
bool write_png(const std::string& path, const Frame& frame, std::string* err);

}  // namespace pc
