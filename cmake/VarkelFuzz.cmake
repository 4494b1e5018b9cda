# SPDX-License-Identifier: GPL-2.0-or-later
# libFuzzer targets (clang, VARKEL_FUZZ builds). Every target lands in
# <build>/fuzzers/, where `make fuzz` / `make test` find and run them; a seed
# corpus may sit in tests/fuzz/corpus/<name>/ (name with or without the
# "fuzz_" prefix).
#   varkel_add_fuzzer(fuzz_name source... [LIBS lib...])
function(varkel_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()
