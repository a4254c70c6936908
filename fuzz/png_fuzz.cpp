// ormart's PNG files of any small picture: a grid of cells from the input, written still and
// animated, by the cell encoder and by zlib. Each file is read back chunk by chunk: every CRC
// right, the image data one zlib stream that inflates whole to the image's rows, IEND last.
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "../ormart/png_out.h"
#include "fuzz.h"

namespace {

namespace art = ormview::art;

uint32_t be32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t{f[at]} << 24 | uint32_t{f[at + 1]} << 16 | uint32_t{f[at + 2]} << 8 | f[at + 3];
}

// The file's chunks checked; the inflated size of its default image's data in *raw.
bool valid_png(const std::string& path, size_t* raw) {
    std::vector<uint8_t> f;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) f.insert(f.end(), buf, buf + n);
    std::fclose(in);
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (f.size() < 8 || !std::equal(kSig, kSig + 8, f.begin())) return false;
    std::vector<uint8_t> idat;
    bool end = false;
    for (size_t at = 8; at < f.size();) {
        if (end || at + 12 > f.size()) return false;
        const uint32_t len = be32(f, at);
        if (len > f.size() - at - 12) return false;
        const uLong crc = crc32(0, &f[at + 4], 4 + len);
        if (crc != be32(f, at + 8 + len)) return false;
        const std::string type(f.begin() + static_cast<long>(at) + 4,
                               f.begin() + static_cast<long>(at) + 8);
        if (type == "IDAT") idat.insert(idat.end(), &f[at + 8], &f[at + 8] + len);
        end = type == "IEND";
        at += 12 + len;
    }
    if (!end) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    std::vector<uint8_t> out(1 << 16);
    z.next_in = idat.data();
    z.avail_in = static_cast<uInt>(idat.size());
    int rc = Z_OK;
    *raw = 0;
    while (rc == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        *raw += out.size() - z.avail_out;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END && z.avail_in == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    art::Picture pic;
    const int width = 1 + in.byte() % 24, height = 1 + in.byte() % 12;
    const uint8_t how = in.byte();
    pic.resize(width, height);
    for (size_t i = 0; i < pic.chars.size(); ++i) {
        pic.chars[i] = in.byte();
        pic.attrs[i] = in.byte();
    }
    art::RenderOptions ro;
    ro.cell_width = how & 1 ? 8 : 9;
    ro.scale = 1 + (how >> 1 & 1);
    ro.blink = art::Blink::On;
    ormart::PngSettings png;
    png.level = how & 4 ? -1 : how >> 3 & 7;
    png.cell = ro.cell_width * ro.scale;
    const std::string path = fuzz::drive() + "/p.png";
    std::string error;
    art::Renderer r(pic, ro);
    FUZZ_CHECK(ormart::write_indexed_png(path, r, png, &error));
    size_t raw = 0;
    FUZZ_CHECK(valid_png(path, &raw));
    FUZZ_CHECK(raw == static_cast<size_t>(r.height()) * (1 + (r.width() + 1) / 2));
    art::RenderOptions off = ro;
    off.blink = art::Blink::Off;
    art::Renderer on(pic, ro), hidden(pic, off);
    FUZZ_CHECK(ormart::write_blink_apng(path, on, hidden, png, &error));
    FUZZ_CHECK(valid_png(path, &raw));
    ::unlink(path.c_str());
    return 0;
}
