// Replays inputs of one fuzz target: prints what the harness built from
// each and what the driver did, then the oracles' verdict. Exit code 1 when
// an oracle was violated.
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz/harness.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " INPUT...\n";
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; i++) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << argv[i] << ": cannot read\n";
      return 2;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cout << "== " << argv[i] << " (" << bytes.size() << " bytes)\n";
    if (const auto finding = fuzz::runInput(bytes, &std::cout)) {
      std::cout << "VIOLATION in " << finding->operation << ": " << finding->violation.oracle << ": "
                << finding->violation.detail << "\n";
      status = 1;
    } else {
      std::cout << "all oracles hold\n";
    }
  }
  return status;
}
