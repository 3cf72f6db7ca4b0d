#!/usr/bin/env python3
"""A mutation run: realistic faults written into the code one at a time, to see that the tests catch each.

Every fault of the table below is one text replacement in one source file:
an off-by-one at a bound, a dropped merge tail, signed key bytes, a missing
sync, a lost handler, a wrong exit status, a dropped escape. For each fault
the script writes it into the file (in place; the original is kept beside
it in .mutate-saved/ and put back whatever happens, and a run that was
killed outright puts it back at its next start), builds only the test
programs of the fault's room, runs their tests with ctest -R, and notes
which tests failed. A fault whose text no longer stands in the file "does
not apply" and counts neither way: update its line after the code moved.

    scripts/mutate.py [--build DIR] [--asan-build DIR] [--jobs N] [--list] [--check] [ID-OR-ROOM ...]

--list prints the table, --check only says for each fault whether it
applies. Run by hand, not in CI: it takes a while (a build and a test run
per fault). The report ends with the survival rate: the faults the tests
did not catch, of those that applied and built. A fault that no test can
catch because it cannot change what the program does carries the reason
in its line of the table (harmless=...); the run fails only for survivors
without one.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAVED = os.path.join(ROOT, '.mutate-saved')

# The test programs of each room: what is built and run for a fault there.
ROOMS = {
    'charset': ['charset_tests', 'terminal_tests', 'platform_tests'],
    'platform': ['platform_tests', 'terminal_tests'],
    'terminal': ['terminal_tests'],
    'screen': ['screen_tests'],
    'lineedit': ['lineedit_tests'],
    'window': ['window_tests', 'navigate_tests', 'window_binding_tests', 'window_round_trip_tests'],
    'common': ['common_tests'],
    'store': ['store_tests', 'ndxcheck_tests'],
    'archive': ['archive_tests', 'mkarchive_tests'],
    'answers': ['answers_tests', 'query_tool_tests'],
    'textedit': ['textedit_tests'],
    'picker': ['picker_tests'],
    'docview': ['docview_tests'],
    'search': ['search_tests', 'search_scan_tests', 'query_tool_tests'],
    'screens': ['screens_tests'],
    'station': ['station_tests'],
    'tools': ['mkarchive_tests', 'wndc_tests', 'query_tool_tests'],
    'addocs': ['addocs_tests'],
}


class Fault:
    def __init__(self, ident, room, path, find, replace, what, extra=(), preset='release', harmless=None):
        self.ident, self.room, self.path = ident, room, path
        self.find, self.replace, self.what = find, replace, what
        self.targets = ROOMS[room] + list(extra)
        self.preset = preset  # 'asan': the fault only shows as a read or write past a buffer
        # Why the fault cannot matter, for one that no test can catch.
        self.harmless = harmless


F = Fault
# id, room, file, text as it stands, text with the fault, what the fault is.
FAULTS = [
    # ---------------------------------------------------------------- charset
    F('packed-low-nibble-07', 'charset', 'charset/packed_digits.cpp',
      'out[i + 1] = static_cast<uint8_t>((*packed & 0x0F) + zero);',
      'out[i + 1] = static_cast<uint8_t>((*packed & 0x07) + zero);',
      'unpacked low nibble masked with 0x07: 8 and 9 read as 0 and 1'),
    F('packed-high-nibble-07', 'charset', 'charset/packed_digits.cpp',
      'out[i] = static_cast<uint8_t>((*packed >> 4) + zero);',
      'out[i] = static_cast<uint8_t>(((*packed >> 4) & 0x07) + zero);',
      'unpacked high nibble masked with 0x07'),
    F('pack-low-nibble-07', 'charset', 'charset/packed_digits.cpp',
      '((text[i + 1] - zero) & 0x0F)', '((text[i + 1] - zero) & 0x07)',
      'packing masks the low digit with 0x07'),
    F('utf8-two-byte-bound', 'charset', 'charset/utf8.cpp',
      '} else if (ch < 0x800) {', '} else if (ch <= 0x800) {',
      'U+0800 encoded in two bytes'),
    F('arabic-digit-nine', 'charset', 'charset/unicode_map.cpp',
      'for (int d = 0; d < 10; ++d)\n        add(ARABIC_ZERO + d', 'for (int d = 0; d < 9; ++d)\n        add(ARABIC_ZERO + d',
      'the Arabic-Indic digit nine not read as the national nine'),
    # --------------------------------------------------------------- platform
    F('sync-skipped', 'platform', 'platform/files.cpp',
      'bool file_sync(int fd) { return g_ops.sync(fd) == 0 || errno == EINVAL; }',
      'bool file_sync(int fd) { return fd >= 0; }',
      'file_sync reports success without syncing', extra=['store_tests']),
    F('lost-sighup-handler', 'platform', 'platform/exit.cpp',
      'for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);',
      'for (int sig : {SIGTERM, SIGINT}) ::sigaction(sig, &sa, nullptr);',
      'no handler for SIGHUP: a hang-up skips the exit path'),
    F('last-exit-handler-lost', 'platform', 'platform/exit.cpp',
      'while (g_handler_count > 0) {', 'while (g_handler_count > 1) {',
      'the first registered exit handler never runs'),
    F('signal-exit-status', 'platform', 'platform/exit.cpp',
      'if (sig != 0 && !g_exiting) exit_program(128 + sig);',
      'if (sig != 0 && !g_exiting) exit_program(sig);',
      'a termination signal ends with the signal number as status, not 128 + it'),
    F('console-wrap-one-past', 'platform', 'platform/console.cpp',
      'if (g_col >= COLS) new_line();', 'if (g_col > COLS) new_line();',
      'console text written into the cell one past the end of its row'),
    # --------------------------------------------------------------- terminal
    F('tilde-key-8-lost', 'terminal', 'platform/terminal/key_decoder.cpp',
      'if (n >= 1 && n <= 8) {', 'if (n >= 1 && n < 8) {',
      'ESC [ 8 ~ (End on rxvt) not decoded'),
    F('modifier-bits', 'terminal', 'platform/terminal/key_decoder.cpp',
      'return parameter >= 1 ? (parameter - 1) & (MOD_SHIFT | MOD_ALT | MOD_CTRL) : 0;',
      'return parameter > 1 ? parameter & (MOD_SHIFT | MOD_ALT | MOD_CTRL) : 0;',
      'xterm modifier parameter read without its bias of 1'),
    F('restore-leaves-alternate-screen', 'terminal', 'platform/terminal/terminal_backend.cpp',
      r'\x1b[?25h\x1b[?1049l";', r'\x1b[?25h";',
      'the escape that leaves the alternate screen dropped from the restore string',
      extra=['keycodes', 'terminal_probe', 'e2e_harness_tests']),
    # ----------------------------------------------------------------- screen
    F('on-screen-one-past', 'screen', 'screen/virtual_screen.cpp',
      'bool on_screen(long cell) { return cell >= 0 && cell < SCREEN_CELLS; }',
      'bool on_screen(long cell) { return cell >= 0 && cell <= SCREEN_CELLS; }',
      'the cell one past the screen taken as on it: two bytes written past each copy', preset='asan'),
    F('signed-key-bytes', 'screen', 'screen/keyboard.cpp',
      'the_last_key = k.ch != 0 ? k.ch : static_cast<uint16_t>(256 + k.scan);',
      'the_last_key = k.ch != 0 ? static_cast<uint16_t>(static_cast<int8_t>(k.ch)) : static_cast<uint16_t>(256 + k.scan);',
      'character codes read as signed bytes: national keys 128-255 become huge codes'),
    F('key-table-last-entry', 'screen', 'screen/keyboard.cpp',
      'if (key >= 32 && key < 160) return key_table[key - 32];',
      'if (key >= 32 && key < 159) return key_table[key - 32];',
      'the last key of the keyboard table types its own code'),
    F('window-save-one-past', 'screen', 'screen/window_show.cpp',
      'bool on = cell >= 0 && cell < SCREEN_CELLS;', 'bool on = cell >= 0 && cell <= SCREEN_CELLS;',
      'saving under a window reads the cell one past the screen', preset='asan'),
    F('window-show-one-past', 'screen', 'screen/window_show.cpp',
      'if (cell < 0 || cell >= SCREEN_CELLS) continue;\n        virtual_screen[cell * 2] = video',
      'if (cell < 0 || cell > SCREEN_CELLS) continue;\n        virtual_screen[cell * 2] = video',
      'showing a window writes the cell one past the screen', preset='asan'),
    # --------------------------------------------------------------- lineedit
    F('shift-past-value', 'lineedit', 'lineedit/field_ops.cpp',
      'std::memmove(value + p + 1, value + p, static_cast<size_t>(last - p));',
      'std::memmove(value + p + 1, value + p, static_cast<size_t>(last - p + 1));',
      'inserting a byte shifts the last byte of the value one past its end'),
    F('delete-reads-past-value', 'lineedit', 'lineedit/field_ops.cpp',
      'std::memmove(value + p, value + p + 1, static_cast<size_t>(last - p));',
      'std::memmove(value + p, value + p + 1, static_cast<size_t>(last - p + 1));',
      'deleting reads the byte one past the value', preset='asan'),
    # ----------------------------------------------------------------- window
    F('stored-window-row-below', 'window', 'window/window_file.cpp',
      'return bottom <= SCREEN_ROWS && right <= SCREEN_COLS;',
      'return bottom <= SCREEN_ROWS + 1 && right <= SCREEN_COLS;',
      'a stored window reaching one row below the screen accepted'),
    F('stored-window-column-right', 'window', 'window/window_file.cpp',
      'return bottom <= SCREEN_ROWS && right <= SCREEN_COLS;',
      'return bottom <= SCREEN_ROWS && right <= SCREEN_COLS + 1;',
      'a stored window reaching one column right of the screen accepted',
      extra=['wndc_tests', 'wndc']),
    F('field-251-kept', 'window', 'window/markup_layout.cpp',
      'if (count_ < MAX_WINDOW_FIELDS) {', 'if (count_ <= MAX_WINDOW_FIELDS) {',
      'a 251st field written into the table of 250'),
    F('binding-one-past-buffer', 'window', 'window/data_binding.cpp',
      'if (size_t{f.offset} + value_bytes(f) > size) return i;',
      'if (size_t{f.offset} + value_bytes(f) > size + 1) return i;',
      'a field ending one byte past the data buffer bound to it'),
    F('packed-field-bytes', 'window', 'window/data_binding.cpp',
      'return (size_t{f.length} + 1) / 2;', 'return size_t{f.length} / 2;',
      'a packed field of odd length counted one byte short'),
    # ----------------------------------------------------------------- common
    F('number-wider-than-field', 'common', 'common/services.cpp',
      'len = std::min(len, width); // more digits than room: the leading ones stay',
      'len = std::min(len, width + 1); // more digits than room: the leading ones stay',
      'a number one digit wider than its field written one byte before it'),
    F('fatal-exit-status', 'common', 'common/boxes.cpp',
      '    platform::exit_program(1);\n}', '    platform::exit_program(0);\n}',
      'the fatal error box ends the program with status 0'),
    F('blank-zero-is-text', 'common', 'charset/blank.h',
      "constexpr bool is_blank(uint8_t c) { return c == ' ' || c == 0; }",
      "constexpr bool is_blank(uint8_t c) { return c == ' '; }",
      'zero bytes (a place never written) counted as text', extra=['screens_tests']),
    # ------------------------------------------------------------------ store
    F('signed-key-compare', 'store', 'store/btree_search.cpp',
      'if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;',
      'if (x[i] != y[i]) return int8_t(x[i]) < int8_t(y[i]) ? -1 : 1;',
      'index keys compared as signed bytes'),
    F('durable-no-file-sync', 'store', 'store/durable_file.cpp',
      'if (!platform::file_sync(fd))\n        return fail(why, "cannot force "',
      'if (false && !platform::file_sync(fd))\n        return fail(why, "cannot force "',
      'the durable write renames a file it never forced to the disk'),
    F('durable-no-directory-sync', 'store', 'store/durable_file.cpp',
      '    platform::file_sync(dir_fd_);\n    errno = err;',
      '    errno = err;',
      'the rename never forced to the disk with its directory'),
    F('bulk-next-record', 'store', 'store/btree_bulk.cpp',
      'ix_.next_rec += pending_;', 'ix_.next_rec += pending_ - 1;',
      'a rebuilt index hands out its last node again: the next insertion writes over it'),
    F('record-fatal-status', 'store', 'store/record_file.cpp',
      '    platform::exit_program(fatal_status);', '    platform::exit_program(0);',
      'a record I/O error ends with status 0 instead of 7'),
    F('record-offset-bound', 'store', 'store/record_file.cpp',
      'if (pos < 0 || pos > INT32_MAX || f.handle < 0) seek_fatal(f, rec, op);',
      'if (pos < 0 || pos > int64_t{INT32_MAX} + 1 || f.handle < 0) seek_fatal(f, rec, op);',
      'a record at byte 2^31 reached, past the signed 32-bit offsets'),
    # ---------------------------------------------------------------- archive
    F('document-one-past', 'archive', 'archive/dictionary.h',
      'if (k < 0 || length < 0 || at < 0 || at + length > DOCUMENT_BYTES) return -1;',
      'if (k < 0 || length < 0 || at < 0 || at + length > DOCUMENT_BYTES + 1) return -1;',
      'a value ending one byte past the 32,000-byte document buffer written there'),
    F('record-longer-than-buffer', 'archive', 'archive/packed_record.cpp',
      'if (length < PACKED_MIN_BYTES || length > capacity || address + off_t{length} > file_length)',
      'if (length < PACKED_MIN_BYTES || length > capacity + 1 || address + off_t{length} > file_length)',
      'a record one byte longer than the 22,000-byte buffer read into it'),
    F('colours-21', 'archive', 'archive/layout.cpp',
      'if (n_colours > MAX_COLOURS) return FormRefusal::damaged;',
      'if (n_colours > MAX_COLOURS + 1) return FormRefusal::damaged;',
      'a layout of 21 colours read into the table of 20'),
    F('layout-entries-385', 'archive', 'archive/layout.cpp',
      'if (n_fields > MAX_LAYOUT_ENTRIES) return FormRefusal::too_many_entries;',
      'if (n_fields > MAX_LAYOUT_ENTRIES + 1) return FormRefusal::too_many_entries;',
      'a layout of 385 entries read into the table of 384'),
    F('length-digit-nine', 'archive', 'archive/packed_record.cpp',
      "if (header[i] < '0' || header[i] > '9') return -1;",
      "if (header[i] < '0' || header[i] > '8') return -1;",
      'a record length with a digit 9 refused'),
    # --------------------------------------------------------------- textedit
    F('text-insert-when-full', 'textedit', 'textedit/text_lines.cpp',
      'if (ed.end >= ed.length || pos < 0 || pos >= ed.end) return false;',
      'if (ed.end > ed.length || pos < 0 || pos >= ed.end) return false;',
      'a letter inserted into a full text value: one byte past it'),
    F('text-delete-tail', 'textedit', 'textedit/text_lines.cpp',
      'std::memmove(ed.value + pos, ed.value + pos + 1, static_cast<size_t>(ed.end - pos - 1));',
      'std::memmove(ed.value + pos, ed.value + pos + 1, static_cast<size_t>(ed.end - pos - 2));',
      'deleting in a text value loses the end marker'),
    # ----------------------------------------------------------------- picker
    F('picker-eleventh-row', 'picker', 'picker/picker_page.cpp',
      'while (i < PAGE_ROWS && found && in_table(s, s.key)) {',
      'while (i <= PAGE_ROWS && found && in_table(s, s.key)) {',
      'an eleventh row written into the picker page of ten'),
    # ---------------------------------------------------------------- docview
    F('field-width-past-edge', 'docview', 'docview/display_field.cpp',
      'v.width = static_cast<uint8_t>(std::min<int>(e.width(), PAGE_COLS - e.column()));',
      'v.width = static_cast<uint8_t>(std::min<int>(e.width(), PAGE_COLS + 1 - e.column()));',
      'a field at the right edge drawn one cell past it'),
    # ----------------------------------------------------------------- search
    F('hit-limit-6000', 'search', 'search/block_scan.h',
      'constexpr int32_t MAX_HITS = 5999;', 'constexpr int32_t MAX_HITS = 6000;',
      'the hit limit raised from 5,999 to 6,000'),
    F('answer-offset-before-seek', 'search', 'search/answer_file.cpp',
      '    if (std::fseek(f, 0, SEEK_END) != 0) return false;\n    const long offset = std::ftell(f);',
      '    const long offset = std::ftell(f);\n    if (std::fseek(f, 0, SEEK_END) != 0) return false;',
      'ftell before fseek(SEEK_END): after a read the next set records a wrong offset'),
    F('answer-read-past-room', 'search', 'search/answer_file.cpp',
      '    if (count > room) count = room;\n', '',
      'a stored set read whole, past the room its reader gave'),
    F('and-merge-tail-dropped', 'search', 'search/answer_merge.cpp',
      'while (i < na && answer_doc(a + size_t(i) * E) == doc)',
      'while (false && i < na && answer_doc(a + size_t(i) * E) == doc)',
      'and_merge drops the entries of A that follow a pair of the same document'),
    F('or-merge-tail-dropped', 'search', 'search/answer_merge.cpp',
      'while (i < na || j < nb) {\n        switch (classify(a, na, i, b, nb, j, true)) {',
      'while (i < na && j < nb) {\n        switch (classify(a, na, i, b, nb, j, true)) {',
      'or_merge drops the tail of the longer list'),
    F('block-full-at-64001', 'search', 'search/scan/blocks.h',
      'constexpr int32_t BLOCK_BYTES = 64000;', 'constexpr int32_t BLOCK_BYTES = 64001;',
      'blocks of 64,001 bytes'),
    F('reference-room-one-past', 'search', 'search/search_run.cpp',
      'const int32_t room = std::min(stored, std::max(query.reference_limit, 0));',
      'const int32_t room = std::min(stored, std::max(query.reference_limit + 1, 0));',
      'a reference row keeps 6,001 entries of its set'),
    F('signed-value-compare', 'search', 'search/criteria.cpp',
      'int cmp = std::memcmp(c.compare, v, QR_VALUE_LEN);',
      'int cmp = 0;\n    for (int i = 0; i < QR_VALUE_LEN && cmp == 0; ++i) cmp = int(int8_t(c.compare[i])) - int(int8_t(v[i]));',
      'operator criteria compare values as signed bytes'),
    F('documents-counted-per-entry', 'search', 'search/search_run.cpp',
      'answer_doc(answers + size_t(i) * E) != answer_doc(answers + size_t(i - 1) * E))\n            ++docs;',
      'answer_doc(answers + size_t(i) * E) != answer_doc(answers + size_t(i - 1) * E) || i == count - 1)\n            ++docs;',
      'the last entry counted as a document of its own'),
    F('csv-quote-not-doubled', 'answers', 'answers/export_formats.cpp',
      "if (c == '\"') out += '\"';", "if (c == '\\x01') out += '\"';",
      'a double quote inside a CSV field not doubled'),
    F('json-backslash-not-escaped', 'answers', 'answers/export_formats.cpp',
      """case '\\\\': out += "\\\\\\\\"; break;""", """case '\\\\': out += "\\\\"; break;""",
      'a backslash in a JSON string not escaped'),
    F('reference-number-places', 'search', 'search/criteria.cpp',
      'if (len > 19) return -1;', 'if (len > 18) return -1;',
      'a reference of 19 places between its quotes refused'),
    F('operator-value-81', 'search', 'search/block_scan.cpp',
      'while (v + n < limit && n < QR_VALUE_LEN) {', 'while (v + n < limit && n <= QR_VALUE_LEN) {',
      'an operator reads 81 bytes of a field value into its 80'),
    F('document-number-five-digits', 'search', 'search/scan/places.cpp',
      'for (int i = 0; i < 6; ++i) place.doc[i]', 'for (int i = 0; i < 5; ++i) place.doc[i]',
      'the sixth digit of a document number not read'),
    # ---------------------------------------------------------------- screens
    F('pgdn-exact-page', 'screens', 'screens/list_paging.cpp',
      'if (s.top_row + s.rows_per_page < s.row_count) s.top_row += s.rows_per_page;',
      'if (s.top_row + s.rows_per_page <= s.row_count) s.top_row += s.rows_per_page;',
      'PgDn on a list of exactly a page turns to an empty page'),
    F('pgup-first-page', 'screens', 'screens/list_paging.cpp',
      'if (s.top_row > 0) s.top_row -= s.rows_per_page;',
      'if (s.top_row >= 0) s.top_row -= s.rows_per_page;',
      'PgUp on the first page turns to a page before the list'),
    F('query-page-15', 'screens', 'screens/query_form.cpp',
      'constexpr int ROWS_PER_PAGE = 14;', 'constexpr int ROWS_PER_PAGE = 15;',
      'the query form pages by 15 rows'),
    F('statistics-page-12', 'screens', 'screens/statistics.h',
      'constexpr int STAT_PAGE_ROWS = 11;', 'constexpr int STAT_PAGE_ROWS = 12;',
      'the statistics page by 12 lines'),
    F('summary-page-16', 'screens', 'screens/summary.h',
      'constexpr int SUMMARY_PAGE_LINES = 15;', 'constexpr int SUMMARY_PAGE_LINES = 16;',
      'the summary pages by 16 lines'),
    F('ranking-pgdn-exact-page', 'screens', 'screens/value_ranking.cpp',
      'if (top + RANKING_PAGE_LINES < total) top += RANKING_PAGE_LINES;',
      'if (top + RANKING_PAGE_LINES <= total) top += RANKING_PAGE_LINES;',
      'PgDn on a ranking of exactly a page turns to an empty page'),
    F('search-term-terminator', 'screens', 'screens/statistics.cpp',
      'int n = std::min(full, SEARCH_TERM_BYTES - 1);', 'int n = std::min(full, SEARCH_TERM_BYTES);',
      'the search term of an 80-character value loses its terminator'),
    F('summary-pgdn-exact-page', 'screens', 'screens/summary.cpp',
      'if (lines == SUMMARY_PAGE_LINES && first + SUMMARY_PAGE_LINES < count)',
      'if (lines == SUMMARY_PAGE_LINES)',
      'PgDn on a summary of exactly 15 documents turns to an empty page'),
    # ---------------------------------------------------------------- station
    F('usage-exit-status', 'station', 'station/station_main.cpp',
      '        std::fprintf(stderr, "station: %s\\n%s", line.error.c_str(), STATION_USAGE);\n        return 2;',
      '        std::fprintf(stderr, "station: %s\\n%s", line.error.c_str(), STATION_USAGE);\n        return 0;',
      'a wrong command line ends with status 0', extra=['station', 'station_e2e_tests']),
    F('answer-file-left', 'station', 'station/work_files.cpp',
      '    platform::file_delete(directory("TEMP") + "/$$$Ansrs");\n', '',
      'the answer work file left behind at the end'),
    # ------------------------------------------------------------------ tools
    F('mkarchive-field-one-past', 'tools', 'tools/mkarchive/source_reader.cpp',
      'if (field_end(d) > DOCUMENT_BYTES || first < 0)',
      'if (field_end(d) > DOCUMENT_BYTES + 1 || first < 0)',
      'mkarchive accepts a field ending one byte past 32,000', extra=['mkarchive']),
    F('query-tool-status-all-missing', 'tools', 'tools/query/query.cpp',
      '    if (left_out == int32_t(docs.size()))\n        return unreadable(',
      '    if (false)\n        return unreadable(',
      'the query tool reports only some documents left out (5) when none of them could be read (4)',
      extra=['query']),
    # ------------------------------------------------- search: today's code
    F('row-room-shared', 'search', 'search/scan_pool.cpp',
      'out.room[k] = int32_t(limit_ - std::min<int64_t>(limit_, before[k] + own[k]));',
      'out.room[k] = int32_t(limit_ - std::min<int64_t>(limit_, before[0] + own[0]));',
      'every row\'s room taken from the first row\'s hits: a second row loses its own 5,999'),
    F('row-room-one-past', 'search', 'search/block_scan.cpp',
      '            if (out.kept[k] < out.room[k]) {\n                out.hits.push_back',
      '            if (out.kept[k] <= out.room[k]) {\n                out.hits.push_back',
      'one criterion after another keeps a hit past its row\'s room'),
    F('rba-address-not-compared', 'search', 'search/scan/places.cpp',
      'return doc < c.count && c.address[doc] == offset;', 'return doc < c.count;',
      'a record counts whatever its document\'s address: an old version or a foreign record answers'),
    F('rba-one-past-table', 'search', 'search/scan/places.cpp',
      'return doc < c.count && c.address[doc] == offset;', 'return doc <= c.count && c.address[doc] == offset;',
      'the entry one past the address table read for a document beyond it', preset='asan'),
    F('record-past-file-counts', 'search', 'search/scan/places.cpp',
      'if (doc < 0 || length < PACKED_MIN_BYTES || offset + length > c.file_length) return false;',
      'if (doc < 0 || length < PACKED_MIN_BYTES || offset > c.file_length) return false;',
      'a record cut short by the end of the file counts'),
    F('hit-past-value-end', 'search', 'search/scan/places.h',
      'return p.counts && p.in_field && at >= p.value_start && at + n <= p.end;',
      'return p.counts && p.in_field && at >= p.value_start && at + 0 * n < p.end;',
      'a text that begins in a value and runs past its record\'s end is a hit'),
    F('hit-in-tags', 'search', 'search/scan/places.h',
      'return p.counts && p.in_field && at >= p.value_start && at + n <= p.end;',
      'return p.counts && p.in_field && at + n <= p.end;',
      'a text that begins in a field\'s tags is a hit'),
    F('scan-same-size-rewrite', 'search', 'search/scan/blocks.cpp',
      'if (now.size > f.identity.size) return true;', 'if (now.size >= f.identity.size) return true;',
      'a data file rewritten in place at the same length taken as unchanged by the search'),
    F('rba-recent-read-once', 'archive', 'archive/packed_record.cpp',
      'if (ok && want > 0 && now - platform::file_identity(fd).modified_ns < RECENT_NS) {',
      'if (false && ok && want > 0 && now - platform::file_identity(fd).modified_ns < RECENT_NS) {',
      'an address table written to a moment ago read once, not until two reads agree',
      extra=['search_tests']),
    # ------------------------------------------------------ terminal: today's
    F('split-sequence-short-wait', 'terminal', 'platform/terminal/key_decoder.cpp',
      'return only_escs ? SHORT_WAIT_MS : SEQUENCE_WAIT_MS;', 'return only_escs ? SHORT_WAIT_MS : SHORT_WAIT_MS;',
      'a key sequence split by a slow link waits only as long as a lone Esc: its bytes read as keys'),
    F('split-sequence-wait-from-first', 'terminal', 'platform/terminal/key_decoder.cpp',
      '    last_byte_ms_ = now_ms;\n    feed(bytes);',
      '    if (!holding()) last_byte_ms_ = now_ms;\n    feed(bytes);',
      'a held sequence waits from its first piece, not its last: one in three slow pieces is cut'),
    # ------------------------------------------------------ platform: today's
    F('work-file-by-name', 'platform', 'platform/work_dir.cpp',
      '    if (g_dir_fd < 0 || g_path[0] == 0) return false;\n    const size_t n',
      '    if (true || g_dir_fd < 0 || g_path[0] == 0) return false;\n    const size_t n',
      'work files reached by the directory\'s name, not its held descriptor: a rename of it redirects them',
      extra=['security_e2e_tests']),
    F('work-dir-not-locked', 'platform', 'platform/work_dir.cpp',
      '    ::flock(g_dir_fd, LOCK_EX | LOCK_NB);\n', '',
      'the held work directory not locked: a later start sweeps a running station\'s directory away'),
    # --------------------------------------------------------- store: today's
    F('durable-syncs-file-not-directory', 'store', 'store/durable_file.cpp',
      '    platform::file_sync(dir_fd_);\n    errno = err;',
      '    platform::file_sync(fd);\n    errno = err;',
      'the file forced to the disk a second time in place of its directory after the rename',
      extra=['screens_tests']),
    # -------------------------------------------------------- addocs: today's
    F('addocs-batch-gap', 'addocs', 'tools/addocs/archive_append.cpp',
      '        if (high >= entries) low = std::min<int32_t>(low, int32_t(entries));\n', '',
      'a batch past the address table\'s end leaves a gap the file system fills with zeros (address 0)'),
    F('addocs-batch-span-blank', 'addocs', 'tools/addocs/archive_append.cpp',
      'const int64_t known = std::min<int64_t>(entries, high + 1) - low;',
      'const int64_t known = 0;',
      'the entries between a batch\'s documents written again as "no record", not as they were'),
    F('addocs-records-not-synced', 'addocs', 'tools/addocs/archive_append.cpp',
      'if (!data.write_at(end, bytes.data(), bytes.size()) || !data.sync()) return false;',
      'if (!data.write_at(end, bytes.data(), bytes.size())) return false;',
      'addresses written before the records they point at are on the disk'),
    # ------------------------------------------------------ lineedit: today's
    F('overwrite-run-one-past', 'lineedit', 'lineedit/field_line.cpp',
      'const int earlier = std::min(run - 1, line.last - c);',
      'const int earlier = std::min(run - 1, line.last - c + 1);',
      'overwriting in a run of the other script moves a byte one past the value', preset='asan',
      harmless='the run grows to at most last - cursor + 1 bytes just before (typing::grows_run in '
               'type()), with the same cursor, so run - 1 never exceeds last - cursor and the '
               'second bound of the min is never the one taken'),
    # ------------------------------------------------ the answers round: search
    F('equal-prefix', 'search', 'search/criteria.cpp',
      "return false; // longer than the criterion's value",
      "break; // longer than the criterion's value",
      'the = criterion takes a value that only begins with its text'),
    F('equal-stored-trailing-blanks', 'search', 'search/criteria.cpp',
      '} else if (!is_blank(plain(at + n))) {', '} else {',
      'the = criterion refuses a stored value for the blanks after it'),
    F('equal-stored-leading-blanks', 'search', 'search/criteria.cpp',
      '    while (in_value(at) && is_blank(plain(at))) ++at;\n', '',
      'the = criterion refuses a stored value for the blanks before it (a right-aligned value)'),
    F('equal-criterion-trailing-blanks', 'search', 'search/criteria.cpp',
      '    while (want_len > 0 && is_blank(want[want_len - 1])) --want_len;\n', '',
      'the = criterion keeps the blanks after its own text'),
    F('equal-operator-unknown', 'search', 'search/criteria.cpp',
      'for (int i = 0; i < 6; ++i)', 'for (int i = 0; i < 5; ++i)',
      'the operator " =" not recognised: its row searches the text as words'),
    # ----------------------------------------------- the answers round: answers
    F('criterion-text-equal-refused', 'answers', 'answers/criterion_text.cpp',
      ' &&\n                two != " =") {', ') {',
      'the query tool refuses the = operator', extra=['query']),
    F('criterion-text-half-space-refused', 'answers', 'answers/criterion_text.cpp',
      '        if (ch == 0x200C) continue;\n', '',
      'a half-space (U+200C) in a national criterion refused as a character the set cannot hold',
      extra=['query']),
    F('criterion-text-latin-del', 'answers', 'answers/criterion_text.cpp',
      'if (b < 0x20 || b > 0x7E) {', 'if (b < 0x20 || b > 0x7F) {',
      'the byte DEL accepted in a Latin criterion', extra=['query']),
    F('ranking-ties-reversed', 'answers', 'answers/value_counts.cpp',
      'return a.text < b.text;', 'return a.text > b.text;',
      'values of equal counts ranked in the reverse of their reading order'),
    F('json-control-escape-dropped', 'answers', 'answers/export_formats.cpp',
      'default:\n            if (control_byte(c)) {', 'default:\n            if (false) {',
      'a control byte of a value written raw into a JSON Lines string', extra=['query']),
    F('json-del-not-escaped', 'answers', 'answers/export_formats.cpp',
      "while (end < utf8.size() && !control_byte(static_cast<unsigned char>(utf8[end])) &&",
      "while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) >= 0x20 &&",
      'DEL written raw into a JSON string, unlike the other control bytes', extra=['query']),
    F('csv-control-not-quoted', 'answers', 'answers/export_formats.cpp',
      "return c == ',' || c == '\"' || control_byte(static_cast<uint8_t>(c));",
      "return c == ',' || c == '\"';",
      'a CSV field holding a line break or other control byte left unquoted: the row breaks',
      extra=['query']),
    F('text-control-pictures-dropped', 'answers', 'answers/export_formats.cpp',
      "if (b == '\\n' || !control_byte(b))", 'if (true)',
      'the text export writes control bytes raw, not as their pictures', extra=['query']),
    F('export-padding-wrong-side', 'answers', 'answers/export_formats.cpp',
      '    if (left_aligned_type(d.type)) {\n        while (!bytes.empty() && is_blank(uint8_t(bytes.back())))',
      '    if (!left_aligned_type(d.type)) {\n        while (!bytes.empty() && is_blank(uint8_t(bytes.back())))',
      'the padding taken from the wrong end of a value: the trailing blanks of a left-aligned one kept',
      extra=['query']),
    F('unique-name-ambiguous', 'answers', 'answers/export_formats.cpp',
      'name += " (" + std::string(what) + " " + std::to_string(number) + ")";',
      'name += " " + std::to_string(number) + std::string(what, 0);',
      'a label taken already made unique as "label N", which reads as an occurrence'),
    # ------------------------------------------------- the answers round: query
    F('query-exit-6-lost', 'tools', 'tools/query/query.cpp',
      'return o.overflow ? LIMIT_CUT : 0;', 'return 0;',
      'answers cut by --limit end with status 0, not 6', extra=['query']),
    F('query-exit-5-lost', 'tools', 'tools/query/query.cpp',
      '        return DOCUMENTS_LEFT_OUT;\n', '        return o.overflow ? LIMIT_CUT : 0;\n',
      'documents left out end with status 0 (or 6), not 5', extra=['query']),
    F('query-exit-6-wins-over-5', 'tools', 'tools/query/query.cpp',
      '        return DOCUMENTS_LEFT_OUT;\n', '        return o.overflow ? LIMIT_CUT : DOCUMENTS_LEFT_OUT;\n',
      'documents left out under a cut limit end with 6: the left-out documents go unsaid', extra=['query']),
    F('query-exit-5-6-swapped', 'tools', 'tools/query/query.cpp',
      'constexpr int DOCUMENTS_LEFT_OUT = 5;\nconstexpr int LIMIT_CUT = 6;',
      'constexpr int DOCUMENTS_LEFT_OUT = 6;\nconstexpr int LIMIT_CUT = 5;',
      'exit statuses 5 and 6 swapped', extra=['query']),
    F('query-cut-to-nothing-is-1', 'tools', 'tools/query/query.cpp',
      'if (o.result_count <= 0) return o.overflow ? LIMIT_CUT : NO_ANSWERS;',
      'if (o.result_count <= 0) return NO_ANSWERS;',
      'a limit that cut the answers to none ends with 1 (no answers), not 6', extra=['query']),
    F('query-closed-stdout-not-seen', 'tools', 'tools/query/query.cpp',
      'stdout_closed = (platform::keep_standard_descriptors() & 2u) != 0;',
      'stdout_closed = (platform::keep_standard_descriptors() & 1u) != 0;',
      'a closed standard output taken for an open one (the bit of descriptor 0 read)', extra=['query']),
    # ---------------------------------------------- the answers round: platform
    F('standard-descriptor-2-skipped', 'platform', 'platform/standard_descriptors.h',
      'for (int fd = 0; fd <= 2; ++fd) {', 'for (int fd = 0; fd < 2; ++fd) {',
      'a closed standard error not held: the first file opened becomes descriptor 2',
      extra=['query_tool_tests', 'query']),
    F('standard-descriptor-closed-on-exec', 'platform', 'platform/standard_descriptors.h',
      '        if (got >= 0) ::fcntl(fd, F_SETFD, 0);\n', '',
      'the placeholder closed across exec: a child started by the program finds the number free'),
    # ----------------------------------------------- the answers round: screens
    F('ranking-pick-not-whole', 'screens', 'screens/value_ranking.cpp',
      "    pending.place.op[1] = '=';\n", "    pending.place.op[1] = ' ';\n",
      'Enter on a ranked value searches its words, not the whole value', extra=['screens_e2e_tests']),
    F('ranking-broken-record-counted', 'screens', 'screens/value_ranking.cpp',
      'if (reader.read(docs[size_t(i)], r.key, descriptors) == RecordRead::ok)',
      'if (reader.read(docs[size_t(i)], r.key, descriptors) != RecordRead::no_record)',
      'the ranking counts the part of a broken record it read'),
    F('export-broken-record-written', 'screens', 'screens/export_box.cpp',
      'if (reader.read(documents[i], form_code, form.descriptors) != RecordRead::ok) {',
      'if (reader.read(documents[i], form_code, form.descriptors) == RecordRead::no_record) {',
      'the export writes the part of a broken record it read'),
    F('name-box-cursor-past-field', 'screens', 'screens/export_box.cpp',
      'if (cursor >= first_shown + cells) first_shown = cursor - cells + 1;',
      'if (cursor >= first_shown + cells) first_shown = cursor - cells;',
      'the name box scrolls one cell short: the cursor stands one past the field'),
    F('name-box-251-bytes', 'screens', 'screens/export_box.cpp',
      'if (!selected && text.size() >= size_t(NAME_BYTES)) return false;',
      'if (!selected && text.size() > size_t(NAME_BYTES)) return false;',
      'the name box takes a 251st character and the name saved loses it'),
]


def rel(path):
    return os.path.join(ROOT, path)


def saved_copy(path):
    return os.path.join(SAVED, path.replace('/', '__'))


def restore_saved():
    """Puts back every original a killed run left in .mutate-saved/."""
    if not os.path.isdir(SAVED):
        return
    for name in os.listdir(SAVED):
        path = rel(name.replace('__', '/'))
        shutil.copyfile(os.path.join(SAVED, name), path)
        os.remove(os.path.join(SAVED, name))
        print(f'restored {os.path.relpath(path, ROOT)} from an earlier run')
    os.rmdir(SAVED)


def applies(f):
    """'applies', or why not."""
    if f.find is None:
        return 'has no text yet'
    try:
        with open(rel(f.path), encoding='utf-8') as fh:
            text = fh.read()
    except OSError:
        return f'does not apply: {f.path} is not there'
    n = text.count(f.find)
    if n == 0:
        return 'does not apply: its text is no longer in ' + f.path
    if n > 1:
        return f'does not apply: its text stands {n} times in {f.path}'
    return 'applies'


class Mutated:
    """The fault written into its file for the length of a with block."""

    def __init__(self, f):
        self.f = f
        self.path = rel(f.path)

    def __enter__(self):
        os.makedirs(SAVED, exist_ok=True)
        shutil.copyfile(self.path, saved_copy(self.f.path))
        with open(self.path, encoding='utf-8') as fh:
            self.original = fh.read()
        with open(self.path, 'w', encoding='utf-8') as fh:
            fh.write(self.original.replace(self.f.find, self.f.replace, 1))
        return self

    def __exit__(self, *exc):
        with open(self.path, 'w', encoding='utf-8') as fh:
            fh.write(self.original)
        # Newer than anything built from the fault, so the next build
        # compiles the file again.
        now = time.time() + 1
        os.utime(self.path, (now, now))
        os.remove(saved_copy(self.f.path))
        try:
            os.rmdir(SAVED)
        except OSError:
            pass
        return False


def run(cmd, timeout):
    try:
        p = subprocess.run(cmd, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True, errors='replace', timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors='replace') if isinstance(e.stdout, bytes) else (e.stdout or '')
        return 'timeout', out


def suites_of(build, targets):
    """The test suites of the built test programs, for ctest -R."""
    suites = set()
    for t in targets:
        exe = None
        for dirpath, _, files in os.walk(os.path.join(build, 'tests')):
            if t in files:
                exe = os.path.join(dirpath, t)
                break
        if exe is None:
            continue
        code, out = run([exe, '--gtest_list_tests'], 120)
        if code != 0:
            continue
        for line in out.splitlines():
            if line and not line.startswith(' ') and line.endswith('.'):
                suites.add(line[:-1])
    return sorted(suites)


# ctest's list of failures: "  12 - Suite.Name (Failed)"; a parameterised
# test's name may go on past a blank, which is cut off.
FAILED = re.compile(r'^\s*\d+ - (\S+).*\((?:Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Child aborted|Not Run|ILLEGAL|BUS|OTHER_FAULT|INTERRUPT)\)\s*$', re.M)


def try_fault(f, builds, jobs):
    build = builds[f.preset]
    code, out = run(['cmake', '--build', build, '-j', str(jobs), '--target'] + f.targets, 3600)
    if code != 0:
        return 'does not build', [], out[-2000:]
    suites = suites_of(build, f.targets)
    if not suites:
        return 'no tests', [], ''
    pattern = '^(' + '|'.join(re.escape(s) for s in suites) + r')\.'
    code, out = run(['ctest', '--test-dir', build, '-j', str(jobs), '-R', pattern, '--timeout', '120'], 3600)
    failed = sorted(set(m.group(1) for m in FAILED.finditer(out)))
    if code == 'timeout':
        return 'caught', failed + ['(the run timed out)'], ''
    if failed or code != 0:
        return 'caught', failed or ['(ctest failed)'], ''
    return 'SURVIVES', [], ''


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--build', default=os.path.join(ROOT, 'build'), help='the release build (default build/)')
    ap.add_argument('--asan-build', default=os.path.join(ROOT, 'build', 'asan'),
                    help='the sanitizer build, for the faults that only read or write past a buffer')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--list', action='store_true', help='print the table of faults')
    ap.add_argument('--check', action='store_true', help='only say whether each fault applies')
    ap.add_argument('only', nargs='*', help='fault ids or rooms to run (default: all)')
    args = ap.parse_args()

    restore_saved()
    faults = [f for f in FAULTS if not args.only or f.ident in args.only or f.room in args.only]
    if args.list:
        for f in faults:
            print(f'{f.ident:28} {f.room:9} {f.path}\n{"":38}{f.what}\n{"":38}- {f.find!r}\n{"":38}+ {f.replace!r}')
        return 0
    if args.check:
        bad = 0
        for f in faults:
            a = applies(f)
            bad += a != 'applies'
            print(f'{f.ident:28} {a}')
        return 1 if bad else 0

    builds = {'release': args.build, 'asan': args.asan_build}
    # Ctrl-C and SIGTERM leave through the with blocks, which put the file back.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    results = []
    for f in faults:
        a = applies(f)
        if a != 'applies':
            results.append((f, a, []))
            print(f'{f.ident:28} {a}', flush=True)
            continue
        started = time.time()
        with Mutated(f):
            verdict, tests, log = try_fault(f, builds, args.jobs)
        results.append((f, verdict, tests))
        print(f'{f.ident:28} {verdict:14} {time.time() - started:5.0f}s  {" ".join(tests[:4])}'
              f'{" ..." if len(tests) > 4 else ""}', flush=True)
        if verdict == 'does not build':
            print(log, file=sys.stderr)
    # The build left behind holds the code as it stands again.
    run(['cmake', '--build', args.build, '-j', str(args.jobs), '--target'] +
        sorted({t for f in faults if f.preset == 'release' for t in f.targets}), 3600)

    print('\n## Report\n')
    print('| fault | room | file | what it is | verdict | caught by |')
    print('|---|---|---|---|---|---|')
    for f, verdict, tests in results:
        shown = ', '.join(tests[:3]) + (f' and {len(tests) - 3} more' if len(tests) > 3 else '')
        if verdict == 'SURVIVES' and f.harmless:
            shown = 'cannot matter: ' + f.harmless
        print(f'| {f.ident} | {f.room} | {f.path} | {f.what} | {verdict} | {shown} |')
    tried = [r for r in results if r[1] in ('caught', 'SURVIVES')]
    survived = [r for r in tried if r[1] == 'SURVIVES']
    matter = [r for r in survived if not r[0].harmless]
    others = len(results) - len(tried)
    rate = 100.0 * len(survived) / len(tried) if tried else 0.0
    print(f'\n{len(results)} faults: {len(tried) - len(survived)} caught, {len(survived)} survive '
          f'({len(matter)} that matter), {others} did not apply or build. '
          f'Survival rate {len(survived)}/{len(tried)} = {rate:.1f}%')
    for f, _, _ in survived:
        why = f' -- cannot matter: {f.harmless}' if f.harmless else ''
        print(f'  survives: {f.ident} ({f.path}): {f.what}{why}')
    return 1 if matter else 0


if __name__ == '__main__':
    sys.exit(main())
