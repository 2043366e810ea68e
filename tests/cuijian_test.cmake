# cuijian_add_test_suite(NAME <name> SOURCES <file>... LIBRARIES <target>...
#                        [LABELS <label>...] [DEFINITIONS <definition>...]
#                        [DISCOVERY_TIMEOUT <seconds>] [PROPERTIES <name> <value>...]
#                        [SPLIT_LABEL <label> SPLIT_FILTER <gtest filter>
#                         [SPLIT_PROPERTIES <name> <value>...]])
#
# Builds the test program <name> from SOURCES, links LIBRARIES (name GTest::gtest_main there
# unless a source has its own main), and registers each of its tests with ctest. LABELS and
# PROPERTIES go to every test. With SPLIT_LABEL, the tests that SPLIT_FILTER matches are
# registered apart, labelled SPLIT_LABEL and given SPLIT_PROPERTIES, so that `ctest -L` or
# `ctest -LE` can pick them out or leave them out.
function(cuijian_add_test_suite)
  cmake_parse_arguments(PARSE_ARGV 0 SUITE ""
    "NAME;DISCOVERY_TIMEOUT;SPLIT_LABEL;SPLIT_FILTER"
    "SOURCES;LIBRARIES;LABELS;DEFINITIONS;PROPERTIES;SPLIT_PROPERTIES")
  if(NOT SUITE_NAME OR NOT SUITE_SOURCES)
    message(FATAL_ERROR "cuijian_add_test_suite needs NAME and SOURCES")
  endif()
  if(SUITE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cuijian_add_test_suite(${SUITE_NAME}): unknown ${SUITE_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT SUITE_DISCOVERY_TIMEOUT)
    set(SUITE_DISCOVERY_TIMEOUT 5)
  endif()

  add_executable(${SUITE_NAME} ${SUITE_SOURCES})
  target_link_libraries(${SUITE_NAME} PRIVATE ${SUITE_LIBRARIES})
  # GoogleTest's header, read once per suite instead of once per source: it takes longer to
  # compile than most test sources themselves. Not under ccache, which cannot cache such sources.
  if(NOT CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    target_precompile_headers(${SUITE_NAME} PRIVATE <gtest/gtest.h>)
  endif()
  if(SUITE_DEFINITIONS)
    target_compile_definitions(${SUITE_NAME} PRIVATE ${SUITE_DEFINITIONS})
  endif()

  set(properties ${SUITE_PROPERTIES})
  if(SUITE_LABELS)
    list(APPEND properties LABELS "${SUITE_LABELS}")
  endif()
  if(SUITE_SPLIT_LABEL)
    set(split_labels ${SUITE_LABELS} ${SUITE_SPLIT_LABEL})
    gtest_discover_tests(${SUITE_NAME}
      TEST_FILTER "-${SUITE_SPLIT_FILTER}"
      DISCOVERY_TIMEOUT ${SUITE_DISCOVERY_TIMEOUT}
      PROPERTIES ${properties})
    gtest_discover_tests(${SUITE_NAME}
      TEST_FILTER "${SUITE_SPLIT_FILTER}"
      DISCOVERY_TIMEOUT ${SUITE_DISCOVERY_TIMEOUT}
      PROPERTIES ${SUITE_PROPERTIES} LABELS "${split_labels}"
                 ${SUITE_SPLIT_PROPERTIES})
  elseif(properties)
    gtest_discover_tests(${SUITE_NAME}
      DISCOVERY_TIMEOUT ${SUITE_DISCOVERY_TIMEOUT}
      PROPERTIES ${properties})
  else()
    gtest_discover_tests(${SUITE_NAME} DISCOVERY_TIMEOUT ${SUITE_DISCOVERY_TIMEOUT})
  endif()
endfunction()
