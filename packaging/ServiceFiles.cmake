# Run by `cmake --install`: the systemd unit and the bus activation file, written with
# the installed program's path (CMAKE_INSTALL_PREFIX as given to the install) and the
# working directory, under DESTDIR. Set before: DLP_PACKAGING (source folder),
# DLP_SYSTEMD_UNIT_DIR, DLP_DBUS_SERVICE_DIR, DLP_WORKDIR.
if(NOT "$ENV{DLP_WORKDIR}" STREQUAL "")
  set(DLP_WORKDIR "$ENV{DLP_WORKDIR}")
endif()
set(DLP_SBINDIR "${CMAKE_INSTALL_PREFIX}/sbin")
foreach(pair "systemd/dlp-transcontrol.service|${DLP_SYSTEMD_UNIT_DIR}"
             "dbus/com.tarvo.dlp.TransControl.service|${DLP_DBUS_SERVICE_DIR}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 template)
  list(GET pair 1 dir)
  get_filename_component(name "${template}" NAME)
  message(STATUS "Installing: $ENV{DESTDIR}${dir}/${name}")
  configure_file("${DLP_PACKAGING}/${template}.in" "$ENV{DESTDIR}${dir}/${name}" @ONLY)
endforeach()
