# Cross toolchain for Linux on 32-bit big-endian PowerPC, the target's
# processor: Debian's powerpc-linux-gnu-gcc/g++ with the libraries made by
# scripts/make-ppc32-sysroot, and programs run under qemu-ppc.
#
#   prefix=$(scripts/make-ppc32-sysroot | tail -n1)
#   cmake -S . -B build-ppc32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/ppc32.cmake \
#         -DKESTOVAR_PPC32_SYSROOT="$prefix"
#
# The host built here loads the target's plugin object (ppc/printer.ksp)
# itself. printer.device (libcups) and the picture module's image files are
# left out of this build; see README.md.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc-linux-gnu)

set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
# A generic 32-bit PowerPC (G3); no fused multiply-add, so that documents
# match those of other machines to the byte. 64-bit file offsets and inode
# numbers: the files live on this machine's file systems.
set(CMAKE_C_FLAGS_INIT "-mcpu=750 -ffp-contract=off -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-mcpu=750 -ffp-contract=off -D_FILE_OFFSET_BITS=64")
# 64-bit atomics are library calls on a 32-bit PowerPC.
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "-latomic")
set(CMAKE_C_STANDARD_LIBRARIES_INIT "-latomic")

include(${CMAKE_CURRENT_LIST_DIR}/sysroot_default.cmake)
kestovar_sysroot_default(KESTOVAR_PPC32_SYSROOT ppc32-sysroot
  "ppc32 libraries made by scripts/make-ppc32-sysroot")

if(NOT EXISTS "${KESTOVAR_PPC32_SYSROOT}/.kestovar-sysroot-stamp")
  message(FATAL_ERROR
    "No ppc32 libraries at '${KESTOVAR_PPC32_SYSROOT}': build them with "
    "scripts/make-ppc32-sysroot and pass -DKESTOVAR_PPC32_SYSROOT=<path>.")
endif()

# Libraries and headers from the prefix and the cross C library only. The
# prefix's .pc files hold absolute paths: no PKG_CONFIG_SYSROOT_DIR.
set(CMAKE_FIND_ROOT_PATH "${KESTOVAR_PPC32_SYSROOT};/usr/powerpc-linux-gnu")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${KESTOVAR_PPC32_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# The prefix holds static libraries: their own dependencies come along.
set(PKG_CONFIG_ARGN "--static" CACHE STRING "")

# The host here loads the target's plugin object; what this build leaves out.
set(PRINTER_TARGET_OBJECT ON CACHE BOOL "")
set(PRINTER_CUPS OFF CACHE BOOL "")
set(PRINTER_PICTURE_FILES OFF CACHE BOOL "")

# Programs run under qemu-ppc with the cross C library as the library prefix;
# the prefix's libm goes first (it avoids instructions qemu-ppc refuses).
find_program(KESTOVAR_QEMU_PPC qemu-ppc NO_CMAKE_FIND_ROOT_PATH)
if(NOT KESTOVAR_QEMU_PPC)
  message(FATAL_ERROR "qemu-ppc not found (apt-get install qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${KESTOVAR_QEMU_PPC};-L;/usr/powerpc-linux-gnu;-E;LD_LIBRARY_PATH=${KESTOVAR_PPC32_SYSROOT}/qemu-lib")
