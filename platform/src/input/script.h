// The input script of headless (and scripted window) runs: key presses, typed text, held keys,
// pauses, and dumps of what the screen shows. A command runs when the program has consumed the
// input before it and waits again.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "input/keyboard.h"

namespace pc {

class Machine;
enum class WaitKind;

class Script {
  public:
    // The largest script file read (a setting naming an endless file ends the run at once).
    static constexpr size_t kMaxBytes = 16u << 20;
    // Reads a script file: a regular file of at most kMaxBytes, read once; false with a
    // message saying what the path is instead.
    static bool read_file(const std::string& path, std::string* text, std::string* err);
    // What read_file checks before reading: false with its message.
    static bool check_file(const std::string& path, std::string* err);
    // Reads a script file; nullptr with a message naming the line on a bad command.
    static std::unique_ptr<Script> load(const std::string& path, std::string* err);
    // Parses script text; relative paths are taken relative to `dir`.
    static std::unique_ptr<Script> parse(const std::string& text, const std::string& dir,
                                         std::string* err);

    // The script and where it stands, for a child machine to go on with (and to hand back).
    std::string save() const;
    // A script from save(); nullptr with a message when the bytes are not one.
    static std::unique_ptr<Script> restore(const std::string& state, std::string* err);

    // The files the script's dumps (text, attr, shot) are written to.
    std::vector<std::string> outputs() const;

    // Delivers the key events that are due by `now` to the keyboard.
    void deliver_due(Machine& m, int64_t now);
    // Runs commands while the machine is ready for them.
    void run(Machine& m);
    // The earliest time after `now` at which something scheduled happens (INT64_MAX if
    // nothing).
    int64_t next_event_ns(int64_t now) const;
    // Every command has run and every scheduled event is delivered.
    bool exhausted(int64_t now) const;
    // Commands are waiting, but the program has not taken the earlier input for a long time.
    bool stalled(int64_t now) const;

  private:
    struct Cmd {
        enum class Kind { Key, Hold, Wait, Shot, Text, Attr } kind;
        KeyCode key;
        int64_t amount = 0;  // frames for Hold, milliseconds for Wait
        std::string path;
        int line = 0;
    };
    struct Event {
        int64_t t;
        uint8_t scancode;
        bool extended;
        bool down;
    };
    bool ready(Machine& m, int64_t now);
    void start(Machine& m, const Cmd& c, int64_t now);
    void schedule_key(const KeyCode& k, int64_t down_at, int64_t up_at);
    void dump(Machine& m, const Cmd& c);

    std::string text_, dir_;  // what it was parsed from
    std::vector<Cmd> cmds_;
    size_t next_ = 0;
    std::deque<Event> events_;
    int64_t resume_ns_ = 0;
    int64_t last_progress_ns_ = 0;
    int64_t last_event_ns_ = 0;
    int64_t buffer_full_since_ = -1;
};

// Code page 437 to UTF-8 as the `text` dump shows it (0 and 255 as a space).
const char* cp437_utf8(uint8_t c);

}  // namespace pc
