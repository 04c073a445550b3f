// The LPIT and the CSRT as installed must decode with the ACPI disassembler
// without a complaint. It keeps exit code 0 on a wrong checksum, so its
// output is read for any warning or error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/platform.h"

namespace {

// An unreadable file gives an empty string rather than a failure, so callers need a check of their
// own on the contents.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IaslDecode, InstalledLpitAndCsrtDecodeWithoutComplaint) {
  model::Platform platform;
  ASSERT_EQ(platform.boot(), EFI_SUCCESS);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("iasl-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(&platform)));
  std::filesystem::create_directories(dir);

  for (const char *signature : {"LPIT", "CSRT"}) {
    const auto *table = platform.firmware().acpiTables().find(signature);
    ASSERT_NE(table, nullptr);
    const auto dat = dir / (std::string(signature) + ".dat");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before iasl opens it.
    std::ofstream(dat, std::ios::binary)
        .write(reinterpret_cast<const char *>(table->bytes.data()), static_cast<std::streamsize>(table->bytes.size()));

    const auto log = dir / (std::string(signature) + ".log");
    // 2>&1 follows the redirection so that stderr lands in the log too.
    const std::string command = "cd '" + dir.string() + "' && iasl -d '" + dat.string() + "' > '" + log.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(log);
    // Complaints may stand in the tool's messages or in the disassembly, so both are searched.
    const std::string output = readFile(log) + readFile(dir / (std::string(signature) + ".dsl"));
    for (const char *complaint : {"Incorrect checksum", "Warning", "Error", "Invalid", "Unknown"}) {
      EXPECT_EQ(output.find(complaint), std::string::npos) << signature << ": " << complaint << "\n" << output;
    }
    // Guards the search above: an empty or missing .dsl would hold no complaint either, but it
    // lacks this line, so it fails here.
    EXPECT_NE(output.find("Signature : \"" + std::string(signature) + "\""), std::string::npos) << output;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
