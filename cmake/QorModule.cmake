# The warnings every library of the project compiles with.
set(QOR_LIBRARY_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# qor_module(NAME DIR [DEPS ...]): a static library of every .c/.cpp file under DIR,
# with the project root on the include path so headers are included as "dir/x.h".
# A folder without sources yet is an interface library.
function(qor_module name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${QOR_LIBRARY_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Test sources compile unoptimised: that builds fastest, and the libraries
# under test keep the shipped level (so do the typed-call tests,
# tests/CMakeLists.txt).
set(QOR_TEST_OPTIMISATION $<$<CONFIG:RelWithDebInfo>:-O0>)

# qor_test_pch_target(NAME [HEADERS header...] [FLAGS flag...]): precompiles the
# test framework and the standard headers of tests/test_pch.h (and the HEADERS
# after them) once, for every test program that takes it with
# qor_test_use_pch. Its flags are those programs' own (with FLAGS added), so
# the one header is valid in each of them.
function(qor_test_pch_target name)
  cmake_parse_arguments(PARSE_ARGV 1 _pch "" "" "HEADERS;FLAGS")
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
  # Compiled as the programs' own sources are: position-independent for an executable.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE)
  target_link_libraries(${name} PRIVATE qor_kernel GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${QOR_TEST_OPTIMISATION} ${_pch_FLAGS})
  foreach(_header ${PROJECT_SOURCE_DIR}/tests/test_pch.h ${_pch_HEADERS})
    target_precompile_headers(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${_header}>)
  endforeach()
endfunction()

# qor_test_use_pch(PCH_TARGET TARGET...): the C++ sources of the test programs
# compile over that precompiled header (their C sources over none; see
# qor_test_pch_skip_c).
function(qor_test_use_pch pch)
  foreach(_t ${ARGN})
    set_target_properties(${_t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${pch})
    set_property(GLOBAL APPEND PROPERTY QOR_TEST_PCH_USERS ${_t})
  endforeach()
endfunction()

# qor_test_pch_skip_c(): called once every test source is added.
function(qor_test_pch_skip_c)
  get_property(_users GLOBAL PROPERTY QOR_TEST_PCH_USERS)
  foreach(_t ${_users})
    get_target_property(_sources ${_t} SOURCES)
    get_target_property(_dir ${_t} SOURCE_DIR)
    list(FILTER _sources INCLUDE REGEX "\\.c$")
    if(_sources)
      set_source_files_properties(${_sources} DIRECTORY ${_dir} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# qor_test_unity(TARGET...): the test sources compile in batches of eight, which
# share the framework's template instantiations (tests/unity_single_files.txt
# lists those that cannot). A batch includes its sources, so their file-local
# fixtures would warn as a header's do.
function(qor_test_unity)
  foreach(_t ${ARGN})
    set_target_properties(${_t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${_t} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
  endforeach()
endfunction()

# qor_test(NAME DIR LIBS...): one GoogleTest executable of every *_test.cpp in DIR.
function(qor_test name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${QOR_TEST_OPTIMISATION})
  qor_test_use_pch(qor_test_pch ${name})
  qor_test_unity(${name})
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

# qor_tsan_test(NAME): NAME_tsan, the test program NAME compiled with
# ThreadSanitizer over the instrumented kernel (cmake/QorTsanKernel.cmake); its
# tests are named "tsan:" and labelled NAME_tsan.
function(qor_tsan_test name)
  get_target_property(_sources ${name} SOURCES)
  add_executable(${name}_tsan EXCLUDE_FROM_ALL ${_sources})
  target_link_libraries(${name}_tsan PRIVATE qor_core_tsan qor_timing_tsan qor_juce_tsan qor_kernel GTest::gtest
                                             GTest::gtest_main GTest::gmock)
  target_include_directories(${name}_tsan PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name}_tsan PRIVATE ${QOR_TEST_OPTIMISATION} ${QOR_TSAN_FLAGS})
  target_link_options(${name}_tsan PRIVATE ${QOR_TSAN_FLAGS})
  qor_test_use_pch(qor_test_tsan_pch ${name}_tsan)
  qor_test_unity(${name}_tsan)
  add_dependencies(${name}_tsan QorAPI)
  gtest_discover_tests(${name}_tsan DISCOVERY_TIMEOUT 60 TEST_PREFIX "tsan:" PROPERTIES LABELS ${name}_tsan
                       ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan_suppressions.txt")
endfunction()
