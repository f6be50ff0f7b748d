# Test programs: GoogleTest built from Debian's source package with the cross compiler,
# each program run under Wine in a private prefix of the build tree (scripts/wine-run.sh).

set(ZYL_WINE_RUN ${ZYL_ROOT}/scripts/wine-run.sh)

macro(zyl_enable_gtest)
  if(NOT TARGET gtest)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
endmacro()

# zyl_add_gtest(<name> SOURCES <files...> LIBS <libs...> [TIMEOUT <s>] [LABELS <l...>])
# Builds one test program with the shared test main (error handler, guard-word check
# after every test) and registers it with CTest, run under Wine.
function(zyl_add_gtest name)
  cmake_parse_arguments(ZT "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  zyl_enable_gtest()
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE zyl_testmain ${ZT_LIBS} gtest)
  target_precompile_headers(${name} REUSE_FROM zyl_testmain)
  # The time after which a test counts as hung, not a time it should take: on a busy machine
  # (load average 40 to 60 on 8 cores) a program of a few seconds takes several minutes,
  # its Wine session's start-up alone most of one.
  if(NOT ZT_TIMEOUT)
    set(ZT_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${ZYL_WINE_RUN} ${name} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ZT_TIMEOUT} LABELS "${ZT_LABELS}")
endfunction()

# zyl_add_wine_test(<name> COMMAND <exe> [args...]): a plain program run under Wine.
function(zyl_add_wine_test name)
  cmake_parse_arguments(ZW "" "TIMEOUT" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND ${ZYL_WINE_RUN} ${name} ${ZW_COMMAND})
  if(ZW_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ZW_TIMEOUT})
  endif()
endfunction()
