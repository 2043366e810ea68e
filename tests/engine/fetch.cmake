# Page fetch and decode suite.
add_executable(fetch_tests
  ${CMAKE_CURRENT_LIST_DIR}/code_page_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cp936_tables_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fetch_refusal_test.cpp
)
target_link_libraries(fetch_tests PRIVATE engine GTest::gtest_main)
# The platform's own code page 936 converter is the second reference of the code page tests.
if(WIN32)
  target_sources(fetch_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/system_cp936_windows.cpp)
else()
  target_sources(fetch_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/canned_server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/curl_global_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fetch_page_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_cp936_iconv.cpp)
  target_link_libraries(fetch_tests PRIVATE test_support)
endif()
# The vendor table is the reference of the code page tests.
target_compile_definitions(fetch_tests PRIVATE
  CUIJIAN_CP936_TABLE="${PROJECT_SOURCE_DIR}/engine/charset/data/CP936.TXT")
gtest_discover_tests(fetch_tests DISCOVERY_TIMEOUT 30)

# URL parsing, resolution and wire form.
add_executable(url_tests ${CMAKE_CURRENT_LIST_DIR}/url_test.cpp)
target_link_libraries(url_tests PRIVATE engine GTest::gtest_main)
# Whether the platform's IDNA converter maps ß to "ss" (IDNA2003, Windows) or keeps it.
target_compile_definitions(url_tests PRIVATE CUIJIAN_IDNA_MAPS_SHARP_S=$<BOOL:${WIN32}>)
gtest_discover_tests(url_tests)
