# Cross build of PE32+ UEFI images: clang++-14 emitting COFF for x86-64 with the
# MS x64 calling convention, linked by lld-link-14. Nothing from the host's C or
# C++ library takes part.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_LINKER lld-link-14)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# clang aimed at Windows makes CMake believe it drives MSVC; on a Generic
# system it then drops --target=, the optimisation flags and the depfile flags.
set(CMAKE_CXX_COMPILE_OPTIONS_TARGET "--target=")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_CXX_FLAGS_INIT
    "-ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-stack-protector \
-mno-stack-arg-probe -mno-red-zone -mgeneral-regs-only -fshort-wchar -Wall -Wextra")
# Size by measurement: -Oz gives about 2.5 KB less than -Os, and the 32-byte
# file alignment below another 1.2 KB. A section per function and per datum
# lets /opt:ref drop what nothing references (memcpy and memset until the
# compiler emits a call) and packs each datum at its own alignment rather
# than its object's; identical-code folding, on by default with /opt:ref,
# then folds the stubs of one result type and variant 0's and variant 3's
# identical WriteAt: about 170 bytes together. Jump tables are left out:
# their offset tables cost more than the compare chains. Not taken: link-time
# optimisation (full about 0.5 KB less, thin about 0.8 KB) inlines the
# hardware primitives and renames the functions and objects that the image
# runner and a debugger look up in the map.
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Oz -fno-jump-tables -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-O1 -g")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO_INIT "-O2")

# Each image target sets UEFI_SUBSYSTEM and UEFI_ENTRY through its link flags.
# Beside each image the linker writes its map (NAME.efi.map: every symbol's
# section and offset), from which the image runner finds the driver's globals;
# a time stamp of 0 keeps the image's bytes the same from build to build, with
# or without the map, and unlike /Brepro adds no debug directory. Sections
# keep the 4 KiB alignment in memory (the loader maps and protects them page
# by page); in the file they are packed at 32 bytes.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${CMAKE_LINKER} /nologo /nodefaultlib /machine:x64 /opt:ref /filealign:32 /timestamp:0 <LINK_FLAGS> /map:<TARGET_BASE>.map /out:<TARGET> <OBJECTS> <LINK_LIBRARIES>")
set(CMAKE_CXX_CREATE_STATIC_LIBRARY "<CMAKE_AR> rcs <TARGET> <OBJECTS>")
set(CMAKE_EXECUTABLE_SUFFIX_CXX .efi)
