# The layers of the code folders: which folders each one may use. Dependencies point one way
# (platform <- data <- frame <- subsystems <- the shell <- the program); no subsystem uses
# another, and only the shell (frame/shell) brings them together.
#
# Included from the top CMakeLists.txt, tp_check_layer_links() checks the link lines of the
# folders' targets when the build is configured. Run as a script,
#   cmake -DTREE=<checkout> -P cmake/layers.cmake
# it checks every #include "folder/..." of the code folders under TREE and fails, naming each
# include that crosses a layer the wrong way.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

set(TP_SUBSYSTEMS board messages calendar booking admin reports)
set(TP_PLATFORM platform/runtime platform/table platform/system platform/mail platform/window platform/report)
# Longer names first, so that a file of frame/shell is not taken for one of frame.
set(TP_FOLDERS ${TP_PLATFORM} resources data frame/shell frame ${TP_SUBSYSTEMS} app)

set(TP_MAY_USE_platform/runtime "")
set(TP_MAY_USE_platform/table platform/runtime)
set(TP_MAY_USE_platform/system platform/runtime)
set(TP_MAY_USE_platform/mail platform/runtime)
set(TP_MAY_USE_platform/window platform/runtime)
set(TP_MAY_USE_platform/report platform/runtime platform/table platform/system platform/window)
set(TP_MAY_USE_resources platform/runtime platform/window)
set(TP_MAY_USE_data platform/runtime platform/table)
set(TP_MAY_USE_frame ${TP_PLATFORM} resources data)
foreach(subsystem ${TP_SUBSYSTEMS})
  set(TP_MAY_USE_${subsystem} ${TP_PLATFORM} resources data frame)
endforeach()
set(TP_MAY_USE_frame/shell ${TP_PLATFORM} resources data frame ${TP_SUBSYSTEMS})
set(TP_MAY_USE_app ${TP_PLATFORM} resources data frame frame/shell)

# The folder a path inside the checkout ("frame/shell/commands.cpp") belongs to; empty when it
# is none of the code folders.
function(tp_folder_of path out)
  foreach(folder ${TP_FOLDERS})
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(${out} ${folder} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Fails the configuration when a folder's library target links the target of a folder that it
# may not use (the program's own targets only; Qt and the system libraries are not checked).
function(tp_check_layer_links)
  set(problems "")
  foreach(folder ${TP_FOLDERS})
    string(REPLACE "/" "_" target ${folder})
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(other ${TP_FOLDERS})
      string(REPLACE "/" "_" otherTarget ${other})
      if(NOT other STREQUAL folder AND otherTarget IN_LIST links AND NOT other IN_LIST TP_MAY_USE_${folder})
        string(APPEND problems "\n  ${target} links ${otherTarget}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Targets link folders of their own layer or above:${problems}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT TREE)
    message(FATAL_ERROR "usage: cmake -DTREE=<checkout> -P layers.cmake")
  endif()
  set(sources "")
  foreach(folder ${TP_FOLDERS})
    file(GLOB_RECURSE found RELATIVE ${TREE} ${TREE}/${folder}/*.h ${TREE}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  set(problems "")
  foreach(source ${sources})
    tp_folder_of(${source} folder)
    file(STRINGS ${TREE}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      tp_folder_of(${included} target)
      if(target AND NOT target STREQUAL folder AND NOT target IN_LIST TP_MAY_USE_${folder})
        string(APPEND problems "\n  ${source} includes ${included} (${folder} may not use ${target})")
      endif()
    endforeach()
  endforeach()
  list(LENGTH sources count)
  if(problems)
    message(FATAL_ERROR "Includes that cross the folders' layers:${problems}")
  endif()
  message(STATUS "${count} files, every include within its layer")
endif()
