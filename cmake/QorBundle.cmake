# qor_bundle(NAME SOURCES src... [DESTINATION dir] [INFO file] [ALLOW_UNDEFINED]):
# an external bundle DESTINATION/NAME.qvo/ holding Contents/Info.json (from INFO)
# and Contents/Linux/NAME.so, built against the plug-in API framework's
# headers (include "QorAPI.h") and linked to the framework only. A function
# that neither the framework nor the C and C++ libraries define fails the link,
# unless ALLOW_UNDEFINED. The bundle finds the framework only as the image the
# application has loaded (no run path).
function(qor_bundle name)
  cmake_parse_arguments(PARSE_ARGV 1 _b "ALLOW_UNDEFINED" "DESTINATION;INFO" "SOURCES")
  if(NOT _b_DESTINATION)
    set(_b_DESTINATION ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(_contents ${_b_DESTINATION}/${name}.qvo/Contents)
  add_library(${name} MODULE ${_b_SOURCES})
  target_include_directories(${name} PRIVATE ${QOR_FRAMEWORK_HEADERS})
  target_compile_definitions(${name} PRIVATE QOR_BUNDLE=1)
  target_link_libraries(${name} PRIVATE QorAPI)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${_contents}/Linux
                        SKIP_BUILD_RPATH ON)
  # (Not in the fuzz build: clang leaves the address checker's run-time out of shared objects.)
  if(NOT _b_ALLOW_UNDEFINED AND NOT QOR_FUZZ AND NOT QOR_ASAN_UBSAN)
    target_link_options(${name} PRIVATE "LINKER:--no-undefined")
  endif()
  if(_b_INFO)
    configure_file(${_b_INFO} ${_contents}/Info.json COPYONLY)
  endif()
endfunction()
