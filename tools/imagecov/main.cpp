// imagecov: runs scenarios on the shipped image and prints, per function of
// its code, the basic blocks they ran and the blocks they never ran; with
// the list of blocks that cannot run, the blocks that must run and did not.
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "model/image_runner/image_coverage.h"
#include "model/image_runner/image_driver.h"
#include "model/image_runner/unrunnable_blocks.h"
#include "model/scenario/scenario_json.h"
#include "tools/platsim/session.h"

namespace {

// Resolves the running executable through Linux's /proc, so the default image is found beside it
// whatever the working directory is.
std::string builtImagePath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "PlatformTablesDxe.efi").string();
}

// Each never-run block by its offsets in the function, with the reason it
// cannot run when the list gives one.
void printFunctions(const model::ImageCoverage &coverage, const std::vector<model::UnrunnableEntry> &unrunnable,
                    bool all) {
  for (const auto &f : coverage.functions()) {
    if (!all && f.blocksRun() == f.blocks.size()) continue;
    std::cout << fmt::format("{:<60} {:>3} of {:>3} blocks\n", model::functionKey(f), f.blocksRun(), f.blocks.size());
    // Offsets count from the start of the function's first block: with that at 0x1200, a block
    // from 0x1240 to 0x1258 prints as +0x40..+0x58. The function needs at least one block.
    const std::uint32_t entry = f.blocks.front().rva;
    for (const auto &b : f.blocks) {
      if (b.run) continue;
      std::cout << fmt::format("    never run: +{:#x}..+{:#x}", b.rva - entry, b.end - entry);
      // A null reason means the list has no entry for this block, and the line then ends after the
      // offsets.
      if (const std::string *reason = model::unrunnableReason(unrunnable, f, b)) std::cout << " (cannot run: " << *reason << ")";
      std::cout << "\n";
    }
  }
}

}  // namespace

// Returns 0 when no scenario faulted and the check, if asked for, held. A guest fault, a failed
// check or an exception gives 1; command line errors return CLI11's own code.
int main(int argc, char **argv) {
  CLI::App app{"imagecov: the basic blocks of the shipped image that scenarios run, and those they never run"};
  std::vector<std::string> scenarios;
  std::string imageFile;
  std::string unrunnableFile;
  bool all = false;
  // Not required: without scenarios nothing is added to the coverage, and the report covers an
  // image that was never run.
  app.add_option("scenarios", scenarios, "scenario files, run one after the other on the image")->check(CLI::ExistingFile);
  app.add_option("--image", imageFile, "the image (default: the PlatformTablesDxe.efi beside imagecov; its .map beside it)");
  app.add_option("--unrunnable", unrunnableFile, "the list of blocks that cannot run, with reasons: check against it")
      ->check(CLI::ExistingFile);
  app.add_flag("--all", all, "list every function, also those whose every block ran");
  CLI11_PARSE(app, argc, argv);

  try {
    // Loaded once and shared by the coverage and every driver below.
    const model::ShippedImage shipped = model::ShippedImage::load(imageFile.empty() ? builtImagePath() : imageFile);
    model::ImageCoverage coverage(shipped);
    int status = 0;
    for (const auto &file : scenarios) {
      model::ScenarioDocument document = model::loadScenarioFile(file);
      // Each scenario gets its own platform and driver; only the coverage adds up across files.
      model::Platform platform(document.scenario);
      model::ImageDriver driver(shipped, platform);
      // Recording is switched on before the session starts, so that the boot's blocks count as
      // well.
      driver.cpu().recordCoverage();
      try {
        platsim::runSession(platform, driver, document.pmicCalls);
      } catch (const model::GuestFault &fault) {
        // A guest fault ends this scenario only. The blocks it reached before the fault are still
        // added below, the remaining files still run, and the exit code becomes 1.
        std::cerr << file << ": " << fault.what() << "\n";
        status = 1;
      }
      coverage.add(driver);
    }
    const std::vector<model::UnrunnableEntry> unrunnable =
        unrunnableFile.empty() ? std::vector<model::UnrunnableEntry>{} : model::loadUnrunnableBlocks(unrunnableFile);
    printFunctions(coverage, unrunnable, all);
    std::cout << fmt::format("blocks run: {} of {} in {} functions\n", coverage.blocksRun(), coverage.blocks(),
                             coverage.functions().size());
    // Asks whether the option was given, not whether the list has entries, so an empty list is
    // checked too and then excuses no block.
    if (!unrunnableFile.empty()) {
      const auto check = model::checkCoverage(coverage, unrunnable);
      for (const auto &b : check.neverRunUnlisted) std::cout << "must run, never ran: " << b << "\n";
      for (const auto &b : check.listedButRun) std::cout << "listed as unrunnable, ran: " << b << "\n";
      for (const auto &b : check.listedButAbsent) std::cout << "listed as unrunnable, not in the image: " << b << "\n";
      // The check can fail in either direction, on a block that should have run or on a list entry
      // that proved wrong, so a stale list also fails the run.
      if (!check.holds()) status = 1;
    }
    return status;
  } catch (const std::exception &e) {
    std::cerr << "imagecov: " << e.what() << "\n";
    return 1;
  }
}
