#include "png_out.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "png_deflate.h"

namespace ormart {

namespace {

// The temporary file being written, for remove_partial_file().
char g_partial[4096];

// A temporary file beside `path`, renamed onto it by commit().
class TempFile {
  public:
    explicit TempFile(const std::string& path) : path_(path) {
        tmp_ = path + ".XXXXXX";
        std::vector<char> name(tmp_.begin(), tmp_.end());
        name.push_back(0);
        const int fd = mkstemp(name.data());
        if (fd < 0) return;
        tmp_.assign(name.data());
        if (tmp_.size() < sizeof g_partial) std::memcpy(g_partial, tmp_.c_str(), tmp_.size() + 1);
        // mkstemp makes the file private; a PNG gets the permissions of any new file.
        static const mode_t mask = [] {
            const mode_t m = umask(0);
            umask(m);
            return m;
        }();
        fchmod(fd, 0666 & ~mask);
        f_ = fdopen(fd, "wb");
        if (!f_) {
            ::close(fd);
            discard();
            return;
        }
        // A picture's PNG in a few writes rather than one every 4 KiB.
        std::setvbuf(f_, nullptr, _IOFBF, 1 << 16);
    }
    ~TempFile() {
        if (f_) std::fclose(f_);
        if (!committed_) discard();
    }
    FILE* file() const { return f_; }
    bool commit(std::string* error) {
        const bool ok = std::fflush(f_) == 0 && !std::ferror(f_);
        const int closed = std::fclose(f_);
        f_ = nullptr;
        if (!ok || closed != 0) {
            *error = "cannot write " + path_ + ": " + std::strerror(errno);
            return false;
        }
        // An old PNG is removed first: ext4 writes a file out at once when a rename replaces
        // another (its protection for programs that do not sync), which makes re-rendering a
        // folder wait on the disk for every file.
        ::unlink(path_.c_str());
        if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
            const int e = errno;
            struct stat st {};
            const bool folder = ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            *error =
                "cannot write " + path_ + ": " + (folder ? "it is a folder" : std::strerror(e));
            return false;
        }
        committed_ = true;
        g_partial[0] = 0;
        return true;
    }
    std::string open_error() const { return "cannot write " + path_ + ": " + std::strerror(errno); }

  private:
    void discard() {
        ::unlink(tmp_.c_str());
        g_partial[0] = 0;
    }
    std::string path_, tmp_;
    FILE* f_ = nullptr;
    bool committed_ = false;
};

struct PngError {
    std::jmp_buf jmp;
    char message[256] = "";
};

void on_error(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(e->message, sizeof e->message, "%s", msg);
    std::longjmp(e->jmp, 1);
}

void on_warning(png_structp, png_const_charp) {}

// zlib's level where the cell encoder is not used (thumbnails, animations): its default.
int zlib_level(const PngSettings& s) {
    return s.level < 0 ? 6 : s.level;
}

// Settings for palette pictures of text cells, measured on the pack's pictures: no filter (the
// repeats are whole glyph rows at some distance, which filtering only hides), zlib level 6 with
// the default window and memory level 8 (levels below 6 give files a third larger; above 6
// take twice the time for a few per cent).
void tune(png_structp png, const PngSettings& s) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, zlib_level(s));
    png_set_compression_mem_level(png, 8);
    png_set_compression_buffer_size(png, 1 << 16);
}

// Runs `body` on a libpng write struct for the open temporary file.
template <class Body>
bool with_png(const std::string& path, std::string* error, Body body) {
    TempFile tmp(path);
    if (!tmp.file()) {
        *error = tmp.open_error();
        return false;
    }
    PngError err;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *error = "out of memory";
        return false;
    }
    if (setjmp(err.jmp)) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot write " + path + ": " + err.message;
        return false;
    }
    png_init_io(png, tmp.file());
    body(png, info);
    png_destroy_write_struct(&png, &info);
    return tmp.commit(error);
}

void set_palette(png_structp png, png_infop info, const std::array<art::Rgb, 16>& pal) {
    png_color c[16];
    for (int i = 0; i < 16; ++i) c[i] = {pal[i].r, pal[i].g, pal[i].b};
    png_set_PLTE(png, info, c, 16);
}

// ---- Animated PNG, written chunk by chunk (libpng has no animation support) ----

class ChunkWriter {
  public:
    explicit ChunkWriter(FILE* f) : f_(f) {}
    void raw(const void* p, size_t n) {
        if (n == 0) return;  // an empty chunk's data may be a null pointer
        if (ok_ && std::fwrite(p, 1, n, f_) != n) ok_ = false;
    }
    void chunk(const char type[4], const std::vector<uint8_t>& data) {
        uint8_t len[4] = {
            static_cast<uint8_t>(data.size() >> 24), static_cast<uint8_t>(data.size() >> 16),
            static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
        raw(len, 4);
        raw(type, 4);
        raw(data.data(), data.size());
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        // crc32() with a null pointer returns the initial value, not the running sum: an empty
        // vector's data() may be one.
        if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
        uint8_t c[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                        static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
        raw(c, 4);
    }
    bool ok() const { return ok_; }

  private:
    FILE* f_;
    bool ok_ = true;
};

void put32(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x >> 24));
    v.push_back(static_cast<uint8_t>(x >> 16));
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}

// Compresses one frame's rows (filter byte 0, two pixels a byte) into IDAT or fdAT chunks.
bool write_frame_data(ChunkWriter& w, art::Renderer& r, bool first, uint32_t* seq, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const int width = r.width();
    std::vector<uint8_t> line(static_cast<size_t>(width) + 1), packed(1 + (width + 1) / 2);
    std::vector<uint8_t> out(1 << 16);
    auto flush = [&](int mode) {
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, mode);
            const size_t got = out.size() - z.avail_out;
            if (got > 0) {
                std::vector<uint8_t> data;
                if (!first) put32(data, (*seq)++);
                data.insert(data.end(), out.begin(), out.begin() + static_cast<long>(got));
                w.chunk(first ? "IDAT" : "fdAT", data);
            }
        } while (z.avail_out == 0);
    };
    for (int y = 0; y < r.height(); ++y) {
        r.row(y, line.data());
        line[static_cast<size_t>(width)] = 0;
        packed[0] = 0;
        for (int x = 0; x < width; x += 2) {
            packed[1 + x / 2] = static_cast<uint8_t>(line[x] << 4 | (line[x + 1] & 15));
        }
        z.next_in = packed.data();
        z.avail_in = static_cast<uInt>(packed.size());
        while (z.avail_in > 0) flush(Z_NO_FLUSH);
    }
    flush(Z_FINISH);
    deflateEnd(&z);
    return w.ok();
}

// Row y of the picture as PNG data: filter byte 0, then two pixels a byte.
void pack_row(art::Renderer& r, int y, uint8_t* out) {
    out[0] = 0;
    r.row_packed(y, out + 1);
}

// The signature, IHDR and PLTE of a 4-bit palette picture; an animation's acTL between them.
void write_header(ChunkWriter& cw, uint32_t width, uint32_t height,
                  const std::array<art::Rgb, 16>& palette,
                  const std::vector<uint8_t>* actl = nullptr) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    cw.raw(kSignature, 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {4, 3, 0, 0, 0});  // 4-bit palette, deflate, no filter, no interlace
    cw.chunk("IHDR", ihdr);
    if (actl) cw.chunk("acTL", *actl);
    std::vector<uint8_t> plte;
    for (const art::Rgb& c : palette) plte.insert(plte.end(), {c.r, c.g, c.b});
    cw.chunk("PLTE", plte);
}

// The zlib stream's two header bytes: deflate with a 32 KiB window.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x9C};
constexpr size_t kWindow = 32768;

// One image compressed by several threads: the filtered rows in memory, cut into pieces at
// row boundaries, each piece deflated with the 32 KiB before it as its dictionary and ended by a
// sync flush (the last by the end of the stream), so the pieces join into one zlib stream that
// is all but byte for byte the size of a single-thread one.
bool write_indexed_parallel(const std::string& path, art::Renderer& r, const PngSettings& s,
                            std::string* error) {
    const size_t w = static_cast<size_t>(r.width());
    const size_t stride = 1 + (w + 1) / 2;
    const size_t rows = static_cast<size_t>(r.height());
    std::vector<uint8_t> raw(stride * rows);
    for (size_t y = 0; y < rows; ++y) pack_row(r, static_cast<int>(y), &raw[stride * y]);
    constexpr size_t kPiece = 256 * 1024;
    const size_t rows_per_piece = std::max<size_t>(1, kPiece / stride);
    const size_t pieces = (rows + rows_per_piece - 1) / rows_per_piece;
    std::vector<std::vector<uint8_t>> out(pieces);
    std::vector<int> ok(pieces, 0);
    auto work = [&](size_t first, size_t step) {
        for (size_t p = first; p < pieces; p += step) {
            const size_t begin = p * rows_per_piece * stride;
            const size_t end = std::min(raw.size(), begin + rows_per_piece * stride);
            z_stream z{};
            if (deflateInit2(&z, zlib_level(s), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                continue;
            if (begin > 0) {
                const size_t dict = std::min(begin, kWindow);
                deflateSetDictionary(&z, &raw[begin - dict], static_cast<uInt>(dict));
            }
            out[p].resize(deflateBound(&z, static_cast<uLong>(end - begin)) + 16);
            z.next_in = &raw[begin];
            z.avail_in = static_cast<uInt>(end - begin);
            z.next_out = out[p].data();
            z.avail_out = static_cast<uInt>(out[p].size());
            const int rc = deflate(&z, p + 1 == pieces ? Z_FINISH : Z_SYNC_FLUSH);
            ok[p] = (p + 1 == pieces ? rc == Z_STREAM_END : rc == Z_OK) && z.avail_in == 0;
            // Shrinks without resize(), in which GCC 12 sees a possible fill of 2^64 bytes.
            out[p].erase(out[p].end() - z.avail_out, out[p].end());
            deflateEnd(&z);
        }
    };
    const size_t n = std::min<size_t>(pieces, static_cast<size_t>(std::max(1, s.threads)));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < n; ++t) pool.emplace_back(work, t, n);
    work(0, n);
    for (std::thread& t : pool) t.join();
    for (int k : ok) {
        if (!k) {
            *error = "cannot compress the image";
            return false;
        }
    }
    const uLong adler = adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()));
    raw = {};

    TempFile tmp(path);
    if (!tmp.file()) {
        *error = tmp.open_error();
        return false;
    }
    ChunkWriter cw(tmp.file());
    write_header(cw, static_cast<uint32_t>(w), static_cast<uint32_t>(rows), r.palette());
    cw.chunk("IDAT", std::vector<uint8_t>(kZlibHeader, kZlibHeader + 2));
    for (const std::vector<uint8_t>& piece : out) cw.chunk("IDAT", piece);
    std::vector<uint8_t> tail;
    put32(tail, static_cast<uint32_t>(adler));
    cw.chunk("IDAT", tail);
    cw.chunk("IEND", {});
    if (!cw.ok()) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return tmp.commit(error);
}

// The deflate data of rows r0 .. r1 - 1 of a picture, drawn by a copy of its renderer with the
// 32 KiB of rows before them as history, so that pieces made on several threads join into one
// stream: each ends on a byte boundary, the last ends the stream.
struct Piece {
    std::vector<uint8_t> data;
    uLong adler = 1;
    size_t bytes = 0;
};

// Rows r0 .. r1 - 1 of the picture drawn and compressed into `d` 64 KiB at a time, after the
// rows of up to 32 KiB before them, drawn as the history their repeats may reach into; the
// checksum of the rows (not of the history) goes on from *adler; `emit` is given the output as
// it grows past 256 KiB (the caller takes what is left at the end).
template <class Emit>
void compress_rows(art::Renderer& r, size_t r0, size_t r1, size_t stride, RowDeflater& d,
                   std::vector<uint8_t>& buf, uint32_t* adler, Emit emit) {
    constexpr size_t kChunk = 64 << 10, kEmit = 256 << 10;
    const size_t back = std::min(r0, (kWindow + stride - 1) / stride);
    buf.resize(std::max(back * stride, kWindow + stride) + kChunk + stride);
    size_t fill = 0;
    for (size_t y = r0 - back; y < r0; ++y, fill += stride)
        pack_row(r, static_cast<int>(y), &buf[fill]);
    size_t history = fill;
    uint64_t at = static_cast<uint64_t>(r0) * stride;
    std::vector<uint8_t>& z = d.output();
    for (size_t y = r0; y < r1; ++y) {
        pack_row(r, static_cast<int>(y), &buf[fill]);
        fill += stride;
        if (fill - history < kChunk && y + 1 < r1) continue;
        const size_t n = fill - history;
        *adler = adler32_update(*adler, &buf[history], n);
        d.compress(&buf[history], n, history, at);
        at += n;
        const size_t keep = std::min(fill, kWindow);
        std::memmove(buf.data(), &buf[fill - keep], keep);
        history = fill = keep;
        if (z.size() >= kEmit) {
            emit(z);
            z.clear();
        }
    }
}

void deflate_piece(const art::Renderer& picture, size_t r0, size_t r1, size_t stride, size_t cell,
                   bool last, Piece* out) {
    art::Renderer r(picture);
    RowDeflater d(stride, cell);
    std::vector<uint8_t> buf;
    uint32_t adler = 1;
    compress_rows(r, r0, r1, stride, d, buf, &adler, [&](const std::vector<uint8_t>& z) {
        out->data.insert(out->data.end(), z.begin(), z.end());
    });
    d.finish(last);
    out->data.insert(out->data.end(), d.output().begin(), d.output().end());
    out->adler = adler;
    out->bytes = (r1 - r0) * stride;
}

// The zlib stream of the picture's rows through the cell encoder, drawn and compressed 64 KiB
// at a time; `emit` is given the stream in parts of about 256 KiB.
template <class Emit>
void stream_cells(art::Renderer& r, size_t cell, Emit emit) {
    const size_t stride = 1 + (static_cast<size_t>(r.width()) + 1) / 2;
    const size_t rows = static_cast<size_t>(r.height());
    // One deflater and buffer for every picture a worker writes.
    static thread_local RowDeflater d(stride, cell);
    static thread_local std::vector<uint8_t> buf;
    d.reset(stride, cell);
    std::vector<uint8_t>& z = d.output();
    z.insert(z.end(), kZlibHeader, kZlibHeader + 2);
    uint32_t adler = 1;
    compress_rows(r, 0, rows, stride, d, buf, &adler, emit);
    d.finish(true);
    put32(z, adler);
    emit(z);
}

// The picture through the cell encoder: on several threads (`s.threads`) in pieces of whole rows
// when it has more than 1 MiB of them, else drawn and compressed 256 KiB at a time. Memory is
// bounded by the pieces of one wave, or by the 256 KiB.
bool write_indexed_cells(const std::string& path, art::Renderer& r, const PngSettings& s,
                         std::string* error) {
    const size_t w = static_cast<size_t>(r.width());
    const size_t stride = 1 + (w + 1) / 2;
    const size_t rows = static_cast<size_t>(r.height());
    const size_t cell = static_cast<size_t>(std::max(1, s.cell));
    TempFile tmp(path);
    if (!tmp.file()) {
        *error = tmp.open_error();
        return false;
    }
    ChunkWriter cw(tmp.file());
    write_header(cw, static_cast<uint32_t>(w), static_cast<uint32_t>(rows), r.palette());
    uLong adler = adler32(0, nullptr, 0);
    const uint64_t total = static_cast<uint64_t>(stride) * rows;
    if (s.threads > 1 && total > (uint64_t{1} << 20)) {
        // Pieces of 1 to 4 MiB, a wave of one piece a thread at a time: a smaller piece costs a
        // thread more than it saves.
        const size_t threads = static_cast<size_t>(s.threads);
        const size_t most_rows = std::clamp<size_t>((rows + threads - 1) / threads,
                                                    std::max<size_t>(1, (1 << 20) / stride),
                                                    std::max<size_t>(1, (4 << 20) / stride));
        const size_t pieces = (rows + most_rows - 1) / most_rows;
        // As many rows in each (the wave waits for its largest piece).
        const size_t piece_rows = (rows + pieces - 1) / pieces;
        for (size_t first = 0; first < pieces; first += threads) {
            const size_t n = std::min(threads, pieces - first);
            std::vector<Piece> out(n);
            auto work = [&](size_t k) {
                const size_t p = first + k;
                deflate_piece(r, p * piece_rows, std::min(rows, (p + 1) * piece_rows), stride, cell,
                              p + 1 == pieces, &out[k]);
            };
            std::vector<std::thread> pool;
            for (size_t k = 1; k < n; ++k) pool.emplace_back(work, k);
            work(0);
            for (std::thread& t : pool) t.join();
            for (size_t k = 0; k < n; ++k) {
                if (first + k == 0) {
                    out[k].data.insert(out[k].data.begin(), kZlibHeader, kZlibHeader + 2);
                }
                adler = adler32_combine(adler, out[k].adler, static_cast<z_off_t>(out[k].bytes));
                if (first + k + 1 == pieces) put32(out[k].data, static_cast<uint32_t>(adler));
                cw.chunk("IDAT", out[k].data);
            }
        }
    } else {
        stream_cells(r, cell, [&](const std::vector<uint8_t>& z) { cw.chunk("IDAT", z); });
    }
    cw.chunk("IEND", {});
    if (!cw.ok()) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return tmp.commit(error);
}

}  // namespace

void remove_partial_file() {
    if (g_partial[0]) ::unlink(g_partial);
}

bool write_indexed_png(const std::string& path, art::Renderer& r, const PngSettings& s,
                       std::string* error) {
    if (s.level < 0) return write_indexed_cells(path, r, s, error);
    // Large images on several cores, when the filtered rows fit in 64 MiB; else row by row.
    const uint64_t raw = static_cast<uint64_t>(1 + (r.width() + 1) / 2) * r.height();
    if (s.threads > 1 && raw > 512 * 1024 && raw <= (uint64_t{64} << 20)) {
        return write_indexed_parallel(path, r, s, error);
    }
    std::vector<uint8_t> line(static_cast<size_t>(r.width()));
    return with_png(path, error, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(r.width()),
                     static_cast<png_uint_32>(r.height()), 4, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        set_palette(png, info, r.palette());
        tune(png, s);
        png_write_info(png, info);
        const size_t w = static_cast<size_t>(r.width());
        std::vector<uint8_t> packed((w + 1) / 2);
        line.push_back(0);  // the odd pixel's partner
        for (int y = 0; y < r.height(); ++y) {
            r.row(y, line.data());
            for (size_t x = 0; x < w; x += 2) {
                packed[x / 2] = static_cast<uint8_t>(line[x] << 4 | line[x + 1]);
            }
            png_write_row(png, packed.data());
        }
        png_write_end(png, info);
    });
}

bool write_rgb_png(const std::string& path, const art::RgbImage& img, const PngSettings& s,
                   std::string* error) {
    return with_png(path, error, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(img.width),
                     static_cast<png_uint_32>(img.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_set_compression_level(png, zlib_level(s));
        png_write_info(png, info);
        for (int y = 0; y < img.height; ++y) {
            png_write_row(png, &img.pixels[static_cast<size_t>(y) * img.width * 3]);
        }
        png_write_end(png, info);
    });
}

bool write_image_png(const std::string& path, const art::Image& img, const PngSettings& s,
                     std::string* error) {
    return with_png(path, error, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(img.width),
                     static_cast<png_uint_32>(img.height), 8, PNG_COLOR_TYPE_PALETTE,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        std::vector<png_color> pal;
        for (const art::Rgb& c : img.palette) pal.push_back({c.r, c.g, c.b});
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
        tune(png, s);
        png_write_info(png, info);
        for (int y = 0; y < img.height; ++y) {
            png_write_row(png, &img.pixels[static_cast<size_t>(y) * img.width]);
        }
        png_write_end(png, info);
    });
}

bool write_colour_png(const std::string& path, art::Renderer& r, const PngSettings& s,
                      std::string* error) {
    const art::Picture& pic = r.picture();
    const bool indexed = pic.colours.size() <= 256;
    return with_png(path, error, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(r.width()),
                     static_cast<png_uint_32>(r.height()), 8,
                     indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        if (indexed) {
            std::vector<png_color> pal;
            for (const art::Rgb& c : pic.colours) pal.push_back({c.r, c.g, c.b});
            png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
            tune(png, s);
        } else {
            png_set_compression_level(png, zlib_level(s));
        }
        png_write_info(png, info);
        const size_t w = static_cast<size_t>(r.width());
        std::vector<uint32_t> idx(w);
        std::vector<uint8_t> row(indexed ? w : 3 * w);
        for (int y = 0; y < r.height(); ++y) {
            if (indexed) {
                r.row_colours(y, idx.data());
                for (size_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(idx[x]);
            } else {
                r.row_rgb(y, row.data());
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
    });
}

bool write_blink_apng(const std::string& path, art::Renderer& on, art::Renderer& off,
                      const PngSettings& s, std::string* error) {
    TempFile tmp(path);
    if (!tmp.file()) {
        *error = tmp.open_error();
        return false;
    }
    ChunkWriter w(tmp.file());
    const uint32_t width = static_cast<uint32_t>(on.width());
    const uint32_t height = static_cast<uint32_t>(on.height());
    std::vector<uint8_t> actl;
    put32(actl, 2);  // frames
    put32(actl, 0);  // plays: for ever
    write_header(w, width, height, on.palette(), &actl);
    // 16 frames at 25.175 MHz / (800 x 449) = 70.086 Hz: 228.3 ms.
    constexpr uint16_t kDelayNum = 2283, kDelayDen = 10000;
    uint32_t seq = 0;
    for (int frame = 0; frame < 2; ++frame) {
        std::vector<uint8_t> fctl;
        put32(fctl, seq++);
        put32(fctl, width);
        put32(fctl, height);
        put32(fctl, 0);
        put32(fctl, 0);
        put16(fctl, kDelayNum);
        put16(fctl, kDelayDen);
        fctl.push_back(0);  // dispose: none
        fctl.push_back(0);  // blend: source
        w.chunk("fcTL", fctl);
        art::Renderer& r = frame == 0 ? on : off;
        if (s.level < 0) {
            stream_cells(r, static_cast<size_t>(std::max(1, s.cell)),
                         [&](const std::vector<uint8_t>& z) {
                             if (frame == 0) {
                                 w.chunk("IDAT", z);
                                 return;
                             }
                             std::vector<uint8_t> data;
                             put32(data, seq++);
                             data.insert(data.end(), z.begin(), z.end());
                             w.chunk("fdAT", data);
                         });
        } else if (!write_frame_data(w, r, frame == 0, &seq, s.level)) {
            *error = "cannot write " + path;
            return false;
        }
    }
    w.chunk("IEND", {});
    if (!w.ok()) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return tmp.commit(error);
}

}  // namespace ormart
