// The terminal host: the machine's screen in the terminal on standard output, its keys from
// standard input (raw mode). Text modes are drawn as text, graphics modes as an image (kitty
// graphics protocol or sixel, when the terminal says it has them) or as cells of half blocks,
// sextants or octants, with text the program declared (the text layer) as characters where the
// cells make it too small to be read.
//
// Start-up asks the terminal, in one round trip ended by the primary device attributes, for the
// kitty keyboard protocol, kitty graphics, synchronised output, its cell size and its name and
// version (XTVERSION: terminals known to draw sextants or octants get those for graphics). The
// terminal is put back as it was found -- main screen, cursor, pen, raw mode, keyboard protocol --
// at the end, before a child program takes it over, on SIGINT, SIGTERM, SIGHUP, SIGQUIT, at exit()
// and on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). While the screen is ours, what is
// written to standard error is kept and written out after it is given back.
//
// With an input script (PC_SCRIPT) the run is the headless one -- virtual clock, keys from the
// script only -- with its frames shown here, so a scripted terminal run is repeatable.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/term_input.h"
#include "host/term_screen.h"

namespace pc {

namespace {

constexpr int64_t kMs = 1'000'000;
// How long an Esc byte alone waits for the rest of a sequence.
constexpr int64_t kEscapeNs = 40 * kMs;
// How long the terminal has to answer the start-up queries.
constexpr int64_t kQueryNs = 400 * kMs;
// Images (kitty, sixel) are sent at most this often; cells at every frame.
constexpr int64_t kImagePeriodNs = 40 * kMs;
// How long the note about a small terminal holds the last row.
constexpr int64_t kNoteNs = 4000 * kMs;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the terminal's state, restorable from a signal handler ---------------------------------

struct TtyState {
    termios saved{};
    char restore[256] = {};
    size_t restore_len = 0;
    int saved_stderr = -1;  // the real standard error while it is captured
    int capture_fd = -1;    // what was written to standard error meanwhile
    volatile sig_atomic_t active = 0;
};
TtyState g_tty;
volatile sig_atomic_t g_resized = 0;
int g_wake_pipe[2] = {-1, -1};

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};
struct sigaction g_old_actions[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];
bool g_handlers_installed = false;

void write_fd(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                continue;
            }
            return;  // the terminal is gone
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Puts standard error back and writes out what it received meanwhile. Async-signal-safe.
void release_stderr() {
    if (g_tty.saved_stderr < 0) return;
    ::dup2(g_tty.saved_stderr, 2);
    ::close(g_tty.saved_stderr);
    g_tty.saved_stderr = -1;
    if (g_tty.capture_fd >= 0) {
        char buf[4096];
        ::lseek(g_tty.capture_fd, 0, SEEK_SET);
        for (;;) {
            ssize_t n = ::read(g_tty.capture_fd, buf, sizeof buf);
            if (n <= 0) break;
            write_fd(2, buf, static_cast<size_t>(n));
        }
        ::close(g_tty.capture_fd);
        g_tty.capture_fd = -1;
    }
}

// The terminal as it was found. Async-signal-safe; does nothing when it is not ours.
void restore_tty() {
    if (!g_tty.active) return;
    g_tty.active = 0;
    write_fd(1, g_tty.restore, g_tty.restore_len);
    ::tcsetattr(0, TCSANOW, &g_tty.saved);
    release_stderr();
}

void on_fatal_signal(int sig) {
    int saved_errno = errno;
    restore_tty();
    // The action there was before (the default, or a sanitizer's report) runs now.
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
        if (kFatalSignals[i] == sig) ::sigaction(sig, &g_old_actions[i], nullptr);
    errno = saved_errno;
    ::raise(sig);
}

// Job control. Ctrl+Z (SIGTSTP) while the terminal is ours is carried out by the host between
// two frames (suspend()); otherwise the job stops at once, as by default. SIGCONT tells the
// host to take the terminal again (after a SIGSTOP the shell may have changed it meanwhile).
volatile sig_atomic_t g_stop_requested = 0;
volatile sig_atomic_t g_continued = 0;
struct sigaction g_tstp_action {};

void wake_host() {
    if (g_wake_pipe[1] >= 0) {
        char b = 0;
        (void)::write(g_wake_pipe[1], &b, 1);
    }
}

// Stops the process as SIGTSTP's default does; returns once it is continued.
void stop_now() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTSTP, &dfl, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t old;
    ::sigprocmask(SIG_UNBLOCK, &tstp, &old);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::sigaction(SIGTSTP, &g_tstp_action, nullptr);
}

void on_tstp(int) {
    int saved_errno = errno;
    if (g_tty.active) {
        g_stop_requested = 1;
        wake_host();
    } else {
        stop_now();
    }
    errno = saved_errno;
}

void on_cont(int) {
    int saved_errno = errno;
    g_continued = 1;
    wake_host();
    errno = saved_errno;
}

void on_winch(int) {
    int saved_errno = errno;
    g_resized = 1;
    if (g_wake_pipe[1] >= 0) {
        char b = 0;
        (void)::write(g_wake_pipe[1], &b, 1);
    }
    errno = saved_errno;
}

void install_handlers() {
    if (g_handlers_installed) return;
    g_handlers_installed = true;
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NODEFER;
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i) {
        // A signal ignored from the start (nohup, a background job) stays ignored: it does not
        // end the program, so it must not give the terminal back under it either.
        ::sigaction(kFatalSignals[i], nullptr, &g_old_actions[i]);
        if (g_old_actions[i].sa_handler != SIG_IGN) ::sigaction(kFatalSignals[i], &sa, nullptr);
    }
    struct sigaction wa {};
    wa.sa_handler = on_winch;
    sigemptyset(&wa.sa_mask);
    wa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &wa, nullptr);
    g_tstp_action.sa_handler = on_tstp;
    sigemptyset(&g_tstp_action.sa_mask);
    g_tstp_action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &g_tstp_action, nullptr);
    struct sigaction ca {};
    ca.sa_handler = on_cont;
    sigemptyset(&ca.sa_mask);
    ca.sa_flags = SA_RESTART;
    ::sigaction(SIGCONT, &ca, nullptr);
    if (::pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
    std::atexit(restore_tty);
}

// ---- the host -------------------------------------------------------------------------------

class TerminalHost final : public Host {
  public:
    explicit TerminalHost(const TerminalSettings& s) : settings_(s) {}
    ~TerminalHost() override { restore_tty(); }

    bool open(std::string* err) {
        if (!terminal_usable(settings_)) {
            *err = "standard input and output are not a terminal";
            return false;
        }
        if (::tcgetattr(0, &g_tty.saved) != 0) {
            *err = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
            return false;
        }
        install_handlers();
        take_terminal();
        detect();
        term::Graphics g = term::Graphics::Blocks;
        if (settings_.graphics == "kitty" ||
            (settings_.graphics.empty() && dec_.replies.kitty_graphics))
            g = term::Graphics::Kitty;
        else if (settings_.graphics == "sextants")
            g = term::Graphics::Sextants;
        else if (settings_.graphics == "octants")
            g = term::Graphics::Octants;
        else if (settings_.graphics == "sixel" ||
                 (settings_.graphics.empty() && dec_.replies.sixel))
            g = term::Graphics::Sixel;
        else if (settings_.graphics.empty())
            g = term::cell_graphics_for(dec_.replies.version, settings_.term,
                                        settings_.vte_version);
        graphics_ = g;
        writer_.configure(
            dec_.replies.direct_color
                ? term::Colors::True
                : term::colors_from_env(settings_.colorterm.c_str(), settings_.term.c_str()),
            g);
        kitty_keys_ = dec_.replies.kitty_keyboard >= 0;
        sync_ = dec_.replies.synchronized_output;
        dec_.set_kitty(kitty_keys_);
        if (kitty_keys_) write_str("\x1b[>11u");
        build_restore();
        update_size();
        return true;
    }

    bool realtime() const override { return !settings_.scripted; }
    bool shows_frames() const override { return true; }
    bool wants_text_runs() const override { return true; }
    int64_t now_ns() override { return steady_ns(); }

    void poll(std::vector<HostEvent>& out) override {
        job_control(out);
        read_input(out);
        if (g_resized && update_size() && have_last_) send(last_);
        if (note_until_ && steady_ns() >= note_until_) {
            note_until_ = 0;
            writer_.hide_note();
            if (have_last_) send(last_);
        }
        if (image_pending_ && steady_ns() >= next_image_ns_) send(last_);
    }

    void wait(int64_t timeout_ns, std::vector<HostEvent>& out) override {
        int64_t now = steady_ns();
        int64_t until = now + std::max<int64_t>(0, timeout_ns);
        if (dec_.pending()) until = std::min(until, escape_since_ + kEscapeNs);
        until = std::min(until, dec_.next_release_ns());
        if (image_pending_) until = std::min(until, next_image_ns_);
        if (note_until_) until = std::min(until, note_until_);
        if (until > now && taken_) {
            pollfd fds[2] = {{0, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
            timespec ts{static_cast<time_t>((until - now) / 1'000'000'000),
                        static_cast<long>((until - now) % 1'000'000'000)};
            ::ppoll(fds, g_wake_pipe[0] >= 0 ? 2 : 1, &ts, nullptr);
            if (fds[1].revents & POLLIN) {
                char buf[64];
                while (::read(g_wake_pipe[0], buf, sizeof buf) > 0) {
                }
            }
            if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN))
                out.push_back(HostEvent{HostEvent::Kind::Quit, 0, false, false});
        }
        poll(out);
    }

    void present(const Frame& frame) override {
        last_ = frame;
        have_last_ = true;
        if (g_resized) update_size();
        // Images are heavy: on the real clock they are sent at a steady pace, the last one wins.
        if (!frame.is_text && image_graphics() && realtime()) {
            int64_t now = steady_ns();
            if (now < next_image_ns_) {
                image_pending_ = true;
                return;
            }
        }
        send(frame);
    }

    // From any thread (a child machine's frames arrive on another): wait() returns.
    void wake() override {
        if (g_wake_pipe[1] >= 0) {
            char b = 1;
            (void)::write(g_wake_pipe[1], &b, 1);
        }
    }

    // A program that is no machine of ours (a DOS emulator) gets the terminal as it was found.
    void child_running(bool running) override {
        if (running) {
            end();
        } else if (!taken_) {
            take_back();
        }
    }

    void end() override {
        if (!taken_) return;
        std::string out;
        writer_.clear_images(&out);
        write_str(out);
        restore_tty();
        taken_ = false;
    }

  private:
    bool image_graphics() const {
        return graphics_ == term::Graphics::Kitty || graphics_ == term::Graphics::Sixel;
    }

    void write_str(const std::string& s) {
        if (taken_) write_fd(1, s.data(), s.size());
    }

    // The terminal taken again (after a child program or a stop) and redrawn whole.
    void take_back() {
        take_terminal();
        if (kitty_keys_) write_str("\x1b[>11u");
        update_size();
        writer_.invalidate();
        writer_.title_reset();
        if (have_last_) send(last_);
    }

    // Ctrl+Z, SIGTSTP: the terminal as it was found, the job stopped; once continued, the
    // terminal is ours again and the screen redrawn. SIGCONT after a stop that was not ours
    // (SIGSTOP): the modes are taken again, as the shell may have reset them.
    void job_control(std::vector<HostEvent>& out) {
        if (dec_.take_suspend()) g_stop_requested = 1;
        if (g_stop_requested) {
            g_stop_requested = 0;
            if (taken_) {
                end();
                stop_now();
                g_continued = 0;
                take_back();
                // Keys held when the job stopped were let go meanwhile.
                if (kitty_keys_)
                    for (uint8_t m : {0x1D, 0x2A, 0x36, 0x38})
                        out.push_back(HostEvent{HostEvent::Kind::Key, m, false, false});
            }
        }
        if (g_continued) {
            g_continued = 0;
            if (taken_) {
                termios raw = raw_modes();
                ::tcsetattr(0, TCSANOW, &raw);
                // Set, not pushed: the entry pushed at the start may still be there.
                write_str(std::string("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b=") +
                          (kitty_keys_ ? "\x1b[=11;1u" : ""));
                update_size();
                writer_.invalidate();
                if (have_last_) send(last_);
            }
        }
    }

    termios raw_modes() const {
        termios raw = g_tty.saved;
        raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
        raw.c_oflag &= ~OPOST;
        raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
        if (settings_.scripted) {
            // Keys are not read: Ctrl+C still interrupts, Ctrl+Z does not stop a raw terminal.
            raw.c_cc[VSUSP] = _POSIX_VDISABLE;
        } else {
            // Ctrl+C and Ctrl+\ arrive as keys, as on the PC; Ctrl+Z stops the job.
            raw.c_cc[VINTR] = _POSIX_VDISABLE;
            raw.c_cc[VQUIT] = _POSIX_VDISABLE;
        }
        raw.c_cflag &= ~(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        return raw;
    }

    // Raw mode, the alternate screen, no autowrap, the application keypad; standard error kept.
    void take_terminal() {
        termios raw = raw_modes();
        build_restore();
        g_tty.active = 1;
        ::tcsetattr(0, TCSANOW, &raw);
        if (::isatty(2) && g_tty.saved_stderr < 0) {
            int keep = ::dup(2);
            int cap = ::memfd_create("pc-stderr", MFD_CLOEXEC);
            if (keep >= 0 && cap >= 0) {
                ::fcntl(keep, F_SETFD, FD_CLOEXEC);
                g_tty.saved_stderr = keep;
                g_tty.capture_fd = cap;
                ::dup2(cap, 2);
            } else {
                if (keep >= 0) ::close(keep);
                if (cap >= 0) ::close(cap);
            }
        }
        taken_ = true;
        // The title is pushed on the terminal's stack: the note about a small terminal goes there.
        write_str("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b=\x1b[22;2t");
    }

    // The sequence that undoes what take_terminal() and the modes after it did.
    void build_restore() {
        std::string r;
        if (sync_) r += "\x1b[?2026l";
        if (kitty_keys_) r += "\x1b[<u";
        r += "\x1b[r\x1b[0m\x1b>\x1b[?7h\x1b[0 q\x1b[?25h\x1b[23;2t\x1b[?1049l";
        std::memcpy(g_tty.restore, r.data(), std::min(r.size(), sizeof g_tty.restore));
        g_tty.restore_len = std::min(r.size(), sizeof g_tty.restore);
    }

    // One round trip: the queries, then the primary device attributes, which every terminal
    // answers; what comes back before that answer tells what the terminal has.
    void detect() {
        std::string q = "\x1b[?u";
        if (settings_.graphics.empty()) q += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
        // Direct colour: a pen of 24 bits set and read back, then the pen as it was.
        q += "\x1b[?2026$p\x1b[16t\x1b[38:2:1:2:3m\x1bP$qm\x1b\\\x1b[0m";
        // The terminal's name and version (XTVERSION), for the cell graphics it draws.
        if (settings_.graphics.empty()) q += "\x1b[>0q";
        q += "\x1b[c";
        write_str(q);
        int64_t deadline = steady_ns() + kQueryNs;
        while (!dec_.replies.device_attributes) {
            int64_t left = deadline - steady_ns();
            if (left <= 0) break;
            pollfd pf{0, POLLIN, 0};
            timespec ts{0, static_cast<long>(left)};
            if (::ppoll(&pf, 1, &ts, nullptr) <= 0) continue;
            read_input(early_);
        }
    }

    void read_input(std::vector<HostEvent>& out) {
        if (!early_.empty() && &out != &early_) {
            out.insert(out.end(), early_.begin(), early_.end());
            early_.clear();
        }
        if (!taken_) return;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) break;
            escape_since_ = steady_ns();
            dec_.feed(std::string_view(buf, static_cast<size_t>(n)), out, escape_since_);
        }
        const int64_t now = steady_ns();
        if (dec_.pending() && now - escape_since_ >= kEscapeNs) dec_.flush(out, now);
        dec_.tick(now, out);
    }

    // Reads the terminal's size; true when it changed.
    bool update_size() {
        g_resized = 0;
        winsize ws{};
        int cols = 80, rows = 25, cw = 0, ch = 0;
        if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            cols = ws.ws_col;
            rows = ws.ws_row;
            if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
                cw = ws.ws_xpixel / cols;
                ch = ws.ws_ypixel / rows;
            }
        }
        if (cw <= 0 || ch <= 0) {
            cw = dec_.replies.cell_width;
            ch = dec_.replies.cell_height;
        }
        if (cols == writer_.cols() && rows == writer_.rows() && cw == cell_w_ && ch == cell_h_ &&
            sized_)
            return false;
        sized_ = true;
        note_until_ = 0;
        cell_w_ = cw;
        cell_h_ = ch;
        writer_.resize(cols, rows, cw, ch);
        return true;
    }

    void send(const Frame& frame) {
        image_pending_ = false;
        if (!taken_) return;
        std::string out;
        writer_.draw(frame, &out);
        if (!frame.is_text && image_graphics()) next_image_ns_ = steady_ns() + kImagePeriodNs;
        // The note about a small terminal stays a few seconds (for good under a script, whose
        // screens are compared).
        if (writer_.note_shown() && !note_until_ && realtime()) note_until_ = steady_ns() + kNoteNs;
        if (out.empty()) return;
        if (sync_) out = "\x1b[?2026h" + out + "\x1b[?2026l";
        write_str(out);
    }

    TerminalSettings settings_;
    term::KeyDecoder dec_;
    term::ScreenWriter writer_;
    term::Graphics graphics_ = term::Graphics::Blocks;
    bool kitty_keys_ = false;
    bool sync_ = false;
    bool taken_ = false;
    bool sized_ = false;
    int cell_w_ = 0, cell_h_ = 0;
    int64_t escape_since_ = 0;
    bool image_pending_ = false;
    int64_t note_until_ = 0;  // when the note about a small terminal leaves its row
    int64_t next_image_ns_ = 0;
    std::vector<HostEvent> early_;  // keys typed while the terminal was being asked
    Frame last_;
    bool have_last_ = false;
};

}  // namespace

bool terminal_usable(const TerminalSettings& settings) {
    if (settings.term == "dumb") return false;
    return ::isatty(0) && ::isatty(1);
}

std::unique_ptr<Host> make_terminal_host(const TerminalSettings& settings, std::string* err) {
    auto host = std::make_unique<TerminalHost>(settings);
    if (!host->open(err)) return nullptr;
    return host;
}

}  // namespace pc
