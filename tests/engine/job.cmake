# Book file and download job suite.

# Temporary folders and file reading, shared with the front-end suite.
add_library(job_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/temp_dir.cpp)
target_include_directories(job_test_support PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(job_tests
  ${CMAKE_CURRENT_LIST_DIR}/book_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_file_name_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/book_path_claim_test.cpp
)
target_link_libraries(job_tests PRIVATE engine job_test_support GTest::gtest_main)
target_compile_definitions(job_tests PRIVATE CUIJIAN_EXECUTABLE_SUFFIX="${CMAKE_EXECUTABLE_SUFFIX}")
# The platform's own book-file tests; the job's tests need the loopback test site.
if(WIN32)
  target_sources(job_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/book_file_windows_test.cpp)
else()
  target_sources(job_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/book_file_posix_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/download_book_test.cpp)
  target_link_libraries(job_tests PRIVATE test_support)
endif()
gtest_discover_tests(job_tests)
