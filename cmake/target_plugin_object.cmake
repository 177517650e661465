# The plugin as the target loads it: frame/ and printing/ compiled for 32-bit
# big-endian PowerPC into one relocatable ELF object whose only global symbol
# is __abox__ (build/ppc/printer.ksp).
find_program(PPC_CXX powerpc-linux-gnu-g++)
find_program(PPC_CC powerpc-linux-gnu-gcc)
find_program(PPC_LD powerpc-linux-gnu-ld)
find_program(PPC_OBJCOPY powerpc-linux-gnu-objcopy)
if(NOT PPC_CXX OR NOT PPC_CC OR NOT PPC_LD OR NOT PPC_OBJCOPY)
  message(FATAL_ERROR "PRINTER_TARGET_OBJECT needs Debian's g++-powerpc-linux-gnu (scripts/setup --all)")
endif()

set(ppc_dir ${PRINTER_TOP_OUTPUT}/ppc)
set(ppc_common -O2 -ffreestanding -fno-pic -fno-PIE -fno-asynchronous-unwind-tables
  -fno-unwind-tables -DPLATFORM_EXEC_BASE_AT_ADDRESS_4 -Wall -Wextra -Wpedantic -Wconversion
  -Wno-sign-conversion -Werror -I${PROJECT_SOURCE_DIR})
set(ppc_objects "")
foreach(source ${PLUGIN_SOURCES})
  get_filename_component(name ${source} NAME)
  set(object ${ppc_dir}/objects/${name}.o)
  if(source MATCHES "\\.c$")
    set(compile ${PPC_CC} -std=c11 ${ppc_common})
  else()
    set(compile ${PPC_CXX} -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics ${ppc_common})
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ppc_dir}/objects
    COMMAND ${compile} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${name} for the target"
    VERBATIM)
  list(APPEND ppc_objects ${object})
endforeach()

add_custom_command(OUTPUT ${ppc_dir}/printer.ksp
  COMMAND ${PPC_LD} -r -o ${ppc_dir}/printer-linked.o ${ppc_objects}
  COMMAND ${PPC_OBJCOPY} --keep-global-symbol=__abox__ ${ppc_dir}/printer-linked.o
          ${ppc_dir}/printer.ksp
  DEPENDS ${ppc_objects}
  COMMENT "Linking the target's plugin object ppc/printer.ksp"
  VERBATIM)
add_custom_target(printer_target_object ALL DEPENDS ${ppc_dir}/printer.ksp)
set(PRINTER_TARGET_OBJECT_FILE ${ppc_dir}/printer.ksp)
