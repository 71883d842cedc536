# qor_module(NAME DIR [DEPS ...]): a static library of every .c/.cpp file under DIR,
# with the project root on the include path so headers are included as "dir/x.h".
# A folder without sources yet is an interface library.
function(qor_module name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# qor_test(NAME DIR LIBS...): one GoogleTest executable of every *_test.cpp in DIR.
function(qor_test name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test sources compile at -O1, up to a quarter faster than -O2; the libraries
  # under test keep the shipped level, and so do the typed-call tests
  # (tests/CMakeLists.txt).
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  # Test bundles reach the kernel through the framework, bound at start.
  add_dependencies(${name} QorAPI)
  set(_env "")
  if(QOR_ASAN_UBSAN OR QOR_FUZZ)
    set(_env ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_suppressions.txt")
  elseif(QOR_TSAN)
    set(_env ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan_suppressions.txt")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name} ${_env})
endfunction()
