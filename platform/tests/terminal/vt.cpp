/*
 * Runs programs in a pseudo-terminal and keeps the picture a terminal would show of their output,
 * with libvterm as the emulator. Bytes travel from the master descriptor into out_, from there
 * into the Screen, and the emulator's answers are written back to the program, all of it inside
 * pump(). Nothing is read in the background, so the screen advances only while pump(), wait_for()
 * or finish() runs. libvterm reports cursor moves, property changes and answers through static
 * callbacks that receive the Screen as their user pointer. start() has to succeed before the calls
 * that use the descriptor or the process.
 */
#include "vt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "input/script.h"
#include "testkit/core.h"

namespace vt {

namespace {

// Packs the colour as 0xRRGGBB: red AA, green 55 and blue 00 give 0xAA5500. The conversion
// overwrites its argument, which here is the by-value copy.
uint32_t rgb_of(const VTermScreen* s, VTermColor c) {
    vterm_screen_convert_color_to_rgb(s, &c);
    return uint32_t{c.rgb.red} << 16 | uint32_t{c.rgb.green} << 8 | c.rgb.blue;
}

// The steady clock keeps deadlines right when the system time is set during a run.
int64_t ms_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

char32_t cp437_char(uint8_t c) {
    return testkit::TextRows(pc::cp437_utf8(c)).front().front();  // one character, never a newline
}

Screen::Screen(int cols, int rows) : cols_(cols), rows_(rows) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Screen::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to cb_ and the user pointer, so the table is a member and a
    // Screen must stay at one address. The callbacks are in place before the reset so that the
    // properties it sets reach the public fields.
    cb_.settermprop = &Screen::on_prop;
    cb_.movecursor = &Screen::on_move;
    vterm_screen_set_callbacks(screen_, &cb_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

Screen::~Screen() {
    // Frees screen_ too, which belongs to the VTerm.
    vterm_free(vt_);
}

void Screen::feed(std::string_view b) {
    // libvterm decodes a character cut between two writes as U+FFFD (one or two cells): the
    // bytes of a character go in together.
    partial_.append(b);
    size_t whole = partial_.size();
    // Three bytes back is enough, since an unfinished character has at most three of its four
    // bytes. With E2 94 at the end, 94 is a continuation byte and E2 needs 3 but has 2, so both
    // stay in partial_ until the next call.
    for (size_t back = 1; back <= 3 && back <= partial_.size(); ++back) {
        const uint8_t c = static_cast<uint8_t>(partial_[partial_.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) whole = partial_.size() - back;
        break;
    }
    vterm_input_write(vt_, partial_.data(), whole);
    partial_.erase(0, whole);
}

void Screen::resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
}

Cell Screen::cell(int row, int col) const {
    VTermScreenCell c{};
    Cell out;
    // A position outside the screen gives the default Cell, whose ch is 0 and not a space.
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
    out.ch = c.chars[0] ? c.chars[0] : U' ';
    VTermColor fg = c.fg, bg = c.bg;
    // Swapped before the indexes are read, so fg and bg are the colours as displayed, not as the
    // program set them.
    if (c.attrs.reverse) std::swap(fg, bg);
    if (VTERM_COLOR_IS_INDEXED(&fg) && !VTERM_COLOR_IS_DEFAULT_FG(&fg))
        out.fg_index = fg.indexed.idx;
    if (VTERM_COLOR_IS_INDEXED(&bg) && !VTERM_COLOR_IS_DEFAULT_BG(&bg))
        out.bg_index = bg.indexed.idx;
    out.fg = rgb_of(screen_, fg);
    out.bg = rgb_of(screen_, bg);
    out.underline = c.attrs.underline != 0;
    return out;
}

std::u32string Screen::row_text(int row) const {
    std::u32string s;
    for (int c = 0; c < cols_; ++c) s += cell(row, c).ch;
    return s;
}

std::string Screen::row_ascii(int row) const {
    std::string s;
    for (char32_t c : row_text(row)) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

std::string Screen::take_replies() {
    std::string r;
    r.swap(replies_);
    return r;
}

// Asks the emulator's state for the pen that the next character would get; the cells already drawn
// play no part.
bool Screen::pen_default() const {
    VTermState* st = vterm_obtain_state(vt_);
    VTermValue fg{}, bg{}, bold{}, reverse{};
    vterm_state_get_penattr(st, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(st, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(st, VTERM_ATTR_BOLD, &bold);
    vterm_state_get_penattr(st, VTERM_ATTR_REVERSE, &reverse);
    return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
           !bold.boolean && !reverse.boolean;
}

int Screen::on_prop(VTermProp prop, VTermValue* val, void* user) {
    Screen* s = static_cast<Screen*>(user);
    switch (prop) {
        case VTERM_PROP_ALTSCREEN:
            s->altscreen = val->boolean;
            break;
        case VTERM_PROP_CURSORVISIBLE:
            s->cursor_visible = val->boolean;
            break;
        case VTERM_PROP_CURSORSHAPE:
            s->cursor_shape = val->number;
            break;
        case VTERM_PROP_CURSORBLINK:
            s->cursor_blink = val->boolean;
            break;
        case VTERM_PROP_TITLE:
            s->title = val->string ? val->string : "";
            break;
        default:
            break;
    }
    // Nonzero tells libvterm that the change was accepted.
    return 1;
}

int Screen::on_move(VTermPos pos, VTermPos, int, void* user) {
    Screen* s = static_cast<Screen*>(user);
    s->cursor_row = pos.row;
    s->cursor_col = pos.col;
    return 1;
}

// Only collects the answer; pump() takes it after feeding and sends it to the program.
void Screen::on_output(const char* s, size_t len, void* user) {
    static_cast<Screen*>(user)->replies_.append(s, len);
}

// ---- the pseudo-terminal ---------------------------------------------------------------------

Pty::Pty(int cols, int rows) : screen(cols, rows) {}

Pty::~Pty() {
    // A reaped pid may already belong to another process, so it is killed only while finish() has
    // not collected it. The wait leaves no zombie behind.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

bool Pty::start(const std::vector<std::string>& argv, const std::string& cwd,
                const std::vector<std::string>& env) {
    testkit::Command cmd;
    // at() throws on an empty argv.
    cmd.exe = argv.at(0);
    cmd.args.assign(argv.begin() + 1, argv.end());
    cmd.cwd = cwd;
    cmd.env = env;
    cmd.terminal_cols = screen.cols();
    cmd.terminal_rows = screen.rows();
    const testkit::Process p = testkit::StartProcess(cmd);
    if (p.pid < 0) return false;
    pid_ = p.pid;
    master_ = p.terminal;
    initial_ = p.terminal_modes;  // read before the program could change them
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool Pty::pump(int ms) {
    if (closed_) return false;
    int64_t end = ms_now() + ms;
    for (;;) {
        pollfd pf{master_, POLLIN, 0};
        // Never negative, because poll() takes a negative timeout as "wait forever". With ms = 0
        // the loop still reads whatever is ready.
        int left = static_cast<int>(std::max<int64_t>(0, end - ms_now()));
        int r = ::poll(&pf, 1, left);
        if (r > 0) {
            char buf[65536];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                out_.append(buf, static_cast<size_t>(n));
                // A kitty-keyboard terminal answers its query before the device attributes.
                // So does one that tells its version.
                auto answer = [&](std::string_view query, const std::string& reply) {
                    // Starts 8 bytes before the unscanned part to find a query cut between two
                    // reads; both queries are shorter than that. With scanned_ = 100 and a 4-byte
                    // query at 98, the match ends at 102 and is new, whereas one at 96 ends at 100
                    // and was seen before.
                    size_t from = scanned_ > 8 ? scanned_ - 8 : 0;
                    for (size_t p; (p = out_.find(query, from)) != std::string::npos;) {
                        if (p + query.size() <= scanned_) {
                            from = p + 1;
                            continue;
                        }
                        // Feeds the screen up to the end of the query and moves scanned_ there, so
                        // that no byte is fed twice.
                        screen.feed(
                            std::string_view(out_).substr(scanned_, p + query.size() - scanned_));
                        scanned_ = p + query.size();
                        type(reply);
                        from = p + query.size();
                    }
                };
                if (kitty_keyboard) answer("\x1b[?u", "\x1b[?0u");
                if (!version.empty()) answer("\x1b[>0q", "\x1bP>|" + version + "\x1b\\");
                screen.feed(std::string_view(out_).substr(scanned_));
                scanned_ = out_.size();
                std::string replies = screen.take_replies();
                if (!replies.empty()) type(replies);
                // Goes on reading without a look at the deadline, so waiting output is drained
                // even when the time is up.
                continue;
            }
            if (n < 0 && errno == EAGAIN) continue;
            closed_ = true;  // EIO: every process has closed the terminal
            return false;
        }
        if (ms_now() >= end) return true;
    }
}

bool Pty::wait_for(const std::function<bool()>& cond, int ms) {
    int64_t end = ms_now() + ms;
    while (!cond()) {
        if (ms_now() >= end) return false;
        // The pump that finds the terminal closed may first have read the last output, so the
        // condition gets one more check.
        if (!pump(10) && !cond()) return false;
    }
    return true;
}

int Pty::finish(int ms) {
    int64_t end = ms_now() + ms;
    while (!closed_ && ms_now() < end) pump(50);
    // The status can be collected only once; later calls return the saved one. Both loops share
    // one deadline, after which the program is killed.
    if (!reaped_) {
        int st = 0;
        for (;;) {
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) break;
            if (ms_now() >= end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &st, 0);
                break;
            }
            ::usleep(10000);
        }
        reaped_ = true;
        // Exit code 3 gives 3, and death by SIGKILL gives -9.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    }
    return status_;
}

void Pty::type(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            // The descriptor is non-blocking, so a full buffer shows as EAGAIN: wait for room and
            // try again. Other errors drop the remaining bytes.
            if (errno == EAGAIN || errno == EINTR) {
                pollfd pf{master_, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                continue;
            }
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void Pty::signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
}

void Pty::resize(int cols, int rows) {
    // The emulator changes first, so what the program redraws on SIGWINCH meets a grid of the new
    // size.
    screen.resize(cols, rows);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);
}

termios Pty::modes() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
}

void Pty::set_modes(const termios& t) {
    ::tcsetattr(master_, TCSANOW, &t);
}

void replay_until_last_leave(const std::string& out, Screen* screen) {
    size_t p = out.rfind("\x1b[?1049l");
    // Stops just before the switch, which would bring the main screen back. If there is none, the
    // whole output is replayed.
    screen->feed(std::string_view(out).substr(0, p == std::string::npos ? out.size() : p));
}

}  // namespace vt
