// Messages of the parent-child link: framing over a stream socket and the records' bytes.
#include "host/link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc::link {

namespace {

// Larger messages are malformed: the biggest is a frame of 1600x1200 or the video memory.
constexpr uint32_t kMaxMessage = 24u << 20;

// Loops because a stream socket may take only part of the bytes. MSG_NOSIGNAL turns a write to a
// closed peer into an error return instead of a SIGPIPE, which by default ends the process. The fd
// must be a blocking socket: EAGAIN counts as failure here.
bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// True only once all n bytes are in. A read of 0 means the other end closed, which fails just like
// an error, even halfway through a message.
bool read_all(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

// Lowest byte first, whatever the machine's own order: 0x00012345 goes out as 45 23 01 00.
void Writer::u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::i64(int64_t v) {
    // Shifted as unsigned, so a negative value goes out as its two's complement bytes: -2 is FE
    // followed by seven FF.
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void Writer::bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

bool Reader::u8(uint8_t* v) {
    if (p_ == end_) return false;
    *v = *p_++;
    return true;
}
// Checks the length before touching anything: on failure neither *v nor the position changes.
bool Reader::u32(uint32_t* v) {
    if (end_ - p_ < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(p_[i]) << (8 * i);
    p_ += 4;
    return true;
}
bool Reader::i64(int64_t* v) {
    if (end_ - p_ < 8) return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p_[i]) << (8 * i);
    p_ += 8;
    *v = static_cast<int64_t>(u);
    return true;
}
bool Reader::bytes(void* dst, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) return false;
    std::memcpy(dst, p_, n);
    p_ += n;
    return true;
}
// The length prefix is checked against the caller's limit and against the bytes really left before
// the copy, so a false length can't cause a large allocation. On failure v keeps its contents, but
// the prefix may already be consumed.
bool Reader::blob(std::vector<uint8_t>* v, size_t max) {
    uint32_t n;
    if (!u32(&n) || n > max || static_cast<size_t>(end_ - p_) < n) return false;
    v->assign(p_, p_ + n);
    p_ += n;
    return true;
}

// A message is an 8-byte header, type then body length, followed by the body; data may be null
// when n is 0. Header and body are separate writes, so two threads must not send on one fd at the
// same time. After a failure part of a message may be out, and the stream can't be resumed.
bool send(int fd, Msg type, const void* data, size_t n) {
    if (n > kMaxMessage) return false;
    uint8_t head[8];
    uint32_t t = static_cast<uint32_t>(type), len = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) {
        head[i] = static_cast<uint8_t>(t >> (8 * i));
        head[4 + i] = static_cast<uint8_t>(len >> (8 * i));
    }
    return write_all(fd, head, sizeof head) &&
           (n == 0 || write_all(fd, static_cast<const uint8_t*>(data), n));
}

// A negative timeout_ms waits without limit. The timeout covers only the wait for the first bytes;
// once something arrives, the reads block until the message is whole. *timed_out tells a quiet
// link, which can be tried again, from a closed or broken one.
bool recv(int fd, Msg* type, std::vector<uint8_t>* data, int timeout_ms, bool* timed_out) {
    if (timed_out) *timed_out = false;
    if (timeout_ms >= 0) {
        pollfd p{fd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeout_ms);
        } while (r < 0 && errno == EINTR);
        if (r == 0) {
            if (timed_out) *timed_out = true;
            return false;
        }
        if (r < 0) return false;
    }
    uint8_t head[8];
    if (!read_all(fd, head, sizeof head)) return false;
    uint32_t t = 0, len = 0;
    for (int i = 0; i < 4; ++i) {
        t |= static_cast<uint32_t>(head[i]) << (8 * i);
        len |= static_cast<uint32_t>(head[4 + i]) << (8 * i);
    }
    // Checked before the resize, so a garbled length allocates nothing. The range test relies on
    // Hello and Quit being the lowest and highest message numbers.
    if (t < static_cast<uint32_t>(Msg::Hello) || t > static_cast<uint32_t>(Msg::Quit) ||
        len > kMaxMessage)
        return false;
    *type = static_cast<Msg>(t);
    data->resize(len);
    return len == 0 || read_all(fd, data->data(), len);
}

// No field names or tags are written: the order here must match the reads in decode().
std::vector<uint8_t> encode(const Handoff& h) {
    Writer w;
    w.u8(h.realtime);
    w.u8(h.audio);
    w.u8(h.audio_clocked);
    w.i64(h.now_ns);
    w.blob(h.video.data(), h.video.size());
    w.blob(h.script.data(), h.script.size());
    return w.out;
}

bool decode(const std::vector<uint8_t>& bytes, Handoff* h) {
    Reader r(bytes.data(), bytes.size());
    uint8_t rt, au, ac;
    std::vector<uint8_t> script;
    // now_ns and video are written straight into h as they are read, so a failed decode can leave
    // it partly changed; the flags and the script are set only after the last check.
    if (!r.u8(&rt) || !r.u8(&au) || !r.u8(&ac) || !r.i64(&h->now_ns) ||
        !r.blob(&h->video, kMaxMessage) || !r.blob(&script, kMaxMessage) || !r.done())
        return false;
    h->realtime = rt != 0;
    h->audio = au != 0;
    h->audio_clocked = ac != 0;
    h->script.assign(script.begin(), script.end());
    return true;
}

std::vector<uint8_t> encode(const Frame& f) {
    Writer w;
    w.u32(static_cast<uint32_t>(f.width));
    w.u32(static_cast<uint32_t>(f.height));
    // Pixels are copied as they lie in memory, four bytes each, so both ends must share a byte
    // order, unlike the fields written by u32().
    w.bytes(f.pixels.data(), f.pixels.size() * 4);
    const Border& b = f.border;
    w.u32(b.rgb);
    for (int v : {b.left, b.right, b.top, b.bottom, b.lines}) w.u32(static_cast<uint32_t>(v));
    // A text mode's cells follow, for a parent that draws text as text (a terminal).
    w.u8(f.is_text);
    // A graphics mode's text layer.
    if (!f.is_text) {
        // The caps of 256 runs and 255 bytes of text are the ones decode() enforces; anything
        // beyond them is cut here, as the whole frame would be refused otherwise.
        const size_t n = std::min<size_t>(f.text_runs.size(), 256);
        w.u32(static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            const TextRun& t = f.text_runs[i];
            for (int v : {t.x, t.y, t.w, t.h}) w.u32(static_cast<uint32_t>(v));
            w.u32(t.fg);
            w.u32(t.bg);
            w.blob(t.text.data(), std::min<size_t>(t.text.size(), 255));
        }
    }
    if (f.is_text) {
        const TextView& t = f.text;
        w.u32(static_cast<uint32_t>(t.cols));
        w.u32(static_cast<uint32_t>(t.rows));
        w.blob(t.chars.data(), t.chars.size());
        w.blob(t.attrs.data(), t.attrs.size());
        for (uint32_t c : t.palette) w.u32(c);
        w.u8(t.blink);
        w.u8(t.blink_on);
        w.u8(t.cursor_visible);
        w.u8(t.underline);
        for (int v : {t.cursor_row, t.cursor_col, t.cursor_start, t.cursor_end, t.char_height})
            w.u32(static_cast<uint32_t>(v));
    }
    return w.out;
}

bool decode(const std::vector<uint8_t>& bytes, Frame* f) {
    Reader r(bytes.data(), bytes.size());
    uint32_t w, h;
    if (!r.u32(&w) || !r.u32(&h) || w == 0 || h == 0 || w > 4096 || h > 4096) return false;
    // The pixels plus 8 bytes of size and at least one more must be present before the buffer is
    // resized: 640x400 needs at least 1,024,009 bytes.
    if (bytes.size() < 9 + static_cast<size_t>(w) * h * 4) return false;
    f->width = static_cast<int>(w);
    f->height = static_cast<int>(h);
    f->pixels.resize(static_cast<size_t>(w) * h);
    if (!r.bytes(f->pixels.data(), f->pixels.size() * 4)) return false;
    Border& b = f->border;
    uint32_t rgb, sizes[5];
    if (!r.u32(&rgb)) return false;
    // Same order as the encoder's list. A negative size arrives as a huge unsigned number (-1 as
    // 4294967295) and fails the limit.
    for (uint32_t& v : sizes)
        if (!r.u32(&v) || v > 4096) return false;
    b.rgb = rgb & 0xFFFFFF;
    b.left = static_cast<int>(sizes[0]);
    b.right = static_cast<int>(sizes[1]);
    b.top = static_cast<int>(sizes[2]);
    b.bottom = static_cast<int>(sizes[3]);
    b.lines = static_cast<int>(sizes[4]);
    uint8_t is_text = 0;
    if (!r.u8(&is_text)) return false;
    f->is_text = is_text != 0;
    // The caller may reuse a Frame, and runs are appended below.
    f->text_runs.clear();
    if (!f->is_text) {
        uint32_t n;
        if (!r.u32(&n) || n > 256) return false;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v[6];
            for (uint32_t& x : v)
                if (!r.u32(&x)) return false;
            std::vector<uint8_t> text;
            if (!r.blob(&text, 255)) return false;
            // Rectangles inside the frame's 4096 x 4096 at most.
            for (int k = 0; k < 4; ++k)
                if (v[k] > 4096) return false;
            f->text_runs.push_back(TextRun{static_cast<int>(v[0]), static_cast<int>(v[1]),
                                           static_cast<int>(v[2]), static_cast<int>(v[3]),
                                           v[4] & 0xFFFFFF, v[5] & 0xFFFFFF,
                                           std::string(text.begin(), text.end())});
        }
        return r.done();
    }
    TextView& t = f->text;
    uint32_t cols, rows;
    // At most 256 x 256 = 65536 cells, so the product can't overflow. blob() refuses too many
    // bytes and the size tests too few: 80x25 needs exactly 2000 characters and 2000 attributes.
    if (!r.u32(&cols) || !r.u32(&rows) || cols == 0 || rows == 0 || cols > 256 || rows > 256 ||
        !r.blob(&t.chars, cols * rows) || !r.blob(&t.attrs, cols * rows) ||
        t.chars.size() != cols * rows || t.attrs.size() != cols * rows)
        return false;
    t.cols = static_cast<int>(cols);
    t.rows = static_cast<int>(rows);
    // The number of colours isn't sent; both ends take it from TextView's palette.
    for (uint32_t& c : t.palette)
        if (!r.u32(&c)) return false;
    uint8_t blink, blink_on, cursor, underline;
    uint32_t v[5];
    if (!r.u8(&blink) || !r.u8(&blink_on) || !r.u8(&cursor) || !r.u8(&underline)) return false;
    for (uint32_t& x : v)
        if (!r.u32(&x) || x > 0xFFFF) return false;
    t.blink = blink != 0;
    t.blink_on = blink_on != 0;
    t.cursor_visible = cursor != 0;
    t.underline = underline != 0;
    t.cursor_row = static_cast<int>(v[0]);
    t.cursor_col = static_cast<int>(v[1]);
    t.cursor_start = static_cast<int>(v[2]);
    t.cursor_end = static_cast<int>(v[3]);
    t.char_height = static_cast<int>(v[4]);
    return r.done();
}

// Three bytes, with the flags packed in the last: down is 1, repeat 2, after_seen 4, so a repeated
// press gives 3. The kind isn't sent, and decode() sets Key, so only key events survive the trip.
std::vector<uint8_t> encode(const HostEvent& e) {
    return {e.scancode, static_cast<uint8_t>(e.extended),
            static_cast<uint8_t>(e.down | e.repeat << 1 | e.after_seen << 2)};
}

bool decode(const std::vector<uint8_t>& bytes, HostEvent* e) {
    if (bytes.size() != 3) return false;
    e->kind = HostEvent::Kind::Key;
    e->scancode = bytes[0] & 0x7F;
    e->extended = bytes[1] != 0;
    e->down = (bytes[2] & 1) != 0;
    e->repeat = (bytes[2] & 2) != 0;
    e->after_seen = (bytes[2] & 4) != 0;
    return true;
}

}  // namespace pc::link
