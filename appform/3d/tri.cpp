// The triangle rasteriser. Rows Y1 + 1 to Y3 are filled (the top corner's row never is), each
// span with both ends; spans are clipped to ClipLeft..ClipRight, rows to ClipTop..ClipBottom.
#include "3d/tri.h"

#include <cmath>
#include <cstring>

#include "form/gliblow.h"

namespace boglenet {

int32_t X1, Y1, X2, Y2, X3, Y3;
int32_t Color1;
int32_t ClipLeft, ClipTop, ClipRight, ClipBottom;

namespace {

uint8_t pattern8;
uint16_t pattern16;
uint32_t pattern32;

inline int32_t RoundProduct(double slope, int32_t k) {
    return static_cast<int32_t>(std::nearbyint(slope * k));
}

inline void Span(int32_t row, int32_t xa, int32_t xb, int32_t clipL, int32_t clipR) {
    int32_t left = xa < xb ? xa : xb;
    int32_t right = xa < xb ? xb : xa;
    if (left < clipL) left = clipL;
    if (left > clipR) return;
    if (right > clipR) right = clipR;
    if (right < clipL) return;
    DispLine(row * 320 + left, row * 320 + right);
}

}  // namespace

void DispLine(int32_t first, int32_t last) {
    // Never outside the screen buffer, whatever the clip rectangle says.
    if (!ScreenBuf || first > last || first < 0 || last >= static_cast<int32_t>(kScreenBytes)) {
        return;
    }
    uint8_t* p = ScreenBuf + first;
    uint32_t n = static_cast<uint32_t>(last - first + 1);
    if (n & 1) *p++ = pattern8;
    if (n & 2) {
        std::memcpy(p, &pattern16, 2);
        p += 2;
    }
    for (uint32_t i = n / 4; i > 0; --i, p += 4) std::memcpy(p, &pattern32, 4);
}

void GTri(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3, int16_t colour) {
    X1 = x1;
    Y1 = y1;
    X2 = x2;
    Y2 = y2;
    X3 = x3;
    Y3 = y3;
    Color1 = colour;
    Tri();
}

void Tri() {
    if (Y1 < ClipTop && Y2 < ClipTop && Y3 < ClipTop) return;
    if (Y1 > ClipBottom && Y2 > ClipBottom && Y3 > ClipBottom) return;
    if (X1 < ClipLeft && X2 < ClipLeft && X3 < ClipLeft) return;
    if (X1 > ClipRight && X2 > ClipRight && X3 > ClipRight) return;

    int32_t x1 = X1, y1 = Y1, x2 = X2, y2 = Y2, x3 = X3, y3 = Y3;
    auto swap = [](int32_t& xa, int32_t& ya, int32_t& xb, int32_t& yb) {
        int32_t t = xa;
        xa = xb;
        xb = t;
        t = ya;
        ya = yb;
        yb = t;
    };
    if (y1 > y2) swap(x1, y1, x2, y2);
    if (y1 > y3) swap(x1, y1, x3, y3);
    if (y2 > y3) swap(x2, y2, x3, y3);
    X1 = x1, Y1 = y1, X2 = x2, Y2 = y2, X3 = x3, Y3 = y3;

    pattern8 = static_cast<uint8_t>(Color1);
    pattern16 = static_cast<uint16_t>(pattern8 * 0x0101u);
    pattern32 = pattern8 * 0x01010101u;

    const int32_t dx12 = x2 - x1, dy12 = y2 - y1;
    const int32_t dx13 = x3 - x1, dy13 = y3 - y1;
    const int32_t dx23 = x3 - x2, dy23 = y3 - y2;
    const double s12 = dy12 ? static_cast<double>(dx12) / dy12 : dx12;
    const double s13 = dy13 ? static_cast<double>(dx13) / dy13 : dx13;
    const double s23 = dy23 ? static_cast<double>(dx23) / dy23 : dx23;

    // The rows and columns that may be written: the clip rectangle, kept inside the picture.
    const int32_t ct = ClipTop > 0 ? ClipTop : 0;
    const int32_t cb = ClipBottom < kScreenH - 1 ? ClipBottom : kScreenH - 1;
    const int32_t cl = ClipLeft > 0 ? ClipLeft : 0;
    const int32_t cr = ClipRight < kScreenW - 1 ? ClipRight : kScreenW - 1;

    // Row y1 + k is drawn for k from the bottom of each part up to its top; rows outside the
    // clip rows are passed over without being visited.
    const int32_t kmin = ct - y1, kmax = cb - y1;
    for (int32_t k = dy12 < kmax ? dy12 : kmax; k >= 1 && k >= kmin; --k) {
        Span(y1 + k, x1 + RoundProduct(s12, k), x1 + RoundProduct(s13, k), cl, cr);
    }
    if (dy13 > dy12) {
        const int32_t low = dy12 + 1 > kmin ? dy12 + 1 : kmin;
        for (int32_t k = dy13 < kmax ? dy13 : kmax; k >= low; --k) {
            Span(y1 + k, x1 + RoundProduct(s13, k), x2 + RoundProduct(s23, k - dy12), cl, cr);
        }
    }
}

}  // namespace boglenet
