// ormart: the pack's pictures outside the pack. Subcommands and what they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/art.h"

namespace ormart {

namespace art = ormview::art;

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFile = 1;   // a file could not be read, decoded or written
constexpr int kExitUsage = 2;  // a bad option

// How a file becomes a picture (the options render and cat share).
struct DecodeOptions {
    bool modern = false;  // --as modern; else as ORMVIEW shows it
    int rows = 25;        // --rows (ORMVIEW)
    bool rows_given = false;
    art::ModernOptions modern_opt;
    int cells = 0;        // --cells 8|9; 0: the picture's own or the era's
    bool aspect = false;  // --aspect
    int ice = -1;         // --ice 1, --blink 0, -1: as the picture says
};

// Reads a whole file (at most kMaxFileBytes); false with a message.
constexpr size_t kMaxFileBytes = size_t{64} << 20;
bool read_file(const std::string& path, std::vector<uint8_t>* data, std::string* error);
// Opens a file to read: `path` as given when `root` is "", else beneath the folder `root` (path
// is inside it), where a symbolic link that leads out of the folder is refused. -1 with a
// message.
int open_input(const std::string& root, const std::string& path, std::string* error);
// Reads a whole open file (at most kMaxFileBytes); false with a message naming `path`.
bool read_fd(int fd, const std::string& path, std::vector<uint8_t>* data, std::string* error);

// Decodes data (named `name` for the choice of format) into pic.
bool decode(const std::vector<uint8_t>& data, const std::string& name, const DecodeOptions& d,
            art::Picture* pic, std::string* error);
// The render settings the options and the picture give.
art::RenderOptions render_options(const art::Picture& pic, const DecodeOptions& d);

// Code page 437 text as UTF-8.
std::string cp437_to_utf8(const std::string& s);
void append_utf8(std::string* out, char32_t cp);

// Parses a whole number in [lo, hi]; false when s is not one.
bool parse_int(const std::string& s, long lo, long hi, long* out);

// Prints "ormart: MESSAGE" on standard error (one write).
void complain(const std::string& message);

int render_main(int argc, char** argv);
int info_main(int argc, char** argv);
int cat_main(int argc, char** argv);

}  // namespace ormart

namespace ormart {

// Command-line words one at a time: "--name value" and "--name=value" alike.
class Args {
  public:
    Args(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool next();  // false at the end
    const std::string& word() const { return word_; }
    bool is(const char* name);  // the word is this option (a value may follow with '=')
    bool value(std::string* v, std::string* error);  // the option's value
    bool is_option() const { return !ended_ && word_.size() > 1 && word_[0] == '-'; }

  private:
    int argc_, i_ = 0;
    char** argv_;
    std::string word_, inline_;
    bool has_inline_ = false, ended_ = false;
};

// Takes the current option if it is one of the decode options (--as, --rows, --width, --lf,
// --cells, --aspect, --ice, --blink); sets *taken. False with a message on a bad value.
bool decode_option(Args& a, DecodeOptions* d, bool* taken, std::string* error);
extern const char kDecodeHelp[];

}  // namespace ormart
