// An archive as a read-only drive: the same names and bytes as the files in a folder, nothing
// written, and hostile archives (names that climb out, links, control characters, bombs,
// damage, huge directories) kept inside and bounded.
#include "dos/dos_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos/dos_state.h"
#include "testkit/temp_drive.h"
#include "testkit/testkit.h"

namespace {

// A ZIP written byte by byte, so that a test can store what no archiver would: names that
// climb out, links, a stated size that is a lie.
struct ZipEntry {
    // Written into both headers as raw bytes with its own length, so a name may hold a NUL, an
    // escape sequence or "../" and still reach the reader unchanged.
    std::string name;
    std::string data;
    bool deflate = true;
    // The general purpose bits, copied into both headers. 0x0800 declares the name to be UTF-8;
    // without it the name is read as code page 437.
    uint16_t flags = 0;
    uint32_t unix_mode = 0;    // made on Unix with this mode (0: made on DOS)
    // Changes the uncompressed size in both headers and nothing else: the packed size and the CRC
    // still describe the real data.
    int64_t stated_size = -1;  // the size written in the headers (-1: the real one)
    bool dir = false;
};

// Little-endian, as ZIP stores its numbers, and cut to the low 16 bits. put32 and put64 build on
// it, so the signature 0x04034b50 comes out as the bytes 50 4B 03 04, which is "PK" followed by 3
// and 4.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v));
    put32(s, static_cast<uint32_t>(v >> 32));
}

std::string deflated(const std::string& data) {
    z_stream z{};
    // Negative window bits give a raw deflate stream with no zlib header or checksum, which is the
    // form a ZIP entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, so a single deflate call with Z_FINISH can complete
    // without a loop that grows the buffer.
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // total_out has to be read before deflateEnd releases the stream. The resize drops the unused
    // tail, because the packed size written in the headers is this string's length.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Builds two strings side by side: `file` takes a local header and the data of an entry, `cd`
// takes the matching central directory record. The directory is appended once the entries are
// done, then the optional ZIP64 records, then the end record, which is where a reader starts.
// Nothing here checks names or sizes.
std::string zip_of(const std::vector<ZipEntry>& entries, bool zip64_end = false) {
    std::string file, cd;
    for (const ZipEntry& e : entries) {
        std::string packed = e.deflate && !e.dir ? deflated(e.data) : e.data;
        // Taken over the unpacked bytes, whatever size the headers state, so a test of a false
        // size does not also carry a wrong checksum.
        uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                   static_cast<uInt>(e.data.size())));
        uint32_t size = e.stated_size >= 0 ? static_cast<uint32_t>(e.stated_size)
                                           : static_cast<uint32_t>(e.data.size());
        uint16_t method = e.deflate && !e.dir ? 8 : 0;
        // Has to be taken before the local header is appended, since the central directory points
        // at the header's first byte.
        uint32_t offset = static_cast<uint32_t>(file.size());
        put32(file, 0x04034b50);
        put16(file, 20);
        put16(file, e.flags);
        put16(file, method);
        put16(file, 0x6000);                    // 12:00
        put16(file, (16 << 9) | (1 << 5) | 1);  // 1996-01-01
        put32(file, crc);
        // The true packed size even when the stated size is false, so the next entry can still be
        // found.
        put32(file, static_cast<uint32_t>(packed.size()));
        put32(file, size);
        put16(file, static_cast<uint32_t>(e.name.size()));
        put16(file, 0);
        file += e.name;
        file += packed;
        put32(cd, 0x02014b50);
        // The high byte names the system that made the entry: 3 is Unix, 0 is DOS. A reader takes
        // the upper half of the external attributes as a Unix mode when it says Unix.
        put16(cd, e.unix_mode ? (3 << 8) | 20 : 20);
        put16(cd, 20);
        put16(cd, e.flags);
        put16(cd, method);
        put16(cd, 0x6000);
        put16(cd, (16 << 9) | (1 << 5) | 1);
        put32(cd, crc);
        put32(cd, static_cast<uint32_t>(packed.size()));
        put32(cd, size);
        put16(cd, static_cast<uint32_t>(e.name.size()));
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        put16(cd, 0);
        // The Unix mode sits in the upper 16 bits and the DOS attributes in the low byte, where
        // 0x10 marks a directory. The link mode 0120777 is 0xA1FF, so the field becomes
        // 0xA1FF0000.
        put32(cd, (e.unix_mode << 16) | (e.dir ? 0x10 : 0));
        put32(cd, offset);
        cd += e.name;
    }
    uint64_t cd_offset = file.size();
    file += cd;
    uint64_t count = entries.size();
    if (zip64_end) {
        uint64_t rec = file.size();
        put32(file, 0x06064b50);
        // The size of the ZIP64 end record without its signature and this field: two 2-byte
        // versions, two 4-byte disk numbers and four 8-byte values make 4 + 8 + 32 = 44. A field
        // added below must be counted here.
        put64(file, 44);
        put16(file, 45);
        put16(file, 45);
        put32(file, 0);
        put32(file, 0);
        put64(file, count);
        put64(file, count);
        put64(file, cd.size());
        put64(file, cd_offset);
        // The locator sits right before the ordinary end record and gives the offset of the ZIP64
        // record, which is why `rec` was saved before that record was written.
        put32(file, 0x07064b50);
        put32(file, 0);
        put64(file, rec);
        put32(file, 1);
    }
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    // All ones in these four fields send the reader to the ZIP64 record for the real values. A
    // count of 100000 would not fit here: its low 16 bits are 34464.
    put16(file, zip64_end ? 0xFFFF : static_cast<uint32_t>(count));
    put16(file, zip64_end ? 0xFFFF : static_cast<uint32_t>(count));
    put32(file, zip64_end ? 0xFFFFFFFFu : static_cast<uint32_t>(cd.size()));
    put32(file, zip64_end ? 0xFFFFFFFFu : static_cast<uint32_t>(cd_offset));
    put16(file, 0);
    return file;
}

// A tar.gz (or another format libarchive writes) of regular files.
std::string libarchive_of(const std::vector<std::pair<std::string, std::string>>& files, int format,
                          int filter) {
    // The output has to fit in this 1 MiB, since the memory writer does not grow the buffer.
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    struct archive* a = archive_write_new();
    archive_write_set_format(a, format);
    if (filter != ARCHIVE_FILTER_NONE) archive_write_add_filter(a, filter);
    archive_write_open_memory(a, buf.data(), buf.size(), &used);
    for (const auto& [name, data] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // Must be set before the header is written, because a tar header carries the size ahead of
        // the data.
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        // Noon UTC on 1996-01-01, the same moment that zip_of writes as a DOS date and time.
        archive_entry_set_mtime(e, 820497600, 0);
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    // Closing flushes the compressor and the end of the archive into the buffer, so `used` is
    // final from here on and not earlier.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buf.data(), used);
}

// The whole file `path` of the drive as DOS reads it; "(error N)" when it cannot be opened.
std::string dos_read(pc::DosState& st, const char* path) {
    // The "(error N)" form comes from a failed open alone. An expected "(error 5)" therefore means
    // that the open refused the file, not that a read stopped halfway.
    int h = pc::dos::open(st, path, O_RDONLY_);
    if (h < 0) return "(error " + std::to_string(st.error) + ")";
    std::string out;
    char buf[4096];
    for (int n; (n = pc::dos::read(st, h, buf, sizeof buf)) > 0;) out.append(buf, n);
    pc::dos::close(st, h);
    return out;
}

// Writes the bytes to a scratch file and opens that file as the root of a drive. `st` is null when
// the archive is refused. `dir` is declared first so that it is destroyed last, after the drive
// that uses its file.
struct ArchiveDrive {
    testkit::Scratch dir{"archive"};
    std::unique_ptr<pc::DosState> st;
    // Not a sign of failure by itself: a drive that opens may still leave a message here about
    // entries left out or damage.
    std::string error;
    explicit ArchiveDrive(const std::string& bytes, const std::string& name = "pack.zip") {
        pc::DosConfig cfg;
        cfg.root = dir.write(name, bytes).string();
        st = pc::dos_create(cfg, &error);
    }
};

}  // namespace

TEST(ArchiveDrive, ListsNamesAndBytesAsTheSameFilesInAFolder) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"EYE.ANS",
         "The eye\x1A"
         "SAUCE00"},
        {"a very long name.ans", std::string(70000, 'x') + "end"},
        {"Mixed Case.Ans", "mixed"},
        {"dots.in.name.ans", "dots"},
        {"café.ans", "utf-8 name"},
        {"SUB/INNER.ANS", "inside"},
        {"SUB/Deeper/LAST.TXT", "deepest"},
    };
    testkit::TempDrive folder;
    std::vector<ZipEntry> zip;
    for (const auto& [name, data] : files) {
        std::filesystem::create_directories(std::filesystem::path(folder.path(name)).parent_path());
        folder.file(name, data);
        // Names of even length are deflated and the others stored, so both methods are covered: "a
        // very long name.ans" has 20 bytes and is deflated, "EYE.ANS" has 7 and is stored. No
        // entry is added for SUB or SUB/Deeper, so these folders exist through the file names
        // alone.
        zip.push_back({name, data, name.size() % 2 == 0, 0x0800});
    }
    folder.dos();
    ArchiveDrive archive(zip_of(zip));
    ASSERT_TRUE(archive.st) << archive.error;
    EXPECT_EQ(archive.error, "");
    for (const char* dir : {"*.*", "SUB\\*.*", "SUB\\DEEPER\\*.*"}) {
        EXPECT_EQ(testkit::DosListing(*archive.st, dir), testkit::DosListing(*folder.st, dir))
            << dir;
        // Two empty listings would also be equal, so the comparison above needs this to mean
        // something.
        EXPECT_FALSE(testkit::DosListing(*archive.st, dir).empty()) << dir;
    }
    for (const char* path : {"EYE.ANS", "AVERYL~1.ANS", "MIXEDC~1.ANS", "DOTSIN~1.ANS", "CAF~1.ANS",
                             "SUB\\INNER.ANS", "SUB\\DEEPER\\LAST.TXT"})
        EXPECT_EQ(dos_read(*archive.st, path), dos_read(*folder.st, path)) << path;
    // 70000 bytes and "end" make 70003, which takes dos_read at least 18 reads of 4096 bytes.
    EXPECT_EQ(dos_read(*archive.st, "AVERYL~1.ANS").size(), 70003u);

    // Nothing is written: every writing call is refused as on a read-only drive.
    pc::DosState& st = *archive.st;
    EXPECT_LT(pc::dos::open(st, "EYE.ANS", O_RDWR_), 0);
    EXPECT_EQ(st.error, pc::kErrAccessDenied);
    EXPECT_LT(pc::dos::creat(st, "NEW.TXT"), 0);
    EXPECT_EQ(st.error, pc::kErrAccessDenied);
    EXPECT_NE(pc::dos::unlink(st, "EYE.ANS"), 0);
    EXPECT_NE(pc::dos::rename(st, "EYE.ANS", "OTHER.ANS"), 0);
    EXPECT_EQ(dos_read(st, "EYE.ANS"), files[0].second);
    ffblk f;
    ASSERT_EQ(pc::dos::findfirst(st, "EYE.ANS", &f, 0), 0);
    EXPECT_TRUE(f.ff_attrib & FA_RDONLY);
    // The date word from the ZIP header, with the year counted from 1980: 16 for 1996, then month
    // 1 and day 1.
    EXPECT_EQ(f.ff_fdate, (16 << 9) | (1 << 5) | 1);
}

TEST(ArchiveDrive, NamesOfDosArchiversAreCodePage437) {
    // Without the UTF-8 flag a name is code page 437: 82h is é, as an archiver of DOS wrote it.
    ArchiveDrive a(zip_of({{"CAF\x82.ANS", "cp437"}, {"PLAIN.ANS", "plain"}}));
    ASSERT_TRUE(a.st) << a.error;
    EXPECT_EQ(testkit::DosListing(*a.st), (std::vector<std::string>{"CAF~1.ANS", "PLAIN.ANS"}));
    const pc::dos::Archive* arch = a.st->c.names.archive();
    ASSERT_TRUE(arch);
    // The lookup takes the name in UTF-8, so byte 82h must have become C3 A9.
    EXPECT_TRUE(arch->find("CAF\xc3\xa9.ANS"));
}

TEST(ArchiveDrive, HostileArchivesStayInsideAndBounded) {
    std::string zeros(8 << 20, '\0');
    // Entries fail in two ways here. One with an unusable name or a link is left out of the
    // listing and counted in the message; one whose data is wrong stays listed and gives error 5
    // when opened.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> listed;  // the root's DOS names
        const char* read;                 // a file read: its bytes, or "(error N)"
        std::string expect;
        const char* damage;  // part of the one-line message ("" none)
    };
    // The cut ZIP keeps 179 bytes: 42 for the whole of ONE.ANS (30 of header, 7 of name, 5 of
    // data), 37 for the header and name of TWO.ANS, and 100 of its 5000 bytes. The central
    // directory is gone, so the names have to come from the local headers.
    const std::vector<Case> cases = {
        {"names that climb out or are absolute",
         zip_of({{"../../../tmp/EVIL.ANS", "x"},
                 {"SUB/../../UP.ANS", "x"},
                 {"/ABS.ANS", "abs"},
                 {"C:\\DOS\\D.ANS", "d"},
                 {"OK.ANS", "ok"}}),
         {"ABS.ANS", "DOS", "OK.ANS"},
         "ABS.ANS",
         "abs",
         "2 entries"},
        {"a link entry is never followed",
         zip_of({{"LINK.ANS", "/etc/passwd", false, 0, 0120777}, {"OK.ANS", "ok"}}),
         {"OK.ANS"},
         "LINK.ANS",
         "(error 2)",
         "1 entry"},
        {"control characters and NULs in names",
         zip_of({{std::string("A\0B.ANS", 7), "nul"},
                 {"A\x07"
                  "B.ANS",
                  "bel"},
                 {"A\x1b[2JB.ANS", "esc"},
                 {"OK.ANS", "ok"}}),
         {"OK.ANS"},
         "OK.ANS",
         "ok",
         "3 entries"},
        {"a bomb that inflates past its stated size",
         zip_of({{"BOMB.ANS", zeros, true, 0, 0, 1000}}),
         {"BOMB.ANS"},
         "BOMB.ANS",
         "(error 5)",
         ""},
        {"an entry over the size limit",
         zip_of({{"BIG.ANS", "small", false, 0, 0, 100 << 20}}),
         {"BIG.ANS"},
         "BIG.ANS",
         "(error 5)",
         ""},
        {"damaged data (CRC)",
         [] {
             std::string z = zip_of({{"BAD.ANS", "the bytes of the file", false}});
             // Index 41, past the 30-byte header and the 7-byte name, is the "b" of "bytes", which
             // becomes "c". The entry is stored, so the offset is exact and the checksum is what
             // gives the change away.
             z[30 + 7 + 4] ^= 1;  // a byte of the stored data
             return z;
         }(),
         {"BAD.ANS"},
         "BAD.ANS",
         "(error 5)",
         ""},
        {"a ZIP cut off in the middle shows the entries before the cut",
         zip_of({{"ONE.ANS", "first", false}, {"TWO.ANS", std::string(5000, 'y'), false}})
             .substr(0, 30 + 7 + 5 + 30 + 7 + 100),
         {"ONE.ANS", "TWO.ANS"},
         "ONE.ANS",
         "first",
         "damaged"},
        {"a tar.gz through libarchive",
         libarchive_of({{"ART/ONE.ANS", "first"}, {"../OUT.ANS", "out"}, {"TWO.ANS", "second"}},
                       ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP),
         {"ART", "TWO.ANS"},
         "ART\\ONE.ANS",
         "first",
         "1 entry"},
    };
    for (const Case& c : cases) {
        ArchiveDrive a(c.bytes);
        ASSERT_TRUE(a.st) << c.what << ": " << a.error;
        EXPECT_EQ(testkit::DosListing(*a.st), c.listed) << c.what;
        EXPECT_EQ(dos_read(*a.st, c.read), c.expect) << c.what;
        // With no text expected the message must be empty: the data of a bad entry is not reported
        // when the drive opens.
        if (*c.damage)
            EXPECT_NE(a.error.find(c.damage), std::string::npos) << c.what << ": " << a.error;
        else
            EXPECT_EQ(a.error, "") << c.what;
    }
}

TEST(ArchiveDrive, FilesThatAreNoArchiveAreRefused) {
    // The third input is an end record of the full 22 bytes with its fields all ones: it has the
    // right signature, but it points to a directory and ZIP64 records that are not there.
    for (const std::string& bytes : {std::string("just text\n"), std::string(),
                                     std::string("PK\x05\x06", 4) + std::string(18, '\xff')}) {
        ArchiveDrive a(bytes, "notes.zip");
        EXPECT_FALSE(a.st) << bytes.size() << " " << a.error;
        EXPECT_FALSE(a.error.empty());
    }
}

TEST(ArchiveDrive, AHundredThousandEntries) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 100000; ++i)
        entries.push_back({"F" + std::to_string(i) + ".ANS", "art " + std::to_string(i), false});
    // More entries than a 16-bit count can hold, hence the ZIP64 end. The last and the first file
    // are read to show that offsets hold across the whole directory.
    ArchiveDrive a(zip_of(entries, true));
    ASSERT_TRUE(a.st) << a.error;
    EXPECT_EQ(testkit::DosListing(*a.st).size(), 100000u);
    EXPECT_EQ(dos_read(*a.st, "F99999.ANS"), "art 99999");
    EXPECT_EQ(dos_read(*a.st, "F0.ANS"), "art 0");
}
