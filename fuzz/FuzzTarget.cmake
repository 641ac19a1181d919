# tvar_add_fuzz_target(NAME name SOURCES a.cpp ... [LIBS lib ...] CORPUS dir)
# With clang: a libFuzzer program (-fsanitize=fuzzer); run it on the corpus to fuzz, e.g.
#   build/default/fuzz/scenario/scenario_fuzz fuzz/corpus/scenario
# With other compilers: the same target with ReplayMain.cpp, a program that feeds every file
# of the corpus to the target once. Either way CTest replays the corpus (label unit).
# Fuzz parts include this file from their folder's CMakeLists.txt.
include_guard(GLOBAL)
# Cached, so that every part sees it whichever part includes this file first.
set(TVAR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "fuzz/ folder")

function(tvar_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} tvar_warnings)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} -runs=0 ${F_CORPUS})
  else()
    target_sources(${F_NAME} PRIVATE ${TVAR_FUZZ_DIR}/ReplayMain.cpp)
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} ${F_CORPUS})
  endif()
  set_tests_properties(${F_NAME}_replay PROPERTIES LABELS unit TIMEOUT 300)
endfunction()
