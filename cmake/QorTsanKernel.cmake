# The kernel's test programs under ThreadSanitizer inside the normal tree
# (QOR_TSAN_KERNEL): the kernel's libraries, the toolkit (whose threads the
# kernel's clocks and run loops use) and the test sources compiled again with
# the checker, linked over the normal tree's higher floors, so that no second
# tree of every library is built. lld takes each such symbol from the
# instrumented copy, listed first. The copies are built only when named
# (scripts/test.sh does on small machines).
option(QOR_TSAN_KERNEL "Also build the kernel's test programs with ThreadSanitizer" OFF)
set(QOR_TSAN_FLAGS -fsanitize=thread)
if(QOR_TSAN_KERNEL)
  # The imported libraries the kernel links, seen from the top folder.
  find_package(Threads REQUIRED)
  find_package(EXPAT REQUIRED)
  qor_juce_library(qor_juce_tsan EXCLUDE_FROM_ALL)
  target_compile_options(qor_juce_tsan PRIVATE ${QOR_TSAN_FLAGS})
endif()

# qor_tsan_library(NAME): NAME_tsan, the library compiled with the checker.
function(qor_tsan_library name)
  get_target_property(_sources ${name} SOURCES)
  list(FILTER _sources EXCLUDE REGEX "\\.inc$")
  add_library(${name}_tsan STATIC EXCLUDE_FROM_ALL ${_sources})
  foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_INCLUDE_DIRECTORIES
                    INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(_value ${name} ${_property})
    if(_value)
      set_target_properties(${name}_tsan PROPERTIES ${_property} "${_value}")
    endif()
  endforeach()
  get_target_property(_links ${name} LINK_LIBRARIES)
  if(_links)
    list(TRANSFORM _links REPLACE "^(qor_core|qor_timing|qor_juce)$" "\\1_tsan")
    target_link_libraries(${name}_tsan PUBLIC ${_links})
  endif()
  target_compile_options(${name}_tsan PRIVATE ${QOR_TSAN_FLAGS})
  # Generated tables the sources include are made by the library's own rules.
  add_dependencies(${name}_tsan ${name})
endfunction()
