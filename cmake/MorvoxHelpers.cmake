# morvox_add_tests(<name> SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
function(morvox_add_tests name)
  if(NOT MORVOX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MORVOX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 600)
endfunction()

# Sources of a folder without its tests.
function(morvox_glob_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(morvox_glob_tests out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# morvox_add_display_tests(<name> SOURCES ... LIBS ...): a GoogleTest executable that needs an X
# display, run by CTest as one test under `xvfb-run -a` (a private X server per run).
function(morvox_add_display_tests name)
  if(NOT MORVOX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_program(XVFB_RUN xvfb-run)
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${MORVOX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(XVFB_RUN)
    # -noreset: a server that resets once a test has closed the last connection refuses the next
    # test's connection for a moment.
    add_test(NAME ${name} COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24 -noreset" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}>)
  endif()
  # One X server at a time: `xvfb-run -a` picks its display number racily when several start at once.
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 RESOURCE_LOCK x_display)
endfunction()
