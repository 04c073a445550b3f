# Unity builds by folder: the sources of one folder of a target are compiled
# as one translation unit, so the headers they share (the JSON library, fmt,
# GoogleTest, the platform model) are parsed and their templates instantiated
# once per folder instead of once per file. Files that give the same
# file-local name to different things (register offsets of different devices,
# say) are named in EXCLUDE and compiled alone.
function(unity_build_by_folder target)
  cmake_parse_arguments(PARSE_ARGV 1 unity "" "" "EXCLUDE")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # g++ takes a source included in a unit for a header and warns of its
  # types that use file-local ones; each source is still a file of its own.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    if(path IN_LIST unity_EXCLUDE)
      continue()
    endif()
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH group ${PROJECT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${target}_${group}" group)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()
