// Start-up and shut-down as the host drives them.
#include "frame/entry_points.h"
#include "frame/plugin_identity.h"
#include "frame/plugin_state.h"
#include "platform/cairo_library.h"
#include "platform/exec_calls.h"
#include "platform/exec_location.h"

namespace {

const char InfoName[] = PRINTER_BASE_TABLE_NAME;
const char InfoSecondName[] = PRINTER_BASE_TABLE_NAME;
const char InfoAuthor[] = PRINTER_AUTHOR;
const char InfoDescription[] = PRINTER_DESCRIPTION;
const char InfoExtraText[] = "";
const char InfoDate[] = PRINTER_DATE;
const char ErrorText[] = PRINTER_ERROR_TEXT;

// Opened for the system's sake: none of their functions is called. The
// oldest version of each that will do.
const char DosLibraryName[] = "dos.library";
constexpr ULONG DosMinimumVersion = 39;
const char UtilityLibraryName[] = "utility.library";
constexpr ULONG UtilityMinimumVersion = 0;  // any
const char LocaleLibraryName[] = "locale.library";
constexpr ULONG LocaleMinimumVersion = 0;  // any

// A missing library leaves its base null and does not stop the later ones.
// A missing cairo.library does not fail the start: each print then fails.
LONG OpenLibraries() {
  SysBase = ReadAbsExecBase();
  DOSBase = OpenLibrary(DosLibraryName, DosMinimumVersion);
  UtilityBase = OpenLibrary(UtilityLibraryName, UtilityMinimumVersion);
  LocaleBase = OpenLibrary(LocaleLibraryName, LocaleMinimumVersion);
  CairoBase = reinterpret_cast<CairoLibrary*>(
      OpenLibrary(CAIRO_LIBRARY_NAME, CAIRO_LIBRARY_MINIMUM_VERSION));
  return 1;
}

// In the order of opening, as the system expects of this plugin.
void CloseLibraries() {
  if (DOSBase != nullptr) CloseLibrary(DOSBase);
  if (UtilityBase != nullptr) CloseLibrary(UtilityBase);
  if (LocaleBase != nullptr) CloseLibrary(LocaleBase);
  if (CairoBase != nullptr) CloseLibrary(&CairoBase->cl_Library);
}

void FillPluginInfo(PluginInfo* info) {
  info->InfoWord = PLUGIN_INFO_WORD;
  info->Version = PRINTER_VERSION;
  info->Revision = PRINTER_REVISION;
  info->SecondVersion = PLUGIN_INFO_SECOND_VERSION;
  info->SecondRevision = PLUGIN_INFO_SECOND_REVISION;
  info->Name = InfoName;
  info->SecondName = InfoSecondName;
  info->Author = InfoAuthor;
  info->Description = InfoDescription;
  info->SecondAuthor = InfoAuthor;
  info->ExtraText = InfoExtraText;
  info->Date = InfoDate;
  info->Reserved1 = 0;
  info->Reserved2 = 0;
}

}  // namespace

extern "C" LONG InitPlugin(PluginInfo* info, const HostServices* services) {
  if (OpenLibraries() == 0) return 0;
  FillPluginInfo(info);
  if (services == nullptr) return 1;
  KeptHostServices = services;
  RegisterErrorTextFunction register_error_text = HostServiceEntry<RegisterErrorTextFunction>(
      services->GeneralServices, GENERAL_REGISTER_ERROR_TEXT);
  PrinterErrorCode = register_error_text(ErrorText);
  return 1;
}

extern "C" void ClosePlugin(void) {
  CloseLibraries();
}

extern "C" LONG InitLibrary(void) {
  return 0;
}

extern "C" void FreeLibrary(void) {}
