# Cross toolchain for Linux on s390x (64-bit, big-endian), Debian's
# s390x-linux-gnu-gcc/g++, with a sysroot made by scripts/make-s390x-sysroot
# and test programs run under qemu-s390x.
#
#   sysroot=$(scripts/make-s390x-sysroot | tail -n1)
#   cmake -S . -B build-s390x \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x.cmake \
#         -DKESTOVAR_S390X_SYSROOT="$sysroot"
#   cmake --build build-s390x && ctest --test-dir build-s390x
#
# The sysroot comes from the cache variable KESTOVAR_S390X_SYSROOT, else from
# the environment variable of the same name, else the script's default place.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)

set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

include(${CMAKE_CURRENT_LIST_DIR}/sysroot_default.cmake)
kestovar_sysroot_default(KESTOVAR_S390X_SYSROOT s390x-sysroot
  "s390x sysroot made by scripts/make-s390x-sysroot")

if(NOT EXISTS "${KESTOVAR_S390X_SYSROOT}/.kestovar-sysroot-stamp")
  message(FATAL_ERROR
    "No s390x sysroot at '${KESTOVAR_S390X_SYSROOT}'.\n"
    "Build it with scripts/make-s390x-sysroot and pass its path as "
    "-DKESTOVAR_S390X_SYSROOT=<path> (or set the environment variable).")
endif()

set(CMAKE_SYSROOT "${KESTOVAR_S390X_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH "${KESTOVAR_S390X_SYSROOT}")

# Programs (pkg-config, qemu, code generators) come from the host; libraries,
# headers and package config files only from the sysroot.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (pkgconf) of the host, looking only at the sysroot's .pc files and
# prefixing the -I/-L paths it prints with the sysroot.  PKG_CONFIG_LIBDIR
# (not PKG_CONFIG_PATH) replaces the host's default search path.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KESTOVAR_S390X_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${KESTOVAR_S390X_SYSROOT}/usr/lib/s390x-linux-gnu/pkgconfig:${KESTOVAR_S390X_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Debian's libraries live both in /lib/<triplet> and /usr/lib/<triplet> (the
# sysroot is not usr-merged).  GNU ld finds the dependencies of shared
# libraries through the sysroot's default search directories; -rpath-link
# makes that explicit, and also holds for linkers that do not search them.
set(_kestovar_rpath_link
    "-Wl,-rpath-link,${KESTOVAR_S390X_SYSROOT}/lib/s390x-linux-gnu -Wl,-rpath-link,${KESTOVAR_S390X_SYSROOT}/usr/lib/s390x-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_kestovar_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_kestovar_rpath_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_kestovar_rpath_link}")
unset(_kestovar_rpath_link)

# Run target programs (ctest, gtest_discover_tests, add_custom_command with a
# target executable) under qemu with the sysroot as its library prefix.
find_program(KESTOVAR_QEMU_S390X qemu-s390x NO_CMAKE_FIND_ROOT_PATH)
if(NOT KESTOVAR_QEMU_S390X)
  message(FATAL_ERROR "qemu-s390x not found (apt-get install qemu-user)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTOVAR_QEMU_S390X};-L;${KESTOVAR_S390X_SYSROOT}")
