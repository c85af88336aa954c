# Adds every direct subdirectory of DIR that has a CMakeLists.txt, so that a new
# area of the tree needs no edit of a shared list.
function(quv_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${child})
      add_subdirectory(${child} ${CMAKE_BINARY_DIR}/${rel})
    endif()
  endforeach()
endfunction()

# quv_add_gtest(NAME SOURCES src... [LIBS lib...] [LABELS label...] [TIMEOUT seconds])
# Builds one GoogleTest executable and registers its tests with CTest. Every
# test carries "unit" unless "integration" is given; "threads" marks tests that
# the ThreadSanitizer build runs too. With QUV_ONLY_LABEL set, only executables
# that carry that label are built.
function(quv_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(QUV_ONLY_LABEL AND NOT QUV_ONLY_LABEL IN_LIST ARG_LABELS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quv_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Test properties take one label here: a threaded test is "<kind>_threads",
  # which both "ctest -L unit" and "ctest -L threads" select.
  set(label unit)
  if(integration IN_LIST ARG_LABELS)
    set(label integration)
  endif()
  if(threads IN_LIST ARG_LABELS)
    set(label ${label}_threads)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT} DISCOVERY_TIMEOUT 60)
endfunction()
