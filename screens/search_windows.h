// The three prepared windows of the search and the statistics. Opened at
// start-up from their screen files, kept open for the whole run (the run's,
// screens/run_state.h; never freed one by one).
//
// Row-count window, "wnd\retf.scr" (shown during a search):
//   data buffer   the query rows on show (screens/row_counts.h)
//   rows 10-18    one line per query row: its fields bind QueryRow
//                 positions of row k (k = 0 to 8) at data offset
//                 k * 110 + the QueryRow offset (form code 0, packed, 4
//                 digits; field 17 and subfield 20, 3 national digits;
//                 connective 23; operator 24; value 26, 80 bytes, shown by
//                 its end: type national)
//   column 20-29  of rows 10-18: left free, the search writes each row's
//                 answer count there (10 national digits, screens/row_counts.h)
//   row 19        columns 20-29 left free: the distinct-document count of
//                 the combined answer set
//   interior      at least 20 rows by 30 columns
//
// Statistics list window, "wnd\statm.scr":
//   11 selectable fields (navigation orders 0 to 10), one per line of the
//   statistics page, on the screen rows of the detail window's lines; the
//   search offers the first min(rows left, 11) of them. Their data are not
//   read (no offsets needed; length 0 or any).
//
// Statistics detail window, "wnd\statm1.scr" (drawn under the list):
//   data buffer   StatAry (110 StatRows of 10 bytes), pointed at the page's
//                 first row
//   rows 10-20    one line per StatRow k (k = 0 to 10): a field at offset
//                 k * 10 + 0, length 6 (the count, national digits); the
//                 statistics write the subfield name at column 16 (14
//                 cells), the field name at column 31 (15 cells) and the
//                 form name at column 47 (24 cells), so those columns stay
//                 free of fields
//   row 21        columns 9-14 left free: the document count
//   interior      at least 22 rows by 71 columns
#pragma once

struct Window;

struct SearchWindows {
    Window* row_counts = nullptr;
    Window* stats_list = nullptr;
    Window* stats_detail = nullptr;
};
