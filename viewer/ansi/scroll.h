// The text-mode view of the picture buffer, and what every scrolling view shares: the scroll
// step, its keys and the display-timing helpers.
#pragma once

#include <cstdint>
#include <functional>

namespace ormview {

// Waits until a vertical retrace begins.
void wait_for_retrace();
// Waits until the display is active (no retrace in progress).
void wait_for_retrace_2_end();

// A window of `lines` units (text rows or pixel rows) onto a strip, shown from video memory that
// holds the strip's visible part twice, one copy under the other: the screen shows the units from
// `origin` (0 .. lines) on. A step brings its units in to both copies, the one off the screen
// first, and moves the display start between the two in the vertical retrace, so the picture
// never tears; once the window has reached the second copy it goes on from the first.
//
// The view (derived from ScrollWindow<View>) says what differs:
//   bool can_step_down() const      a unit of the strip is left below the window
//   int display_start()             the display start in units, and setting it
//   void set_display_start(int start)
//   int down_units(int want, int start) const, up_units(...)
//                                   the units of a step of at most `want` from the display start
//                                   `start` (already moved into the copy the step goes on in),
//                                   as the view's alignment and ends allow
//   void draw(int first, int n, int vrow) const
//                                   strip units first .. first + n - 1 at video units vrow ..
template <class View>
class ScrollWindow {
  public:
    int lines = 0;   // units on the screen
    int top = 0;     // first unit of the strip on the screen
    int origin = 0;  // video unit at which the visible window begins

    // One step of at most `want` units down or up the strip; false when the window cannot move
    // that way.
    bool step_down(int want) {
        View& v = static_cast<View&>(*this);
        if (!v.can_step_down()) return false;
        int start = v.display_start();
        if (start >= lines) {
            start = 0;
            origin = 0;
        }
        const int n = v.down_units(want, start);
        v.draw(top + lines, n, origin + lines);
        wait_for_retrace_2_end();
        v.set_display_start(start + n);
        wait_for_retrace();
        v.draw(top + lines, n, origin);
        top += n;
        origin += n;
        return true;
    }
    bool step_up(int want) {
        View& v = static_cast<View&>(*this);
        if (top <= 0) return false;
        int start = v.display_start();
        if (start == 0) {
            start = lines;
            origin = lines;
        }
        const int n = v.up_units(want, start);
        v.draw(top - n, n, origin - n);
        wait_for_retrace_2_end();
        v.set_display_start(start - n);
        wait_for_retrace();
        v.draw(top - n, n, origin + lines - n);
        top -= n;
        origin -= n;
        return true;
    }
};

// Scrolls with the arrow keys and PgUp/PgDn while they are held, both directions at once
// cancelling out, until Esc; then sets text mode 3. step(down, fast) makes one step (fast for
// PgUp/PgDn) and says whether the window moved. A view that cannot scroll (`can_scroll` false)
// only waits for Esc.
void scroll_keys(bool can_scroll, const std::function<bool(bool down, bool fast)>& step);

// Shows the picture buffer in the current text mode of `screen_lines` rows (25, 50 or 60)
// until Esc, then sets text mode 3.
void scroll(int screen_lines);

// CRT controller display start address (in character cells for text modes).
void StartAdr(uint16_t start);
uint16_t GetStartAdr();

}  // namespace ormview
