// The archive builder's README against the tool: its examples build as they
// stand, and its list of files is what mkarchive writes and names in its
// help.
#include "tests/tools/mkarchive/archive_fixture.h"

#include "archive/field_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> readme_lines() {
    std::istringstream in(file_text(MKARCHIVE_README));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// The fenced examples whose first line names their source file
// ("# forms.txt"), by that name.
std::map<std::string, std::string> source_examples() {
    static const std::regex named("# ((forms|tables|documents|layout-[0-9]{4})\\.txt)");
    std::map<std::string, std::string> out;
    bool inside = false;
    std::string name, text;
    for (const std::string& l : readme_lines()) {
        if (l.rfind("```", 0) == 0) {
            if (inside && !name.empty()) out[name] = text;
            inside = !inside;
            name.clear();
            text.clear();
            continue;
        }
        if (!inside) continue;
        std::smatch m;
        if (text.empty() && std::regex_match(l, m, named)) name = m[1];
        text += l + "\n";
    }
    return out;
}

// The file names of the first column of the table of files written.
std::set<std::string> files_listed() {
    static const std::regex name("`([^`]+)`");
    std::set<std::string> out;
    bool in_section = false;
    for (const std::string& l : readme_lines()) {
        if (l.rfind("## ", 0) == 0) in_section = l == "## What is written";
        if (!in_section || l.rfind("| `", 0) != 0) continue;
        const std::string first = l.substr(1, l.find('|', 1) - 1);
        for (std::sregex_iterator m(first.begin(), first.end(), name), end; m != end; ++m)
            out.insert((*m)[1]);
    }
    return out;
}

// Runs mkarchive on the README's examples; its exit status and what it
// wrote on the standard error.
int build_examples(const TempDir& src, const TempDir& out, std::string& err) {
    for (const auto& [name, text] : source_examples())
        write_text(src / name, text);
    const std::string cmd = std::string(MKARCHIVE) + " " + src.path.string() + " " +
                            out.path.string() + " 2>" + (src / "err.txt");
    const int status = std::system(cmd.c_str());
    err = file_text(src / "err.txt");
    return WEXITSTATUS(status);
}

TEST(Readme, ItsExamplesBuildAsTheyStandWithoutAWarning) {
    const std::map<std::string, std::string> examples = source_examples();
    for (const char* kind : {"forms.txt", "tables.txt", "documents.txt"})
        EXPECT_TRUE(examples.count(kind)) << "no example of " << kind;
    EXPECT_TRUE(std::any_of(examples.begin(), examples.end(), [](const auto& e) {
        return e.first.rfind("layout-", 0) == 0;
    })) << "no example of a layout";
    TempDir src("readme-src"), out("readme-out");
    std::string err;
    EXPECT_EQ(build_examples(src, out, err), 0) << err;
    EXPECT_EQ(err, "");
}

TEST(Readme, ItsListOfFilesIsWhatMkarchiveWritesAndNamesInItsHelp) {
    const std::set<std::string> listed = files_listed();
    ASSERT_FALSE(listed.empty());
    TempDir src("readme-files"), out("readme-files-out");
    std::string err;
    ASSERT_EQ(build_examples(src, out, err), 0) << err;
    // The examples draw one form, 1001.
    std::set<std::string> expected;
    for (std::string n : listed)
        expected.insert(std::regex_replace(n, std::regex("nnnn"), "1001"));
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(out.path))
        written.insert(e.path().filename().string());
    EXPECT_EQ(written, expected);

    const std::string cmd = std::string(MKARCHIVE) + " --help >" + (src / "help.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string help = file_text(src / "help.txt");
    for (const std::string& n : listed)
        EXPECT_NE(help.find(n), std::string::npos) << n << " is not in --help";
}

// The README's list of types names every type the sources take.
TEST(Readme, ItsTypesAreEveryTypeTheSourcesTake) {
    std::string types;
    bool inside = false;
    for (const std::string& l : readme_lines()) {
        if (l.rfind("- Types:", 0) == 0)
            inside = true;
        else if (inside && (l.empty() || l.rfind("- ", 0) == 0))
            break;
        if (inside) types += l + " ";
    }
    ASSERT_FALSE(types.empty()) << "no \"- Types:\" line";
    std::set<std::string> named;
    static const std::regex quoted("`([^`]*)`");
    for (auto m = std::sregex_iterator(types.begin(), types.end(), quoted);
         m != std::sregex_iterator(); ++m) {
        std::istringstream words((*m)[1].str());
        for (std::string w; words >> w;) named.insert(w);
    }
    for (const FieldType& t : FIELD_TYPES)
        EXPECT_EQ(named.count(t.source_name), 1u) << t.source_name;
}

} // namespace
