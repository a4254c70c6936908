// The input script: parsing and running its commands against the machine.
#include "input/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/link.h"
#include "machine/machine.h"

namespace pc {

namespace {

constexpr int64_t kMs = 1'000'000;
// Input the program does not take from the BIOS buffer for this long counts as taken.
constexpr int64_t kUnreadInputNs = 10'000 * kMs;
// A script that cannot go on for this long is stalled.
constexpr int64_t kStallNs = 60'000 * kMs;
// The longest wait and hold: a day (of 70 Hz frames for a hold).
constexpr long kMaxWaitMs = 86'400'000;
// That is 6,048,000 frames; at about 14.3 ms each the product in start() is near 8.6e13 ns, far
// inside int64_t. The bound on waits gives the same magnitude, so neither multiplication can
// overflow.
constexpr long kMaxHoldFrames = 86'400 * 70;

// Carriage returns are stripped along with blanks, and inner spaces stay. A string of nothing but
// these characters gives "", which parse() treats as a blank line.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Relative output paths are taken from the script's folder. With an empty dir the path is left as
// it is, so it resolves against the working directory.
std::string join_path(const std::string& dir, const std::string& p) {
    if (p.empty() || p[0] == '/' || dir.empty()) return p;
    return dir + "/" + p;
}

bool write_file(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
    return static_cast<bool>(f);
}

}  // namespace

namespace {

// Opens a script file for reading: a regular file of at most the bound; -1 with a message
// saying what the path is instead. Opened without blocking, so that a FIFO with no writer is
// refused instead of waited on.
int open_script(const std::string& path, std::string* err) {
    // O_NOCTTY keeps a terminal given as the path from becoming the controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of programs started by exec. The type check uses fstat on
    // the open descriptor, so it describes the very file that will be read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat sb {};
    if (fd < 0 || ::fstat(fd, &sb) != 0) {
        if (fd >= 0) ::close(fd);
        *err = "cannot read the script " + path;
        return -1;
    }
    // Null means a regular file and doubles as the "no complaint" flag in the tests below.
    // Whatever is not a regular file, folder, FIFO or socket is reported as a device.
    const char* kind = S_ISREG(sb.st_mode)                            ? nullptr
                       : S_ISDIR(sb.st_mode)                          ? "a folder"
                       : S_ISFIFO(sb.st_mode) || S_ISSOCK(sb.st_mode) ? "a FIFO"
                                                                      : "a device";
    if (kind) *err = "the script " + path + " is " + kind + ", not a regular file";
    if (!kind && sb.st_size > static_cast<off_t>(Script::kMaxBytes))
        *err = "the script " + path + " is larger than 16 MiB";
    if (kind || sb.st_size > static_cast<off_t>(Script::kMaxBytes)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Checks only that the path can be opened and has an acceptable type and size. The commands are
// not parsed, so load() can still fail after this returns true.
bool Script::check_file(const std::string& path, std::string* err) {
    int fd = open_script(path, err);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// On failure *text may hold the part read so far; use it only when the result is true.
bool Script::read_file(const std::string& path, std::string* text, std::string* err) {
    int fd = open_script(path, err);
    if (fd < 0) return false;
    // Read once, and never more than the bound (the file may grow meanwhile).
    text->clear();
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *err = "cannot read the script " + path;
            ok = false;
            break;
        }
        if (got == 0) break;
        text->append(buf, static_cast<size_t>(got));
        // Tested after each append, so the text can pass the bound by at most one 64 KiB buffer
        // before the read is refused.
        if (text->size() > kMaxBytes) {
            *err = "the script " + path + " is larger than 16 MiB";
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

std::unique_ptr<Script> Script::load(const std::string& path, std::string* err) {
    std::string text;
    if (!read_file(path, &text, err)) return nullptr;
    std::string dir;
    size_t slash = path.rfind('/');
    // "a/b.txt" gives "a" and "/b.txt" gives "/", since cutting at slash 0 would leave an empty
    // string and lose the root. A bare "b.txt" leaves dir empty.
    if (slash != std::string::npos) dir = path.substr(0, slash == 0 ? 1 : slash);
    return parse(text, dir, err);
}

// Turns the text into a flat list of commands that run() later starts one at a time. The first bad
// line discards the whole script. The source text and folder are kept because save() stores them
// instead of the parsed commands.
std::unique_ptr<Script> Script::parse(const std::string& text, const std::string& dir,
                                      std::string* err) {
    auto s = std::make_unique<Script>();
    s->text_ = text;
    s->dir_ = dir;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    auto fail = [&](const std::string& what) {
        *err = "script line " + std::to_string(line) + ": " + what;
        return nullptr;
    };
    while (std::getline(in, raw)) {
        line++;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string l = trim(raw);
        if (l.empty() || l[0] == '#') continue;
        size_t sp = l.find_first_of(" \t");
        std::string cmd = l.substr(0, sp);
        std::string rest = sp == std::string::npos ? "" : l.substr(sp + 1);
        Cmd c{};
        c.line = line;
        if (cmd == "key") {
            std::istringstream words(rest);
            std::string name;
            int n = 0;
            // Each name becomes a command of its own, so "key a b" presses b only once ready()
            // accepts the state after a.
            while (words >> name) {
                c.kind = Cmd::Kind::Key;
                if (!parse_key_name(name, &c.key)) return fail("unknown key " + name);
                s->cmds_.push_back(c);
                n++;
            }
            if (n == 0) return fail("key needs a key name");
        } else if (cmd == "type") {
            // The rest of the line as typed, spaces included (but not the one after "type").
            std::string t = raw.substr(raw.find("type") + 4);
            // Works on the raw line because trim() would lose trailing spaces that are meant to be
            // typed. One separator goes: "type", two spaces and "hi" types a space, then h and i.
            if (!t.empty() && (t[0] == ' ' || t[0] == '\t')) t.erase(0, 1);
            for (char ch : t) {
                c.kind = Cmd::Kind::Key;
                if (!key_for_char(ch, &c.key))
                    return fail(std::string("cannot type the character '") + ch + "'");
                s->cmds_.push_back(c);
            }
        } else if (cmd == "hold") {
            std::istringstream words(rest);
            std::string name;
            long frames = -1;
            // A number too large for long makes the extraction fail, so it is refused like a
            // missing one.
            if (!(words >> name >> frames) || frames < 1 || frames > kMaxHoldFrames)
                return fail("hold needs NAME FRAMES, 1 to " + std::to_string(kMaxHoldFrames) +
                            " frames (a day)");
            c.kind = Cmd::Kind::Hold;
            if (!parse_key_name(name, &c.key)) return fail("unknown key " + name);
            c.amount = frames;
            s->cmds_.push_back(c);
        } else if (cmd == "wait") {
            char* end = nullptr;
            long ms = std::strtol(rest.c_str(), &end, 10);
            // The *end test refuses trailing text such as "5ms". On overflow strtol returns
            // LONG_MAX or LONG_MIN, which the range test catches wherever long is 64 bits wide.
            if (rest.empty() || *end != 0 || ms < 0 || ms > kMaxWaitMs)
                return fail("wait needs milliseconds, 0 to " + std::to_string(kMaxWaitMs) +
                            " (a day)");
            c.kind = Cmd::Kind::Wait;
            c.amount = ms;
            s->cmds_.push_back(c);
        } else if (cmd == "shot" || cmd == "text" || cmd == "attr") {
            if (rest.empty()) return fail(cmd + " needs a file name");
            c.kind = cmd == "shot"   ? Cmd::Kind::Shot
                     : cmd == "text" ? Cmd::Kind::Text
                                     : Cmd::Kind::Attr;
            c.path = join_path(dir, rest);
            s->cmds_.push_back(c);
        } else {
            return fail("unknown command " + cmd);
        }
    }
    return s;
}

// The field order here is the format restore() reads, so change both together. Commands are not
// written: next_ is an index into the list that parsing the same text produces again. Times are
// absolute machine times, so they only make sense on a machine whose clock carries on from the
// saved one.
std::string Script::save() const {
    link::Writer w;
    w.blob(text_.data(), text_.size());
    w.blob(dir_.data(), dir_.size());
    w.i64(static_cast<int64_t>(next_));
    w.u32(static_cast<uint32_t>(events_.size()));
    for (const Event& e : events_) {
        w.i64(e.t);
        w.u8(e.scancode);
        w.u8(e.extended);
        w.u8(e.down);
    }
    w.i64(resume_ns_);
    w.i64(last_progress_ns_);
    w.i64(last_event_ns_);
    w.i64(buffer_full_since_);
    return std::string(w.out.begin(), w.out.end());
}

std::unique_ptr<Script> Script::restore(const std::string& state, std::string* err) {
    link::Reader r(reinterpret_cast<const uint8_t*>(state.data()), state.size());
    std::vector<uint8_t> text, dir;
    int64_t next = 0;
    uint32_t n = 0;
    *err = "the script handed over is damaged";
    // An event takes more than one byte, so a count above the size of the whole state cannot be
    // genuine; refusing it here bounds the loop below.
    if (!r.blob(&text, state.size()) || !r.blob(&dir, state.size()) || !r.i64(&next) ||
        !r.u32(&n) || n > state.size())
        return nullptr;
    std::unique_ptr<Script> s =
        parse(std::string(text.begin(), text.end()), std::string(dir.begin(), dir.end()), err);
    if (!s) return nullptr;
    *err = "the script handed over is damaged";
    // next equal to the number of commands is valid: every command has been started, though events
    // may still be pending.
    if (next < 0 || static_cast<size_t>(next) > s->cmds_.size()) return nullptr;
    s->next_ = static_cast<size_t>(next);
    for (uint32_t i = 0; i < n; ++i) {
        Event e{};
        uint8_t ext, down;
        if (!r.i64(&e.t) || !r.u8(&e.scancode) || !r.u8(&ext) || !r.u8(&down)) return nullptr;
        e.extended = ext != 0;
        e.down = down != 0;
        s->events_.push_back(e);
    }
    if (!r.i64(&s->resume_ns_) || !r.i64(&s->last_progress_ns_) || !r.i64(&s->last_event_ns_) ||
        !r.i64(&s->buffer_full_since_) || !r.done())
        return nullptr;
    err->clear();
    return s;
}

// Appends at the back, and deliver_due() looks only at the front, so the queue must stay in time
// order. That holds because ready() lets a command start only when the queue is empty. Ctrl+C from
// 100 to 114 queues Ctrl down and C down at 100, then C up and Ctrl up at 114.
void Script::schedule_key(const KeyCode& k, int64_t down_at, int64_t up_at) {
    // Modifiers go down first and come up last.
    auto mod = [&](bool on, uint8_t sc, bool ext, int64_t t, bool down) {
        if (on) events_.push_back({t, sc, ext, down});
    };
    mod(k.ctrl, 0x1D, false, down_at, true);
    mod(k.alt, 0x38, false, down_at, true);
    mod(k.shift, 0x2A, false, down_at, true);
    events_.push_back({down_at, k.scancode, k.extended, true});
    events_.push_back({up_at, k.scancode, k.extended, false});
    mod(k.shift, 0x2A, false, up_at, false);
    mod(k.alt, 0x38, false, up_at, false);
    mod(k.ctrl, 0x1D, false, up_at, false);
}

void Script::deliver_due(Machine& m, int64_t now) {
    while (!events_.empty() && events_.front().t <= now) {
        Event e = events_.front();
        events_.pop_front();
        if (e.down && e.t < now) {
            // Pressed late (a real-time wake-up came after the frame began): the key is still
            // held as long as the script says, counted from now, so the program sees it.
            int64_t late = now - e.t;
            // Everything behind moves by the same amount, which keeps order and spacing. With a
            // press due at 100, its release at 114 and now 105, the release moves to 119. For a
            // key with modifiers the first press shifts the others to now, so they are no longer
            // late and add no second shift.
            for (Event& later : events_) later.t += late;
            e.t = now;
        }
        last_event_ns_ = e.t;
        if (e.down)
            m.kbd.press(e.scancode, e.extended, e.t);
        else
            m.kbd.release(e.scancode, e.extended, e.t);
    }
}

// Reports only times strictly after now, or INT64_MAX when there is none. An event already due is
// not reported, so call deliver_due() for the same time first.
int64_t Script::next_event_ns(int64_t now) const {
    int64_t t = INT64_MAX;
    if (!events_.empty() && events_.front().t > now) t = events_.front().t;
    if (resume_ns_ > now) t = std::min(t, resume_ns_);
    return t;
}

std::vector<std::string> Script::outputs() const {
    std::vector<std::string> out;
    for (const Cmd& c : cmds_)
        if (c.kind == Cmd::Kind::Text || c.kind == Cmd::Kind::Attr || c.kind == Cmd::Kind::Shot)
            out.push_back(c.path);
    return out;
}

// True once every command has started, its key events have been delivered and the last wait is
// over. Whether the program has read the keys plays no part.
bool Script::exhausted(int64_t now) const {
    return next_ >= cmds_.size() && events_.empty() && now >= resume_ns_;
}

bool Script::stalled(int64_t now) const {
    // Stalled: nothing of the script itself is pending, yet the next command cannot start.
    if (next_ >= cmds_.size() || !events_.empty() || now < resume_ns_) return false;
    // Counts from the latest sign of activity: with a command started at 10 s and its last release
    // at 10.014 s, the script is stalled after 70.014 s.
    int64_t since = std::max({last_progress_ns_, last_event_ns_, resume_ns_});
    return now - since > kStallNs;
}

// Gates every kind of command, so a screenshot also waits until the keys before it are up and
// taken from the BIOS buffer. Not a pure query: it keeps buffer_full_since_, where -1 means no
// unread input is being timed.
bool Script::ready(Machine& m, int64_t now) {
    if (!events_.empty() || now < resume_ns_) return false;
    if (!m.kbd.idle()) return false;
    if (m.kbd.bios_buffer_empty()) {
        buffer_full_since_ = -1;
        return true;
    }
    if (buffer_full_since_ < 0) buffer_full_since_ = now;
    // Input first seen unread at 5 s holds the next command back until just after 15 s. This limit
    // is shorter than kStallNs, so unread keys alone give way before the script counts as stalled.
    return now - buffer_full_since_ > kUnreadInputNs;
}

void Script::run(Machine& m) {
    int64_t now = m.now_ns();
    // Dumps queue nothing, so several can run in one call at the same machine time. A key or hold
    // ends the loop by filling the event queue, and a wait ends it by moving resume_ns_ past now,
    // except "wait 0", which lets the loop go on.
    while (next_ < cmds_.size() && ready(m, now)) {
        const Cmd& c = cmds_[next_++];
        last_progress_ns_ = now;
        // Restarts the unread-input clock, so each command gets the full allowance instead of
        // following at once on an expired one.
        buffer_full_since_ = -1;
        start(m, c, now);
    }
}

void Script::start(Machine& m, const Cmd& c, int64_t now) {
    // A key goes down as a frame begins and comes up as the frame it was held for ends, so a
    // program that looks at the keyboard once per frame sees it for exactly that many frames.
    int64_t frame = m.vga.timing().frame_ns;
    int64_t at = m.retrace_at_or_after(now);
    switch (c.kind) {
        case Cmd::Kind::Key:
            schedule_key(c.key, at, at + frame);
            break;
        case Cmd::Kind::Hold:
            schedule_key(c.key, at, at + frame * c.amount);
            break;
        case Cmd::Kind::Wait:
            // Counted from now, not from a retrace. As ready() held this command back until
            // earlier keys were released and taken, the wait adds to that time rather than
            // overlapping it.
            resume_ns_ = now + c.amount * kMs;
            break;
        default:
            dump(m, c);
            break;
    }
}

void Script::dump(Machine& m, const Cmd& c) {
    std::string err;
    bool ok = true;
    if (c.kind == Cmd::Kind::Shot) {
        Frame f;
        m.render(&f);
        ok = write_png(c.path, f, &err);
    } else {
        TextScreen ts = m.vga.text_screen();
        std::string out;
        if (!ts.text) {
            char buf[40];
            // A text or attribute dump in a graphics mode still produces its file, holding one
            // line such as "graphics mode 13h".
            std::snprintf(buf, sizeof buf, "graphics mode %02Xh\n", ts.bios_mode);
            out = buf;
        } else {
            static const char* hex = "0123456789ABCDEF";
            for (int r = 0; r < ts.rows; r++) {
                for (int col = 0; col < ts.cols; col++) {
                    // Cells are stored row by row: in 80 columns, row 2, column 5 is cell 165.
                    size_t i = static_cast<size_t>(r) * ts.cols + col;
                    if (c.kind == Cmd::Kind::Text) {
                        out += cp437_utf8(ts.chars[i]);
                    } else {
                        // Two hex digits per cell, high nibble first, so attribute 1Fh prints as
                        // "1F" and an 80-column row becomes 160 characters.
                        out += hex[ts.attrs[i] >> 4];
                        out += hex[ts.attrs[i] & 15];
                    }
                }
                out += '\n';
            }
        }
        ok = write_file(c.path, out);
        if (!ok) err = "cannot write " + c.path;
    }
    // A failed dump is only reported; next_ has already moved on, so the script continues with the
    // following command.
    if (!ok) std::fprintf(stderr, "PC_SCRIPT line %d: %s\n", c.line, err.c_str());
}

}  // namespace pc
