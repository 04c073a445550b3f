// An x86-64 disassembler (Capstone) with instruction details on, for the
// static looks the runner takes at the image's code.
#pragma once
#include <capstone/capstone.h>

#include "model/image_runner/pe_image.h"

namespace model {

struct Disassembler {
  csh handle = 0;
  Disassembler() {
    if (cs_open(CS_ARCH_X86, CS_MODE_64, &handle) != CS_ERR_OK) throw ImageError("cannot open the x86-64 disassembler");
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  }
  ~Disassembler() { cs_close(&handle); }
  Disassembler(const Disassembler &) = delete;
  Disassembler &operator=(const Disassembler &) = delete;
};

}  // namespace model
