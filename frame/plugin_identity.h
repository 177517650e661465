// The texts and numbers by which the plugin names itself. The version,
// revision and date agree with the file's version text.
#ifndef FRAME_PLUGIN_IDENTITY_H
#define FRAME_PLUGIN_IDENTITY_H

#define PRINTER_BASE_TABLE_NAME "printer"
#define PRINTER_VERSION 1
#define PRINTER_REVISION 0
#define PRINTER_DATE "12.02.22"
#define PRINTER_AUTHOR "The printer developers"
#define PRINTER_DESCRIPTION "Print pictures "
#define PRINTER_ERROR_TEXT "No Printer!"

#endif
