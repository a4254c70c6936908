// The machine: memory map, port dispatch, the interrupt controller, the clock and the wait loop.
#include "machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/dos_state.h"
#include "host/link.h"
#include "input/script.h"
#include "machine/bios.h"

namespace pc {

namespace {

constexpr int64_t kMs = 1'000'000;
// After the script is used up, a program that only polls for input ends after this long.
constexpr int64_t kPollGraceNs = 3'000 * kMs;
constexpr int64_t kHostPollNs = 1 * kMs;
// What a port access costs on the virtual clock (an ISA I/O cycle or so).
constexpr int64_t kPortIoNs = 1'000;
// On the real clock, a wait for a status edge this close is not slept (the host cannot wake that
// precisely): machine time steps ahead to the edge, up to kMaxLeadNs ahead of the host's.
constexpr int64_t kShortEdgeNs = 200'000;
constexpr int64_t kMaxLeadNs = 4 * kMs;
// The BIOS tick: 65536 periods of the 1.193182 MHz timer, and the ticks of a day.
constexpr int64_t kTickNs = 54'925'494;
constexpr uint32_t kTicksPerDay = 0x1800B0;

}  // namespace

Machine* Machine::current() {
    return g_machine;
}

void Machine::make_current() {
    g_machine = this;
}

Machine* g_machine = nullptr;

void no_machine() {
    std::fprintf(stderr, "platform call without a machine\n");
    std::abort();
}

Machine::Machine(const MachineConfig& cfg, std::unique_ptr<Host> host)
    : vga(cfg.vesa),
      kbd(*this),
      cpu(cfg.cpu),
      sound(*this),
      cfg_(cfg),
      host_(std::move(host)),
      mem_(kMemSize) {
    if (!host_) host_ = make_headless_host();
    realtime_ = host_->realtime();
    g_machine = this;
    host_epoch_ns_ = host_->now_ns();
    vectors_[9] = &Keyboard::bios_int9;
    // BIOS keyboard buffer: 16 words at 0040:001Eh.
    set_bda16(0x1A, 0x1E);
    set_bda16(0x1C, 0x1E);
    set_bda16(0x80, 0x1E);
    set_bda16(0x82, 0x3E);
    set_bda16(0x13, 640);  // KiB of conventional memory
    set_bda8(0x96, 0x10);  // a 101-key keyboard
    bios_video_init(*this);
    dos = dos_create(*this, cfg_.argv0.c_str());
    if (!dos) {
        g_machine = nullptr;
        throw ProgramExit{2};
    }
    // A child machine goes on from its parent's clock and screen (and script, when it has none
    // of its own).
    const link::Handoff* start = host_->handoff();
    if (start) {
        if (realtime_)
            host_epoch_ns_ = host_->now_ns() - start->now_ns;
        else
            virtual_ns_ = start->now_ns;
        load_video(start->video);
    }
    if (start && cfg_.script_path.empty() && !start->script.empty()) {
        std::string err;
        script_ = Script::restore(start->script, &err);
        if (!script_) {
            std::fprintf(stderr, "PC_SCRIPT: %s\n", err.c_str());
            g_machine = nullptr;
            throw ProgramExit{2};
        }
    } else if (!cfg_.script_path.empty()) {
        std::string err;
        script_ = Script::load(cfg_.script_path, &err);
        if (!script_) {
            std::fprintf(stderr, "%s: PC_SCRIPT=%s: %s\n", cfg_.program_name.c_str(),
                         cfg_.script_path.c_str(), err.c_str());
            g_machine = nullptr;
            throw ProgramExit{2};
        }
    } else if (!host_->realtime()) {
        // Headless with no script: there is no input at all.
        std::string err;
        script_ = Script::parse("", "", &err);
    }
    timing_changed();
}

Machine::~Machine() {
    // The sound output may belong to the host (a real-time sink playing on its own thread):
    // it is closed before the host goes.
    sound.release();
    if (g_machine == this) g_machine = nullptr;
}

// ---- memory ---------------------------------------------------------------------------------

uint8_t Machine::read8(uint32_t linear) {
    if (linear >= 0xA0000 && linear < 0xC0000) return vga.read(linear);
    return linear < kMemSize ? mem_[linear] : 0xFF;
}

void Machine::write8(uint32_t linear, uint8_t value) {
    if (linear >= 0xA0000 && linear < 0xC0000) {
        vga.write(linear, value);
        video_gen_++;
        return;
    }
    if (linear < 0xC0000) mem_[linear] = value;  // the ROM above is read-only
}

// ---- ports and interrupts -------------------------------------------------------------------

void Machine::io_cycles(unsigned n) {
    const int64_t cost = static_cast<int64_t>(n) * kPortIoNs;
    if (!realtime_) {
        virtual_ns_ += cost;
        return;
    }
    // On the real clock an access takes its bus time beside the host's own: machine time steps
    // ahead by it, and the host sleeps off the lead once it has grown. A palette load is as long
    // as on the virtual clock, so it still runs past a two-line retrace.
    lag_ns_ -= cost;
    if (-lag_ns_ > kMaxLeadNs) sleep_off_lead();
}

uint8_t Machine::port_in(uint16_t port) {
    service();
    io_cycles(1);
    switch (port) {
        case 0x60:
            return kbd.read_port60();
        case 0x64:
            return kbd.irq_pending() ? 0x1D : 0x1C;
        case 0x21:
            return pic_mask_;
        case 0x3DA:
        case 0x3BA:
            return read_input_status1();
        default:
            if (port >= 0x3B0 && port <= 0x3DF) return vga.in(port);
            return 0xFF;
    }
}

void Machine::port_out(uint16_t port, uint8_t value) {
    service();
    io_cycles(1);
    switch (port) {
        case 0x20:
            if ((value & 0xE0) == 0x20) end_of_interrupt();
            return;
        case 0x21:
            pic_mask_ = value;
            return;
        case 0x60:
            kbd.write_port60(value);
            return;
        default:
            break;
    }
    if (port < 0x3B0 || port > 0x3DF) return;
    bool timing = vga.out(port, value);
    video_gen_++;
    if (timing) timing_changed();
}

void Machine::set_interrupts(bool enabled) {
    if_ = enabled;
    if (enabled) service();
}

void Machine::deliver_keyboard() {
    while (if_ && !in_irq_ && !pic_in_service_ && !(pic_mask_ & 2) && kbd.irq_pending()) {
        kbd.load_next();
        pic_in_service_ = true;
        in_irq_ = true;
        keys_delivered_++;
        isr_t h = vectors_[9];
        struct Done {
            bool& f;
            ~Done() { f = false; }
        } done{in_irq_};
        if (h) h();
    }
}

// ---- clock ----------------------------------------------------------------------------------

int64_t Machine::now_ns() {
    if (realtime_) return host_->now_ns() - host_epoch_ns_ - lag_ns_;
    return virtual_ns_;
}

void Machine::timing_changed() {
    FrameTiming t = vga.timing();
    if (t.frame_ns < kMs) t.frame_ns = kMs;  // a nonsensical timing still makes frames
    bool same = t.frame_ns == timing_.frame_ns && t.display_end_ns == timing_.display_end_ns &&
                t.retrace_start_ns == timing_.retrace_start_ns &&
                t.retrace_end_ns == timing_.retrace_end_ns;
    timing_ = t;
    if (same && timing_valid_) return;
    timing_valid_ = true;
    int64_t now = now_ns();
    frame_epoch_ns_ = now;
    last_retrace_seen_ns_ = now;
}

uint8_t Machine::input_status1() {
    return status_at(now_ns());
}

uint8_t Machine::status_at(int64_t t) {
    int64_t phase = (t - frame_epoch_ns_) % timing_.frame_ns;
    if (phase < 0) phase += timing_.frame_ns;
    uint8_t s = 0;
    if (phase >= timing_.display_end_ns || (phase * 1000) % timing_.line_ps >= timing_.hdisplay_ps)
        s |= 0x01;
    if (phase >= timing_.retrace_start_ns && phase < timing_.retrace_end_ns) s |= 0x08;
    return s;
}

// The first time after t at which the status may change: a displayed line's end of display or
// end, the end of the displayed lines, the retrace's start and end, the frame's end.
int64_t Machine::next_status_edge_ns(int64_t t) {
    int64_t since = t - frame_epoch_ns_;
    int64_t phase = since % timing_.frame_ns;
    if (phase < 0) phase += timing_.frame_ns;
    const int64_t base = t - phase;
    int64_t best = timing_.frame_ns;
    auto consider = [&](int64_t c) {
        if (c > phase && c < best) best = c;
    };
    consider(timing_.display_end_ns);
    consider(timing_.retrace_start_ns);
    consider(timing_.retrace_end_ns);
    if (phase < timing_.display_end_ns) {
        const int64_t ps = phase * 1000;
        const int64_t line_start = ps - ps % timing_.line_ps;
        const int64_t edge = ps - line_start < timing_.hdisplay_ps
                                 ? line_start + timing_.hdisplay_ps
                                 : line_start + timing_.line_ps;
        consider((edge + 999) / 1000);
    }
    return base + best;
}

// The first time after t at which the status reads other than `value` (a frame on when it never
// does).
int64_t Machine::next_status_other(int64_t t, uint8_t value) {
    const int64_t limit = t + 2 * timing_.frame_ns;
    for (int64_t e = next_status_edge_ns(t); e < limit; e = next_status_edge_ns(e))
        if (status_at(e) != value) return e;
    return t + timing_.frame_ns;
}

// Waits until machine time t, and on the real clock makes machine time t when the host woke
// later: what the program reads next is decided by the machine's clock, so a late wake-up still
// lands on the edge it waited for. Machine time that fell behind the host's catches up first;
// edges too close for the host to sleep to are stepped to without sleeping, and the host sleeps
// off the lead that builds up that way once it is kMaxLeadNs.
void Machine::wait_until_edge(int64_t t) {
    kbd.waited();
    if (!realtime_) {
        wait_until(t, WaitKind::Timed, false);
        check_retraces(now_ns());
        return;
    }
    catch_up(t);
    const int64_t now = now_ns();
    if (t > now && t - now <= kShortEdgeNs) {
        lag_ns_ -= t - now;
    } else if (t > now) {
        struct Pin {
            bool& on;
            ~Pin() { on = false; }
        } pin{pin_wake_ = true};
        wait_until(t, WaitKind::Timed, false);
    }
    // However late the host got here (a wake-up, or a stall on the way), machine time is t.
    if (now_ns() > t) fall_behind(now_ns() - t);
    if (-lag_ns_ > kMaxLeadNs) sleep_off_lead();
    check_retraces(now_ns());
}

void Machine::catch_up(int64_t t) {
    const int64_t step = std::min(lag_ns_, t - now_ns());
    if (step > 0) lag_ns_ -= step;
}

void Machine::fall_behind(int64_t ns) {
    lag_ns_ += ns;
    // Frames the host was too late for are dropped whole: machine time jumps over them, the beam
    // stands where it stood in its frame, and a program waiting for the retrace sees the next one
    // only, not one for each frame it missed.
    if (lag_ns_ >= timing_.frame_ns) {
        const int64_t frames = lag_ns_ / timing_.frame_ns;
        lag_ns_ -= frames * timing_.frame_ns;
        frames_dropped_ += static_cast<uint64_t>(frames);
        // Their retraces pass at once: any span of whole frames holds as many.
        last_retrace_seen_ns_ += frames * timing_.frame_ns;
        vga.latch_frame(static_cast<uint32_t>(frames));
    }
}

void Machine::sleep_off_lead() {
    // The host sleeps while machine time stands still.
    const int64_t h0 = host_->now_ns();
    host_->wait(-lag_ns_, events_);
    lag_ns_ += host_->now_ns() - h0;
    handle_host_events();
}

uint8_t Machine::read_input_status1() {
    const bool tight = calls_ == status_read_call_ + 1;
    int64_t now = now_ns();
    if (realtime_ && tight) {
        // A loop that polls without pause sees every change: a host that stalled between two
        // reads does not carry the machine past the edge that came between them.
        const int64_t edge = next_status_edge_ns(status_read_ns_);
        if (now > edge) {
            fall_behind(now - edge);
            now = now_ns();  // the edge, or as far on in its phase as frames were dropped
        }
    }
    check_retraces(now);
    update_ticks();
    uint8_t s = status_at(now);
    if (!tight) {
        status_repeats_ = 0;
    } else if (s != last_status1_) {
        status_repeats_ = 0;
    } else if (++status_repeats_ >= 2) {
        // The third read of the same value with nothing else in between: the loop went on
        // after the second (whichever loop the first one ended), so it waits for another value.
        const int64_t e = next_status_other(now, s);
        wait_until_edge(e);
        s = status_at(e);
        status_repeats_ = 0;
    }
    status_read_call_ = calls_;
    status_read_ns_ = now_ns();
    last_status1_ = s;
    vga.reset_attr_flipflop();
    return s;
}

void Machine::update_ticks() {
    const uint64_t total = static_cast<uint64_t>(now_ns() / kTickNs);
    if (total <= ticks_seen_) return;
    uint64_t count = mem_[0x46C] | mem_[0x46D] << 8 | mem_[0x46E] << 16 |
                     static_cast<uint64_t>(mem_[0x46F]) << 24;
    count += total - ticks_seen_;
    ticks_seen_ = total;
    if (count >= kTicksPerDay) {
        count %= kTicksPerDay;
        mem_[0x470] = 1;  // midnight passed
    }
    for (int i = 0; i < 4; ++i) mem_[0x46C + i] = static_cast<uint8_t>(count >> (8 * i));
}

void Machine::tick_read(uint32_t linear) {
    const bool tight = calls_ == tick_read_call_ + 1;
    update_ticks();
    const unsigned byte = linear - 0x46C;
    if (!tight || ticks_seen_ != tick_read_ticks_) tick_reads_ = {};
    if (++tick_reads_[byte] >= 3) {
        // The loop read this byte twice since the last tick and went on: nothing it reads can
        // change before the next tick.
        wait_until(static_cast<int64_t>(ticks_seen_ + 1) * kTickNs, WaitKind::Timed, false);
        update_ticks();
        tick_reads_ = {};
        tick_reads_[byte] = 1;
    }
    tick_read_call_ = calls_;
    tick_read_ticks_ = ticks_seen_;
}

int64_t Machine::next_retrace_ns() {
    int64_t now = now_ns();
    int64_t first = frame_epoch_ns_ + timing_.retrace_start_ns;
    if (now < first) return first;
    int64_t k = (now - first) / timing_.frame_ns + 1;
    return first + k * timing_.frame_ns;
}

int64_t Machine::retrace_at_or_after(int64_t t) {
    int64_t first = frame_epoch_ns_ + timing_.retrace_start_ns;
    if (t <= first) return first;
    int64_t k = (t - first + timing_.frame_ns - 1) / timing_.frame_ns;
    return first + k * timing_.frame_ns;
}

void Machine::check_retraces(int64_t now) {
    int64_t first = frame_epoch_ns_ + timing_.retrace_start_ns;
    auto count_upto = [&](int64_t t) -> int64_t {  // retraces at or before t
        if (t < first) return 0;
        return (t - first) / timing_.frame_ns + 1;
    };
    int64_t crossed = count_upto(now) - count_upto(last_retrace_seen_ns_);
    last_retrace_seen_ns_ = now;
    if (crossed <= 0) return;
    vga.latch_frame(static_cast<uint32_t>(crossed));
    if (host_->shows_frames()) present_if_needed();
}

int64_t Machine::next_present_ns() {
    int64_t t = next_retrace_ns();
    if (video_gen_ != presented_gen_ || (video_direct_ && program_ran_)) return t;
    // Nothing drawn: the picture changes only with the blink phase, every 8 frames, and only
    // where something blinks.
    if (!vga.blink_shows()) return INT64_MAX;
    uint32_t frames_to_phase = 8 - vga.frame_count() % 8;
    return t + static_cast<int64_t>(frames_to_phase - 1) * timing_.frame_ns;
}

void Machine::present_if_needed() {
    // Blinking text and the cursor change the picture every 8 frames.
    uint32_t phase = vga.frame_count() / 8;
    bool changed = video_gen_ != presented_gen_ || (video_direct_ && program_ran_);
    if (!changed && phase != presented_phase_) {
        if (!vga.blink_shows()) {
            presented_phase_ = phase;  // nothing on the screen blinks
            return;
        }
        changed = true;
    }
    if (!changed) return;
    // Rendering and showing the frame is the host's time, not the machine's.
    const int64_t h0 = host_->now_ns();
    // A window takes the 8-bit frame with the rows that changed; the linger line is drawn in
    // colours of its own.
    if (host_->takes_8bit_frames() && linger_text_.empty()) {
        vga.scan(&frame_);
    } else {
        render(&frame_);
    }
    frame_.is_text = !vga.graphics();
    if (frame_.is_text) vga.text_view(&frame_.text);
    if (!frame_.is_text && host_->wants_text_runs())
        vga.text_runs(frame_, &frame_.text_runs);
    else
        frame_.text_runs.clear();
    host_->present(frame_);
    if (realtime_) fall_behind(host_->now_ns() - h0);
    presented_gen_ = video_gen_;
    presented_phase_ = phase;
    program_ran_ = false;
}

void Machine::render(Frame* out) {
    vga.render(out);
    if (!linger_text_.empty()) draw_linger_line(*out);
}

void Machine::handle_host_events() {
    int64_t now = now_ns();
    for (const HostEvent& e : events_) {
        if (e.kind == HostEvent::Kind::Quit) {
            quit_requested_ = true;
        } else if (e.down && e.repeat) {
            kbd.repeat(e.scancode, e.extended, now);
        } else if (e.down) {
            kbd.press(e.scancode, e.extended, now);
        } else if (e.after_seen) {
            // Down until the next frame begins, and until the program has waited once since.
            kbd.release_after(e.scancode, e.extended, retrace_at_or_after(now));
        } else {
            kbd.release(e.scancode, e.extended, now);
        }
    }
    events_.clear();
    if (quit_requested_) {
        quit_requested_ = false;
        throw ProgramExit{0};
    }
}

void Machine::service_slow() {
    if (realtime_ && (service_counter_ & 63) == 0) {
        int64_t now = now_ns();
        if (now >= next_host_poll_ns_) {
            next_host_poll_ns_ = now + kHostPollNs;
            // Collecting the host's events is the host's time, not the machine's.
            const int64_t h0 = host_->now_ns();
            host_->poll(events_);
            fall_behind(host_->now_ns() - h0);
            handle_host_events();
            // Releases the script made due come before the repeats of the keys they release.
            if (script_) script_->deliver_due(*this, now);
            kbd.tick(now);
            check_retraces(now);
            update_ticks();
        }
    }
    if (kbd.irq_pending()) deliver_keyboard();
}

void Machine::replace_script(std::unique_ptr<Script> s) {
    script_ = std::move(s);
    exhausted_since_ns_ = -1;
}

void Machine::script_exhausted() {
    if (cfg_.script_path.empty()) {
        std::fprintf(stderr,
                     "%s: running headless with no PC_SCRIPT, so there is no input for the "
                     "program (script exhausted); give it a display (DISPLAY) for a window\n",
                     cfg_.program_name.c_str());
    } else {
        std::fprintf(stderr, "%s: script exhausted while the program waits for input\n",
                     cfg_.program_name.c_str());
    }
    throw ProgramExit{124};
}

void Machine::poll_point() {
    wait_until(now_ns(), WaitKind::Poll, false, false);
}

void Machine::wait_until(int64_t deadline, WaitKind kind, bool until_event, bool paced) {
    if (paced) waited_since_key_test_ = true;
    kbd.waited();
    uint64_t delivered_at_start = keys_delivered_;
    for (;;) {
        int64_t now = now_ns();
        sound.tick(now);
        check_retraces(now);  // the frames that began while the clock moved, before any dump
        update_ticks();
        if (script_) {
            script_->deliver_due(*this, now);
            deliver_keyboard();
            script_->run(*this);
            script_->deliver_due(*this, now);
        }
        kbd.tick(now);
        deliver_keyboard();
        if (until_event && keys_delivered_ != delivered_at_start) return;
        if (now >= deadline) return;

        if (script_) {
            if (script_->exhausted(now)) {
                if (kind == WaitKind::Key) script_exhausted();
                if (exhausted_since_ns_ < 0) exhausted_since_ns_ = now;
                if (kind == WaitKind::Poll && now - exhausted_since_ns_ > kPollGraceNs)
                    script_exhausted();
            } else if (script_->stalled(now)) {
                std::fprintf(stderr, "%s: script stalled: the program takes no input\n",
                             cfg_.program_name.c_str());
                throw ProgramExit{124};
            }
        }

        int64_t next = deadline;
        auto consider = [&](int64_t t) {
            if (t > now && t < next) next = t;
        };
        consider(kbd.next_repeat_ns());
        if (script_) consider(script_->next_event_ns(now));
        if (host_->realtime()) {
            consider(next_present_ns());
            // Machine time that fell behind the host's (its presents, a late wake-up) catches
            // up before the host sleeps, so frames keep the host's pace.
            if (next != INT64_MAX) catch_up(next);
            now = now_ns();
            if (now >= next) continue;
            int64_t timeout = next == INT64_MAX ? 1000 * kMs : next - now;
            host_->wait(timeout, events_);
            if (pin_wake_ && now_ns() > deadline) fall_behind(now_ns() - deadline);
            handle_host_events();
        } else {
            if (next == INT64_MAX) {
                // Nothing can ever happen: no input source and no deadline.
                script_exhausted();
            }
            // A stalled script still needs the clock to move.
            if (script_ && !script_->exhausted(now) && next == deadline && deadline == INT64_MAX)
                next = now + timing_.frame_ns;
            virtual_ns_ = next;
        }
    }
}

void Machine::wait_frame(WaitKind kind, bool paced) {
    wait_until(next_retrace_ns(), kind, false, paced);
}

// ---- the end of the program -----------------------------------------------------------------

void Machine::shutdown() {
    sound.machine_shutdown();
    dos_shutdown(*this);
    if (host_->shows_frames()) present_if_needed();  // what the program drew last
    if (host_->handoff()) {
        // A child machine: its last screen, its clock and what is left of the script go back.
        link::Handoff end;
        end.now_ns = now_ns();
        end.video = save_video();
        if (script_ && cfg_.script_path.empty()) end.script = script_->save();
        host_->hand_back(end);
    }
    const bool window = host_->is_window();
    host_->end();
    // The last text screen stays in the terminal the program ran in (headless, or after the
    // terminal host has left its screen); a window's screen went with the window.
    if (!cfg_.print_screen_at_exit || window) return;
    TextScreen ts = vga.text_screen();
    if (!ts.text) return;
    // The rows the program used: up to the last row that is not blank, and the cursor's row
    // when the cursor stands after some text on it (where DOS would put its prompt).
    auto blank_row = [&](int r) {
        for (int c = 0; c < ts.cols; c++) {
            uint8_t ch = ts.chars[static_cast<size_t>(r) * ts.cols + c];
            if (ch != ' ' && ch != 0 && ch != 255) return false;
        }
        return true;
    };
    int last = -1;
    for (int r = ts.rows - 1; r >= 0; r--) {
        if (!blank_row(r)) {
            last = r;
            break;
        }
    }
    if (ts.cursor_col > 0 && ts.cursor_row < ts.rows) last = std::max(last, ts.cursor_row);
    std::string out;
    for (int r = 0; r <= last; r++) {
        std::string line;
        int end = ts.cols;
        while (end > 0) {
            uint8_t ch = ts.chars[static_cast<size_t>(r) * ts.cols + end - 1];
            if (ch != ' ' && ch != 0 && ch != 255) break;
            end--;
        }
        for (int c = 0; c < end; c++)
            line += cp437_utf8(ts.chars[static_cast<size_t>(r) * ts.cols + c]);
        out += line;
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void Machine::linger(int status) {
    if (!host_->realtime() || host_->handoff()) return;
    // A scripted run that has used up its script has nobody to press the key.
    if (script_ && script_->exhausted(now_ns())) return;
    linger_text_ = " The program ended with status " + std::to_string(status) +
                   ". Press a key to close the window.";
    video_touched();
    // Keys up to the first one pressed (a release of a key held at the end does not count).
    set_bda16(0x1A, bda16(0x1C));
    try {
        while (kbd.bios_buffer_empty()) wait_until(INT64_MAX, WaitKind::Key, true, false);
    } catch (const ProgramExit&) {
        // the window was closed
    }
}

void Machine::draw_linger_line(Frame& f) const {
    if (f.width < 8 || f.height < 16) return;
    // One line of the 8x16 ROM font in white on red across the bottom of the picture.
    std::string text = linger_text_;
    if (static_cast<int>(text.size()) * 8 > f.width) text = " Ended. A key closes the window.";
    const int top = f.height - 16;
    std::fill(f.pixels.begin() + static_cast<ptrdiff_t>(top) * f.width, f.pixels.end(), 0xAA0000);
    for (size_t i = 0; i < text.size() && static_cast<int>(i + 1) * 8 <= f.width; ++i) {
        const uint8_t* glyph = &kRomFont8x16[static_cast<uint8_t>(text[i]) * 16];
        for (int row = 0; row < 16; ++row)
            for (int b = 0; b < 8; ++b)
                if (glyph[row] & (0x80 >> b))
                    f.pixels[static_cast<size_t>(top + row) * f.width + i * 8 + b] = 0xFFFFFF;
    }
}

}  // namespace pc
