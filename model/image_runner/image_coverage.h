// Which basic blocks of the image's code ran. The blocks are found
// statically, per function of the link map: a linear disassembly of each
// function (Capstone) cut at its entry, at every target of a direct jump
// inside it and after every jump, return and trap; the alignment padding
// between functions (INT3, NOP) is no block, nor is data the function's code
// addresses inside it (a jump table). A block ran when the emulator
// entered code at or before its first instruction and ran through it: a
// translated block that covers the block's start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/image_runner/guest_cpu.h"
#include "model/image_runner/image_driver.h"

namespace model {

struct CodeBlock {
  std::uint32_t rva;  // of its first instruction
  std::uint32_t end;  // one past its last byte
  std::string key;    // "Name+0x1c (object.cpp.obj)", as a link map describes its start
  bool run = false;
};

struct FunctionCoverage {
  std::string name;    // undecorated
  std::string object;  // the object file it came from
  std::vector<CodeBlock> blocks;
  [[nodiscard]] std::size_t blocksRun() const;
};

class ImageCoverage {
 public:
  explicit ImageCoverage(const ShippedImage &shipped);

  // Marks the blocks run by the image that `driver` runs (recordCoverage() on).
  void add(const ImageDriver &driver);

  [[nodiscard]] const std::vector<FunctionCoverage> &functions() const { return functions_; }
  [[nodiscard]] std::size_t blocks() const;
  [[nodiscard]] std::size_t blocksRun() const;

 private:
  std::vector<FunctionCoverage> functions_;  // by RVA
};

}  // namespace model
