// ormart info: the whole SAUCE record of each file, readable or as JSON.
#include <cstdio>
#include <cstring>
#include <string>

#include "ormart.h"

namespace ormart {

namespace {

const char kInfoHelp[] =
    "usage: ormart info [--json] FILE...\n"
    "Prints the SAUCE record of each file: title, author, group, date, size, data and file\n"
    "type, TInfo1-4 with their meaning, flags, font and comments.\n"
    "  --json   one JSON array with an object per file\n";

std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : cp437_to_utf8(s)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// "19960401" becomes "1996-04-01". Anything but eight digits is returned as it stands, and the
// digits are not checked against a calendar.
std::string pretty_date(const std::string& d) {
    if (d.size() != 8) return d;
    for (char c : d) {
        if (c < '0' || c > '9') return d;
    }
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

// Any value but 8 or 9 reads as not set; the JSON report has null when the value is 0.
const char* spacing_text(int ls) {
    return ls == 8 ? "8-pixel letters" : ls == 9 ? "9-pixel letters" : "letter spacing not set";
}

const char* aspect_text(int ar) {
    return ar == 1   ? "legacy aspect (stretch to 4:3)"
           : ar == 2 ? "square pixels"
                     : "aspect not set";
}

// The format the modern form reads the file as, and how its lines end.
struct Form {
    std::string format;
    bool lf_only = false;
};

// The record and the file's name both go into the choice of layout, which is the same call that
// cat and decode make, so info names the format they act on.
Form form_of(const std::vector<uint8_t>& data, const std::string& path, const art::Sauce& s) {
    Form f;
    const art::Layout l = art::modern_layout(data.data(), data.size(), s, path);
    f.format = art::layout_name(l);
    if (l == art::Layout::Text || l == art::Layout::PcBoard) {
        const size_t n = s.data_size;
        // One CR anywhere in the art is enough to make this false, and so is art without any LF.
        // Only the art is searched, as the record could hold either byte by chance. Binary layouts
        // are left out because 10 and 13 are ordinary cell values there. The test of n keeps
        // memchr from being called on an empty file's pointer.
        f.lf_only =
            n > 0 && !std::memchr(data.data(), '\r', n) && std::memchr(data.data(), '\n', n);
    }
    return f;
}

// Builds the readable report for one file. The path and the format are given for every file, the
// rest only when there is a record.
std::string text_report(const std::string& path, const art::Sauce& s, size_t size,
                        const Form& form) {
    std::string o = path + "\n";
    o += "  Format:    " + form.format +
         (form.lf_only ? " (lines end in LF alone: read as CR LF)" : "") + "\n";
    if (!s.present) return o + "  no SAUCE record\n";
    auto line = [&o](const char* label, const std::string& value) {
        char buf[32];
        // Two spaces and a label padded to 11 put each value in column 14, in line with the Format
        // line above, which is spaced by hand.
        std::snprintf(buf, sizeof buf, "  %-11s", label);
        o += buf + value + "\n";
    };
    line("Title:", cp437_to_utf8(s.title));
    line("Author:", cp437_to_utf8(s.author));
    line("Group:", cp437_to_utf8(s.group));
    line("Date:", pretty_date(cp437_to_utf8(s.date)));
    line("Version:", cp437_to_utf8(s.version));
    line("Size:", std::to_string(s.file_size) + " bytes in the record, " + std::to_string(size) +
                      " in the file, " + std::to_string(s.data_size) + " of art");
    line("Data type:", std::to_string(s.data_type) + " " + art::data_type_name(s.data_type));
    std::string ft = std::to_string(s.file_type);
    const std::string ftn = art::file_type_name(s.data_type, s.file_type);
    if (!ftn.empty()) ft += " " + ftn;
    // This data type has its width in the file type field, halved to fit: 80 there means 160
    // columns.
    if (s.data_type == art::kDataBinaryText) {
        ft += " (width " + std::to_string(s.file_type * 2) + ")";
    }
    line("File type:", ft);
    for (int i = 0; i < 4; ++i) {
        std::string v = std::to_string(s.tinfo[i]);
        // Empty when the field has no meaning for this type of file; the bare number is then
        // printed.
        const std::string m = art::tinfo_meaning(s.data_type, s.file_type, i);
        if (!m.empty()) v += " (" + m + ")";
        const std::string label = "TInfo" + std::to_string(i + 1) + ":";
        line(label.c_str(), v);
    }
    char flags[8];
    std::snprintf(flags, sizeof flags, "%02Xh", s.flags);
    std::string f = flags;
    // The bits are spelled out only where this type of file uses them. The number itself is always
    // shown.
    if (s.has_flags()) {
        f += std::string(": ") + (s.ice() ? "iCE colours" : "blink") + ", " +
             spacing_text(s.letter_spacing()) + ", " + aspect_text(s.aspect());
    }
    line("Flags:", f);
    line("Font:", s.font.empty() ? "(none)" : cp437_to_utf8(s.font));
    // The lines found are counted, and the record's own number is added when it differs, for
    // instance "3 lines (the record says 5)".
    line("Comments:", std::to_string(s.comments.size()) + " line" +
                          (s.comments.size() == 1 ? "" : "s") +
                          (s.comments.size() != s.comment_lines
                               ? " (the record says " + std::to_string(s.comment_lines) + ")"
                               : ""));
    for (const std::string& c : s.comments) o += "    " + cp437_to_utf8(c) + "\n";
    return o;
}

// Returns one object without a line end or comma, which info_main puts between objects. Without a
// record the object stops after "lf_only", so a reader has to look at "sauce" before the other
// keys. Values stay raw: the date keeps its eight digits and the flags are a decimal number.
std::string json_report(const std::string& path, const art::Sauce& s, size_t size,
                        const Form& form) {
    std::string o = "  {\"file\": " + json_string(path) + ", \"size\": " + std::to_string(size) +
                    ", \"sauce\": " + (s.present ? "true" : "false") +
                    ", \"format\": " + json_string(form.format) +
                    ", \"lf_only\": " + (form.lf_only ? "true" : "false");
    if (s.present) {
        o += ", \"version\": " + json_string(s.version) + ", \"title\": " + json_string(s.title) +
             ", \"author\": " + json_string(s.author) + ", \"group\": " + json_string(s.group) +
             ", \"date\": " + json_string(s.date) +
             ", \"file_size\": " + std::to_string(s.file_size) +
             ", \"data_size\": " + std::to_string(s.data_size) +
             ", \"data_type\": " + std::to_string(s.data_type) +
             ", \"data_type_name\": " + json_string(art::data_type_name(s.data_type)) +
             ", \"file_type\": " + std::to_string(s.file_type) +
             ", \"file_type_name\": " + json_string(art::file_type_name(s.data_type, s.file_type)) +
             ", \"tinfo\": [";
        for (int i = 0; i < 4; ++i) o += (i ? ", " : "") + std::to_string(s.tinfo[i]);
        o += "], \"tinfo_meaning\": [";
        for (int i = 0; i < 4; ++i) {
            o += (i ? ", " : "") + json_string(art::tinfo_meaning(s.data_type, s.file_type, i));
        }
        o += "], \"flags\": " + std::to_string(s.flags);
        // For a type without flags these three keys are missing altogether; null means that the
        // flags are there but leave the value unset.
        if (s.has_flags()) {
            const int ls = s.letter_spacing(), ar = s.aspect();
            o += std::string(", \"ice\": ") + (s.ice() ? "true" : "false") +
                 ", \"letter_spacing\": " + (ls ? std::to_string(ls) : "null") + ", \"aspect\": " +
                 (ar == 1   ? "\"legacy\""
                  : ar == 2 ? "\"square\""
                            : "null");
        }
        o += ", \"font\": " + json_string(s.font) + ", \"comments\": [";
        for (size_t i = 0; i < s.comments.size(); ++i) {
            o += (i ? ", " : "") + json_string(s.comments[i]);
        }
        o += "]";
    }
    return o + "}";
}

}  // namespace

// Reads every option before the first file, so --json applies to all files wherever it stands.
int info_main(int argc, char** argv) {
    bool json = false;
    std::vector<std::string> files;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // After "--" every word is a file name, even one that begins with a dash. A lone "-" is a
        // name as well, since an option needs more than one character.
        if (!options_end && a == "--") {
            options_end = true;
        } else if (!options_end && (a == "--help" || a == "-h")) {
            std::fputs(kInfoHelp, stdout);
            return kExitOk;
        } else if (!options_end && a == "--json") {
            json = true;
        } else if (!options_end && a.size() > 1 && a[0] == '-') {
            complain("info: unknown option '" + a + "'");
            std::fputs(kInfoHelp, stderr);
            return kExitUsage;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        complain("info: no file given");
        std::fputs(kInfoHelp, stderr);
        return kExitUsage;
    }
    int status = kExitOk;
    std::string out = json ? "[\n" : "";
    bool first = true;
    for (const std::string& f : files) {
        std::vector<uint8_t> data;
        std::string err;
        if (!read_file(f, &data, &err)) {
            complain(err);
            // The file is left out of the report, the others still follow, and the exit status
            // tells of the failure.
            status = kExitFile;
            continue;
        }
        const art::Sauce s = art::read_sauce(data.data(), data.size());
        const Form form = form_of(data, f, s);
        if (json) {
            out += (first ? "" : ",\n") + json_report(f, s, data.size(), form);
        } else {
            out += (first ? "" : "\n") + text_report(f, s, data.size(), form);
        }
        // Reached only by files that were reported, so a failed first file leaves no stray comma
        // or blank line before the next.
        first = false;
    }
    // If no file could be read, the result is still a valid empty array, "[" and "]" on two lines.
    if (json) out += first ? "]\n" : "\n]\n";
    // Written in one go after the last file, so complaints about unreadable files come before it.
    // The length is given, so a zero byte in a text field would not cut the report short.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}

}  // namespace ormart
