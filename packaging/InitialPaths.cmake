# The files and folders the daemon expects to find, in one list for the install
# (InitialFiles.cmake) and the Debian package's postinst (written from
# debian/postinst.in): each switch file holds "0" when created, and is never
# overwritten. @WORKDIR@ stands for the daemon's working directory.
set(DLP_SWITCH_FILES
  /opt/vudiv-control/usb_check_status
  /opt/burn-control/burn_switch_status
  /opt/print-control/printer_switch_status
  /opt/watermark-control/watermark_status)
set(DLP_INITIAL_DIRS /opt/print-control/pipes /opt/vudiv-control/locales @WORKDIR@/logs)
