// Keeps Qt's idea of where each window stands in step with where the X server shows it.
#pragma once

namespace shownplace {

// From now on, whenever the window system tells a window that it moved, or a window becomes active,
// the place Qt holds for it is checked against the X server's and put right. A window manager that
// frames a window can report a place the window never takes (openbox told a dialog shown at the middle
// of the screen that it stood at 0,0); everything placed from that window (its lists, its busy overlay)
// then opened far from it. Nothing moves on the screen: the window is told where it already is. Once
// per application; later calls do nothing. Without an X server (offscreen) nothing is checked.
void follow();

} // namespace shownplace
