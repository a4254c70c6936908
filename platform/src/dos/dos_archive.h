// An archive (ZIP, and what libarchive reads: 7z, tar.gz, LHA, ARJ, ...) as a read-only folder
// tree for a DOS drive. The archive is read through one descriptor, opened before any
// confinement; its entries' names are made safe (no "..", no absolute names, no control
// characters, no links), and a file is handed out as an in-memory copy of its bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pc::dos {

class Archive {
  public:
    // Bounds: one entry's bytes, the bytes kept in memory at once, the entries taken.
    static constexpr uint64_t kMaxEntryBytes = 64ull << 20;
    static constexpr uint64_t kMaxCachedBytes = 192ull << 20;
    static constexpr size_t kMaxEntries = 1000000;

    struct Node {
        std::string name;  // host-side name of this component (UTF-8)
        bool dir = false;
        uint64_t size = 0;
        uint16_t ftime = 0, fdate = 0;  // DOS time and date words
        uint32_t entry = 0;             // index into the reader's entries (files)
    };

    // Reads the archive's index from `fd` (the archive keeps its own duplicate). nullptr with
    // *error set when the file is no archive that can be read; a damaged archive gives what
    // could be read, and damage() says what was wrong in one line.
    static std::shared_ptr<Archive> open(int fd, std::string* error);
    ~Archive();

    // The entries of folder `rel` ('/'-separated host names, "" the root), sorted by name;
    // nullptr when there is no such folder.
    const std::vector<Node>* folder(const std::string& rel) const;
    // The node `rel` names (nullptr when none; the root has no node).
    const Node* find(const std::string& rel) const;
    // A descriptor of an in-memory, sealed copy of file `rel`'s bytes at offset 0, or -1 with
    // errno set: ENOENT (no such file), EISDIR, EFBIG (over kMaxEntryBytes), EIO (damaged
    // data, or compressed in a way that cannot be read).
    int open_file(const std::string& rel);

    const std::string& damage() const { return damage_; }
    size_t entry_count() const { return entries_.size(); }

    struct Entry {
        uint64_t offset = 0;  // ZIP: local header; others: the entry's index
        uint64_t packed = 0;  // ZIP: compressed size
        uint64_t size = 0;    // bytes
        uint32_t crc = 0;     // ZIP: CRC-32 of the bytes
        uint16_t method = 0;  // ZIP: 0 stored, 8 deflated
        bool encrypted = false;
    };

  private:
    enum class Kind { Zip, Libarchive };
    Archive() = default;
    bool read_bytes(uint32_t entry, std::vector<uint8_t>* out);
    bool zip_bytes(const Entry& e, std::vector<uint8_t>* out);
    bool libarchive_bytes(uint32_t entry, std::vector<uint8_t>* out);
    // Adds an entry under its safe name; the file's index in entries_, or -1 (a folder, or
    // an entry not taken).
    int64_t add(const std::string& raw_name, bool dir, bool utf8, const Entry& e, uint16_t ftime,
                uint16_t fdate);
    void finish();
    bool open_zip(std::string* error);
    bool open_libarchive(std::string* error);

    int fd_ = -1;
    uint64_t file_size_ = 0;
    Kind kind_ = Kind::Zip;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::vector<Node>> folders_;  // by rel path
    std::unordered_map<std::string, Node> nodes_;                 // by rel path
    size_t unsafe_names_ = 0;
    std::string damage_;

    // Recently read files' bytes, most recently used first, within kMaxCachedBytes.
    std::list<std::pair<uint32_t, std::shared_ptr<const std::vector<uint8_t>>>> cache_;
    uint64_t cached_bytes_ = 0;
};

}  // namespace pc::dos
