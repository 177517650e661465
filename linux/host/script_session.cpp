#include "linux/host/script_session.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linux/devices/job_name.h"
#include "linux/host/job_module.h"
#include "linux/host/plugin_bindings.h"
#include "linux/picture/picture_module.h"
#include "linux/plugin_loading/plugin_listing.h"

// The lua_CFunctions below run under lua_pcall and may raise Lua errors:
// they hold no C++ objects with destructors. The C++ frames that do
// (RunSession) reach Lua only through lua_pcall.
namespace host {
namespace {

struct Session {
  PluginSet* plugins;
  const PublishedPlugin* published;
  size_t published_count;
  int argc;
  char** argv;
  const std::vector<std::string>* statements;  // from -e, run before the script
  int script_index;                            // 0: no script
  bool list;                                   // --list: no script, no statements
  int outcome;                                 // exit code chosen by RunScript
};

// Like the standalone interpreter's: ends the process without unwinding,
// but first lets every plugin shut down.
int Exit(lua_State* lua) {
  PluginSet* plugins = static_cast<PluginSet*>(lua_touserdata(lua, lua_upvalueindex(1)));
  int status = EXIT_SUCCESS;
  if (lua_isboolean(lua, 1)) {
    status = lua_toboolean(lua, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else {
    status = static_cast<int>(luaL_optinteger(lua, 1, EXIT_SUCCESS));
  }
  if (lua_toboolean(lua, 2)) lua_close(lua);
  plugins->ShutDown();
  std::exit(status);
}

void ReplaceExit(lua_State* lua, PluginSet* plugins) {
  lua_getglobal(lua, "os");
  lua_pushlightuserdata(lua, plugins);
  lua_pushcclosure(lua, &Exit, 1);
  lua_setfield(lua, -2, "exit");
  lua_pop(lua, 1);
}

// With statements alone, as lua sets it then: the host and its options at
// negative indices, nothing at 0.
void SetArgTable(lua_State* lua, const Session* session) {
  const int script = session->script_index > 0 ? session->script_index : session->argc;
  lua_createtable(lua, session->argc > script ? session->argc - script - 1 : 0, script + 1);
  for (int i = 0; i < session->argc; ++i) {
    lua_pushstring(lua, session->argv[i]);
    lua_rawseti(lua, -2, i - script);
  }
  lua_setglobal(lua, "arg");
}

// Print jobs carry the script's file name unless it names them, as lp names
// a job after its file; a script from standard input has none.
void OpenJobModuleForScript(lua_State* lua, const Session* session) {
  const char* script = session->script_index > 0 ? session->argv[session->script_index] : "-";
  const char* slash = std::strrchr(script, '/');
  const char* file = slash != nullptr ? slash + 1 : script;
  const bool unnamed = std::strcmp(script, "-") == 0 || *file == '\0';
  OpenJobModule(lua, unnamed ? devices::kDefaultJobName : file);
}

int Prepare(lua_State* lua) {
  const Session* session = static_cast<const Session*>(lua_touserdata(lua, 1));
  luaL_openlibs(lua);
  ReplaceExit(lua, session->plugins);
  OpenJobModuleForScript(lua, session);
#if defined(PRINTER_PICTURE_FILES)
  OpenPictureModule(lua);
#endif
  for (size_t i = 0; i < session->published_count; ++i) PublishPlugin(lua, &session->published[i]);
  if (!session->list) SetArgTable(lua, session);
  return 0;
}

// The error message with a traceback, as the standalone interpreter shows.
int MessageHandler(lua_State* lua) {
  const char* message = lua_tostring(lua, 1);
  if (message == nullptr) {
    if (luaL_callmeta(lua, 1, "__tostring") && lua_type(lua, -1) == LUA_TSTRING) return 1;
    message = lua_pushfstring(lua, "(error object is a %s value)", luaL_typename(lua, 1));
  }
  luaL_traceback(lua, lua, message, 1);
  return 1;
}

// The statements, then the script; the first that fails ends the run.
int RunScript(lua_State* lua) {
  Session* session = static_cast<Session*>(lua_touserdata(lua, 1));
  lua_pushcfunction(lua, &MessageHandler);
  const int handler = lua_gettop(lua);
  for (const std::string& statement : *session->statements) {
    if (luaL_loadbuffer(lua, statement.data(), statement.size(), "=(command line)") != LUA_OK ||
        lua_pcall(lua, 0, 0, handler) != LUA_OK) {
      session->outcome = kExitScriptError;
      return 1;
    }
  }
  if (session->script_index == 0) {
    session->outcome = kExitSuccess;
    return 0;
  }
  const char* script = session->argv[session->script_index];
  const int loaded = luaL_loadfile(lua, std::strcmp(script, "-") == 0 ? nullptr : script);
  if (loaded != LUA_OK) {
    session->outcome = loaded == LUA_ERRFILE ? kExitHostError : kExitScriptError;
    return 1;
  }
  const int count = session->argc - session->script_index - 1;
  luaL_checkstack(lua, count, "too many arguments to script");
  for (int i = 1; i <= count; ++i) lua_pushstring(lua, session->argv[session->script_index + i]);
  if (lua_pcall(lua, count, 0, handler) != LUA_OK) {
    session->outcome = kExitScriptError;
    return 1;
  }
  session->outcome = kExitSuccess;
  return 0;
}

// Runs `function` protected with `session`; false when it raised, with the
// message printed.
bool CallProtected(lua_State* lua, lua_CFunction function, Session* session) {
  lua_pushcfunction(lua, function);
  lua_pushlightuserdata(lua, session);
  const bool ok = lua_pcall(lua, 1, 1, 0) == LUA_OK;
  size_t length = 0;
  const char* message = lua_tolstring(lua, -1, &length);
  if (message != nullptr) {
    std::fputs("kestovar: ", stderr);
    std::fwrite(message, 1, length, stderr);
    std::fputc('\n', stderr);
  }
  lua_settop(lua, 0);
  return ok;
}

class LuaState {
 public:
  LuaState() : lua_(luaL_newstate()) {}
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;
  ~LuaState() {
    if (lua_ != nullptr) lua_close(lua_);
  }
  lua_State* get() const { return lua_; }

 private:
  lua_State* lua_;
};

}  // namespace

int RunSession(PluginSet* plugins, const CommandLine& line, int argc, char** argv) {
  std::vector<PublishedPlugin> published;
  for (const auto& plugin : plugins->Plugins()) {
    published.push_back(
        {plugin->file.c_str(), plugin->base_table, plugin->commands, plugin->constants});
  }
  Session session = {
      plugins,           published.data(), published.size(), argc, argv, &line.statements,
      line.script_index, line.list,        kExitScriptError};

  // Closed before the plugins shut down, so that nothing can call a command
  // of a plugin that is gone.
  LuaState state;
  lua_State* lua = state.get();
  if (lua == nullptr) {
    std::fputs("kestovar: cannot create a Lua state: not enough memory\n", stderr);
    return kExitHostError;
  }
  if (!CallProtected(lua, &Prepare, &session)) return kExitHostError;
  if (line.list) {
    PrintPluginList(stdout, *plugins);
    return kExitSuccess;
  }
  CallProtected(lua, &RunScript, &session);
  return session.outcome;
}

}  // namespace host
