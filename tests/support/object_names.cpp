/*
 * Keeps two maps, address to name and name to address, so that recorded pointers can be shown as
 * stable, readable names.
 */
#include "tests/support/object_names.h"

#include <cstdio>

namespace test_support {

std::string ObjectNames::Name(const void* object, const std::string& kind) {
  if (object == nullptr) return "null";
  // Each kind counts separately: two "a" objects and then a "b" become a1, a2 and b1.
  const std::string name = kind + std::to_string(++counts_[kind]);
  NameAs(object, name);
  return name;
}

void ObjectNames::NameAs(const void* object, const std::string& name) {
  // Naming an address again changes what Of answers, while Object still finds it by the earlier
  // name.
  names_[object] = name;
  objects_[name] = object;
}

std::string ObjectNames::Of(const void* object) const {
  if (object == nullptr) return "null";
  auto found = names_.find(object);
  if (found != names_.end()) return found->second;
  char text[32];
  std::snprintf(text, sizeof text, "?%p", object);
  return text;
}

const void* ObjectNames::Object(const std::string& name) const {
  auto found = objects_.find(name);
  return found == objects_.end() ? nullptr : found->second;
}

}  // namespace test_support
