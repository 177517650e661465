# Tests of printer.device and its libcups client against real peers on
# loopback: private print servers (tests/support/cupsd-fixture), ippeveprinter
# and misbehaving listeners, each started and stopped by the test.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

add_executable(kestovar_cups_client_test cups_client_test.cpp)
target_link_libraries(kestovar_cups_client_test
  PRIVATE kestovar_cups_client printer_test_support GTest::gtest_main)
target_compile_definitions(kestovar_cups_client_test
  PRIVATE KESTOVAR_CUPSD_FIXTURE="${PROJECT_SOURCE_DIR}/tests/support/cupsd-fixture")

add_executable(printer_uri_test printer_uri_test.cpp)
target_link_libraries(printer_uri_test PRIVATE kestovar_cups_client GTest::gtest_main)
gtest_discover_tests(printer_uri_test DISCOVERY_TIMEOUT 30)

# Against ippeveprinter, print servers and misbehaving listeners.
add_executable(kestovar_cups_client_peers_test cups_client_peers_test.cpp)
target_link_libraries(kestovar_cups_client_peers_test
  PRIVATE kestovar_cups_client printer_test_support GTest::gtest_main Threads::Threads)
target_compile_definitions(kestovar_cups_client_peers_test PRIVATE
  KESTOVAR_CUPSD_FIXTURE="${PROJECT_SOURCE_DIR}/tests/support/cupsd-fixture"
  KESTOVAR_HOSTILE_IPP_PEER="${PROJECT_SOURCE_DIR}/tests/support/hostile-ipp-peer")
gtest_discover_tests(kestovar_cups_client_peers_test
  DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 120 LABELS cups)

# Job options against ippeveprinter.
add_executable(kestovar_job_options_test job_options_test.cpp)
target_link_libraries(kestovar_job_options_test
  PRIVATE kestovar_cups_client printer_test_support GTest::gtest_main)
target_compile_definitions(kestovar_job_options_test
  PRIVATE KESTOVAR_CUPSD_FIXTURE="${PROJECT_SOURCE_DIR}/tests/support/cupsd-fixture")
gtest_discover_tests(kestovar_job_options_test
  DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 120 LABELS cups)

# Each test runs in its own process with its own scheduler, so they may run
# in parallel. Failures are bounded well below the timeout.
gtest_discover_tests(kestovar_cups_client_test
  DISCOVERY_TIMEOUT 30
  PROPERTIES TIMEOUT 120 LABELS cups)

# printer.device through the exec base, and a script printing through the
# built host and plugin file; each test starts its own scheduler.
if(TARGET kestovar_devices)
  add_executable(printer_device_test printer_device_test.cpp)
  target_include_directories(printer_device_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(printer_device_test PRIVATE kestovar_devices printer_test_support
  GTest::gtest_main)
  target_compile_definitions(printer_device_test PRIVATE
    KESTOVAR_CUPSD_FIXTURE="${PROJECT_SOURCE_DIR}/tests/support/cupsd-fixture"
    KESTOVAR_HOSTILE_IPP_PEER="${PROJECT_SOURCE_DIR}/tests/support/hostile-ipp-peer")
  gtest_discover_tests(printer_device_test
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120 LABELS cups)
endif()

if(TARGET kestovar AND TARGET printer_ksp)
  add_executable(print_to_server_test print_to_server_test.cpp)
  target_include_directories(print_to_server_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(print_to_server_test
  PRIVATE kestovar_cups_client printer_test_kestovar GTest::gtest_main)
  target_compile_definitions(print_to_server_test PRIVATE
    KESTOVAR_CUPSD_FIXTURE="${PROJECT_SOURCE_DIR}/tests/support/cupsd-fixture"
    KESTOVAR_BINARY="$<TARGET_FILE:kestovar>"
    PRINTER_KSP="$<TARGET_FILE:printer_ksp>")
  add_dependencies(print_to_server_test kestovar printer_ksp)
  gtest_discover_tests(print_to_server_test
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120 LABELS cups)
endif()

# Jobs as a script makes them through the built host and plugin file: their
# names, the fit to the paper, and the status line on a terminal.
if(TARGET kestovar AND TARGET printer_ksp AND PRINTER_PICTURE_FILES)
  add_executable(print_job_test print_job_test.cpp)
  target_include_directories(print_job_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(print_job_test
    PRIVATE kestovar_cups_client printer_test_kestovar GTest::gtest_main Threads::Threads)
  target_compile_definitions(print_job_test PRIVATE
    KESTOVAR_CUPSD_FIXTURE="${PROJECT_SOURCE_DIR}/tests/support/cupsd-fixture"
    KESTOVAR_BINARY="$<TARGET_FILE:kestovar>"
    PRINTER_KSP="$<TARGET_FILE:printer_ksp>"
    EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  # A picture.Load that runs long on any machine, for the status line: an
  # open of a "*.slow" file waits 3 s (preloaded into kestovar natively).
  add_library(slow_open MODULE fixtures/slow_open.c)
  target_link_libraries(slow_open PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(print_job_test PRIVATE SLOW_OPEN_SO="$<TARGET_FILE:slow_open>")
  add_dependencies(print_job_test kestovar printer_ksp slow_open)
  gtest_discover_tests(print_job_test
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120 LABELS cups)
endif()

if(TARGET kestovar AND TARGET printer_ksp)
  add_executable(print_to_hostile_peer_test print_to_hostile_peer_test.cpp)
  target_include_directories(print_to_hostile_peer_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(print_to_hostile_peer_test PRIVATE printer_test_kestovar GTest::gtest_main)
  target_compile_definitions(print_to_hostile_peer_test PRIVATE
    KESTOVAR_HOSTILE_IPP_PEER="${PROJECT_SOURCE_DIR}/tests/support/hostile-ipp-peer"
    KESTOVAR_BINARY="$<TARGET_FILE:kestovar>"
    PRINTER_KSP="$<TARGET_FILE:printer_ksp>")
  add_dependencies(print_to_hostile_peer_test kestovar printer_ksp)
  gtest_discover_tests(print_to_hostile_peer_test
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 120 LABELS cups)
endif()
