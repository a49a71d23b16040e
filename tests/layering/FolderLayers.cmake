# The library's folders depend in one direction: a file may include headers of its
# own folder and of folders on lower layers only. The front door (the files at the
# library's top) may include any. Run as: cmake -DSRC=<src/doctotext> -P FolderLayers.cmake
set(layers
  "ctrlledprint         0"
  "extractor_interface  1"
  "engines              1"
  "charset              2"
  "fileidentify         2"
  "keywords             2"
  "tasktransfer         2"
  "compressextractor    3"
  "docextractor         4"
  "imageextractor       4")
foreach(entry ${layers})
  string(REGEX REPLACE " +" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 rank)
  set(rank_${folder} ${rank})
  list(APPEND folders ${folder})
endforeach()

file(GLOB top RELATIVE ${SRC} LIST_DIRECTORIES true ${SRC}/*)
set(faults "")
foreach(folder ${top})
  if(NOT IS_DIRECTORY ${SRC}/${folder})
    continue()
  endif()
  if(NOT DEFINED rank_${folder})
    string(APPEND faults "folder ${folder} has no layer\n")
    continue()
  endif()
  file(GLOB_RECURSE sources ${SRC}/${folder}/*.hpp ${SRC}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^#include \"doctotext/[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"doctotext/([a-z_]+)/.*" "\\1" used "${line}")
      if(used STREQUAL folder)
        continue()
      endif()
      if(NOT DEFINED rank_${used} OR NOT rank_${used} LESS rank_${folder})
        file(RELATIVE_PATH rel ${SRC} ${source})
        string(APPEND faults "${rel}: ${line} (a layer not below ${folder})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes against the folder layers:\n${faults}")
endif()
