// The faults of window files, the window library and markup said in an
// error box, for programs whose screen is up.
#pragma once

// From now on every such fault is said in a box (one row: the message's
// lines joined) besides standard error; the box is the key the library's
// messages wait for.
void say_window_faults_in_boxes();
