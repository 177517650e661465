/*
 * Writes a readable listing of the loaded plugins to a C stream. PrintPluginList walks the set in
 * loading order and hands each record to PrintPlugin, which sends the info texts through PrintText
 * and then walks the command and constant tables. It reads the pointers the loader stored, so the
 * plugins must still be loaded.
 */
#include "linux/plugin_loading/plugin_listing.h"

namespace host {
namespace {

// A text as a quoted C string; a pointer InitPlugin never wrote, or null,
// is named instead of read.
void PrintText(std::FILE* out, const char* label, CONST_STRPTR text) {
  std::fprintf(out, "  %s ", label);
  if (IsUnwrittenInfoText(text)) {
    std::fputs("(not set by InitPlugin)\n", out);
    return;
  }
  if (text == nullptr) {
    std::fputs("(null)\n", out);
    return;
  }
  std::fputc('"', out);
  // Read as unsigned, since a signed char would make bytes from 0x80 up negative and so escape
  // them; UTF-8 text passes through unchanged, while a newline becomes \x0A.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    if (*c == '"' || *c == '\\') {
      std::fprintf(out, "\\%c", *c);
    } else if (*c < 0x20 || *c == 0x7F) {
      std::fprintf(out, "\\x%02X", *c);
    } else {
      std::fputc(*c, out);
    }
  }
  std::fputs("\"\n", out);
}

void PrintPlugin(std::FILE* out, const LoadedPlugin& plugin) {
  const PluginInfo& info = plugin.info;
  std::fprintf(out, "plugin %s\n", plugin.file.c_str());
  PrintText(out, "name", info.Name);
  std::fprintf(out, "  version %u.%u\n", static_cast<unsigned>(info.Version),
               static_cast<unsigned>(info.Revision));
  PrintText(out, "date", info.Date);
  PrintText(out, "description", info.Description);
  PrintText(out, "author", info.Author);
  if (plugin.commands != nullptr) {
    // The table carries no count: an entry with a null Name ends it.
    for (const CommandEntry* entry = plugin.commands; entry->Name != nullptr; ++entry) {
      std::fprintf(out, "  command %s.%s\n", plugin.base_table, entry->Name);
    }
  }
  if (plugin.constants != nullptr) {
    for (const ConstantEntry* constant = plugin.constants; constant->Name != nullptr; ++constant) {
      std::fprintf(out, "  constant %s = %.14g\n", constant->Name, constant->Value);
    }
  }
}

}  // namespace

void PrintPluginList(std::FILE* out, const PluginSet& plugins) {
  if (plugins.Plugins().empty()) std::fputs("no plugins loaded\n", out);
  for (const auto& plugin : plugins.Plugins()) PrintPlugin(out, *plugin);
}

}  // namespace host
