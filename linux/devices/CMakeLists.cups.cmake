# kestovar_cups_client: the small C++ layer over libcups (cups_client.h).
# include() this file from any CMakeLists.txt; it defines the target once.
# Consumers include it as "linux/devices/cups_client.h".
include_guard(GLOBAL)

# Debian's libcups2-dev ships no pkg-config file; CMake's FindCups module
# locates cups/cups.h and libcups and provides Cups::Cups.
find_package(Cups REQUIRED)

add_library(kestovar_cups_client STATIC ${CMAKE_CURRENT_LIST_DIR}/cups_client.cpp)
target_include_directories(kestovar_cups_client PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(kestovar_cups_client PUBLIC Cups::Cups)
target_compile_features(kestovar_cups_client PUBLIC cxx_std_20)
set_target_properties(kestovar_cups_client PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(kestovar_cups_client PRIVATE -Wall -Wextra -Wpedantic)
endif()
