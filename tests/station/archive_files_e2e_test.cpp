// The archive's files checked at start, in the real station: a catalogue
// data file or the address table missing or cut short is refused before
// the form opens, in a box naming it, and on standard error in reading
// order; one key ends the station with status 1.
#include "tests/e2e/station_dir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const std::string LRI = "\u2066", PDI = "\u2069";

struct Damage {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> damage;
    const char* sentence; // of the box, reading order
};

void cut_to(const fs::path& p, uintmax_t bytes) { fs::resize_file(p, bytes); }

const char* const CUT = "فایل بایگانی ناقص است:";
const char* const MISSING = "فایل بایگانی باز نشد:";

class ArchiveFilesAtStart : public StationTest {};

TEST_F(ArchiveFilesAtStart, AMissingOrCutFileIsRefusedByNameBeforeTheFormOpens) {
    const Damage cases[] = {
        {"DocNo cut at half", "DocNo.dat",
         [](const fs::path& p) { cut_to(p, fs::file_size(p) / 61 / 2 * 61); }, CUT},
        {"DataDict emptied", "DataDict.dat", [](const fs::path& p) { cut_to(p, 0); }, CUT},
        {"Tbl cut inside its header", "Tbl.dat", [](const fs::path& p) { cut_to(p, 5); }, CUT},
        {"INDEXDUP cut inside a record", "INDEXDUP.dat",
         [](const fs::path& p) { cut_to(p, fs::file_size(p) + 10); }, CUT},
        {"Tbl missing", "Tbl.dat", [](const fs::path& p) { fs::remove(p); }, MISSING},
        {"RBA missing", "RBA.dat", [](const fs::path& p) { fs::remove(p); }, MISSING},
        {"RBA cut inside an address", "RBA.dat",
         [](const fs::path& p) { cut_to(p, fs::file_size(p) - 2); }, CUT},
    };
    const fs::path kept = root_ / "kept";
    fs::create_directories(kept);
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = station_ / c.file;
        fs::copy_file(file, kept / c.file, fs::copy_options::overwrite_existing);
        c.damage(file);
        start();
        ASSERT_TRUE(s_->wait_for_text(shown(c.sentence), 15000)) << s_->screen_dump();
        EXPECT_NE(s_->screen_dump().find(file.string()), std::string::npos) << s_->screen_dump();
        EXPECT_EQ(s_->screen_dump().find(shown("پرسش")), std::string::npos) << "the form opened\n"
                                                                            << s_->screen_dump();
        EXPECT_FALSE(s_->wait_exit(300).has_value()) << "it ended before the box was read";
        s_->send_key("Esc");
        std::optional<int> status = s_->wait_exit(10000);
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        // Standard error reads as the sentence does, the path whole after it.
        EXPECT_NE(s_->output().find(std::string(c.sentence) + " " + LRI + file.string() + PDI),
                  std::string::npos)
            << s_->output();
        s_.reset();
        fs::copy_file(kept / c.file, file, fs::copy_options::overwrite_existing);
    }
    // The archive whole again: the station starts.
    start();
    wait_for_form();
}

TEST_F(ArchiveFilesAtStart, AWorkDirectoryRefusedIsNamedOnStandardErrorWithThePathWhole) {
    // Refused before the terminal is taken: the shell shows the line as it
    // stands, the path whole and the reason after it.
    const fs::path plain = root_ / "afile";
    std::ofstream(plain) << "x";
    start({{"TMPDIR", plain.string()}, {"XDG_RUNTIME_DIR", ""}});
    std::optional<int> status = s_->wait_exit(10000);
    ASSERT_TRUE(status.has_value()) << s_->screen_dump();
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(s_->output().find("no work directory: " + plain.string() + ": Not a directory"),
              std::string::npos)
        << s_->output();
}

} // namespace
