# Cross-building for 64-bit Windows with Debian's MinGW-w64, in its POSIX-threads flavour
# (g++-mingw-w64-x86-64-posix), whose std::thread the converter's -j needs. Programs are
# linked statically: the one .exe runs on a Windows machine with no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${RR_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")  # a release .exe carries no symbols

# The static Qt for Windows that scripts/build-qt-windows builds into its cache folder, or
# another Qt for MinGW-w64 named with -DRR_QT_WINDOWS=PREFIX (to relink with a Qt of one's
# own, as Qt's LGPL allows).
if(NOT RR_QT_WINDOWS)
  execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-qt-windows --prefix
                  OUTPUT_VARIABLE rr_qt_cache OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rr_qt_prefix_status ERROR_QUIET)
  if(rr_qt_prefix_status EQUAL 0 AND EXISTS "${rr_qt_cache}/.complete")
    set(RR_QT_WINDOWS "${rr_qt_cache}")
  endif()
endif()
if(RR_QT_WINDOWS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${RR_QT_WINDOWS})
  list(APPEND CMAKE_PREFIX_PATH ${RR_QT_WINDOWS})
  # Qt's build-time tools (moc, rcc, uic) are the host's, of the same version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# Tests of the build run its programs under Wine.
find_program(RR_WINE wine)
if(RR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RR_WINE})
endif()

# GCC 12 optimising std::string's inlined copies reports overlaps that cannot happen
# (GCC bug 105651); a false alarm must not fail a build with warnings as errors.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
