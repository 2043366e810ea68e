# Page charset detection and the GB18030, Big5 and UTF-8 decoders, checked against glibc's iconv.
add_executable(charset_tests
  ${CMAKE_CURRENT_LIST_DIR}/big5_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gb18030_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_charset_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utf8_test.cpp
)
target_link_libraries(charset_tests PRIVATE engine GTest::gtest_main)
gtest_discover_tests(charset_tests DISCOVERY_TIMEOUT 30)
# The code page 936 reference header (shared with fetch_tests) wants to know where the table is.
target_compile_definitions(charset_tests PRIVATE
  CUIJIAN_CP936_TABLE="${PROJECT_SOURCE_DIR}/engine/charset/data/CP936.TXT")
