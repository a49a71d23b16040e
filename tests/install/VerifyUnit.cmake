# cmake -DTEMPLATE=<unit template> -DPROGRAM_DIR=<folder of dlp-transcontrol>
#       -DOUT=<scratch folder> -P VerifyUnit.cmake
# Writes the systemd unit as the install does, with the built program in place of the
# installed one, and has systemd check it.
find_program(ANALYZE systemd-analyze)
if(NOT ANALYZE)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "systemd-analyze is not installed (bash scripts/install-deps.sh)")
  endif()
  message("SKIP: systemd-analyze is not installed")
  return()
endif()
set(DLP_SBINDIR "${PROGRAM_DIR}")
set(DLP_WORKDIR /var/lib/dlp-transcontrol)
get_filename_component(name "${TEMPLATE}" NAME_WLE)
file(REMOVE_RECURSE "${OUT}")
configure_file("${TEMPLATE}" "${OUT}/${name}" @ONLY)
execute_process(COMMAND ${ANALYZE} verify "${OUT}/${name}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify ${name}:\n${out}")
endif()
