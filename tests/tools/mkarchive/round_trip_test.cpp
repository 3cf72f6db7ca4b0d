// The demo sources through mkarchive and dumparchive come back unchanged,
// but for the letters the station's set writes as others.
#include "tests/tools/mkarchive/archive_fixture.h"

#include "tools/mkarchive/archive_files.h"
#include "tools/mkarchive/source_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

const char* const SOURCES[] = {"forms.txt", "layout-1001.txt", "layout-1002.txt", "layout-2001.txt", "tables.txt",
                               "documents.txt"};

// The demo spells مسئول and رئیس; the set has no ئ and stores ی.
std::string as_stored(std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"مسئول", "مسیول"},
                                   {"رئیس", "رییس"}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, from.size(), to);
    return text;
}

TEST(RoundTrip, DemoSourcesComeBackEqualThroughTheTools) {
    TempDir archive("rt-archive"), dump("rt-dump");
    std::string make = std::string(MKARCHIVE) + " " + DEMO_SOURCES + " " + archive.path.string() +
                       " 2>/dev/null";
    std::string back = std::string(DUMPARCHIVE) + " " + archive.path.string() + " " + dump.path.string();
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_EQ(std::system(back.c_str()), 0);
    for (const char* name : SOURCES) {
        SCOPED_TRACE(name);
        std::string original = file_text(std::string(DEMO_SOURCES) + "/" + name);
        ASSERT_FALSE(original.empty());
        EXPECT_TRUE(as_stored(original) == file_text(dump / name))
            << "dumparchive gave another " << name;
    }
    // Nothing but the archive files is left in the output directory.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(archive.path)) {
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        ++files;
    }
    EXPECT_EQ(files, 14);
}

TEST(RoundTrip, RebuildingFromADumpGivesTheSameFiles) {
    archive::Archive a, b;
    archive::SourceError err;
    std::string why;
    TempDir first("rt-first"), dump("rt-redump"), second("rt-second");
    ASSERT_TRUE(archive::read_sources(DEMO_SOURCES, a, err)) << err.text();
    ASSERT_TRUE(archive::write_archive(a, first.path.string(), why)) << why;
    ASSERT_TRUE(archive::read_archive(first.path.string(), b, why)) << why;
    ASSERT_TRUE(archive::write_sources(b, dump.path.string(), why)) << why;
    ASSERT_TRUE(archive::read_sources(dump.path.string(), b, err)) << err.text();
    ASSERT_TRUE(archive::write_archive(b, second.path.string(), why)) << why;
    for (const auto& e : std::filesystem::directory_iterator(first.path)) {
        std::string name = e.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_TRUE(file_bytes(first / name) == file_bytes(second / name));
    }
}

TEST(RoundTrip, WritingKeepsOtherFilesAndReplacesTheArchive) {
    archive::Archive a;
    archive::SourceError err;
    std::string why;
    TempDir out("rt-keep");
    write_text(out / "station", "program");
    write_text(out / "VELOR.OVR", "old");
    ASSERT_TRUE(archive::read_sources(DEMO_SOURCES, a, err)) << err.text();
    ASSERT_TRUE(archive::write_archive(a, out.path.string(), why)) << why;
    EXPECT_EQ(file_text(out / "station"), "program");
    EXPECT_GT(file_text(out / "VELOR.OVR").size(), 1000u);
}

} // namespace
