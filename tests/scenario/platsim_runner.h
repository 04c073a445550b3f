// Runs the platsim binary of this build, as a person or a script would, and
// hands back its exit code and what it printed.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace scenario_tests {

struct CommandResult {
  int exitCode;
  std::string out;  // standard output; standard error too when asked for
};

inline CommandResult runCommand(const std::string &command) {
  CommandResult result{-1, {}};
  FILE *pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string platsim() { return std::string(STABLE_BIN_DIR) + "/platsim"; }
inline std::filesystem::path scenarioDir() { return std::filesystem::path(PROJECT_SOURCE_DIR) / "scenarios"; }

// A scratch directory of its own for each test.
inline std::filesystem::path scratchDir(const std::string &name) {
  const auto dir = std::filesystem::temp_directory_path() / ("platsim-test-" + std::to_string(::getpid())) / name;
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::filesystem::path writeFile(const std::filesystem::path &path, const std::string &text) {
  std::ofstream(path) << text;
  return path;
}

}  // namespace scenario_tests
