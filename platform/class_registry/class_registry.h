// Classes by name for the whole process, as the platform's runtime keeps them: classes that
// libraries register when they load, and classes that loaded frameworks export as records.
// One shared instance per process (this library is shared); every call is thread-safe.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/class_registry/class_definition.h"
#include "platform/class_registry/runtime_class.h"

namespace korvo::platform {

enum class RegistrationError {
  kInvalidName,        // not [A-Za-z_][A-Za-z0-9_]*, or longer than 255 bytes
  kDuplicateName,
  kUnknownSuperclass,  // not registered yet
};

const char* registrationErrorText(RegistrationError error);

class ClassRegistry {
 public:
  ClassRegistry();  // knows only the root class NSObject
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  static ClassRegistry& shared();

  // A registered class, else the first loaded image's record of that name; null when absent.
  ClassRef lookUpClass(std::string_view name);

  std::variant<ClassRef, RegistrationError> registerClass(const ClassDefinition& definition);
  // Removes `cls` if it is still the class registered under its name.
  void unregisterClass(const ClassRef& cls);

  // A loaded framework (a dlopen handle) whose class records lookUpClass may find; removing
  // it forgets the classes found in it. Call removeImage before closing the handle.
  void addImage(void* handle);
  void removeImage(void* handle);

 private:
  struct Entry {
    ClassRef cls;
    void* image = nullptr;  // the framework it came from; null when registered in code
  };
  std::variant<ClassRef, RegistrationError> insert(const ClassDefinition& definition, void* image);
  ClassRef findInImages(std::string_view name);

  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> classes_;
  // Held shared across dlsym so that no handle is closed during a search. mutex_ is never
  // held across dlsym: registrars take it while the loader holds its own lock.
  std::shared_mutex images_mutex_;
  std::vector<void*> images_;
};

// In the shared registry.
ClassRef lookUpClass(std::string_view name);

[[noreturn]] void failUnrecognizedSelector(const std::string& class_name, const std::string& selector);

template <class Sig>
struct UnrecognizedSelectorStub;

template <class R, class... A>
struct UnrecognizedSelectorStub<R(A...)> {
  std::string class_name;
  std::string selector;
  R operator()(A...) const { failUnrecognizedSelector(class_name, selector); }
};

// The class-side implementation as the platform hands it out: null for a missing class (or a
// method declared with another signature); for a class without the selector, a stub that
// aborts when called, so a caller must still ask respondsToSelector before calling.
template <class Sig>
std::function<Sig> methodForSelector(const ClassRef& cls, std::string_view selector) {
  if (!cls) return {};
  if (const Method* method = cls->findClassMethod(selector)) return method->as<Sig>();
  return UnrecognizedSelectorStub<Sig>{cls->name(), std::string(selector)};
}

}  // namespace korvo::platform
