// Adding documents, forms and code-table items to an archive in place,
// while stations read it.
//
// The run holds the archive's writer lock (store/writer_lock.h) from the
// repair of what an earlier run left to its last write, and writes in an
// order in which a reader, at any instant, finds the archive as it was or
// as it was plus whole new documents:
//
//   1. the layout file of a new form (or a new layout of a form): written
//      beside its name, forced to the disk and renamed over it;
//   2. the DataDict records of new forms and fields, appended to
//      DataDict.dat and forced to the disk, then DataDict.ndx built anew
//      (a whole new copy renamed over the old one, never changed in place);
//   3. the DocNo record of each new form, then DocNo.ndx and DocNoGrp.ndx:
//      a form is in the archive once its DocNo record is;
//   4. new code-table items, then Tbl.ndx;
//   5. the documents, a batch at a time: their records appended to
//      VELOR.OVR (never a byte of it overwritten) and forced to the disk,
//      then their addresses written into RBA.dat and forced to the disk. A
//      new version of a document is a new record whose address replaces the
//      old one; the old record stays where readers may hold it.
//
// A run killed at any point leaves an archive every station reads right;
// the next run's repair (under the lock, before anything else) removes the
// temporaries of writers that are gone, completes a cut RBA.dat entry as
// "no record" (its bytes were never readable as an address), frees the
// DataDict records of a form the killed run was adding (it says which in
// the lock file) whose DocNo record never came, and builds
// anew every catalogue index that lacks records of its data file. A cut
// record at the end of VELOR.OVR stays: no address points at it, so no
// reader counts or shows it, and what comes next is appended after it.
#pragma once

#include "tools/mkarchive/archive_model.h"
#include "tools/mkarchive/source_format.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace archive {

// What a run adds, worked out from the sources and the archive before
// anything is written. Pointers are into the sources' model.
struct AppendPlan {
    struct FormChange {
        const Form* form = nullptr;
        bool is_new = false;                 // no DocNo record yet
        std::vector<const FieldDef*> fields; // DataDict records to add
        bool layout = false;                 // its layout file written (anew)
    };
    struct ItemAdd {
        int table = 0;
        const TableItem* item = nullptr;
    };
    struct DocumentAdd {
        const Document* document = nullptr;
        const Form* form = nullptr;
        bool new_version = false;
    };
    std::vector<FormChange> forms;
    std::vector<ItemAdd> items;
    std::vector<DocumentAdd> documents;
    int unchanged = 0;      // documents the archive holds as they are
    int64_t data_bytes = 0; // what VELOR.OVR grows by
};

// The archive as the plan needs it: forms (with a DocNo record) and
// tables, the address table and the document data file's length.
struct ArchiveState {
    Archive forms;
    std::vector<int32_t> addresses; // RBA.dat, -1 where a document has none
    int64_t data_length = 0;        // VELOR.OVR
};

// Reads the archive in dir. False with the reason.
bool read_archive_state(const std::string& dir, ArchiveState& state, std::string& why);

// Compares the sources with the archive. A form the sources give that the
// archive has must keep every field as it is (fields may be added), its
// title and group; a code-table item there already must keep its text; a
// document there already is left as it is when it is the same, given a
// new version with replace, else refused. False with the refusal.
bool plan_append(const std::string& dir, const ArchiveState& state, const Archive& sources,
                 bool replace, AppendPlan& plan, SourceError& err);

// What the plan does, one line each ("would add" with check).
std::vector<std::string> describe_plan(const AppendPlan& plan, bool check);

// What a run notes in the lock file (writer_lock.h) before it writes the
// dictionary of new forms, and clears once their DocNo records are in: a
// run killed between the two leaves the line for the next run's repair.
// "forms" and the four-digit codes; parse_adding_forms gives the codes of
// such a line (none of any other).
std::string adding_forms_line(const AppendPlan& plan);
std::vector<std::string> parse_adding_forms(const std::string& line);

// Under the writer lock: puts right what a run killed before its end left
// (see above); adding_forms are the forms the killed run was adding (its
// line in the lock file): of those, the dictionary records of one without
// its DocNo record are freed. Each repair made is said in notes. False
// with the reason when a file cannot be read or written.
bool repair_archive(const std::string& dir, const std::vector<std::string>& adding_forms,
                    std::vector<std::string>& notes, std::string& why);

// Under the writer lock: carries out the plan in the order above. False
// with the reason when a file cannot be written; what was written before
// is whole and in place, the rest is not visible.
// noting_forms writes a line of adding_forms_line into the lock file ("":
// done).
bool carry_out(const std::string& dir, const ArchiveState& state, const AppendPlan& plan,
               const std::function<bool(const std::string&)>& noting_forms, std::string& why);

} // namespace archive
