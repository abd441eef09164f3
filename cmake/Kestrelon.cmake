# kestrelon_library(name folder [ONLY stems... | EXCLUDE stems...] DEPS deps...): a static library of the
# .cpp files in src/<folder>, all of them or only (or all but) the files named by their stems. Sources are
# globbed so that adding a file needs no edit here.
function(kestrelon_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "" "ONLY;EXCLUDE;DEPS")
  file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
                                   ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(_arg_ONLY)
    list(JOIN _arg_ONLY "|" _stems)
    list(FILTER _src INCLUDE REGEX "/(${_stems})\\.(cpp|h)$")
  elseif(_arg_EXCLUDE)
    list(JOIN _arg_EXCLUDE "|" _stems)
    list(FILTER _src EXCLUDE REGEX "/(${_stems})\\.(cpp|h)$")
  endif()
  add_library(${name} STATIC ${_src} ${_qrc})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${_arg_DEPS})
endfunction()

# kestrelon_test(name folder libs...): one GoogleTest executable of every *_test.cpp in tests/<folder>.
function(kestrelon_test name folder)
  file(GLOB _src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp
                                   ${PROJECT_SOURCE_DIR}/tests/${folder}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/${folder})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    KESTRELON_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/${folder}/data"
    KESTRELON_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  # Windows the tests construct keep their settings under the build folder, not in the user's own.
  # Leaks are reported (what the system libraries keep until exit is suppressed in tests/lsan.supp).
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp print_suppressions=0;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config/${name}"
    TIMEOUT 900)
endfunction()
