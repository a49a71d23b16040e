# cmake -DBUILD=<build tree> -DSTAGE=<scratch folder> -DPOLICY_DIR=.. -DUNIT_DIR=.. -DSERVICE_DIR=..
#       -DWORKDIR=.. -DMAN_PAGES=<the installed manual pages, relative to STAGE>
#       -P CheckInstall.cmake
# Installs the build twice with DESTDIR=STAGE. Every artefact lands under STAGE, the
# absolute folders too, and nothing else does; the switch files are created holding "0"
# and the settings file as shipped; a switch or settings file changed between the
# installs keeps its content and a missing switch comes back.
function(install_into_stage)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DLP_WORKDIR DESTDIR=${STAGE}
            ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr/local
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${out}")
  endif()
endfunction()

function(expect_content path want)
  file(READ ${STAGE}/${path} got)
  if(NOT got STREQUAL want)
    message(SEND_ERROR "${path} holds \"${got}\", expected \"${want}\"")
  endif()
endfunction()

foreach(v POLICY_DIR UNIT_DIR SERVICE_DIR WORKDIR)
  string(REGEX REPLACE "^/" "" ${v} "${${v}}")
endforeach()
set(switches opt/vudiv-control/usb_check_status opt/burn-control/burn_switch_status
             opt/print-control/printer_switch_status opt/watermark-control/watermark_status)
set(expected usr/local/sbin/dlp-transcontrol usr/local/bin/dlp-extract usr/local/bin/dlpctl
             usr/local/lib/dlp-transcontrol/dlp-extract-worker
             opt/vudiv-d/bin/vudiv-tasktransfer usr/local/share/bash-completion/completions/dlpctl
             usr/local/lib/dlp-transcontrol/dlp-pdf.so usr/local/lib/dlp-transcontrol/dlp-ocr.so
             opt/vudiv-d/lib/dlp-transcontrol/dlp-pdf.so opt/vudiv-d/lib/dlp-transcontrol/dlp-ocr.so
             ${POLICY_DIR}/com.tarvo.dlp.TransControl.conf ${UNIT_DIR}/dlp-transcontrol.service
             ${SERVICE_DIR}/com.tarvo.dlp.TransControl.service ${switches} ${MAN_PAGES}
             etc/dlp-transcontrol/dlp-transcontrol.conf)

file(REMOVE_RECURSE ${STAGE})
install_into_stage()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(SEND_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()
foreach(d opt/print-control/pipes opt/vudiv-control/locales ${WORKDIR}/logs)
  if(NOT IS_DIRECTORY ${STAGE}/${d})
    message(SEND_ERROR "missing folder ${d}")
  endif()
endforeach()
foreach(f ${switches})
  expect_content(${f} "0")
endforeach()

# The unit and the activation file name the installed program and working directory.
file(READ ${STAGE}/${UNIT_DIR}/dlp-transcontrol.service unit)
file(READ ${STAGE}/${SERVICE_DIR}/com.tarvo.dlp.TransControl.service activation)
foreach(want "ExecStart=/usr/local/sbin/dlp-transcontrol -debug=false" "WorkingDirectory=/${WORKDIR}\n")
  string(FIND "${unit}" "${want}" at)
  if(at LESS 0)
    message(SEND_ERROR "the unit lacks \"${want}\":\n${unit}")
  endif()
endforeach()
string(FIND "${activation}" "Exec=/usr/local/sbin/dlp-transcontrol -debug=false" at)
if(at LESS 0)
  message(SEND_ERROR "the activation file names another program:\n${activation}")
endif()

file(READ ${CMAKE_CURRENT_LIST_DIR}/../../packaging/dlp-transcontrol.conf shipped)
expect_content(etc/dlp-transcontrol/dlp-transcontrol.conf "${shipped}")

file(WRITE ${STAGE}/opt/burn-control/burn_switch_status "1")
file(REMOVE ${STAGE}/opt/print-control/printer_switch_status)
file(WRITE ${STAGE}/etc/dlp-transcontrol/dlp-transcontrol.conf "[check]\nunreadable = \"block\"\n")
install_into_stage()
expect_content(opt/burn-control/burn_switch_status "1")
expect_content(opt/print-control/printer_switch_status "0")
expect_content(etc/dlp-transcontrol/dlp-transcontrol.conf "[check]\nunreadable = \"block\"\n")
