// The markup the fake switch and the fake device put into the texts they report in their marked mode.
// A window that shows such a text as rich text renders "Mq7<" in bold; shown as plain text, as it must
// be, the operator reads the markup itself. The token survives any rendering, so a check finds the
// text again whatever became of the tags.
#pragma once

inline constexpr char kFakeMark[] = "<b>Mq7</b>&lt;";
inline constexpr char kFakeMarkToken[] = "Mq7";
