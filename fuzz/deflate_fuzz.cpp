// ormart's PNG encoder on any bytes: a row length and cell width from the first bytes, the
// rest as rows given to one encoder in two parts split anywhere (the second with the first as
// history) and to two encoders whose outputs are joined. zlib inflates both streams back to the
// same bytes, and each ends where its data ends.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "../ormart/png_deflate.h"
#include "fuzz.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Inflates a raw deflate stream; false unless it is whole and holds exactly `want`.
bool inflates_to(const Bytes& z, const uint8_t* want, size_t n) {
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return false;
    Bytes out(n + 1);
    s.next_in = const_cast<uint8_t*>(z.data());
    s.avail_in = static_cast<uInt>(z.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && s.avail_in == 0 && s.total_out == n &&
                    std::equal(out.begin(), out.begin() + static_cast<long>(n), want);
    inflateEnd(&s);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const size_t stride = 1 + in.word() % 800;
    const size_t cell = 1 + in.byte() % 18;
    const size_t cut = in.word();
    const uint8_t* rows = in.rest();
    const size_t n = in.left();
    const size_t k = n ? cut % (n + 1) : 0;

    ormart::RowDeflater one(stride, cell);
    one.compress(rows, k, 0, 0);
    one.compress(rows + k, n - k, k, k);
    one.finish(true);
    FUZZ_CHECK(inflates_to(one.output(), rows, n));

    ormart::RowDeflater first(stride, cell), second(stride, cell);
    first.compress(rows, k, 0, 0);
    first.finish(false);
    second.compress(rows + k, n - k, k, k);
    second.finish(true);
    Bytes joined = first.output();
    joined.insert(joined.end(), second.output().begin(), second.output().end());
    FUZZ_CHECK(inflates_to(joined, rows, n));
    return 0;
}
