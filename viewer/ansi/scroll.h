// The text-mode view of the picture buffer, and what every scrolling view shares: the scroll
// step, its keys and the display-timing helpers.
#pragma once

#include <cstdint>

namespace ormview {

// A window of `lines` units (text rows or pixel rows) onto a strip, shown from video memory that
// holds the strip's visible part twice, one copy under the other: the screen shows the units from
// `origin` (0 .. lines) on. A step brings its units in to both copies, the one off the screen
// first, and moves the display start between the two in the vertical retrace, so the picture
// never tears; once the window has reached the second copy it goes on from the first.
class ScrollWindow {
  public:
    virtual ~ScrollWindow() = default;
    int lines = 0;   // units on the screen
    int top = 0;     // first unit of the strip on the screen
    int origin = 0;  // video unit at which the visible window begins

    // One step of at most `want` units down or up the strip; false when the window cannot move
    // that way.
    bool step_down(int want);
    bool step_up(int want);

  protected:
    // Whether a step down may start: a unit of the strip is left below the window.
    virtual bool can_step_down() const = 0;
    // The display start in units, and setting it.
    virtual int display_start() = 0;
    virtual void set_display_start(int start) = 0;
    // The units of a step of at most `want` from the display start `start` (already moved into
    // the copy the step goes on in), as the view's alignment and ends allow.
    virtual int down_units(int want, int start) const = 0;
    virtual int up_units(int want, int start) const = 0;
    // Draws strip units first .. first + n - 1 at video units vrow .. vrow + n - 1.
    virtual void draw(int first, int n, int vrow) const = 0;
};

// Scrolls the window with the arrow keys (`slow` units a step) and PgUp/PgDn (`fast`) while they
// are held, both directions at once cancelling out, until Esc; then sets text mode 3. A window
// that cannot scroll (`can_scroll` false) only waits for Esc.
void scroll_keys(ScrollWindow& window, int slow, int fast, bool can_scroll);

// Shows the picture buffer in the current text mode of `screen_lines` rows (25, 50 or 60)
// until Esc, then sets text mode 3.
void scroll(int screen_lines);

// CRT controller display start address (in character cells for text modes).
void StartAdr(uint16_t start);
uint16_t GetStartAdr();
// Waits until a vertical retrace begins.
void wait_for_retrace();
// Waits until the display is active (no retrace in progress).
void wait_for_retrace_2_end();

}  // namespace ormview
