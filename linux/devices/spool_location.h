// Where spool.device keeps the documents of a unit: <spool>/unit<N>/, with
// the spool root from KESTOVAR_SPOOL (default ./spool). The unit is the only
// part of the path that comes from a script, and it is a number.
//
// Others may be able to write the spool root. The root itself is the
// user's own setting and is followed like any path; below it nothing is:
// the unit folder is opened without following a symbolic link, and every
// file of the unit is reached from the open folders (the *at calls), so
// that a link put there cannot send a document or a number elsewhere.
#ifndef LINUX_DEVICES_SPOOL_LOCATION_H
#define LINUX_DEVICES_SPOOL_LOCATION_H

#include <string>

#include "platform/exec_types.h"

namespace devices {

// The spool root as an absolute path: KESTOVAR_SPOOL, or ./spool when it is
// unset or empty; a relative root is taken from the working directory.
// Empty when the working directory cannot be found.
std::string SpoolRoot();

// "unit0", "unit7", "unit-3": the unit read as a signed 32-bit number.
std::string UnitFolderName(ULONG unit);

// `name` in the folder `root`, as messages show it ("/unit0" in "/").
std::string PathInRoot(const std::string& root, const std::string& name);

// A unit folder and the spool root it is in, both held open.
class UnitFolder {
 public:
  UnitFolder() = default;
  UnitFolder(const UnitFolder&) = delete;
  UnitFolder& operator=(const UnitFolder&) = delete;
  UnitFolder(UnitFolder&& other) noexcept;
  UnitFolder& operator=(UnitFolder&& other) noexcept;
  ~UnitFolder();

  int Root() const { return root_; }
  int Folder() const { return folder_; }
  const std::string& Path() const { return path_; }  // for messages

  // Where the unit's last job number is kept, beside the folder, so that
  // emptying the folder does not make numbers repeat: ".unit0.last-job" in
  // the root, and its path for messages.
  std::string LastJobName() const { return "." + name_ + ".last-job"; }
  std::string LastJobPath() const;

 private:
  friend int OpenUnitFolder(const std::string& root, const std::string& name, UnitFolder* unit,
                            std::string* why);
  int root_ = -1;
  int folder_ = -1;
  std::string root_path_;
  std::string name_;
  std::string path_;
};

// Creates the root `root` (an absolute path) with any missing parents and
// the folder `name` in it (mode 0755), and opens both, the folder without
// following a symbolic link; checks that files can be made in it. 0, or
// the errno that says why not; `why` then holds a phrase of its own when
// the errno alone would not say it (a folder that is a symbolic link).
int OpenUnitFolder(const std::string& root, const std::string& name, UnitFolder* unit,
                   std::string* why);

}  // namespace devices

#endif
