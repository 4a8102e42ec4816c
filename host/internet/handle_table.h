// The layer's handles (HINTERNET): numbers of its own, never used twice in a
// process, so that a closed or made-up handle is refused, never followed.
// A handle opened on another (a URL on its session) is closed with it.
#pragma once

#include <memory>

#include "support/internet_api.h"

namespace qelinet {

class InternetObject {
 public:
  virtual ~InternetObject() = default;
};

// Null when the object is null or the parent is given but not open.
InternetHandle AddHandle(std::shared_ptr<InternetObject> object, InternetHandle parent = nullptr);
std::shared_ptr<InternetObject> FindObject(InternetHandle handle);
// False when the handle is not open.
bool CloseHandle(InternetHandle handle);

template <class T>
std::shared_ptr<T> FindHandle(InternetHandle handle) {
  return std::dynamic_pointer_cast<T>(FindObject(handle));
}

}  // namespace qelinet
