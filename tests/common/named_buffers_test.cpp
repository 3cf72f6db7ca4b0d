// Named buffers and file opening, with their fatal ends.
#include "common/named_buffers.h"

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screen/keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class NamedBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install();
        char tmpl[] = "/tmp/named_buffers_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        platform::env_set("DAT", dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string dir;
};

TEST_F(NamedBuffers, AllocationIsZeroFilled) {
    uint8_t* block = nullptr;
    alloc_named(block, 6000, 10, "SeqAnsrsAry");
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 60000; ++i) ASSERT_EQ(block[i], 0) << i;
    free_named(block);
    void* empty = alloc_named(0, 9, "AnsrsAry in GetSTat");
    EXPECT_NE(empty, nullptr);
    free_named(empty);
}

TEST_F(NamedBuffers, FailedAllocationEndsNamingTheBuffer) {
    EXPECT_EXIT(
        {
            headless::install();
            headless::push_key(KEY_ESC);
            platform::set_heap_limit(platform::heap_in_use() + 1000);
            alloc_named(6000, 10, "SeqAnsrsAry");
        },
        ::testing::ExitedWithCode(1), "Merrory Allocation Error On SeqAnsrsAry");
}

TEST_F(NamedBuffers, OpenDatReadsTheFileInTheVariablesDirectory) {
    write("RBA.dat", "abcd");
    const int fd = open_dat("DAT", "RBA", 1);
    ASSERT_GE(fd, 0);
    char buf[4];
    EXPECT_EQ(platform::file_read(fd, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    close_handle(fd);
}

TEST_F(NamedBuffers, MissingDatFileEndsShowingTheFullPath) {
    const std::string path = dir + "/RBA.dat";
    EXPECT_EXIT(
        {
            headless::push_key(KEY_ESC);
            open_dat("DAT", "RBA", 1);
        },
        ::testing::ExitedWithCode(1), "Error In Openning File " + path);
}

TEST_F(NamedBuffers, OpenStreamIsBufferedAndReadable) {
    write("VELOR.OVR", "record bytes");
    std::FILE* f = open_stream("DAT", "VELOR.OVR", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, 12, f), 12u);
    EXPECT_EQ(std::string(buf), "record bytes");
    std::fclose(f);
}

TEST_F(NamedBuffers, OpenStreamWithLittleFreeMemoryTakesASmallerBuffer) {
    write("VELOR.OVR", "record bytes");
    void* hog = platform::heap_alloc(platform::free_memory() - 10000);
    ASSERT_NE(hog, nullptr);
    ASSERT_LT(platform::free_memory(), 16000u);
    std::FILE* f = open_stream("DAT", "VELOR.OVR", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, 12, f), 12u);
    std::fclose(f);
    platform::heap_free(hog);
}

TEST_F(NamedBuffers, OpenStreamCreatesForWriting) {
    std::FILE* f = open_stream("DAT", "$$$Ansrs", "w+b");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir + "/$$$Ansrs"));
}

TEST_F(NamedBuffers, MissingStreamFileEndsShowingThePath) {
    const std::string path = dir + "/VELOR.OVR";
    EXPECT_EXIT(
        {
            headless::push_key(KEY_ESC);
            open_stream("DAT", "VELOR.OVR", "rb");
        },
        ::testing::ExitedWithCode(1), "Error In Openning File " + path);
}

TEST_F(NamedBuffers, MissingFileInADeepDirectoryEndsShowingThePathWhole) {
    std::string deep = "/no-such-archive";
    while (deep.size() < 900)
        deep += "/a-directory-of-the-archive-room";
    platform::env_set("DEDAT", deep);
    EXPECT_EXIT(
        {
            headless::push_key(KEY_ESC);
            open_stream("DEDAT", "VELOR.OVR", "rb");
        },
        ::testing::ExitedWithCode(1),
        ::testing::HasSubstr("Error In Openning File " + deep + "/VELOR.OVR"));
}

} // namespace
