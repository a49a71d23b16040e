# Run by `cmake --install`: the switch files and folders the daemon expects, under
# DESTDIR. A switch file is created holding "0" only when missing, so that an installed
# switch keeps its value across installs.
set(root "$ENV{DESTDIR}")
if(NOT "$ENV{DLP_WORKDIR}" STREQUAL "")
  set(DLP_WORKDIR "$ENV{DLP_WORKDIR}")
endif()

foreach(f /opt/vudiv-control/usb_check_status /opt/burn-control/burn_switch_status
          /opt/print-control/printer_switch_status /opt/watermark-control/watermark_status)
  if(EXISTS "${root}${f}")
    message(STATUS "Keeping: ${root}${f}")
  else()
    message(STATUS "Installing: ${root}${f}")
    file(WRITE "${root}${f}" "0")
  endif()
endforeach()

foreach(d /opt/print-control/pipes /opt/vudiv-control/locales "${DLP_WORKDIR}/logs")
  if(IS_DIRECTORY "${root}${d}")
    message(STATUS "Up-to-date: ${root}${d}")
  else()
    message(STATUS "Installing: ${root}${d}")
    file(MAKE_DIRECTORY "${root}${d}")
  endif()
endforeach()
