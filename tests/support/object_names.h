// Stable names for the objects a recorder sees: "R1" for the first request,
// "pdf2" for the second PDF surface, so that recorded calls read the same on
// every run whatever the addresses.
#ifndef TESTS_SUPPORT_OBJECT_NAMES_H
#define TESTS_SUPPORT_OBJECT_NAMES_H

#include <map>
#include <string>

namespace test_support {

class ObjectNames {
 public:
  // Names `object` as the next of `kind` ("R" -> "R1", "R2", ...). An address
  // used again after its object was freed gets the new name.
  std::string Name(const void* object, const std::string& kind);

  // Names `object` with exactly `name`.
  void NameAs(const void* object, const std::string& name);

  // The name given to `object`, "null" for null, or "?<address>" when unknown.
  std::string Of(const void* object) const;

  // The object named `name`, or null.
  const void* Object(const std::string& name) const;

 private:
  std::map<const void*, std::string> names_;
  std::map<std::string, const void*> objects_;
  std::map<std::string, int> counts_;
};

}  // namespace test_support

#endif
