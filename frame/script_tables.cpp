// The tables from which the host publishes the plugin to scripts: the base
// table "printer", its commands and its constants.
#include "frame/entry_points.h"
#include "frame/plugin_identity.h"
#include "printing/print_command.h"

namespace {

const char BaseTableName[] = PRINTER_BASE_TABLE_NAME;

const CommandEntry CommandTable[] = {
    {"Print", &PrintCommand},
    {nullptr, nullptr},
};

alignas(8) const ConstantEntry ConstantsTable[] = {
    {"IMGFMT_PRINTER", 0, 5501.0},
    {nullptr, 0, 0.0},
};

}  // namespace

extern "C" CONST_STRPTR GetBaseTable(void) {
  return BaseTableName;
}
extern "C" const CommandEntry* GetCommands(void) {
  return CommandTable;
}
extern "C" const ConstantEntry* GetConstants(void) {
  return ConstantsTable;
}
