# Included by the cross toolchain files (not a toolchain file itself).
#   kestovar_sysroot_default(VARIABLE FOLDER DESCRIPTION)
# sets the cache variable VARIABLE, when it is not set, to the environment
# variable of the same name, else to FOLDER in the user's cache folder
# ($XDG_CACHE_HOME/kestovar, else ~/.cache/kestovar), where the sysroot
# scripts put their output; and passes it on to try_compile() projects,
# which read the toolchain file again with a fresh cache.
macro(kestovar_sysroot_default variable folder description)
  if(NOT ${variable})
    if(DEFINED ENV{${variable}} AND NOT "$ENV{${variable}}" STREQUAL "")
      set(_kestovar_sysroot "$ENV{${variable}}")
    elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
      set(_kestovar_sysroot "$ENV{XDG_CACHE_HOME}/kestovar/${folder}")
    else()
      set(_kestovar_sysroot "$ENV{HOME}/.cache/kestovar/${folder}")
    endif()
    set(${variable} "${_kestovar_sysroot}" CACHE PATH "${description}")
    unset(_kestovar_sysroot)
  endif()
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ${variable})
endmacro()
