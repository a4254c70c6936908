// The machine: memory, the devices, the clock and the event loop that every wait runs.
//
// Time: on the window host the clock is the real one; headless, a virtual clock that moves only
// while the program waits (for a key, a retrace, a delay or in idle()), so a run is exactly
// repeatable. Host events and script input become keyboard events; they are delivered -- the
// interrupt 9 handler is called -- at every platform call and in every wait.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu_state.h"
#include "host/host.h"
#include "input/keyboard.h"
#include "machine/config.h"
#include "machine/zeroed.h"
#include "pc/pc.h"
#include "sound/sound_kit.h"
#include "video/vga.h"

namespace pc {

class Script;
struct DosState;
namespace link {
struct Handoff;
}

// Thrown by dos_exit() and caught by pc_run(): ends the program with a status.
struct ProgramExit {
    int status;
};

// What a wait is waiting for; decides when an exhausted script ends the program.
enum class WaitKind {
    Key,    // a blocking key read: the program cannot go on without input
    Poll,   // kbhit, INT 16h 01h, idle(): the program looks for input between other work
    Timed,  // a delay or a retrace: ends by itself
};

class Machine {
  public:
    static constexpr uint32_t kMemSize = 0x110000;  // 1 MiB + the HMA, so seg:off never wraps

    Machine(const MachineConfig& cfg, std::unique_ptr<Host> host);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The current machine of this process, which the calls of pc.h run on: set by the
    // constructor and by make_current(), cleared by the destructor.
    static Machine* current();
    void make_current();

    const MachineConfig& config() const { return cfg_; }
    const Script* script() const { return script_.get(); }
    Host& host() { return *host_; }

    // ---- memory ---------------------------------------------------------------------------
    uint8_t* mem() { return mem_.data(); }
    uint8_t read8(uint32_t linear);
    void write8(uint32_t linear, uint8_t value);
    uint16_t bda16(uint16_t off) const { return mem_[0x400 + off] | mem_[0x401 + off] << 8; }
    void set_bda16(uint16_t off, uint16_t v) {
        mem_[0x400 + off] = v & 0xFF;
        mem_[0x401 + off] = v >> 8;
    }
    uint8_t bda8(uint16_t off) const { return mem_[0x400 + off]; }
    void set_bda8(uint16_t off, uint8_t v) { mem_[0x400 + off] = v; }

    Vga vga;
    Keyboard kbd;
    Cpu cpu;
    std::unique_ptr<DosState> dos;
    SoundKit sound;

    // ---- ports and interrupts -------------------------------------------------------------
    uint8_t port_in(uint16_t port);
    // Port accesses take machine time, about a microsecond each, on either clock (on the real
    // one beside the host's own time). The BIOS counts the ones it makes.
    void io_cycles(unsigned n);
    void port_out(uint16_t port, uint8_t value);
    isr_t vector(int n) const { return vectors_[n & 0xFF]; }
    void set_vector(int n, isr_t h) { vectors_[n & 0xFF] = h; }
    void set_interrupts(bool enabled);

    // ---- clock and events -----------------------------------------------------------------
    int64_t now_ns();
    // Delivers what is due: host events (window), keyboard interrupts. Cheap when nothing is:
    // it runs at every port access and memory store of the program.
    void service() {
        program_ran_ = true;
        calls_++;
        if ((realtime_ && (++service_counter_ & 63) == 0) || kbd.irq_pending()) service_slow();
    }
    // Waits until machine time `deadline_ns` (or, with until_event, until a keyboard event has
    // been delivered), running the script, the keyboard and the display meanwhile.
    // A wait counts for the machine's pace (see kbhit) unless `paced` is false.
    void wait_until(int64_t deadline_ns, WaitKind kind, bool until_event, bool paced = true);
    // Waits for the start of the next vertical retrace.
    void wait_frame(WaitKind kind, bool paced = true);
    // A wait of no time: runs the script and delivers what is due (kbhit, INT 16h 01h).
    void poll_point();
    // Replaces the input script (nullptr: none); for harnesses that run many inputs on one
    // machine.
    void replace_script(std::unique_ptr<Script> s);
    // The time of the next start of vertical retrace, strictly after now.
    int64_t next_retrace_ns();
    // The first start of vertical retrace at or after t.
    int64_t retrace_at_or_after(int64_t t);
    // Real clock: the frames machine time jumped over because the host was a frame or more
    // late (see fall_behind).
    uint64_t frames_dropped() const { return frames_dropped_; }
    // Display frame in progress: where the beam is.
    uint8_t input_status1();
    // Port 3DAh as a program reads it: each read costs machine time (on the virtual clock); a
    // loop that reads it with nothing else in between sleeps until the value changes.
    uint8_t read_input_status1();
    // The BIOS tick counter (0040:006Ch) and midnight flag (0040:0070h) brought up to date.
    void update_ticks();
    // A program reads a byte of the counter or the flag (linear 46Ch-470h): a loop that reads
    // them with nothing else in between sleeps until the next tick.
    void tick_read(uint32_t linear);
    // The display timing changed (mode set, CRTC or clock write): the beam restarts at line 0.
    void timing_changed();
    bool take_waited_since_key_test() {
        bool w = waited_since_key_test_;
        waited_since_key_test_ = false;
        return w;
    }

    // The screen as another machine takes it over: the video adapter and the BIOS video data.
    std::vector<uint8_t> save_video() const;
    bool load_video(const std::vector<uint8_t>& bytes);
    // Runs a native program with `env` in `cwd` and waits for it. A program of ours gets this
    // machine's display, keys, clock, script and sound through a link (host/link.h) and leaves
    // its last screen here. The exit status; 128 + the signal when it was killed, -1 when it
    // could not be started.
    int run_child(const std::vector<std::string>& argv, const std::string& cwd,
                  std::vector<std::string> env);

    // Scans out the displayed frame (at the mode's own resolution).
    void render(Frame* out);
    // The program's exit: prints the final text screen to the terminal and flushes files.
    void shutdown();
    // After a program ended with a failure: in a window of its own, the last screen stays with
    // one line at the bottom saying so, until a key is pressed or the window is closed.
    void linger(int status);

    // Video memory or registers changed, or a direct pointer into video memory was handed out:
    // the window needs a new frame.
    void video_touched() { video_gen_++; }
    void video_pointer_out() { video_direct_ = true; }
    // The interrupt controller: end of interrupt (port 20h).
    void end_of_interrupt() { pic_in_service_ = false; }

  private:
    // What a child starts on: this machine's screen, clock, sound output and script.
    link::Handoff handoff_to_child();
    // Takes over what a child handed back at its end: its last screen, clock and script.
    void take_handoff(const link::Handoff& end);
    void service_slow();
    void deliver_keyboard();
    void handle_host_events();
    void check_retraces(int64_t now);
    int64_t next_status_edge_ns(int64_t t);
    int64_t next_status_other(int64_t t, uint8_t value);
    void wait_until_edge(int64_t t);
    // Real clock: machine time that runs behind the host's moves on towards t at once.
    void catch_up(int64_t t);
    // Real clock: the host took `ns` that machine time did not go on in (a present, a poll, a
    // wake-up later than the edge it was for).
    void fall_behind(int64_t ns);
    // Real clock: the host sleeps until it has caught up with machine time.
    void sleep_off_lead();
    uint8_t status_at(int64_t t);
    void present_if_needed();
    void draw_linger_line(Frame& f) const;
    std::string linger_text_;  // the line shown after a failure, "" while the program runs
    int64_t next_present_ns();
    [[noreturn]] void script_exhausted();
    int64_t exhausted_since_ns_ = -1;

    MachineConfig cfg_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<Script> script_;
    ZeroedBytes mem_;
    isr_t vectors_[256]{};
    bool if_ = true;
    bool in_irq_ = false;
    bool pic_in_service_ = false;
    bool realtime_ = false;  // the host's clock is the real one
    uint8_t pic_mask_ = 0;
    uint64_t keys_delivered_ = 0;
    FrameTiming timing_{};
    bool timing_valid_ = false;
    uint64_t video_gen_ = 0, presented_gen_ = ~0ull;
    bool video_direct_ = false;
    bool program_ran_ = true;
    uint32_t presented_phase_ = ~0u;
    int64_t virtual_ns_ = 0;
    int64_t host_epoch_ns_ = 0;
    int64_t frame_epoch_ns_ = 0;
    int64_t last_retrace_seen_ns_ = 0;
    int64_t next_host_poll_ns_ = 0;
    uint32_t service_counter_ = 0;
    uint8_t last_status1_ = 0xFF;
    uint64_t calls_ = 0;                 // platform calls so far (service() counts them)
    uint64_t status_read_call_ = ~0ull;  // calls_ at the last read of 3DAh
    int64_t status_read_ns_ = 0;         // and its machine time
    uint8_t status_repeats_ = 0;         // reads of the last value since it was first read
    // Real clock: how far machine time runs behind the host's (less than a frame; below zero
    // ahead of it, by port accesses and edges stepped to, up to kMaxLeadNs).
    int64_t lag_ns_ = 0;
    uint64_t frames_dropped_ = 0;
    bool pin_wake_ = false;    // a wake-up after this wait's deadline lands on the deadline
    uint64_t ticks_seen_ = 0;  // BIOS ticks counted into 0040:006Ch
    uint64_t tick_read_call_ = ~0ull;
    uint64_t tick_read_ticks_ = 0;
    std::array<uint8_t, 5> tick_reads_{};  // reads of each byte since the last tick
    bool waited_since_key_test_ = true;
    bool quit_requested_ = false;
    Frame frame_;
    std::vector<HostEvent> events_;
};

[[noreturn]] void no_machine();
extern Machine* g_machine;
// The current machine; the program-facing functions of pc.h run on it.
inline Machine& M() {
    if (!g_machine) no_machine();
    return *g_machine;
}

}  // namespace pc
