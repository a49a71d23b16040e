# Run by `cmake --install`: the switch files, the settings file and the folders the
# daemon expects, under DESTDIR. A switch file is created holding "0" only when missing, so that an installed
# switch keeps its value across installs. Set before: DLP_PACKAGING (source folder),
# DLP_WORKDIR.
set(root "$ENV{DESTDIR}")
if(NOT "$ENV{DLP_WORKDIR}" STREQUAL "")
  set(DLP_WORKDIR "$ENV{DLP_WORKDIR}")
endif()
include("${DLP_PACKAGING}/InitialPaths.cmake")

foreach(f ${DLP_SWITCH_FILES})
  if(EXISTS "${root}${f}")
    message(STATUS "Keeping: ${root}${f}")
  else()
    message(STATUS "Installing: ${root}${f}")
    file(WRITE "${root}${f}" "0")
  endif()
endforeach()

# The settings file, every setting commented out, only where there is none: the
# administrator's settings are never overwritten.
set(conf /etc/dlp-transcontrol/dlp-transcontrol.conf)
if(EXISTS "${root}${conf}")
  message(STATUS "Keeping: ${root}${conf}")
else()
  message(STATUS "Installing: ${root}${conf}")
  file(COPY "${DLP_PACKAGING}/dlp-transcontrol.conf" DESTINATION "${root}/etc/dlp-transcontrol"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

string(REPLACE "@WORKDIR@" "${DLP_WORKDIR}" dirs "${DLP_INITIAL_DIRS}")
foreach(d ${dirs})
  if(IS_DIRECTORY "${root}${d}")
    message(STATUS "Up-to-date: ${root}${d}")
  else()
    message(STATUS "Installing: ${root}${d}")
    file(MAKE_DIRECTORY "${root}${d}")
  endif()
endforeach()
