// A terminal emulator for the tests (libvterm) and programs run in a pseudo-terminal that it
// shows: what the terminal host sends is read as a real terminal would read it.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// What a terminal shows of the PC's text cells: the character for code page 437's c, and the
// VGA's 16 colours at power-on (0xRRGGBB).
char32_t cp437_char(uint8_t c);
inline constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

struct Cell {
    char32_t ch = 0;
    uint32_t fg = 0, bg = 0;           // 0xRRGGBB
    int fg_index = -1, bg_index = -1;  // palette indexes of indexed colours
    bool underline = false;
};

// An emulated screen of cols x rows cells (alternate screen enabled, UTF-8).
class Screen {
  public:
    Screen(int cols, int rows);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Bytes as the program wrote them, in pieces cut anywhere (a UTF-8 character too).
    void feed(std::string_view bytes);
    void resize(int cols, int rows);
    Cell cell(int row, int col) const;
    std::u32string row_text(int row) const;
    std::string row_ascii(int row) const;  // non-ASCII as '?'
    int cols() const { return cols_; }
    int rows() const { return rows_; }

    // What the emulator answered (device attributes and the like), taken once.
    std::string take_replies();

    bool altscreen = false;
    bool cursor_visible = true;
    int cursor_shape = 1;
    bool cursor_blink = false;
    int cursor_row = 0, cursor_col = 0;
    std::string title;  // the window title (OSC 2)
    // The pen's colours are the defaults (SGR 0).
    bool pen_default() const;

  private:
    static int on_prop(VTermProp prop, VTermValue* val, void* user);
    static int on_move(VTermPos pos, VTermPos old, int visible, void* user);
    static void on_output(const char* s, size_t len, void* user);
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks cb_{};
    int cols_, rows_;
    std::string replies_;
    std::string partial_;  // the start of a UTF-8 character whose other bytes are still to come
};

// A program in a pseudo-terminal of cols x rows shown on a Screen; the emulator's answers go
// back to the program.
class Pty {
  public:
    Pty(int cols, int rows);
    ~Pty();
    // Starts argv[0] in cwd with the environment plus `env` (NAME=value; a NAME alone is
    // removed).
    bool start(const std::vector<std::string>& argv, const std::string& cwd,
               const std::vector<std::string>& env);
    // Reads output for up to ms milliseconds; false once the program has closed the terminal.
    bool pump(int ms);
    // Pumps until cond() holds; false after ms milliseconds.
    bool wait_for(const std::function<bool()>& cond, int ms);
    // Pumps until the program has ended; its exit status, or -signal.
    int finish(int ms = 60000);
    void type(std::string_view bytes);
    void signal(int sig);
    // The pseudo-terminal's new size (the program gets SIGWINCH).
    void resize(int cols, int rows);

    // The terminal's settings as the program found them, and now.
    const termios& initial_modes() const { return initial_; }
    termios modes() const;
    // Sets the terminal's settings, as a shell does when a job stops.
    void set_modes(const termios& t);

    // Everything the program wrote.
    const std::string& output() const { return out_; }
    Screen screen;
    // Answer the kitty keyboard protocol's query as a terminal that has it.
    bool kitty_keyboard = false;
    // Answer XTVERSION (CSI > 0 q) with this name and version ("foot(1.20.2)"); "": no answer.
    std::string version;

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    bool closed_ = false;
    int status_ = 0;
    bool reaped_ = false;
    std::string out_;
    size_t scanned_ = 0;
    termios initial_{};
};

// The screen as it was just before the last switch back from the alternate screen in `out`
// (the program's last frame), replayed on a fresh emulator.
void replay_until_last_leave(const std::string& out, Screen* screen);

}  // namespace vt
