/*
 * Builds on disk the sysfs entries and device nodes that the hidraw tests read. Entries and nodes
 * are made independently, so a test can have an entry without its node.
 */
#include "tests/platform/linux/fixture_tree.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace irtouch::test {

namespace {

// Returns void because ASSERT_TRUE needs it; a failed write ends only this helper, and the caller
// carries on.
void WriteFile(const std::string& path, const char* bytes, size_t length) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(length));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

}  // namespace

// Ids are padded to eight hex digits: 0x5A5A and 0x0042 give HID_ID=0003:00005A5A:00000042. The
// closing newline lets callers append further lines.
std::string HidIdUevent(uint16_t vendorId, uint16_t productId) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=Fixture Device\n", vendorId,
                  productId);
    return text;
}

FixtureTree::FixtureTree() {
    std::filesystem::create_directories(SysRoot());
    std::filesystem::create_directories(DevRoot());
    std::filesystem::create_directories(LockRoot());
}

void FixtureTree::AddEntry(const std::string& name, uint16_t vendorId, uint16_t productId,
                           const std::vector<uint8_t>& descriptor) {
    AddRawEntry(name, HidIdUevent(vendorId, productId).c_str(), &descriptor);
}

void FixtureTree::AddRawEntry(const std::string& name, const char* uevent,
                              const std::vector<uint8_t>* descriptor) {
    const std::string device = SysRoot() + "/" + name + "/device";
    // An existing directory is accepted, so reusing a name overwrites the files given and keeps
    // those passed as null.
    std::filesystem::create_directories(device);
    if (uevent != nullptr)
        WriteFile(device + "/uevent", uevent, std::char_traits<char>::length(uevent));
    // An empty vector still creates a zero-length file, unlike null.
    if (descriptor != nullptr)
        WriteFile(device + "/report_descriptor", reinterpret_cast<const char*>(descriptor->data()),
                  descriptor->size());
}

std::string FixtureTree::AddNodeFile(const std::string& name) {
    const std::string path = DevRoot() + "/" + name;
    WriteFile(path, "", 0);
    return path;
}

std::string FixtureTree::AddNodeLink(const std::string& name, const std::string& target) {
    const std::string path = DevRoot() + "/" + name;
    // Throws if the name is already taken; the target need not exist.
    std::filesystem::create_symlink(target, path);
    return path;
}

}  // namespace irtouch::test
