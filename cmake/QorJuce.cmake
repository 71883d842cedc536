# The JUCE modules, compiled once into one static library that every target links.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

# Plug-in hosting: VST3 and LV2 (both SDKs ship with the modules). Only the
# plug-in host includes juce_audio_processors; it takes the same switches.
set(QOR_PLUGINHOST_DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QOR_CODECS REQUIRED IMPORTED_TARGET GLOBAL flac vorbisenc vorbisfile vorbis ogg)

# qor_juce_library(NAME [EXCLUDE_FROM_ALL]): the modules as one static library.
function(qor_juce_library name)
  add_library(${name} STATIC ${ARGN})
  _juce_initialise_target(${name} VERSION ${PROJECT_VERSION})
  target_link_libraries(${name}
    PRIVATE
      juce::juce_core
      juce::juce_events
      juce::juce_data_structures
      juce::juce_cryptography
      juce::juce_graphics
      juce::juce_gui_basics
      juce::juce_gui_extra
      juce::juce_audio_basics
      juce::juce_audio_devices
      juce::juce_audio_formats
      juce::juce_audio_processors
    PUBLIC
      juce::juce_recommended_config_flags)
  target_compile_definitions(${name}
    PUBLIC
      JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
      JUCE_STANDALONE_APPLICATION=1
      JUCE_MODAL_LOOPS_PERMITTED=1
      JUCE_USE_CURL=0
      JUCE_WEB_BROWSER=0
      JUCE_DISPLAY_SPLASH_SCREEN=0
      JUCE_REPORT_APP_USAGE=0
    INTERFACE
      $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  # Audio devices: ALSA and JACK (libjack is loaded at run time). Private, so the
  # other targets' flags do not change.
  target_compile_definitions(${name} PRIVATE JUCE_ALSA=1 JUCE_JACK=1)
  target_compile_definitions(${name} PRIVATE ${QOR_PLUGINHOST_DEFINITIONS})
  # The system's FLAC and Ogg Vorbis libraries under the toolkit's codecs.
  target_link_libraries(${name} PUBLIC PkgConfig::QOR_CODECS)
  # The toolkit's headers are not ours either: included as system headers, they
  # raise no warning in the project's files.
  target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  # JUCE's own sources are not ours to warn about, nor to batch: each module
  # source is already one large unit.
  target_compile_options(${name} PRIVATE -w)
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
endfunction()
qor_juce_library(qor_juce)

# qor_toolkit_pch(TARGET...): the toolkit's GUI header, most of a view file's
# compile time, precompiled once for every library that draws (the libraries
# share compile flags, so one precompiled header serves them all).
function(qor_toolkit_pch)
  if(NOT TARGET qor_toolkit_pch_libs)
    add_library(qor_toolkit_pch_libs OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
    target_link_libraries(qor_toolkit_pch_libs PRIVATE qor_juce)
    target_compile_options(qor_toolkit_pch_libs PRIVATE ${QOR_LIBRARY_WARNINGS})
    target_precompile_headers(qor_toolkit_pch_libs PRIVATE
                              $<$<COMPILE_LANGUAGE:CXX>:<juce_gui_basics/juce_gui_basics.h$<ANGLE-R>>)
  endif()
  foreach(_t ${ARGN})
    set_target_properties(${_t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM qor_toolkit_pch_libs)
  endforeach()
endfunction()
