# HTML page reading: the template's built-in rules and the users' site rule files.
add_executable(sites_tests
  ${CMAKE_CURRENT_LIST_DIR}/family_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/html_document_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_rule_file_test.cpp
)
target_link_libraries(sites_tests PRIVATE engine GTest::gtest_main Threads::Threads)
# The example rule file shipped with the program must stay valid.
target_compile_definitions(sites_tests PRIVATE
  CUIJIAN_EXAMPLE_RULES="${PROJECT_SOURCE_DIR}/sites/example.toml")
gtest_discover_tests(sites_tests)
