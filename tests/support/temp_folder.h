// A fresh folder of the test's own, removed with everything in it when the
// object goes. Files are handed to tools by their path in it.
#ifndef TESTS_SUPPORT_TEMP_FOLDER_H
#define TESTS_SUPPORT_TEMP_FOLDER_H

#include <string>

namespace test_support {

// The bytes of the file at `path` (empty when missing).
std::string ReadFile(const std::string& path);

class TempFolder {
 public:
  TempFolder();  // aborts when no folder can be made
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  TempFolder(TempFolder&& other) noexcept;  // the folder is then `other`'s no more

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // Writes `bytes` to the file `name` in the folder; its path, or empty.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The bytes of the file `name` in the folder (empty when missing).
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace test_support

#endif
